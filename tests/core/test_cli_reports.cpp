/*
 * Checks the demo-data, report and customer commands by running them in child processes and then
 * reading the same database from this process. The demo data is judged by SQL that looks for rows
 * breaking a rule, so it can be random in content yet strict in bookkeeping. Reports are compared
 * with the library's own figures on that data, and custom periods with known UTC bounds. The
 * fixture ties both sides together through one temporary folder and a schema flag that is reset
 * around each test.
 */
#include <cmath>
#include <map>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli_runner.h"
#include "records/reports_db.h"
#include "storage/db_manager.h"
#include "storage/time_utils.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace tallyrook;
namespace db = core::db;
using tallyrook::test::run_cli;
using tallyrook::test::TempDataDir;

namespace {

// The folder is shared with the child processes; the schema flag of this
// process must not assume the file the children made.
class CliReports : public ::testing::Test {
protected:
    // The reset is done on both sides of a test, so neither an earlier test nor a later one shares
    // this process's idea of which database is ready.
    void SetUp() override { db::reset_schema_cache(); }
    void TearDown() override { db::reset_schema_cache(); }

    // Opens a manager for one query only, so none is held while a child process runs. The result
    // is dereferenced without a check, so the query must yield a row; an aggregate such as COUNT
    // or MAX does so even on an empty table.
    long long scalar(const std::string& sql, const db::Params& params = {}) {
        db::DatabaseManager db;
        return db.fetch_one(sql, params)->integer(0);
    }

    TempDataDir dir_;
};

// ---- demo-data ----

TEST_F(CliReports, DemoDataKeepsEveryRuleOfTheSaleAndVoidTransactions) {
    // The seed is fixed so that a failure can be repeated with the same arguments.
    const auto r = run_cli({"demo-data", "--products", "60", "--customers", "15", "--invoices", "400", "--days", "20",
                            "--seed", "3"},
                           dir_.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Invoices:          400"), std::string::npos) << r.out;

    EXPECT_EQ(scalar("SELECT COUNT(*) FROM products"), 60);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM customers"), 15);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM invoices"), 400);
    // Each invoice has 1 to 6 lines, each line its sales row.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM invoices i WHERE (SELECT COUNT(*) FROM invoice_items ii "
                     "WHERE ii.invoice_id = i.id) NOT BETWEEN 1 AND 6"),
              0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM invoice_items"), scalar("SELECT COUNT(*) FROM sales"));
    // Equal counts alone could hide a wrong pairing. This adds that each invoice line has a sales
    // row with the same product, quantity, price and time.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM invoice_items ii JOIN invoices i ON i.id = ii.invoice_id WHERE NOT EXISTS "
                     "(SELECT 1 FROM sales s WHERE s.invoice_id = ii.invoice_id AND s.product_id = ii.product_id "
                     "AND s.quantity_sold = ii.quantity AND s.total_price = ii.subtotal AND s.sold_at = i.created_at)"),
              0);
    // Totals: line subtotals plus the delivery charge.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM invoices i WHERE ABS(i.total_amount - i.delivery_charge - "
                     "(SELECT SUM(subtotal) FROM invoice_items WHERE invoice_id = i.id)) > 0.005"),
              0);
    EXPECT_GT(scalar("SELECT COUNT(*) FROM invoices WHERE delivery_charge > 0"), 0);
    EXPECT_GT(scalar("SELECT COUNT(*) FROM invoices WHERE customer_id IS NOT NULL"), 0);
    EXPECT_GT(scalar("SELECT COUNT(*) FROM invoices WHERE customer_id IS NULL AND customer_name = 'Walk-in Customer'"),
              0);
    // The cost of a line is the buying price (unchanged since).
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM invoice_items ii JOIN products p ON p.id = ii.product_id "
                     "WHERE ii.unit_cost != p.buying_price"),
              0);
    // English and Bengali names.
    EXPECT_GT(scalar("SELECT COUNT(*) FROM products WHERE product_name GLOB '*[A-Za-z]*'"), 0);
    EXPECT_GT(scalar("SELECT COUNT(*) FROM products WHERE product_name LIKE '%' || char(2495) || '%' "
                     "OR product_name LIKE '%' || char(2494) || '%'"),
              0);
    // Numbers: "INV-" + the local date of the sale + "-" + id.
    {
        // The braces close this manager at the end of the block, before further queries open their
        // own.
        db::DatabaseManager db;
        for (const db::Row& row : db.fetch_all("SELECT id, invoice_number, created_at FROM invoices")) {
            const auto at = core::time_utils::parse_utc(row.text("created_at"));
            ASSERT_TRUE(at.has_value());
            // The time is stored in UTC, but the number uses the local date. A sale at 20:00 UTC
            // on 4 January falls on the 5th in Dhaka, so the zone of this process has to match
            // that of the child.
            EXPECT_EQ(row.text("invoice_number"), "INV-" + core::time_utils::local_compact_date(*at) + "-" +
                                                      std::to_string(row.integer("id")));
        }
    }
    // Stock: the history of each product adds up to its quantity, never dips
    // below zero, and the last row ends where the product stands.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM products p WHERE p.quantity != "
                     "(SELECT SUM(change_amount) FROM inventory_history h WHERE h.product_id = p.id)"),
              0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM products p WHERE p.quantity != (SELECT new_quantity FROM "
                     "inventory_history h WHERE h.product_id = p.id ORDER BY created_at DESC, id DESC LIMIT 1)"),
              0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM inventory_history WHERE new_quantity < 0 OR "
                     "change_amount != new_quantity - old_quantity"),
              0);
    // The rows of a product must form an unbroken chain: each old quantity equals the new quantity
    // of the row before, as in 0 to 10 and then 10 to 7. COALESCE supplies the 0 for the first
    // row, and the id settles the order of rows with the same time.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM inventory_history h WHERE h.old_quantity != COALESCE((SELECT "
                     "h2.new_quantity FROM inventory_history h2 WHERE h2.product_id = h.product_id AND "
                     "(h2.created_at < h.created_at OR (h2.created_at = h.created_at AND h2.id < h.id)) "
                     "ORDER BY h2.created_at DESC, h2.id DESC LIMIT 1), 0)"),
              0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM inventory_history WHERE change_type = 'SALE'"),
              scalar("SELECT COUNT(*) FROM invoice_items"));
    // Stock leaves at the moment of the sale, so the history row and its invoice must carry the
    // same time.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM inventory_history h JOIN invoices i ON i.invoice_number = h.reference_id "
                     "WHERE h.change_type = 'SALE' AND h.created_at != i.created_at"),
              0);
    // Voids: returned stock row by row, after the sale, with the reason.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM inventory_history WHERE change_type = 'VOID'"),
              scalar("SELECT COUNT(*) FROM invoice_items ii JOIN invoices i ON i.id = ii.invoice_id "
                     "WHERE i.status = 'VOIDED'"));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM invoices WHERE status = 'VOIDED' AND (voided_at IS NULL OR "
                     "voided_at < created_at OR void_reason IS NULL OR void_reason = '')"),
              0);
    // The history row takes its time from voided_at and its note from the stored reason, so the
    // two tables cannot tell different stories.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM inventory_history h JOIN invoices i ON i.invoice_number = h.reference_id "
                     "WHERE h.change_type = 'VOID' AND (i.status != 'VOIDED' OR h.created_at != i.voided_at "
                     "OR h.notes != 'Invoice voided: ' || i.void_reason)"),
              0);

    // A folder that already has shop data is refused with status 1, so sample rows are not mixed
    // into it. The product count afterwards must still be 60.
    const auto again = run_cli({"demo-data", "--products", "5", "--invoices", "5"}, dir_.path());
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("already holds shop data"), std::string::npos) << again.err;
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM products"), 60);
}

TEST_F(CliReports, DemoDataWithoutCustomersStillVoidsAndBalancesStock) {
    // Enough invoices that the default rate voids some of them.
    const auto r = run_cli({"demo-data", "--products", "8", "--customers", "0", "--invoices", "3000", "--days", "2"},
                           dir_.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_GT(scalar("SELECT COUNT(*) FROM invoices WHERE status = 'VOIDED'"), 0);
    // With no customers to choose from, the generator must leave each invoice unlinked instead of
    // pointing to a customer that does not exist.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM invoices WHERE customer_id IS NOT NULL"), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM products p WHERE p.quantity != "
                     "(SELECT SUM(change_amount) FROM inventory_history h WHERE h.product_id = p.id)"),
              0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM inventory_history WHERE new_quantity < 0"), 0);
}

// ---- report ----

TEST_F(CliReports, ReportJsonIsTheFullReportRecordWithItsKeys) {
    ASSERT_EQ(run_cli({"demo-data", "--products", "40", "--customers", "10", "--invoices", "300", "--days", "90"},
                      dir_.path())
                  .status,
              0);
    const auto r = run_cli({"report", "--period", "all", "--json"}, dir_.path());
    ASSERT_EQ(r.status, 0) << r.err;
    // ordered_json keeps the keys in the order they were printed, while the plain json type sorts
    // them. The comparison below therefore fixes the order of the keys as well as their names.
    const auto j = nlohmann::ordered_json::parse(r.out);
    std::vector<std::string> keys;
    for (const auto& [key, value] : j.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "revenue_today", "revenue_week", "revenue_month", "revenue_all_time", "invoices_today",
                        "invoices_week", "invoices_month", "invoices_all_time", "products_today", "products_month",
                        "low_stock_count", "profit_today", "profit_month", "profit_all_time", "inv_cost",
                        "inv_potential", "inv_profit", "period_profit", "best_sellers", "top_revenue", "low_stock",
                        "recent_sales", "filter_key", "filter_since", "filter_until"}));
    EXPECT_EQ(j["filter_key"], "all");
    // The period "all" has no lower bound, which is written as null, not as an empty text or an
    // early date.
    EXPECT_TRUE(j["filter_since"].is_null());
    // The lists are read at index 0 from here on, and indexing an empty array in a const json
    // value is undefined, so the test has to stop if nothing was sold.
    ASSERT_FALSE(j["best_sellers"].empty());
    EXPECT_TRUE(j["best_sellers"][0].contains("product_name"));
    EXPECT_TRUE(j["best_sellers"][0].contains("qty_sold"));
    EXPECT_TRUE(j["top_revenue"][0].contains("revenue"));
    // The list of recent sales stops at 50, although 300 invoices were generated.
    EXPECT_EQ(j["recent_sales"].size(), 50u);
    for (const char* key : {"invoice_number", "customer_name", "created_at", "total_amount"}) {
        EXPECT_TRUE(j["recent_sales"][0].contains(key)) << key;
    }
    for (const char* key : {"revenue", "cogs", "gross_profit", "gross_margin"}) {
        EXPECT_TRUE(j["period_profit"].contains(key)) << key;
    }

    // The same figures as the library gives on the same data.
    const auto report = core::reports_db::get_full_report("all");
    // Only figures that do not depend on the current day are compared. The child and this process
    // compute them at different moments, so a "today" value could differ if midnight fell in
    // between.
    EXPECT_DOUBLE_EQ(j["revenue_all_time"].get<double>(), report.revenue_all_time);
    EXPECT_EQ(j["invoices_all_time"].get<long long>(), report.invoices_all_time);
    EXPECT_DOUBLE_EQ(j["profit_all_time"].get<double>(), report.profit_all_time);
    EXPECT_DOUBLE_EQ(j["period_profit"]["revenue"].get<double>(), report.period_profit.revenue);
    EXPECT_DOUBLE_EQ(j["inv_cost"].get<double>(), report.inv_cost);
    EXPECT_EQ(j["low_stock"].size(), report.low_stock.size());
    EXPECT_EQ(j["best_sellers"][0]["product_name"], report.best_sellers[0].product_name);

    // Without --period the report covers all time, and its best seller must be the one the library
    // puts first.
    const auto text = run_cli({"report"}, dir_.path());
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("Period: All Time"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("Best sellers (units)\n  1. " + report.best_sellers[0].product_name), std::string::npos);
}

TEST_F(CliReports, CustomPeriodRunsFromLocalMidnightToTheLastSecondOfTheEndDay) {
    {
        // The program inherits the zone: Dhaka's midnight is 18:00 UTC the day before.
        test::ScopedZone zone("Asia/Dhaka");
        const auto r = run_cli({"report", "--period", "custom", "--from", "2026-01-05", "--to", "2026-01-06", "--json"},
                               dir_.path());
        ASSERT_EQ(r.status, 0) << r.err;
        const auto j = nlohmann::json::parse(r.out);
        EXPECT_EQ(j["filter_key"], "custom");
        EXPECT_EQ(j["filter_since"], "2026-01-04 18:00:00");
        // Dhaka is 6 hours ahead of UTC, so 23:59:59 on the 6th becomes 17:59:59 UTC on the same
        // day. The end day is thus covered in full.
        EXPECT_EQ(j["filter_until"], "2026-01-06 17:59:59");
    }
    struct Case {
        const char* from;
        const char* to;
        const char* since;
        const char* until;
    };
    // Years far from today, in UTC; other zones are the resolver's own tests.
    test::ScopedZone utc("UTC");
    // A signed 64-bit count of nanoseconds from 1970 reaches only from 1677 to 2262. The years 1,
    // 2300 and 9999 lie outside that range and must still come back unchanged.
    const Case cases[] = {
        {"2026-01-05", "2026-01-06", "2026-01-05 00:00:00", "2026-01-06 23:59:59"},
        {"2026-01-01", "2300-01-01", "2026-01-01 00:00:00", "2300-01-01 23:59:59"},
        {"0001-01-01", "9999-12-31", "0001-01-01 00:00:00", "9999-12-31 23:59:59"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        const auto r = run_cli({"report", "--period", "custom", "--from", c.from, "--to", c.to, "--json"}, dir_.path());
        ASSERT_EQ(r.status, 0) << r.err;
        const auto j = nlohmann::json::parse(r.out);
        EXPECT_EQ(j["filter_key"], "custom");
        EXPECT_EQ(j["filter_since"], c.since);
        EXPECT_EQ(j["filter_until"], c.until);
    }
    const auto text = run_cli({"report", "--period", "custom", "--from", "2026-01-01", "--to", "2300-01-01"}, dir_.path());
    ASSERT_EQ(text.status, 0) << text.err;
    // The text form prints the dates as typed and, below them, the UTC bounds that were used, so a
    // reader can see how the zone was applied.
    EXPECT_NE(text.out.find("Period: Custom: 2026-01-01 to 2300-01-01\n"
                            "Bounds (UTC): 2026-01-01 00:00:00 .. 2300-01-01 23:59:59\n"),
              std::string::npos)
        << text.out;
}

TEST_F(CliReports, BadReportUsageExitsWithTwo) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // 2026-02-30 has the right shape but is no real day, so it is refused as a date. The order
    // check accepts equal dates, and --from with another period is an error instead of being
    // ignored.
    const Case cases[] = {
        {{"report", "--period", "fortnight"}, "--period must be one of"},
        {{"report", "--period", "custom", "--from", "2026-01-05"}, "needs --from"},
        {{"report", "--period", "custom", "--from", "2026-02-30", "--to", "2026-03-01"},
         "Invalid start date. Use YYYY-MM-DD."},
        {{"report", "--period", "custom", "--from", "2026-01-05", "--to", "5/1/2026"},
         "Invalid end date. Use YYYY-MM-DD."},
        {{"report", "--period", "custom", "--from", "2026-01-06", "--to", "2026-01-05"},
         "Start date must be on or before end date."},
        {{"report", "--period", "month", "--from", "2026-01-05"}, "--from and --to go with --period custom"},
        {{"demo-data", "--products", "many"}, "--products must be a whole number"},
        {{"customer", "show"}, "customer show takes one CUSTOMER_ID"},
        {{"customer", "frobnicate"}, "unknown customer command"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const auto r = run_cli(c.args, dir_.path());
        EXPECT_EQ(r.status, 2);
        // Only part of the message is looked for, as stderr may hold more text around it.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

// ---- customer ----

TEST_F(CliReports, CustomerVerbsFollowTheRulesOfTheCustomersPage) {
    // Outer spaces of the name are trimmed and the e-mail is put in lower case before the record
    // is printed; the address that was not given comes back as null.
    auto r = run_cli({"customer", "add", "--name", " Corner Store ", "--phone", "01700-000000", "--email",
                      "Shop@Example.com", "--json"},
                     dir_.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const auto added = nlohmann::json::parse(r.out);
    const long long id = added["id"].get<long long>();
    EXPECT_EQ(added["name"], "Corner Store");
    EXPECT_EQ(added["email"], "shop@example.com");
    EXPECT_TRUE(added["address"].is_null());

    r = run_cli({"customer", "add", "--name", "Someone", "--phone", "01700 000000"}, dir_.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "A matching customer already exists:\n\nCorner Store\n\nPlease edit the existing customer instead.\n");

    // Only the address is given. The later "customer show" confirms that it was changed and that
    // the phone was left alone.
    r = run_cli({"customer", "edit", std::to_string(id), "--address", "Mirpur"}, dir_.path());
    ASSERT_EQ(r.status, 0) << r.err;
    {
        // The invoices are inserted directly to get fixed dates and one voided sale without
        // setting up products and stock. The block ends before the next command so that this
        // manager is closed by then.
        db::DatabaseManager db;
        db.execute_query("INSERT INTO invoices (invoice_number, customer_name, total_amount, created_at, customer_id) "
                         "VALUES ('INV-1', 'Corner Store', 120.5, '2026-01-05 10:00:00', ?)",
                         {id});
        db.execute_query("INSERT INTO invoices (invoice_number, customer_name, total_amount, created_at, customer_id, "
                         "status) VALUES ('INV-2', 'Corner Store', 99, '2026-01-06 10:00:00', ?, 'VOIDED')",
                         {id});
    }
    r = run_cli({"customer", "show", std::to_string(id), "--json"}, dir_.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const auto shown = nlohmann::json::parse(r.out);
    EXPECT_EQ(shown["address"], "Mirpur");
    EXPECT_EQ(shown["phone"], "01700-000000") << "options not given keep their values";
    // The voided invoice of 99 counts neither as an order nor as spending, so one order and 120.5
    // remain. It still appears in the invoice list, which starts with the newest.
    EXPECT_EQ(shown["stats"]["total_orders"], 1);
    EXPECT_DOUBLE_EQ(shown["stats"]["lifetime_spend"].get<double>(), 120.5);
    ASSERT_EQ(shown["invoices"].size(), 2u);
    EXPECT_EQ(shown["invoices"][0]["status"], "VOIDED");

    // A customer with invoices cannot be deleted, because the invoices point to that row; the
    // message offers archiving instead.
    r = run_cli({"customer", "delete", std::to_string(id)}, dir_.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("archive it instead"), std::string::npos) << r.err;

    // Archiving takes the customer out of the normal list without losing the record. It is then
    // found with --archived, where "corn" matches part of the name in any case, and "restore"
    // brings it back.
    ASSERT_EQ(run_cli({"customer", "archive", std::to_string(id)}, dir_.path()).status, 0);
    r = run_cli({"customer", "list", "--json"}, dir_.path());
    EXPECT_EQ(nlohmann::json::parse(r.out).size(), 0u);
    r = run_cli({"customer", "list", "--archived", "--search", "corn"}, dir_.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(std::to_string(id) + "\tCorner Store\t01700-000000\tshop@example.com\t1\t"), std::string::npos)
        << r.out;
    ASSERT_EQ(run_cli({"customer", "restore", std::to_string(id)}, dir_.path()).status, 0);
    EXPECT_EQ(nlohmann::json::parse(run_cli({"customer", "list", "--json"}, dir_.path()).out).size(), 1u);

    r = run_cli({"customer", "add", "--name", "Walk-by"}, dir_.path());
    ASSERT_EQ(r.status, 0) << r.err;
    // The new customer has the highest id, so it is read from the database instead of being picked
    // out of the printed text.
    const long long other = scalar("SELECT MAX(id) FROM customers");
    // This customer has no invoices, so the deletion that was refused above goes through here.
    r = run_cli({"customer", "delete", std::to_string(other)}, dir_.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM customers"), 1);

    // The id is well formed but unknown, which gives status 1; leaving it out altogether is wrong
    // usage and gives 2.
    r = run_cli({"customer", "show", "999"}, dir_.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Customer #999 does not exist."), std::string::npos) << r.err;
}

} // namespace
