#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "storage/db_connection.h"

// The clean-up that rewrites stored text into NFC, and the report of rows it
// made look alike.
namespace tallyrook::core::db {

// Stored text columns that hold NFC text, in the order they are rewritten.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 13> V11_NFC_COLUMNS{{
    {"products", "product_name"},
    {"products", "category"},
    {"customers", "name"},
    {"customers", "phone"},
    {"customers", "email"},
    {"customers", "address"},
    {"customers", "notes"},
    {"invoices", "customer_name"},
    {"invoices", "customer_phone"},
    {"invoices", "customer_address"},
    {"invoices", "void_reason"},
    {"inventory_history", "product_name"},
    {"inventory_history", "notes"},
}};

// Outcome of the stored-text normalisation.
struct DuplicateMember {
    long long id = 0;
    bool is_archived = false;         // products
    std::optional<std::string> phone; // customers
};

// Rows that look identical only since their text was normalised.
struct DuplicateGroup {
    std::string table;                   // "products" or "customers"
    std::string name;                    // comparison form of the name
    std::optional<std::string> category; // products: comparison form of the category
    std::vector<DuplicateMember> members;
};

struct NormalizeReport {
    // Rows rewritten per "{table}.{column}", in the order of V11_NFC_COLUMNS
    // (only columns that exist; 0 included).
    std::vector<std::pair<std::string, long long>> changed;
    std::vector<DuplicateGroup> duplicates;

    bool any_changed() const;
    long long count(std::string_view table_column) const;
};

// "products.product_name=2, customers.name=1" (only counts above zero).
std::string changed_text(const NormalizeReport& report);
// 'products "abc" / category "x": #3 (active), #7 (archived)'.
std::string to_string(const DuplicateGroup& group);

// Rewrites every NFC column (V11_NFC_COLUMNS) whose stored text is not in NFC,
// on the given connection and without committing. Rows are never merged.
NormalizeReport normalize_stored_text(sqlite3* connection);

} // namespace tallyrook::core::db
