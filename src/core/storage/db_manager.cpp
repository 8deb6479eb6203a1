#include "storage/db_manager.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <system_error>

#include <sqlite3.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "storage/applog.h"
#include "storage/paths.h"
#include "storage/resources.h"
#include "storage/text.h"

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

const char* const CLOSED_MESSAGE = "Cannot operate on a closed database.";

// SQLite copies the bytes before the bind call returns.
const sqlite3_destructor_type TRANSIENT = reinterpret_cast<sqlite3_destructor_type>(static_cast<std::intptr_t>(-1));

std::string utf8_path(const std::filesystem::path& path) {
    const std::u8string u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

template <typename... Fs> struct Overloaded : Fs... { using Fs::operator()...; };
template <typename... Fs> Overloaded(Fs...) -> Overloaded<Fs...>;

std::string_view trim_ascii(std::string_view s) {
    const auto is_space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!s.empty() && is_space(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && is_space(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

std::optional<long long> parse_integer(std::string_view s) {
    s = trim_ascii(s);
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
    }
    long long out = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) {
        return std::nullopt;
    }
    return out;
}

std::optional<double> parse_real(std::string_view s) {
    s = trim_ascii(s);
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
    }
    double out = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) {
        return std::nullopt;
    }
    return out;
}

long long real_to_integer(double v) {
    if (std::isnan(v)) {
        throw DbError("Value is not a number");
    }
    // Clamped like SQLite's own conversion instead of overflowing.
    if (v >= 9223372036854775807.0) {
        return std::numeric_limits<long long>::max();
    }
    if (v <= -9223372036854775808.0) {
        return std::numeric_limits<long long>::min();
    }
    return static_cast<long long>(v);
}

std::string real_text(double v) {
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    std::string out(buf, ec == std::errc() ? end : buf);
    if (out.find_first_of(".eEna") == std::string::npos) {
        out += ".0";
    }
    return out;
}

bool ascii_iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// True when the text after a prepared statement holds nothing but white space,
// semicolons and comments.
bool only_trivia(const char* p, const char* end) {
    while (p < end) {
        const char c = *p;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == ';') {
            ++p;
        } else if (c == '-' && p + 1 < end && p[1] == '-') {
            while (p < end && *p != '\n') {
                ++p;
            }
        } else if (c == '/' && p + 1 < end && p[1] == '*') {
            p += 2;
            while (p + 1 < end && !(p[0] == '*' && p[1] == '/')) {
                ++p;
            }
            p = (p + 1 < end) ? p + 2 : end;
        } else {
            return false;
        }
    }
    return true;
}

void rollback_quietly(sqlite3* connection) noexcept {
    if (connection != nullptr && sqlite3_get_autocommit(connection) == 0) {
        sqlite3_exec(connection, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

std::set<std::string> names_of(sqlite3* connection, std::string_view sql, const Params& params = {}) {
    std::set<std::string> names;
    Statement statement(connection, sql);
    for (const Row& row : statement.fetch_all(params)) {
        names.insert(row.text(0));
    }
    return names;
}

std::set<std::string> table_names(sqlite3* connection) {
    return names_of(connection, "SELECT name FROM sqlite_master WHERE type = 'table'");
}

std::set<std::string> column_names(sqlite3* connection, std::string_view table) {
    return names_of(connection, "SELECT name FROM pragma_table_info(?)", {std::string(table)});
}

std::string quote_identifier(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    out += '"';
    return out;
}

// Python's str.isspace(): the White_Space property plus the four information
// separators U+001C..U+001F.
bool is_space(UChar32 c) {
    return u_isUWhiteSpace(c) || (c >= 0x1C && c <= 0x1F);
}

// Comparison form of the duplicate rules: lower-cased, trimmed, inner runs of
// white space reduced to one space. Deliberately without NFC, so the caller
// can compare the forms before and after normalisation.
std::string squash(std::string_view value) {
    icu::UnicodeString lowered =
        icu::UnicodeString::fromUTF8(icu::StringPiece(value.data(), static_cast<int32_t>(value.size())));
    lowered.toLower();
    icu::UnicodeString out;
    bool pending_space = false;
    for (int32_t i = 0; i < lowered.length(); i = lowered.moveIndex32(i, 1)) {
        const UChar32 c = lowered.char32At(i);
        if (is_space(c)) {
            pending_space = !out.isEmpty();
            continue;
        }
        if (pending_space) {
            out.append(static_cast<UChar>(' '));
            pending_space = false;
        }
        out.append(c);
    }
    std::string result;
    out.toUTF8String(result);
    return result;
}

std::string text_or_empty(const Value& value) {
    if (value.is_null()) {
        return {};
    }
    if (value.is_blob()) {
        const Blob& b = value.as_blob();
        return std::string(b.begin(), b.end());
    }
    return value.as_text();
}

std::vector<DuplicateGroup> duplicates_created_by_nfc(sqlite3* connection, const std::set<std::string>& tables) {
    std::vector<DuplicateGroup> groups;

    if (tables.contains("products")) {
        const auto columns = column_names(connection, "products");
        if (columns.contains("product_name")) {
            // Old files may lack the optional columns; the fragments are fixed texts.
            const std::string sql =
                std::string("SELECT id, product_name, ") + (columns.contains("category") ? "category" : "NULL") + ", " +
                (columns.contains("is_archived") ? "is_archived" : "0") + " FROM products ORDER BY id";
            struct Bucket {
                DuplicateGroup group;
                std::set<std::pair<std::string, std::string>> raw_forms;
            };
            std::vector<Bucket> buckets;
            std::map<std::pair<std::string, std::string>, std::size_t> index;
            Statement statement(connection, sql);
            while (statement.step()) {
                const Row row = statement.row();
                const std::string name = text_or_empty(row.at(1));
                const std::string category = text_or_empty(row.at(2));
                std::pair<std::string, std::string> key{squash(text::nfc(name)), squash(text::nfc(category))};
                auto [it, inserted] = index.try_emplace(key, buckets.size());
                if (inserted) {
                    Bucket bucket;
                    bucket.group.table = "products";
                    bucket.group.name = key.first;
                    bucket.group.category = key.second;
                    buckets.push_back(std::move(bucket));
                }
                Bucket& bucket = buckets[it->second];
                bucket.raw_forms.emplace(squash(name), squash(category));
                bucket.group.members.push_back(
                    DuplicateMember{row.integer(0), row.opt_integer(3).value_or(0) != 0, std::nullopt});
            }
            for (Bucket& bucket : buckets) {
                if (bucket.raw_forms.size() > 1) {
                    groups.push_back(std::move(bucket.group));
                }
            }
        }
    }

    if (tables.contains("customers")) {
        const auto columns = column_names(connection, "customers");
        if (columns.contains("name")) {
            const std::string sql = std::string("SELECT id, name, ") + (columns.contains("phone") ? "phone" : "NULL") +
                                    " FROM customers" +
                                    (columns.contains("is_archived") ? " WHERE is_archived = 0" : "") + " ORDER BY id";
            struct Bucket {
                DuplicateGroup group;
                std::set<std::string> raw_forms;
            };
            std::vector<Bucket> buckets;
            std::map<std::string, std::size_t> index;
            Statement statement(connection, sql);
            while (statement.step()) {
                const Row row = statement.row();
                const std::string name = text_or_empty(row.at(1));
                std::string key = squash(text::nfc(name));
                auto [it, inserted] = index.try_emplace(key, buckets.size());
                if (inserted) {
                    Bucket bucket;
                    bucket.group.table = "customers";
                    bucket.group.name = key;
                    buckets.push_back(std::move(bucket));
                }
                Bucket& bucket = buckets[it->second];
                bucket.raw_forms.insert(squash(name));
                std::optional<std::string> phone;
                if (!row.is_null(2)) {
                    phone = text_or_empty(row.at(2));
                }
                bucket.group.members.push_back(DuplicateMember{row.integer(0), false, std::move(phone)});
            }
            for (Bucket& bucket : buckets) {
                if (bucket.raw_forms.size() > 1) {
                    groups.push_back(std::move(bucket.group));
                }
            }
        }
    }
    return groups;
}

// Columns that earlier releases added one by one. Adding a column that exists
// fails, which is the expected outcome on every start after the first.
constexpr std::array<const char*, 6> ADDED_COLUMNS{
    "ALTER TABLE invoices ADD COLUMN customer_phone TEXT",
    "ALTER TABLE invoices ADD COLUMN customer_address TEXT",
    "ALTER TABLE sales ADD COLUMN invoice_id INTEGER REFERENCES invoices(id)",
    "ALTER TABLE invoices ADD COLUMN customer_id INTEGER REFERENCES customers(id)",
    "ALTER TABLE products ADD COLUMN is_archived INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE invoices ADD COLUMN delivery_charge REAL NOT NULL DEFAULT 0",
};

struct IndexDefinition {
    const char* name;
    const char* sql;
};

constexpr std::array<IndexDefinition, 6> PERFORMANCE_INDEXES{{
    {"idx_sales_sold_at", "CREATE INDEX idx_sales_sold_at ON sales(sold_at)"},
    {"idx_sales_product_id", "CREATE INDEX idx_sales_product_id ON sales(product_id)"},
    {"idx_invoices_created_at", "CREATE INDEX idx_invoices_created_at ON invoices(created_at)"},
    // Covers the per-customer totals, so they never read the invoice rows.
    {"idx_invoices_customer_id",
     "CREATE INDEX idx_invoices_customer_id ON invoices(customer_id, created_at, total_amount)"},
    {"idx_ii_invoice_id", "CREATE INDEX idx_ii_invoice_id ON invoice_items(invoice_id)"},
    {"idx_ii_product_id", "CREATE INDEX idx_ii_product_id ON invoice_items(product_id)"},
}};

// Indexes the report queries read instead of the tables: each holds every
// column its query needs, so a period's figures come from one range of one
// index. Each is made only when its columns exist (an old file gets the
// columns from the steps before, but a step may have failed).
struct ReportIndex {
    const char* name;
    const char* table;
    std::array<const char*, 5> columns; // that must exist (null entries unused)
    const char* sql;
};

constexpr std::array<ReportIndex, 6> REPORT_INDEXES{{
    // Revenue and items sold of a period: the window's lines and their invoice.
    {"rpt_sales_sold_at_cover", "sales", {"sold_at", "invoice_id", "total_price", "quantity_sold", nullptr},
     "CREATE INDEX IF NOT EXISTS rpt_sales_sold_at_cover ON sales(sold_at, invoice_id, total_price, quantity_sold)"},
    // The lines of one (voided) invoice within a period.
    {"rpt_sales_invoice_cover", "sales", {"invoice_id", "sold_at", "total_price", "quantity_sold", nullptr},
     "CREATE INDEX IF NOT EXISTS rpt_sales_invoice_cover ON sales(invoice_id, sold_at, total_price, quantity_sold)"},
    // Active invoices of a period, counted or listed newest first.
    {"rpt_invoices_status_created_at", "invoices", {"status", "created_at", nullptr, nullptr, nullptr},
     "CREATE INDEX IF NOT EXISTS rpt_invoices_status_created_at ON invoices(status, created_at)"},
    // Profit and rankings: the items of an invoice with every summed column.
    {"rpt_ii_invoice_cover", "invoice_items", {"invoice_id", "product_id", "quantity", "subtotal", "unit_cost"},
     "CREATE INDEX IF NOT EXISTS rpt_ii_invoice_cover ON invoice_items(invoice_id, product_id, quantity, subtotal, "
     "unit_cost)"},
    // A customer's figures over its active invoices without reading invoice rows.
    {"rpt_invoices_customer_status", "invoices", {"customer_id", "status", "created_at", "total_amount", nullptr},
     "CREATE INDEX IF NOT EXISTS rpt_invoices_customer_status ON invoices(customer_id, status, created_at, "
     "total_amount)"},
    // Not a report's: the distinct categories (the category clean-up and list
    // the Products page runs each time it opens) found by seeking from one
    // value to the next instead of reading every product.
    {"products_category_archived", "products", {"category", "is_archived", nullptr, nullptr, nullptr},
     "CREATE INDEX IF NOT EXISTS products_category_archived ON products(category, is_archived)"},
}};

constexpr std::array<std::pair<std::string_view, const char*>, 5> COUNTABLE_TABLES{{
    {"sales", "SELECT COUNT(*) FROM sales"},
    {"invoices", "SELECT COUNT(*) FROM invoices"},
    {"products", "SELECT COUNT(*) FROM products"},
    {"customers", "SELECT COUNT(*) FROM customers"},
    {"inventory_history", "SELECT COUNT(*) FROM inventory_history"},
}};

std::string single_quoted(std::string_view s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    out += '\'';
    return out;
}

} // namespace

// ---- Value ----

long long Value::as_integer() const {
    return std::visit(Overloaded{
                          [](std::monostate) -> long long { throw DbError("Value is NULL"); },
                          [](long long v) { return v; },
                          [](double v) { return real_to_integer(v); },
                          [](const std::string& v) -> long long {
                              if (auto i = parse_integer(v)) {
                                  return *i;
                              }
                              if (auto r = parse_real(v)) {
                                  return real_to_integer(*r);
                              }
                              throw DbError("Text " + single_quoted(v) + " is not a number");
                          },
                          [](const Blob&) -> long long { throw DbError("Value is a blob"); },
                      },
                      data_);
}

double Value::as_real() const {
    return std::visit(Overloaded{
                          [](std::monostate) -> double { throw DbError("Value is NULL"); },
                          [](long long v) { return static_cast<double>(v); },
                          [](double v) { return v; },
                          [](const std::string& v) -> double {
                              if (auto r = parse_real(v)) {
                                  return *r;
                              }
                              throw DbError("Text " + single_quoted(v) + " is not a number");
                          },
                          [](const Blob&) -> double { throw DbError("Value is a blob"); },
                      },
                      data_);
}

std::string Value::as_text() const {
    return std::visit(Overloaded{
                          [](std::monostate) -> std::string { throw DbError("Value is NULL"); },
                          [](long long v) -> std::string { return std::to_string(v); },
                          [](double v) -> std::string { return real_text(v); },
                          [](const std::string& v) -> std::string { return v; },
                          [](const Blob&) -> std::string { throw DbError("Value is a blob"); },
                      },
                      data_);
}

const Blob& Value::as_blob() const {
    if (const Blob* b = std::get_if<Blob>(&data_)) {
        return *b;
    }
    throw DbError(is_null() ? "Value is NULL" : "Value is not a blob");
}

bool Params::empty() const {
    return is_named() ? named().empty() : positional().empty();
}

Value nfc_value(const Value& value) {
    if (value.is_text()) {
        return Value(text::nfc(std::get<std::string>(value.storage())));
    }
    return value;
}

Params nfc_params(const Params& params) {
    if (params.is_named()) {
        Params::Named out;
        for (const auto& [key, value] : params.named()) {
            out.emplace(key, nfc_value(value));
        }
        return Params(std::move(out));
    }
    Params::Positional out;
    out.reserve(params.positional().size());
    for (const Value& value : params.positional()) {
        out.push_back(nfc_value(value));
    }
    return Params(std::move(out));
}

std::string to_string(const Value& value) {
    return std::visit(Overloaded{
                          [](std::monostate) -> std::string { return "NULL"; },
                          [](long long v) -> std::string { return std::to_string(v); },
                          [](double v) -> std::string { return real_text(v); },
                          [](const std::string& v) { return single_quoted(v); },
                          [](const Blob& v) { return "<blob " + std::to_string(v.size()) + " bytes>"; },
                      },
                      value.storage());
}

std::string to_string(const Params& params) {
    std::string out;
    if (params.is_named()) {
        out = "{";
        bool first = true;
        for (const auto& [key, value] : params.named()) {
            out += first ? "" : ", ";
            out += single_quoted(key) + ": " + to_string(value);
            first = false;
        }
        return out + "}";
    }
    out = "(";
    bool first = true;
    for (const Value& value : params.positional()) {
        out += first ? "" : ", ";
        out += to_string(value);
        first = false;
    }
    return out + ")";
}

// ---- Row ----

Row::Row(std::shared_ptr<const std::vector<std::string>> columns, std::vector<Value> values)
    : columns_(std::move(columns)), values_(std::move(values)) {
    if (!columns_) {
        columns_ = std::make_shared<const std::vector<std::string>>(values_.size());
    }
}

std::size_t Row::index_of(std::string_view column) const {
    const auto& names = *columns_;
    for (std::size_t i = 0; i < names.size() && i < values_.size(); ++i) {
        if (ascii_iequal(names[i], column)) {
            return i;
        }
    }
    throw std::out_of_range("No column named '" + std::string(column) + "'");
}

std::string Row::label(std::size_t index) const {
    if (index < columns_->size() && !(*columns_)[index].empty()) {
        return (*columns_)[index];
    }
    return "#" + std::to_string(index);
}

bool Row::has(std::string_view column) const {
    const auto& names = *columns_;
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return ascii_iequal(n, column); });
}

const Value& Row::at(std::size_t index) const {
    if (index >= values_.size()) {
        throw std::out_of_range("Column index " + std::to_string(index) + " out of range (row has " +
                                std::to_string(values_.size()) + " columns)");
    }
    return values_[index];
}

const Value& Row::at(std::string_view column) const {
    return values_[index_of(column)];
}

namespace {

// Converts one column, naming it in the error.
template <typename F> auto convert_column(const Value& value, const std::string& label, F&& convert) {
    if (value.is_null()) {
        throw DbError("Column '" + label + "' is NULL");
    }
    try {
        return convert(value);
    } catch (const DbError& e) {
        throw DbError("Column '" + label + "': " + e.what());
    }
}

} // namespace

long long Row::integer(std::size_t index) const {
    return convert_column(at(index), label(index), [](const Value& v) { return v.as_integer(); });
}
long long Row::integer(std::string_view column) const {
    return integer(index_of(column));
}

std::optional<long long> Row::opt_integer(std::size_t index) const {
    if (at(index).is_null()) {
        return std::nullopt;
    }
    return integer(index);
}
std::optional<long long> Row::opt_integer(std::string_view column) const {
    return opt_integer(index_of(column));
}

double Row::real(std::size_t index) const {
    return convert_column(at(index), label(index), [](const Value& v) { return v.as_real(); });
}
double Row::real(std::string_view column) const {
    return real(index_of(column));
}

std::optional<double> Row::opt_real(std::size_t index) const {
    if (at(index).is_null()) {
        return std::nullopt;
    }
    return real(index);
}
std::optional<double> Row::opt_real(std::string_view column) const {
    return opt_real(index_of(column));
}

std::string Row::text(std::size_t index) const {
    return convert_column(at(index), label(index), [](const Value& v) { return v.as_text(); });
}
std::string Row::text(std::string_view column) const {
    return text(index_of(column));
}

std::optional<std::string> Row::opt_text(std::size_t index) const {
    if (at(index).is_null()) {
        return std::nullopt;
    }
    return text(index);
}
std::optional<std::string> Row::opt_text(std::string_view column) const {
    return opt_text(index_of(column));
}

// ---- Statement ----

Statement::Statement(sqlite3* connection, std::string_view sql) : connection_(connection) {
    if (connection_ == nullptr) {
        throw DbError(CLOSED_MESSAGE);
    }
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(connection_, sql.data(), static_cast<int>(sql.size()), &stmt_, &tail);
    if (rc != SQLITE_OK) {
        std::string message = sqlite3_errmsg(connection_);
        finalize();
        throw DbError(message);
    }
    if (tail != nullptr && !only_trivia(tail, sql.data() + sql.size())) {
        finalize();
        throw DbError("You can only execute one statement at a time.");
    }
}

Statement::~Statement() {
    finalize();
}

Statement::Statement(Statement&& other) noexcept
    : connection_(std::exchange(other.connection_, nullptr)), stmt_(std::exchange(other.stmt_, nullptr)),
      columns_(std::move(other.columns_)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        finalize();
        connection_ = std::exchange(other.connection_, nullptr);
        stmt_ = std::exchange(other.stmt_, nullptr);
        columns_ = std::move(other.columns_);
    }
    return *this;
}

void Statement::finalize() noexcept {
    if (stmt_ != nullptr) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }
}

int Statement::parameter_count() const {
    return stmt_ == nullptr ? 0 : sqlite3_bind_parameter_count(stmt_);
}

void Statement::bind(int position, const Value& value) {
    if (stmt_ == nullptr) {
        throw DbError("Column index out of range");
    }
    const int rc = std::visit(Overloaded{
                                  [&](std::monostate) { return sqlite3_bind_null(stmt_, position); },
                                  [&](long long v) { return sqlite3_bind_int64(stmt_, position, v); },
                                  [&](double v) { return sqlite3_bind_double(stmt_, position, v); },
                                  [&](const std::string& v) {
                                      const std::string normalized = text::nfc(v);
                                      return sqlite3_bind_text64(stmt_, position, normalized.data(), normalized.size(),
                                                                 TRANSIENT, SQLITE_UTF8);
                                  },
                                  [&](const Blob& v) {
                                      // A null pointer would bind NULL, not an empty blob.
                                      if (v.empty()) {
                                          return sqlite3_bind_zeroblob(stmt_, position, 0);
                                      }
                                      return sqlite3_bind_blob64(stmt_, position, v.data(), v.size(), TRANSIENT);
                                  },
                              },
                              value.storage());
    if (rc != SQLITE_OK) {
        throw DbError(sqlite3_errmsg(connection_));
    }
}

void Statement::bind(std::string_view name, const Value& value) {
    int index = 0;
    if (stmt_ != nullptr && !name.empty()) {
        if (name.front() == ':' || name.front() == '@' || name.front() == '$') {
            index = sqlite3_bind_parameter_index(stmt_, std::string(name).c_str());
        } else {
            for (const char prefix : {':', '@', '$'}) {
                index = sqlite3_bind_parameter_index(stmt_, (prefix + std::string(name)).c_str());
                if (index != 0) {
                    break;
                }
            }
        }
    }
    if (index == 0) {
        throw DbError("No parameter named '" + std::string(name) + "'");
    }
    bind(index, value);
}

void Statement::bind(const Params& params) {
    const int count = parameter_count();
    if (!params.is_named()) {
        const auto& values = params.positional();
        if (values.size() != static_cast<std::size_t>(count)) {
            throw DbError("Incorrect number of bindings supplied. The current statement uses " + std::to_string(count) +
                          ", and there are " + std::to_string(values.size()) + " supplied.");
        }
        for (int i = 0; i < count; ++i) {
            bind(i + 1, values[static_cast<std::size_t>(i)]);
        }
        return;
    }
    const auto& named = params.named();
    for (int i = 1; i <= count; ++i) {
        const char* raw = sqlite3_bind_parameter_name(stmt_, i);
        if (raw == nullptr || raw[0] == '?') {
            throw DbError("Binding " + std::to_string(i) + " has no name, but named parameters were supplied.");
        }
        const std::string full = raw;
        auto it = named.find(full.substr(1));
        if (it == named.end()) {
            it = named.find(full);
        }
        if (it == named.end()) {
            throw DbError("You did not supply a value for binding parameter " + full + ".");
        }
        bind(i, it->second);
    }
}

bool Statement::step() {
    if (stmt_ == nullptr) {
        return false;
    }
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    std::string message = sqlite3_errmsg(connection_);
    sqlite3_reset(stmt_);
    throw DbError(message);
}

Row Statement::row() const {
    if (stmt_ == nullptr) {
        throw DbError("No row available");
    }
    const int count = sqlite3_column_count(stmt_);
    if (!columns_) {
        std::vector<std::string> names;
        names.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            const char* name = sqlite3_column_name(stmt_, i);
            names.emplace_back(name != nullptr ? name : "");
        }
        columns_ = std::make_shared<const std::vector<std::string>>(std::move(names));
    }
    std::vector<Value> values;
    values.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        switch (sqlite3_column_type(stmt_, i)) {
        case SQLITE_INTEGER:
            values.emplace_back(static_cast<long long>(sqlite3_column_int64(stmt_, i)));
            break;
        case SQLITE_FLOAT:
            values.emplace_back(sqlite3_column_double(stmt_, i));
            break;
        case SQLITE_TEXT: {
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
            const int n = sqlite3_column_bytes(stmt_, i);
            values.emplace_back(std::string(p != nullptr ? p : "", static_cast<std::size_t>(n)));
            break;
        }
        case SQLITE_BLOB: {
            const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, i));
            const int n = sqlite3_column_bytes(stmt_, i);
            values.emplace_back(p != nullptr ? Blob(p, p + n) : Blob{});
            break;
        }
        default:
            values.emplace_back();
            break;
        }
    }
    return Row(columns_, std::move(values));
}

void Statement::reset() {
    if (stmt_ != nullptr) {
        // The return value repeats the last step's error, which was already thrown.
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
}

void Statement::execute(const Params& params) {
    reset();
    bind(params);
    while (step()) {
    }
    if (stmt_ != nullptr) {
        sqlite3_reset(stmt_);
    }
}

void Statement::execute_many(const std::vector<Params>& batches) {
    for (const Params& params : batches) {
        execute(params);
    }
}

std::vector<Row> Statement::fetch_all(const Params& params) {
    reset();
    bind(params);
    std::vector<Row> rows;
    while (step()) {
        rows.push_back(row());
    }
    return rows;
}

std::optional<Row> Statement::fetch_one(const Params& params) {
    reset();
    bind(params);
    std::optional<Row> result;
    if (step()) {
        result = row();
    }
    // Releases the read lock a half-read query would otherwise keep.
    if (stmt_ != nullptr) {
        sqlite3_reset(stmt_);
    }
    return result;
}

// ---- Transaction ----

Transaction::Transaction(sqlite3* connection, Mode mode) : connection_(connection) {
    if (connection_ == nullptr) {
        throw DbError(CLOSED_MESSAGE);
    }
    const char* sql = mode == Mode::Immediate   ? "BEGIN IMMEDIATE"
                      : mode == Mode::Exclusive ? "BEGIN EXCLUSIVE"
                                                : "BEGIN";
    execute_script(connection_, sql);
    active_ = true;
}

Transaction::~Transaction() {
    if (active_) {
        active_ = false;
        rollback_quietly(connection_);
    }
}

void Transaction::commit() {
    if (!active_) {
        throw DbError("No transaction is active.");
    }
    try {
        execute_script(connection_, "COMMIT");
        active_ = false;
    } catch (const DbError&) {
        // An error that made SQLite roll back on its own leaves nothing to undo.
        if (sqlite3_get_autocommit(connection_) != 0) {
            active_ = false;
        }
        throw;
    }
}

void Transaction::rollback() {
    if (!active_) {
        return;
    }
    active_ = false;
    if (sqlite3_get_autocommit(connection_) == 0) {
        execute_script(connection_, "ROLLBACK");
    }
}

void execute_script(sqlite3* connection, std::string_view sql) {
    if (connection == nullptr) {
        throw DbError(CLOSED_MESSAGE);
    }
    char* error = nullptr;
    const int rc = sqlite3_exec(connection, std::string(sql).c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        std::string message = error != nullptr ? error : sqlite3_errmsg(connection);
        sqlite3_free(error);
        throw DbError(message);
    }
}

int user_version(sqlite3* connection) {
    Statement statement(connection, "PRAGMA user_version");
    const auto row = statement.fetch_one();
    return row ? static_cast<int>(row->integer(0)) : 0;
}

// ---- NFCConnection ----

NFCConnection::NFCConnection(const std::filesystem::path& path, const NFCOptions& options) {
    int flags = options.read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (!options.read_only && options.create) {
        flags |= SQLITE_OPEN_CREATE;
    }
    // A connection lives for one operation on one thread and is never shared,
    // so SQLite need not lock it around every call: reading a large table
    // spent a quarter of its time taking and releasing that lock per column.
    flags |= SQLITE_OPEN_NOMUTEX;
    sqlite3* handle = nullptr;
    const int rc = sqlite3_open_v2(utf8_path(path).c_str(), &handle, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = handle != nullptr ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
        sqlite3_close(handle);
        throw DbError(message);
    }
    sqlite3_busy_timeout(handle, options.busy_timeout_ms);
    handle_ = handle;
}

NFCConnection::~NFCConnection() {
    close();
}

NFCConnection::NFCConnection(NFCConnection&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

NFCConnection& NFCConnection::operator=(NFCConnection&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

sqlite3* NFCConnection::handle() const {
    if (handle_ == nullptr) {
        throw DbError(CLOSED_MESSAGE);
    }
    return handle_;
}

void NFCConnection::close() noexcept {
    if (handle_ == nullptr) {
        return;
    }
    // Rolled back now rather than whenever a forgotten statement lets the
    // deferred close happen.
    rollback_quietly(handle_);
    sqlite3_close_v2(handle_);
    handle_ = nullptr;
}

Statement NFCConnection::prepare(std::string_view sql) const {
    return Statement(handle(), sql);
}

long long NFCConnection::execute(std::string_view sql, const Params& params) const {
    Statement statement(handle(), sql);
    statement.execute(params);
    return sqlite3_last_insert_rowid(handle_);
}

void NFCConnection::execute_many(std::string_view sql, const std::vector<Params>& batches) const {
    Statement statement(handle(), sql);
    statement.execute_many(batches);
}

std::vector<Row> NFCConnection::fetch_all(std::string_view sql, const Params& params) const {
    Statement statement(handle(), sql);
    return statement.fetch_all(params);
}

std::optional<Row> NFCConnection::fetch_one(std::string_view sql, const Params& params) const {
    Statement statement(handle(), sql);
    return statement.fetch_one(params);
}

NFCConnection connect_nfc(const std::filesystem::path& path, const NFCOptions& options) {
    return NFCConnection(path, options);
}

// ---- Text normalisation ----

bool NormalizeReport::any_changed() const {
    return std::any_of(changed.begin(), changed.end(), [](const auto& entry) { return entry.second > 0; });
}

long long NormalizeReport::count(std::string_view table_column) const {
    for (const auto& [key, value] : changed) {
        if (key == table_column) {
            return value;
        }
    }
    return 0;
}

std::string changed_text(const NormalizeReport& report) {
    std::string out;
    for (const auto& [key, value] : report.changed) {
        if (value > 0) {
            out += (out.empty() ? "" : ", ") + key + "=" + std::to_string(value);
        }
    }
    return out;
}

std::string to_string(const DuplicateGroup& group) {
    std::string out = group.table + " \"" + group.name + "\"";
    if (group.category) {
        out += " / category \"" + *group.category + "\"";
    }
    out += ":";
    bool first = true;
    for (const DuplicateMember& member : group.members) {
        out += first ? " #" : ", #";
        out += std::to_string(member.id);
        if (group.table == "customers") {
            out += member.phone ? " (phone " + *member.phone + ")" : " (no phone)";
        } else {
            out += member.is_archived ? " (archived)" : " (active)";
        }
        first = false;
    }
    return out;
}

NormalizeReport normalize_stored_text(sqlite3* connection) {
    NormalizeReport report;
    const std::set<std::string> tables = table_names(connection);
    // Taken before any rewrite: afterwards the forms that differed are gone.
    report.duplicates = duplicates_created_by_nfc(connection, tables);

    std::map<std::string, std::set<std::string>> columns_of;
    for (const auto& [table_view, column_view] : V11_NFC_COLUMNS) {
        const std::string table(table_view);
        const std::string column(column_view);
        if (!tables.contains(table)) {
            continue;
        }
        auto found = columns_of.find(table);
        if (found == columns_of.end()) {
            found = columns_of.emplace(table, column_names(connection, table)).first;
        }
        if (!found->second.contains(column)) {
            continue;
        }
        // The identifiers come from V11_NFC_COLUMNS, never from input.
        const std::string qt = quote_identifier(table);
        const std::string qc = quote_identifier(column);
        std::vector<std::pair<long long, std::string>> rewrites;
        {
            Statement read(connection, "SELECT rowid, " + qc + " FROM " + qt + " WHERE " + qc + " IS NOT NULL");
            while (read.step()) {
                const Row row = read.row();
                if (!row.at(1).is_text()) {
                    continue;
                }
                const std::string stored = row.text(1);
                std::string normalized = text::nfc(stored);
                if (normalized != stored) {
                    rewrites.emplace_back(row.integer(0), std::move(normalized));
                }
            }
        }
        if (!rewrites.empty()) {
            Statement write(connection, "UPDATE " + qt + " SET " + qc + " = ? WHERE rowid = ?");
            for (const auto& [rowid, normalized] : rewrites) {
                write.execute({normalized, rowid});
            }
        }
        report.changed.emplace_back(table + "." + column, static_cast<long long>(rewrites.size()));
    }
    return report;
}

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

namespace {

// Runs at every start; creates only what is missing, so an old file (also a
// restored backup) gets the indexes when it is next opened.
void migrate_report_indexes(sqlite3* handle) {
    try {
        const std::set<std::string> existing = names_of(handle, "SELECT name FROM sqlite_master WHERE type = 'index'");
        std::map<std::string, std::set<std::string>> columns_of;
        std::string created;
        for (const ReportIndex& index : REPORT_INDEXES) {
            if (existing.contains(index.name)) {
                continue;
            }
            auto found = columns_of.find(index.table);
            if (found == columns_of.end()) {
                found = columns_of.emplace(index.table, column_names(handle, index.table)).first;
            }
            const bool complete = std::all_of(index.columns.begin(), index.columns.end(), [&](const char* column) {
                return column == nullptr || found->second.contains(column);
            });
            if (!complete) {
                continue;
            }
            execute_script(handle, index.sql);
            created += (created.empty() ? "" : ", ") + std::string(index.name);
        }
        if (!created.empty()) {
            // The planner must know the new indexes' shape to prefer them;
            // the limit keeps this short on a large file.
            execute_script(handle, "PRAGMA analysis_limit = 400");
            execute_script(handle, "ANALYZE sales; ANALYZE invoices; ANALYZE invoice_items");
            // Like the other index steps, only a failure is worth a record above debug.
            applog::log(logger(), applog::Level::Debug, "[DB] Report indexes created: " + created);
        }
    } catch (const std::exception& e) {
        rollback_quietly(handle);
        log_warning(std::string("[DB] report-index migration failed: ") + e.what());
    }
}

} // namespace

void DatabaseManager::run_migrations() {
    sqlite3* handle = connection_.handle();

    // 1. Columns that older files lack.
    for (const char* sql : ADDED_COLUMNS) {
        try {
            execute_script(handle, sql);
        } catch (const DbError&) {
            rollback_quietly(handle);
        }
    }

    // 2. Unit cost. The back-fill must run only in the start that adds the
    // column: later, a cost of 0 is a real cost of 0.
    try {
        Transaction tx(handle);
        bool added = true;
        try {
            execute_script(handle, "ALTER TABLE invoice_items ADD COLUMN unit_cost REAL NOT NULL DEFAULT 0");
        } catch (const DbError&) {
            added = false;
        }
        if (added) {
            execute_script(handle, "UPDATE invoice_items SET unit_cost = COALESCE("
                                   "(SELECT p.buying_price FROM products p WHERE p.id = invoice_items.product_id), 0) "
                                   "WHERE unit_cost = 0");
            tx.commit();
        }
    } catch (const std::exception& e) {
        log_warning(std::string("[DB] unit_cost back-fill failed: ") + e.what());
    }

    // 3. Unique invoice numbers ("v7"). Later duplicates get "-{id}" so the
    // unique index can be built; the first invoice keeps its number.
    try {
        Transaction tx(handle);
        execute_script(handle, "UPDATE invoices SET invoice_number = invoice_number || '-' || id "
                               "WHERE invoice_number IS NOT NULL AND id > ("
                               "SELECT MIN(i2.id) FROM invoices i2 WHERE i2.invoice_number = invoices.invoice_number)");
        execute_script(handle,
                       "CREATE UNIQUE INDEX IF NOT EXISTS idx_invoices_invoice_number ON invoices(invoice_number)");
        tx.commit();
    } catch (const std::exception& e) {
        log_warning(std::string("[DB] v7 unique-index migration failed: ") + e.what());
    }

    // 4. Performance indexes ("v8"). Each index is committed on its own, so an
    // error keeps the ones already built and the rest follow at the next start.
    try {
        const std::set<std::string> existing = names_of(handle, "SELECT name FROM sqlite_master WHERE type = 'index'");
        int created = 0;
        for (const IndexDefinition& index : PERFORMANCE_INDEXES) {
            if (!existing.contains(index.name)) {
                execute_script(handle, index.sql);
                ++created;
            }
        }
        if (created > 0) {
            execute_script(handle, "ANALYZE");
        }
    } catch (const std::exception& e) {
        rollback_quietly(handle);
        log_warning(std::string("[DB] v8 performance-index migration failed: ") + e.what());
    }

    // 5. Invoice voiding.
    migrate_v10_invoice_void();

    // Covering indexes of the report queries (needs the voiding columns).
    migrate_report_indexes(handle);

    // 6. Stored text in NFC.
    migrate_v11_nfc_text();
}

void DatabaseManager::migrate_v10_invoice_void() {
    sqlite3* handle = connection_.handle();
    try {
        Transaction tx(handle);
        // Checked rather than attempted, so any earlier file (also a restored
        // old backup) gets exactly the columns it lacks.
        const std::set<std::string> columns = column_names(handle, "invoices");
        if (!columns.contains("status")) {
            execute_script(handle, "ALTER TABLE invoices ADD COLUMN status TEXT NOT NULL DEFAULT 'ACTIVE' "
                                   "CHECK (status IN ('ACTIVE', 'VOIDED'))");
        }
        if (!columns.contains("voided_at")) {
            execute_script(handle, "ALTER TABLE invoices ADD COLUMN voided_at TEXT");
        }
        if (!columns.contains("void_reason")) {
            execute_script(handle, "ALTER TABLE invoices ADD COLUMN void_reason TEXT");
        }
        execute_script(handle, "CREATE INDEX IF NOT EXISTS idx_invoices_status ON invoices(status)");
        tx.commit();
    } catch (const std::exception& e) {
        log_error(std::string("[DB] v10 invoice-void migration failed: ") + e.what());
    }
}

void DatabaseManager::migrate_v11_nfc_text() {
    v11_report_ = NormalizeReport{};
    sqlite3* handle = connection_.handle();
    try {
        if (user_version(handle) >= SCHEMA_VERSION) {
            return;
        }
        NormalizeReport report;
        {
            Transaction tx(handle);
            report = normalize_stored_text(handle);
            tx.commit();
        }
        v11_report_ = std::move(report);
        if (v11_report_.any_changed()) {
            log_info("[DB] v11 NFC normalisation: " + changed_text(v11_report_));
        }
        for (const DuplicateGroup& group : v11_report_.duplicates) {
            log_warning("[DB] v11 NFC: rows now look identical (NOT merged, please review): " + to_string(group));
        }
    } catch (const std::exception& e) {
        v11_failed_ = true;
        log_error(std::string("[DB] v11 NFC normalisation failed: ") + e.what());
    }
}

void DatabaseManager::stamp_schema_version() {
    try {
        sqlite3* handle = connection_.handle();
        const int current = user_version(handle);
        // A failed text normalisation keeps the file below 11 so the next start retries it.
        const int target = v11_failed_ ? 10 : SCHEMA_VERSION;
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

} // namespace tallyrook::core::db
