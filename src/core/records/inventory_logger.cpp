#include "records/inventory_logger.h"

#include <algorithm>
#include <exception>

#include <sqlite3.h>

#include "storage/applog.h"
#include "storage/db_manager.h"
#include "storage/time_utils.h"

namespace tallyrook::core::inventory_logger {

namespace {

const std::string LOGGER = "records.inventory_logger";

const char* const INSERT_SQL =
    "INSERT INTO inventory_history (product_id, product_name, old_quantity, new_quantity, change_amount, "
    "change_type, reference_id, notes, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";

std::string checked_change_type(const std::string& change_type) {
    if (std::find(VALID_CHANGE_TYPES.begin(), VALID_CHANGE_TYPES.end(), change_type) != VALID_CHANGE_TYPES.end()) {
        return change_type;
    }
    applog::warning(LOGGER, "[InventoryLog] Unknown change_type '" + change_type + "' \u2014 storing as 'OTHER'.");
    return "OTHER";
}

db::Params row_params(const HistoryEntry& entry, const std::string& change_type, const std::string& created_at) {
    return {entry.product_id,   entry.product_name, entry.old_quantity, entry.new_quantity,
            entry.new_quantity - entry.old_quantity, change_type, entry.reference_id, entry.notes,
            created_at};
}

std::string what_of(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

void log_failure(const HistoryEntry& entry, const std::string& change_type, const std::string& error) {
    applog::warning(LOGGER, "[InventoryLog] WARNING: failed to log " + change_type + " for product_id=" +
                                std::to_string(entry.product_id) + " (" + entry.product_name + "): " + error);
}

// Rows per statement of a batch: 9 parameters each, well within SQLite's
// limit on parameters.
constexpr std::size_t MULTI_ROW = 64;

// The insert of `rows` rows at once.
std::string insert_sql(std::size_t rows) {
    std::string sql = INSERT_SQL;
    for (std::size_t i = 1; i < rows; ++i) {
        sql += ", (?, ?, ?, ?, ?, ?, ?, ?, ?)";
    }
    return sql;
}

// Binds a text as db::Statement does, NFC included: ASCII is NFC already and
// is bound in place (it outlives the run); anything else takes the core's way.
void bind_text(db::Statement& statement, int position, const std::string& text) {
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) {
        statement.bind(position, db::Value(text));
        return;
    }
    const int rc =
        sqlite3_bind_text64(statement.handle(), position, text.c_str(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
    if (rc != SQLITE_OK) {
        throw db::DbError(sqlite3_errstr(rc), rc);
    }
}

void bind_text(db::Statement& statement, int position, const std::optional<std::string>& text) {
    if (text) {
        bind_text(statement, position, *text);
    } else {
        sqlite3_bind_null(statement.handle(), position);
    }
}

// Binds entries [first, first + count) to a statement of `count` rows and runs it.
void run_rows(db::Statement& statement, const std::vector<HistoryEntry>& entries,
              const std::vector<std::string>& types, std::size_t first, std::size_t count,
              const std::string& created_at) {
    statement.reset();
    sqlite3_stmt* handle = statement.handle();
    int position = 1;
    for (std::size_t i = first; i < first + count; ++i) {
        const HistoryEntry& entry = entries[i];
        sqlite3_bind_int64(handle, position++, entry.product_id);
        bind_text(statement, position++, entry.product_name);
        sqlite3_bind_int64(handle, position++, entry.old_quantity);
        sqlite3_bind_int64(handle, position++, entry.new_quantity);
        sqlite3_bind_int64(handle, position++, entry.new_quantity - entry.old_quantity);
        bind_text(statement, position++, types[i]);
        bind_text(statement, position++, entry.reference_id);
        bind_text(statement, position++, entry.notes);
        bind_text(statement, position++, created_at);
    }
    while (statement.step()) {
    }
    sqlite3_reset(handle);
}

} // namespace

bool log_inventory_change(const HistoryEntry& entry, sqlite3* connection) {
    const std::string change_type = checked_change_type(entry.change_type);
    // One moment for the row, taken before any waiting for a lock.
    const std::string created_at = time_utils::now_utc_text();

    if (connection != nullptr) {
        db::Statement statement(connection, INSERT_SQL);
        statement.execute(row_params(entry, change_type, created_at));
        return true;
    }
    try {
        db::DatabaseManager db;
        db.execute_query(INSERT_SQL, row_params(entry, change_type, created_at));
        return true;
    } catch (...) {
        log_failure(entry, change_type, what_of(std::current_exception()));
        return false;
    }
}

bool log_inventory_change(long long product_id, const std::string& product_name, long long old_quantity,
                          long long new_quantity, const std::string& change_type,
                          const std::optional<std::string>& reference_id, const std::optional<std::string>& notes,
                          sqlite3* connection) {
    return log_inventory_change(
        HistoryEntry{product_id, product_name, old_quantity, new_quantity, change_type, reference_id, notes},
        connection);
}

bool log_inventory_changes(const std::vector<HistoryEntry>& entries) {
    if (entries.empty()) {
        return true;
    }
    std::vector<std::string> types;
    types.reserve(entries.size());
    for (const HistoryEntry& entry : entries) {
        types.push_back(checked_change_type(entry.change_type));
    }
    const std::string created_at = time_utils::now_utc_text();
    try {
        db::DatabaseManager db;
        sqlite3* handle = db.connection();
        // An import logs up to a million rows: a larger cache keeps the
        // transaction's pages out of the file until the commit.
        if (entries.size() > MULTI_ROW) {
            db::execute_script(handle, "PRAGMA cache_size = -32768");
        }
        // Takes the write lock at once, waiting for another writer's commit
        // like every other multi-statement write.
        db::Transaction transaction(handle, db::Transaction::Mode::Immediate);
        // Many rows per statement: one statement run per row costs more than
        // the row itself.
        const std::size_t full = entries.size() / MULTI_ROW;
        const std::size_t rest = entries.size() % MULTI_ROW;
        std::size_t next = 0;
        if (full > 0) {
            db::Statement statement(handle, insert_sql(MULTI_ROW));
            for (std::size_t chunk = 0; chunk < full; ++chunk) {
                run_rows(statement, entries, types, next, MULTI_ROW, created_at);
                next += MULTI_ROW;
            }
        }
        if (rest > 0) {
            db::Statement statement(handle, insert_sql(rest));
            run_rows(statement, entries, types, next, rest, created_at);
        }
        transaction.commit();
        return true;
    } catch (...) {
        // The transaction rolled back as a whole: none of the rows is stored.
        const std::string error = what_of(std::current_exception());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            log_failure(entries[i], types[i], error);
        }
        return false;
    }
}

std::vector<InventoryChange> db_get_inventory_changes(std::optional<long long> product_id,
                                                      std::optional<long long> limit) {
    try {
        db::DatabaseManager db;
        // A negative LIMIT means no limit to SQLite.
        const auto rows = db.fetch_all(
            "SELECT id, product_id, product_name, old_quantity, new_quantity, change_amount, change_type, "
            "reference_id, notes, created_at FROM inventory_history "
            "WHERE (? IS NULL OR product_id = ?) ORDER BY created_at DESC, id DESC LIMIT ?",
            {product_id, product_id, limit.value_or(-1)});
        std::vector<InventoryChange> changes;
        changes.reserve(rows.size());
        for (const db::Row& row : rows) {
            changes.push_back(change_of(row));
        }
        return changes;
    } catch (const std::exception& e) {
        applog::error(LOGGER, std::string("[InventoryLog] ERROR in db_get_inventory_changes: ") + e.what());
        return {};
    }
}

InventoryChange change_of(const db::Row& row) {
    return InventoryChange{
        row.integer("id"),
        row.opt_integer("product_id").value_or(0),
        row.opt_text("product_name").value_or(""),
        row.opt_integer("old_quantity").value_or(0),
        row.opt_integer("new_quantity").value_or(0),
        row.opt_integer("change_amount").value_or(0),
        row.opt_text("change_type").value_or(""),
        row.opt_text("reference_id"),
        row.opt_text("notes"),
        row.opt_text("created_at").value_or(""),
    };
}

} // namespace tallyrook::core::inventory_logger
