#include "records/products.h"

#include <algorithm>
#include <charconv>
#include <exception>

#include <sqlite3.h>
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

// The distinct stored categories (NULL last, as one more value), each found
// by an index seek from the one before: a few dozen seeks instead of a read
// of every product. Used as the prefix of a query over `distinct_category`.
const char* const DISTINCT_CATEGORIES =
    "WITH RECURSIVE distinct_category(value) AS ("
    "SELECT MIN(category) FROM products "
    "UNION ALL "
    "SELECT (SELECT MIN(category) FROM products WHERE category > value) FROM distinct_category "
    "WHERE value IS NOT NULL) ";

// A bound on the capacity reserved ahead of reading the catalogue.
constexpr long long MAX_RESERVED_ROWS = 4'000'000;
// Up to this many runs in order are merged; more are sorted.
constexpr std::size_t MAX_MERGED_RUNS = 64;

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

// The columns of the current row, taken once each: the sqlite3_value calls
// that follow are cheaper than a sqlite3_column call apiece. (The values are
// unprotected, which is safe while one thread uses the connection, as every
// connection here is.)
struct RowValues {
    explicit RowValues(sqlite3_stmt* stmt) {
        for (int i = 0; i < COLUMN_COUNT; ++i) {
            values[i] = sqlite3_column_value(stmt, i);
            types[i] = sqlite3_value_type(values[i]);
        }
    }
    static constexpr int COLUMN_COUNT = 7; // PRODUCT_COLUMNS without is_archived
    sqlite3_value* values[COLUMN_COUNT];
    int types[COLUMN_COUNT];

    void text(int i, std::string& out) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(values[i]));
        out.assign(p != nullptr ? p : "", static_cast<std::size_t>(sqlite3_value_bytes(values[i])));
    }
    std::optional<double> real(int i) const {
        return types[i] == SQLITE_NULL ? std::nullopt : std::optional<double>(sqlite3_value_double(values[i]));
    }
    // Every column holds the kind of value the schema gives it.
    bool plain() const {
        const auto real_or_null = [](int type) { return type == SQLITE_FLOAT || type == SQLITE_NULL; };
        return types[0] == SQLITE_INTEGER && types[1] == SQLITE_TEXT &&
               (types[2] == SQLITE_TEXT || types[2] == SQLITE_NULL) && real_or_null(types[3]) &&
               real_or_null(types[4]) && types[5] == SQLITE_INTEGER && types[6] == SQLITE_TEXT;
    }
};

// Whether the product's folded name or category (none counting as empty)
// contains the folded search text; an empty one keeps every product.
bool matches(std::string_view name, std::string_view category, const std::string& folded) {
    return folded.empty() || text::fold_contains(name, folded) || text::fold_contains(category, folded);
}

std::string_view value_view(sqlite3_value* value) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return p != nullptr ? std::string_view(p, static_cast<std::size_t>(sqlite3_value_bytes(value)))
                        : std::string_view();
}

// Fills the product from a plain row as product_of reads it, without building
// a Row. The archived flag is the one the rows were selected by.
void read_plain_product(const RowValues& row, bool archived, Product& product) {
    product.id = sqlite3_value_int64(row.values[0]);
    row.text(1, product.product_name);
    if (row.types[2] == SQLITE_TEXT) {
        row.text(2, product.category.emplace());
    }
    product.buying_price = row.real(3);
    product.selling_price = row.real(4);
    product.quantity = sqlite3_value_int64(row.values[5]);
    row.text(6, product.created_at);
    product.is_archived = archived;
}

// Puts rows[order[0]], rows[order[1]], … in place, following the cycles of
// the permutation (one move per row, plus one per cycle).
void apply_order(std::vector<Product>& rows, std::vector<std::size_t> order) {
    for (std::size_t start = 0; start < order.size(); ++start) {
        if (order[start] == start) {
            continue;
        }
        Product held = std::move(rows[start]);
        std::size_t current = start;
        while (order[current] != start) {
            const std::size_t next = order[current];
            rows[current] = std::move(rows[next]);
            order[current] = current;
            current = next;
        }
        rows[current] = std::move(held);
        order[current] = current;
    }
}

// Newest created_at first; ties of the one-second timestamps (a large import)
// fall back to the id, so the newest insert still comes first.
std::vector<Product> products_with_archived_flag(int archived, std::string_view search) {
    const std::string folded = text::trim(text::fold(search));
    db::DatabaseManager db;
    // The rows are read in descending id order, which costs SQLite nothing,
    // and put in timestamp order here only when they are not in it already
    // (the usual case, as ids and timestamps grow together). Sorting a large
    // catalogue inside SQLite copied every column of every row through its
    // sorter and was the slowest step of showing the Products page. A search
    // is applied to the row's own text, so the products it leaves out are
    // never built.
    std::vector<Product> rows;
    if (folded.empty()) {
        // The largest id bounds the count; untouched capacity costs no memory.
        if (const auto last = db.fetch_one("SELECT MAX(id) FROM products"); last && !last->is_null(0)) {
            rows.reserve(static_cast<std::size_t>(std::clamp(last->integer(0), 0LL, MAX_RESERVED_ROWS)));
        }
    }
    bool plain = true;
    {
        db::Statement statement(db.connection(), std::string("SELECT ") + PRODUCT_COLUMNS +
                                                     " FROM products WHERE is_archived = ? ORDER BY id DESC");
        statement.bind(1, archived);
        while (statement.step()) {
            const RowValues row(statement.handle());
            if (!row.plain()) {
                plain = false;
                break;
            }
            if (matches(value_view(row.values[1]),
                        row.types[2] == SQLITE_TEXT ? value_view(row.values[2]) : std::string_view(), folded)) {
                read_plain_product(row, archived != 0, rows.emplace_back());
            }
        }
    }
    if (!plain) {
        // A value of an unusual kind (a number as timestamp, a NULL quantity):
        // SQLite orders and converts, exactly as it always did.
        const auto all = db.fetch_all(std::string("SELECT ") + PRODUCT_COLUMNS +
                                          " FROM products WHERE is_archived = ? ORDER BY created_at DESC, id DESC",
                                      {archived});
        std::vector<Product> list;
        for (const db::Row& row : all) {
            Product product = product_of(row);
            if (matches(product.product_name, product.category.value_or(""), folded)) {
                list.push_back(std::move(product));
            }
        }
        return list;
    }
    // Byte order, as SQLite's BINARY collation compares text.
    const auto newer = [](const Product& a, const Product& b) { return a.created_at > b.created_at; };
    // The rows fall into runs already in order (one for most shops, a few
    // after imports of older data): merging neighbouring runs moves each row
    // a few times, in sequence. Stable, so equal timestamps keep the
    // descending ids.
    std::vector<std::size_t> bounds{0};
    for (std::size_t i = 1; i < rows.size() && bounds.size() <= MAX_MERGED_RUNS; ++i) {
        if (newer(rows[i], rows[i - 1])) {
            bounds.push_back(i);
        }
    }
    if (bounds.size() <= MAX_MERGED_RUNS) {
        bounds.push_back(rows.size());
        while (bounds.size() > 2) {
            std::vector<std::size_t> merged{0};
            for (std::size_t k = 0; k + 2 < bounds.size(); k += 2) {
                std::inplace_merge(rows.begin() + static_cast<std::ptrdiff_t>(bounds[k]),
                                   rows.begin() + static_cast<std::ptrdiff_t>(bounds[k + 1]),
                                   rows.begin() + static_cast<std::ptrdiff_t>(bounds[k + 2]), newer);
                merged.push_back(bounds[k + 2]);
            }
            if (bounds.size() % 2 == 0) {
                // An odd number of runs: the last waits for the next round.
                merged.push_back(bounds.back());
            }
            bounds = std::move(merged);
        }
        return rows;
    }
    // Many runs: sort positions, then move each row once.
    std::vector<std::size_t> order(rows.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&rows, &newer](std::size_t a, std::size_t b) { return newer(rows[a], rows[b]); });
    apply_order(rows, std::move(order));
    return rows;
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
        const auto rows = db.fetch_all(std::string(DISTINCT_CATEGORIES) +
                                       "SELECT DISTINCT TRIM(value) AS category FROM distinct_category "
                                       "WHERE value IS NOT NULL AND TRIM(value) != '' AND EXISTS (SELECT 1 FROM "
                                       "products WHERE category = distinct_category.value AND is_archived = 0)");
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

std::vector<Product> db_get_active_products(std::string_view search) {
    try {
        return products_with_archived_flag(0, search);
    } catch (const std::exception& e) {
        log_error("db_get_active_products", e);
        return {};
    }
}

std::vector<Product> db_get_archived_products(std::string_view search) {
    try {
        return products_with_archived_flag(1, search);
    } catch (const std::exception& e) {
        log_error("db_get_archived_products", e);
        return {};
    }
}

std::optional<std::vector<int>> search_positions(const std::vector<Product>& listed, std::string_view search) {
    if (text::trim(text::fold(search)).empty()) {
        return std::nullopt;
    }
    return SearchKeys(listed).positions(search);
}

SearchKeys::SearchKeys(const std::vector<Product>& listed) {
    names_.reserve(listed.size());
    categories_.reserve(listed.size());
    for (const Product& p : listed) {
        add(p.product_name, p.category ? std::string_view(*p.category) : std::string_view());
    }
}

void SearchKeys::add(std::string_view name, std::string_view category) {
    names_.push_back(text::fold(name));
    categories_.push_back(category.empty() ? std::string() : text::fold(category));
}

std::optional<std::vector<int>> SearchKeys::positions(std::string_view search) const {
    const std::string folded = text::trim(text::fold(search));
    if (folded.empty()) {
        return std::nullopt;
    }
    std::vector<int> found;
    for (std::size_t i = 0; i < names_.size(); ++i) {
        if (names_[i].find(folded) != std::string::npos || categories_[i].find(folded) != std::string::npos) {
            found.push_back(static_cast<int>(i));
        }
    }
    return found;
}

std::vector<long long> db_find_product_ids(bool archived) {
    try {
        // products_by_created holds the list's order: no sort, no product row read.
        db::DatabaseManager db;
        return db::Statement(db.connection(), "SELECT id FROM products WHERE is_archived = ? "
                                              "ORDER BY created_at DESC, id DESC")
            .fetch_ids({archived ? 1 : 0});
    } catch (const std::exception& e) {
        log_error(archived ? "db_get_archived_products" : "db_get_active_products", e);
        return {};
    }
}

std::vector<Product> db_get_products_by_ids(const std::vector<long long>& ids) {
    try {
        return db::fetch_by_ids(std::string("SELECT ") + PRODUCT_COLUMNS + " FROM products WHERE id = ?", ids,
                                [](db::Statement& statement) { return product_of(statement.row()); });
    } catch (const std::exception& e) {
        log_error("db_get_product", e);
        return {};
    }
}

std::vector<long long> db_find_low_stock_ids(bool archived, long long level) {
    try {
        db::DatabaseManager db;
        return db::Statement(db.connection(), "SELECT id FROM products WHERE is_archived = ? AND quantity <= ?")
            .fetch_ids({archived ? 1 : 0, level});
    } catch (const std::exception& e) {
        log_error("db_find_low_stock_ids", e);
        return {};
    }
}

ListedKeys db_get_listed_keys(bool archived) {
    try {
        db::DatabaseManager db;
        db::Statement statement(db.connection(), "SELECT id, product_name, category FROM products "
                                                 "WHERE is_archived = ? ORDER BY created_at DESC, id DESC");
        statement.bind(1, archived ? 1 : 0);
        ListedKeys listed;
        while (statement.step()) {
            sqlite3_stmt* row = statement.handle();
            listed.ids.push_back(sqlite3_column_int64(row, 0));
            listed.keys.add(value_view(sqlite3_column_value(row, 1)), value_view(sqlite3_column_value(row, 2)));
        }
        return listed;
    } catch (const std::exception& e) {
        log_error(archived ? "db_get_archived_products" : "db_get_active_products", e);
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

namespace {

// The duplicate rule of the Products form, on an open connection.
bool name_taken(db::DatabaseManager& db, const std::string& name, const std::optional<std::string>& category,
                std::optional<long long> exclude_id) {
    // SQLite's LOWER folds only A-Z, and TRIM only removes spaces: the
    // duplicate rule is exactly that.
    const auto row = db.fetch_one("SELECT 1 FROM products WHERE is_archived = 0 "
                                  "AND LOWER(TRIM(product_name)) = LOWER(TRIM(?)) "
                                  "AND LOWER(TRIM(COALESCE(category, ''))) = LOWER(TRIM(?)) "
                                  "AND (? IS NULL OR id != ?) LIMIT 1",
                                  {name, category.value_or(""), exclude_id, exclude_id});
    return row.has_value();
}

long long insert_product(db::DatabaseManager& db, const ProductValues& values) {
    return db.execute_query("INSERT INTO products (product_name, category, buying_price, selling_price, quantity) "
                            "VALUES (?, ?, ?, ?, ?)",
                            {values.product_name, stored_category(values.category), values.buying_price,
                             values.selling_price, values.quantity});
}

} // namespace

bool db_product_name_exists(const std::string& name, const std::optional<std::string>& category,
                            std::optional<long long> exclude_id) {
    try {
        db::DatabaseManager db;
        return name_taken(db, name, category, exclude_id);
    } catch (const std::exception& e) {
        log_error("db_product_name_exists", e);
        return false;
    }
}

std::optional<long long> db_add_product(const ProductValues& values) {
    long long product_id = 0;
    try {
        db::DatabaseManager db;
        product_id = insert_product(db, values);
    } catch (const std::exception& e) {
        log_error("db_add_product", e);
        return std::nullopt;
    }
    // The product's connection is closed: the history row takes its own.
    inventory_logger::log_inventory_change(product_id, values.product_name, 0, values.quantity, "PRODUCT_CREATED");
    return product_id;
}

AddOutcome db_add_product_if_new(const ProductValues& values) {
    long long product_id = 0;
    try {
        db::DatabaseManager db;
        // The write lock is taken before the check: two programs adding the
        // same name at once cannot both find it free.
        db::Transaction transaction(db.connection(), db::Transaction::Mode::Immediate);
        if (name_taken(db, values.product_name, values.category, std::nullopt)) {
            return {AddResult::Duplicate, std::nullopt};
        }
        product_id = insert_product(db, values);
        transaction.commit();
    } catch (const std::exception& e) {
        log_error("db_add_product_if_new", e);
        return {AddResult::Failed, std::nullopt};
    }
    inventory_logger::log_inventory_change(product_id, values.product_name, 0, values.quantity, "PRODUCT_CREATED");
    return {AddResult::Added, product_id};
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
        // Nearly always every category is canonical already: a look at each
        // distinct value tells, without reading the products one by one.
        const auto values =
            db.fetch_all(std::string(DISTINCT_CATEGORIES) + "SELECT value FROM distinct_category "
                                                            "WHERE value IS NOT NULL AND TRIM(value) != ''");
        const bool all_canonical = std::all_of(values.begin(), values.end(), [](const db::Row& row) {
            const std::string stored = row.text(0);
            return normalize_category(std::string_view(stored)) == stored;
        });
        if (all_canonical) {
            return 0;
        }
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
