/*
 * Checks how the inventory history is read, filtered, summed up and exported, under a pinned clock
 * and time zone. Rows go in by SQL with chosen UTC times and come back through the history
 * queries, so the cases can place them a second either side of local midnight. The export tests
 * pass the fetched rows to the CSV and PDF writers, then read the finished files back. Stored
 * times and range bounds are UTC, while the exports and the start of today follow local time.
 */
#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "documents/csv.h"
#include "documents/history_export.h"
#include "pdf_reader.h"
#include "records/history_db.h"
#include "records/inventory_logger.h"
#include "storage/clock.h"
#include "storage/db_manager.h"
#include "log_capture.h"
#include "records_fixture.h"
#include "test_support.h"

using namespace tallyrook;
namespace db = core::db;
namespace history_db = core::history_db;
namespace history_export = core::history_export;
using history_db::InventoryChange;

namespace {

// A query with only the conditions a case names.
struct Query {
    history_db::HistoryQuery q;
    // Each setter returns the object itself, so the calls chain on a temporary. The case must copy
    // q out in the same expression, because the temporary ends with it.
    Query& type(std::string value) {
        q.change_type = std::move(value);
        return *this;
    }
    Query& from(std::string value) {
        q.date_from = std::move(value);
        return *this;
    }
    Query& to(std::string value) {
        q.date_to = std::move(value);
        return *this;
    }
    Query& search(std::string value) {
        q.search = std::move(value);
        return *this;
    }
    Query& limit(long long value) {
        q.limit = value;
        return *this;
    }
};

// timegm reads the fields as UTC, whereas mktime would apply the zone that the fixture sets and
// shift the result by six hours.
core::clock::TimePoint utc(const std::string& text) {
    std::tm tm{};
    strptime(text.c_str(), "%Y-%m-%d %H:%M:%S", &tm);
    return core::clock::TimePoint(std::chrono::seconds(timegm(&tm)));
}

// The audit trail of a shop in Dhaka (UTC+6); "now" is 00:30 local time on
// 20 May 2026, so today began at 18:00 UTC on 19 May.
class History : public test::RecordsTest {
protected:
    // A row as log_inventory_change writes it, at a chosen UTC time and with
    // any stored type (older versions wrote types outside today's list).
    long long row(const std::string& at, long long product_id, const std::string& name, long long old_qty,
                  long long new_qty, const std::string& type, std::optional<std::string> reference = std::nullopt,
                  std::optional<std::string> notes = std::nullopt) {
        // The change is worked out from the two quantities, so a row cannot contradict itself; a
        // missing reference or note is stored as NULL.
        return exec("INSERT INTO inventory_history (product_id, product_name, old_quantity, new_quantity, "
                    "change_amount, change_type, reference_id, notes, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                    {product_id, name, old_qty, new_qty, new_qty - old_qty, type, reference, notes, at});
    }

    // Keeps the order of the fetched rows, so comparing the lists checks the sorting as well as
    // the filter.
    std::vector<long long> ids(const history_db::HistoryQuery& query) {
        std::vector<long long> out;
        for (const InventoryChange& c : history_db::db_fetch_history(query)) {
            out.push_back(c.id);
        }
        return out;
    }

    // In a POSIX zone string the number is what must be added to local time to reach UTC, so -6
    // means six hours ahead of it. The angle brackets allow a zone name with a sign and digits.
    test::ScopedZone zone_{"<+06>-6"};
    core::clock::FixedClock clock_{utc("2026-05-19 18:30:00")};
};

TEST_F(History, FiltersByTypeRangeAndSearchNewestFirst) {
    const long long created = row("2026-05-01 08:00:00", 1, "Basmati Rice", 0, 50, "PRODUCT_CREATED");
    // The sale falls at 23:59:59 local time on 19 May and its void one second later, at 00:00:00
    // on 20 May, so a range bound that is off by one second changes the result. Both carry the
    // same invoice number.
    const long long sale = row("2026-05-19 17:59:59", 1, "Basmati Rice", 50, 47, "SALE", "INV-20260519-7");
    const long long void_ = row("2026-05-19 18:00:00", 1, "Basmati Rice", 47, 50, "VOID", "INV-20260519-7",
                                "Invoice voided: wrong item");
    // The Bengali name checks searching beyond ASCII, and the unchanged quantity shows that a row
    // without a change is still listed.
    const long long edit = row("2026-05-19 18:10:00", 2, "\u09B8\u09B0\u09BF\u09B7\u09BE\u09B0 \u09A4\u09C7\u09B2", 5, 5,
                               "MANUAL_ADJUSTMENT", std::nullopt, "Quantity updated via product edit");
    // Shares its time with the edit above, so only the order of writing can put it first. Its name
    // has a real underscore where the next row has a space, which lets the wildcard cases match
    // both.
    const long long legacy = row("2026-05-19 18:10:00", 3, "Sugar_1kg", 9, 4, "ADJUST");
    const long long later = row("2026-05-19 18:20:00", 3, "Sugar 1kg", 4, 0, "PRODUCT_DELETED");

    struct Case {
        const char* what;
        history_db::HistoryQuery query;
        std::vector<long long> expected;
    };
    const Case cases[] = {
        // Equal times list the later-written row first.
        {"all", Query().q, {later, legacy, edit, void_, sale, created}},
        {"one type", Query().type("SALE").q, {sale}},
        {"a type no tab offers", Query().type("ADJUST").q, {legacy}},
        // A one-day range in UTC+6: 19 May local runs from 18:00 UTC on 18 May to 17:59:59 UTC on 19 May.
        {"range, both bounds inclusive",
         Query().from("2026-05-18 18:00:00").to("2026-05-19 17:59:59").q, {sale}},
        {"range from today's start", Query().from("2026-05-19 18:00:00").q, {later, legacy, edit, void_}},
        {"invoice number finds the sale and its void", Query().search("INV-20260519-7").q, {void_, sale}},
        {"case is ignored for A to Z", Query().search("basmati").q, {void_, sale, created}},
        {"underscore matches any one letter", Query().search("Sugar_1").q, {later, legacy}},
        {"percent matches any run", Query().search("r%kg").q, {later, legacy}},
        {"Bengali text", Query().search("\u09A4\u09C7\u09B2").q, {edit}},
        {"search and type together", Query().type("VOID").search("INV-20260519-7").q, {void_}},
        {"empty texts restrict nothing", Query().type("").search("").q, {later, legacy, edit, void_, sale, created}},
        {"nothing matches", Query().search("Lentils").q, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ids(c.query), c.expected);
    }
}

// Writes five rows more than the default limit, with old_quantity counting up from 0, so the rows
// returned show which ones were cut off.
TEST_F(History, ListsTheNewest1000Rows) {
    {
        db::DatabaseManager db;
        // One transaction covers all the inserts, since SQLite would otherwise commit each on its
        // own. The block closes the transaction and its manager before the history is read.
        db::Transaction tx(db.connection());
        for (int i = 0; i < 1005; ++i) {
            char at[32];
            // Gives each row a minute of its own, 600 to a day, so time rises with i: row 599 is 1
            // May 09:59, row 600 is 2 May 00:00 and row 1004 is 2 May 06:44.
            std::snprintf(at, sizeof at, "2026-05-%02d %02d:%02d:00", 1 + i / 600, (i / 60) % 10, i % 60);
            db.execute_query("INSERT INTO inventory_history (product_id, product_name, old_quantity, new_quantity, "
                             "change_amount, change_type, created_at) VALUES (1, 'Tea', ?, ?, 1, 'IMPORT', ?)",
                             {i, i + 1, std::string(at)});
        }
        tx.commit();
    }
    const auto rows = history_db::db_fetch_history(Query().q);
    ASSERT_EQ(rows.size(), 1000u);
    // The newest row is number 1004. A thousand rows back from there ends at number 5, so rows 0
    // to 4 are left out.
    EXPECT_EQ(rows.front().old_quantity, 1004);
    EXPECT_EQ(rows.back().old_quantity, 5);
    EXPECT_EQ(history_db::db_fetch_history(Query().limit(3).q).size(), 3u);
}

TEST_F(History, TodaysSummaryCountsEveryTypeFromLocalMidnight) {
    // This row has the same UTC date as the clock, so a summary by UTC day would count it and give
    // 6 changes with 17 removed.
    row("2026-05-19 17:59:59", 1, "Tea", 10, 2, "SALE"); // yesterday, local time
    row("2026-05-19 18:00:00", 1, "Tea", 10, 7, "SALE");
    row("2026-05-19 18:05:00", 1, "Tea", 7, 10, "VOID");
    row("2026-05-19 18:10:00", 2, "Milk", 4, 9, "MANUAL_ADJUSTMENT");
    row("2026-05-19 18:11:00", 2, "Milk", 9, 9, "MANUAL_ADJUSTMENT");
    row("2026-05-19 18:12:00", 3, "Salt", 6, 0, "PRODUCT_DELETED");
    const history_db::TodaySummary s = history_db::db_fetch_today_summary();
    // Added is 3 from the void and 5 from the first edit; removed is 3 from the sale and 6 from
    // the deletion. The edit from 9 to 9 moves neither sum but still counts in the total and as an
    // adjustment.
    EXPECT_EQ(s.total, 5);
    EXPECT_EQ(s.added, 8);
    EXPECT_EQ(s.removed, 9);
    EXPECT_EQ(s.adjustments, 2);
}

TEST_F(History, ProductExistsWhetherArchivedOrNotAndNotOnceDeleted) {
    const long long active = insert_product("Tea", 5);
    const long long archived = insert_product("Milk", 5, 1.0, 2.0, true);
    EXPECT_TRUE(history_db::db_product_exists(active));
    EXPECT_TRUE(history_db::db_product_exists(archived));
    // Only removing the product's row changes the answer for its id; the archived product above
    // still counts as existing.
    exec("DELETE FROM products WHERE id = ?", {active});
    EXPECT_FALSE(history_db::db_product_exists(active));
    EXPECT_FALSE(history_db::db_product_exists(999));
}

TEST_F(History, FailuresAreLoggedAndGiveNeutralAnswers) {
    row("2026-05-19 18:10:00", 1, "Tea", 1, 2, "IMPORT");
    test::LogCapture log("records.history_db");
    // With the tables gone the queries fail in the database itself, which is how the error paths
    // are reached. The capture starts before that, so it holds what the calls below log.
    exec_without_foreign_keys("DROP TABLE inventory_history");
    exec_without_foreign_keys("DROP TABLE products");
    EXPECT_TRUE(history_db::db_fetch_history(Query().q).empty());
    const history_db::TodaySummary s = history_db::db_fetch_today_summary();
    EXPECT_EQ(s.total + s.added + s.removed + s.adjustments, 0);
    EXPECT_FALSE(history_db::db_product_exists(1));
    const auto errors = log.messages(spdlog::level::err);
    // One error for each of the three calls, in the order they were made, so a failure is neither
    // swallowed nor logged twice.
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_TRUE(errors[0].starts_with("[InventoryHistory] db_fetch_history failed: ")) << errors[0];
    EXPECT_TRUE(errors[1].starts_with("[InventoryHistory] db_fetch_today_summary failed: ")) << errors[1];
    EXPECT_TRUE(errors[2].starts_with("[InventoryHistory] db_product_exists failed: ")) << errors[2];
}

// ---- the exports ----

class HistoryExport : public History {
protected:
    // Adds three rows and returns them as the history query gives them, newest first: Salt, Milk,
    // Rice. The tests below rely on that order.
    std::vector<InventoryChange> listed() {
        row("2026-05-19 04:00:00", 1, "Rice, Miniket 5kg \u2014 extra long name beyond the column", 10, 7, "SALE",
            "INV-20260519-12345678901234");
        row("2026-05-19 05:00:00", 2, "Milk", 5, 5, "MANUAL_ADJUSTMENT", std::nullopt,
            "Quantity updated via product edit");
        // The line break and the quotes force the CSV writer to quote this field, as the comma in
        // the rice's name does for that one.
        row("2026-05-19 06:00:00", 3, "Salt", 0, 12, "ADJUST", std::nullopt, "line one\nline \"two\"");
        // row() takes the name as a plain string and cannot store NULL, so the name is cleared
        // afterwards.
        exec("UPDATE inventory_history SET product_name = NULL WHERE product_id = 3");
        return history_db::db_fetch_history(Query().q);
    }
};

TEST_F(HistoryExport, CsvHoldsTheListedRowsInFull) {
    const auto rows = listed();
    const auto path = dir_.temp() / "history.csv";
    history_export::write_history_csv(path, rows);
    const std::string bytes = test::read_file(path);
    // Checks the raw bytes for the UTF-8 byte order mark, the header and its CRLF. The literal is
    // in two pieces because the D and a of "Date" are hexadecimal digits and would otherwise be
    // read as part of the last escape.
    ASSERT_TRUE(bytes.starts_with("\xEF\xBB\xBF" "Date (Local),Product,Old Qty,New Qty,Change,Type,Reference,Notes\r\n"));
    std::vector<core::csv::Record> lines;
    core::csv::read_file(path, core::csv::Encoding::Utf8, [&](core::csv::Record&& r) { lines.push_back(r); });
    using Record = core::csv::Record;
    // The header and three rows. The line break inside the quoted note must not start a fifth
    // record.
    ASSERT_EQ(lines.size(), 4u);
    // 06:00 UTC is written as 12:00 local time, without seconds. The NULL name becomes an empty
    // field, and a type without a label of its own is written as stored.
    EXPECT_EQ(lines[1], (Record{"2026-05-19 12:00", "", "0", "12", "+12", "ADJUST", "", "line one\nline \"two\""}));
    EXPECT_EQ(lines[2], (Record{"2026-05-19 11:00", "Milk", "5", "5", "0", "Manual Edit", "",
                                "Quantity updated via product edit"}));
    EXPECT_EQ(lines[3], (Record{"2026-05-19 10:00", "Rice, Miniket 5kg \u2014 extra long name beyond the column", "10",
                                "7", "-3", "Sale", "INV-20260519-12345678901234", ""}));
}

TEST_F(HistoryExport, PdfIsLandscapeWithTheCountAndEveryRow) {
    const auto rows = listed();
    const auto path = dir_.temp() / "history.pdf";
    history_export::generate_history_pdf(rows, path);
    EXPECT_EQ(test::pdf_info(path, "Title"), "Tallyrook Inventory History");
    EXPECT_EQ(test::pdf_info(path, "Author"), "Tallyrook");
    // A4 in points with the long side across, which makes the page landscape.
    EXPECT_NE(test::pdf_info(path, "Page size").find("841.89 x 595.276"), std::string::npos);
    const std::string text = test::pdf_text(path);
    // The generation time comes from the fixed clock: 18:30 UTC on 19 May is 00:30 on 20 May in
    // this zone.
    for (const char* expected : {"INVENTORY HISTORY", "Total records: 3", "Generated: 2026-05-20 00:30", "Date",
                                 "Old Qty", "New Qty", "Notes", "Manual Edit", "ADJUST", "+12", "-3"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    }
    // Long names, references and notes wrap in their cells but are never shortened.
    std::string letters;
    // Wrapping puts breaks at places that depend on the column widths. Dropping spaces, line
    // breaks and form feeds joins the pieces again, which is why the texts searched for below have
    // no spaces.
    for (char c : text) {
        if (c != ' ' && c != '\n' && c != '\f') {
            letters += c;
        }
    }
    for (const char* whole : {"INV-20260519-12345678901234", "Quantityupdatedviaproductedit",
                              "Rice,Miniket5kg\u2014extralongnamebeyondthecolumn"}) {
        EXPECT_NE(letters.find(whole), std::string::npos) << whole << "\n" << text;
    }
    // None of the rows contains three dots, so finding them would mean that a text had been
    // shortened.
    EXPECT_EQ(text.find("..."), std::string::npos);
    EXPECT_EQ(text.find("Generated by"), std::string::npos);
}

TEST(HistoryTexts, ChangeAndTypeAsTheExportsWriteThem) {
    // Only an increase gets a sign added; zero stays bare and a decrease has its own minus.
    EXPECT_EQ(history_db::change_text(3), "+3");
    EXPECT_EQ(history_db::change_text(0), "0");
    EXPECT_EQ(history_db::change_text(-2), "-2");
    const std::pair<const char*, const char*> types[] = {
        {"SALE", "Sale"},       {"IMPORT", "Import"},   {"MANUAL_ADJUSTMENT", "Manual Edit"},
        {"PRODUCT_CREATED", "Created"}, {"PRODUCT_DELETED", "Deleted"}, {"RESTORE", "Restore"},
        {"VOID", "Void"},       {"OTHER", "Other"},     {"sale", "sale"},
    };
    // The last pair shows that matching is case-sensitive: "sale" is not taken for "SALE" and
    // comes back unchanged.
    for (const auto& [type, label] : types) {
        EXPECT_EQ(history_db::type_label(type), label);
    }
}

} // namespace
