/*
 * Exercises the customer storage functions against a database in a temporary folder, new for each
 * test. The fixture adds customers through the public functions and invoices through direct SQL,
 * and attaches a sink to the module's logger so that tests can compare log lines as well as
 * results. Tests of timestamps hold a fixed clock in scope around the call that writes them. The
 * cases run from the derived keys and the stored form to figures, lists, duplicate checks and
 * find-or-create, and end with a database that cannot be opened.
 */
#include <algorithm>
#include <chrono>
#include <mutex>

#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include "records/customers_db.h"
#include "storage/applog.h"
#include "storage/clock.h"
#include "storage/db_manager.h"
#include "log_capture.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace tallyrook;
namespace db = core::db;
namespace customers = core::customers_db;
using tallyrook::test::MessageSink;
using tallyrook::test::TempDataDir;

namespace {


// 2026-05-20 10:00:00 UTC.
const core::clock::TimePoint NOW = core::clock::TimePoint(std::chrono::seconds(1779271200));

// Each test gets its own folder and its own sink, while the logger and the schema cache outlive it
// and have to be put back afterwards.
class CustomersDb : public ::testing::Test {
protected:
    // The cache is cleared before and after each test, so that a new folder is not treated like
    // the database of an earlier test.
    void SetUp() override {
        db::reset_schema_cache();
        sink_ = std::make_shared<MessageSink>();
        core::applog::get("records.customers_db")->sinks().push_back(sink_);
    }

    // Only this test's sink is taken out and other sinks stay. Left in place, sinks would pile up
    // on the shared logger with each test.
    void TearDown() override {
        auto& sinks = core::applog::get("records.customers_db")->sinks();
        sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
        db::reset_schema_cache();
    }

    // Address and notes are stored empty. A failed insert gives 0, which is reported here with the
    // customer's name.
    long long add(const std::string& name, const std::string& phone = "", const std::string& email = "") {
        const long long id = customers::db_add_customer(name, phone, email, "", "");
        EXPECT_GT(id, 0) << name;
        return id;
    }

    // An absent customer id is stored as null, which makes an invoice that belongs to nobody. With
    // items at 0 the invoice has no lines, a case the item count must handle.
    long long add_invoice(std::optional<long long> customer_id, double total, const std::string& created_at,
                          const std::string& status = "ACTIVE", int items = 0) {
        db::DatabaseManager db;
        // The row is inserted with a null number because the final number contains the id that
        // this insert returns.
        const long long id = db.execute_query(
            "INSERT INTO invoices (invoice_number, customer_name, total_amount, created_at, customer_id, status) "
            "VALUES (NULL, 'x', ?, ?, ?, ?)",
            {total, created_at, customer_id, status});
        db.execute_query("UPDATE invoices SET invoice_number = ? WHERE id = ?", {"INV-" + std::to_string(id), id});
        // The product exists only to give the item rows something to refer to, so it is skipped
        // when there are none.
        if (items > 0) {
            const long long product = db.execute_query(
                "INSERT INTO products (product_name, buying_price, selling_price, quantity) VALUES ('p', 1, 2, 10)");
            for (int i = 0; i < items; ++i) {
                db.execute_query("INSERT INTO invoice_items (invoice_id, product_id, quantity, unit_price, subtotal) "
                                 "VALUES (?, ?, 1, 2, 2)",
                                 {id, product});
            }
        }
        return id;
    }

    // Reads the column directly, past the customer functions, so a test sees what the row really
    // holds. The marker "<null>" stands for a null value and also for no matching row.
    std::string stored(const std::string& sql, const db::Params& params) {
        db::DatabaseManager db;
        const auto row = db.fetch_one(sql, params);
        return row && !row->is_null(0) ? row->at(0).as_text() : "<null>";
    }

    std::vector<std::string> log() { return sink_->messages(); }

    TempDataDir dir_;
    // Shared with the logger, which holds its own reference until TearDown removes it.
    std::shared_ptr<MessageSink> sink_;
};

// Keeps the order of the list, so comparing the result checks the sorting as well as the members.
std::vector<std::string> names_of(const std::vector<customers::CustomerListEntry>& list) {
    std::vector<std::string> names;
    for (const auto& c : list) {
        names.push_back(c.name);
    }
    return names;
}

// ---- Derived keys ----

TEST(CustomerKeys, PhoneDigitsKeepDigitsOfEveryScriptUnconverted) {
    struct Case {
        std::string phone;
        std::string digits;
    };
    // The form with a country code stays a different key: "+880 1700-000000" gives 8801700000000,
    // and nothing turns it into 01700000000.
    const Case cases[] = {
        {"01700 000000", "01700000000"},
        {"01700-000000", "01700000000"},
        {"(01700) 000-000", "01700000000"},
        {"+880 1700-000000", "8801700000000"},
        // Bengali digits stay Bengali, so they do not equal the ASCII number.
        {"\u09E6\u09E7\u09ED-\u09E6\u09E6", "\u09E6\u09E7\u09ED\u09E6\u09E6"},
        {"no digits", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phone);
        EXPECT_EQ(customers::phone_digits(c.phone), c.digits);
    }
    EXPECT_NE(customers::phone_digits("\u09E6\u09E7\u09ED"), customers::phone_digits("017"));
}

TEST(CustomerKeys, NormalisedNameFoldsCaseAndWhiteSpace) {
    // The ends are trimmed, a run of spaces becomes one, and case is folded. Tabs and no-break
    // spaces count as white space too, as the next two checks show.
    EXPECT_EQ(customers::normalized_name("  Corner   Store "), "corner store");
    EXPECT_EQ(customers::normalized_name("corner\tSTORE"), "corner store");
    EXPECT_EQ(customers::normalized_name("Corner\u00A0Store"), "corner store");
    // Decomposed and composed Bengali give one key.
    EXPECT_EQ(customers::normalized_name("\u09B0\u09BF\u09DF\u09BE"),
              customers::normalized_name("\u09B0\u09BF\u09AF\u09BC\u09BE"));
    // White space is reduced but not removed, so a missing space still makes another name.
    EXPECT_NE(customers::normalized_name("Corner Store"), customers::normalized_name("CornerStore"));
}

// ---- Stored form ----

TEST_F(CustomersDb, AddStoresTrimmedTextNullsForEmptyAndEmailInLowerCase) {
    core::clock::FixedClock clock(NOW);
    // A phone of only spaces is trimmed first and then treated like the empty address, so both
    // become null.
    const long long id = customers::db_add_customer("  Corner Store ", "   ", "  Shop@Example.COM ", "", " note ");
    ASSERT_GT(id, 0);
    const auto c = customers::db_get_customer(id);
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->name, "Corner Store");
    EXPECT_EQ(c->phone, std::nullopt);
    EXPECT_EQ(c->email, std::optional<std::string>("shop@example.com"));
    EXPECT_EQ(c->address, std::nullopt);
    EXPECT_EQ(c->notes, std::optional<std::string>("note"));
    EXPECT_FALSE(c->is_archived);
    // Comes from the fixed clock, which must be in scope when the customer is added.
    EXPECT_EQ(c->created_at, std::optional<std::string>("2026-05-20 10:00:00"));
    // Stays null until the first change, so a new customer can be told from an edited one.
    EXPECT_EQ(c->updated_at, std::nullopt);
    // Null, not empty text, in the row itself.
    EXPECT_EQ(stored("SELECT typeof(phone) FROM customers WHERE id = ?", {id}), "null");
    // The whole log is compared: one add writes one line, and that line has the trimmed name.
    EXPECT_EQ(log(), std::vector<std::string>{"[CustomerDB] Added customer id=" + std::to_string(id) +
                                              " name=Corner Store"});
}

// The clock moves on an hour between the three changes, so each of them must write its own stamp;
// one that skipped it would show the time of the change before.
TEST_F(CustomersDb, UpdateArchiveAndRestoreStampUpdatedAtAndKeepInvoices) {
    const long long id = add("Rahim", "017");
    const long long invoice = add_invoice(id, 100, "2026-05-01 10:00:00");
    {
        core::clock::FixedClock clock(NOW);
        // An update replaces all the fields. The empty phone therefore clears the earlier "017" to
        // null instead of leaving it alone.
        EXPECT_TRUE(customers::db_update_customer(id, " Rahim Uddin ", "", "R@X.COM", " Dhaka ", ""));
    }
    auto c = customers::db_get_customer(id);
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->name, "Rahim Uddin");
    EXPECT_EQ(c->phone, std::nullopt);
    EXPECT_EQ(c->email, std::optional<std::string>("r@x.com"));
    EXPECT_EQ(c->address, std::optional<std::string>("Dhaka"));
    EXPECT_EQ(c->updated_at, std::optional<std::string>("2026-05-20 10:00:00"));

    {
        core::clock::FixedClock clock(NOW + std::chrono::hours(1));
        EXPECT_TRUE(customers::db_archive_customer(id));
    }
    c = customers::db_get_customer(id);
    EXPECT_TRUE(c->is_archived);
    EXPECT_EQ(c->updated_at, std::optional<std::string>("2026-05-20 11:00:00"));
    // Archiving only hides the customer; the invoice still points to the same id.
    EXPECT_EQ(stored("SELECT customer_id FROM invoices WHERE id = ?", {invoice}), std::to_string(id));
    // The default list leaves archived customers out, and asking for archived ones is the only way
    // this customer shows up in a list here.
    EXPECT_EQ(customers::db_get_customers().size(), 0u);
    EXPECT_EQ(names_of(customers::db_get_customers(std::nullopt, true)), std::vector<std::string>{"Rahim Uddin"});

    {
        core::clock::FixedClock clock(NOW + std::chrono::hours(2));
        EXPECT_TRUE(customers::db_unarchive_customer(id));
    }
    c = customers::db_get_customer(id);
    EXPECT_FALSE(c->is_archived);
    EXPECT_EQ(c->updated_at, std::optional<std::string>("2026-05-20 12:00:00"));
    // The invoice made before archiving counts again without any repair, since its reference was
    // not touched.
    EXPECT_EQ(customers::db_get_customer_stats(id).total_orders, 1);
}

// The result tells whether the statement ran, not whether it changed a row. A caller that needs to
// know if the customer exists has to look it up.
TEST_F(CustomersDb, UpdatingAMissingIdReportsSuccessAndChangesNothing) {
    const long long id = add("Rahim");
    EXPECT_TRUE(customers::db_update_customer(id + 100, "Other", "", "", "", ""));
    EXPECT_EQ(customers::db_get_customer(id)->name, "Rahim");
    EXPECT_EQ(customers::db_get_customer(id + 100), std::nullopt);
}

TEST_F(CustomersDb, DeleteIsRefusedWhileAnInvoiceReferencesTheCustomer) {
    const long long kept = add("Has invoices");
    const long long gone = add("No invoices");
    // A voided invoice is enough to block deletion, even though it counts in no figure.
    add_invoice(kept, 10, "2026-05-01 10:00:00", "VOIDED");
    EXPECT_TRUE(customers::db_has_invoice_history(kept));
    EXPECT_FALSE(customers::db_has_invoice_history(gone));

    // The refusal arrives as a database error that the function catches: it returns false, logs
    // the error, and the row remains.
    EXPECT_FALSE(customers::db_delete_customer(kept));
    EXPECT_TRUE(customers::db_get_customer(kept).has_value());
    const auto messages = log();
    ASSERT_FALSE(messages.empty());
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix. The text after it comes from the database and is not compared.
    EXPECT_EQ(messages.back().rfind("[CustomerDB] ERROR in db_delete_customer: ", 0), 0u) << messages.back();

    // Without invoices the delete goes through, which shows that the reference caused the refusal
    // above.
    EXPECT_TRUE(customers::db_delete_customer(gone));
    EXPECT_EQ(customers::db_get_customer(gone), std::nullopt);
}

// ---- Figures over active invoices ----

TEST_F(CustomersDb, FiguresCountActiveInvoicesOnlyWhileHistoryListsEveryInvoice) {
    const long long regular = add("Regular");
    const long long voided_only = add("Voided only");
    const long long newcomer = add("Newcomer");
    // The item rows check that an invoice with several lines is still counted once. If the figures
    // were summed over joined lines, this one would add 200 instead of 100.
    const long long first = add_invoice(regular, 100.0, "2026-05-01 09:00:00", "ACTIVE", 2);
    const long long second = add_invoice(regular, 50.5, "2026-05-03 09:00:00", "ACTIVE", 0);
    // Later and larger, but voided: it moves no figure.
    const long long cancelled = add_invoice(regular, 999.0, "2026-05-09 09:00:00", "VOIDED", 1);
    add_invoice(voided_only, 70.0, "2026-05-02 09:00:00", "VOIDED");
    // Belongs to no customer, so its 500 must not appear in anyone's figures.
    add_invoice(std::nullopt, 500.0, "2026-05-02 09:00:00");

    const auto list = customers::db_get_customers();
    ASSERT_EQ(list.size(), 3u);
    // Returns a copy of the entry; the id must be in the list, as the three added above are.
    const auto find = [&](long long id) {
        return *std::find_if(list.begin(), list.end(), [&](const auto& c) { return c.id == id; });
    };
    EXPECT_EQ(find(regular).total_orders, 2);
    EXPECT_DOUBLE_EQ(find(regular).lifetime_spend, 150.5);
    EXPECT_EQ(find(regular).last_purchase, std::optional<std::string>("2026-05-03 09:00:00"));
    // A customer whose only invoice is voided must look the same as one without invoices: zero
    // orders, zero spend as a number, and no last purchase.
    for (long long id : {voided_only, newcomer}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(find(id).total_orders, 0);
        EXPECT_EQ(find(id).lifetime_spend, 0.0);
        EXPECT_EQ(find(id).last_purchase, std::nullopt);
    }
    EXPECT_TRUE(customers::db_has_invoice_history(voided_only));

    // The values are order count, total, average and last purchase: 100 and 50.5 make 150.5, and
    // half of that is 75.25.
    EXPECT_EQ(customers::db_get_customer_stats(regular),
              (customers::CustomerStats{2, 150.5, 75.25, std::string("2026-05-03 09:00:00")}));
    // With no active invoice the average is 0, not the result of dividing by zero.
    EXPECT_EQ(customers::db_get_customer_stats(voided_only), (customers::CustomerStats{0, 0.0, 0.0, std::nullopt}));

    const auto history = customers::db_get_customer_invoices(regular);
    ASSERT_EQ(history.size(), 3u);
    // Newest first: the voided invoice of 9 May comes before those of 3 May and 1 May. The history
    // keeps it, with its status, although the figures leave it out.
    EXPECT_EQ(history[0].id, cancelled);
    EXPECT_EQ(history[0].status, "VOIDED");
    EXPECT_EQ(history[0].item_count, 1);
    EXPECT_EQ(history[1].id, second);
    // An invoice without lines must stay in the history with a count of 0; an inner join to the
    // items would lose it.
    EXPECT_EQ(history[1].item_count, 0);
    EXPECT_EQ(history[2].id, first);
    EXPECT_EQ(history[2].item_count, 2);
    EXPECT_EQ(history[2].invoice_number, std::optional<std::string>("INV-" + std::to_string(first)));
    EXPECT_DOUBLE_EQ(history[2].total_amount, 100.0);
}

// ---- Lists and search ----

TEST_F(CustomersDb, ListsOneKindByNameAndSearchesAsALikePattern) {
    // Added out of order and in mixed case. Sorting by bytes would put the capitals first, while
    // the expected order ignores case.
    add("cherry", "01811-111111");
    add("Banana Traders", "", "sales@banana.com");
    add("apple");
    add("Corner Store", "01700-000000");
    const long long archived = add("Archived Corner");
    customers::db_archive_customer(archived);

    EXPECT_EQ(names_of(customers::db_get_customers()),
              (std::vector<std::string>{"apple", "Banana Traders", "cherry", "Corner Store"}));
    EXPECT_EQ(names_of(customers::db_get_customers(std::nullopt, true)),
              std::vector<std::string>{"Archived Corner"});

    struct Case {
        std::string search;
        bool archived;
        std::vector<std::string> names;
    };
    // The search text is trimmed, and blank text means no filter. It may match inside the name,
    // phone or e-mail in either case. The wildcards keep their meaning: "%" matches everyone, and
    // "c_e" finds "cherry" because the underscore takes the place of the "h". The archived flag
    // still applies, so "corn" finds a different customer in each list.
    const Case cases[] = {
        {"corn", false, {"Corner Store"}},
        {"  CORN  ", false, {"Corner Store"}},
        {"corn", true, {"Archived Corner"}},
        {"%", false, {"apple", "Banana Traders", "cherry", "Corner Store"}},
        {"   ", false, {"apple", "Banana Traders", "cherry", "Corner Store"}},
        {"c_e", false, {"cherry"}},
        {"1811", false, {"cherry"}},
        {"BANANA.COM", false, {"Banana Traders"}},
        {"zzz", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("'" + c.search + "' archived=" + std::to_string(c.archived));
        EXPECT_EQ(names_of(customers::db_get_customers(c.search, c.archived)), c.names);
    }

    // The shorter list for the search box has the same customers in the same order, again without
    // the archived one.
    const auto search = customers::db_get_customers_for_search();
    std::vector<std::string> names;
    for (const auto& entry : search) {
        names.push_back(entry.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"apple", "Banana Traders", "cherry", "Corner Store"}));
    EXPECT_EQ(search.back().phone, std::optional<std::string>("01700-000000"));
}

TEST_F(CustomersDb, TheListReadABlockAtATimeMatchesTheWholeList) {
    // Two customers of one name (case folded): the one added first comes
    // first, in the ids and in the whole list alike.
    const long long first_twin = add("Zed Twin", "01900-000002");
    add("apple");
    // Has the same name apart from case but a lower phone number than the first twin, so an order
    // that broke ties by phone would swap them.
    const long long second_twin = add("zed twin", "01900-000001");
    const long long gone = add("Mango House");
    add("Banana Traders");
    
    const std::vector<long long> ids = customers::db_find_customer_ids();
    std::vector<long long> listed;
    for (const auto& entry : customers::db_get_customers()) {
        listed.push_back(entry.id);
    }
    // Blocks are cut from the id list, so the ids have to follow the full list exactly; otherwise
    // rows would be repeated or skipped while paging.
    EXPECT_EQ(ids, listed);
    // The twins sort last, so the final two ids show that equal names are ordered by id.
    EXPECT_EQ(std::vector<long long>(ids.end() - 2, ids.end()), (std::vector<long long>{first_twin, second_twin}));

    // A block asked for in any order comes back in that order, without the
    // customers deleted since the ids were read.
    ASSERT_TRUE(customers::db_delete_customer(gone));
    // The first id in the list is "apple". The deleted customer and 999, which was never added,
    // are both left out without an error, so a block may be shorter than the request.
    const auto block = customers::db_get_customers_by_ids({second_twin, gone, ids.front(), 999});
    EXPECT_EQ(names_of(block), (std::vector<std::string>{"zed twin", "apple"}));
    // An empty request gives an empty result, not the whole list.
    EXPECT_TRUE(customers::db_get_customers_by_ids({}).empty());
}

// ---- Duplicate check ----

TEST_F(CustomersDb, DuplicateCheckMatchesEmailFirstThenPhoneDigitsAmongActiveCustomers) {
    const long long grocer = add("Green Grocers", "01700-000000");
    const long long shop = add("Corner Store", "", "shop@example.com");
    const long long both = add("Both", "01900 000000", "both@example.com");
    // Has a phone and an e-mail that no active customer shares, so a hit in the later case could
    // come only from the archived row.
    const long long archived = add("Gone", "01555555555", "gone@example.com");
    customers::db_archive_customer(archived);

    struct Case {
        std::string label;
        std::optional<std::string> phone;
        std::optional<std::string> email;
        std::optional<long long> exclude;
        std::optional<long long> expected;
    };
    // When phone and e-mail point to different customers, the lower id is returned: the phone
    // belongs to Green Grocers, added first, and the e-mail to Both, added third. A customer being
    // edited is excluded, or it would conflict with itself. A phone without digits must count as
    // no phone; compared as an empty key it would match Corner Store, which has none.
    const Case cases[] = {
        {"phone typed with a space", "01700 000000", std::nullopt, std::nullopt, grocer},
        {"the customer being edited", "01700 000000", std::nullopt, grocer, std::nullopt},
        {"email in other case and spaces", std::nullopt, "  SHOP@Example.com ", std::nullopt, shop},
        {"email beats a later phone, phone of a lower id wins",
         "01700000000", "both@example.com", std::nullopt, grocer},
        {"country code makes another number", "+880 1700-000000", std::nullopt, std::nullopt, std::nullopt},
        {"phone without digits", "n/a", std::nullopt, std::nullopt, std::nullopt},
        {"archived never conflicts", "01555555555", "gone@example.com", std::nullopt, std::nullopt},
        {"nothing given", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(customers::db_check_duplicate("Any Name", c.phone, c.email, c.exclude), c.expected);
    }
    EXPECT_EQ(customers::db_check_duplicate("Green Grocers", std::nullopt, std::nullopt), std::nullopt)
        << "the name takes no part";
    // The unknown e-mail does not end the search; the phone still matches on its digits, although
    // the hyphen differs from the stored space.
    EXPECT_EQ(customers::db_check_duplicate("x", "01900-000000", "other@example.com"), both);
}

// ---- Find or create ----

TEST_F(CustomersDb, FindOrCreateMatchesByPhoneThenByNameAndNeverAnArchivedCustomer) {
    const long long grocer = add("Green Grocers", "01700-000000");
    const long long corner = add("Corner Store", "01800-000000");
    const long long archived = add("Old Friend", "01999-999999");
    customers::db_archive_customer(archived);

    // The phone decides here, even though the name given is nobody's.
    EXPECT_EQ(customers::db_find_or_create_customer("Somebody Else", "01700 000000"), grocer);
    // The phone matches no one, so the folded name is tried next. The customer found is returned
    // as stored: the new phone and address passed in are not written to it, as the checks below
    // confirm.
    EXPECT_EQ(customers::db_find_or_create_customer("  corner   STORE ", "01611-111111", "New address"), corner);
    const auto unchanged = customers::db_get_customer(corner);
    EXPECT_EQ(unchanged->phone, std::optional<std::string>("01800-000000"));
    EXPECT_EQ(unchanged->address, std::nullopt);

    // Both the name and the phone match the archived customer, and a new one is created all the
    // same. The values are trimmed on the way in, just as for an ordinary add.
    const auto created = customers::db_find_or_create_customer("  Old Friend ", " 01999-999999 ", " Mirpur ");
    ASSERT_TRUE(created.has_value());
    EXPECT_NE(*created, archived);
    const auto fresh = customers::db_get_customer(*created);
    EXPECT_EQ(fresh->name, "Old Friend");
    EXPECT_EQ(fresh->phone, std::optional<std::string>("01999-999999"));
    EXPECT_EQ(fresh->address, std::optional<std::string>("Mirpur"));
    EXPECT_EQ(fresh->email, std::nullopt);
    EXPECT_EQ(fresh->notes, std::nullopt);
    EXPECT_FALSE(fresh->is_archived);

    const auto messages = log();
    // Earlier lines come from setting up the customers, so only the last four are compared: one
    // for each match and two for the creation, where the ordinary add logs before find-or-create
    // does.
    const std::vector<std::string> tail(messages.end() - 4, messages.end());
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "[CustomerDB] find_or_create: matched by phone id=" + std::to_string(grocer) +
                            " name=Green Grocers",
                        "[CustomerDB] find_or_create: matched by name id=" + std::to_string(corner) +
                            " name=Corner Store",
                        "[CustomerDB] Added customer id=" + std::to_string(*created) + " name=Old Friend",
                        "[CustomerDB] find_or_create: created new customer id=" + std::to_string(*created) +
                            " name=Old Friend",
                    }));
}

TEST_F(CustomersDb, FindOrCreateWithoutPhoneUsesTheName) {
    // Two active customers share one folded name, and the one added first must be chosen so that
    // repeated calls give the same answer.
    const long long first = add("Rahim");
    add("rahim");
    EXPECT_EQ(customers::db_find_or_create_customer("RAHIM"), first);
    // An empty phone behaves like an omitted one. Matching it as a key could pick a customer
    // merely for having no phone.
    EXPECT_EQ(customers::db_find_or_create_customer("RAHIM", ""), first);
}

// ---- Failures ----

TEST_F(CustomersDb, EveryOperationReturnsItsNeutralResultAndLogsWhenTheDatabaseFails) {
    // A folder where the database file should be: no connection can open it.
    fs::create_directories(dir_.path() / "inventory.db");
    // No call may throw. Lists come back empty, lookups absent, changes false, and an add gives 0,
    // which is why the helpers above expect ids greater than 0.
    EXPECT_TRUE(customers::db_get_customers().empty());
    EXPECT_TRUE(customers::db_find_customer_ids().empty());
    EXPECT_TRUE(customers::db_get_customers_by_ids({1}).empty());
    EXPECT_EQ(customers::db_get_customer(1), std::nullopt);
    // Equal to a default-constructed value, so a failed read looks the same as a customer without
    // orders; only the log tells them apart.
    EXPECT_EQ(customers::db_get_customer_stats(1), (customers::CustomerStats{}));
    EXPECT_TRUE(customers::db_get_customer_invoices(1).empty());
    EXPECT_TRUE(customers::db_get_customers_for_search().empty());
    EXPECT_EQ(customers::db_add_customer("A", "", "", "", ""), 0);
    EXPECT_FALSE(customers::db_update_customer(1, "A", "", "", "", ""));
    EXPECT_FALSE(customers::db_delete_customer(1));
    EXPECT_FALSE(customers::db_archive_customer(1));
    EXPECT_FALSE(customers::db_unarchive_customer(1));
    EXPECT_FALSE(customers::db_has_invoice_history(1));
    EXPECT_EQ(customers::db_check_duplicate("A", "017", "a@b.c"), std::nullopt);
    // Fails while looking for a match and logs once under its own name, without going on to try an
    // add.
    EXPECT_EQ(customers::db_find_or_create_customer("A", "017"), std::nullopt);

    // The list read whole or a block at a time logs as the list.
    const std::vector<std::string> functions = {
        "db_get_customers",     "db_get_customers",     "db_get_customers",      "db_get_customer",      "db_get_customer_stats", "db_get_customer_invoices",
        "db_get_customers_for_search", "db_add_customer", "db_update_customer",   "db_delete_customer",
        "db_archive_customer",  "db_unarchive_customer", "db_has_invoice_history", "db_check_duplicate",
        "db_find_or_create_customer"};
    const auto messages = log();
    // Each call must log exactly one line. The messages are matched to the functions by position,
    // so the calls above and the names have to stay in the same order, and a different count has
    // to stop the test before the indexing.
    ASSERT_EQ(messages.size(), functions.size());
    for (size_t i = 0; i < functions.size(); ++i) {
        SCOPED_TRACE(functions[i]);
        // Only the start is compared, because the rest is the database's own error text.
        EXPECT_EQ(messages[i].rfind("[CustomerDB] ERROR in " + functions[i] + ": ", 0), 0u) << messages[i];
    }
}

} // namespace
