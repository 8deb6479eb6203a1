#pragma once

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// The layer over SQLite every data-access function uses: values, parameters,
// rows, prepared statements, transactions and the connection. Every text value
// bound to a statement is normalised to NFC on its way in, so text typed in
// different Unicode forms is stored and compared alike.
namespace tallyrook::core::db {

// How long a connection waits for another connection's lock before failing.
inline constexpr int BUSY_TIMEOUT_MS = 5000;


// A database failure; the message is SQLite's own text (or, for misuse such as
// a missing parameter, a description of it).
class DbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    DbError(const std::string& message, int code) : std::runtime_error(message), code_(code) {}

    // SQLite's extended result code; 0 for misuse found before SQLite ran.
    int code() const { return code_; }

private:
    int code_ = 0;
};

// Our text for a database another program holds locked beyond the wait.
inline constexpr const char* BUSY_MESSAGE =
    "The database is busy: another program is changing it. Please try again in a moment.";

// Our text for a database file whose pages or header are damaged.
std::string damaged_message(const std::string& detail);

// Troubles that make a neutral result (an empty list, "not found") untrue:
// the data was there but could not be read.
enum class Trouble { Busy, Damaged };

struct Failure {
    Trouble trouble = Trouble::Busy;
    std::string detail; // SQLite's text
};

// Every DbError thrown for a busy or damaged database is remembered here
// (process-wide, the most recent one) until it is taken, so a front end whose
// data-access function answered neutrally can tell the user the truth.
std::optional<Failure> take_failure();
// Our message for a failure: BUSY_MESSAGE or damaged_message(detail).
std::string failure_message(const Failure& failure);
// Records the trouble of an SQLite result code, if it is one of the above.
void note_result(int sqlite_code, const std::string& detail);

using Blob = std::vector<std::uint8_t>;

// One SQLite value: NULL, integer, real, text (UTF-8) or blob.
class Value {
public:
    using Storage = std::variant<std::monostate, long long, double, std::string, Blob>;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(std::nullopt_t) {}
    Value(bool v) : data_(v ? 1LL : 0LL) {}
    template <std::integral T>
    requires(!std::same_as<T, bool>) Value(T v) : data_(static_cast<long long>(v)) {}
    Value(double v) : data_(v) {}
    Value(const char* v) : data_(std::string(v)) {}
    Value(std::string v) : data_(std::move(v)) {}
    Value(std::string_view v) : data_(std::string(v)) {}
    Value(Blob v) : data_(std::move(v)) {}
    template <typename T> Value(const std::optional<T>& v) {
        if (v) {
            *this = Value(*v);
        }
    }

    bool is_null() const { return std::holds_alternative<std::monostate>(data_); }
    bool is_integer() const { return std::holds_alternative<long long>(data_); }
    bool is_real() const { return std::holds_alternative<double>(data_); }
    bool is_text() const { return std::holds_alternative<std::string>(data_); }
    bool is_blob() const { return std::holds_alternative<Blob>(data_); }

    // Conversions follow SQLite's own: a real gives its integer part, a text
    // must hold a whole number. NULL and blobs throw DbError.
    long long as_integer() const;
    double as_real() const;
    // Numbers give their decimal form; NULL and blobs throw DbError.
    std::string as_text() const;
    const Blob& as_blob() const;

    const Storage& storage() const { return data_; }

    bool operator==(const Value&) const = default;

private:
    Storage data_;
};

// Statement parameters: positional values for "?" placeholders, or a map for
// named ones (":name"; the key may be written with or without the colon).
class Params {
public:
    using Positional = std::vector<Value>;
    using Named = std::map<std::string, Value>;

    Params() = default;
    Params(std::initializer_list<Value> values) : data_(Positional(values)) {}
    Params(std::initializer_list<std::pair<const std::string, Value>> values) : data_(Named(values)) {}
    Params(Positional values) : data_(std::move(values)) {}
    Params(Named values) : data_(std::move(values)) {}

    bool is_named() const { return std::holds_alternative<Named>(data_); }
    const Positional& positional() const { return std::get<Positional>(data_); }
    const Named& named() const { return std::get<Named>(data_); }
    bool empty() const;

    bool operator==(const Params&) const = default;

private:
    std::variant<Positional, Named> data_;
};

// The value with any text passed through text::nfc; other values unchanged.
Value nfc_value(const Value& value);

// Parameters with every text value in NFC: a map keeps its keys, a sequence its
// order and length, NULL stays NULL.
Params nfc_params(const Params& params);

// Readable form for the log: "(1, 'abc', NULL)" or "{':name': 'abc'}".
std::string to_string(const Value& value);
std::string to_string(const Params& params);

// One result row; values are reached by column name (case-insensitive, as
// SQLite treats names) and by position. Unknown names and positions throw
// std::out_of_range; typed getters throw DbError for NULL or a value of the
// wrong kind, the opt_ forms give absent for NULL.
class Row {
public:
    Row(std::shared_ptr<const std::vector<std::string>> columns, std::vector<Value> values);

    std::size_t size() const { return values_.size(); }
    const std::vector<std::string>& columns() const { return *columns_; }
    bool has(std::string_view column) const;

    const Value& at(std::size_t index) const;
    const Value& at(std::string_view column) const;
    const Value& operator[](std::size_t index) const { return at(index); }
    const Value& operator[](std::string_view column) const { return at(column); }

    bool is_null(std::size_t index) const { return at(index).is_null(); }
    bool is_null(std::string_view column) const { return at(column).is_null(); }

    long long integer(std::size_t index) const;
    long long integer(std::string_view column) const;
    std::optional<long long> opt_integer(std::size_t index) const;
    std::optional<long long> opt_integer(std::string_view column) const;
    double real(std::size_t index) const;
    double real(std::string_view column) const;
    std::optional<double> opt_real(std::size_t index) const;
    std::optional<double> opt_real(std::string_view column) const;
    std::string text(std::size_t index) const;
    std::string text(std::string_view column) const;
    std::optional<std::string> opt_text(std::size_t index) const;
    std::optional<std::string> opt_text(std::string_view column) const;

    // get<long long>, get<int>, get<double>, get<std::string>, get<bool>,
    // get<std::optional<…>> of those, get<Value>.
    template <typename T, typename Key> T get(const Key& key) const;

private:
    std::size_t index_of(std::string_view column) const;
    std::string label(std::size_t index) const;

    std::shared_ptr<const std::vector<std::string>> columns_;
    std::vector<Value> values_;
};

// A prepared statement (RAII over sqlite3_stmt). It holds exactly one SQL
// statement; trailing statements are refused. Every text bound passes through
// NFC, also on each re-execution after reset().
class Statement {
public:
    Statement(sqlite3* connection, std::string_view sql);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    int parameter_count() const;

    // Positions count from 1. A name may be given with or without its prefix.
    void bind(int position, const Value& value);
    void bind(std::string_view name, const Value& value);
    // Binds every parameter; the count (or the names) must match the statement.
    void bind(const Params& params);

    // Runs one step; true when a row is ready.
    bool step();
    Row row() const;

    // Ready to run again; bindings are cleared.
    void reset();

    // Reset, bind, run to completion.
    void execute(const Params& params = {});
    // The same statement once for each parameter set, in order.
    void execute_many(const std::vector<Params>& batches);
    std::vector<Row> fetch_all(const Params& params = {});
    // The first column of every row as an integer, read straight from the
    // statement: lists of ids run to hundreds of thousands, and a row object
    // per id would double their cost.
    std::vector<long long> fetch_ids(const Params& params = {});
    // Runs a statement of one parameter once for each id and calls
    // `on_row()` on the row it finds (ids without one are passed over), so a
    // block of records is read with one prepared statement.
    template <typename OnRow> void for_each_id(const std::vector<long long>& ids, OnRow&& on_row) {
        for (const long long id : ids) {
            reset();
            bind(1, Value(id));
            if (step()) {
                on_row();
            }
        }
    }
    std::optional<Row> fetch_one(const Params& params = {});

    sqlite3_stmt* handle() const { return stmt_; }

private:
    void finalize() noexcept;

    sqlite3* connection_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    mutable std::shared_ptr<const std::vector<std::string>> columns_;
};

// An explicit transaction on one connection; rolls back unless committed.
class Transaction {
public:
    enum class Mode { Deferred, Immediate, Exclusive };

    explicit Transaction(sqlite3* connection, Mode mode = Mode::Deferred);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();
    void rollback();
    bool active() const { return active_; }

private:
    sqlite3* connection_;
    bool active_ = false;
};

// Runs a script of several statements at once (no parameters, no NFC).
void execute_script(sqlite3* connection, std::string_view sql);

// The user_version header field.
int user_version(sqlite3* connection);

struct NFCOptions {
    bool read_only = false;
    // Create the file when missing (ignored for read-only).
    bool create = true;
    int busy_timeout_ms = BUSY_TIMEOUT_MS;
};

// An open SQLite connection whose statements NFC-normalise every text
// parameter; closed by its destructor (an open transaction rolls back). Single
// statements run in autocommit unless a Transaction is open on the connection,
// and a failed statement undoes only its own changes.
class NFCConnection {
public:
    NFCConnection() = default;
    explicit NFCConnection(const std::filesystem::path& path, const NFCOptions& options = {});
    ~NFCConnection();
    NFCConnection(NFCConnection&& other) noexcept;
    NFCConnection& operator=(NFCConnection&& other) noexcept;
    NFCConnection(const NFCConnection&) = delete;
    NFCConnection& operator=(const NFCConnection&) = delete;

    bool is_open() const { return handle_ != nullptr; }
    // Throws DbError when closed.
    sqlite3* handle() const;
    void close() noexcept;

    Statement prepare(std::string_view sql) const;
    // Runs one statement; returns the row id of the last insert on this connection.
    long long execute(std::string_view sql, const Params& params = {}) const;
    void execute_many(std::string_view sql, const std::vector<Params>& batches) const;
    std::vector<Row> fetch_all(std::string_view sql, const Params& params = {}) const;
    std::optional<Row> fetch_one(std::string_view sql, const Params& params = {}) const;

private:
    sqlite3* handle_ = nullptr;
};

// Opens a connection for modules that work without DatabaseManager (the product
// import): no schema work, foreign keys left as SQLite's default (off).
NFCConnection connect_nfc(const std::filesystem::path& path, const NFCOptions& options = {});

// Rolls back the connection's open transaction, if any; never throws.
void rollback_quietly(sqlite3* connection) noexcept;

// The first column of every row of a query, as a set.
std::set<std::string> names_of(sqlite3* connection, std::string_view sql, const Params& params = {});
std::set<std::string> table_names(sqlite3* connection);
std::set<std::string> column_names(sqlite3* connection, std::string_view table);

// ---- Row::get ----

namespace detail {
template <typename T> struct IsOptional : std::false_type {};
template <typename T> struct IsOptional<std::optional<T>> : std::true_type { using type = T; };
} // namespace detail

template <typename T, typename Key> T Row::get(const Key& key) const {
    const Value& value = at(key);
    if constexpr (detail::IsOptional<T>::value) {
        if (value.is_null()) {
            return std::nullopt;
        }
        return get<typename detail::IsOptional<T>::type>(key);
    } else if constexpr (std::same_as<T, Value>) {
        return value;
    } else if constexpr (std::same_as<T, bool>) {
        return integer(key) != 0;
    } else if constexpr (std::integral<T>) {
        return static_cast<T>(integer(key));
    } else if constexpr (std::floating_point<T>) {
        return static_cast<T>(real(key));
    } else if constexpr (std::same_as<T, std::string>) {
        return text(key);
    } else if constexpr (std::same_as<T, Blob>) {
        return value.as_blob();
    } else {
        static_assert(sizeof(T) == 0, "Row::get: unsupported type");
    }
}

} // namespace tallyrook::core::db

