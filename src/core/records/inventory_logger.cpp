/*
 * Writes and reads the rows of inventory_history. A single change is inserted with a plain
 * statement, either on the caller's connection or on one opened here. A list is cut into blocks,
 * and each block is exposed to SQLite through a Batch and the batch_cell callback, then copied in
 * by one INSERT ... SELECT inside a shared transaction. Both ways check the change type first,
 * derive change_amount from the two quantities and fix created_at before the database is opened
 * here. Reading goes through change_of, which maps a row by column name.
 */
#include "records/inventory_logger.h"

#include <algorithm>
#include <exception>

#include <sqlite3.h>

#include "storage/applog.h"
#include "storage/db_manager.h"
#include "storage/db_memory_table.h"
#include "storage/text.h"
#include "storage/time_utils.h"

namespace tallyrook::core::inventory_logger {

namespace {

const std::string LOGGER = "records.inventory_logger";

// The nine placeholders are filled by position from row_params, so the column order here and the
// value order there have to change together.
const char* const INSERT_SQL =
    "INSERT INTO inventory_history (product_id, product_name, old_quantity, new_quantity, change_amount, "
    "change_type, reference_id, notes, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";

// The comparison is exact, so "sale" is not "SALE" and is stored as "OTHER" with a warning. The
// row is still written: an unknown type costs the label, not the record.
std::string checked_change_type(const std::string& change_type) {
    if (std::find(VALID_CHANGE_TYPES.begin(), VALID_CHANGE_TYPES.end(), change_type) != VALID_CHANGE_TYPES.end()) {
        return change_type;
    }
    applog::warning(LOGGER, "[InventoryLog] Unknown change_type '" + change_type + "' \u2014 storing as 'OTHER'.");
    return "OTHER";
}

// The type and the time are passed in separately because the entry holds the unchecked type and no
// time. The fifth value is the signed change: old 10 and new 7 store -3.
db::Params row_params(const HistoryEntry& entry, const std::string& change_type, const std::string& created_at) {
    return {entry.product_id,   entry.product_name, entry.old_quantity, entry.new_quantity,
            entry.new_quantity - entry.old_quantity, change_type, entry.reference_id, entry.notes,
            created_at};
}

// Rethrows the stored exception to learn its type, which lets a catch (...) block still log the
// message of a std::exception.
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

// A batch of rows is read by SQLite from memory through this table and goes
// in with one INSERT ... SELECT: one statement run per row costs more than
// the row itself.
const char* const BATCH_TABLE = "tallyrook_history_rows";
// The position of a column here is the number batch_cell receives, so product_id is 0 and
// created_at is 8. Moving a column means moving its case as well.
const char* const BATCH_DECLARATION = "CREATE TABLE x(product_id, product_name, old_quantity, new_quantity, "
                                      "change_amount, change_type, reference_id, notes, created_at)";
// The table name at the end is written out, so it has to stay equal to BATCH_TABLE. Columns are
// matched by position between the two lists, not by name.
const char* const INSERT_BATCH =
    "INSERT INTO inventory_history (product_id, product_name, old_quantity, new_quantity, change_amount, "
    "change_type, reference_id, notes, created_at) SELECT product_id, product_name, old_quantity, new_quantity, "
    "change_amount, change_type, reference_id, notes, created_at FROM tallyrook_history_rows";

// One block of entries as the table gives them to SQLite.
struct Batch {
    // Both pointers refer to the caller's vectors, which have to outlive the batch and stay
    // unchanged while SQLite reads it. Entry i and type i belong together.
    const std::vector<HistoryEntry>* entries = nullptr;
    const std::vector<std::string>* types = nullptr;
    std::string created_at;
    // These three lists run parallel to the entries: index i in each is the text of entry i. An
    // absent reference or note stays an empty optional and is not turned into empty text.
    std::vector<std::string_view> names;
    std::vector<std::optional<std::string_view>> references;
    std::vector<std::optional<std::string_view>> notes;
    // Source of the views held in the lists above, so it is kept in the same object as they are.
    db::StoredTexts texts;

    Batch(const std::vector<HistoryEntry>& all, const std::vector<std::string>& checked_types, std::string at)
        : entries(&all), types(&checked_types), created_at(std::move(at)) {
        const auto stored_optional = [&](const std::optional<std::string>& text) -> std::optional<std::string_view> {
            return text ? std::optional<std::string_view>(texts.stored(*text)) : std::nullopt;
        };
        names.reserve(all.size());
        references.reserve(all.size());
        notes.reserve(all.size());
        for (const HistoryEntry& entry : all) {
            names.push_back(texts.stored(entry.product_name));
            references.push_back(stored_optional(entry.reference_id));
            notes.push_back(stored_optional(entry.notes));
        }
    }
};

// Keeps absent and empty apart: no value becomes SQL NULL, while an empty string is passed on as
// text.
void result_text(sqlite3_context* result, std::optional<std::string_view> text) {
    if (text) {
        db::result_text(result, *text);
    } else {
        sqlite3_result_null(result);
    }
}

// Called for one cell at a time. The untyped pointer is the Batch given to set_rows, and row
// indexes the current block, not the whole list: with blocks of 32768, list entry 32770 is row 2
// of the second block.
void batch_cell(const void* rows, std::size_t row, int column, sqlite3_context* result) {
    const auto& batch = *static_cast<const Batch*>(rows);
    const HistoryEntry& entry = (*batch.entries)[row];
    switch (column) {
    case 0:
        sqlite3_result_int64(result, entry.product_id);
        break;
    case 1:
        result_text(result, batch.names[row]);
        break;
    case 2:
        sqlite3_result_int64(result, entry.old_quantity);
        break;
    case 3:
        sqlite3_result_int64(result, entry.new_quantity);
        break;
    case 4:
        // Same derivation as in row_params, so a row written in a batch carries the same signed
        // amount as one written alone.
        sqlite3_result_int64(result, entry.new_quantity - entry.old_quantity);
        break;
    case 5:
        result_text(result, (*batch.types)[row]);
        break;
    case 6:
        result_text(result, batch.references[row]);
        break;
    case 7:
        result_text(result, batch.notes[row]);
        break;
    // In the declared table this is column 8, created_at, which is the same for every row of the
    // batch.
    default:
        result_text(result, batch.created_at);
        break;
    }
}

} // namespace

bool log_inventory_change(const HistoryEntry& entry, sqlite3* connection) {
    const std::string change_type = checked_change_type(entry.change_type);
    // One moment for the row, taken before any waiting for a lock.
    const std::string created_at = time_utils::now_utc_text();

    // There is no try block around this branch on purpose of the contract: an exception from the
    // insert has to reach the caller, whose transaction the row belongs to.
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
        // Reports the checked type, so an entry with an unknown type is named here as OTHER.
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

// Hands over to the block version with a maker that copies the requested slice of the list. The
// list is only borrowed, which is enough because the call finishes before this function returns.
bool log_inventory_changes(const std::vector<HistoryEntry>& entries) {
    return log_inventory_changes(entries.size(),
                                 [&](std::size_t first, std::size_t count, std::vector<HistoryEntry>& out) {
                                     out.assign(entries.begin() + static_cast<std::ptrdiff_t>(first),
                                                entries.begin() + static_cast<std::ptrdiff_t>(first + count));
                                 });
}

bool log_inventory_changes(std::size_t count, const EntryMaker& make) {
    if (count == 0) {
        return true;
    }
    // Blocks of this many entries are held at once, however long the list.
    constexpr std::size_t BLOCK = 32768;
    // One moment for every row, taken before any waiting for a lock.
    const std::string created_at = time_utils::now_utc_text();
    // Reused for every block, and each Batch points into them. make_block may therefore run only
    // when the statement is done with the previous block.
    std::vector<HistoryEntry> entries;
    std::vector<std::string> types;
    const auto make_block = [&](std::size_t first) {
        // The last block may be short: for 70000 entries the blocks start at 0, 32768 and 65536,
        // and the last one asks for 70000 - 65536 = 4464.
        const std::size_t n = std::min(BLOCK, count - first);
        entries.clear();
        make(first, n, entries);
        // Rebuilt together with the entries so that both vectors keep the same length; batch_cell
        // uses one index for both.
        types.clear();
        types.reserve(entries.size());
        for (const HistoryEntry& entry : entries) {
            types.push_back(checked_change_type(entry.change_type));
        }
    };
    try {
        db::DatabaseManager db;
        sqlite3* handle = db.connection();
        // An import logs up to a million rows: a larger cache keeps the
        // transaction's pages out of the file until the commit, and the
        // statement's own journal stays in memory.
        db::execute_script(handle, "PRAGMA cache_size = -32768; PRAGMA temp_store = MEMORY");
        // Takes the write lock at once, waiting for another writer's commit
        // like every other multi-statement write.
        db::Transaction transaction(handle, db::Transaction::Mode::Immediate);
        {
            // The table and the statement live in an inner scope, so both are gone before the
            // commit below.
            db::MemoryTable table(handle, BATCH_TABLE, BATCH_DECLARATION, batch_cell);
            db::Statement statement(handle, INSERT_BATCH);
            for (std::size_t first = 0; first < count; first += BLOCK) {
                make_block(first);
                const Batch batch(entries, types, created_at);
                // Points the table at the new block. The row count comes from what the maker
                // really delivered, not from the number asked for.
                table.set_rows(&batch, entries.size());
                // The INSERT returns no rows of its own; stepping it to the end copies the whole
                // block.
                while (statement.step()) {
                }
                // Readies the same prepared statement for the next block, while batch and the
                // entries it points to are still alive.
                statement.reset();
            }
        }
        transaction.commit();
        return true;
    } catch (...) {
        // The transaction rolled back as a whole: none of the rows is stored.
        const std::string error = what_of(std::current_exception());
        // The maker runs again here and may itself throw, perhaps for the same reason as before.
        // The inner catch then logs one line with the total count, so that nothing leaves this
        // function and the result is still false.
        try {
            for (std::size_t first = 0; first < count; first += BLOCK) {
                make_block(first);
                for (std::size_t i = 0; i < entries.size(); ++i) {
                    log_failure(entries[i], types[i], error);
                }
            }
        } catch (...) {
            applog::warning(LOGGER, "[InventoryLog] WARNING: failed to log " + std::to_string(count) +
                                        " stock changes: " + error);
        }
        return false;
    }
}

// The product id is bound twice, once for the null test and once for the comparison; without an id
// the condition holds for every row.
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

// Only the id is read without a fallback. The reference and the notes stay optional, so a reader
// can still tell null from empty text.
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
