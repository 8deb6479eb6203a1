#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The product catalogue: lists, the duplicate and history tests, add, edit,
// archive, restore and permanent delete, the category rule, and the
// validators that turn the product form's text into numbers. Every change of a
// product's quantity is recorded in the inventory history after its own write
// has committed.
namespace tallyrook::core::products {

// A row of `products`.
struct Product {
    long long id = 0;
    std::string product_name;
    std::optional<std::string> category;
    std::optional<double> buying_price;
    std::optional<double> selling_price;
    long long quantity = 0;
    std::string created_at; // UTC "YYYY-MM-DD HH:MM:SS"
    bool is_archived = false;
};

// What the product form hands over.
struct ProductValues {
    std::string product_name;              // trimmed, never empty
    std::optional<std::string> category;   // trimmed as typed; absent when blank
    std::optional<double> buying_price;    // absent when left blank
    double selling_price = 0.0;
    long long quantity = 0;                // 0 when left blank
};

// A validator's answer: the value, or the message for the user; never both.
// A blank text gives neither for a price (the caller decides whether a price
// is required) and 0 for a quantity.
using PriceResult = std::pair<std::optional<double>, std::optional<std::string>>;
using QuantityResult = std::pair<std::optional<long long>, std::optional<std::string>>;

// Price text (any script's decimal digits, optional sign, at most one decimal
// point, no exponent) checked against 0 … MAX_PRICE; the value is kept as
// entered, without rounding. `label` starts each message ("Buying price",
// "Selling price").
PriceResult validate_price(std::string_view text, std::string_view label);

// Whole-number text (any script's decimal digits, optional sign) checked
// against 0 … MAX_QUANTITY.
QuantityResult validate_quantity(std::string_view text);

// The canonical form of a category: white space runs made one space, the ends
// trimmed, each word title-cased ("home   and garden" → "Home And Garden",
// "e-books" → "E-Books"). Absent or blank gives the empty text, which is stored
// as null.
std::string normalize_category(std::string_view text);
std::string normalize_category(const std::optional<std::string>& text);
inline std::string normalize_category(const std::string& text) {
    return normalize_category(std::string_view(text));
}
inline std::string normalize_category(const char* text) {
    return text ? normalize_category(std::string_view(text)) : std::string();
}

// Categories of active products, normalised, without case-insensitive
// repeats, sorted case-insensitively.
std::vector<std::string> db_get_categories();

// Active (or archived) products, newest first. A search text keeps only the
// products whose name or category contains it once both are folded (and the
// search trimmed); a blank one keeps all.
std::vector<Product> db_get_active_products(std::string_view search = {});
std::vector<Product> db_get_archived_products(std::string_view search = {});

// The positions in `listed` of the products a search keeps, by the rule of
// db_get_active_products, in their order; absent for a blank search (all of
// them). Lets a page narrow the list it has read, keystroke by keystroke,
// without reading the catalogue again.
std::optional<std::vector<int>> search_positions(const std::vector<Product>& listed, std::string_view search);

// The same search over a list that is searched again and again: its names and
// categories are folded once, and each search is then a plain substring test.
class SearchKeys {
public:
    SearchKeys() = default;
    explicit SearchKeys(const std::vector<Product>& listed);
    // One more product at the end; an empty category is none.
    void add(std::string_view name, std::string_view category);
    std::optional<std::vector<int>> positions(std::string_view search) const;

private:
    std::vector<std::string> names_;
    std::vector<std::string> categories_;
};

// For a list that reads its products a block at a time as they are shown:
// the ids of the active (or archived) products in the order of
// db_get_active_products, and the products of given ids in the order given
// (those gone since left out). Empty lists on failure.
std::vector<long long> db_find_product_ids(bool archived);
std::vector<Product> db_get_products_by_ids(const std::vector<long long>& ids);

// The ids of the active (or archived) products with at most `level` in
// stock, in no particular order. Empty list on failure.
std::vector<long long> db_find_low_stock_ids(bool archived, long long level);

// The listed products' ids, in list order, with their search keys read in
// the same pass, so a search names exactly the products of one reading.
struct ListedKeys {
    std::vector<long long> ids;
    SearchKeys keys;
};
ListedKeys db_get_listed_keys(bool archived);

// One product, archived or not; absent when there is none (or on failure).
std::optional<Product> db_get_product(long long product_id);

// True when an invoice line or a sales row refers to the product.
bool db_product_has_history(long long product_id);

bool db_archive_product(long long product_id);
bool db_unarchive_product(long long product_id);

// True when another active product has the same name and category, both
// trimmed and compared with ASCII letters folded; an absent category matches
// only products without one.
bool db_product_name_exists(const std::string& name, const std::optional<std::string>& category,
                            std::optional<long long> exclude_id = std::nullopt);

// The new product's id; absent on failure. Records PRODUCT_CREATED.
std::optional<long long> db_add_product(const ProductValues& values);

enum class AddResult { Added, Duplicate, Failed };

struct AddOutcome {
    AddResult result = AddResult::Failed;
    std::optional<long long> id; // when added
};

// Adds the product unless db_product_name_exists would find it, with the
// check and the insert in one write transaction, so that programs adding the
// same product at once make one product. Records PRODUCT_CREATED when added.
AddOutcome db_add_product_if_new(const ProductValues& values);

// Overwrites the product's values. Records MANUAL_ADJUSTMENT when its
// quantity changed.
bool db_update_product(long long product_id, const ProductValues& values);

// Deletes the product row only; its history rows stay. Records PRODUCT_DELETED.
bool db_delete_product(long long product_id);

// Rewrites every stored category that is not in canonical form; returns the
// number of rows changed (those changed before a failure, on failure).
long long db_normalize_all_categories();

} // namespace tallyrook::core::products
