/*
 * Checks how customers leave the program: small tables pin the text of dates, amounts and file
 * names, then CSV and PDF files are written from a small register and read back. The fixture's
 * helpers insert customers and invoices into a temporary database, the export functions write into
 * its temp folder, and the tests compare parsed records, raw bytes or extracted PDF text. Tests
 * that show a calendar day first set a fixed UTC+6 zone, because timestamps are stored in UTC and
 * shown as local days. The last test runs the command line on the same data and expects the same
 * bytes as a direct call.
 */
#include <gtest/gtest.h>

#include "cli_runner.h"
#include "documents/csv.h"
#include "documents/customer_export.h"
#include "pdf_reader.h"
#include "records/customers_db.h"
#include "records_fixture.h"
#include "storage/currency.h"

using namespace tallyrook;
namespace cx = core::customer_export;
namespace cdb = core::customers_db;
using test::ScopedZone;

namespace {

// A zone that carries its own offset, so no tzdata is needed: the shop is at UTC+6.
const char* const DHAKA = "<+06>-6";

// Holds vowel signs and a hasanta, which are combining marks rather than letters, so this one name
// tries the file-name filter, the CSV encoding and the PDF text together.
const std::string BENGALI_NAME = "\u09b0\u09b9\u09bf\u09ae \u0989\u09a6\u09cd\u09a6\u09bf\u09a8"; // রহিম উদ্দিন

// One stored UTC timestamp with the two texts it must give. An absent value and an empty string
// are separate inputs with the same result.
struct DateCase {
    std::optional<std::string> stored;
    std::string short_form;
    std::string long_form;
};

class CustomerDates : public ::testing::TestWithParam<DateCase> {};

// The zone object has to outlive both calls, since the expected texts are all six hours ahead of
// the stored ones.
TEST_P(CustomerDates, ShowTheLocalCalendarDay) {
    ScopedZone zone(DHAKA);
    EXPECT_EQ(cx::short_date(GetParam().stored), GetParam().short_form);
    EXPECT_EQ(cx::long_datetime(GetParam().stored), GetParam().long_form);
}

// The second case crosses midnight and drops its seconds: 20:05:59.25 on 4 January plus six hours
// is 02:05:59 on the 5th, shown as 02:05 and not rounded up to 02:06. It also tells the forms
// apart, as the short one says Jan and the long one January.
INSTANTIATE_TEST_SUITE_P(
    Forms, CustomerDates,
    ::testing::Values(
        // Created at 23:30 UTC: the next calendar day at 05:30 in the shop.
        DateCase{"2026-05-19 23:30:00", "May 20, 2026", "May 20, 2026 at 05:30"},
        DateCase{"2026-01-04 20:05:59.250000", "Jan 05, 2026", "January 05, 2026 at 02:05"},
        DateCase{"2025-09-01 00:00", "Sep 01, 2025", "September 01, 2025 at 06:00"},
        DateCase{std::nullopt, "Never", "\u2014"}, DateCase{"", "Never", "\u2014"},
        // Unreadable: the first 10 and 19 characters, never converted.
        DateCase{"2026-05-19T23:30:00+00:00", "2026-05-19", "2026-05-19T23:30:00"}));

struct AmountCase {
    double amount;
    std::string text;
};

class PlainAmount : public ::testing::TestWithParam<AmountCase> {};

// Unlike a displayed price, this text has no symbol, no grouping and no rounding to cents, so
// 1234567.891 keeps its third decimal. Whole amounts still end in ".0".
TEST_P(PlainAmount, IsTheShortestExactDecimalWithAPoint) {
    EXPECT_EQ(cx::plain_amount(GetParam().amount), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Amounts, PlainAmount,
                         ::testing::Values(AmountCase{1250.0, "1250.0"}, AmountCase{99.95, "99.95"},
                                           AmountCase{0.0, "0.0"}, AmountCase{-5.0, "-5.0"},
                                           AmountCase{0.1 + 0.2, "0.30000000000000004"},
                                           AmountCase{1234567.891, "1234567.891"}));

struct FileNameCase {
    std::string name;
    std::string file;
};

class ProfileFileName : public ::testing::TestWithParam<FileNameCase> {};

// Other characters are dropped, not replaced, and the ends are trimmed: "  A/B: C_d-e?  " loses
// the slash, colon and question mark and becomes "AB C_d-e".
TEST_P(ProfileFileName, KeepsLettersDigitsSpacesUnderscoresAndHyphens) {
    EXPECT_EQ(cx::profile_file_name(GetParam().name), GetParam().file);
}

// "!!! ..." has only its space left after filtering, and trimming removes that too, so it gets the
// same fallback word as an empty name. Without the fallback both files would be called
// "Customer_.pdf".
INSTANTIATE_TEST_SUITE_P(
    Names, ProfileFileName,
    ::testing::Values(FileNameCase{"Rahim Uddin", "Customer_Rahim Uddin.pdf"},
                      FileNameCase{"  A/B: C_d-e?  ", "Customer_AB C_d-e.pdf"},
                      FileNameCase{"!!! ...", "Customer_customer.pdf"}, FileNameCase{"", "Customer_customer.pdf"},
                      // Vowel signs and the hasanta stay with their letters.
                      FileNameCase{BENGALI_NAME + " (VIP)", "Customer_" + BENGALI_NAME + " VIP.pdf"}));

// Adds customer and invoice builders to the shared records fixture, which supplies the temporary
// folder and the SQL helpers used below.
class CustomerExport : public test::RecordsTest {
protected:
    // The currency symbol is process-wide, so it is set for each case instead of relying on what
    // an earlier test left behind.
    void SetUp() override {
        RecordsTest::SetUp();
        core::currency::set_currency_symbol("\u09f3");
    }

    // A failed insert is reported but does not stop the test; the caller then goes on with the id
    // it was given.
    long long add_customer(const std::string& name, const std::string& phone = "", const std::string& email = "",
                           const std::string& address = "", const std::string& notes = "") {
        const long long id = cdb::db_add_customer(name, phone, email, address, notes);
        EXPECT_GT(id, 0) << name;
        return id;
    }

    // The total is stored as given and is independent of the item rows, so a test can choose any
    // revenue without building matching lines.
    long long add_invoice(long long customer_id, double total, const std::string& created_at,
                          const std::string& status = "ACTIVE", int items = 1) {
        // The number is built from the row's own id, which exists only after the insert, so the
        // row goes in with a null number first.
        const long long id = exec("INSERT INTO invoices (invoice_number, customer_name, total_amount, created_at, "
                                  "customer_id, status) VALUES (NULL, 'x', ?, ?, ?, ?)",
                                  {total, created_at, customer_id, status});
        // The date part is fixed and ignores created_at; only the id at the end varies, which is
        // why the third invoice of a new database is INV-20260101-3.
        exec("UPDATE invoices SET invoice_number = ? WHERE id = ?", {"INV-20260101-" + std::to_string(id), id});
        const long long product = insert_product("Pen", 10);
        // Each pass adds a separate row for the same product with quantity 1, so the number of
        // rows equals the item count.
        for (int i = 0; i < items; ++i) {
            exec("INSERT INTO invoice_items (invoice_id, product_id, quantity, unit_price, subtotal) "
                 "VALUES (?, ?, 1, 2, 2)",
                 {id, product});
        }
        return id;
    }

    // A small register: an English customer with two active invoices and a
    // voided one, a Bengali customer without any, and an archived one.
    void fill_register() {
        // The comma in the name and the quotes and line break in the address force CSV quoting,
        // and the capitals in the e-mail show that it is stored in lower case. Being added first
        // to an empty database gives this customer id 1.
        const long long corner = add_customer("Corner Store, Ltd", "01700-000000", "Shop@Example.com",
                                              "12 \"Main\" Road\nDhaka");
        add_invoice(corner, 1000.0, "2026-05-10 09:00:00");
        // 23:30 UTC on the 19th is 05:30 on the 20th in the shop, so a last purchase shown as 19
        // May would mean the zone was not applied.
        add_invoice(corner, 250.0, "2026-05-19 23:30:00");
        // If this voided invoice were counted, the customer would show 3 orders and 6,250 instead
        // of 2 and 1,250.
        add_invoice(corner, 5000.0, "2026-05-20 08:00:00", "VOIDED");
        add_customer(BENGALI_NAME, "01800 111111");
        // Archiving needs an existing row, so the customer is added as active and then archived.
        const long long gone = add_customer("Zed Archived");
        cdb::db_archive_customer(gone);
    }

    std::filesystem::path out(const std::string& name) const { return dir_.temp() / name; }
};

TEST_F(CustomerExport, CsvReadsBackAsTheListWithItsByteOrderMarkAndCrLf) {
    ScopedZone zone(DHAKA);
    fill_register();
    const auto listed = cdb::db_get_customers();
    cx::write_list_csv(out("customers.csv"), listed);

    const std::string bytes = test::read_file(out("customers.csv"));
    ASSERT_TRUE(bytes.starts_with("\xEF\xBB\xBF")) << "a spreadsheet needs the mark to read Bengali names";
    // Only the first line end is compared. The quoted address further down holds a bare line feed
    // of its own, so a check of every line feed would fail on correct output.
    EXPECT_EQ(bytes.find("\r\n"), bytes.find('\n') - 1) << "lines end in CR LF";

    std::vector<core::csv::Record> records;
    core::csv::read_file(out("customers.csv"), core::csv::Encoding::Utf8,
                         [&](core::csv::Record&& r) { records.push_back(std::move(r)); });
    // The first header cell must be exactly "Name": if the reader left the byte order mark in
    // place, that cell would differ. Revenue is the plain amount, without symbol or commas.
    const std::vector<core::csv::Record> expected = {
        {"Name", "Phone", "Email", "Address", "Total Orders", "Lifetime Revenue", "Last Purchase", "Status"},
        // The voided invoice counts nowhere; the last purchase is the local day.
        {"Corner Store, Ltd", "01700-000000", "shop@example.com", "12 \"Main\" Road\nDhaka", "2", "1250.0",
         "May 20, 2026", "Active"},
        {BENGALI_NAME, "01800 111111", "", "", "0", "0.0", "Never", "Active"},
    };
    EXPECT_EQ(records, expected);
    // Quoted only where needed: the plain fields are bare.
    EXPECT_NE(bytes.find("\"Corner Store, Ltd\",01700-000000,shop@example.com,"), std::string::npos) << bytes;
}

TEST_F(CustomerExport, ListPdfIsTheCustomerReportWithEveryRow) {
    ScopedZone zone(DHAKA);
    fill_register();
    // The second argument selects archived customers instead of active ones, and the absent first
    // argument means no search.
    const auto archived = cdb::db_get_customers(std::nullopt, true);
    const auto active = cdb::db_get_customers();
    cx::write_list_pdf(out("active.pdf"), active);
    cx::write_list_pdf(out("archived.pdf"), archived);

    const std::string text = test::pdf_text(out("active.pdf"), true);
    const auto lines = test::text_lines(text);
    // Title, generation time, column heads and two customers make five lines. The check has to
    // stop the test here, because the lines are indexed directly afterwards.
    ASSERT_GE(lines.size(), 5u) << text;
    EXPECT_EQ(lines[0], "Customer Report");
    // The rest of this line depends on when the test runs, so only its fixed parts are checked.
    EXPECT_TRUE(lines[1].starts_with("Generated: ")) << lines[1];
    EXPECT_NE(lines[1].find(" at "), std::string::npos) << "a long date and time: " << lines[1];
    EXPECT_EQ(lines[2], "Name Phone Email Orders Revenue Status");
    EXPECT_EQ(test::lines_with(text, "01700-000000"),
              std::vector<std::string>{"Corner Store, Ltd 01700-000000 shop@example.com 2 \u09f31,250.00 Active"});
    // An empty cell leaves no trace in the extracted text, so the missing e-mail makes the order
    // count follow the phone directly.
    EXPECT_EQ(test::lines_with(text, "01800"),
              std::vector<std::string>{BENGALI_NAME + " 01800 111111 0 \u09f30.00 Active"});
    EXPECT_EQ(text.find("Zed Archived"), std::string::npos);

    const std::string other = test::pdf_text(out("archived.pdf"), true);
    EXPECT_EQ(test::lines_with(other, "Zed"), std::vector<std::string>{"Zed Archived 0 \u09f30.00 Archived"});
}

TEST_F(CustomerExport, ProfilePdfListsAVoidedInvoiceButLeavesItOutOfTheFigures) {
    ScopedZone zone(DHAKA);
    fill_register();
    // Id 1 is the Corner Store, which holds only while the register is filled from an empty
    // database with that customer first.
    const auto profile = cx::load_profile(1);
    ASSERT_TRUE(profile.has_value());
    cx::write_profile_pdf(out("profile.pdf"), *profile);

    const std::string text = test::pdf_text(out("profile.pdf"), true);
    const auto lines = test::text_lines(text);
    ASSERT_GE(lines.size(), 3u) << text;
    EXPECT_EQ(lines[0], "Customer Profile: Corner Store, Ltd");
    EXPECT_EQ(test::lines_with(text, "Phone:").size(), 1u) << text;
    EXPECT_NE(test::lines_with(text, "Phone:").at(0).find("Email: shop@example.com"), std::string::npos);
    EXPECT_EQ(test::lines_with(text, "Notes:").size(), 0u) << "no notes, no line";
    EXPECT_EQ(test::lines_with(text, "Total Orders"),
              std::vector<std::string>{"Total Orders Lifetime Spend Avg Order Value Last Purchase"});
    // Two active invoices of 1,000 and 250 make 1,250, and half of that is the average of 625.
    EXPECT_EQ(test::lines_with(text, "\u09f31,250.00"),
              std::vector<std::string>{"2 \u09f31,250.00 \u09f3625.00 May 20, 2026"});
    // The voided invoice keeps its full amount and item count in the history and is told apart by
    // its mark. 08:00 UTC is 14:00 in the shop, so its day stays the 20th.
    EXPECT_EQ(test::lines_with(text, "(VOID)"),
              std::vector<std::string>{"INV-20260101-3 (VOID) May 20, 2026 1 \u09f35,000.00"});
    EXPECT_EQ(test::lines_with(text, "INV-").size(), 3u);
    EXPECT_EQ(text.find("No purchase history."), std::string::npos);
}

TEST_F(CustomerExport, ProfilePdfOfACustomerWithoutInvoicesSaysSoAndShowsTheNotes) {
    ScopedZone zone(DHAKA);
    const long long id = add_customer(BENGALI_NAME, "", "", "", "Pays at the end of the month");
    const auto profile = cx::load_profile(id);
    ASSERT_TRUE(profile.has_value());
    cx::write_profile_pdf(out("profile.pdf"), *profile);

    const std::string text = test::pdf_text(out("profile.pdf"), true);
    EXPECT_EQ(test::text_lines(text).at(0), "Customer Profile: " + BENGALI_NAME);
    EXPECT_EQ(test::lines_with(text, "Phone:"), std::vector<std::string>{"Phone: \u2014 Email: \u2014"});
    EXPECT_EQ(test::lines_with(text, "Notes:"), std::vector<std::string>{"Notes: Pays at the end of the month"});
    // With no orders the average is shown as zero, so the division by the order count must not
    // take place.
    EXPECT_EQ(test::lines_with(text, "Never"), std::vector<std::string>{"0 \u09f30.00 \u09f30.00 Never"});
    EXPECT_EQ(test::lines_with(text, "No purchase history.").size(), 1u);
}

TEST_F(CustomerExport, LoadProfileOfAMissingCustomerIsAbsent) {
    EXPECT_FALSE(cx::load_profile(42).has_value());
}

TEST_F(CustomerExport, CliWritesTheFilesThePageWrites) {
    ScopedZone zone(DHAKA);
    fill_register();
    // The command gets the fixture's data folder, so it reads the register filled above.
    const auto run = [&](const std::vector<std::string>& args) { return test::run_cli(args, dir_.path()); };

    // The search leaves one customer, which also pins the singular in the message.
    const auto csv = run({"customers", "export", "--csv", out("cli.csv").string(), "--search", "corner"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    EXPECT_EQ(csv.out, "Wrote 1 customer to " + out("cli.csv").string() + "\n");
    cx::write_list_csv(out("page.csv"), cdb::db_get_customers(std::string("corner")));
    EXPECT_EQ(test::read_file(out("cli.csv")), test::read_file(out("page.csv")));

    const auto pdf = run({"customers", "export", "--pdf", out("cli.pdf").string(), "--archived"});
    ASSERT_EQ(pdf.status, 0) << pdf.err;
    EXPECT_EQ(test::lines_with(test::pdf_text(out("cli.pdf"), true), "Zed"),
              std::vector<std::string>{"Zed Archived 0 \u09f30.00 Archived"});

    // An empty result is a failure with status 1, and it must be found before the output is
    // opened, since no file may be left behind.
    const auto nothing = run({"customers", "export", "--csv", out("none.csv").string(), "--search", "nobody"});
    EXPECT_EQ(nothing.status, 1);
    EXPECT_NE(nothing.err.find("No customers to export."), std::string::npos) << nothing.err;
    EXPECT_FALSE(std::filesystem::exists(out("none.csv")));

    // Wrong usage has its own status 2: no format, both formats at once, an unknown action, and an
    // option the export does not take.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"customers", "export"},
          {"customers", "export", "--csv", out("a.csv").string(), "--pdf", out("a.pdf").string()},
          {"customers", "list"},
          {"customers", "export", "--csv", out("a.csv").string(), "--json"}}) {
        EXPECT_EQ(run(bad).status, 2) << bad.back();
    }
}

} // namespace
