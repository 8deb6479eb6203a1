/*
 * Drives the product, sell, void, history and customer commands as a user would, then checks the
 * printed text and the stored rows against each other. A test usually writes through cli or ok and
 * reads back through the fixture's SQL helpers, so a message that claims more than was stored is
 * caught. Ids are written into the tests as 1, 2 and 3, which relies on a fresh database and on
 * the order in which records are added. Refusals must exit with 1 and wrong usage with 2.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli_runner.h"
#include "records_fixture.h"

using namespace tallyrook;
using test::CliResult;

namespace {

// Adds command helpers to the records fixture, whose dir_ is the data folder the commands work in
// and whose rows, scalar, count and quantity_of read the same database. Use cli when a failure is
// expected and ok when the command is only a step on the way.
class CliRecords : public test::RecordsTest {
protected:
    CliResult cli(const std::vector<std::string>& args) { return test::run_cli(args, dir_.path()); }

    // Runs a command that must succeed and returns its output.
    std::string ok(const std::vector<std::string>& args) {
        const CliResult r = cli(args);
        // EXPECT is needed here because gtest's ASSERT macros return without a value and do not
        // compile in a function that returns a string. The test therefore goes on after a failure,
        // with whatever was printed.
        EXPECT_EQ(r.status, 0) << args.front() << ": " << r.err;
        EXPECT_EQ(r.err, "");
        return r.out;
    }

    // Pen must be added first: the tests refer to it as product 1 with 10 in stock at 1.50, and to
    // Pad as product 2 with 5 in stock at 3.25. Pad has neither category nor buying price, which
    // the duplicate and listing checks depend on.
    void add_catalogue() {
        ok({"product", "add", "--name", "Pen", "--category", "office   supplies", "--buying", "1", "--selling", "1.50",
            "--quantity", "10"});
        ok({"product", "add", "--name", "Pad", "--selling", "3.25", "--quantity", "5"});
    }

    static bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
};

TEST_F(CliRecords, AddSellVoidAndReadTheHistory) {
    EXPECT_EQ(ok({"product", "add", "--name", "Pen", "--category", "office   supplies", "--buying", "1", "--selling",
                  "1.50", "--quantity", "10"}),
              "Product added successfully.\nProduct ID: 1\n");
    ok({"product", "add", "--name", "Pad", "--selling", "3.25", "--quantity", "5"});

    const auto listed = nlohmann::json::parse(ok({"product", "list", "--json"}));
    ASSERT_EQ(listed.size(), 2u);
    // Pen was added first but is listed second. Its category was typed in lower case with three
    // spaces and is stored as "Office Supplies".
    EXPECT_EQ(listed[1]["product_name"], "Pen");
    EXPECT_EQ(listed[1]["category"], "Office Supplies");
    // A buying price that was not given stays null in the JSON, so an unknown cost can be told
    // from a cost of 0.
    EXPECT_EQ(listed[0]["buying_price"], nullptr);

    // Pen named twice becomes one line of 4.
    const std::string sold = ok({"sell", "--item", "1:3", "--item", "2:1", "--item", "1:1", "--customer", " Rahim ",
                                 "--phone", "01711-000 000", "--address", "Dhaka", "--delivery", "50"});
    // The invoice number is read from the database because the test cannot know it beforehand;
    // later messages are compared with this value.
    const std::string number = scalar("SELECT invoice_number FROM invoices WHERE id = 1").as_text();
    // The total is 4 x 1.50 + 1 x 3.25 + 50 delivery = 59.25. The "2 item(s)" counts merged lines,
    // not the 5 units sold.
    EXPECT_EQ(sold, "Invoice saved successfully.\nInvoice: " + number + " (id 1)\n2 item(s)  |  Total: \u09F359.25\n");
    const auto invoice = rows("SELECT * FROM invoices").at(0);
    EXPECT_EQ(invoice.text("customer_name"), "Rahim");
    EXPECT_EQ(invoice.text("customer_phone"), "01711-000 000");
    EXPECT_EQ(invoice.text("customer_address"), "Dhaka");
    EXPECT_EQ(invoice.integer("customer_id"), 1) << "a named customer joins the register";
    EXPECT_EQ(scalar("SELECT name FROM customers WHERE id = 1").as_text(), "Rahim");
    EXPECT_DOUBLE_EQ(invoice.real("total_amount"), 59.25);
    EXPECT_DOUBLE_EQ(invoice.real("delivery_charge"), 50.0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM invoice_items"), 2);
    EXPECT_EQ(quantity_of(1), 6);
    EXPECT_EQ(quantity_of(2), 4);

    // A dry run needs no reason and lists what would return to stock; the status read afterwards
    // must still be ACTIVE.
    const std::string preview = ok({"void", "1", "--dry-run"});
    EXPECT_TRUE(has(preview, "Void invoice " + number + "?\n")) << preview;
    EXPECT_TRUE(has(preview, "  Pen  +4\n")) << preview;
    EXPECT_TRUE(has(preview, "  Pad  +1\n")) << preview;
    EXPECT_EQ(scalar("SELECT status FROM invoices WHERE id = 1").as_text(), "ACTIVE");

    // The line break and space inside the reason are folded into one space, as the history note
    // shows later. The 5 units are 4 Pens and 1 Pad.
    EXPECT_EQ(ok({"void", "1", "--reason", "customer\n cancelled"}),
              "Invoice " + number + " was voided.\n5 unit(s) returned to stock.\n");
    EXPECT_EQ(quantity_of(1), 10);
    EXPECT_EQ(quantity_of(2), 5);

    // A second void must be refused, otherwise the same units would be returned to stock twice.
    const CliResult again = cli({"void", "1", "--reason", "again"});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err, "Invoice " + number + " is already voided.\n");
    EXPECT_EQ(again.out, "");

    const auto history = nlohmann::json::parse(ok({"history", "--json"}));
    std::vector<std::string> types;
    for (const auto& row : history) {
        types.push_back(row["change_type"]);
    }
    // The history runs from newest to oldest and has one row for each product touched: two for the
    // void, two for the sale and two for the creations.
    EXPECT_EQ(types, (std::vector<std::string>{"VOID", "VOID", "SALE", "SALE", "PRODUCT_CREATED", "PRODUCT_CREATED"}));
    EXPECT_EQ(history[0]["notes"], "Invoice voided: customer cancelled");
    // Index 3 is a SALE row; it carries the invoice number as its reference, not the numeric id.
    EXPECT_EQ(history[3]["reference_id"], number);

    const auto pen = nlohmann::json::parse(ok({"history", "--product", "1", "--limit", "2", "--json"}));
    // Pen has three rows by now, so the limit of 2 cuts off its creation and leaves the void (6 to
    // 10) and the sale (10 to 6).
    ASSERT_EQ(pen.size(), 2u);
    EXPECT_EQ(pen[0]["change_type"], "VOID");
    EXPECT_EQ(pen[0]["old_quantity"], 6);
    EXPECT_EQ(pen[0]["new_quantity"], 10);
    EXPECT_EQ(pen[1]["change_type"], "SALE");
    EXPECT_EQ(pen[1]["change_amount"], -4);

    const std::string text = ok({"history", "--limit", "1"});
    // The single newest row belongs to Pad, so the void writes its rows in the order of the
    // invoice lines, Pen first and Pad last.
    EXPECT_TRUE(has(text, "\tVOID\t2\tPad\t4\t5\t+1\t" + number + "\tInvoice voided: customer cancelled\n")) << text;
}

TEST_F(CliRecords, SalesFindTheRegisteredCustomerAndWalkInsStayUnlinked) {
    ok({"product", "add", "--name", "Pen", "--selling", "2", "--quantity", "10"});
    ok({"sell", "--item", "1:1", "--customer", "Karim", "--phone", "01811 222333"});
    // Both spellings reduce to the digits 01811222333, so this sale joins the existing customer
    // although the name differs. No second customer is created.
    ok({"sell", "--item", "1:1", "--customer", "Karim Uddin", "--phone", "01811-222-333"});
    ok({"sell", "--item", "1:1"});
    EXPECT_EQ(count("SELECT COUNT(*) FROM customers"), 1) << "the same phone digits are the same customer";
    EXPECT_EQ(count("SELECT COUNT(*) FROM invoices WHERE customer_id = 1"), 2);
    EXPECT_EQ(scalar("SELECT customer_name FROM invoices WHERE id = 3").as_text(), "Walk-in Customer");
    // A sale without a customer gets a display name, but its customer_id must be NULL and nothing
    // is added to the register.
    EXPECT_EQ(count("SELECT COUNT(*) FROM invoices WHERE id = 3 AND customer_id IS NULL"), 1);
}

TEST_F(CliRecords, RefusalsExitOneWithTheWindowsMessageAndStoreNothing) {
    add_catalogue();
    // Taken after the catalogue is in place, so the comparison at the end covers what the refused
    // commands might have changed.
    const std::string before = snapshot();
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Stock is checked against the items already taken into the sale: with 10 Pens, 1:6 followed
    // by 1:5 leaves 10 - 6 = 4 available, and 1:10 followed by 1:1 leaves none. A quantity too
    // long for a 64-bit integer still gets the ordinary stock message. Product names are compared
    // without regard to case or outer spaces, so "pen " collides with Pen.
    const Case cases[] = {
        {{"product", "add", "--name", "  ", "--selling", "1"}, "Product name is required."},
        {{"product", "add", "--name", "Cup"}, "Selling price is required."},
        {{"product", "add", "--name", "Cup", "--selling", "1e5"},
         "Selling price must be a plain number, not scientific notation."},
        {{"product", "add", "--name", "Cup", "--selling", "5", "--buying", "-1"}, "Buying price cannot be negative."},
        {{"product", "add", "--name", "Cup", "--selling", "5", "--quantity", "1.0"},
         "Quantity must be a whole number (e.g. 100)."},
        {{"product", "add", "--name", "Cup", "--selling", "5", "--quantity", "1000000"},
         "Quantity exceeds the maximum allowed value (999,999)."},
        {{"product", "add", "--name", "pen ", "--selling", "1", "--category", "Office Supplies"},
         "A product named 'pen' in category 'Office Supplies' already exists.\n\n"
         "Please use a different name or edit the existing product."},
        {{"product", "add", "--name", "PAD", "--selling", "1"},
         "A product named 'PAD' already exists.\n\nPlease use a different name or edit the existing product."},
        {{"product", "edit", "2", "--name", "Pen", "--category", "office supplies"},
         "Another product named 'Pen' in category 'office supplies' already exists."},
        {{"product", "archive", "9"}, "Product #9 does not exist."},
        {{"sell"}, "Add at least one item before completing the sale."},
        // The stock test is the Sales page's, counting what the draft already holds.
        {{"sell", "--item", "1:11"}, "Only 10 unit(s) available."},
        {{"sell", "--item", "1:2", "--item", "2:6"}, "Only 5 unit(s) available."},
        {{"sell", "--item", "1:6", "--item", "1:5"}, "Only 4 unit(s) available."},
        {{"sell", "--item", "1:10", "--item", "1:1"}, "No stock available for this product."},
        {{"sell", "--item", "1:99999999999999999999999"}, "Only 10 unit(s) available."},
        {{"sell", "--item", "1:0"}, "Quantity must be greater than zero."},
        {{"sell", "--item", "1:-2"}, "Quantity must be greater than zero."},
        {{"sell", "--item", "1:1.5"}, "Quantity must be a whole number (e.g. 5)."},
        {{"sell", "--item", "1:"}, "Quantity is required."},
        {{"sell", "--item", "9:1"}, "Product #9 does not exist."},
        {{"sell", "--item", "1:1", "--phone", "12-3"},
         "Mobile numbers must contain at least 5 digits (3 digit(s) found).\n\n"
         "Please enter a complete number or leave the field blank."},
        {{"sell", "--item", "1:1", "--phone", "call me"},
         "The mobile number you entered contains no valid digits.\n\n"
         "Please enter a valid phone number or leave the field blank."},
        {{"sell", "--item", "1:1", "--phone", "1234567890123456"},
         "Mobile numbers must contain no more than 15 digits (16 digits found).\n\n"
         "Please shorten the number or leave the field blank."},
        {{"sell", "--item", "1:1", "--customer", std::string(101, 'n')}, "Customer name is too long (max 100 chars)."},
        {{"sell", "--item", "1:1", "--address", std::string(201, 'a')}, "Address is too long (max 200 chars)."},
        // Everything is checked before the customer is looked up or created.
        {{"sell", "--item", "1:1", "--customer", "Ghost", "--delivery", "abc"},
         "Delivery charge must be a number (e.g. 24.99)."},
        {{"sell", "--item", "1:1", "--customer", "Nobody", "--delivery", "-5"}, "Delivery charge cannot be negative."},
        {{"sell", "--item", "1:1", "--customer", "Nobody", "--delivery", "1.2.3"},
         "Delivery charge must be a number (e.g. 24.99)."},
        {{"sell", "--item", "1:11", "--customer", "Ghost"}, "Only 10 unit(s) available."},
        {{"void", "9", "--reason", "x"}, "This invoice no longer exists."},
        {{"void", "9", "--dry-run"}, "This invoice no longer exists."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        const CliResult r = cli(c.args);
        EXPECT_EQ(r.status, 1);
        // The whole message is compared, and stdout must be empty, so a script never finds a
        // partial result beside an error.
        EXPECT_EQ(r.err, c.message + "\n");
        EXPECT_EQ(r.out, "");
    }
    // One comparison after the loop is enough, because a change made by an earlier case would
    // still be there.
    EXPECT_EQ(snapshot(), before);
}

// Delivery charges are cut after two decimals, not rounded: 12.349 is stored as 12.34.
TEST_F(CliRecords, SellCutsTheDeliveryChargeAsTheSalesPageDoes) {
    add_catalogue();
    struct Case {
        std::string typed;
        double charge;
    };
    // Besides the cut, the cases cover outer spaces, the Bengali digits for 12.5, and an empty
    // text, which counts as no charge.
    const Case cases[] = {{"12.345", 12.34}, {"12.349", 12.34}, {" 7 ", 7.0}, {"\u09e7\u09e8.\u09eb", 12.5}, {"", 0.0}};
    // Follows the invoice ids, which start at 1 in the fresh database and rise by one with each
    // successful sale.
    long long invoice = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each round sells 2 Pens, so the five cases use up exactly the 10 in stock. A further
        // case needs more stock or a smaller quantity.
        ok({"sell", "--item", "1:2", "--delivery", c.typed});
        ++invoice;
        const auto stored = rows("SELECT delivery_charge, total_amount FROM invoices WHERE id = " +
                                 std::to_string(invoice));
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_DOUBLE_EQ(stored[0].real("delivery_charge"), c.charge);
        // The 3.0 is 2 x 1.50. The total is built from the cut charge, so 12.349 gives 15.34.
        EXPECT_DOUBLE_EQ(stored[0].real("total_amount"), 3.0 + c.charge);
    }
}

TEST_F(CliRecords, CustomerVerbsUseTheCustomersPageChecksAndTexts) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // A name of blanks counts as missing, and the phone limits of 5 and 15 apply to digits. For
    // the address with both faults, consecutive dots are reported ahead of the doubled @ sign.
    const Case refused[] = {
        {{"customer", "add", "--name", "  "}, "Name is required."},
        {{"customer", "add", "--name", std::string(131000, 'x')}, "Name is too long (max 120 characters)."},
        {{"customer", "add", "--name", "Rahim", "--phone", "abc"}, "Phone number must contain at least 5 digits."},
        {{"customer", "add", "--name", "Rahim", "--phone", "1234567890123456"},
         "Phone number must contain no more than 15 digits."},
        {{"customer", "add", "--name", "Rahim", "--email", "a..b@@x"}, "Email address contains consecutive dots."},
        {{"customer", "add", "--name", "Rahim", "--email", "rahim@shop"},
         "Email address is not valid (expected: name@example.com)."},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.message);
        const CliResult r = cli(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.message + "\n");
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM customers"), 0);

    // The customer is stored in cleaned form: the letters after the phone number are dropped,
    // while the e-mail is trimmed and put in lower case.
    ok({"customer", "add", "--name", "Corner Store", "--phone", "01700-000000 ext", "--email", " Shop@Example.COM "});
    const auto stored = rows("SELECT phone, email FROM customers WHERE id = 1");
    EXPECT_EQ(stored.at(0).text("phone"), "01700-000000");
    EXPECT_EQ(stored.at(0).text("email"), "shop@example.com");

    // The message names the customer already on file, not the name just typed, so the same text
    // serves the add and edit checks below.
    const std::string duplicate =
        "A matching customer already exists:\n\nCorner Store\n\nPlease edit the existing customer instead.\n";
    // Phone numbers are matched by their digits alone: the stored 01700-000000 and the typed 01700
    // 000000 are both 01700000000.
    CliResult r = cli({"customer", "add", "--name", "Someone", "--phone", "01700 000000"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, duplicate);
    r = cli({"customer", "add", "--name", "Someone", "--email", "SHOP@example.com"});
    EXPECT_EQ(r.err, duplicate);
    ok({"customer", "add", "--name", "Other"});
    // An edit goes through the same duplicate check as an add, here with yet another spelling of
    // the same digits.
    r = cli({"customer", "edit", "2", "--phone", "(01700) 000000"});
    EXPECT_EQ(r.err, duplicate);
    r = cli({"customer", "edit", "2", "--email", "other@@shop.com"});
    EXPECT_EQ(r.err, "Email address is not valid (expected: name@example.com).\n");
    ok({"customer", "edit", "1", "--address", "Mirpur"}); // its own phone and e-mail are no duplicate
    // Only Corner Store and Other exist, so the refused adds left no row behind.
    EXPECT_EQ(count("SELECT COUNT(*) FROM customers"), 2);
}

// Text nobody can see is not stored, whichever way it comes in.
TEST_F(CliRecords, ControlCharactersAreStrippedAtEveryEntrance) {
    // Only the control characters themselves go. The escape byte and the bell vanish, but the
    // printable "[31m" after the escape stays in the name. The tab in the category acts as a space
    // between the words.
    ok({"product", "add", "--name", "Red\x1b[31m Pen\x07", "--category", "office\tsupplies", "--selling", "1",
        "--quantity", "5"});
    ok({"customer", "add", "--name", "Ka\x1brim", "--address", "Road\x7f 5"});
    // The literal is split because a \x escape takes in as many hex digits as follow; written in
    // one piece, the d of "dia" would become part of the escape.
    ok({"sell", "--item", "1:1", "--customer", "Na\x1b" "dia\x01"});
    const std::filesystem::path csv = dir_.path() / "products.csv";
    // The length of 10 is required since the text holds a NUL: 3 characters, the NUL and 6 more.
    // Without it the string would end at "Gre".
    test::write_file(csv, "product_name,category,buying_price,selling_price,quantity\r\n" +
                              std::string("Gre\0en Tea", 10) + ",Dri\x1bnks,1,2,3\r\n");
    ok({"import", csv.string()});

    EXPECT_EQ(rows("SELECT product_name FROM products WHERE id = 1").at(0).text("product_name"), "Red[31m Pen");
    EXPECT_EQ(rows("SELECT category FROM products WHERE id = 1").at(0).text("category"), "Office Supplies");
    EXPECT_EQ(rows("SELECT name FROM customers WHERE id = 1").at(0).text("name"), "Karim");
    EXPECT_EQ(rows("SELECT address FROM customers WHERE id = 1").at(0).text("address"), "Road 5");
    EXPECT_EQ(rows("SELECT customer_name FROM invoices WHERE id = 1").at(0).text("customer_name"), "Nadia");
    // The sale created this customer, so the name has to be cleaned on its way into the register
    // as well as on the invoice.
    EXPECT_EQ(rows("SELECT name FROM customers WHERE id = 2").at(0).text("name"), "Nadia");
    const auto imported = rows("SELECT product_name, category FROM products WHERE id = 2");
    ASSERT_EQ(imported.size(), 1u);
    EXPECT_EQ(imported[0].text("product_name"), "Green Tea");
    EXPECT_EQ(imported[0].text("category"), "Drinks");
}

TEST_F(CliRecords, VoidNeedsAReasonAsTheDialogDoes) {
    add_catalogue();
    ok({"sell", "--item", "1:2"});
    // A missing reason is a refusal with status 1, not wrong usage, even though it is an option
    // that was left out.
    const CliResult r = cli({"void", "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Please enter a reason for voiding this invoice.\n");
    // The stock is 10 - 2 = 8, so the refused void returned nothing.
    EXPECT_EQ(quantity_of(1), 8);
}

TEST_F(CliRecords, BadUsageExitsTwo) {
    add_catalogue();
    // These fail on the form of the command. An id of 0 is wrong usage, whereas a well-formed id
    // that does not exist, such as 9, is a refusal with status 1. The same line is drawn for
    // items: "x:1" has no valid id, while "1:" is refused for its missing quantity.
    const std::vector<std::vector<std::string>> cases = {
        {"product"},
        {"product", "frob"},
        {"product", "edit"},
        {"product", "edit", "one"},
        {"product", "delete", "0"},
        {"product", "list", "--json=1"},
        {"product", "add", "--name", "Cup", "--selling", "1", "--colour", "red"},
        {"sell", "--item", "1"},
        {"sell", "--item", "x:1"},
        {"sell", "extra", "--item", "1:1"},
        {"void"},
        {"void", "abc", "--reason", "x"},
        {"void", "1", "--bogus"},
        {"history", "--limit", "0"},
        {"history", "--product", "x"},
        {"history", "extra"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.back());
        const CliResult r = cli(args);
        EXPECT_EQ(r.status, 2);
        // Wrong usage is prefixed with the program's name, unlike the refusals, whose text is
        // compared without any prefix.
        EXPECT_EQ(r.err.rfind("tallyrook-cli: ", 0), 0u) << r.err;
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM invoices"), 0);
}

TEST_F(CliRecords, ProductLifecycleFollowsThePagesRules) {
    add_catalogue();
    ok({"product", "add", "--name", "Tape", "--selling", "2", "--quantity", "3"});

    // Options not given keep the stored values; a quantity change is recorded.
    EXPECT_EQ(ok({"product", "edit", "1", "--quantity", "4", "--selling", "2"}), "Product updated successfully.\n");
    const auto pen = rows("SELECT * FROM products WHERE id = 1").at(0);
    EXPECT_EQ(pen.text("product_name"), "Pen");
    EXPECT_EQ(pen.text("category"), "Office Supplies");
    EXPECT_DOUBLE_EQ(pen.real("buying_price"), 1.0);
    EXPECT_DOUBLE_EQ(pen.real("selling_price"), 2.0);
    // The query selects one amount, so count serves here as a way to read a single number: 4 - 10
    // = -6.
    EXPECT_EQ(count("SELECT change_amount FROM inventory_history WHERE change_type = 'MANUAL_ADJUSTMENT'"), -6);

    // This sale is needed later: it gives Pen the linked history that blocks its deletion, and it
    // lowers the stock from 4 to 3.
    ok({"sell", "--item", "1:1"});
    EXPECT_EQ(ok({"product", "archive", "1"}), "'Pen' has been archived.\n");
    const auto archived = nlohmann::json::parse(ok({"product", "list", "--archived", "--json"}));
    ASSERT_EQ(archived.size(), 1u);
    EXPECT_EQ(archived[0]["is_archived"], true);

    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // At this point Pen is archived and has been sold, while Tape is active and unsold. Each
    // refusal depends on one of these states, so the loop has to run before the restore and
    // archive below.
    const Case refused[] = {
        {{"product", "archive", "1"}, "'Pen' is already archived."},
        {{"product", "edit", "1", "--quantity", "9"}, "'Pen' is archived. Restore it before editing it."},
        {{"sell", "--item", "1:1"}, "'Pen' is archived and cannot be sold."},
        {{"product", "delete", "1"},
         "'Pen' has linked sales/invoice history and cannot be permanently deleted.\n\n"
         "You can restore it to make it active again."},
        {{"product", "delete", "3"}, "'Tape' must be archived before it can be permanently deleted."},
        {{"product", "restore", "3"}, "'Tape' is not archived."},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.message);
        const CliResult r = cli(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.message + "\n");
    }

    EXPECT_EQ(ok({"product", "restore", "1"}), "'Pen' has been restored.\n");
    // Deleting takes two steps: Tape must be archived first, and it can then go because it was
    // never sold.
    ok({"product", "archive", "3"});
    EXPECT_EQ(ok({"product", "delete", "3"}), "'Tape' has been permanently deleted.\n");
    EXPECT_EQ(count("SELECT COUNT(*) FROM products WHERE id = 3"), 0);
    // The history outlives the product, so its rows can still be read by product_id after the
    // product row is gone.
    EXPECT_EQ(scalar("SELECT change_type FROM inventory_history WHERE product_id = 3 ORDER BY id DESC").as_text(),
              "PRODUCT_DELETED");

    const std::string table = ok({"product", "list"});
    EXPECT_TRUE(has(table, "ID\tPRODUCT NAME\tCATEGORY\tBUYING PRICE\tSELLING PRICE\tQUANTITY\tCREATED\n")) << table;
    EXPECT_TRUE(has(table, "\n2\tPad\t\u2014\t-\t\u09F33.25\t5\t")) << table;
    EXPECT_TRUE(has(table, "\n1\tPen\tOffice Supplies\t\u09F31.00\t\u09F32.00\t3\t")) << table;
}

} // namespace
