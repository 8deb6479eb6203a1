/*
 * Checks how invoices are searched, read back, listed on the command line, turned into PDFs and
 * sent to the printer. The database tests share five seeded invoices with ids 1 to 5, and many of
 * them compare the id list a search returns with the expected ids, newest first. The command line
 * tests run the program on the same directory, so its output can be held against what the query
 * functions return in this process. The printing tests use no database: they put a fake command
 * runner in place or start small real programs.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "pdf_reader.h"
#include "platform/printing.h"
#include "records/invoice_queries.h"
#include "records/invoice_void.h"
#include "records/sales.h"
#include "records_fixture.h"
#include "storage/clock.h"
#include "storage/config.h"

using namespace tallyrook;
namespace invoice_queries = core::invoice_queries;
namespace platform = core::platform;

namespace {

// A small history with every kind of match: numbers of two days, phones
// with and without separators, a Bengali name, a walk-in without a phone.
class InvoiceQueries : public test::RecordsTest {
protected:
    // The base class goes first, because add writes to the database it provides. The expected
    // lists name rows by id, so the order of the add calls matters: a row put in front would shift
    // the ids after it.
    void SetUp() override {
        RecordsTest::SetUp();
        add("INV-20260524-1", "Rahim Uddin", "01712-345678", "2026-05-24 04:00:00"); // 1
        add("INV-20260524-2", "Karim Traders", "+880 1819 000111", "2026-05-24 09:30:00"); // 2
        add("INV-20260525-3", "\u0986\u09ac\u09cd\u09a6\u09c1\u09b2 \u0995\u09b0\u09bf\u09ae", "01912 71 2000",
            "2026-05-25 11:00:00"); // 3
        add("INV-20260525-4", std::nullopt, std::nullopt, "2026-05-25 11:00:00"); // 4: same moment as 3
        add("INV-20260601-20260524", "Walk-in Customer", "017", "2026-06-01 08:00:00"); // 5: date digits in the id
    }

    // Returns the new row's id, which tests compare with search results. created_at is UTC in the
    // same "YYYY-MM-DD HH:MM:SS" form that date_bound returns, so rows can be placed to the second
    // on either side of a bound.
    long long add(const std::string& number, std::optional<std::string> name, std::optional<std::string> phone,
                  const std::string& created_at, const std::string& status = "ACTIVE") {
        return exec("INSERT INTO invoices (invoice_number, customer_name, customer_phone, total_amount, created_at, "
                    "status) VALUES (?, ?, ?, 10.0, ?, ?)",
                    {number, name, phone, created_at, status});
    }

    // The defaults ask for the widest list, any date and voided invoices included, so a test that
    // passes just a search text sees the effect of that text alone.
    static std::vector<long long> ids(const std::string& search, const std::string& period = "all",
                                      bool include_voided = true) {
        return invoice_queries::db_find_invoice_ids({search, period, include_voided});
    }
};

// The name becomes part of the gtest name, so it has to be unique in the table and made of
// letters, digits and underscores.
struct SearchCase {
    const char* name;
    std::string search;
    std::vector<long long> expected; // newest first
};

// InvoiceQueries is already a gtest fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second testing::Test base.
class InvoiceSearch : public InvoiceQueries, public ::testing::WithParamInterface<SearchCase> {};

// Two rows are set as traps. Invoice 5 was made on 1 June but has 20260524 at the end of its
// number, so the bare digits find it while "inv-20260524" does not. Invoice 1 has "-3" in its
// phone 01712-345678, so "inv-2026%-3" gives 3 alone only if one pattern is not matched across
// number and phone together. The wildcards are those of SQL LIKE: the underscore in
// "karim_traders" stands for the space.
const SearchCase SEARCH_CASES[] = {
    {"everything", "", {5, 4, 3, 2, 1}},
    {"blank_is_everything", "   ", {5, 4, 3, 2, 1}},
    {"date_digits", "20260524", {5, 2, 1}},
    {"date_digits_with_prefix", "inv-20260524", {2, 1}},
    {"phone_fragment", "345678", {1}},
    {"phone_fragment_across_a_space", "1819 0", {2}},
    {"short_phone_fragment", "71", {3, 1}},
    {"ascii_case_ignored", "RAHIM", {1}},
    {"bengali_name", "\u0995\u09b0\u09bf\u09ae", {3}},
    {"percent_is_a_wildcard", "inv-2026%-3", {3}},
    {"underscore_is_a_wildcard", "karim_traders", {2}},
    {"walk_in_name", "walk-in", {5}},
    {"nothing", "zzz-not-there", {}},
};

// Invoices 3 and 4 share one created_at, and the full lists expect 4 before 3: on a tie the higher
// id comes first. Without that rule the order of the two would be left to SQLite.
TEST_P(InvoiceSearch, ListsEveryMatchNewestFirst) {
    EXPECT_EQ(ids(GetParam().search), GetParam().expected);
}

// The index only narrows down: without it (an older file, a SQLite without
// FTS5) every search gives the same list from the rows themselves.
TEST_P(InvoiceSearch, GivesTheSameListWithoutTheSearchIndex) {
    // The triggers go along with the table, so the schema holds no trace of the index, as in a
    // file that never had one.
    exec("DROP TABLE invoice_search");
    for (const char* trigger : {"invoice_search_insert", "invoice_search_update", "invoice_search_delete"}) {
        exec(std::string("DROP TRIGGER ") + trigger);
    }
    EXPECT_EQ(ids(GetParam().search), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, InvoiceSearch, ::testing::ValuesIn(SEARCH_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// The changes are made with plain SQL and nothing refreshes the index by hand, so the triggers
// have to carry them over.
TEST_F(InvoiceQueries, SearchIndexFollowsEveryChangeOfTheRows) {
    exec("UPDATE invoices SET customer_name = 'Selim Store' WHERE id = 1");
    EXPECT_EQ(ids("selim"), std::vector<long long>{1});
    // The old name must be gone too: an update that merely added the new text would still find
    // invoice 1 under "rahim".
    EXPECT_EQ(ids("rahim"), std::vector<long long>{});
    exec("DELETE FROM invoices WHERE id = 2");
    EXPECT_EQ(ids("karim tr"), std::vector<long long>{});

    // A sale gets its number after its row is written.
    const long long product = insert_product("Pen", 10);
    // The sale goes through the real sales code instead of add, to cover a row that is inserted
    // first and numbered by a later update.
    const auto sale = core::sales::db_complete_sale({{product, "Pen", 1, 2.0, 2.0}}, 2.0, "Nasir", "0155-999", std::nullopt);
    ASSERT_TRUE(sale.first) << sale.second.value_or("");
    const std::string number = *invoice_queries::db_get_invoice(*sale.first)->invoice_number;
    // substr(4) drops the "INV-" prefix, so the search starts in the middle of the stored number.
    // The phone search below does the same: "55-99" lies inside 0155-999.
    EXPECT_EQ(ids(number.substr(4)), std::vector<long long>{*sale.first});
    EXPECT_EQ(ids("55-99"), std::vector<long long>{*sale.first});
}

TEST_F(InvoiceQueries, OlderFileGetsTheIndexFilledFromItsRows) {
    // Dropping the table but just one of the three triggers leaves a half-present index, so
    // reopening has to restore what is missing without stumbling over the two triggers that
    // remain.
    exec("DROP TABLE invoice_search");
    exec("DROP TRIGGER invoice_search_insert");
    // The cache is reset before the new DatabaseManager is built, so that opening looks at the
    // schema again instead of relying on what this process has already checked.
    core::db::reset_schema_cache();
    core::db::DatabaseManager reopened;
    // Invoices 1, 2 and 5 hold these digits. They were written before the table was dropped, so
    // they can be here only if reopening filled the index from the existing rows.
    EXPECT_EQ(count("SELECT COUNT(*) FROM invoice_search WHERE doc LIKE '%20260524%'"), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'invoice_search_%'"), 3);
    EXPECT_EQ(integrity(), "ok");
}

TEST_F(InvoiceQueries, ShowVoidedOffLeavesVoidedInvoicesOut) {
    exec("UPDATE invoices SET status = 'VOIDED', voided_at = '2026-06-02 10:00:00', void_reason = 'x' WHERE id = 2");
    EXPECT_EQ(ids("", "all", true), (std::vector<long long>{5, 4, 3, 2, 1}));
    EXPECT_EQ(ids("", "all", false), (std::vector<long long>{5, 4, 3, 1}));
    // Invoice 2 is the one match for "karim", as the Bengali name is spelled in other letters, so
    // hiding voided invoices leaves an empty list.
    EXPECT_EQ(ids("karim", "all", false), std::vector<long long>{});
}

TEST_F(InvoiceQueries, EntriesComeInTheOrderAskedWithoutTheMissing) {
    exec("UPDATE invoices SET status = 'VOIDED', voided_at = '2026-06-02 10:00:00', void_reason = 'Broken' WHERE id = 1");
    // No invoice has id 99. It is left out without an error or an empty entry, so a result can be
    // shorter than the list of ids and must not be paired with it by position.
    const auto entries = invoice_queries::db_get_invoices_by_ids({3, 99, 1});
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].id, 3);
    EXPECT_EQ(entries[1].id, 1);
    EXPECT_TRUE(entries[1].voided());
    EXPECT_EQ(entries[1].void_reason, "Broken");
    EXPECT_FALSE(entries[0].voided());
    EXPECT_EQ(entries[0].customer_phone, "01912 71 2000");

    // The watermark follows from the entry's own voided state; an active invoice carries no value
    // at all, not an empty text.
    EXPECT_EQ(invoice_queries::pdf_company_info(entries[1]).watermark, "VOID");
    EXPECT_FALSE(invoice_queries::pdf_company_info(entries[0]).watermark.has_value());
}

// Dhaka is six hours east of UTC: its local midnight is 18:00 UTC the day
// before, so a sale just after midnight is "today" while UTC is still yesterday.
TEST_F(InvoiceQueries, DateTabsStartAtLocalMidnightEastOfUtc) {
    // Zone and clock stay in force for the whole test, because the searches further down work out
    // their bounds at the time of the call.
    test::ScopedZone zone("Asia/Dhaka");
    // 2026-06-03 00:30 in Dhaka.
    core::clock::FixedClock now(std::chrono::sys_days{std::chrono::year{2026} / 6 / 2} + std::chrono::hours{18} +
                                std::chrono::minutes{30});
    EXPECT_EQ(invoice_queries::date_bound("today"), "2026-06-02 18:00:00");
    // The week is today and the six days before it: 3 June back to 28 May, whose midnight in Dhaka
    // is 18:00 UTC on 27 May. The month starts on 1 June local time, which is 31 May in UTC.
    EXPECT_EQ(invoice_queries::date_bound("week"), "2026-05-27 18:00:00");
    EXPECT_EQ(invoice_queries::date_bound("month"), "2026-05-31 18:00:00");
    EXPECT_EQ(invoice_queries::date_bound("all"), std::nullopt);
    // An unknown period gives no bound, just like "all"; the command line refuses it on its own,
    // with status 2.
    EXPECT_EQ(invoice_queries::date_bound("year"), std::nullopt);

    // These four rows sit close to the bounds. The one at exactly 18:00:00 on 27 May counts as
    // part of the week, so the bound is inclusive, and the one a second earlier does not.
    const long long after_midnight = add("INV-20260603-6", "A", std::nullopt, "2026-06-02 18:05:00");
    const long long before_midnight = add("INV-20260602-7", "B", std::nullopt, "2026-06-02 17:59:59");
    const long long six_days_ago = add("INV-20260528-8", "C", std::nullopt, "2026-05-27 18:00:00");
    const long long seven_days_ago = add("INV-20260527-9", "D", std::nullopt, "2026-05-27 17:59:59");
    EXPECT_EQ(ids("", "today"), std::vector<long long>{after_midnight});
    EXPECT_EQ(ids("", "week"), (std::vector<long long>{after_midnight, before_midnight, 5, six_days_ago}));
    EXPECT_EQ(ids("", "month"), (std::vector<long long>{after_midnight, before_midnight, 5}));
    // Five seeded rows and the four added here.
    EXPECT_EQ(ids("", "all").size(), 9u);
    (void)seven_days_ago;
}

TEST_F(InvoiceQueries, ItemsCarryTheProductsCurrentName) {
    const long long lamp = insert_product("Desk Lamp", 5);
    const long long gone = insert_product("Old Kettle", 5);
    exec("INSERT INTO invoice_items (invoice_id, product_id, quantity, unit_price, subtotal) VALUES (1, ?, 2, 3.5, 7)",
         {lamp});
    exec("INSERT INTO invoice_items (invoice_id, product_id, quantity, unit_price, subtotal) VALUES (1, ?, 1, 3, 3)",
         {gone});
    // The rename comes after the item was written, so the new name can only be read from the
    // products table.
    exec("UPDATE products SET product_name = 'Desk Lamp LED' WHERE id = ?", {lamp});
    // An invoice item still points at this product, so foreign keys have to be off for the delete.
    // The item must stay in the list with no name; dropping it would make the lines disagree with
    // the invoice total.
    exec_without_foreign_keys("DELETE FROM products WHERE id = ?", {gone});
    const auto items = invoice_queries::db_get_invoice_items(1);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].product_name, "Desk Lamp LED");
    EXPECT_EQ(items[0].quantity, 2);
    EXPECT_EQ(items[0].subtotal, 7.0);
    EXPECT_EQ(items[1].product_name, std::nullopt);
    EXPECT_TRUE(invoice_queries::db_get_invoice_items(2).empty());
}

// ---- the command line ----

class InvoicesCli : public InvoiceQueries {
protected:
    test::CliResult cli(const std::vector<std::string>& args) { return test::run_cli(args, dir_.path()); }
};

TEST_F(InvoicesCli, ListsWhatThePageListsInItsOrder) {
    exec("UPDATE invoices SET status = 'VOIDED', voided_at = '2026-06-02 10:00:00', void_reason = 'x' WHERE id = 2");
    // Takes its arguments by value because it adds to them. The status check is an EXPECT because
    // gtest's ASSERT macros return without a value, which a lambda returning a vector does not
    // allow.
    const auto listed = [&](std::vector<std::string> args) {
        args.insert(args.begin(), "invoices");
        args.push_back("--json");
        const test::CliResult r = cli(args);
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<long long> out;
        for (const auto& entry : nlohmann::json::parse(r.out)) {
            out.push_back(entry["id"].get<long long>());
        }
        return out;
    };
    EXPECT_EQ(listed({}), ids(""));
    EXPECT_EQ(listed({"--search", "20260524"}), ids("20260524"));
    // The digits match 5, 2 and 1; the flag takes out the voided 2. Without the flag voided
    // invoices are listed, as in ids.
    EXPECT_EQ(listed({"--search", "20260524", "--no-voided"}), (std::vector<long long>{5, 1}));
    EXPECT_EQ(listed({"--period", "today"}), std::vector<long long>{});

    const test::CliResult text = cli({"invoices", "--search", "rahim"});
    EXPECT_EQ(text.status, 0);
    EXPECT_NE(text.out.find("INV-20260524-1\tRahim Uddin\t01712-345678\t"), std::string::npos) << text.out;
    // Amounts in the shop's own currency, as the page shows them.
    core::config::set_currency("$");
    const test::CliResult dollars = cli({"invoices", "--search", "rahim"});
    EXPECT_NE(dollars.out.find("01712-345678\t$"), std::string::npos) << dollars.out;
    // A wrong period and a stray argument both end with status 2, which scripts can tell from an
    // empty list with status 0.
    EXPECT_EQ(cli({"invoices", "--period", "year"}).status, 2);
    EXPECT_EQ(cli({"invoices", "extra"}).status, 2);
}

TEST_F(InvoicesCli, VoidedInvoicePdfIsStampedWithoutAFlag) {
    exec("UPDATE invoices SET status = 'VOIDED', voided_at = '2026-06-02 10:00:00', void_reason = 'x' WHERE id = 2");
    const auto voided = dir_.path() / "voided.pdf";
    const auto active = dir_.path() / "active.pdf";
    const auto stamped = dir_.path() / "stamped.pdf";
    ASSERT_EQ(cli({"invoice", "2", voided.string()}).status, 0);
    // The active invoice is the counter-check: it shows that "VOID" is not printed on an ordinary
    // page. The void reason is just "x", so the word cannot come from there either.
    ASSERT_EQ(cli({"invoice", "1", active.string()}).status, 0);
    ASSERT_EQ(cli({"invoice", "1", stamped.string(), "--void"}).status, 0);
    EXPECT_NE(test::pdf_text(voided).find("VOID"), std::string::npos);
    EXPECT_EQ(test::pdf_text(active).find("VOID"), std::string::npos);
    EXPECT_NE(test::pdf_text(stamped).find("VOID"), std::string::npos);
}

// ---- printing ----

struct PrintCase {
    const char* name;
    // Empty when the command could not be started at all, which is a different case from a command
    // that ran and failed.
    std::optional<platform::CommandRun> run;
    platform::PrintOutcome outcome;
    std::string message;
};

class PrintAnswers : public ::testing::TestWithParam<PrintCase> {
protected:
    // The runner set by the test refers to that test's local variables, so it must not outlive the
    // test.
    void TearDown() override { platform::set_command_runner({}); }
};

// Both lp errors end with status 1, so the outcome has to be told from the text. The message is
// the output without its final newline; when there is no output, it is built from the status, as
// in "lp ended with status 3."
const PrintCase PRINT_CASES[] = {
    {"accepted", platform::CommandRun{0, "request id is Office-12 (1 file(s))\n"}, platform::PrintOutcome::Sent,
     "request id is Office-12 (1 file(s))"},
    {"no_lp", std::nullopt, platform::PrintOutcome::NoPrintCommand, ""},
    {"no_default", platform::CommandRun{1, "lp: Error - No default destination available.\n"},
     platform::PrintOutcome::NoDefaultPrinter, "lp: Error - No default destination available."},
    {"scheduler_down", platform::CommandRun{1, "lp: Error - Scheduler not responding.\n"},
     platform::PrintOutcome::Failed, "lp: Error - Scheduler not responding."},
    {"silent_failure", platform::CommandRun{3, ""}, platform::PrintOutcome::Failed, "lp ended with status 3."},
};

TEST_P(PrintAnswers, SortsLpsAnswer) {
    std::vector<std::string> seen;
    platform::set_command_runner([&](const std::vector<std::string>& argv) {
        seen = argv;
        return GetParam().run;
    });
    const platform::PrintResult result = platform::print_pdf("/tmp/-odd name.pdf");
    // The "--" ends lp's options, so what follows is taken as a file even if it starts with a
    // dash. The space stays inside one argument, since no shell splits the line.
    EXPECT_EQ(seen, (std::vector<std::string>{"lp", "--", "/tmp/-odd name.pdf"}));
    EXPECT_EQ(result.outcome, GetParam().outcome);
    EXPECT_EQ(result.message, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Cases, PrintAnswers, ::testing::ValuesIn(PRINT_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RunCommand, CapturesOutputAndStatusWithoutAShell) {
    const auto run = platform::run_command({"sh", "-c", "echo to-out; echo to-err >&2; exit 3"}, 10000);
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->exit_status, 3);
    // Both streams land in one text. The order is certain because sh writes the two lines one
    // after the other.
    EXPECT_EQ(run->output, "to-out\nto-err\n");
    // An argument is never read by a shell.
    const auto echoed = platform::run_command({"echo", "$(id); `id`"}, 10000);
    ASSERT_TRUE(echoed.has_value());
    EXPECT_EQ(echoed->output, "$(id); `id`\n");
    // A program that does not exist gives no value, which print_pdf turns into NoPrintCommand.
    EXPECT_FALSE(platform::run_command({"tallyrook-no-such-program"}, 10000).has_value());
}

// The limit of 200 has to cut off a 30 second sleep. The result still has a value, with status -1,
// so a program that was stopped can be told from one that did not start. The 10 second allowance
// leaves room for a slow machine.
TEST(RunCommand, StopsAProgramThatDoesNotAnswer) {
    const auto started = std::chrono::steady_clock::now();
    const auto run = platform::run_command({"sleep", "30"}, 200);
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->exit_status, -1);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

} // namespace
