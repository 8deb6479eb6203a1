#include "records/products.h"

#include <algorithm>
#include <charconv>
#include <exception>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "records/inventory_logger.h"
#include "storage/applog.h"
#include "storage/currency.h"
#include "storage/db_manager.h"
#include "storage/text.h"

namespace tallyrook::core::products {

namespace {

const std::string LOGGER = "records.products";

void log_error(const char* function, const std::exception& error) {
    applog::error(LOGGER, std::string("[Products] ERROR in ") + function + ": " + error.what());
}

// ---- text rules ----

// The words of a text, split at runs of Unicode white space (the no-break
// space included).
std::vector<std::string> split_words(std::string_view value) {
    std::vector<std::string> words;
    std::string current;
    const auto length = static_cast<int32_t>(value.size());
    int32_t i = 0;
    while (i < length) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(value.data(), i, length, c);
        if (c >= 0 && u_isUWhiteSpace(c)) {
            if (!current.empty()) {
                words.push_back(std::move(current));
                current.clear();
            }
        } else {
            current.append(value.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
        }
    }
    if (!current.empty()) {
        words.push_back(std::move(current));
    }
    return words;
}

bool is_cased(UChar32 c) {
    return u_hasBinaryProperty(c, UCHAR_CASED) != 0;
}

// Each run of cased letters gets its first letter in title case and the rest
// in lower case; anything without case is kept and ends the run.
std::string title_case(const std::string& value) {
    const icu::UnicodeString source = icu::UnicodeString::fromUTF8(value);
    icu::UnicodeString result;
    int32_t i = 0;
    while (i < source.length()) {
        const UChar32 c = source.char32At(i);
        if (!is_cased(c)) {
            result.append(c);
            i += U16_LENGTH(c);
            continue;
        }
        int32_t end = i;
        while (end < source.length() && is_cased(source.char32At(end))) {
            end += U16_LENGTH(source.char32At(end));
        }
        // The run is lower-cased as a whole so that context rules (the Greek
        // final sigma) see their neighbours; its first letter is then swapped
        // for its title form, which may be longer than one unit (ß → Ss).
        icu::UnicodeString run(source, i, end - i);
        run.toLower(icu::Locale::getRoot());
        icu::UnicodeString first_lower(c);
        first_lower.toLower(icu::Locale::getRoot());
        icu::UnicodeString first_title(c);
        first_title.toTitle(nullptr, icu::Locale::getRoot(),
                            U_TITLECASE_WHOLE_STRING | U_TITLECASE_NO_BREAK_ADJUSTMENT | U_TITLECASE_NO_LOWERCASE);
        result.append(first_title);
        result.append(run, first_lower.length(), run.length() - first_lower.length());
        i = end;
    }
    std::string out;
    result.toUTF8String(out);
    return out;
}

// A number typed in any script's decimal digits, read into ASCII form.
struct Digits {
    bool negative = false;
    std::string whole;
    std::string fraction;
    bool has_point = false;
};

std::optional<Digits> read_digits(std::string_view value, bool allow_point) {
    Digits digits;
    const auto length = static_cast<int32_t>(value.size());
    int32_t i = 0;
    bool any_digit = false;
    while (i < length) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(value.data(), i, length, c);
        if (start == 0 && (c == '+' || c == '-')) {
            digits.negative = c == '-';
        } else if (c >= 0 && u_charType(c) == U_DECIMAL_DIGIT_NUMBER) {
            const char digit = static_cast<char>('0' + u_charDigitValue(c));
            (digits.has_point ? digits.fraction : digits.whole).push_back(digit);
            any_digit = true;
        } else if (c == '.' && allow_point && !digits.has_point) {
            digits.has_point = true;
        } else {
            return std::nullopt;
        }
    }
    if (!any_digit) {
        return std::nullopt;
    }
    return digits;
}

double value_of(const Digits& digits) {
    const std::string text = (digits.whole.empty() ? "0" : digits.whole) + "." +
                             (digits.fraction.empty() ? "0" : digits.fraction);
    double value = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Too many digits for a double: either far above every limit or too
        // close to zero to matter.
        const bool huge = digits.whole.find_first_not_of('0') != std::string::npos;
        value = huge ? currency::MAX_PRICE * 10.0 : 0.0;
    }
    return value;
}

bool has_exponent_letter(std::string_view value) {
    return value.find_first_of("eE") != std::string_view::npos;
}

// ---- rows ----

const char* const PRODUCT_COLUMNS =
    "id, product_name, category, buying_price, selling_price, quantity, created_at, is_archived";

Product product_of(const db::Row& row) {
    return Product{
        row.integer("id"),
        row.opt_text("product_name").value_or(""),
        row.opt_text("category"),
        row.opt_real("buying_price"),
        row.opt_real("selling_price"),
        row.opt_integer("quantity").value_or(0),
        row.opt_text("created_at").value_or(""),
        row.opt_integer("is_archived").value_or(0) != 0,
    };
}

std::vector<Product> products_with_archived_flag(int archived) {
    db::DatabaseManager db;
    // Ties of the one-second timestamps (a large import) fall back to the id,
    // so the newest insert still comes first.
    const auto rows = db.fetch_all(std::string("SELECT ") + PRODUCT_COLUMNS +
                                       " FROM products WHERE is_archived = ? ORDER BY created_at DESC, id DESC",
                                   {archived});
    std::vector<Product> list;
    list.reserve(rows.size());
    for (const db::Row& row : rows) {
        list.push_back(product_of(row));
    }
    return list;
}

std::optional<std::string> stored_category(const std::optional<std::string>& category) {
    std::string normalised = normalize_category(category);
    if (normalised.empty()) {
        return std::nullopt;
    }
    return normalised;
}

bool set_archived(long long product_id, int archived) {
    db::DatabaseManager db;
    db.execute_query("UPDATE products SET is_archived = ? WHERE id = ?", {archived, product_id});
    return true;
}

} // namespace

// ---- validators and the category rule ----

PriceResult validate_price(std::string_view text_value, std::string_view label) {
    const std::string value = text::trim(text_value);
    if (value.empty()) {
        return {std::nullopt, std::nullopt};
    }
    const std::string prefix(label);
    if (has_exponent_letter(value)) {
        return {std::nullopt, prefix + " must be a plain number, not scientific notation."};
    }
    const auto digits = read_digits(value, true);
    if (!digits) {
        return {std::nullopt, prefix + " must be a number (e.g. 24.99)."};
    }
    const double magnitude = value_of(*digits);
    if (digits->negative && magnitude > 0.0) {
        return {std::nullopt, prefix + " cannot be negative."};
    }
    if (magnitude > currency::MAX_PRICE) {
        return {std::nullopt, prefix + " exceeds the maximum allowed value."};
    }
    return {magnitude, std::nullopt};
}

QuantityResult validate_quantity(std::string_view text_value) {
    const std::string value = text::trim(text_value);
    if (value.empty()) {
        return {0, std::nullopt};
    }
    const std::optional<Digits> digits =
        value.find_first_of("eE.") == std::string::npos ? read_digits(value, false) : std::nullopt;
    if (!digits) {
        return {std::nullopt, std::string("Quantity must be a whole number (e.g. 100).")};
    }
    // Saturates far above the limit, so any length of digits is judged right.
    long long magnitude = 0;
    for (const char digit : digits->whole) {
        magnitude = std::min(magnitude * 10 + (digit - '0'), currency::MAX_QUANTITY + 1);
    }
    if (digits->negative && magnitude > 0) {
        return {std::nullopt, std::string("Quantity cannot be negative.")};
    }
    if (magnitude > currency::MAX_QUANTITY) {
        return {std::nullopt, "Quantity exceeds the maximum allowed value (" +
                                  currency::format_thousands(currency::MAX_QUANTITY) + ")."};
    }
    return {magnitude, std::nullopt};
}

std::string normalize_category(std::string_view value) {
    if (value.empty()) {
        return "";
    }
    // One Unicode form first, so an accented letter typed decomposed is one
    // cased letter rather than a letter followed by a word-ending mark.
    const std::vector<std::string> words = split_words(text::nfc(value));
    std::string joined;
    for (const std::string& word : words) {
        if (!joined.empty()) {
            joined.push_back(' ');
        }
        joined += word;
    }
    return title_case(joined);
}

std::string normalize_category(const std::optional<std::string>& value) {
    return value ? normalize_category(std::string_view(*value)) : std::string();
}

// ---- the store ----

std::vector<std::string> db_get_categories() {
    try {
        db::DatabaseManager db;
        const auto rows = db.fetch_all(
            "SELECT DISTINCT TRIM(category) AS category FROM products "
            "WHERE is_archived = 0 AND category IS NOT NULL AND TRIM(category) != ''");
        std::vector<std::pair<std::string, std::string>> keyed; // (lower-cased, category)
        for (const db::Row& row : rows) {
            std::string category = normalize_category(row.opt_text("category"));
            if (category.empty()) {
                continue;
            }
            std::string key = text::fold(category);
            const bool seen = std::any_of(keyed.begin(), keyed.end(),
                                          [&](const auto& entry) { return entry.first == key; });
            if (!seen) {
                keyed.emplace_back(std::move(key), std::move(category));
            }
        }
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::string> categories;
        categories.reserve(keyed.size());
        for (auto& entry : keyed) {
            categories.push_back(std::move(entry.second));
        }
        return categories;
    } catch (const std::exception& e) {
        log_error("db_get_categories", e);
        return {};
    }
}

std::vector<Product> db_get_active_products() {
    try {
        return products_with_archived_flag(0);
    } catch (const std::exception& e) {
        log_error("db_get_active_products", e);
        return {};
    }
}

std::vector<Product> db_get_archived_products() {
    try {
        return products_with_archived_flag(1);
    } catch (const std::exception& e) {
        log_error("db_get_archived_products", e);
        return {};
    }
}

std::optional<Product> db_get_product(long long product_id) {
    try {
        db::DatabaseManager db;
        const auto row =
            db.fetch_one(std::string("SELECT ") + PRODUCT_COLUMNS + " FROM products WHERE id = ?", {product_id});
        if (!row) {
            return std::nullopt;
        }
        return product_of(*row);
    } catch (const std::exception& e) {
        log_error("db_get_product", e);
        return std::nullopt;
    }
}

bool db_product_has_history(long long product_id) {
    try {
        db::DatabaseManager db;
        if (db.fetch_one("SELECT COUNT(*) FROM invoice_items WHERE product_id = ?", {product_id})->integer(0) > 0) {
            return true;
        }
        return db.fetch_one("SELECT COUNT(*) FROM sales WHERE product_id = ?", {product_id})->integer(0) > 0;
    } catch (const std::exception& e) {
        log_error("db_product_has_history", e);
        return false;
    }
}

bool db_archive_product(long long product_id) {
    try {
        set_archived(product_id, 1);
        applog::info(LOGGER, "[Products] Archived product id=" + std::to_string(product_id));
        return true;
    } catch (const std::exception& e) {
        log_error("db_archive_product", e);
        return false;
    }
}

bool db_unarchive_product(long long product_id) {
    try {
        set_archived(product_id, 0);
        applog::info(LOGGER, "[Products] Restored product id=" + std::to_string(product_id));
        return true;
    } catch (const std::exception& e) {
        log_error("db_unarchive_product", e);
        return false;
    }
}

bool db_product_name_exists(const std::string& name, const std::optional<std::string>& category,
                            std::optional<long long> exclude_id) {
    try {
        db::DatabaseManager db;
        // SQLite's LOWER folds only A-Z, and TRIM only removes spaces: the
        // duplicate rule is exactly that.
        const auto row = db.fetch_one(
            "SELECT 1 FROM products WHERE is_archived = 0 "
            "AND LOWER(TRIM(product_name)) = LOWER(TRIM(?)) "
            "AND LOWER(TRIM(COALESCE(category, ''))) = LOWER(TRIM(?)) "
            "AND (? IS NULL OR id != ?) LIMIT 1",
            {name, category.value_or(""), exclude_id, exclude_id});
        return row.has_value();
    } catch (const std::exception& e) {
        log_error("db_product_name_exists", e);
        return false;
    }
}

std::optional<long long> db_add_product(const ProductValues& values) {
    long long product_id = 0;
    try {
        db::DatabaseManager db;
        product_id = db.execute_query(
            "INSERT INTO products (product_name, category, buying_price, selling_price, quantity) "
            "VALUES (?, ?, ?, ?, ?)",
            {values.product_name, stored_category(values.category), values.buying_price, values.selling_price,
             values.quantity});
    } catch (const std::exception& e) {
        log_error("db_add_product", e);
        return std::nullopt;
    }
    // The product's connection is closed: the history row takes its own.
    inventory_logger::log_inventory_change(product_id, values.product_name, 0, values.quantity, "PRODUCT_CREATED");
    return product_id;
}

bool db_update_product(long long product_id, const ProductValues& values) {
    std::optional<long long> old_quantity;
    try {
        db::DatabaseManager db;
        if (const auto row = db.fetch_one("SELECT quantity FROM products WHERE id = ?", {product_id})) {
            old_quantity = row->opt_integer("quantity").value_or(0);
        }
        db.execute_query(
            "UPDATE products SET product_name = ?, category = ?, buying_price = ?, selling_price = ?, quantity = ? "
            "WHERE id = ?",
            {values.product_name, stored_category(values.category), values.buying_price, values.selling_price,
             values.quantity, product_id});
    } catch (const std::exception& e) {
        log_error("db_update_product", e);
        return false;
    }
    if (old_quantity && *old_quantity != values.quantity) {
        inventory_logger::log_inventory_change(product_id, values.product_name, *old_quantity, values.quantity,
                                               "MANUAL_ADJUSTMENT", std::nullopt,
                                               std::string("Quantity updated via product edit"));
    }
    return true;
}

bool db_delete_product(long long product_id) {
    std::optional<Product> deleted;
    try {
        db::DatabaseManager db;
        if (const auto row = db.fetch_one("SELECT product_name, quantity FROM products WHERE id = ?", {product_id})) {
            deleted = Product{};
            deleted->product_name = row->opt_text("product_name").value_or("");
            deleted->quantity = row->opt_integer("quantity").value_or(0);
        }
        db.execute_query("DELETE FROM products WHERE id = ?", {product_id});
    } catch (const std::exception& e) {
        log_error("db_delete_product", e);
        return false;
    }
    if (deleted) {
        inventory_logger::log_inventory_change(product_id, deleted->product_name, deleted->quantity, 0,
                                               "PRODUCT_DELETED", std::nullopt,
                                               std::string("Product permanently deleted"));
    }
    return true;
}

long long db_normalize_all_categories() {
    long long changed = 0;
    try {
        db::DatabaseManager db;
        const auto rows = db.fetch_all("SELECT id, category FROM products WHERE TRIM(category) != ''");
        for (const db::Row& row : rows) {
            const std::string stored = row.text("category");
            const std::string normalised = normalize_category(std::string_view(stored));
            if (normalised == stored) {
                continue;
            }
            // Each row commits on its own: a failure keeps the rows already fixed.
            db.execute_query("UPDATE products SET category = ? WHERE id = ?",
                             {normalised.empty() ? db::Value() : db::Value(normalised), row.integer("id")});
            ++changed;
        }
    } catch (const std::exception& e) {
        log_error("db_normalize_all_categories", e);
    }
    if (changed > 0) {
        applog::info(LOGGER, "[Products] db_normalize_all_categories: fixed " + std::to_string(changed) + " row(s).");
    }
    return changed;
}

} // namespace tallyrook::core::products
