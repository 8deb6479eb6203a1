/*
 * Tests the report and dashboard figures against a real SQLite file in a temporary data folder.
 * The Reports fixture inserts products, invoices, items and sales lines directly, and the tests
 * then read them back through the report and dashboard functions and compare with sums worked out
 * by hand. ReportFigures adds one prepared shop and a fixed clock, so its tests share the same
 * rows and the same "now". Revenue comes from sales lines while profit and rankings come from
 * invoice items, which is why many expected values differ between the two. The last tests cover a
 * database that cannot be opened and the query plans of the period statements.
 */
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>

#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include "log_capture.h"
#include "records/dashboard_queries.h"
#include "records/invoice_void.h"
#include "records/reports_db.h"
#include "records/reports_sql.h"
#include "storage/applog.h"
#include "storage/clock.h"
#include "storage/config.h"
#include "storage/db_manager.h"
#include "test_support.h"

using namespace tallyrook;
namespace db = core::db;
namespace reports = core::reports_db;
using tallyrook::test::MessageSink;
using tallyrook::test::TempDataDir;

namespace {

using Clock = core::clock::TimePoint;

// timegm reads the fields as UTC whatever zone is set, which matters because the tests switch
// zones; mktime would shift the result by the local offset. The text must have the full date and
// time form.
Clock utc(const std::string& text) {
    std::tm tm{};
    strptime(text.c_str(), "%Y-%m-%d %H:%M:%S", &tm);
    return Clock(std::chrono::seconds(timegm(&tm)));
}

// One item of an invoice. The cost is given apart from the product's buying price, so a test can
// let the two differ, as they do once a price changes after the sale.
struct Line {
    long long product_id;
    long long quantity;
    double unit_price;
    double unit_cost;
};

// A shop built by hand: each helper writes the rows the sale and void
// transactions would write, with the timestamps the test chooses.
class Reports : public ::testing::Test {
protected:
    // Each test has its own data folder, so what was remembered about the schema of the previous
    // one must go; the next DatabaseManager then sets up the new file.
    void SetUp() override { db::reset_schema_cache(); }
    void TearDown() override { db::reset_schema_cache(); }

    // Returns the id of the new row, which the tests pass on in Line and in later statements. An
    // empty category is stored as NULL, not as an empty text.
    long long product(const std::string& name, double buying, double selling, long long quantity,
                      bool archived = false, std::optional<std::string> category = std::string("Groceries")) {
        db::DatabaseManager db;
        return db.execute_query("INSERT INTO products (product_name, category, buying_price, selling_price, quantity, "
                                "is_archived) VALUES (?, ?, ?, ?, ?, ?)",
                                {name, category, buying, selling, quantity, archived ? 1 : 0});
    }

    // Writes the invoice first, because its number and all its lines need the new id. A voided
    // invoice gets its items and sales lines too, so the figures have to leave them out by status.
    // Stock is not reduced: the quantity given to product() stays as it is.
    long long invoice(const std::string& at, const std::vector<Line>& lines, double delivery = 0.0,
                      const std::string& status = "ACTIVE", std::optional<std::string> customer_name = std::nullopt) {
        db::DatabaseManager db;
        // Delivery belongs to the invoice total but to no line. Two items at 15 with a delivery of
        // 50 give a total of 80 here, while the sales row below holds 30.
        double total = delivery;
        for (const Line& l : lines) {
            total += l.unit_price * static_cast<double>(l.quantity);
        }
        const long long id = db.execute_query(
            "INSERT INTO invoices (customer_name, total_amount, created_at, delivery_charge, status) "
            "VALUES (?, ?, ?, ?, ?)",
            {customer_name, total, at, delivery, status});
        db.execute_query("UPDATE invoices SET invoice_number = ? WHERE id = ?", {"INV-" + std::to_string(id), id});
        for (const Line& l : lines) {
            const double subtotal = l.unit_price * static_cast<double>(l.quantity);
            db.execute_query("INSERT INTO invoice_items (invoice_id, product_id, quantity, unit_price, unit_cost, "
                             "subtotal) VALUES (?, ?, ?, ?, ?, ?)",
                             {id, l.product_id, l.quantity, l.unit_price, l.unit_cost, subtotal});
            // The sales line carries the invoice's own time, so both tables place the sale in the
            // same period.
            db.execute_query("INSERT INTO sales (invoice_id, product_id, quantity_sold, total_price, sold_at) "
                             "VALUES (?, ?, ?, ?, ?)",
                             {id, l.product_id, l.quantity, subtotal, at});
        }
        return id;
    }

    // A sales row from before sales were linked to invoices.
    void legacy_sale(long long product_id, long long quantity, double total, const std::string& at) {
        db::DatabaseManager db;
        db.execute_query("INSERT INTO sales (invoice_id, product_id, quantity_sold, total_price, sold_at) "
                         "VALUES (NULL, ?, ?, ?, ?)",
                         {product_id, quantity, total, at});
    }

    // For statements whose result does not matter; an exception passes through to the caller,
    // which the tests of refused statements rely on.
    void run(const std::string& sql, const db::Params& params = {}) {
        db::DatabaseManager db;
        db.execute_query(sql, params);
    }

    TempDataDir dir_;
    // "Today", "this week" and "this month" are local: the shop is in Dhaka,
    // six hours east of UTC, whatever zone the machine has.
    test::ScopedZone zone_{"Asia/Dhaka"};
};

// Joins name and units in list order, so one comparison checks the order, the names and the
// quantities together, as in "Ghee:3" before "Rice:2".
std::vector<std::string> names(const std::vector<reports::BestSeller>& list) {
    std::vector<std::string> out;
    for (const auto& e : list) {
        out.push_back(e.product_name + ":" + std::to_string(e.qty_sold));
    }
    return out;
}

// ---- Periods and the stock rule ----

TEST(ReportPeriods, TodayStartsAtLocalMidnightAndTheOthersRollBackFromNow) {
    // 00:30 on 20 May at UTC+6 is 18:30 UTC on 19 May.
    test::ScopedZone zone("<+06>-6");
    core::clock::FixedClock clock(utc("2026-05-19 18:30:00"));
    struct Case {
        std::string key;
        std::optional<std::string> since;
    };
    // Local midnight of 20 May is 18:00 UTC on 19 May, hence the bound for "today". The others go
    // back 7, 30 and 365 days and keep the time of day. "all" has no lower bound, while "custom"
    // and an unknown key such as "fortnight" give the present moment.
    const Case cases[] = {
        {"today", "2026-05-19 18:00:00"},  {"week", "2026-05-12 18:30:00"}, {"month", "2026-04-19 18:30:00"},
        {"year", "2025-05-19 18:30:00"},   {"all", std::nullopt},           {"custom", "2026-05-19 18:30:00"},
        {"fortnight", "2026-05-19 18:30:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(reports::since_utc(c.key), c.since);
    }
}

TEST(ReportPeriods, StockStatusTestsOutOfStockFirst) {
    struct Case {
        long long qty;
        long long threshold;
        std::string status;
    };
    // Zero or less is out of stock even when it also lies within the threshold, as 0 with
    // threshold 0 shows. Above zero the threshold itself still counts as low: 5 of 5 is "Low", 6
    // of 5 is "OK".
    const Case cases[] = {
        {0, 5, "Out of Stock"}, {-3, 5, "Out of Stock"}, {0, 0, "Out of Stock"}, {1, 0, "OK"},
        {5, 5, "Low"},          {1, 5, "Low"},           {6, 5, "OK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.qty) + " / " + std::to_string(c.threshold));
        EXPECT_EQ(reports::stock_status(c.qty, c.threshold), c.status);
    }
}

TEST_F(Reports, StockStatusWithoutThresholdReadsTheSettings) {
    // With no threshold argument the setting is read at each call, so the change to 2 takes effect
    // at once: 5 is then above the level and 2 is on it.
    EXPECT_EQ(reports::stock_status(5), "Low"); // default level 5
    core::config::set_low_stock_threshold(std::string("2"));
    EXPECT_EQ(reports::stock_status(5), "OK");
    EXPECT_EQ(reports::stock_status(2), "Low");
}

// ---- What each figure counts ----

TEST_F(Reports, EmptyShopGivesZerosAndEmptyLists) {
    const reports::FullReport r = reports::get_full_report("all");
    EXPECT_EQ(r.revenue_all_time, 0.0);
    EXPECT_EQ(r.invoices_all_time, 0);
    EXPECT_EQ(r.products_month, 0);
    EXPECT_EQ(r.profit_all_time, 0.0);
    // Revenue is zero here, so the margin must not come from a plain division: 0 / 0 would be NaN,
    // which does not equal 0.
    EXPECT_EQ(r.period_profit.gross_margin, 0.0);
    EXPECT_EQ(r.inv_cost, 0.0);
    EXPECT_EQ(r.low_stock_count, 0);
    EXPECT_TRUE(r.best_sellers.empty());
    EXPECT_TRUE(r.top_revenue.empty());
    EXPECT_TRUE(r.low_stock.empty());
    EXPECT_TRUE(r.recent_sales.empty());
    EXPECT_EQ(r.filter_key, "all");
    EXPECT_EQ(r.filter_since, std::nullopt);
    EXPECT_EQ(r.filter_until, std::nullopt);
}

// One shop holds every kind of row; each figure must pick exactly its own.
class ReportFigures : public Reports {
protected:
    // The base goes first, since the first insert below already opens the database and needs the
    // cleared schema cache.
    void SetUp() override {
        Reports::SetUp();
        // Noon UTC is 18:00 in Dhaka, so today began at 18:00 UTC on 19 May. The week reaches back
        // to 13 May and the month to 20 April, both at 12:00 UTC, which leaves the sale of 10
        // April outside the month.
        clock_ = std::make_unique<core::clock::FixedClock>(utc("2026-05-20 12:00:00"));
        rice = product("Rice", 10, 15, 20);
        oil = product("Oil", 4, 6, 3);
        ghee = product("Ghee", 7, 9, 1, /*archived=*/true);
        // No category and no stock: the row that tests the placeholder for a missing category and
        // the out of stock status.
        salt = product("Salt", 1, 2, 0, false, std::nullopt);
        // Today: two rice at 15 with a delivery charge of 50.
        today_invoice = invoice("2026-05-20 09:00:00", {{rice, 2, 15, 10}}, 50.0);
        // Today, voided: leaves every figure.
        invoice("2026-05-20 10:00:00", {{oil, 5, 6, 4}, {rice, 9, 15, 10}}, 20.0, "VOIDED");
        // Today, without an invoice: revenue and items sold only.
        legacy_sale(rice, 1, 15.0, "2026-05-20 11:00:00");
        // Ten days ago, a product archived since.
        old_invoice = invoice("2026-05-10 09:00:00", {{ghee, 3, 9, 7}}, 0.0, "ACTIVE", std::string(""));
        // Forty days ago: inside the year only.
        invoice("2026-04-10 09:00:00", {{oil, 1, 6, 4}});
        // The buying price rises after the sales; past profit must not move.
        run("UPDATE products SET buying_price = 12 WHERE id = ?", {rice});
    }
    void TearDown() override {
        clock_.reset();
        Reports::TearDown();
    }

    // Held by pointer so that the time is fixed in SetUp and released in TearDown, before the base
    // cleans up.
    std::unique_ptr<core::clock::FixedClock> clock_;
    // Ids are kept only for rows that tests refer to later; the voided invoice and the one from
    // April are found through their effect on the sums.
    long long rice = 0, oil = 0, ghee = 0, salt = 0, today_invoice = 0, old_invoice = 0;
};

TEST_F(ReportFigures, FixedPeriodFiguresCountTheirOwnRowsOnly) {
    const reports::FullReport r = reports::get_full_report("all");
    // Sales lines: 30 + legacy 15 today; 27 ten days ago; 6 forty days ago.
    EXPECT_DOUBLE_EQ(r.revenue_today, 45.0);
    // Nothing was sold between 13 May and today, so the week equals today: 30 + 15. The month adds
    // the 27 of the archived product, and the delivery charge of 50 appears in none of these.
    EXPECT_DOUBLE_EQ(r.revenue_week, 45.0);
    EXPECT_DOUBLE_EQ(r.revenue_month, 72.0);
    EXPECT_DOUBLE_EQ(r.revenue_all_time, 78.0);
    // Two rice on the invoice and one in the legacy row; the month adds three ghee.
    EXPECT_EQ(r.products_today, 3);
    EXPECT_EQ(r.products_month, 6);
    // Invoices: the legacy row is none, the voided one is out.
    EXPECT_EQ(r.invoices_today, 1);
    EXPECT_EQ(r.invoices_week, 1);
    EXPECT_EQ(r.invoices_month, 2);
    EXPECT_EQ(r.invoices_all_time, 3);
    // Profit from items at their unit cost: 30 - 20 today, + 27 - 21, + 6 - 4.
    EXPECT_DOUBLE_EQ(r.profit_today, 10.0);
    EXPECT_DOUBLE_EQ(r.profit_month, 16.0);
    EXPECT_DOUBLE_EQ(r.profit_all_time, 18.0);
    // Revenue here is 30 + 27 + 6 from items, 15 less than revenue_all_time because the legacy
    // sale has no item. Cost is 20 + 21 + 4 = 45, and 18 / 63 is 28.571 %, kept to two places.
    EXPECT_DOUBLE_EQ(r.period_profit.revenue, 63.0);
    EXPECT_DOUBLE_EQ(r.period_profit.cogs, 45.0);
    EXPECT_DOUBLE_EQ(r.period_profit.gross_profit, 18.0);
    EXPECT_DOUBLE_EQ(r.period_profit.gross_margin, 28.57);
}

TEST_F(ReportFigures, StockFiguresLeaveArchivedProductsOutAndUseCurrentPrices) {
    const reports::InventoryMetrics m = reports::get_inventory_metrics();
    // Rice 20 × 12 (its new price) + oil 3 × 4 + salt 0; ghee is archived.
    EXPECT_DOUBLE_EQ(m.cost_value, 252.0);
    // At selling prices rice gives 20 × 15 = 300 and oil 3 × 6 = 18. The profit is the difference
    // from the cost value, 318 - 252.
    EXPECT_DOUBLE_EQ(m.potential_value, 318.0);
    EXPECT_DOUBLE_EQ(m.potential_profit, 66.0);
    // Oil with 3 and salt with 0 are within 5; ghee has 1 but is archived. With threshold 0 only
    // salt remains.
    EXPECT_EQ(reports::get_low_stock_count(5), 2);
    EXPECT_EQ(reports::get_low_stock_count(0), 1);

    const auto low = reports::get_low_stock_full(5);
    ASSERT_EQ(low.size(), 2u);
    // The lowest quantity comes first, so salt stands before oil. Its NULL category is shown as a
    // dash.
    EXPECT_EQ(low[0].id, salt);
    EXPECT_EQ(low[0].category, "\u2014");
    EXPECT_EQ(low[0].status, "Out of Stock");
    EXPECT_EQ(low[1].product_name, "Oil");
    EXPECT_EQ(low[1].category, "Groceries");
    EXPECT_EQ(low[1].status, "Low");
    EXPECT_EQ(low[1].quantity, 3);

    const auto dashboard = core::dashboard_queries::db_get_dashboard_stats();
    // The default low stock level of 5 gives the same 2 products as above. Three invoices are
    // active, and today's sales are 30 + 15, without the delivery charge.
    EXPECT_EQ(dashboard, (core::dashboard_queries::DashboardStats{3, 2, 3, 45.0}));
}

// The Dashboard's invoice figure comes from a count kept by triggers; after
// every kind of write it must still be the number of active invoice rows.
TEST_F(ReportFigures, DashboardInvoiceCountFollowsEveryWriteOfTheInvoices) {
    // Counts the rows themselves, apart from the kept count, so the two can be compared at the
    // end.
    const auto active_rows = [] {
        db::DatabaseManager db;
        return db.fetch_one("SELECT COUNT(*) FROM invoices WHERE status = 'ACTIVE'")->integer(0);
    };
    const auto shown = [] { return core::dashboard_queries::db_get_dashboard_stats().total_invoices; };
    // Every later number builds on this one, so the test stops here if it is wrong.
    ASSERT_EQ(shown(), 3);

    // An invoice without lines counts as well, and having no items or sales it can be deleted
    // further down without breaking a foreign key.
    const long long spare = invoice("2026-05-20 11:30:00", {});
    EXPECT_EQ(shown(), 4);
    ASSERT_NO_THROW(core::invoice_void::void_invoice(today_invoice, "Wrong items"));
    EXPECT_EQ(shown(), 3);
    run("UPDATE invoices SET status = 'ACTIVE' WHERE id = ?", {today_invoice});
    EXPECT_EQ(shown(), 4);
    // Names the status column but writes the value it already has. An update of this kind must not
    // count the invoice a second time or take it out.
    run("UPDATE invoices SET customer_name = 'Nasir', status = status WHERE id = ?", {today_invoice});
    EXPECT_EQ(shown(), 4);
    // Voided from the beginning, so it never enters the count.
    invoice("2026-05-20 11:40:00", {}, 0.0, "VOIDED");
    EXPECT_EQ(shown(), 4);
    run("DELETE FROM invoices WHERE id = ?", {spare});
    EXPECT_EQ(shown(), 3);
    // Refused statements leave the count as they leave the rows.
    EXPECT_THROW(run("UPDATE invoices SET status = 'LOST' WHERE id = ?", {today_invoice}), std::exception);
    // No customer has this id, so the foreign key refuses the row. SQLite undoes a failed
    // statement together with what its triggers did, which keeps the count at 3.
    EXPECT_THROW(run("INSERT INTO invoices (customer_id, total_amount) VALUES (999999, 1.0)"), std::exception);
    EXPECT_EQ(shown(), 3);
    EXPECT_EQ(shown(), active_rows());
}

TEST_F(ReportFigures, DashboardInvoiceCountIsRebuiltOrCountedWhenItsPartsAreMissing) {
    const auto active_rows = [] {
        db::DatabaseManager db;
        return db.fetch_one("SELECT COUNT(*) FROM invoices WHERE status = 'ACTIVE'")->integer(0);
    };
    // A trigger lost (by hand, or a file half restored): the counts drift
    // until the next start rebuilds them from the rows.
    run("DROP TRIGGER invoice_counts_insert");
    // Written while the insert trigger is gone: the table has four active invoices, but the kept
    // count still says three.
    invoice("2026-05-20 11:30:00", {});
    // Makes the next connection go through set-up again, as a new start of the program would.
    // Set-up has to restore the trigger and count the rows afresh.
    db::reset_schema_cache();
    EXPECT_EQ(core::dashboard_queries::db_get_dashboard_stats().total_invoices, 4);
    {
        db::DatabaseManager db;
        EXPECT_EQ(db.fetch_one("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE "
                               "'invoice_counts_%'")
                      ->integer(0),
                  3);
    }
    // No count at all (it could not be made): the rows are counted.
    for (const char* trigger : {"invoice_counts_insert", "invoice_counts_update", "invoice_counts_delete"}) {
        // The name of a trigger cannot be bound as a parameter, so it is joined into the
        // statement.
        run(std::string("DROP TRIGGER ") + trigger);
    }
    // The triggers went first because a remaining one would still write to this table and make the
    // next insert fail. The schema cache is not cleared after this, so nothing rebuilds the count
    // before it is read.
    run("DROP TABLE invoice_counts");
    invoice("2026-05-20 11:40:00", {});
    // The three invoices of the fixture and the two written in this test.
    EXPECT_EQ(core::dashboard_queries::db_get_dashboard_stats().total_invoices, 5);
    EXPECT_EQ(active_rows(), 5);
}

TEST_F(ReportFigures, RankingsCountItemsOfActiveInvoicesWithArchivedProductsIn) {
    const auto month = reports::since_utc("month");
    // Rice has 2 and not 3, because the legacy sale has no invoice item. The oil sale of 10 April
    // lies before the period.
    EXPECT_EQ(names(reports::get_best_selling_products(month)), (std::vector<std::string>{"Ghee:3", "Rice:2"}));
    // By revenue the order turns round: rice has 2 × 15 = 30, ghee 3 × 9 = 27.
    const auto top = reports::get_top_revenue_products(month);
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0].product_name, "Rice");
    EXPECT_DOUBLE_EQ(top[0].revenue, 30.0);
    EXPECT_EQ(top[1].product_name, "Ghee");
    EXPECT_DOUBLE_EQ(top[1].revenue, 27.0);

    // Without a lower bound the oil sale joins as third. Ghee earns 3 × (9 - 7) = 6 and rice 2 ×
    // (15 - 10) = 10; with the raised buying price of 12 rice would show 6.
    const auto full = reports::get_best_sellers_full(std::nullopt);
    ASSERT_EQ(full.size(), 3u);
    EXPECT_EQ(full[0].product_name, "Ghee");
    EXPECT_EQ(full[0].units_sold, 3);
    EXPECT_DOUBLE_EQ(full[0].profit, 6.0);
    EXPECT_EQ(full[1].product_name, "Rice");
    EXPECT_DOUBLE_EQ(full[1].profit, 10.0) << "unit_cost at the sale, not today's buying price";
    EXPECT_EQ(full[2].product_name, "Oil");
    EXPECT_EQ(full[2].units_sold, 1);
    EXPECT_EQ(reports::get_best_selling_products(std::nullopt, std::nullopt, 1).size(), 1u);
}

TEST_F(ReportFigures, RecentSalesShowTheInvoiceTotalWithItsDeliveryCharge) {
    // Newest first. The voided invoice and the legacy row are absent, which leaves two entries.
    const auto recent = reports::get_recent_sales(reports::since_utc("month"));
    ASSERT_EQ(recent.size(), 2u);
    EXPECT_EQ(recent[0].invoice_number, "INV-" + std::to_string(today_invoice));
    EXPECT_EQ(recent[0].customer_name, "Walk-in Customer");
    EXPECT_EQ(recent[0].created_at, "2026-05-20 09:00:00");
    // Items of 30 plus the delivery of 50, unlike the revenue figures, which take only the 30.
    EXPECT_DOUBLE_EQ(recent[0].total_amount, 80.0);
    EXPECT_EQ(recent[1].invoice_number, "INV-" + std::to_string(old_invoice));
    EXPECT_EQ(recent[1].customer_name, "Walk-in Customer") << "empty name";
}

TEST_F(ReportFigures, VoidingAnInvoiceTakesItOutOfEveryFigureAtOnce) {
    const reports::FullReport before = reports::get_full_report("month");
    // Changes the status alone: items and sales lines stay in their tables, so the figures can
    // drop only by looking at the invoice. The fall is 30 in revenue and 2 in units, and the
    // legacy sale of 15 remains as today's revenue.
    run("UPDATE invoices SET status = 'VOIDED' WHERE id = ?", {today_invoice});
    const reports::FullReport after = reports::get_full_report("month");
    EXPECT_DOUBLE_EQ(after.revenue_today, before.revenue_today - 30.0);
    EXPECT_DOUBLE_EQ(after.revenue_all_time, before.revenue_all_time - 30.0);
    EXPECT_EQ(after.products_today, before.products_today - 2);
    EXPECT_EQ(after.invoices_today, 0);
    EXPECT_DOUBLE_EQ(after.profit_today, 0.0);
    EXPECT_DOUBLE_EQ(after.period_profit.revenue, 27.0);
    EXPECT_EQ(names(after.best_sellers), std::vector<std::string>{"Ghee:3"});
    ASSERT_EQ(after.recent_sales.size(), 1u);
    EXPECT_EQ(after.recent_sales[0].invoice_number, "INV-" + std::to_string(old_invoice));
    EXPECT_DOUBLE_EQ(core::dashboard_queries::db_get_dashboard_stats().sales_today, 15.0);
}

TEST_F(ReportFigures, OnlyThePeriodPartsOfTheFullReportFollowTheKey) {
    const reports::FullReport today = reports::get_full_report("today");
    const reports::FullReport all = reports::get_full_report("all");
    // Revenue by fixed period, invoice totals and stock have the same value under both keys;
    // profit, best sellers and recent sales below change with the key.
    EXPECT_EQ(today.revenue_month, all.revenue_month);
    EXPECT_EQ(today.invoices_all_time, all.invoices_all_time);
    EXPECT_EQ(today.low_stock.size(), all.low_stock.size());
    EXPECT_EQ(today.inv_cost, all.inv_cost);
    EXPECT_DOUBLE_EQ(today.period_profit.revenue, 30.0);
    EXPECT_DOUBLE_EQ(all.period_profit.revenue, 63.0);
    EXPECT_EQ(today.best_sellers.size(), 1u);
    EXPECT_EQ(all.best_sellers.size(), 3u);
    EXPECT_EQ(today.recent_sales.size(), 1u);
    EXPECT_EQ(all.recent_sales.size(), 3u);
    EXPECT_EQ(today.filter_since, reports::since_utc("today"));
}

// The bounds are set on the exact second of an invoice and then one second inside it, which shows
// on which side each comparison includes its limit. An upper bound alone, at the sale of 10 May,
// leaves 27 + 6 = 33.
TEST_F(ReportFigures, CustomBoundsAreInclusiveAndMissingBoundsRestrictNothing) {
    const auto custom = [](std::optional<std::string> since, std::optional<std::string> until) {
        return reports::get_full_report("custom", since, until);
    };
    // Both invoices lie exactly on a bound and both count: 27 + 30 = 57.
    auto r = custom("2026-05-10 09:00:00", "2026-05-20 09:00:00");
    EXPECT_DOUBLE_EQ(r.period_profit.revenue, 57.0);
    EXPECT_EQ(r.recent_sales.size(), 2u);
    EXPECT_EQ(r.filter_since, std::optional<std::string>("2026-05-10 09:00:00"));
    EXPECT_EQ(r.filter_until, std::optional<std::string>("2026-05-20 09:00:00"));

    // One second later at the start and one second earlier at the end, and neither invoice is
    // left.
    r = custom("2026-05-10 09:00:01", "2026-05-20 08:59:59");
    EXPECT_DOUBLE_EQ(r.period_profit.revenue, 0.0);
    EXPECT_TRUE(r.best_sellers.empty());
    EXPECT_TRUE(r.recent_sales.empty());

    // An empty text has to mean the same as no bound. Taken as a real upper bound it would sort
    // before any timestamp and leave nothing.
    for (const auto& [since, until] : std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>>{
             {std::nullopt, std::nullopt}, {std::string(""), std::string("")}}) {
        r = custom(since, until);
        EXPECT_DOUBLE_EQ(r.period_profit.revenue, 63.0);
        EXPECT_EQ(r.recent_sales.size(), 3u);
    }
    // Only the upper bound.
    EXPECT_DOUBLE_EQ(custom(std::nullopt, "2026-05-10 09:00:00").period_profit.revenue, 33.0);
}

// ---- Windows against the local calendar ----

TEST_F(Reports, TodayAndRollingWindowsAtUtcPlusSix) {
    test::ScopedZone zone("<+06>-6");
    // 00:30 local on 20 May.
    core::clock::FixedClock clock(utc("2026-05-19 18:30:00"));
    // The quantities below are powers of two, so a sum tells exactly which invoices were counted:
    // 7 can only be 1 + 2 + 4. Price 2 and cost 1 make revenue twice the units and profit equal to
    // them.
    const long long p = product("Tea", 1, 2, 100);
    invoice("2026-05-19 18:10:00", {{p, 1, 2, 1}});   // 00:10 local: today
    invoice("2026-05-19 17:59:59", {{p, 2, 2, 1}});   // 23:59:59 yesterday
    invoice("2026-05-12 18:30:00", {{p, 4, 2, 1}});   // exactly 7 days back: in the week
    invoice("2026-05-12 18:29:59", {{p, 8, 2, 1}});   // one second earlier: out
    invoice("2026-04-19 18:30:00", {{p, 16, 2, 1}});  // exactly 30 days back
    invoice("2025-05-19 18:30:00", {{p, 32, 2, 1}});  // exactly 365 days back
    invoice("2025-05-19 18:29:59", {{p, 64, 2, 1}});

    EXPECT_EQ(reports::get_products_sold_today(), 1);
    EXPECT_EQ(reports::get_invoices_today(), 1);
    EXPECT_DOUBLE_EQ(reports::get_revenue_today(), 2.0);
    EXPECT_DOUBLE_EQ(reports::get_profit_today().gross_profit, 1.0);
    // Units 1 + 2 + 4 at price 2. Had the sale one second before the limit been counted, this
    // would be 30.
    EXPECT_DOUBLE_EQ(reports::get_revenue_week(), 14.0);
    EXPECT_EQ(reports::get_invoices_week(), 3);
    // Units 1 + 2 + 4 + 8 + 16 from five invoices; the sale exactly 30 days back is still in.
    EXPECT_EQ(reports::get_products_sold_month(), 31);
    EXPECT_EQ(reports::get_invoices_month(), 5);
    // The year adds the 32 sold exactly 365 days back and leaves out the 64 sold one second
    // earlier; only the reading without a bound reaches 127.
    EXPECT_EQ(names(reports::get_best_selling_products(reports::since_utc("year"))),
              std::vector<std::string>{"Tea:63"});
    EXPECT_EQ(names(reports::get_best_selling_products(std::nullopt)), std::vector<std::string>{"Tea:127"});
    EXPECT_DOUBLE_EQ(core::dashboard_queries::db_get_dashboard_stats().sales_today, 2.0);
}

// ---- Rows outside the rules ----

TEST_F(Reports, LegacySalesCountInRevenueButInNoProfitRankingOrCount) {
    core::clock::FixedClock clock(utc("2026-05-20 12:00:00"));
    const long long p = product("Soap", 3, 5, 10);
    // Leaves a sales line and nothing else: the figures built from sales see it, those built from
    // invoices or their items cannot.
    legacy_sale(p, 4, 20.0, "2026-05-20 08:00:00");
    const reports::FullReport r = reports::get_full_report("today");
    EXPECT_DOUBLE_EQ(r.revenue_today, 20.0);
    EXPECT_EQ(r.products_today, 4);
    EXPECT_EQ(r.invoices_today, 0);
    EXPECT_DOUBLE_EQ(r.profit_today, 0.0);
    EXPECT_TRUE(r.best_sellers.empty());
    EXPECT_TRUE(r.recent_sales.empty());
}

TEST_F(Reports, RankingsFollowTheCurrentProductRowAndDropItemsWhoseProductIsGone) {
    core::clock::FixedClock clock(utc("2026-05-20 12:00:00"));
    const long long first = product("Twin", 1, 2, 10);
    // Same name, different id. Grouping by name would merge the two into one entry with 4 units.
    const long long second = product("Twin", 1, 2, 10);
    const long long renamed = product("Old name", 1, 2, 10);
    const long long gone = product("Gone", 1, 2, 10);
    invoice("2026-05-20 08:00:00", {{first, 2, 2, 1}, {second, 2, 2, 1}, {renamed, 1, 2, 1}, {gone, 9, 2, 1}});
    run("UPDATE products SET product_name = 'New name' WHERE id = ?", {renamed});
    {
        // Rows from outside the delete rule: the product of an item is gone.
        db::DatabaseManager db;
        // SQLite keeps this setting per connection, so the delete must run through the same
        // DatabaseManager; other connections are not affected by it.
        db::execute_script(db.connection(), "PRAGMA foreign_keys = OFF");
        db.execute_query("DELETE FROM products WHERE id = ?", {gone});
    }
    // Equal units keep product id order.
    EXPECT_EQ(names(reports::get_best_selling_products(std::nullopt)),
              (std::vector<std::string>{"Twin:2", "Twin:2", "New name:1"}));
    // Units 2 + 2 + 1 + 9 at price 2. The ranking needs the product row for its name, while the
    // profit is summed without it.
    EXPECT_DOUBLE_EQ(reports::get_profit_all_time().revenue, 28.0) << "profit keeps the item";
}

// Invoices are usually written in time order, so a period's invoices have
// neighbouring ids; imported or restored histories need not. Each layout puts
// invoices from before the period (and a voided one) among the period's own,
// and the rankings must count exactly the period's active items either way.
TEST_F(Reports, RankingsCountThePeriodsItemsWhereverItsInvoicesSitAmongOthers) {
    core::clock::FixedClock clock(utc("2026-05-20 12:00:00"));
    const long long tea = product("Tea", 1, 2, 1000);
    const long long rice = product("Rice", 3, 5, 1000);
    const long long oil = product("Oil", 4, 6, 1000);
    struct Layout {
        const char* name;
        int older_first;   // invoices from before the period, written first
        int every;         // after every this many of the period's invoices...
        int older_between; // ...this many from before the period
    };
    // With 30 invoices in the period these give 3, 6 and 120 older ones: the second adds one after
    // every fifth, the third four after each.
    const Layout layouts[] = {
        {"the period's invoices one after another", 3, 0, 0},
        {"a few older invoices among them", 0, 5, 1},
        {"spread among many older invoices", 0, 1, 4},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        // Items and sales refer to invoices, so they go first. Tea, rice and oil stay for the next
        // layout; only the product called Gone is made again.
        run("DELETE FROM invoice_items");
        run("DELETE FROM sales");
        run("DELETE FROM invoices");
        // Sold in the period, deleted since: its items drop out.
        const long long gone = product("Gone", 1, 2, 1000);
        // Runs through the whole layout, since the expected oil units at the end depend on how
        // many older invoices were written.
        int older = 0;
        const auto write_older = [&](int count) {
            for (int k = 0; k < count; ++k, ++older) {
                invoice("2026-03-01 10:00:00", {{oil, 40, 6, 4}});
            }
        };
        write_older(layout.older_first);
        for (int i = 0; i < 30; ++i) {
            // The day runs from 10 to 19 and so has two digits without padding, which keeps the
            // timestamps in the form that sorts correctly as text.
            const std::string at = "2026-05-" + std::to_string(10 + i % 10) + " 10:00:00";
            std::vector<Line> lines = {{tea, 1, 2, 1}};
            // True for ten of the thirty invoices, which gives 20 rice beside the 30 tea.
            if (i % 3 == 0) {
                lines.push_back({rice, 2, 5, 3});
            }
            // 50 units would lead the ranking, so an item whose product is gone cannot slip in
            // unnoticed.
            if (i == 7) {
                lines.push_back({gone, 50, 2, 1});
            }
            invoice(at, lines);
            // With 100 oil this voided invoice would come out on top if its status were ignored.
            if (i == 15) {
                invoice(at, {{oil, 100, 6, 4}}, 0.0, "VOIDED");
            }
            if (layout.every > 0 && (i + 1) % layout.every == 0) {
                write_older(layout.older_between);
            }
        }
        {
            db::DatabaseManager db;
            db::execute_script(db.connection(), "PRAGMA foreign_keys = OFF");
            db.execute_query("DELETE FROM products WHERE id = ?", {gone});
        }

        // The month starts on 20 April, well after the older invoices of 1 March, so no oil may
        // show up in the next checks.
        const auto month = reports::since_utc("month");
        EXPECT_EQ(names(reports::get_best_selling_products(month)), (std::vector<std::string>{"Tea:30", "Rice:20"}));
        // Rice leads with 20 × 5 = 100 over tea with 60, the reverse of the order by units.
        const auto top = reports::get_top_revenue_products(month);
        ASSERT_EQ(top.size(), 2u);
        EXPECT_EQ(top[0].product_name, "Rice");
        EXPECT_DOUBLE_EQ(top[0].revenue, 100.0);
        EXPECT_EQ(top[1].product_name, "Tea");
        EXPECT_DOUBLE_EQ(top[1].revenue, 30.0 * 2);
        const auto full = reports::get_best_sellers_full(month);
        ASSERT_EQ(full.size(), 2u);
        EXPECT_EQ(full[0].product_name, "Tea");
        EXPECT_EQ(full[0].units_sold, 30);
        // Tea earns 30 × (2 - 1), and rice below 20 × (5 - 3) = 40.
        EXPECT_DOUBLE_EQ(full[0].profit, 30.0);
        EXPECT_EQ(full[1].product_name, "Rice");
        EXPECT_DOUBLE_EQ(full[1].revenue, 100.0);
        EXPECT_DOUBLE_EQ(full[1].profit, 40.0);
        // Only the upper bound: the older invoices alone; then all of them.
        const std::string oil_units = "Oil:" + std::to_string(40 * older);
        // Each older invoice holds 40 oil, so the layouts expect 120, 240 and 4800. Even the
        // smallest is above the 30 tea, which puts oil first in the unbounded ranking too.
        EXPECT_EQ(names(reports::get_best_selling_products(std::nullopt, "2026-04-01 00:00:00")),
                  std::vector<std::string>{oil_units});
        EXPECT_EQ(names(reports::get_best_selling_products(std::nullopt)),
                  (std::vector<std::string>{oil_units, "Tea:30", "Rice:20"}));
    }
}

TEST_F(Reports, MarginRoundsHalvesToEvenAndIsZeroWithoutRevenue) {
    core::clock::FixedClock clock(utc("2026-05-20 12:00:00"));
    const long long p = product("Pen", 1, 2, 100);
    // Profit 1 on revenue 800: exactly 0.125 %.
    invoice("2026-05-20 08:00:00", {{p, 800, 1, 0.99875}});
    // The cost is 800 × 0.99875 = 799. The margin of 0.125 lies halfway between 0.12 and 0.13, and
    // the even last digit wins; rounding halves up would give 0.13.
    EXPECT_DOUBLE_EQ(reports::get_profit_today().gross_margin, 0.12);
    const long long free_item = product("Sample", 1, 0, 100);
    // Takes the first sale out, so the free item is the only one counted and revenue is really
    // zero.
    run("UPDATE invoices SET status = 'VOIDED'");
    invoice("2026-05-20 09:00:00", {{free_item, 2, 0, 1.5}});
    const reports::ProfitStats stats = reports::get_profit_today();
    EXPECT_DOUBLE_EQ(stats.revenue, 0.0);
    // Two given away at a cost of 1.5 each. The loss is reported as it is, but the margin stays 0
    // because there is no revenue to divide by.
    EXPECT_DOUBLE_EQ(stats.gross_profit, -3.0);
    EXPECT_EQ(stats.gross_margin, 0.0);
}

TEST_F(Reports, LowStockListsOrderByQuantityThenCodePoint) {
    product("apple", 1, 2, 2);
    product("Zebra", 1, 2, 2);
    product("Mango", 1, 2, 0);
    product("Archived", 1, 2, 0, true);
    product("Plenty", 1, 2, 50);
    // Mango has the lowest quantity. Zebra and apple tie at 2, and capital Z comes before small a
    // by code point; apple was inserted first, so neither id order nor an order that ignores case
    // would give this result.
    const auto low = reports::get_low_stock_products(2);
    std::vector<std::string> order;
    for (const auto& e : low) {
        order.push_back(e.product_name);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"Mango", "Zebra", "apple"}));
    EXPECT_EQ(reports::get_low_stock_products(0).size(), 1u);
    // Plenty with exactly 50 now counts as low. The list, the count and the dashboard list are
    // called without a threshold and must agree on the new setting; the archived product stays out
    // of all three.
    core::config::set_low_stock_threshold(std::string("50"));
    EXPECT_EQ(reports::get_low_stock_products().size(), 4u);
    EXPECT_EQ(reports::get_low_stock_count(), 4);
    EXPECT_EQ(core::dashboard_queries::db_get_low_stock_items().size(), 4u);
}

TEST_F(Reports, DashboardRecentSalesKeepLinesWithoutInvoiceOrProductAndSkipVoided) {
    core::clock::FixedClock clock(utc("2026-05-20 12:00:00"));
    const long long p = product("Tea", 1, 2, 10);
    const long long gone = product("Gone", 1, 2, 10);
    invoice("2026-05-20 08:00:00", {{p, 1, 2, 1}});
    invoice("2026-05-20 09:00:00", {{p, 2, 2, 1}}, 0.0, "VOIDED");
    legacy_sale(gone, 3, 6.0, "2026-05-20 10:00:00");
    {
        db::DatabaseManager db;
        // With foreign keys on, the sales line would stand in the way of this delete. The setting
        // holds for this connection only.
        db::execute_script(db.connection(), "PRAGMA foreign_keys = OFF");
        db.execute_query("DELETE FROM products WHERE id = ?", {gone});
    }
    const auto lines = core::dashboard_queries::db_get_recent_sales(6);
    ASSERT_EQ(lines.size(), 2u);
    // The newest line comes first, and it has neither invoice nor product. Both are returned as
    // empty values, so a missing partner row does not drop the sale.
    EXPECT_EQ(lines[0].invoice_id, std::nullopt);
    EXPECT_EQ(lines[0].product_name, std::nullopt);
    EXPECT_EQ(lines[0].quantity_sold, 3);
    EXPECT_EQ(lines[1].product_name, std::optional<std::string>("Tea"));
    EXPECT_EQ(lines[1].sold_at, std::optional<std::string>("2026-05-20 08:00:00"));
    EXPECT_EQ(core::dashboard_queries::db_get_recent_sales(1).size(), 1u);
}

// The reading the Dashboard makes while the program starts is the three
// reads it would otherwise make one by one.
TEST_F(Reports, DashboardReadingMatchesItsPartsReadAlone) {
    core::clock::FixedClock clock(utc("2026-05-20 12:00:00"));
    core::config::set_low_stock_threshold(std::string("3"));
    const long long tea = product("Tea", 1, 2, 2);
    product("Rice", 1, 2, 0);
    product("Salt", 1, 2, 3);
    product("Plenty", 1, 2, 50);
    invoice("2026-05-20 08:00:00", {{tea, 1, 2, 1}});
    invoice("2026-05-20 09:00:00", {{tea, 2, 2, 1}}, 0.0, "VOIDED");
    legacy_sale(tea, 3, 6.0, "2026-05-20 10:00:00");

    namespace dq = core::dashboard_queries;
    // At most two low stock entries and six recent sales.
    const dq::DashboardReading reading = dq::db_read_dashboard(2, 6);
    EXPECT_EQ(reading.stats, dq::db_get_dashboard_stats());
    // Rice with 0, tea with 2 and salt with 3 are within the level of 3. The figure counts all of
    // them, although the page below holds only two.
    EXPECT_EQ(reading.stats.low_stock_count, 3);
    EXPECT_EQ(reading.low_stock_threshold, 3);
    const auto names = [](const std::vector<dq::LowStockItem>& items) {
        std::vector<std::string> out;
        for (const auto& item : items) {
            out.push_back(item.product_name);
        }
        return out;
    };
    // Only the first page, in the list's order.
    EXPECT_EQ(names(reading.low_stock), (std::vector<std::string>{"Rice", "Tea"}));
    EXPECT_EQ(names(reading.low_stock), names(dq::db_get_low_stock_page(3, std::nullopt, 2)));
    const auto recent = dq::db_get_recent_sales(6);
    // Sizes are compared first, because the loop indexes both lists. Two lines are left of three,
    // as the voided sale is skipped.
    ASSERT_EQ(reading.recent.size(), recent.size());
    ASSERT_EQ(recent.size(), 2u);
    for (std::size_t i = 0; i < recent.size(); ++i) {
        EXPECT_EQ(reading.recent[i].id, recent[i].id);
        EXPECT_EQ(reading.recent[i].quantity_sold, recent[i].quantity_sold);
    }
}

TEST_F(Reports, ReportFunctionsThrowAndTheDashboardLogsWhenTheDatabaseFails) {
    // A folder where the database file should be: no connection can open it.
    std::filesystem::create_directories(dir_.path() / "inventory.db");
    EXPECT_THROW(reports::get_revenue_month(), std::exception);
    EXPECT_THROW(reports::get_best_selling_products(std::nullopt), std::exception);
    EXPECT_THROW(reports::get_full_report("all"), std::exception);

    // Attached only after the report functions have thrown, to the logger of the dashboard
    // queries, so the messages collected are those of the calls that follow.
    auto sink = std::make_shared<MessageSink>();
    auto logger = core::applog::get("records.dashboard_queries");
    logger->sinks().push_back(sink);
    // Unlike the report functions, the dashboard calls do not throw: they log the failure and
    // return empty results, here a default DashboardStats.
    EXPECT_EQ(core::dashboard_queries::db_get_dashboard_stats(), core::dashboard_queries::DashboardStats{});
    EXPECT_TRUE(core::dashboard_queries::db_get_low_stock_items(5).empty());
    EXPECT_TRUE(core::dashboard_queries::db_get_recent_sales().empty());
    // The reading of all three on one connection fails as each part would.
    const auto reading = core::dashboard_queries::db_read_dashboard(10, 6);
    EXPECT_EQ(reading.stats, core::dashboard_queries::DashboardStats{});
    EXPECT_TRUE(reading.low_stock.empty());
    EXPECT_TRUE(reading.recent.empty());
    // Removed before the assertions below, so a failing ASSERT cannot leave the sink in the logger
    // for later tests.
    logger->sinks().erase(std::remove(logger->sinks().begin(), logger->sinks().end(), sink), logger->sinks().end());
    const auto messages = sink->messages();
    // The first three messages come from the separate calls, the last three from the combined
    // reading, which must report under the same names and in the same order.
    const std::vector<std::string> functions = {"db_get_dashboard_stats", "db_get_low_stock_items",
                                                "db_get_recent_sales",    "db_get_dashboard_stats",
                                                "db_get_low_stock_items", "db_get_recent_sales"};
    ASSERT_EQ(messages.size(), functions.size());
    for (size_t i = 0; i < functions.size(); ++i) {
        // rfind with start position 0 can match only at the beginning, so this checks the prefix
        // and leaves the rest of the message open.
        EXPECT_EQ(messages[i].rfind("[Dashboard] ERROR in " + functions[i] + ": ", 0), 0u) << messages[i];
    }
}

// ---- Plans ----

// Every statement that filters by period reaches sales and invoices through
// an index range, never by reading a whole table.
TEST_F(Reports, PeriodQueriesReadSalesAndInvoicesThroughIndexes) {
    core::clock::FixedClock clock(utc("2026-05-20 12:00:00"));
    const long long p = product("Tea", 1, 2, 1000);
    for (int day = 1; day <= 20; ++day) {
        // Days below 10 get a leading zero; as text "2026-05-9" would sort after "2026-05-10" and
        // fall on the wrong side of a bound.
        const std::string at = "2026-05-" + std::string(day < 10 ? "0" : "") + std::to_string(day) + " 10:00:00";
        // Days 7 and 14 are voided, so the statements meet both statuses.
        invoice(at, {{p, 1, 2, 1}}, 0.0, day % 7 == 0 ? "VOIDED" : "ACTIVE");
        legacy_sale(p, 1, 2.0, at);
    }
    db::DatabaseManager db;
    // The names sales and invoices go by in the statements.
    const std::vector<std::string> tables = {"sales", "invoices", "s", "i", "v", "v_inv"};
    // The first shape has a lower bound only, the second has both. Their SQL can differ, so each
    // is planned separately.
    const core::reports_sql::Shape shapes[] = {{true, false}, {true, true}};
    for (const core::reports_sql::Shape& shape : shapes) {
        for (const auto& query : core::reports_sql::period_queries(shape)) {
            SCOPED_TRACE(query.name + (shape.until ? " with both bounds" : " with a lower bound"));
            db::Params::Named params{
                {"since", std::string("2026-05-10 00:00:00")}, {"limit", 10}, {"lo", 3}, {"hi", 12}};
            if (shape.until) {
                params.emplace("until", std::string("2026-05-15 00:00:00"));
            }
            // EXPLAIN QUERY PLAN returns SQLite's plan as rows without running the statement; the
            // detail column says how each table is read.
            const auto plan = db.fetch_all("EXPLAIN QUERY PLAN " + query.sql, db::Params(params));
            bool searched = false;
            for (const db::Row& row : plan) {
                const std::string detail = row.text("detail");
                for (const std::string& table : tables) {
                    const std::string scan = "SCAN " + table;
                    // Matches the whole name or the name followed by a space, so "SCAN s" does not
                    // catch "SCAN sales". A scan that walks a whole index also begins this way and
                    // is refused as well.
                    EXPECT_FALSE(detail == scan || detail.rfind(scan + " ", 0) == 0) << detail;
                }
                // At least one step must be a search through an index. A lookup by rowid reads
                // "USING INTEGER PRIMARY KEY" and does not satisfy this.
                searched = searched || (detail.rfind("SEARCH ", 0) == 0 && detail.find(" INDEX ") != std::string::npos);
            }
            EXPECT_TRUE(searched);
            // The statement runs with these bounds too.
            EXPECT_NO_THROW(db.fetch_all(query.sql, db::Params(params)));
        }
    }
}

} // namespace
