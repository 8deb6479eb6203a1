/*
 * Fills a small shop database, exports its sales report as CSV and as PDF, and reads both files
 * back to compare them with the report record and with amounts worked out by hand. The fixture
 * gives its tests a temporary data directory, a fixed time zone, a fixed clock and a currency
 * symbol, so local dates and money texts can be compared literally. Test data goes in through its
 * product and invoice helpers, the products first because invoice lines carry their ids. The CSV
 * is parsed into records and checked by position, while the PDF is checked through its extracted
 * text and the measured positions of its words. The last test covers only the proposed file name
 * and needs no database.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "documents/csv.h"
#include "documents/report_export.h"
#include "pdf_reader.h"
#include "records/reports_db.h"
#include "storage/clock.h"
#include "storage/currency.h"
#include "storage/db_manager.h"
#include "test_support.h"

using namespace tallyrook;
namespace db = core::db;
namespace reports = core::reports_db;
namespace report_export = core::report_export;
using tallyrook::test::TempDataDir;

namespace {

// Reads the text as UTC whatever zone is in force. timegm is needed here because mktime would
// apply the fixture's zone and move the result by six hours.
core::clock::TimePoint utc(const std::string& text) {
    // Zeroed first, since strptime sets only the fields named in its format.
    std::tm tm{};
    strptime(text.c_str(), "%Y-%m-%d %H:%M:%S", &tm);
    return core::clock::TimePoint(std::chrono::seconds(timegm(&tm)));
}

// The amount behind a money text such as "৳1,234.50" or "-৳3.00" (the symbol
// before the minus sign), or a plain "1234.50".
double amount_of(const std::string& text) {
    std::string digits;
    // The bytes of the currency symbol, thousands separators and a percent sign all drop out, so
    // "৳2,600.00" becomes "2600.00" and "25.00%" becomes "25.00".
    for (char c : text) {
        if ((c >= '0' && c <= '9') || c == '.' || c == '-') {
            digits += c;
        }
    }
    // std::stod throws when the text held no number, which fails the test instead of yielding
    // zero.
    return std::stod(digits);
}

// One sold position. Price and cost are those of the sale and are stored with it, independent of
// the product's own buying and selling price.
struct Line {
    long long product_id;
    long long quantity;
    double unit_price;
    double unit_cost;
};

// A shop in Dhaka (UTC+6) at 00:30 local time on 20 May 2026, with rows
// written as the sale and void transactions write them.
class ReportExport : public ::testing::Test {
protected:
    void SetUp() override {
        db::reset_schema_cache();
        // The expected money texts spell out this symbol, so it has to be set before anything is
        // exported.
        core::currency::set_currency_symbol("\u09F3");
    }
    void TearDown() override { db::reset_schema_cache(); }

    // Returns the id that invoice lines refer to. The quantity is the stock as the report will
    // find it: the invoice helper does not reduce it, so 3 stays 3 however many are sold.
    long long product(const std::string& name, double buying, double selling, long long quantity) {
        db::DatabaseManager db;
        return db.execute_query("INSERT INTO products (product_name, category, buying_price, selling_price, quantity, "
                                "is_archived) VALUES (?, 'Groceries', ?, ?, ?, 0)",
                                {name, buying, selling, quantity});
    }

    // Writes the invoice header, its items and one sales row per line, and returns the invoice id.
    // The time is UTC text. A missing number is made up from the id, an empty one leaves the
    // column unset, and a customer of nullopt is stored as null.
    long long invoice(const std::string& at, const std::vector<Line>& lines, const std::string& status = "ACTIVE",
                      std::optional<std::string> number = std::nullopt,
                      std::optional<std::string> customer = std::string("Rahim Uddin")) {
        db::DatabaseManager db;
        // The header total is the sum of the line subtotals, e.g. 3 × 400 + 2 × 200 = 1600, so
        // figures taken from the header and from the items agree.
        double total = 0.0;
        for (const Line& l : lines) {
            total += l.unit_price * static_cast<double>(l.quantity);
        }
        const long long id = db.execute_query(
            "INSERT INTO invoices (customer_name, total_amount, created_at, status) VALUES (?, ?, ?, ?)",
            {customer, total, at, status});
        // The number can be built only after the insert, because it ends in the new id. Its date
        // part is fixed and does not follow the invoice's own time.
        if (!number) {
            number = "INV-20260519-" + std::to_string(id);
        }
        if (!number->empty()) {
            db.execute_query("UPDATE invoices SET invoice_number = ? WHERE id = ?", {*number, id});
        }
        // A voided invoice gets the same item and sales rows as an active one. Only the status in
        // the header tells them apart, so a report that ignored it would count them.
        for (const Line& l : lines) {
            const double subtotal = l.unit_price * static_cast<double>(l.quantity);
            db.execute_query("INSERT INTO invoice_items (invoice_id, product_id, quantity, unit_price, unit_cost, "
                             "subtotal) VALUES (?, ?, ?, ?, ?, ?)",
                             {id, l.product_id, l.quantity, l.unit_price, l.unit_cost, subtotal});
            db.execute_query("INSERT INTO sales (invoice_id, product_id, quantity_sold, total_price, sold_at) "
                             "VALUES (?, ?, ?, ?, ?)",
                             {id, l.product_id, l.quantity, subtotal, at});
        }
        return id;
    }

    // Two active invoices this month, one voided, one a year old; two
    // products low on stock.
    void fill_shop() {
        rice_ = product("Rice, Miniket 5kg", 300, 400, 40);
        oil_ = product("\u09B8\u09B0\u09BF\u09B7\u09BE\u09B0 \u09A4\u09C7\u09B2", 150, 200, 3);
        salt_ = product("Salt \"Molla\"", 20, 30, 0);
        // Worth 1600 at a cost of 3 × 300 + 2 × 150 = 1200. The next invoice brings 1000 at a cost
        // of 750, so the month has 2600 revenue, 650 profit and a 25% margin.
        invoice("2026-05-19 04:00:00", {{rice_, 3, 400, 300}, {oil_, 2, 200, 150}});
        // The empty number and the null customer exercise the fallback texts of the recent sales
        // list.
        invoice("2026-05-19 10:00:00", {{oil_, 5, 200, 150}}, "ACTIVE", "", std::nullopt);
        // Nine units of rice would put it ahead of the oil in both rankings if voided sales were
        // counted.
        voided_ = invoice("2026-05-19 11:00:00", {{rice_, 9, 400, 300}}, "VOIDED");
        // Salt sold only in the year before, so it counts towards the all-time figures but must
        // stay out of the month's lists.
        invoice("2025-01-02 10:00:00", {{salt_, 7, 30, 20}});
    }

    std::filesystem::path file(const std::string& name) const { return dir_.temp() / name; }

    TempDataDir dir_;
    // POSIX zone texts count westwards, so "-6" means six hours ahead of UTC.
    test::ScopedZone zone_{"<+06>-6"};
    // 18:30 UTC is 00:30 on the next day in the fixture's zone, so a report that took the UTC date
    // would print 19 May instead of 20 May.
    core::clock::FixedClock clock_{utc("2026-05-19 18:30:00")};
    long long rice_ = 0;
    long long oil_ = 0;
    long long salt_ = 0;
    long long voided_ = 0;
};

// Whether the line is drawn with its spaces as written: its words in order on
// one line, each gap as wide as the number of spaces it stands for (the
// narrowest gap of the line being one space). poppler's text output closes
// every run of spaces up to one, so the gaps are measured.
::testing::AssertionResult drawn_with_its_spaces(const std::vector<test::Word>& words, const std::string& line) {
    // Splits the line into words and the count of spaces after each: "Profit Analysis  (This
    // Month)" gives four words and the counts 1, 2, 1. The line needs at least two words, no space
    // at either end and at least one single space, as the narrowest gap serves as the unit.
    std::vector<std::string> parts;
    std::vector<int> spaces;
    for (std::size_t i = 0; i < line.size();) {
        const std::size_t end = line.find(' ', i);
        parts.push_back(line.substr(i, end == std::string::npos ? std::string::npos : end - i));
        if (end == std::string::npos) {
            break;
        }
        i = line.find_first_not_of(' ', end);
        spaces.push_back(static_cast<int>(i - end));
    }
    // Adding on the left side avoids the unsigned wrap-around that a subtraction would give when
    // the document has fewer words than the line.
    for (std::size_t first = 0; first + parts.size() <= words.size(); ++first) {
        bool same = true;
        for (std::size_t k = 0; k < parts.size() && same; ++k) {
            // Words count as being on one line when their top edges are exactly equal.
            same = words[first + k].text == parts[k] && words[first + k].y_min == words[first].y_min;
        }
        if (!same) {
            continue;
        }
        std::vector<double> gaps;
        for (std::size_t k = 1; k < parts.size(); ++k) {
            gaps.push_back(words[first + k].x_min - words[first + k - 1].x_max);
        }
        // Measuring in units of the line's own narrowest gap makes the check independent of font
        // and size.
        const double one = *std::min_element(gaps.begin(), gaps.end());
        for (std::size_t k = 0; k < gaps.size(); ++k) {
            // The tolerance of 0.15 of a space absorbs rounding in the coordinates, yet keeps one
            // space and two well apart.
            if (std::abs(gaps[k] / one - spaces[k]) > 0.15) {
                return ::testing::AssertionFailure() << "\"" << line << "\": the gap after \"" << parts[k] << "\" is "
                                                     << gaps[k] / one << " spaces wide, not " << spaces[k];
            }
        }
        // The first run of matching words decides; later occurrences of the same words are not
        // looked at.
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "\"" << line << "\" is not on one line of the document";
}

// Collects the records in file order. A blank line arrives as an empty record, so an index here is
// the line number less one as long as no field contains a line break.
std::vector<core::csv::Record> read_back(const std::filesystem::path& path) {
    std::vector<core::csv::Record> records;
    core::csv::read_file(path, core::csv::Encoding::Utf8,
                         [&](core::csv::Record&& record) { records.push_back(std::move(record)); });
    return records;
}

// ---- the CSV ----

TEST_F(ReportExport, CsvOfAPeriodWithAVoidedInvoiceReadsBackAsTheReport) {
    fill_shop();
    const reports::FullReport report = reports::get_full_report("month");
    const auto path = file("report.csv");
    report_export::write_report_csv(path, report, "This Month", 5);

    const std::string bytes = test::read_file(path);
    // The UTF-8 byte order mark must open the file. It is checked on the raw bytes, since the
    // parsed first field is expected without it.
    ASSERT_TRUE(bytes.starts_with("\xEF\xBB\xBF"));
    std::size_t lf = 0;
    std::size_t crlf = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        lf += bytes[i] == '\n' ? 1 : 0;
        crlf += bytes[i] == '\n' && i > 0 && bytes[i - 1] == '\r' ? 1 : 0;
    }
    // Equal counts mean that no line feed stands without a carriage return before it.
    EXPECT_EQ(lf, crlf);
    // Money with a separator is quoted; the product with a comma and the one
    // with quotes are quoted with doubled quotes.
    EXPECT_NE(bytes.find("Revenue All Time,\"\u09F3"), std::string::npos);
    EXPECT_NE(bytes.find("\"Rice, Miniket 5kg\""), std::string::npos);
    EXPECT_NE(bytes.find("\"Salt \"\"Molla\"\"\""), std::string::npos);

    const auto lines = read_back(path);
    // Guards the fixed indexes below, which reach up to 38.
    ASSERT_GE(lines.size(), 39u);
    using Record = core::csv::Record;
    EXPECT_EQ(lines[0], Record{"Tallyrook Sales & Profit Report"});
    EXPECT_EQ(lines[1], (Record{"Period", "This Month"}));
    EXPECT_EQ(lines[2], (Record{"Generated", "2026-05-20 00:30"}));
    for (std::size_t blank : {3u, 17u, 23u, 30u, 36u}) {
        EXPECT_TRUE(lines[blank].empty()) << "line " << blank + 1;
    }
    EXPECT_EQ(lines[4], Record{"Revenue & Volume KPIs"});
    EXPECT_EQ(lines[18], Record{"Gross Profit KPIs"});
    EXPECT_EQ(lines[24], Record{"Profit Analysis \u2014 This Month"});
    EXPECT_EQ(lines[31], Record{"Inventory Value (current stock)"});
    for (std::size_t h : {5u, 19u, 25u, 32u}) {
        EXPECT_EQ(lines[h], (Record{"Metric", "Value"}));
    }

    // Every figure, label and value, against the report record.
    struct Figure {
        std::size_t line;
        const char* label;
        double value;
    };
    // Counts are converted to double so that one table and one loop cover both money and counts.
    const Figure figures[] = {
        {6, "Revenue Today", report.revenue_today},
        {7, "Revenue This Week", report.revenue_week},
        {8, "Revenue This Month", report.revenue_month},
        {9, "Revenue All Time", report.revenue_all_time},
        {10, "Invoices Today", double(report.invoices_today)},
        {11, "Invoices This Week", double(report.invoices_week)},
        {12, "Invoices This Month", double(report.invoices_month)},
        {13, "Invoices All Time", double(report.invoices_all_time)},
        {14, "Items Sold Today", double(report.products_today)},
        {15, "Items Sold This Month", double(report.products_month)},
        {16, "Low Stock Items", double(report.low_stock_count)},
        {20, "Gross Profit Today", report.profit_today},
        {21, "Gross Profit This Month", report.profit_month},
        {22, "Gross Profit All Time", report.profit_all_time},
        {26, "Revenue", report.period_profit.revenue},
        {27, "COGS", report.period_profit.cogs},
        {28, "Gross Profit", report.period_profit.gross_profit},
        {29, "Gross Margin", report.period_profit.gross_margin},
        {33, "Inventory Cost Value", report.inv_cost},
        {34, "Potential Sales Value", report.inv_potential},
        {35, "Potential Inventory Profit", report.inv_profit},
    };
    for (const Figure& f : figures) {
        SCOPED_TRACE(f.label);
        ASSERT_EQ(lines[f.line].size(), 2u);
        EXPECT_EQ(lines[f.line][0], f.label);
        // Half of the last printed decimal: the file holds values rounded to two places, the
        // record unrounded ones.
        EXPECT_NEAR(amount_of(lines[f.line][1]), f.value, 0.005);
    }
    // The voided invoice is in no figure: 3 × 400 + 7 × 200 of this month.
    EXPECT_NEAR(amount_of(lines[8][1]), 2600.0, 0.005);
    EXPECT_EQ(lines[8][1], "\u09F32,600.00");
    EXPECT_EQ(lines[12][1], "2");
    EXPECT_EQ(lines[29][1], "25.00%");

    // From here the lists vary in length, so a running index takes over from fixed positions. With
    // two rows in each list it runs from 37 to 56.
    std::size_t at = 37;
    EXPECT_EQ(lines[at++], Record{"Best Selling Products \u2014 This Month"});
    EXPECT_EQ(lines[at++], (Record{"Rank", "Product", "Qty Sold"}));
    ASSERT_EQ(report.best_sellers.size(), 2u);
    for (std::size_t i = 0; i < report.best_sellers.size(); ++i, ++at) {
        EXPECT_EQ(lines[at], (Record{std::to_string(i + 1), report.best_sellers[i].product_name,
                                     std::to_string(report.best_sellers[i].qty_sold)}));
    }
    EXPECT_TRUE(lines[at++].empty());
    EXPECT_EQ(lines[at++], Record{"Top Revenue Products \u2014 This Month"});
    EXPECT_EQ(lines[at++], (Record{"Rank", "Product", "Revenue"}));
    for (std::size_t i = 0; i < report.top_revenue.size(); ++i, ++at) {
        ASSERT_EQ(lines[at].size(), 3u);
        EXPECT_EQ(lines[at][0], std::to_string(i + 1));
        EXPECT_EQ(lines[at][1], report.top_revenue[i].product_name);
        // Parsed directly, without amount_of: the ranking's revenue is a bare number with neither
        // symbol nor separator, unlike the figures above.
        EXPECT_NEAR(std::stod(lines[at][2]), report.top_revenue[i].revenue, 0.005);
        EXPECT_EQ(lines[at][2].find_first_not_of("0123456789."), std::string::npos) << lines[at][2];
    }
    EXPECT_TRUE(lines[at++].empty());
    EXPECT_EQ(lines[at++], Record{"Low Stock Products (current stock)"});
    EXPECT_EQ(lines[at++], (Record{"Product", "Qty in Stock", "Status"}));
    ASSERT_EQ(report.low_stock.size(), 2u);
    // The emptiest product comes first, and a stock of zero has its own status.
    EXPECT_EQ(lines[at++], (Record{"Salt \"Molla\"", "0", "Out of Stock"}));
    EXPECT_EQ(lines[at++], (Record{report.low_stock[1].product_name, "3", "Low"}));
    EXPECT_TRUE(lines[at++].empty());
    EXPECT_EQ(lines[at++], Record{"Recent Sales \u2014 This Month"});
    EXPECT_EQ(lines[at++], (Record{"Invoice #", "Customer", "Date", "Amount"}));
    ASSERT_EQ(report.recent_sales.size(), 2u);
    // Newest first, local time (UTC+6); no number stays empty in the CSV.
    EXPECT_EQ(lines[at++], (Record{"", "Walk-in Customer", "2026-05-19 16:00", "1000.00"}));
    // 04:00 UTC is 10:00 in the shop.
    EXPECT_EQ(lines[at++], (Record{"INV-20260519-1", "Rahim Uddin", "2026-05-19 10:00", "1600.00"}));
    EXPECT_EQ(at, lines.size()) << "nothing follows the last recent sale";
    // Searched in the raw bytes, so the voided invoice's number may not turn up in any section.
    EXPECT_EQ(bytes.find("INV-20260519-" + std::to_string(voided_)), std::string::npos);
}

// The only product has 100 in stock and nothing was sold, so all four lists are empty while their
// headings and column titles remain.
TEST_F(ReportExport, CsvOfAPeriodWithoutSalesKeepsEverySectionHeading) {
    product("Flour", 40, 50, 100);
    const auto path = file("empty.csv");
    report_export::write_report_csv(path, reports::get_full_report("today"), "Today", 5);
    const auto lines = read_back(path);
    std::vector<std::string> firsts;
    for (const auto& line : lines) {
        firsts.push_back(line.empty() ? "" : line[0]);
    }
    // Two lines for each of the four lists plus three blank lines between them make 11.
    const std::vector<std::string> tail(firsts.end() - 11, firsts.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"Best Selling Products \u2014 Today", "Rank", "",
                                              "Top Revenue Products \u2014 Today", "Rank", "",
                                              "Low Stock Products (current stock)", "Product", "",
                                              "Recent Sales \u2014 Today", "Invoice #"}));
    // With no revenue to divide by, the margin reads as zero. The index is the same as in the
    // filled report because the figures above the lists take a fixed number of lines.
    EXPECT_EQ(lines[29], (core::csv::Record{"Gross Margin", "0.00%"}));
}

// ---- the PDF ----

TEST_F(ReportExport, PdfOfAPeriodWithSalesHasEverySectionAndOneClosingLine) {
    fill_shop();
    const auto path = file("report.pdf");
    report_export::generate_report_pdf(reports::get_full_report("month"), "This Month", path, 5);

    EXPECT_EQ(test::pdf_info(path, "Title"), "Tallyrook Sales & Profit Report");
    EXPECT_EQ(test::pdf_info(path, "Author"), "Tallyrook");
    // A4 in points.
    EXPECT_NE(test::pdf_info(path, "Page size").find("595.276 x 841.89"), std::string::npos);
    test::expect_fonts_embedded(path);
    const std::string text = test::pdf_text(path);
    const std::vector<test::Word> words = test::pdf_words(path);
    // The titles as drawn, their two spaces before the parenthesis included.
    for (const char* title : {"SALES & PROFIT REPORT", "Period: This Month", "Generated: 2026-05-20 00:30",
                              "Revenue & Volume", "Gross Profit", "Profit Analysis  (This Month)",
                              "Inventory Value  (current stock)", "Best Selling Products  (This Month)",
                              "Top Revenue Products  (This Month)", "Low Stock Report  (current stock)",
                              "Recent Sales  (This Month)",
                              "Generated by Tallyrook  |  2026-05-20 00:30  |  Period: This Month"}) {
        EXPECT_TRUE(drawn_with_its_spaces(words, title));
    }
    // The counterpart to the loop above: the words do match, but the gap before the parenthesis is
    // two spaces wide, so the measurement must reject it.
    EXPECT_FALSE(drawn_with_its_spaces(words, "Profit Analysis (This Month)")) << "one space only";
    EXPECT_EQ(text.find("No sales data for this period."), std::string::npos);
    EXPECT_EQ(test::lines_with(text, "Generated by Tallyrook").size(), 1u);
    // The recent sale without a number shows "-"; the margin has two decimals.
    EXPECT_FALSE(test::lines_with(test::pdf_text(path, true), "- Walk-in Customer 2026-05-19 16:00").empty());
    EXPECT_NE(text.find("25.00%"), std::string::npos);
}

TEST_F(ReportExport, PdfOfAPeriodWithoutSalesSaysSoAndLeavesOutTheEmptyLists) {
    product("Flour", 40, 50, 100);
    const auto path = file("today.pdf");
    report_export::generate_report_pdf(reports::get_full_report("today"), "Today", path, 5);
    const std::string text = test::pdf_text(path);
    // One for each of the two rankings; the low stock and recent sales sections are left out
    // altogether.
    EXPECT_EQ(test::lines_with(text, "No sales data for this period.").size(), 2u) << text;
    const std::vector<test::Word> words = test::pdf_words(path);
    EXPECT_TRUE(drawn_with_its_spaces(words, "Best Selling Products  (Today)"));
    EXPECT_TRUE(drawn_with_its_spaces(words, "Top Revenue Products  (Today)"));
    EXPECT_EQ(text.find("Low Stock Report"), std::string::npos);
    EXPECT_EQ(text.find("Recent Sales"), std::string::npos);
    EXPECT_TRUE(drawn_with_its_spaces(words, "Generated by Tallyrook  |  2026-05-20 00:30  |  Period: Today"));
    // The line "No sales data" stands where each ranking's table would.
    const auto at = [&](const std::string& word) {
        // Gives the position of the word's first occurrence, or the word count if it is absent, so
        // an absent "No" would fail the second comparison below.
        return std::find_if(words.begin(), words.end(), [&](const test::Word& w) { return w.text == word; }) -
               words.begin();
    };
    EXPECT_LT(at("Best"), at("No"));
    EXPECT_LT(at("No"), at("Top"));
}

// Passes the sales in directly, without the database; the fixture supplies just the zone and the
// currency symbol. An empty number and an empty time each become a dash, while an amount of zero
// is still printed as money.
TEST_F(ReportExport, RecentSalesCellsShowLocalTimeAndADashForAMissingNumber) {
    const std::vector<reports::RecentSale> sales = {{"INV-20260519-4", "Karim", "2026-05-19 04:00:00", 1250.0},
                                                    {"", "Walk-in Customer", "", 0.0}};
    const auto rows = report_export::recent_sales_pdf_rows(sales);
    ASSERT_EQ(rows.size(), 2u);
    const auto texts = [](const std::vector<core::pdf::TableCell>& row) {
        std::vector<std::string> out;
        for (const auto& cell : row) {
            out.push_back(cell.text);
        }
        return out;
    };
    EXPECT_EQ(texts(rows[0]),
              (std::vector<std::string>{"INV-20260519-4", "Karim", "2026-05-19 10:00", "\u09F31,250.00"}));
    EXPECT_EQ(texts(rows[1]), (std::vector<std::string>{"-", "Walk-in Customer", "-", "\u09F30.00"}));
}

TEST(ReportFileName, CarriesThePeriodWithoutSpacesColonsOrSlashes) {
    test::ScopedZone zone("<+06>-6");
    core::clock::FixedClock clock(utc("2025-01-31 12:00:00"));
    // Spaces become underscores, colons vanish and slashes become hyphens, so "Custom: 01/02"
    // turns into "Custom_01-02". The date at the end comes from the clock, not from the period.
    const std::pair<const char*, const char*> cases[] = {
        {"All Time", "Tallyrook_Report_All_Time_20250131.csv"},
        {"This Week", "Tallyrook_Report_This_Week_20250131.csv"},
        {"Custom: 2025-01-01 to 2025-01-31", "Tallyrook_Report_Custom_2025-01-01_to_2025-01-31_20250131.csv"},
        {"Custom: 01/02 to 03/04", "Tallyrook_Report_Custom_01-02_to_03-04_20250131.csv"},
    };
    for (const auto& [label, name] : cases) {
        EXPECT_EQ(report_export::proposed_file_name(label, "csv"), name);
    }
}

} // namespace
