/*
 * Wraps SQLite's C handles in owning types and turns its error codes into DbError. An
 * NFCConnection opens the database, a Statement compiled on it goes through reset, bind, step and
 * row in that order, and the resulting Rows hold Values that convert on request. Text is put into
 * NFC form as it is bound, so equivalent spellings reach the database as the same bytes.
 * Transaction works on the raw handle and rolls back unless committed. Failures to open, prepare,
 * step or run a script also pass through note_result(), which keeps the latest busy or damaged
 * error in a process-wide slot until take_failure() collects it.
 */
#include "storage/db_connection.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <system_error>

#include <sqlite3.h>

#include "storage/db_vfs.h"
#include "storage/text.h"

namespace tallyrook::core::db {

namespace {

// Guards last_failure, which connections on different threads may write.
std::mutex failure_lock;
std::optional<Failure> last_failure;

// The error of the connection's last call, remembered when it means trouble.
DbError sqlite_error(sqlite3* connection, int rc, std::string message) {
    // The connection holds the extended code, which is more precise than rc; rc serves when there
    // is no connection or it reports no error. Call this before any other SQLite call on the
    // connection, which could replace the error.
    const int code = connection != nullptr ? sqlite3_extended_errcode(connection) : rc;
    note_result(code != SQLITE_OK ? code : rc, message);
    return DbError(message, code != SQLITE_OK ? code : rc);
}

const char* const CLOSED_MESSAGE = "Cannot operate on a closed database.";

// SQLite copies the bytes before the bind call returns.
const sqlite3_destructor_type TRANSIENT = reinterpret_cast<sqlite3_destructor_type>(static_cast<std::intptr_t>(-1));

// SQLite takes file names as UTF-8 whatever the platform's own path encoding. The copy turns
// char8_t into the plain char its interface expects.
std::string utf8_path(const std::filesystem::path& path) {
    const std::u8string u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

// Joins several lambdas into one visitor for std::visit. Give each alternative its own handler:
// with the double one left out, a double could silently convert to long long and lose its
// fraction.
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

// The whole trimmed text must be a number that fits: "12abc", "12.5" and out-of-range values give
// nothing. The plus sign is removed by hand because from_chars does not accept one.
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

// Follows the same whole-text rule as parse_integer(), with a decimal point whatever the locale;
// "1e3" gives 1000.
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

// Drops the fraction toward zero: 5.9 gives 5 and -5.9 gives -5. As a double, the upper bound
// below is exactly 2^63, the first value too large for long long, hence >= in that test; casting
// it would be undefined.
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

// Shortest text that reads back as the same double. A whole value gets ".0" so it still looks like
// a real: 10 becomes "10.0". The searched letters leave exponents, "inf" and "nan" without that
// suffix.
std::string real_text(double v) {
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    std::string out(buf, ec == std::errc() ? end : buf);
    if (out.find_first_of(".eEna") == std::string::npos) {
        out += ".0";
    }
    return out;
}

// Folds only A to Z, independent of the locale; other bytes must match exactly, so accented
// letters keep their case.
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
            // A block comment that is never closed runs to the end of the text and still counts as
            // trivia.
            p = (p + 1 < end) ? p + 2 : end;
        } else {
            return false;
        }
    }
    return true;
}

// Backslash escapes are for people reading messages: it's becomes 'it\'s'. SQL doubles the quote
// instead, so the result must not be pasted into a statement.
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

// Autocommit is off exactly while a transaction is open, so without one this does nothing. The
// result of the ROLLBACK is ignored, which lets destructors and close() call it.
void rollback_quietly(sqlite3* connection) noexcept {
    if (connection != nullptr && sqlite3_get_autocommit(connection) == 0) {
        sqlite3_exec(connection, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

// Collects the first column of each row; duplicates merge, and a NULL there throws.
std::set<std::string> names_of(sqlite3* connection, std::string_view sql, const Params& params) {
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

// ---- Value ----

long long Value::as_integer() const {
    // NULL and blobs throw; reals lose their fraction.
    return std::visit(Overloaded{
                          [](std::monostate) -> long long { throw DbError("Value is NULL"); },
                          [](long long v) { return v; },
                          [](double v) { return real_to_integer(v); },
                          [](const std::string& v) -> long long {
                              // Integer parsing comes first because a double cannot hold every
                              // large integer exactly. Text it refuses gets a second chance as a
                              // real: "5.9" gives 5, and "9223372036854775808", one past the
                              // maximum, is clamped to the maximum.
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

// Integers beyond 2^53 may be rounded to the nearest double.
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

// Numbers are written out, so integer 7 gives "7" and real 7 gives "7.0"; NULL and blobs throw.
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

// Converts nothing: text is refused too. The reference points into this Value and is valid only as
// long as it is.
const Blob& Value::as_blob() const {
    if (const Blob* b = std::get_if<Blob>(&data_)) {
        return *b;
    }
    throw DbError(is_null() ? "Value is NULL" : "Value is not a blob");
}

bool Params::empty() const {
    return is_named() ? named().empty() : positional().empty();
}

// Values other than text come back unchanged.
Value nfc_value(const Value& value) {
    if (value.is_text()) {
        return Value(text::nfc(std::get<std::string>(value.storage())));
    }
    return value;
}

// Only the values are normalized; parameter names are kept byte for byte, since bind() looks them
// up by those bytes.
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

// For display: accepts every kind of value, including NULL, and shows a blob only by its size.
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

// Positional values appear in parentheses and named ones in braces, for example (1, 'a') or {'id':
// 1}.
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
    // Without names the row gets one empty name per value, so columns_ is never null and label()
    // falls back to the position.
    if (!columns_) {
        columns_ = std::make_shared<const std::vector<std::string>>(values_.size());
    }
}

// With duplicate names, as a join can give, the first match wins; later ones are reachable only by
// index. Stopping at the shorter of the two lists keeps the result valid for values_.
std::size_t Row::index_of(std::string_view column) const {
    const auto& names = *columns_;
    for (std::size_t i = 0; i < names.size() && i < values_.size(); ++i) {
        if (ascii_iequal(names[i], column)) {
            return i;
        }
    }
    throw std::out_of_range("No column named '" + std::string(column) + "'");
}

// Names a column in error messages; an unnamed one at index 2 reads "#2".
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

// The reference belongs to the row and must not outlive it.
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
    // NULL is caught before converting so that the message names the column. Callers for whom NULL
    // is normal use the opt_ methods.
    if (value.is_null()) {
        throw DbError("Column '" + label + "' is NULL");
    }
    try {
        return convert(value);
    } catch (const DbError& e) {
        // Only DbError is reworded; other exceptions pass through as they are.
        throw DbError("Column '" + label + "': " + e.what());
    }
}

} // namespace

// at() checks the index before anything is converted, so a wrong index gives std::out_of_range and
// a wrong value DbError.
long long Row::integer(std::size_t index) const {
    return convert_column(at(index), label(index), [](const Value& v) { return v.as_integer(); });
}
long long Row::integer(std::string_view column) const {
    return integer(index_of(column));
}

// Only NULL becomes an empty optional. Text that is not a number still throws, as does a wrong
// index; the other opt_ methods work the same way.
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
    // The length is passed because a string_view need not end in a NUL. On return, tail points
    // just past the first statement.
    const int rc = sqlite3_prepare_v2(connection_, sql.data(), static_cast<int>(sql.size()), &stmt_, &tail);
    if (rc != SQLITE_OK) {
        // Copied at once, since SQLite owns the message and a later call may overwrite it.
        std::string message = sqlite3_errmsg(connection_);
        finalize();
        throw sqlite_error(connection_, rc, message);
    }
    // SQLite compiles only the first statement, so "DELETE FROM a; DELETE FROM b" would silently
    // drop the second half. A trailing semicolon or comment is fine.
    if (tail != nullptr && !only_trivia(tail, sql.data() + sql.size())) {
        // The destructor does not run for a constructor that throws, so the compiled statement is
        // released here.
        finalize();
        throw DbError("You can only execute one statement at a time.");
    }
}

Statement::~Statement() {
    finalize();
}

// The source is left without a statement: its step() returns false, and its bind() by position and
// row() throw.
Statement::Statement(Statement&& other) noexcept
    : connection_(std::exchange(other.connection_, nullptr)), stmt_(std::exchange(other.stmt_, nullptr)),
      columns_(std::move(other.columns_)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        // The statement held so far is released before its pointer is overwritten.
        finalize();
        connection_ = std::exchange(other.connection_, nullptr);
        stmt_ = std::exchange(other.stmt_, nullptr);
        columns_ = std::move(other.columns_);
    }
    return *this;
}

// May be called repeatedly, since the pointer is cleared. The result of sqlite3_finalize only
// repeats an earlier step's error.
void Statement::finalize() noexcept {
    if (stmt_ != nullptr) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }
}

int Statement::parameter_count() const {
    return stmt_ == nullptr ? 0 : sqlite3_bind_parameter_count(stmt_);
}

// Positions start at 1. A statement that has been stepped must be reset before binding again, or
// SQLite refuses the call.
void Statement::bind(int position, const Value& value) {
    if (stmt_ == nullptr) {
        throw DbError("Column index out of range");
    }
    const int rc = std::visit(Overloaded{
                                  [&](std::monostate) { return sqlite3_bind_null(stmt_, position); },
                                  [&](long long v) { return sqlite3_bind_int64(stmt_, position, v); },
                                  [&](double v) { return sqlite3_bind_double(stmt_, position, v); },
                                  [&](const std::string& v) {
                                      // This local string is gone when the handler returns, so
                                      // TRANSIENT is required here. The explicit length keeps any
                                      // NUL bytes inside the text.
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

// Accepts the name with or without its prefix: "id" is tried as ":id", then "@id", then "$id".
// SQLite returns 0 for an unknown name, as real positions start at 1.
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

// Positional values must match the parameter count exactly. For named ones each parameter of the
// statement needs a value, while extra entries in the map are ignored.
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
        // A bare ? has no name, and ?5 reports its number as one; neither can be matched to a
        // named value.
        if (raw == nullptr || raw[0] == '?') {
            throw DbError("Binding " + std::to_string(i) + " has no name, but named parameters were supplied.");
        }
        const std::string full = raw;
        // The key without its prefix is preferred: for ":id" the map is searched for "id" first,
        // then ":id".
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

// True means a row is ready for row(); false means the statement has finished or there is none.
// Errors throw.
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
    // Built before the reset below, while the connection still holds this step's error code. The
    // reset then ends the failed run and its locks, so the statement can be used again.
    DbError error = sqlite_error(connection_, rc, message);
    sqlite3_reset(stmt_);
    throw error;
}

// Call only after step() has returned true. Everything is copied out, so the row stays valid after
// the next step and after the statement is gone.
Row Statement::row() const {
    if (stmt_ == nullptr) {
        throw DbError("No row available");
    }
    const int count = sqlite3_column_count(stmt_);
    // Names are read once per statement and shared by its rows, which saves a list of strings for
    // each row of a large result.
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
        // Follows the type stored in this row, not the declared column type, so one column may
        // give different kinds of value from row to row.
        switch (sqlite3_column_type(stmt_, i)) {
        case SQLITE_INTEGER:
            values.emplace_back(static_cast<long long>(sqlite3_column_int64(stmt_, i)));
            break;
        case SQLITE_FLOAT:
            values.emplace_back(sqlite3_column_double(stmt_, i));
            break;
        case SQLITE_TEXT: {
            // The text must be fetched before its length: sqlite3_column_bytes then reports the
            // size of this UTF-8 form, including any NUL bytes inside it.
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
            const int n = sqlite3_column_bytes(stmt_, i);
            values.emplace_back(std::string(p != nullptr ? p : "", static_cast<std::size_t>(n)));
            break;
        }
        case SQLITE_BLOB: {
            const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, i));
            const int n = sqlite3_column_bytes(stmt_, i);
            // SQLite returns a null pointer for a blob of length zero, which becomes an empty blob
            // rather than NULL.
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

// Resetting alone keeps old bindings; clearing them as well makes a parameter that is not bound
// again NULL instead of carrying a value over from the previous run.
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
    // Rows are discarded, but the statement is still run to its end, so one that returns rows
    // takes full effect.
    while (step()) {
    }
    if (stmt_ != nullptr) {
        sqlite3_reset(stmt_);
    }
}

// Runs the compiled statement once per entry and opens no transaction itself. Without one around
// the call, entries before a failing one stay written; a Transaction makes the batch all or
// nothing and spares a commit per entry.
void Statement::execute_many(const std::vector<Params>& batches) {
    for (const Params& params : batches) {
        execute(params);
    }
}

// Holds the whole result in memory; no match gives an empty vector.
std::vector<Row> Statement::fetch_all(const Params& params) {
    reset();
    bind(params);
    std::vector<Row> rows;
    while (step()) {
        rows.push_back(row());
    }
    return rows;
}

// Reads the first column straight from SQLite without building Rows. Its lenient conversion
// applies, so NULL gives 0 where Row::integer() would throw.
std::vector<long long> Statement::fetch_ids(const Params& params) {
    reset();
    bind(params);
    std::vector<long long> ids;
    while (step()) {
        ids.push_back(sqlite3_column_int64(stmt_, 0));
    }
    return ids;
}

// Any further rows are left unread; a query without a match gives an empty optional.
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
    // Immediate takes the write lock at once, so a busy database shows up here rather than at the
    // first write. A plain BEGIN takes no lock until the first statement needs one.
    const char* sql = mode == Mode::Immediate   ? "BEGIN IMMEDIATE"
                      : mode == Mode::Exclusive ? "BEGIN EXCLUSIVE"
                                                : "BEGIN";
    execute_script(connection_, sql);
    // Set only once BEGIN has succeeded, so a failed start, for instance inside another
    // transaction, leaves nothing to undo.
    active_ = true;
}

// Covers an early return or an exception between BEGIN and commit(). It must not throw, hence the
// quiet rollback.
Transaction::~Transaction() {
    if (active_) {
        active_ = false;
        rollback_quietly(connection_);
    }
}

// When COMMIT fails as busy, SQLite keeps the transaction open and active_ stays true: the caller
// may try again, and otherwise the destructor rolls back.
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

// Does nothing after a commit or an earlier rollback.
void Transaction::rollback() {
    if (!active_) {
        return;
    }
    active_ = false;
    // Some errors, such as a full disk, can make SQLite roll back by itself; a second ROLLBACK
    // would then fail for lack of a transaction.
    if (sqlite3_get_autocommit(connection_) == 0) {
        execute_script(connection_, "ROLLBACK");
    }
}

// May hold several statements, unlike Statement. Rows are discarded, and execution stops at the
// first error; outside a transaction the statements before it keep their effect.
void execute_script(sqlite3* connection, std::string_view sql) {
    if (connection == nullptr) {
        throw DbError(CLOSED_MESSAGE);
    }
    char* error = nullptr;
    // The copy supplies the terminating NUL that sqlite3_exec needs and a string_view may lack.
    const int rc = sqlite3_exec(connection, std::string(sql).c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        // The message is copied before its buffer is freed; sqlite3_free accepts null.
        std::string message = error != nullptr ? error : sqlite3_errmsg(connection);
        sqlite3_free(error);
        throw sqlite_error(connection, rc, message);
    }
}

int user_version(sqlite3* connection) {
    Statement statement(connection, "PRAGMA user_version");
    const auto row = statement.fetch_one();
    return row ? static_cast<int>(row->integer(0)) : 0;
}

// ---- NFCConnection ----

NFCConnection::NFCConnection(const std::filesystem::path& path, const NFCOptions& options) {
    // read_only wins over create: a missing file is then an error and is never created.
    int flags = options.read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (!options.read_only && options.create) {
        flags |= SQLITE_OPEN_CREATE;
    }
    // A connection lives for one operation on one thread and is never shared,
    // so SQLite need not lock it around every call: reading a large table
    // spent a quarter of its time taking and releasing that lock per column.
    flags |= SQLITE_OPEN_NOMUTEX;
    // Comes before the open, since SQLite picks a connection's file layer when it opens the file.
    install_file_layer();
    sqlite3* handle = nullptr;
    const int rc = sqlite3_open_v2(utf8_path(path).c_str(), &handle, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and it carries the details;
        // without one only the general text for rc remains.
        std::string message = handle != nullptr ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
        DbError error = sqlite_error(handle, rc, message);
        // A failed handle must be closed too, but only after sqlite_error() has read its code.
        sqlite3_close(handle);
        throw error;
    }
    // How long SQLite keeps retrying on a locked database before a call fails as busy. It is a
    // setting of the connection, so each one needs it.
    sqlite3_busy_timeout(handle, options.busy_timeout_ms);
    handle_ = handle;
}

NFCConnection::~NFCConnection() {
    close();
}

// Statements hold the sqlite3 pointer rather than this object, so those already prepared stay
// usable after a move.
NFCConnection::NFCConnection(NFCConnection&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

NFCConnection& NFCConnection::operator=(NFCConnection&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

// Each operation gets the pointer through here, so use after close() or a move ends in a DbError
// instead of a null handle inside SQLite.
sqlite3* NFCConnection::handle() const {
    if (handle_ == nullptr) {
        throw DbError(CLOSED_MESSAGE);
    }
    return handle_;
}

// Can be called again without harm. sqlite3_close_v2 accepts statements that are still open and
// frees the connection once the last is finalized, where sqlite3_close would refuse.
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

// The returned row id is that of the last successful insert on this connection. After an UPDATE or
// DELETE it is still the earlier one, and 0 if there was none, so it has meaning only after an
// INSERT.
long long NFCConnection::execute(std::string_view sql, const Params& params) const {
    Statement statement(handle(), sql);
    statement.execute(params);
    return sqlite3_last_insert_rowid(handle_);
}

// Compiles the SQL once for all batches.
void NFCConnection::execute_many(std::string_view sql, const std::vector<Params>& batches) const {
    Statement statement(handle(), sql);
    statement.execute_many(batches);
}

// The statement ends with the call, but the rows own their data and can be kept.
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

// ---- Troubles ----

std::string damaged_message(const std::string& detail) {
    return "The database file is damaged (" + detail +
           ").\nRestore a backup, or keep a copy of the file and ask for help.";
}

void note_result(int sqlite_code, const std::string& detail) {
    // The low byte of an extended code is its primary code: SQLITE_BUSY_SNAPSHOT, 517, gives 517 &
    // 0xff = 5, which is SQLITE_BUSY.
    const int primary = sqlite_code & 0xff;
    std::optional<Trouble> trouble;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
        trouble = Trouble::Busy;
    } else if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) {
        trouble = Trouble::Damaged;
    }
    // Other errors, such as a broken constraint, leave an earlier entry in place; a newer busy or
    // damaged result replaces it.
    if (trouble) {
        std::lock_guard<std::mutex> lock(failure_lock);
        last_failure = Failure{*trouble, detail};
    }
}

// Reading empties the slot, so each recorded failure is handed out once.
std::optional<Failure> take_failure() {
    std::lock_guard<std::mutex> lock(failure_lock);
    return std::exchange(last_failure, std::nullopt);
}

// The detail is used only for damage; a busy database has one fixed message.
std::string failure_message(const Failure& failure) {
    return failure.trouble == Trouble::Busy ? std::string(BUSY_MESSAGE) : damaged_message(failure.detail);
}

} // namespace tallyrook::core::db
