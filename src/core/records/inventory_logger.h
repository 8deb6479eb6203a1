#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace tallyrook::core::db {
class Row;
} // namespace tallyrook::core::db

// The inventory history: one row for every change of a product's stock level.
// Nothing else writes the table `inventory_history`.
namespace tallyrook::core::inventory_logger {

// The change types a row may carry, compared exactly (upper case). Anything
// else is stored as "OTHER".
inline constexpr std::array<std::string_view, 8> VALID_CHANGE_TYPES{
    "SALE", "IMPORT", "MANUAL_ADJUSTMENT", "PRODUCT_CREATED", "PRODUCT_DELETED", "RESTORE", "VOID", "OTHER",
};

// One stock change to record; change_amount and created_at are derived when it
// is written.
struct HistoryEntry {
    long long product_id = 0;
    std::string product_name; // the name at the time of the change
    long long old_quantity = 0;
    long long new_quantity = 0;
    std::string change_type;
    std::optional<std::string> reference_id;
    std::optional<std::string> notes;
};

// A stored row of `inventory_history`.
struct InventoryChange {
    long long id = 0;
    long long product_id = 0;
    std::string product_name;
    long long old_quantity = 0;
    long long new_quantity = 0;
    long long change_amount = 0;
    std::string change_type;
    std::optional<std::string> reference_id;
    std::optional<std::string> notes;
    std::string created_at; // UTC "YYYY-MM-DD HH:MM:SS"
};

// Records one stock change.
//
// Without a connection the row is written on a connection of its own and
// committed at once; call it only after the caller's own write transaction has
// committed and its connection is closed, so that a failure here can never undo
// the business change. Returns false on any failure (logged), never throws.
//
// With a connection (one opened by the database layer, inside the caller's
// transaction) the row joins that transaction: nothing is committed, nothing is
// caught, and a failure reaches the caller, who rolls everything back.
bool log_inventory_change(long long product_id, const std::string& product_name, long long old_quantity,
                          long long new_quantity, const std::string& change_type,
                          const std::optional<std::string>& reference_id = std::nullopt,
                          const std::optional<std::string>& notes = std::nullopt, sqlite3* connection = nullptr);

bool log_inventory_change(const HistoryEntry& entry, sqlite3* connection = nullptr);

// Records the stock changes of one operation (the lines of a sale, the rows of
// an import) in one transaction on one new connection, in the given order. The
// same rules as the single row without a connection: call it after the
// business transaction has committed and its connection is closed; a failure
// is logged for every entry that was not stored, false is returned, nothing
// is thrown. An empty list writes nothing and returns true.
bool log_inventory_changes(const std::vector<HistoryEntry>& entries);

// Makes entries first..first+count-1 of a list into `out` (emptied first).
using EntryMaker = std::function<void(std::size_t first, std::size_t count, std::vector<HistoryEntry>& out)>;

// The same for a list too long to hold whole as entries (the rows of a large
// import): `count` entries, made a block at a time by `make`, all written in
// one transaction. On a failure `make` is asked again for every entry, to log
// each one that was not stored.
bool log_inventory_changes(std::size_t count, const EntryMaker& make);

// Stored rows, newest first (ties by id), optionally of one product and at
// most `limit` of them. On failure logs "[InventoryLog] ERROR in
// db_get_inventory_changes: {error}" and returns an empty list.
std::vector<InventoryChange> db_get_inventory_changes(std::optional<long long> product_id = std::nullopt,
                                                      std::optional<long long> limit = std::nullopt);

// One stored row read back, as every reader of the history sees it (absent
// numbers as 0, absent texts as ""): the row holds the table's columns by name.
InventoryChange change_of(const db::Row& row);

} // namespace tallyrook::core::inventory_logger
