#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/inventory_logger.h"

// What the Inventory history page and `tallyrook-cli history` read of the
// stock audit trail: today's movements, the filtered list, and whether the
// product of a row still exists. Every function opens its own connection and
// never throws: a failure is logged and gives a neutral result.
namespace tallyrook::core::history_db {

using inventory_logger::InventoryChange;

// Rows listed at most: each refresh rebuilds the list, on every keystroke of
// the search, so the list is bounded.
inline constexpr long long HISTORY_LIMIT = 1000;

// A change type with the word the page and the exports show for it.
struct TypeInfo {
    std::string_view type;
    std::string_view label;
};
inline constexpr TypeInfo TYPE_INFO[] = {
    {"SALE", "Sale"},         {"IMPORT", "Import"},   {"MANUAL_ADJUSTMENT", "Manual Edit"},
    {"PRODUCT_CREATED", "Created"}, {"PRODUCT_DELETED", "Deleted"}, {"RESTORE", "Restore"},
    {"VOID", "Void"},         {"OTHER", "Other"},
};

// "Sale" for "SALE"; a type written by an older version shows as itself.
std::string type_label(std::string_view change_type);

// "+3" for a gain, "-2" for a loss, "0" for none.
std::string change_text(long long change_amount);

// Today's stock movements, from local midnight on, whatever type.
struct TodaySummary {
    long long total = 0;       // rows
    long long added = 0;       // units of the positive changes
    long long removed = 0;     // units of the negative changes, as a positive number
    long long adjustments = 0; // MANUAL_ADJUSTMENT rows
};

// Zeros on failure ("[InventoryHistory] db_fetch_today_summary failed: ...").
TodaySummary db_fetch_today_summary();

// Each given condition narrows the list; absent or empty ones are left out.
struct HistoryQuery {
    std::optional<std::string> change_type;
    std::optional<std::string> date_from; // UTC text, inclusive
    std::optional<std::string> date_to;   // UTC text, inclusive
    // Matched anywhere in the product name or the reference with LIKE, so it
    // ignores case for A to Z only and a typed "%" or "_" is a wildcard.
    std::optional<std::string> search;
    long long limit = HISTORY_LIMIT;
};

// Newest first (equal times: the later-written row first). Empty on failure
// ("[InventoryHistory] db_fetch_history failed: ...").
std::vector<InventoryChange> db_fetch_history(const HistoryQuery& query = {});

// Whether a product row with that id exists, archived or not; false on failure.
bool db_product_exists(long long product_id);

} // namespace tallyrook::core::history_db
