/*
 * Checks that database set-up creates the report indexes on a new database, on a file with older
 * tables and on one that lacks a column an index needs. A test may first write its own
 * inventory.db through exec_raw, which goes straight to SQLite; report_indexes then opens a
 * DatabaseManager, so set-up runs on that file, and reads back the index names. The fixture clears
 * the schema cache around each test and collects the log of database.db_manager, where no warning
 * may appear.
 */
#include <algorithm>
#include <mutex>

#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>
#include <sqlite3.h>

#include "storage/applog.h"
#include "storage/db_manager.h"
#include "log_capture.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace tallyrook;
namespace db = core::db;
using tallyrook::test::LevelSink;
using tallyrook::test::TempDataDir;

namespace {

// Works without DatabaseManager, so the file can hold tables before set-up first sees it. The
// error text is copied before sqlite3_free, and the handle is closed before the last ASSERT, which
// returns from the function when it fails.
void exec_raw(const fs::path& file, const char* sql) {
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(file.string().c_str(), &handle), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(handle, sql, nullptr, nullptr, &error);
    const std::string message = error != nullptr ? error : "";
    sqlite3_free(error);
    sqlite3_close(handle);
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

// The backslash makes the underscore literal; unescaped, LIKE would take it for one arbitrary
// character. Sorting by name lets callers compare the result with a fixed list.
std::vector<std::string> report_indexes() {
    db::DatabaseManager db;
    std::vector<std::string> names;
    for (const db::Row& row :
         db.fetch_all("SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'rpt\\_%' ESCAPE '\\' "
                      "ORDER BY name")) {
        names.push_back(row.text(0));
    }
    return names;
}

// Must stay in name order, since the tests compare it element by element with a sorted query
// result.
const std::vector<std::string> ALL_REPORT_INDEXES = {"rpt_ii_invoice_cover", "rpt_invoices_customer_status",
                                                     "rpt_invoices_status_created_at", "rpt_sales_invoice_cover",
                                                     "rpt_sales_sold_at_cover"};

class ReportIndexes : public ::testing::Test {
protected:
    void SetUp() override {
        db::reset_schema_cache();
        sink_ = std::make_shared<LevelSink>();
        core::applog::get("database.db_manager")->sinks().push_back(sink_);
    }
    void TearDown() override {
        // A sink left in the logger would go on collecting messages after its test has ended.
        auto& sinks = core::applog::get("database.db_manager")->sinks();
        sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
        db::reset_schema_cache();
    }

    TempDataDir dir_;
    std::shared_ptr<LevelSink> sink_;
};

TEST_F(ReportIndexes, ANewDatabaseHasThemAfterSetUp) {
    EXPECT_EQ(report_indexes(), ALL_REPORT_INDEXES);
    EXPECT_EQ(sink_->at_or_above(spdlog::level::warn), std::vector<std::string>{});
}

TEST_F(ReportIndexes, AnOldFileGetsThemOnceItsColumnsExistAndKeepsThemAfterwards) {
    // The first tables: no status, customer link, invoice link or unit cost.
    exec_raw(dir_.path() / "inventory.db",
             "CREATE TABLE products (id INTEGER PRIMARY KEY, product_name TEXT NOT NULL, category TEXT, "
             "buying_price REAL, selling_price REAL, quantity INTEGER, created_at TIMESTAMP);"
             "CREATE TABLE invoices (id INTEGER PRIMARY KEY, invoice_number TEXT, customer_name TEXT, "
             "total_amount REAL, created_at TIMESTAMP);"
             "CREATE TABLE invoice_items (id INTEGER PRIMARY KEY, invoice_id INTEGER, product_id INTEGER, "
             "quantity INTEGER, unit_price REAL, subtotal REAL);"
             "CREATE TABLE sales (id INTEGER PRIMARY KEY, product_id INTEGER, quantity_sold INTEGER, "
             "total_price REAL, sold_at TIMESTAMP);"
             "INSERT INTO invoices VALUES (1, 'INV-1', 'A', 10, '2024-01-01 10:00:00');"
             "INSERT INTO sales VALUES (1, 1, 1, 10, '2024-01-01 10:00:00');");
    EXPECT_EQ(report_indexes(), ALL_REPORT_INDEXES);
    EXPECT_EQ(sink_->at_or_above(spdlog::level::warn), std::vector<std::string>{});

    // A later start finds them and changes nothing.
    db::reset_schema_cache();
    EXPECT_EQ(report_indexes(), ALL_REPORT_INDEXES);
    EXPECT_EQ(sink_->at_or_above(spdlog::level::warn), std::vector<std::string>{});
}

TEST_F(ReportIndexes, AnIndexWhoseColumnIsMissingIsSkippedWithoutStoppingTheStart) {
    // An odd file whose items never had a subtotal: no step adds one.
    exec_raw(dir_.path() / "inventory.db",
             "CREATE TABLE invoice_items (id INTEGER PRIMARY KEY, invoice_id INTEGER, product_id INTEGER, "
             "quantity INTEGER, unit_price REAL);");
    std::vector<std::string> expected = ALL_REPORT_INDEXES;
    // The name must be in the list: erasing at end() would be undefined.
    expected.erase(std::find(expected.begin(), expected.end(), "rpt_ii_invoice_cover"));
    EXPECT_EQ(report_indexes(), expected);
    EXPECT_EQ(sink_->at_or_above(spdlog::level::warn), std::vector<std::string>{});
    db::DatabaseManager db;
    // The schema version still reaches its final value, so a skipped index does not hold the file
    // back at an older one.
    EXPECT_EQ(db::user_version(db.connection()), db::SCHEMA_VERSION);
}

} // namespace
