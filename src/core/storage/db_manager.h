#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "storage/db_connection.h"
#include "storage/db_migrations.h"
#include "storage/db_normalize.h"

// The connection to the live database "inventory.db", with its schema set-up.
namespace tallyrook::core::db {

// The connection to "inventory.db" every data-access function opens for one
// operation. The first manager of the process brings the file up to
// SCHEMA_VERSION (schema script, migrations, version stamp) under a lock; a
// manager that finds the file missing does it again. Closed by its destructor.
class DatabaseManager {
public:
    DatabaseManager();
    ~DatabaseManager();
    DatabaseManager(const DatabaseManager&) = delete;
    DatabaseManager& operator=(const DatabaseManager&) = delete;
    void connect();
    void close() noexcept;
    bool is_open() const { return connection_.is_open(); }

    // One data-changing statement. Outside a transaction it is committed at
    // once; inside a Transaction the caller's commit decides. Returns the row id
    // of the last insert. Failures are rolled back, logged and thrown.
    long long execute_query(std::string_view sql, const Params& params = {});
    std::vector<Row> fetch_all(std::string_view sql, const Params& params = {});
    std::optional<Row> fetch_one(std::string_view sql, const Params& params = {});

    // Rows of "sales", "invoices", "products", "customers" or
    // "inventory_history"; any other name throws std::invalid_argument before
    // the database is touched.
    long long count_rows(std::string_view table_name);

    // The open connection, for multi-statement transactions (throws DbError when closed).
    sqlite3* connection() const { return connection_.handle(); }

    const std::filesystem::path& path() const { return path_; }
    // What the text normalisation of this manager's schema set-up did (empty
    // when it did not run).
    const NormalizeReport& v11_report() const { return v11_report_; }

private:
    void ensure_schema(bool force);
    void initialize_schema();
    void run_migrations();
    void stamp_schema_version();

    std::filesystem::path path_;
    bool existed_ = false;
    NFCConnection connection_;
    NormalizeReport v11_report_;
    bool v11_failed_ = false;
};

// Makes the next DatabaseManager run the schema set-up again (for code that
// swaps the database file within a running process).
void reset_schema_cache();

// Schema level and row counts, for the command line's "info".
struct SchemaInfo {
    std::filesystem::path db_path;
    int schema_version = 0;
    long long products = 0;
    long long invoices = 0;
    long long invoice_items = 0;
    long long sales = 0;
    long long customers = 0;
    long long inventory_history = 0;
};

// Opens the database (bringing it up to date like every manager) and reads the
// figures; on failure logs "[DB] ERROR in db_schema_info: {error}" and returns
// absent with the message.
std::pair<std::optional<SchemaInfo>, std::string> db_schema_info();

// SQLite's quick check of the live database without touching its schema:
// "ok", or the first problems found (or why the file could not be read).
std::string db_check_integrity();

// The records of these ids in their order, each made by `make` from the
// statement standing on its row; an id no longer stored is left out. `sql`
// selects one row by `id = ?`. No database is opened for no ids. Throws DbError.
template <typename Make> auto fetch_by_ids(std::string_view sql, const std::vector<long long>& ids, Make&& make) {
    std::vector<std::invoke_result_t<Make&, Statement&>> out;
    if (ids.empty()) {
        return out;
    }
    DatabaseManager db;
    Statement statement(db.connection(), sql);
    out.reserve(ids.size());
    statement.for_each_id(ids, [&] { out.push_back(make(statement)); });
    return out;
}

} // namespace tallyrook::core::db
