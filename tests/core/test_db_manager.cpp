/*
 * Runs a SQLite database manager against real files in a temporary folder and checks the result
 * from two sides: the bytes a separate plain connection reads back, and the log lines the manager
 * wrote. A typical migration test writes an old file with RawDb, constructs and destroys a
 * DatabaseManager so that its set-up runs and its closing line is logged, then opens a new RawDb
 * to look. The tests share two pieces of process-wide state, the schema cache and the database
 * logger, so the fixture resets the first and hooks a capturing sink into the second around each
 * test. A test that wants a second start on the same file has to call reset_schema_cache() between
 * the managers.
 */
#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <ostream>
#include <thread>

#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>
#include <sqlite3.h>

#include "storage/applog.h"
#include "storage/db_manager.h"
#include "storage/paths.h"
#include "storage/text.h"
#include "test_support.h"

// Readable values in assertion messages.
namespace tallyrook::core::db {
// GoogleTest finds PrintTo by argument-dependent lookup, so the overloads have to live in the
// namespace of Value and Params. In the anonymous namespace below they would not be found.
void PrintTo(const Value& value, std::ostream* os) {
    *os << to_string(value);
}
void PrintTo(const Params& params, std::ostream* os) {
    *os << to_string(params);
}
} // namespace tallyrook::core::db

namespace fs = std::filesystem;
using namespace tallyrook;
namespace db = core::db;
using tallyrook::test::TempDataDir;

namespace {

// Bengali "বড়ি" with the letter ড় as the single code point U+09DC, a form NFC
// rewrites (U+09DC is a composition exclusion), and the same word in NFC.
const std::string BORI_COMPOSED = "\u09AC\u09DC\u09BF";
// U+09DC becomes the two code points U+09A1 U+09BC, so the word grows from three code points (9
// UTF-8 bytes) to four (12 bytes). A byte comparison in SQLite therefore tells the two forms
// apart.
const std::string BORI_NFC = "\u09AC\u09A1\u09BC\u09BF";
// "রিয়া" with য় as U+09DF, and in NFC.
const std::string RIYA_COMPOSED = "\u09B0\u09BF\u09DF\u09BE";
// Same kind of change: U+09DF becomes U+09AF U+09BC, four code points become five.
const std::string RIYA_NFC = "\u09B0\u09BF\u09AF\u09BC\u09BE";

// Holds the bare message without the time, level or logger name that a formatter would add, so
// tests can compare whole lines.
struct Record {
    spdlog::level::level_enum level;
    std::string message;
};

// Collects the records of the database logger, so tests can read exact lines.
class CaptureSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    // Takes the same mutex that base_sink holds while it calls sink_it_, and returns a copy.
    // Callers can then walk the records without holding the lock, even while another thread logs.
    std::vector<Record> records() {
        std::lock_guard<std::mutex> lock(mutex_);
        return records_;
    }

protected:
    // base_sink has already locked mutex_ here; locking it again would deadlock, as std::mutex is
    // not recursive. The payload is a view that is valid only during the call, so the text is
    // copied.
    void sink_it_(const spdlog::details::log_msg& msg) override {
        records_.push_back({msg.level, std::string(msg.payload.begin(), msg.payload.end())});
    }
    // Records go straight into memory, so there is nothing to flush, but the base class declares
    // this pure virtual.
    void flush_() override {}

private:
    std::vector<Record> records_;
};

// A plain SQLite connection, free of the layer under test: it builds old files
// and reads back stored bytes exactly.
class RawDb {
public:
    // sqlite3_open creates a missing database, so the same class serves to build a file and to
    // inspect one.
    explicit RawDb(const fs::path& path) {
        if (sqlite3_open(path.string().c_str(), &handle_) != SQLITE_OK) {
            throw std::runtime_error("cannot open " + path.string());
        }
    }
    // sqlite3_close refuses to close a connection that still has unfinalized statements, which is
    // why column() finalizes its statement before it returns.
    ~RawDb() { sqlite3_close(handle_); }
    // The destructor closes the handle, so a copy would close the same connection twice.
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    // Runs a whole script: sqlite3_exec works through statements separated by semicolons and stops
    // at the first that fails. Outside a transaction the statements before that one stay in
    // effect.
    void exec(const std::string& sql) {
        char* error = nullptr;
        if (sqlite3_exec(handle_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            // The message is allocated by SQLite, so it is copied into a string before it is freed
            // and the exception is built from the copy.
            std::string message = error != nullptr ? error : "?";
            sqlite3_free(error);
            throw std::runtime_error(message + " in: " + sql);
        }
    }

    // Every row's first column as text; NULL as "<null>".
    std::vector<std::string> column(const std::string& sql) {
        sqlite3_stmt* stmt = nullptr;
        // Compiles just the first statement of the text; a script belongs in exec().
        if (sqlite3_prepare_v2(handle_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            throw std::runtime_error(std::string(sqlite3_errmsg(handle_)) + " in: " + sql);
        }
        std::vector<std::string> out;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            // SQLite converts numbers to text here, which is why expectations read "10.0" for a
            // REAL and "0" for an INTEGER. The pointer lasts only until the next step, so the
            // value is copied at once.
            const unsigned char* text = sqlite3_column_text(stmt, 0);
            out.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "<null>");
        }
        sqlite3_finalize(stmt);
        return out;
    }

    std::string scalar(const std::string& sql) {
        const auto values = column(sql);
        return values.empty() ? "<none>" : values.front();
    }

private:
    sqlite3* handle_ = nullptr;
};

// The tables as the first releases wrote them: no status, void or delivery
// columns, no unit cost, no archive flag on products, no inventory history,
// and invoice numbers without a unique rule.
const char* const LEVEL0_SCHEMA = R"(
CREATE TABLE products (id INTEGER PRIMARY KEY AUTOINCREMENT, product_name TEXT NOT NULL, category TEXT,
    buying_price REAL, selling_price REAL, quantity INTEGER, created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP);
CREATE TABLE invoices (id INTEGER PRIMARY KEY AUTOINCREMENT, invoice_number TEXT, customer_name TEXT,
    total_amount REAL, created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP);
CREATE TABLE invoice_items (id INTEGER PRIMARY KEY AUTOINCREMENT, invoice_id INTEGER, product_id INTEGER,
    quantity INTEGER, unit_price REAL, subtotal REAL);
CREATE TABLE sales (id INTEGER PRIMARY KEY AUTOINCREMENT, product_id INTEGER, quantity_sold INTEGER,
    total_price REAL, sold_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP);
CREATE TABLE customers (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, phone TEXT, email TEXT,
    address TEXT, notes TEXT, is_archived INTEGER NOT NULL DEFAULT 0, created_at TEXT, updated_at TEXT);
)";

// Products 3 and 4 (and customers 1 and 2) differ only in the Unicode form of
// their names; products 1 and 5 differ only in case and spaces.
const char* const LEVEL0_DATA = R"(
INSERT INTO products (id, product_name, category, buying_price, selling_price, quantity) VALUES
    (1, 'Mouse', 'Electronics', 10.0, 20.0, 5),
    (2, 'Cable', NULL, NULL, 3.0, 1),
    (3, '{BORI_COMPOSED}', 'Food', 5.5, 8.0, 4),
    (4, '{BORI_NFC}', 'food ', 6.0, 9.0, 2),
    (5, 'mouse', ' Electronics', 11.0, 21.0, 1);
INSERT INTO invoices (id, invoice_number, customer_name, total_amount) VALUES
    (1, 'INV-1', '{RIYA_COMPOSED}', 20.0),
    (2, 'INV-1', 'Walk-in Customer', 3.0),
    (3, 'INV-2', 'Walk-in Customer', 5.0),
    (4, 'INV-1', 'Walk-in Customer', 8.0),
    (5, NULL, 'Walk-in Customer', 1.0),
    (6, NULL, 'Walk-in Customer', 1.0);
INSERT INTO invoice_items (id, invoice_id, product_id, quantity, unit_price, subtotal) VALUES
    (1, 1, 1, 1, 20.0, 20.0),
    (2, 2, 2, 1, 3.0, 3.0),
    (3, 3, 99, 1, 5.0, 5.0),
    (4, 4, 3, 1, 8.0, 8.0);
INSERT INTO sales (product_id, quantity_sold, total_price) VALUES (1, 1, 20.0), (2, 1, 3.0);
INSERT INTO customers (id, name, phone, is_archived, created_at) VALUES
    (1, '{RIYA_COMPOSED}', '017', 0, '2024-01-01 10:00:00'),
    (2, '{RIYA_NFC}', NULL, 0, '2024-01-02 10:00:00'),
    (3, '{RIYA_COMPOSED}', '018', 1, '2024-01-03 10:00:00');
)";

// Puts the Bengali test words into a script (the raw connection binds nothing,
// so the stored bytes are exactly these).
std::string with_words(std::string sql) {
    // The braces are part of each token, so a token cannot match ordinary words of the script.
    const std::vector<std::pair<std::string, std::string>> words = {{"{BORI_COMPOSED}", BORI_COMPOSED},
                                                                    {"{BORI_NFC}", BORI_NFC},
                                                                    {"{RIYA_COMPOSED}", RIYA_COMPOSED},
                                                                    {"{RIYA_NFC}", RIYA_NFC}};
    for (const auto& [token, word] : words) {
        // The search goes on behind the inserted word, so replaced text is not scanned again and
        // repeated tokens are all found; {RIYA_COMPOSED} occurs three times in LEVEL0_DATA.
        for (auto pos = sql.find(token); pos != std::string::npos; pos = sql.find(token, pos + word.size())) {
            sql.replace(pos, token.size(), word);
        }
    }
    return sql;
}

// Compared as a whole list with a query that has ORDER BY name, so the entries must stay in byte
// order and a new index has to be inserted at its sorted place.
const std::vector<std::string> ALL_INDEXES = {
    "idx_ii_invoice_id",           "idx_ii_product_id",   "idx_invoices_created_at", "idx_invoices_customer_id",
    "idx_invoices_invoice_number", "idx_invoices_status", "idx_sales_product_id",    "idx_sales_sold_at"};

// Gives each test its own data folder, an empty schema cache and a fresh record of the database
// log. The tests construct DatabaseManager without a path and then find its file through
// db_file().
class DbManager : public ::testing::Test {
protected:
    // The cache outlives a single test in the process. If an earlier test left it set, a manager
    // could skip the set-up that this test wants to observe.
    void SetUp() override {
        db::reset_schema_cache();
        sink_ = std::make_shared<CaptureSink>();
        core::applog::get("database.db_manager")->sinks().push_back(sink_);
    }

    // The logger is shared by the whole process, so the sink has to come out again or it would go
    // on collecting the records of later tests. spdlog does not lock its list of sinks, so threads
    // that log must have been joined before this runs.
    void TearDown() override {
        auto& sinks = core::applog::get("database.db_manager")->sinks();
        sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
        db::reset_schema_cache();
    }

    fs::path db_file() const { return dir_.path() / "inventory.db"; }

    // Matches one level exactly, not that level and above, and keeps the order of logging, so a
    // test can compare the full sequence.
    std::vector<std::string> messages(spdlog::level::level_enum level) const {
        std::vector<std::string> out;
        for (const Record& r : sink_->records()) {
            if (r.level == level) {
                out.push_back(r.message);
            }
        }
        return out;
    }

    // Records of any level whose message starts with prefix.
    std::vector<std::string> starting_with(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const Record& r : sink_->records()) {
            // With a start position of 0, rfind can match at the beginning only, which makes this
            // a starts-with test that does not scan the rest of the message.
            if (r.message.rfind(prefix, 0) == 0) {
                out.push_back(r.message);
            }
        }
        return out;
    }

    // The whole message must be equal, at any level; a changed suffix or path makes the count drop
    // to 0.
    std::size_t count_of(const std::string& message) const {
        const auto records = sink_->records();
        return static_cast<std::size_t>(
            std::count_if(records.begin(), records.end(), [&](const Record& r) { return r.message == message; }));
    }

    void write_level0_file(int user_version = 0) {
        RawDb raw(db_file());
        raw.exec(LEVEL0_SCHEMA);
        raw.exec(with_words(LEVEL0_DATA));
        raw.exec("PRAGMA user_version = " + std::to_string(user_version));
    }

    // integrity_check returns the single row "ok" for a sound file, while foreign_key_check
    // returns one row per violation, so success there is an empty list. The second looks at
    // declared foreign keys only, and the level 0 tables declare none; item 3 with its missing
    // product 99 depends on that.
    void expect_consistent() {
        RawDb raw(db_file());
        EXPECT_EQ(raw.column("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
        EXPECT_EQ(raw.column("PRAGMA foreign_key_check"), std::vector<std::string>{});
    }

    // Constructed with the fixture, before SetUp() runs, and destroyed after sink_, because
    // members are destroyed in reverse order.
    TempDataDir dir_;
    std::shared_ptr<CaptureSink> sink_;
};

// ---- Migrations of old files ----

TEST_F(DbManager, Level0FileComesUpToLevel11WithEveryMigrationApplied) {
    write_level0_file();
    // Declared outside the block because the report is needed after the manager is gone; it is
    // copied while the manager still exists.
    db::NormalizeReport report;
    {
        // The block ends the manager before the file and the log are examined. The expected info
        // lines further down include "Connection closed."
        db::DatabaseManager manager;
        report = manager.v11_report();
    }
    RawDb raw(db_file());
    EXPECT_EQ(raw.scalar("PRAGMA user_version"), "11");

    // Later duplicates of a number take their id; the first keeps it; NULLs stay.
    EXPECT_EQ(raw.column("SELECT invoice_number FROM invoices ORDER BY id"),
              (std::vector<std::string>{"INV-1", "INV-1-2", "INV-2", "INV-1-4", "<null>", "<null>"}));
    // The unique index can exist only because the numbers were made distinct first: three invoices
    // shared INV-1. The two NULL numbers do not clash, since SQLite treats NULLs as different in a
    // unique index. The column name is quoted because UNIQUE is a keyword.
    EXPECT_EQ(raw.scalar("SELECT \"unique\" FROM pragma_index_list('invoices') "
                         "WHERE name = 'idx_invoices_invoice_number'"),
              "1");
    // The pattern leaves out the sqlite_autoindex_ entries that SQLite makes itself for
    // constraints.
    EXPECT_EQ(raw.column("SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_%' ORDER BY name"),
              ALL_INDEXES);

    // One distinct value means all six invoices got the same defaults. A NULL in either column
    // would make the whole concatenation NULL and show up as "<null>", and "0.0" rather than "0"
    // shows that the charge is stored as a real.
    EXPECT_EQ(raw.column("SELECT DISTINCT status || '/' || delivery_charge FROM invoices"),
              std::vector<std::string>{"ACTIVE/0.0"});
    EXPECT_EQ(raw.scalar("SELECT COUNT(*) FROM invoices WHERE voided_at IS NULL AND void_reason IS NULL "
                         "AND customer_id IS NULL AND customer_phone IS NULL AND customer_address IS NULL"),
              "6");
    EXPECT_EQ(raw.column("SELECT DISTINCT is_archived FROM products"), std::vector<std::string>{"0"});
    EXPECT_EQ(raw.column("SELECT DISTINCT invoice_id FROM sales"), std::vector<std::string>{"<null>"});
    // The inventory history did not exist; the script created it.
    EXPECT_EQ(raw.scalar("SELECT COUNT(*) FROM inventory_history"), "0");

    // Back-fill from the current buying price; a missing product or price gives 0.
    EXPECT_EQ(raw.column("SELECT unit_cost FROM invoice_items ORDER BY id"),
              (std::vector<std::string>{"10.0", "0.0", "0.0", "5.5"}));

    // Stored text is rewritten in NFC; no row is merged or deleted.
    EXPECT_EQ(raw.column("SELECT product_name FROM products ORDER BY id"),
              (std::vector<std::string>{"Mouse", "Cable", BORI_NFC, BORI_NFC, "mouse"}));
    // Customer 2 was stored in NFC from the start, so three equal names here still mean two
    // rewritten rows in the report.
    EXPECT_EQ(raw.column("SELECT name FROM customers ORDER BY id"),
              (std::vector<std::string>{RIYA_NFC, RIYA_NFC, RIYA_NFC}));
    EXPECT_EQ(raw.scalar("SELECT customer_name FROM invoices WHERE id = 1"), RIYA_NFC);

    std::vector<std::string> keys;
    for (const auto& [key, count] : report.changed) {
        keys.push_back(key);
    }
    // The expected keys are derived from the column list itself, in its order, so this check
    // follows the list when it grows. It fails if the report skips a column or orders them
    // differently.
    std::vector<std::string> expected_keys;
    for (const auto& [table, column] : db::V11_NFC_COLUMNS) {
        expected_keys.push_back(std::string(table) + "." + std::string(column));
    }
    EXPECT_EQ(keys, expected_keys) << "every column of the list exists now, zero counts included";
    // Product 3 is the one rewritten; product 4 already held the NFC form.
    EXPECT_EQ(report.count("products.product_name"), 1);
    EXPECT_EQ(report.count("customers.name"), 2) << "archived customers are normalised too";
    EXPECT_EQ(report.count("invoices.customer_name"), 1);
    // A count of 0 is reported for a column that was visited but held nothing to change.
    EXPECT_EQ(report.count("products.category"), 0);

    // Only rows that became equal through NFC make a group: products 1 and 5
    // were equal before and stay ungrouped; the archived customer is left out.
    ASSERT_EQ(report.duplicates.size(), 2u);
    const db::DuplicateGroup& products = report.duplicates[0];
    EXPECT_EQ(products.table, "products");
    EXPECT_EQ(products.name, BORI_NFC);
    // The rows hold 'Food' and 'food ', so the group shows a category that has been trimmed and
    // lowercased. Without that folding, products 3 and 4 would not count as identical.
    EXPECT_EQ(products.category, std::optional<std::string>("food"));
    ASSERT_EQ(products.members.size(), 2u);
    EXPECT_EQ(products.members[0].id, 3);
    EXPECT_EQ(products.members[1].id, 4);
    const db::DuplicateGroup& customers = report.duplicates[1];
    EXPECT_EQ(customers.table, "customers");
    EXPECT_EQ(customers.name, RIYA_NFC);
    // Customer 3 has the same name after normalisation but is archived, so two members remain of
    // three equal names.
    ASSERT_EQ(customers.members.size(), 2u);
    EXPECT_EQ(customers.members[0].id, 1);
    EXPECT_EQ(customers.members[0].phone, std::optional<std::string>("017"));
    EXPECT_EQ(customers.members[1].id, 2);
    EXPECT_EQ(customers.members[1].phone, std::nullopt);

    // The complete list in order: a new, missing or reordered info line fails here. The
    // normalisation line names only columns with a count above 0, although the report also holds
    // the zero counts.
    EXPECT_EQ(messages(spdlog::level::info),
              (std::vector<std::string>{
                  "[DB] Connected: " + core::paths::db_path().string() + "  (exists)",
                  "[DB] Schema initialised (tables ready).",
                  "[DB] v11 NFC normalisation: products.product_name=1, customers.name=2, invoices.customer_name=1",
                  "[DB] Schema version stamped: 0 -> 11",
                  "[DB] Connection closed.",
              }));
    EXPECT_EQ(messages(spdlog::level::warn),
              (std::vector<std::string>{
                  "[DB] v11 NFC: rows now look identical (NOT merged, please review): " + to_string(products),
                  "[DB] v11 NFC: rows now look identical (NOT merged, please review): " + to_string(customers),
              }));
    // The warnings above are compared with the output of to_string itself and would accept any
    // format it produced; this line pins the actual wording, including how a missing phone is
    // shown.
    EXPECT_EQ(to_string(customers), "customers \"" + RIYA_NFC + "\": #1 (phone 017), #2 (no phone)");
    EXPECT_EQ(messages(spdlog::level::err), std::vector<std::string>{});
    expect_consistent();
}

// Changes the data between two starts so that a repeated back-fill or renumbering would leave a
// visible trace.
TEST_F(DbManager, LaterStartsNeitherBackFillNorRenumberAgain) {
    write_level0_file();
    { db::DatabaseManager first; }
    {
        RawDb raw(db_file());
        // Both statements are bait. A second back-fill would turn the cost of item 2 from 0.0 into
        // 7.0, and the cost of the new item, which sells product 1, from 0 into 10.0.
        raw.exec("UPDATE products SET buying_price = 7.0 WHERE id = 2;"
                 "INSERT INTO invoice_items (invoice_id, product_id, quantity, unit_price, subtotal, unit_cost) "
                 "VALUES (1, 1, 1, 20.0, 20.0, 0);");
    }
    // Stands in for a new process. Without it the second manager would find the set-up already
    // done and skip it, and the checks below would prove nothing.
    db::reset_schema_cache();
    { db::DatabaseManager second; }

    RawDb raw(db_file());
    // Items 1 to 4 keep the first back-fill: product 1 at 10.0, product 2 without a price at 0.0,
    // missing product 99 at 0.0, product 3 at 5.5. The fifth value is the row inserted between the
    // starts.
    EXPECT_EQ(raw.column("SELECT unit_cost FROM invoice_items ORDER BY id"),
              (std::vector<std::string>{"10.0", "0.0", "0.0", "5.5", "0.0"}))
        << "a cost of 0 written after the column existed is a real cost";
    EXPECT_EQ(raw.column("SELECT invoice_number FROM invoices ORDER BY id"),
              (std::vector<std::string>{"INV-1", "INV-1-2", "INV-2", "INV-1-4", "<null>", "<null>"}));
    // The schema step runs on both starts and must be repeatable; the version stamp is written
    // once, since the second start finds the file at 11 already.
    EXPECT_EQ(count_of("[DB] Schema initialised (tables ready)."), 2u);
    EXPECT_EQ(starting_with("[DB] Schema version stamped").size(), 1u);
    EXPECT_EQ(starting_with("[DB] v11").size(), 3u) << "only the first start normalised (1 info + 2 warnings)";
    EXPECT_EQ(raw.scalar("PRAGMA user_version"), "11");
    expect_consistent();
}

// The stamp of 12 is higher than the 11 this code writes. Such a file must not be stamped down,
// and its text must not be rewritten.
TEST_F(DbManager, FileStampedByALaterReleaseKeepsItsLevelAndItsText) {
    write_level0_file(12);
    {
        db::DatabaseManager manager;
        // The report is empty, without even the zero counts, which shows that the normalisation
        // did not run at all rather than finding nothing to do.
        EXPECT_EQ(manager.v11_report().changed.size(), 0u);
        EXPECT_EQ(manager.v11_report().duplicates.size(), 0u);
    }
    RawDb raw(db_file());
    EXPECT_EQ(raw.scalar("PRAGMA user_version"), "12");
    // The composed bytes are still there, so the stored text was left alone.
    EXPECT_EQ(raw.scalar("SELECT product_name FROM products WHERE id = 3"), BORI_COMPOSED);
    EXPECT_EQ(raw.scalar("SELECT name FROM customers WHERE id = 1"), RIYA_COMPOSED);
    // The structural migrations still serve it.
    EXPECT_EQ(raw.scalar("SELECT COUNT(*) FROM invoices WHERE status = 'ACTIVE'"), "6");
    EXPECT_EQ(starting_with("[DB] v11").size(), 0u);
    EXPECT_EQ(starting_with("[DB] Schema version stamped").size(), 0u);
    expect_consistent();
}

// Makes the text normalisation fail halfway and checks that it is all or nothing, that the
// structural work is kept, and that the next start completes the job.
TEST_F(DbManager, FailedTextNormalisationStampsTenAndIsRetried) {
    write_level0_file();
    {
        RawDb raw(db_file());
        // The table is made by hand so that the trigger can be in place before the first start.
        // Any UPDATE of a history row then aborts with the given message, while products, which is
        // rewritten earlier, has no such trigger.
        raw.exec("CREATE TABLE inventory_history (id INTEGER PRIMARY KEY AUTOINCREMENT, product_id INTEGER, "
                 "product_name TEXT, old_quantity INTEGER, new_quantity INTEGER, change_amount INTEGER, "
                 "change_type TEXT, reference_id TEXT, notes TEXT, created_at TEXT);"
                 "CREATE TRIGGER frozen BEFORE UPDATE ON inventory_history "
                 "BEGIN SELECT RAISE(ABORT, 'history is frozen'); END;");
        // The trigger fires for each updated row, so the table needs a row whose text has to
        // change; with an empty table the update would succeed and nothing would fail.
        raw.exec(with_words("INSERT INTO inventory_history (product_id, product_name, notes) "
                            "VALUES (3, '{BORI_COMPOSED}', 'x')"));
    }
    { db::DatabaseManager manager; }
    {
        RawDb raw(db_file());
        // Level 10 records that the other migrations are done while the text step is still owed. A
        // stamp of 11 would keep the next start from trying again.
        EXPECT_EQ(raw.scalar("PRAGMA user_version"), "10");
        EXPECT_EQ(raw.scalar("SELECT product_name FROM products WHERE id = 3"), BORI_COMPOSED)
            << "the rewrites of earlier tables are rolled back with the failing one";
        EXPECT_EQ(messages(spdlog::level::err),
                  std::vector<std::string>{"[DB] v11 NFC normalisation failed: history is frozen"});
        EXPECT_EQ(count_of("[DB] Schema version stamped: 0 -> 10"), 1u);
        // Removes the obstacle, so the retry has to rewrite both the history row and the product
        // that was rolled back.
        raw.exec("DROP TRIGGER frozen");
    }

    db::reset_schema_cache();
    { db::DatabaseManager manager; }
    RawDb raw(db_file());
    EXPECT_EQ(raw.scalar("PRAGMA user_version"), "11");
    EXPECT_EQ(raw.scalar("SELECT product_name FROM inventory_history"), BORI_NFC);
    EXPECT_EQ(raw.scalar("SELECT product_name FROM products WHERE id = 3"), BORI_NFC);
    // The retry starts from 10, which shows that it resumed from the stamp of the failed start.
    EXPECT_EQ(count_of("[DB] Schema version stamped: 10 -> 11"), 1u);
    expect_consistent();
}

// ---- Set-up once per process, again for a new file ----

TEST_F(DbManager, NewDataFolderIsCreatedOnceAndLaterManagersSkipTheSetUp) {
    ASSERT_FALSE(fs::exists(db_file()));
    { db::DatabaseManager first; }
    ASSERT_TRUE(fs::exists(db_file()));
    { db::DatabaseManager second; }

    // Both connection lines share this part and differ in the suffix, which tells whether the file
    // was there before the manager opened it.
    const std::string connected = "[DB] Connected: " + core::paths::db_path().string();
    EXPECT_EQ(starting_with("[DB] Connected"),
              (std::vector<std::string>{connected + "  (NEW - will be created)", connected + "  (exists)"}));
    // The cache is deliberately not reset between the two managers, so a count of 1 shows that the
    // second one relied on it.
    EXPECT_EQ(count_of("[DB] Schema initialised (tables ready)."), 1u);
    EXPECT_EQ(count_of("[DB] Schema version stamped: 0 -> 11"), 1u);
    EXPECT_EQ(count_of("[DB] Connection closed."), 2u);

    RawDb raw(db_file());
    EXPECT_EQ(raw.scalar("PRAGMA user_version"), "11");
    // The invoice_search_ names with the endings config, content, data, docsize and idx are tables
    // that SQLite's FTS5 keeps behind the full-text table invoice_search. The filter drops
    // SQLite's own tables, such as the sqlite_sequence that AUTOINCREMENT creates.
    EXPECT_EQ(
        raw.column("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                   "ORDER BY name"),
        (std::vector<std::string>{"customers", "inventory_history", "invoice_counts", "invoice_items", "invoice_search",
                                  "invoice_search_config", "invoice_search_content", "invoice_search_data",
                                  "invoice_search_docsize", "invoice_search_idx", "invoices", "products", "sales"}));
    EXPECT_EQ(raw.column("SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_%' ORDER BY name"),
              ALL_INDEXES);
    expect_consistent();
}

TEST_F(DbManager, DatabaseDeletedWhileRunningIsRecreatedByTheNextManager) {
    { db::DatabaseManager first; }
    // The first manager is already closed here, and the cache still says that the set-up was done.
    // The next manager must notice the missing file, or it would open an empty database and
    // count_rows would fail for want of a table.
    fs::remove(db_file());
    {
        db::DatabaseManager second;
        EXPECT_EQ(second.count_rows("products"), 0);
    }
    RawDb raw(db_file());
    EXPECT_EQ(raw.scalar("PRAGMA user_version"), "11");
    // One set-up for each file, although both managers ran in the same process.
    EXPECT_EQ(count_of("[DB] Schema initialised (tables ready)."), 2u);
}

// Several threads construct the first manager at the same time; one must do the set-up while the
// others wait for it or find it done.
TEST_F(DbManager, ConcurrentFirstManagersRunTheSetUpOnce) {
    {
        // Creates the file beforehand. A missing file is itself a reason for a fresh set-up, so
        // without this step a second run would not show whether the threads share the flag
        // correctly. The write makes sure the file is really on disk.
        RawDb create(db_file());
        create.exec("CREATE TABLE marker (x)");
    }
    ASSERT_TRUE(fs::exists(db_file()));
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            // An exception that leaves a thread function ends the whole process through
            // std::terminate, so failures are counted here and checked after the join.
            try {
                db::DatabaseManager manager;
            } catch (...) {
                ++failures;
            }
        });
    }
    // The lambdas hold references to locals of this test, and the counts below are final only once
    // all threads have finished.
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(count_of("[DB] Schema initialised (tables ready)."), 1u);
    EXPECT_EQ(count_of("[DB] Schema version stamped: 0 -> 11"), 1u);
}

TEST_F(DbManager, MissingOrBrokenSchemaScriptFailsEveryManagerUntilOneSucceeds) {
    const fs::path resources = dir_.path() / "resources";
    fs::create_directories(resources);
    // The folder above exists but this script does not yet, which gives the first of the two
    // failures.
    const fs::path script = resources / "database" / "schema.sql";
    {
        // Points the resource lookup at the test folder for this block only; the last manager
        // below runs with the normal schema script again.
        test::ScopedEnv env("TALLYROOK_RESOURCE_DIR", resources.string());
        EXPECT_THROW(db::DatabaseManager(), db::DbError);
        EXPECT_EQ(messages(spdlog::level::err),
                  std::vector<std::string>{"[DB] Schema file not found at " + script.string()});

        // The comma before the closing bracket is a syntax error, so the script is now found but
        // cannot be run.
        test::write_file(script, "CREATE TABLE broken (x,);");
        EXPECT_THROW(db::DatabaseManager(), db::DbError);
        // Filtered by prefix because the "not found" error of the first attempt is still in the
        // sink.
        EXPECT_EQ(starting_with("[DB] Schema initialisation failed: "),
                  std::vector<std::string>{"[DB] Schema initialisation failed: near \")\": syntax error"});
    }
    EXPECT_EQ(count_of("[DB] Connection closed."), 2u) << "a failed construction still closes its connection";

    // The file exists now, but the flag stayed false: the set-up runs.
    db::DatabaseManager manager;
    EXPECT_EQ(count_of("[DB] Schema initialised (tables ready)."), 1u);
    EXPECT_EQ(manager.count_rows("invoices"), 0);
}

TEST_F(DbManager, UnopenableFileIsLoggedAndThrown) {
    fs::create_directories(db_file()); // a folder where the file should be
    EXPECT_THROW(db::DatabaseManager(), db::DbError);
    // The full list of errors: the failure to open is logged once and no later step adds an error
    // of its own.
    EXPECT_EQ(messages(spdlog::level::err),
              std::vector<std::string>{"[DB] Connection failed: unable to open database file"});
}

// ---- Queries ----

TEST_F(DbManager, ExecuteQueryReturnsTheNewIdAndCountRowsCountsIt) {
    db::DatabaseManager manager;
    // The return value is the row id of the insert, which other tests pass on as a foreign key.
    const long long first = manager.execute_query(
        "INSERT INTO products (product_name, buying_price, selling_price, quantity) VALUES (?, ?, ?, ?)",
        {"Mouse", 10.0, 20.0, 5});
    const long long second = manager.execute_query(
        "INSERT INTO products (product_name, buying_price, selling_price, quantity) VALUES (?, ?, ?, ?)",
        {"Keyboard", 15.0, 30.0, 2});
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(manager.count_rows("products"), 2);
    EXPECT_EQ(manager.count_rows("sales"), 0);

    const auto row = manager.fetch_one("SELECT * FROM products WHERE id = ?", {second});
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->text("product_name"), "Keyboard");
    EXPECT_EQ(row->text("PRODUCT_NAME"), "Keyboard") << "names match without regard to case";
    EXPECT_EQ(row->get<int>("quantity"), 2);
    EXPECT_EQ(row->real("selling_price"), 30.0);
    EXPECT_EQ(row->opt_text("category"), std::nullopt);
    EXPECT_EQ(row->get<std::optional<double>>("buying_price"), std::optional<double>(15.0));
    // The insert does not mention this column, so the 0 comes from the default in the schema.
    EXPECT_EQ(row->integer("is_archived"), 0);
    // Column positions count from 0, so 1 is the column after id. Statement::bind counts from 1,
    // as SQLite does for parameters.
    EXPECT_EQ(row->text(1), "Keyboard");
    EXPECT_TRUE(row->is_null("category"));
    EXPECT_EQ(row->text("created_at").size(), 19u) << "UTC text YYYY-MM-DD HH:MM:SS";
    // A NULL has to be read through opt_text or an optional type; asking for plain text throws
    // instead of giving an empty string. An unknown column name is a different error,
    // std::out_of_range.
    EXPECT_THROW(row->text("category"), db::DbError);
    EXPECT_THROW(row->at("no_such_column"), std::out_of_range);
    EXPECT_FALSE(manager.fetch_one("SELECT * FROM products WHERE id = ?", {99}).has_value());
    // Quantities 5 and 2 both exceed 0. Were the 0 bound as NULL, the comparison would be true for
    // no row and the result would be empty.
    EXPECT_EQ(manager.fetch_all("SELECT id FROM products WHERE quantity > ? ORDER BY id", {0}).size(), 2u);

    // Every kind of value keeps its storage class on the way in and out.
    const auto kinds = manager.fetch_one("SELECT typeof(?), typeof(?), typeof(?), typeof(?), typeof(?), ?",
                                         {17, 2.5, "x", db::Value(), db::Blob{1, 2}, db::Blob{1, 2}});
    ASSERT_TRUE(kinds.has_value());
    EXPECT_EQ(
        (std::vector<std::string>{kinds->text(0), kinds->text(1), kinds->text(2), kinds->text(3), kinds->text(4)}),
        (std::vector<std::string>{"integer", "real", "text", "null", "blob"}));
    EXPECT_EQ(kinds->get<db::Blob>(5), (db::Blob{1, 2}));
}

TEST_F(DbManager, FailingStatementIsRolledBackLoggedWithSqlAndParamsAndThrown) {
    db::DatabaseManager manager;
    // Creates invoices 1 and 2; the update below sets the first to VOIDED and tries CANCELLED on
    // the second.
    for (int i = 0; i < 2; ++i) {
        manager.execute_query("INSERT INTO invoices (customer_name, total_amount) VALUES (?, ?)", {"A", 1.5});
    }
    // The first row passes the check and is written before the second fails.
    const std::string sql = "UPDATE invoices SET status = CASE WHEN id = 2 THEN ? ELSE 'VOIDED' END";
    std::string error;
    try {
        // Caught by hand rather than with EXPECT_THROW because the message is needed to build the
        // expected log entry.
        manager.execute_query(sql, {"CANCELLED"});
        ADD_FAILURE() << "the CHECK constraint must refuse CANCELLED";
    } catch (const db::DbError& e) {
        error = e.what();
    }
    EXPECT_NE(error.find("CHECK constraint failed"), std::string::npos) << error;
    // The log entry carries the same message as the exception, then the SQL and the bound values,
    // so that a failure can be reproduced from the log alone.
    EXPECT_EQ(messages(spdlog::level::err),
              std::vector<std::string>{"[DB] execute_query failed: " + error + "\n     SQL : " + sql +
                                       "\n     Params: ('CANCELLED')"});
    // Autocommit is non-zero when no transaction is open. If one stayed open, later writes on this
    // connection would land in it and wait for a commit that nobody makes.
    EXPECT_NE(sqlite3_get_autocommit(manager.connection()), 0) << "no transaction is left open";
    manager.close();

    RawDb raw(db_file());
    // Invoice 1 is ACTIVE again, so its change to VOIDED was undone together with the refused one.
    EXPECT_EQ(raw.column("SELECT status FROM invoices ORDER BY id"), (std::vector<std::string>{"ACTIVE", "ACTIVE"}));
}

TEST_F(DbManager, FetchFailuresAreLoggedWithTheirFunctionName) {
    db::DatabaseManager manager;
    struct Case {
        const char* function;
        // Wrapped in a function so that the query runs inside EXPECT_THROW and not while the table
        // of cases is built.
        std::function<void()> call;
        std::string params;
    };
    const std::vector<Case> cases = {
        {"fetch_all", [&] { manager.fetch_all("SELECT * FROM nowhere"); }, "()"},
        {"fetch_one",
         [&] {
             manager.fetch_one("SELECT * FROM nowhere WHERE id = :id", {{"id", 3}});
         },
         "{'id': 3}"},
        {"execute_query", [&] { manager.execute_query("DELETE FROM nowhere WHERE id = ?", {db::Value()}); }, "(NULL)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        // The sink collects errors over all cases, so each case is judged by the growth of the
        // list.
        const std::size_t before = messages(spdlog::level::err).size();
        EXPECT_THROW(c.call(), db::DbError);
        const auto errors = messages(spdlog::level::err);
        // ASSERT rather than EXPECT: with no new record, back() would show the line of an earlier
        // case or read from an empty list.
        ASSERT_EQ(errors.size(), before + 1);
        const std::string& line = errors.back();
        EXPECT_EQ(line.rfind(std::string("[DB] ") + c.function + " failed: no such table: nowhere\n     SQL : ", 0), 0u)
            << line;
        // The parameters are the last line of the entry. Positional values print in round brackets
        // and named ones in braces, and a NULL prints without quotes.
        EXPECT_EQ(line.substr(line.rfind('\n') + 1), "     Params: " + c.params);
    }
}

TEST_F(DbManager, CountRowsRefusesOtherTablesWithoutTouchingTheDatabase) {
    db::DatabaseManager manager;
    // Closing first is what makes the test work: with no database to reach, a
    // std::invalid_argument can come only from the check of the name, while a name that passes the
    // check ends in a DbError.
    manager.close();
    // invoice_items is a real table and is refused all the same, so the check goes by a fixed list
    // and not by what exists in the file. The third name starts with a listed one, which shows
    // that the whole string has to match.
    for (const char* name : {"invoice_items", "sqlite_master", "products; DROP TABLE sales", ""}) {
        SCOPED_TRACE(name);
        try {
            manager.count_rows(name);
            ADD_FAILURE() << "no error";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), "Unknown table: '" + std::string(name) + "'");
        }
    }
    EXPECT_THROW(manager.count_rows("products"), db::DbError) << "a listed name does reach the (closed) database";
}

TEST_F(DbManager, MoreThanOneStatementIsRefused) {
    db::DatabaseManager manager;
    // Refused as a whole: the INSERT in front must not take effect either. The exception matters
    // as much as the count, since running both statements would leave 0 customers too.
    EXPECT_THROW(manager.execute_query("INSERT INTO customers (name) VALUES ('a'); DELETE FROM customers"),
                 db::DbError);
    EXPECT_EQ(manager.count_rows("customers"), 0);
    // A comment after the semicolon is not a second statement, so this text is accepted.
    manager.execute_query("INSERT INTO customers (name) VALUES ('b'); -- trailing comment");
    EXPECT_EQ(manager.count_rows("customers"), 1);
}

// ---- NFC on the way in ----

TEST_F(DbManager, EveryBoundTextIsStoredInNfc) {
    struct Case {
        const char* label;
        std::function<void(db::DatabaseManager&)> insert;
    };
    // Every case ends with a row of the composed name and phone 17, so a single check after the
    // loop body's block fits all the ways of binding.
    const std::vector<Case> cases = {
        {"positional",
         [](db::DatabaseManager& m) {
             m.execute_query("INSERT INTO customers (name, phone) VALUES (?, ?)", {BORI_COMPOSED, 17});
         }},
        {"named without colon",
         [](db::DatabaseManager& m) {
             m.execute_query("INSERT INTO customers (name, phone) VALUES (:name, :phone)",
                             {{"name", BORI_COMPOSED}, {"phone", 17}});
         }},
        {"named with colon",
         [](db::DatabaseManager& m) {
             m.execute_query("INSERT INTO customers (name, phone) VALUES (:name, :phone)",
                             db::Params::Named{{":name", BORI_COMPOSED}, {":phone", 17}});
         }},
        {"statement re-executed after reset",
         [](db::DatabaseManager& m) {
             db::Statement statement(m.connection(), "INSERT INTO customers (name, phone) VALUES (?, ?)");
             // A plain word goes first so that the text which needs rewriting arrives on the
             // second execution; normalising at the first binding alone would not pass.
             statement.bind(1, "plain");
             statement.bind(2, 17);
             statement.step();
             // SQLite rejects new bindings on a statement that has been stepped and not reset.
             statement.reset();
             statement.bind(1, BORI_COMPOSED);
             statement.bind(2, 17);
             statement.step();
         }},
        {"batch",
         [](db::DatabaseManager& m) {
             db::Statement statement(m.connection(), "INSERT INTO customers (name, phone) VALUES (?, ?)");
             // The text to rewrite is in the second row, so each row of the batch has to be
             // normalised, not just the first.
             statement.execute_many({{"plain", 17}, {BORI_COMPOSED, 17}});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        {
            db::DatabaseManager manager;
            // All cases use the same file; this removes the rows of the previous case so that a
            // case cannot pass on leftovers.
            manager.execute_query("DELETE FROM customers");
            c.insert(manager);
        }
        RawDb raw(db_file());
        // The highest id is the last insert, which skips the "plain" row of the last two cases.
        // The phone was bound as the number 17 and reads back as text.
        EXPECT_EQ(raw.scalar("SELECT name || '|' || phone FROM customers ORDER BY id DESC LIMIT 1"), BORI_NFC + "|17");
    }
    // Searching with the composed form finds the stored NFC form.
    db::DatabaseManager manager;
    // The batch case leaves two rows, "plain" and the NFC word. The search value must be
    // normalised as well; its composed bytes would match neither row.
    EXPECT_EQ(manager.fetch_all("SELECT id FROM customers WHERE name = ?", {BORI_COMPOSED}).size(), 1u);
}

TEST(DbNfcParams, NormalisesTextOnlyAndKeepsShape) {
    // One value of each kind. The blob holds the first two of the three UTF-8 bytes of U+09DC: raw
    // bytes have to pass through unchanged even when they resemble text.
    const db::Params positional{BORI_COMPOSED, db::Value(), 7, 2.5, "abc", db::Blob{0xE0, 0xA7}};
    const db::Params out = db::nfc_params(positional);
    ASSERT_FALSE(out.is_named());
    EXPECT_EQ(out.positional(), (db::Params::Positional{BORI_NFC, db::Value(), 7, 2.5, "abc", db::Blob{0xE0, 0xA7}}));

    const db::Params named{{"b", BORI_COMPOSED}, {"a", db::Value()}, {"c", 1}};
    const db::Params named_out = db::nfc_params(named);
    ASSERT_TRUE(named_out.is_named());
    // The input names b before a and the expectation lists a first, so equality does not depend on
    // the order in which the names were written.
    EXPECT_EQ(named_out.named(), (db::Params::Named{{"a", db::Value()}, {"b", BORI_NFC}, {"c", 1}}));
    EXPECT_EQ(db::nfc_params(db::Params{}), db::Params{});
}

TEST(DbValue, ConvertsLikeSqliteAndRefusesNull) {
    EXPECT_EQ(db::Value(7).as_real(), 7.0);
    // The fraction is cut off, not rounded: 7.9 gives 7.
    EXPECT_EQ(db::Value(7.9).as_integer(), 7);
    EXPECT_EQ(db::Value(" 42 ").as_integer(), 42);
    EXPECT_EQ(db::Value("2.5").as_real(), 2.5);
    // A whole real keeps its ".0", matching the text SQLite itself gives for such a value.
    EXPECT_EQ(db::Value(2.0).as_text(), "2.0");
    // An empty optional turns into NULL and a filled one into its content, so optional fields can
    // be passed as parameters directly.
    EXPECT_EQ(db::Value(std::optional<std::string>()).is_null(), true);
    EXPECT_EQ(db::Value(std::optional<int>(3)).as_integer(), 3);
    // Stricter than a CAST in SQLite, which would turn "abc" into 0.
    EXPECT_THROW(db::Value("abc").as_integer(), db::DbError);
    EXPECT_THROW(db::Value().as_text(), db::DbError);
    // The printed form is meant for log lines and is not SQL: the quote is escaped with a
    // backslash, where SQL would double it.
    EXPECT_EQ(db::to_string(db::Params{"it's", 1, db::Value()}), "('it\\'s', 1, NULL)");
}

// ---- Transactions and closing ----

TEST_F(DbManager, ExecuteQueryInsideATransactionLeavesTheCommitToTheCaller) {
    db::DatabaseManager manager;
    {
        db::Transaction tx(manager.connection(), db::Transaction::Mode::Immediate);
        manager.execute_query("INSERT INTO customers (name) VALUES (?)", {"dropped"});
        // Zero means a transaction is open. Had execute_query committed by itself, this would be
        // non-zero and the row would survive the end of the block.
        EXPECT_EQ(sqlite3_get_autocommit(manager.connection()), 0) << "still inside the caller's transaction";
    }
    EXPECT_EQ(manager.count_rows("customers"), 0) << "uncommitted work rolls back when the transaction ends";

    {
        db::Transaction tx(manager.connection());
        manager.execute_query("INSERT INTO customers (name) VALUES (?)", {"kept"});
        // A failing statement inside the transaction undoes only itself.
        EXPECT_THROW(manager.execute_query("INSERT INTO customers (name) VALUES (?)", {db::Value()}), db::DbError);
        // Needed for the row to stay, as the block before shows. The failed insert in between,
        // refused because name is NOT NULL, must not have ended the transaction, or this commit
        // would have nothing to keep.
        tx.commit();
    }
    const auto rows = manager.fetch_all("SELECT name FROM customers");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].text("name"), "kept");
}

TEST_F(DbManager, CloseRollsBackOpenWorkAndASecondCloseDoesNothing) {
    {
        db::DatabaseManager manager;
        // Opened with plain SQL and not with a Transaction object, so no guard rolls it back at
        // the end of a scope; close() itself has to deal with the open work.
        db::execute_script(manager.connection(), "BEGIN");
        manager.execute_query("INSERT INTO customers (name) VALUES (?)", {"uncommitted"});
        manager.close();
        manager.close();
        EXPECT_FALSE(manager.is_open());
        // After close() a query reports a DbError and does not reopen the file.
        EXPECT_THROW(manager.fetch_all("SELECT 1"), db::DbError);
    }
    // One line for two explicit calls and the destructor, which runs at the end of the block on a
    // manager already closed.
    EXPECT_EQ(count_of("[DB] Connection closed."), 1u);
    RawDb raw(db_file());
    EXPECT_EQ(raw.scalar("SELECT COUNT(*) FROM customers"), "0");
}

TEST_F(DbManager, ForeignKeysAreEnforcedOnManagerConnectionsOnly) {
    { db::DatabaseManager setup; }
    db::DatabaseManager manager;
    // No customer 42 exists, so the insert violates the foreign key. SQLite switches this
    // enforcement on per connection, so each manager has to do it anew; the manager before this
    // one has already done the set-up.
    EXPECT_THROW(manager.execute_query("INSERT INTO invoices (customer_name, customer_id) VALUES (?, ?)", {"x", 42}),
                 db::DbError);

    // The import engine's connection does no schema work and leaves them off.
    db::NFCConnection nfc = db::connect_nfc(db_file());
    EXPECT_EQ(nfc.fetch_one("PRAGMA foreign_keys")->integer(0), 0);
    // This connection leaves out the foreign keys but still normalises what it binds, which the
    // read below confirms.
    nfc.execute("INSERT INTO products (product_name) VALUES (?)", {BORI_COMPOSED});
    EXPECT_EQ(nfc.fetch_one("SELECT product_name FROM products")->text(0), BORI_NFC);
}

TEST_F(DbManager, ConnectNfcOnANewFileCreatesNoTables) {
    const fs::path other = dir_.path() / "other.db";
    {
        // Opens a file of its own, apart from inventory.db, so no manager can have put tables into
        // it.
        db::NFCConnection nfc = db::connect_nfc(other);
        EXPECT_EQ(nfc.fetch_all("SELECT name FROM sqlite_master").size(), 0u);
    }
    EXPECT_TRUE(sink_->records().empty()) << "the plain connection neither sets up nor logs";
}

TEST_F(DbManager, SchemaInfoReportsLevelAndCounts) {
    {
        db::DatabaseManager manager;
        const long long product = manager.execute_query("INSERT INTO products (product_name) VALUES ('a')");
        const long long invoice = manager.execute_query("INSERT INTO invoices (customer_name) VALUES ('b')");
        // Quantities 1 and 2 on the same invoice: the expected invoice_items value of 2 is the
        // number of rows, where a sum of quantities would give 3.
        manager.execute_query("INSERT INTO invoice_items (invoice_id, product_id, quantity) VALUES (?, ?, 1)",
                              {invoice, product});
        manager.execute_query("INSERT INTO invoice_items (invoice_id, product_id, quantity) VALUES (?, ?, 2)",
                              {invoice, product});
    }
    const auto [info, error] = db::db_schema_info();
    // Stops the test here when there is no info, since the lines below dereference it; the error
    // text is printed as the reason.
    ASSERT_TRUE(info.has_value()) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(info->schema_version, 11);
    EXPECT_EQ(info->products, 1);
    EXPECT_EQ(info->invoices, 1);
    EXPECT_EQ(info->invoice_items, 2);
    EXPECT_EQ(info->sales, 0);
    EXPECT_EQ(info->customers, 0);
    EXPECT_EQ(info->inventory_history, 0);
    EXPECT_EQ(info->db_path, core::paths::db_path());
}

} // namespace
