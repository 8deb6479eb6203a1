#include "storage/db_manager.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>

#include <sqlite3.h>

#include "storage/applog.h"
#include "storage/db_migrations.h"
#include "storage/paths.h"
#include "storage/resources.h"

namespace tallyrook::core::db {

namespace {

const std::string& logger() {
    static const std::string name = "database.db_manager";
    return name;
}

void log_info(std::string_view message) {
    applog::info(logger(), message);
}
void log_warning(std::string_view message) {
    applog::warning(logger(), message);
}
void log_error(std::string_view message) {
    applog::error(logger(), message);
}

// Process-wide schema state: the set-up runs once per process, under the lock,
// with the flag checked before and after taking it.
std::mutex schema_lock;
std::atomic<bool> schema_initialized{false};

constexpr std::array<std::pair<std::string_view, const char*>, 5> COUNTABLE_TABLES{{
    {"sales", "SELECT COUNT(*) FROM sales"},
    {"invoices", "SELECT COUNT(*) FROM invoices"},
    {"products", "SELECT COUNT(*) FROM products"},
    {"customers", "SELECT COUNT(*) FROM customers"},
    {"inventory_history", "SELECT COUNT(*) FROM inventory_history"},
}};

} // namespace

// ---- DatabaseManager ----

DatabaseManager::DatabaseManager() : path_(paths::db_path()) {
    std::error_code ec;
    existed_ = std::filesystem::exists(path_, ec);
    connect();
    try {
        // A missing file means a new database (first run, or deleted while
        // running): it needs the set-up even though the process did it before.
        ensure_schema(!existed_);
    } catch (...) {
        close();
        throw;
    }
}

DatabaseManager::~DatabaseManager() {
    close();
}

void DatabaseManager::connect() {
    if (connection_.is_open()) {
        return;
    }
    std::error_code ec;
    const bool exists = std::filesystem::exists(path_, ec);
    try {
        NFCConnection connection(path_);
        execute_script(connection.handle(), "PRAGMA foreign_keys = ON");
        connection_ = std::move(connection);
    } catch (const DbError& e) {
        log_error(std::string("[DB] Connection failed: ") + e.what());
        throw;
    }
    log_info("[DB] Connected: " + path_.string() + "  (" + (exists ? "exists" : "NEW - will be created") + ")");
}

void DatabaseManager::close() noexcept {
    if (!connection_.is_open()) {
        return;
    }
    try {
        sqlite3* handle = connection_.handle();
        // Whatever the caller left uncommitted is dropped before the statistics
        // work, so that work runs in its own short transaction.
        rollback_quietly(handle);
        // Refreshes the planner's statistics only where a table grew a lot;
        // the limit bounds the rows each analysis reads.
        sqlite3_exec(handle, "PRAGMA analysis_limit = 400", nullptr, nullptr, nullptr);
        sqlite3_exec(handle, "PRAGMA optimize", nullptr, nullptr, nullptr);
        connection_.close();
        log_info("[DB] Connection closed.");
    } catch (...) {
        connection_.close();
    }
}

namespace {

[[noreturn]] void log_and_rethrow(const char* function, const DbError& error, std::string_view sql,
                                  const Params& params) {
    log_error(std::string("[DB] ") + function + " failed: " + error.what() + "\n     SQL : " + std::string(sql) +
              "\n     Params: " + to_string(params));
    throw;
}

} // namespace

long long DatabaseManager::execute_query(std::string_view sql, const Params& params) {
    sqlite3* handle = nullptr;
    bool was_autocommit = true;
    try {
        handle = connection_.handle();
        was_autocommit = sqlite3_get_autocommit(handle) != 0;
        Statement statement(handle, sql);
        // In autocommit mode SQLite commits the statement as it completes; in
        // the caller's Transaction the caller commits.
        statement.execute(params);
        return sqlite3_last_insert_rowid(handle);
    } catch (const DbError& e) {
        // A failed statement undoes its own changes; a transaction it began
        // by itself must not stay open. A caller's transaction is the
        // caller's to roll back.
        if (was_autocommit) {
            rollback_quietly(handle);
        }
        log_and_rethrow("execute_query", e, sql, params);
    }
}

std::vector<Row> DatabaseManager::fetch_all(std::string_view sql, const Params& params) {
    try {
        return connection_.fetch_all(sql, params);
    } catch (const DbError& e) {
        log_and_rethrow("fetch_all", e, sql, params);
    }
}

std::optional<Row> DatabaseManager::fetch_one(std::string_view sql, const Params& params) {
    try {
        return connection_.fetch_one(sql, params);
    } catch (const DbError& e) {
        log_and_rethrow("fetch_one", e, sql, params);
    }
}

long long DatabaseManager::count_rows(std::string_view table_name) {
    const auto it = std::find_if(COUNTABLE_TABLES.begin(), COUNTABLE_TABLES.end(),
                                 [&](const auto& entry) { return entry.first == table_name; });
    if (it == COUNTABLE_TABLES.end()) {
        throw std::invalid_argument("Unknown table: '" + std::string(table_name) + "'");
    }
    const auto row = fetch_one(it->second);
    return row ? row->integer(0) : 0;
}

void DatabaseManager::ensure_schema(bool force) {
    if (schema_initialized.load(std::memory_order_acquire) && !force) {
        return;
    }
    std::lock_guard<std::mutex> lock(schema_lock);
    if (schema_initialized.load(std::memory_order_acquire) && !force) {
        return;
    }
    initialize_schema();
    run_migrations();
    stamp_schema_version();
    schema_initialized.store(true, std::memory_order_release);
}

void DatabaseManager::initialize_schema() {
    const std::filesystem::path schema_path = resources::resource_path({"database", "schema.sql"});
    std::ifstream in(schema_path, std::ios::binary);
    if (!in) {
        log_error("[DB] Schema file not found at " + schema_path.string());
        throw DbError("Schema file not found at " + schema_path.string());
    }
    std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An editor may have saved the script with a byte-order mark, which SQLite
    // would read as a stray token.
    if (script.starts_with("\xEF\xBB\xBF")) {
        script.erase(0, 3);
    }
    sqlite3* handle = connection_.handle();
    try {
        execute_script(handle, script);
        if (sqlite3_get_autocommit(handle) == 0) {
            execute_script(handle, "COMMIT");
        }
    } catch (const DbError& e) {
        rollback_quietly(handle);
        log_error(std::string("[DB] Schema initialisation failed: ") + e.what());
        throw;
    }
    log_info("[DB] Schema initialised (tables ready).");
}

void DatabaseManager::run_migrations() {
    MigrationOutcome outcome = migrations::run_all(connection_.handle());
    v11_report_ = std::move(outcome.v11_report);
    v11_failed_ = outcome.v11_failed;
}

void DatabaseManager::stamp_schema_version() {
    try {
        sqlite3* handle = connection_.handle();
        const int current = user_version(handle);
        const int target = migrations::target_version(v11_failed_);
        if (current < target) {
            // PRAGMA takes no parameters; the number is ours.
            execute_script(handle, "PRAGMA user_version = " + std::to_string(target));
            log_info("[DB] Schema version stamped: " + std::to_string(current) + " -> " + std::to_string(target));
        }
    } catch (const std::exception& e) {
        log_warning(std::string("[DB] Could not stamp schema version: ") + e.what());
    }
}

void reset_schema_cache() {
    std::lock_guard<std::mutex> lock(schema_lock);
    schema_initialized.store(false, std::memory_order_release);
}

std::pair<std::optional<SchemaInfo>, std::string> db_schema_info() {
    try {
        DatabaseManager db;
        SchemaInfo info;
        info.db_path = db.path();
        info.schema_version = user_version(db.connection());
        info.products = db.count_rows("products");
        info.invoices = db.count_rows("invoices");
        info.sales = db.count_rows("sales");
        info.customers = db.count_rows("customers");
        info.inventory_history = db.count_rows("inventory_history");
        // Not one of count_rows' tables; the statement is fixed text.
        const auto items = db.fetch_one("SELECT COUNT(*) FROM invoice_items");
        info.invoice_items = items ? items->integer(0) : 0;
        return {std::move(info), std::string()};
    } catch (const std::exception& e) {
        log_error(std::string("[DB] ERROR in db_schema_info: ") + e.what());
        return {std::nullopt, e.what()};
    }
}

std::string db_check_integrity() {
    try {
        NFCOptions options;
        options.create = false;
        // Writable, so that a journal a crash left behind is rolled back first.
        NFCConnection connection(paths::db_path(), options);
        std::string result;
        for (const Row& row : connection.fetch_all("PRAGMA quick_check(5)")) {
            result += (result.empty() ? "" : "; ") + row.text(0);
        }
        return result;
    } catch (const std::exception& e) {
        return e.what();
    }
}

} // namespace tallyrook::core::db
