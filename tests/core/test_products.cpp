/*
 * Checks the rules for product input and the database functions that store, list, search and clean
 * up products. The validator and category tests run tables of text through functions that need no
 * database. The store tests share a fixture that gives them a database and a captured log, and
 * many compare what a function returns with what plain SQL finds in the tables. Where several
 * functions offer the same list or search, they are held to the same order and the same matches.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "records/products.h"
#include "records_fixture.h"

using namespace tallyrook;
namespace products = core::products;
using products::ProductValues;
using test::LogCapture;

namespace {

// ---- validators ----

struct PriceCase {
    const char* text;
    // A blank price leaves both this and the message absent, so "no price given" is a valid
    // outcome distinct from 0 and from an error.
    std::optional<double> value;
    std::optional<std::string> message; // with the label "Selling price"
};

class PriceValidation : public ::testing::TestWithParam<PriceCase> {};

TEST_P(PriceValidation, GivesTheValueOrTheMessage) {
    const PriceCase& c = GetParam();
    const auto [value, message] = products::validate_price(c.text, "Selling price");
    // Both halves are checked for every case, so a value returned alongside an error, or an error
    // alongside a value, would fail.
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(value, c.value);
}

// A 1 followed by 400 zeros is beyond the largest double, about 1.8e308. It must be reported as
// too large, not as malformed. The string has static lifetime, so the pointer kept in the case
// stays valid.
const std::string HUGE_DIGITS = "1" + std::string(400, '0');

// The limit is inclusive: 10000000 passes and 10000000.01 does not. "-0" is accepted because it
// equals zero, while "-0.01" is negative. An exponent gets its own message, but "inf" and "nan"
// are treated like any other text that is not a number. Neither a comma nor an inner space is
// accepted as a separator.
INSTANTIATE_TEST_SUITE_P(
    Products, PriceValidation,
    ::testing::Values(
        PriceCase{"", std::nullopt, std::nullopt}, PriceCase{"   ", std::nullopt, std::nullopt},
        PriceCase{" 24.99 ", 24.99, std::nullopt}, PriceCase{"24.999", 24.999, std::nullopt},
        PriceCase{".5", 0.5, std::nullopt}, PriceCase{"5.", 5.0, std::nullopt}, PriceCase{"+7", 7.0, std::nullopt},
        PriceCase{"-0", 0.0, std::nullopt},
        // Bengali and Arabic-Indic digits count by their value.
        PriceCase{"\u09E7\u09E8\u09E9.\u09EB\u09E6", 123.5, std::nullopt},
        PriceCase{"\u0661\u0662", 12.0, std::nullopt},
        PriceCase{"10000000", 10000000.0, std::nullopt},
        PriceCase{"1e5", std::nullopt, "Selling price must be a plain number, not scientific notation."},
        PriceCase{"2.5E-3", std::nullopt, "Selling price must be a plain number, not scientific notation."},
        PriceCase{"-1", std::nullopt, "Selling price cannot be negative."},
        PriceCase{"-0.01", std::nullopt, "Selling price cannot be negative."},
        PriceCase{"10000000.01", std::nullopt, "Selling price exceeds the maximum allowed value."},
        PriceCase{HUGE_DIGITS.c_str(), std::nullopt, "Selling price exceeds the maximum allowed value."},
        PriceCase{"12abc", std::nullopt, "Selling price must be a number (e.g. 24.99)."},
        PriceCase{"inf", std::nullopt, "Selling price must be a number (e.g. 24.99)."},
        PriceCase{"nan", std::nullopt, "Selling price must be a number (e.g. 24.99)."},
        PriceCase{"1.2.3", std::nullopt, "Selling price must be a number (e.g. 24.99)."},
        PriceCase{".", std::nullopt, "Selling price must be a number (e.g. 24.99)."},
        PriceCase{"+", std::nullopt, "Selling price must be a number (e.g. 24.99)."},
        PriceCase{"1 000", std::nullopt, "Selling price must be a number (e.g. 24.99)."},
        PriceCase{"1,5", std::nullopt, "Selling price must be a number (e.g. 24.99)."},
        PriceCase{"1-", std::nullopt, "Selling price must be a number (e.g. 24.99)."}));

TEST(ProductsValidation, PriceMessagesCarryTheLabel) {
    EXPECT_EQ(products::validate_price("x", "Buying price").second, "Buying price must be a number (e.g. 24.99).");
    EXPECT_EQ(products::validate_price("-3", "Buying price").second, "Buying price cannot be negative.");
}

// Quantities differ from prices in two ways: blank text means 0 instead of no value, and an
// exponent gets the general whole-number message. "1.0" is refused too, although its value is
// whole.
TEST(ProductsValidation, QuantityCasesAsATable) {
    const std::string whole = "Quantity must be a whole number (e.g. 100).";
    const std::string too_big = "Quantity exceeds the maximum allowed value (999,999).";
    struct Case {
        std::string text;
        std::optional<long long> value;
        std::optional<std::string> message;
    };
    // 999999 is the largest accepted quantity. Thirty nines would overflow a long long, which ends
    // near 9.2e18, and must still be reported as too big and not as malformed.
    const Case cases[] = {
        {"", 0, std::nullopt},
        {"  42 ", 42, std::nullopt},
        {"+3", 3, std::nullopt},
        {"-0", 0, std::nullopt},
        {"999999", 999999, std::nullopt},
        {"\u09EB\u09E6", 50, std::nullopt},
        {"1000000", std::nullopt, too_big},
        {std::string(30, '9'), std::nullopt, too_big},
        {"-5", std::nullopt, "Quantity cannot be negative."},
        {"1.0", std::nullopt, whole},
        {"1e3", std::nullopt, whole},
        {"1E3", std::nullopt, whole},
        {"12abc", std::nullopt, whole},
        {"1 0", std::nullopt, whole},
        {"-", std::nullopt, whole},
    };
    for (const Case& c : cases) {
        // The quotes make empty text and surrounding spaces visible in a failure report.
        SCOPED_TRACE("'" + c.text + "'");
        const auto [value, message] = products::validate_quantity(c.text);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(message, c.message);
    }
}

TEST(ProductsCategory, NormalisationAsATable) {
    struct Case {
        std::string given;
        std::string expected;
    };
    // Runs of whitespace, the no-break space included, become one space and the ends are trimmed.
    // A capital follows anything that is not a letter, which is why "men's" gives "Men'S" and
    // "2nd" gives "2Nd". Stored categories depend on this exact form, so a friendlier
    // capitalisation would no longer match them.
    const Case cases[] = {
        {"home   and garden", "Home And Garden"},
        {"ELECTRONICS", "Electronics"},
        {"e-books", "E-Books"},
        {"men's wear", "Men'S Wear"},
        {"2nd hand", "2Nd Hand"},
        {"  \t office\u00A0supplies \n", "Office Supplies"},
        {"   ", ""},
        {"", ""},
        // Bengali has no case: only the spacing changes.
        {"\u0987\u09B2\u09C7\u0995\u099F\u09CD\u09B0\u09A8\u09BF\u0995\u09CD\u09B8   \u09AA\u09A3\u09CD\u09AF",
         "\u0987\u09B2\u09C7\u0995\u099F\u09CD\u09B0\u09A8\u09BF\u0995\u09CD\u09B8 \u09AA\u09A3\u09CD\u09AF"},
        // A decomposed accent joins its letter instead of ending the word.
        {"e\u0301COLE", "\u00C9cole"},
        // Full case mappings and the Greek final sigma.
        {"\u00DFtrasse", "Sstrasse"},
        {"\u039F\u0394\u039F\u03A3", "\u039F\u03B4\u03BF\u03C2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(products::normalize_category(c.given), c.expected);
    }
    // An absent category normalises to the same empty text as a blank one.
    EXPECT_EQ(products::normalize_category(std::optional<std::string>()), "");
}

// ---- the store ----

class ProductsStore : public test::RecordsTest {
protected:
    // The category is passed on as given, so each test sees what the store itself does with
    // spacing, letter case and absence.
    static ProductValues values(std::string name, std::optional<std::string> category, long long quantity,
                                std::optional<double> buying = 3.0, double selling = 5.0) {
        return ProductValues{std::move(name), std::move(category), buying, selling, quantity};
    }

    // Counts the rows of all products together, including the creation row that db_add_product
    // writes, so a test that adds one product starts from 1.
    long long history_rows() { return count("SELECT COUNT(*) FROM inventory_history"); }

    // GoogleTest builds a new fixture for each test, so messages do not carry over from one test
    // to the next. Within a test they accumulate.
    LogCapture log_{"records.products"};
};

TEST_F(ProductsStore, AddStoresTheCanonicalCategoryAndRecordsTheCreation) {
    const auto id = products::db_add_product(values("Lamp", "home   and garden", 12, std::nullopt, 9.5));
    ASSERT_TRUE(id);
    const auto product = products::db_get_product(*id).value();
    EXPECT_EQ(product.product_name, "Lamp");
    EXPECT_EQ(product.category, "Home And Garden");
    EXPECT_EQ(product.buying_price, std::nullopt);
    EXPECT_EQ(product.selling_price, 9.5);
    EXPECT_EQ(product.quantity, 12);
    EXPECT_FALSE(product.is_archived);
    // 19 is the length of a timestamp such as "2020-01-01 00:00:00", without fractions or a zone.
    EXPECT_EQ(product.created_at.size(), 19u);

    const auto history = rows("SELECT * FROM inventory_history");
    // The assertion guards the index below. Adding a product writes exactly one row, going from 0
    // to the opening stock of 12.
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].integer("product_id"), *id);
    EXPECT_EQ(history[0].text("change_type"), "PRODUCT_CREATED");
    EXPECT_EQ(history[0].integer("old_quantity"), 0);
    EXPECT_EQ(history[0].integer("new_quantity"), 12);
    EXPECT_TRUE(history[0].is_null("notes"));
}

TEST_F(ProductsStore, BlankCategoryIsNullAndZeroQuantityStillRecordsACreation) {
    // The category holds only ordinary and no-break spaces. It normalises to empty text and must
    // be stored as NULL, so that "no category" has one form in the table.
    const auto id = products::db_add_product(values("Clip", std::string(" \u00A0 "), 0));
    ASSERT_TRUE(id);
    EXPECT_TRUE(scalar("SELECT category FROM products WHERE id = ?", {*id}).is_null());
    // A product that starts with no stock has a change of 0, yet its creation is still recorded.
    EXPECT_EQ(count("SELECT change_amount FROM inventory_history WHERE product_id = ?", {*id}), 0);
    EXPECT_EQ(history_rows(), 1);
}

TEST_F(ProductsStore, EditRecordsOnlyQuantityChanges) {
    const long long id = *products::db_add_product(values("Mouse", "Electronics", 10));
    // A date far in the past makes a rewritten created_at show up. With the current time, an edit
    // within the same second could go unnoticed.
    exec("UPDATE products SET created_at = '2020-01-01 00:00:00', is_archived = 0 WHERE id = ?", {id});

    // Price and name only: no history row.
    EXPECT_TRUE(products::db_update_product(id, values("Mouse Pro", "electronics", 10, 4.0, 8.0)));
    // The one row is the creation.
    EXPECT_EQ(history_rows(), 1);

    EXPECT_TRUE(products::db_update_product(id, values("Mouse Pro", "electronics", 4, 4.0, 8.0)));
    const auto adjust = rows("SELECT * FROM inventory_history WHERE change_type = 'MANUAL_ADJUSTMENT'");
    ASSERT_EQ(adjust.size(), 1u);
    // The history row carries the product's name as the edit leaves it, not the "Mouse" it was
    // created with.
    EXPECT_EQ(adjust[0].text("product_name"), "Mouse Pro");
    EXPECT_EQ(adjust[0].integer("old_quantity"), 10);
    EXPECT_EQ(adjust[0].integer("new_quantity"), 4);
    // The change is new minus old: 4 - 10 = -6, so a reduction is negative.
    EXPECT_EQ(adjust[0].integer("change_amount"), -6);
    EXPECT_EQ(adjust[0].text("notes"), "Quantity updated via product edit");

    const auto product = products::db_get_product(id).value();
    // The edit passed "electronics", so updating normalises the category just as adding does.
    EXPECT_EQ(product.category, "Electronics");
    EXPECT_EQ(product.buying_price, 4.0);
    EXPECT_EQ(product.created_at, "2020-01-01 00:00:00") << "created_at is never rewritten";

    // A product that does not exist: success, nothing recorded.
    EXPECT_TRUE(products::db_update_product(id + 100, values("Ghost", std::nullopt, 3)));
    // The two rows are the creation and the change from 10 to 4. The edit of the unknown id adds
    // none.
    EXPECT_EQ(history_rows(), 2);
}

TEST_F(ProductsStore, DeleteRemovesOnlyTheProductAndRecordsItsLastStock) {
    const long long id = *products::db_add_product(values("Stapler", std::nullopt, 6));
    EXPECT_TRUE(products::db_delete_product(id));
    EXPECT_FALSE(products::db_get_product(id));

    // Ordering by id puts the creation first and the deletion second, even if both carry the same
    // timestamp.
    const auto history = rows("SELECT * FROM inventory_history ORDER BY id");
    ASSERT_EQ(history.size(), 2u) << "the creation row outlives the product";
    EXPECT_EQ(history[1].text("change_type"), "PRODUCT_DELETED");
    // The name is kept in the history row itself, so it can still be read once the product's own
    // row is gone.
    EXPECT_EQ(history[1].text("product_name"), "Stapler");
    EXPECT_EQ(history[1].integer("old_quantity"), 6);
    EXPECT_EQ(history[1].integer("new_quantity"), 0);
    EXPECT_EQ(history[1].text("notes"), "Product permanently deleted");

    EXPECT_TRUE(products::db_delete_product(id)) << "gone already: success, no second row";
    EXPECT_EQ(history_rows(), 2);
}

TEST_F(ProductsStore, HistoryTestLooksAtInvoiceLinesAndSalesRowsOnly) {
    const long long lined = insert_product("Lined", 1);
    const long long sold = insert_product("Sold", 1);
    const long long logged = insert_product("Logged", 1);
    // The return value of exec serves as the new invoice's id, which the invoice line below refers
    // to.
    const long long invoice = exec("INSERT INTO invoices (invoice_number, customer_name, total_amount) VALUES ('INV-1', 'A', 1)");
    exec("INSERT INTO invoice_items (invoice_id, product_id, quantity, unit_price, subtotal) VALUES (?, ?, 1, 1, 1)",
         {invoice, lined});
    exec("INSERT INTO sales (product_id, quantity_sold, total_price) VALUES (?, 1, 1)", {sold});
    exec("INSERT INTO inventory_history (product_id, product_name, change_type) VALUES (?, 'Logged', 'SALE')",
         {logged});

    EXPECT_TRUE(products::db_product_has_history(lined));
    EXPECT_TRUE(products::db_product_has_history(sold));
    // An inventory_history row does not count, even one of type SALE. Since db_add_product writes
    // such a row itself, counting them would give every added product a history from the start.
    EXPECT_FALSE(products::db_product_has_history(logged));
}

TEST_F(ProductsStore, ArchiveAndRestoreMoveBetweenTheListsAndKeepTheStock) {
    // insert_product writes to the products table without a history row, which is why the count
    // further down can be 0.
    const long long id = insert_product("Globe", 4);
    EXPECT_TRUE(products::db_archive_product(id));
    EXPECT_TRUE(products::db_get_active_products().empty());
    const auto archived = products::db_get_archived_products();
    ASSERT_EQ(archived.size(), 1u);
    // Archiving leaves the stock of 4 in place, so restoring the product needs no correction.
    EXPECT_EQ(archived[0].quantity, 4);
    EXPECT_TRUE(archived[0].is_archived);

    EXPECT_TRUE(products::db_unarchive_product(id));
    EXPECT_EQ(products::db_get_active_products().size(), 1u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_history"), 0) << "archiving changes no quantity";
    EXPECT_TRUE(log_.contains(spdlog::level::info, "[Products] Archived product id=" + std::to_string(id)));
    EXPECT_TRUE(log_.contains(spdlog::level::info, "[Products] Restored product id=" + std::to_string(id)));
    // The result tells whether the statement ran, not whether a product was found, as with
    // updating and deleting.
    EXPECT_TRUE(products::db_archive_product(id + 50)) << "an unknown id still reports success";
}

TEST_F(ProductsStore, ListsAreNewestFirstWithLaterInsertsFirstOnTies) {
    const long long old_one = insert_product("Old", 1);
    const long long tie_a = insert_product("TieA", 1);
    const long long tie_b = insert_product("TieB", 1);
    exec("UPDATE products SET created_at = '2024-01-01 00:00:00' WHERE id = ?", {old_one});
    // The two products share a timestamp to the second, as quick inserts do. The higher id then
    // comes first, which keeps the order stable between reads.
    exec("UPDATE products SET created_at = '2025-01-01 00:00:00' WHERE id IN (?, ?)", {tie_a, tie_b});
    const auto list = products::db_get_active_products();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].id, tie_b);
    EXPECT_EQ(list[1].id, tie_a);
    EXPECT_EQ(list[2].id, old_one);
}

// The lists are read in id order and put in timestamp order in memory; SQLite's
// own ORDER BY is the reference, whatever the timestamps look like.
TEST_F(ProductsStore, ListsMatchSqliteOrderWhenIdsAndTimestampsDisagree) {
    using Stamps = std::vector<std::optional<std::string>>;
    struct Case {
        std::string name;
        Stamps created;             // per inserted product, in id order; absent for NULL
        bool null_quantity = false; // a row of an unusual kind
    };
    // Timestamps going back and forth: a run in order per product or two.
    const auto zigzag = [](int count, const std::string& odd_form) {
        Stamps created;
        // Even positions take a month from 1 + i % 9, so 0, 2, 4, 6, 8 and 10 give 01, 03, 05, 07,
        // 09 and 02. The month stays a single digit, which the leading "0" relies on. Every odd
        // position holds the same odd_form, so the sequence keeps rising and falling and also
        // contains many ties.
        for (int i = 0; i < count; ++i) {
            created.push_back(i % 2 == 0 ? "2024-0" + std::to_string(1 + i % 9) + "-01 10:00:00" : odd_form);
        }
        return created;
    };
    // Timestamps are compared as text, so a shorter form sorts below a longer one that begins with
    // it: "2024-03-01", then "2024-03-01 10:00", then "2024-03-01 10:00:00", then the one with a
    // fraction. SQLite treats NULL as smaller than any text, so newest first puts it last.
    const std::vector<Case> cases = {
        {"usual form, a few runs, with ties",
         {"2024-03-01 10:00:00", "2024-01-01 10:00:00", "2024-03-01 10:00:00", "2025-01-01 00:00:00",
          "2024-01-01 10:00:00"}},
        {"other forms among the usual ones",
         {"2024-03-01 10:00:00.250000", "2024-03-01 10:00", "2024-03-01 10:00:00", "2023-12-31 23:59:59",
          "2024-03-01"}},
        {"many runs, some in another form", zigzag(160, "2024-05-01 10:00")},
        {"a NULL timestamp and a NULL quantity",
         {"2024-03-01 10:00:00", std::nullopt, "2025-01-01 00:00:00", "2024-03-01 10:00:00", "2023-01-01 00:00:00"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty table, otherwise products of the previous case would
        // appear in its lists.
        exec("DELETE FROM products");
        std::vector<long long> ids;
        for (const auto& created : c.created) {
            const long long id = insert_product("P" + std::to_string(ids.size()), 1);
            // An absent timestamp is bound as NULL, replacing the one the insert gave.
            exec("UPDATE products SET created_at = ? WHERE id = ?", {created, id});
            ids.push_back(id);
        }
        if (c.null_quantity) {
            // The third product of that case has the latest timestamp, so the row with the NULL
            // quantity is the first one in the list.
            exec("UPDATE products SET quantity = NULL WHERE id = ?", {ids[2]});
        }
        std::vector<long long> expected;
        for (const auto& row : rows("SELECT id FROM products ORDER BY created_at DESC, id DESC")) {
            expected.push_back(row.integer(0));
        }
        std::vector<long long> listed;
        for (const products::Product& product : products::db_get_active_products()) {
            listed.push_back(product.id);
            // Each listed product is also read on its own. This catches a sort that moves ids
            // without their other fields, and a NULL quantity that is read differently in a list.
            const products::Product stored = products::db_get_product(product.id).value();
            EXPECT_EQ(product.product_name, stored.product_name);
            EXPECT_EQ(product.created_at, stored.created_at);
            EXPECT_EQ(product.quantity, stored.quantity);
            EXPECT_EQ(product.buying_price, stored.buying_price);
            EXPECT_FALSE(product.is_archived);
        }
        EXPECT_EQ(listed, expected);
        // The page's list, read as ids and then a block at a time, and its
        // search keys come in the same order.
        EXPECT_EQ(products::db_find_product_ids(false), expected);
        EXPECT_EQ(products::db_get_listed_keys(false).ids, expected);
        std::vector<long long> by_ids;
        // The ids go in newest first, which is not id order, and the products must come back in
        // the order of the ids given.
        for (const products::Product& product : products::db_get_products_by_ids(expected)) {
            by_ids.push_back(product.id);
        }
        EXPECT_EQ(by_ids, expected);
    }
}

TEST_F(ProductsStore, SearchKeepsProductsWhoseFoldedNameOrCategoryContainsIt) {
    // The fifth argument tells whether the product is archived. The results come newest first, so
    // the expected names run in the reverse of this insertion order.
    insert_product("Electric Kettle", 1, 1.0, 2.0, false, std::string("Kitchen"));
    insert_product("Mouse", 1, 1.0, 2.0, false, std::string("ELECTRONICS"));
    insert_product("Desk", 1, 1.0, 2.0, false, std::nullopt);
    insert_product("মিনিকেট চাল", 1, 1.0, 2.0, false,
                   std::string("চাল")); // মিনিকেট চাল / চাল
    insert_product("Old Electric Fan", 1, 1.0, 2.0, true, std::string("Home"));

    struct Case {
        const char* name;
        std::string search;
        std::vector<std::string> active; // names, newest first
        std::vector<std::string> archived;
    };
    // A search matches anywhere inside the folded name or category: "elec" finds Mouse through its
    // category and the kettle through its name. Spaces around the search are ignored, but
    // punctuation counts, so "desk!" does not find Desk.
    const Case cases[] = {
        {"name or category, any letter case", "elec", {"Mouse", "Electric Kettle"}, {"Old Electric Fan"}},
        {"upper-case search, spaces around", "  KETTLE ", {"Electric Kettle"}, {}},
        {"Bengali in the category", "চাল", {"মিনিকেট চাল"}, {}},
        {"no category is no match", "desk!", {}, {}},
        {"blank keeps all",
         "   ",
         {"\u09AE\u09BF\u09A8\u09BF\u0995\u09C7\u099F \u099A\u09BE\u09B2", "Desk", "Mouse", "Electric Kettle"},
         {"Old Electric Fan"}},
    };
    const auto names = [](const std::vector<products::Product>& list) {
        std::vector<std::string> out;
        for (const products::Product& p : list) {
            out.push_back(p.product_name);
        }
        return out;
    };
    // The same search over a list already read, as the Products page narrows it.
    const auto narrowed = [&names](const std::vector<products::Product>& all, const std::string& search) {
        // No positions at all means the search is blank and the whole list stays, while an empty
        // vector means that nothing matched. Mixing up the two would show everything for a failed
        // search, or nothing for a blank one.
        const std::optional<std::vector<int>> positions = products::search_positions(all, search);
        if (!positions) {
            return names(all);
        }
        std::vector<std::string> out;
        // The positions are indexes into the list that was searched, not product ids, so they hold
        // only for that list in that order.
        for (const int at : *positions) {
            out.push_back(all.at(static_cast<std::size_t>(at)).product_name);
        }
        return out;
    };
    const std::vector<products::Product> active = products::db_get_active_products();
    const std::vector<products::Product> archived = products::db_get_archived_products();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // For each case the database search, the search over a list in memory and the prepared
        // keys must agree, for active and archived products alike.
        EXPECT_EQ(names(products::db_get_active_products(c.search)), c.active);
        EXPECT_EQ(names(products::db_get_archived_products(c.search)), c.archived);
        EXPECT_EQ(narrowed(active, c.search), c.active);
        EXPECT_EQ(narrowed(archived, c.search), c.archived);
        // Comparing the optionals themselves also checks that prepared keys report a blank search
        // as absent, not as a list of all positions.
        EXPECT_EQ(products::SearchKeys(active).positions(c.search), products::search_positions(active, c.search));
        EXPECT_EQ(products::SearchKeys(archived).positions(c.search), products::search_positions(archived, c.search));
        // Keys read straight from the database, beside the ids they belong to.
        for (const bool from_archive : {false, true}) {
            const products::ListedKeys listed = products::db_get_listed_keys(from_archive);
            const std::vector<products::Product>& read = from_archive ? archived : active;
            // The sizes must match before the ids are compared by index below.
            ASSERT_EQ(listed.ids.size(), read.size());
            std::vector<std::string> found;
            const auto positions = listed.keys.positions(c.search);
            for (std::size_t i = 0; i < read.size(); ++i) {
                // A position found in the keys is used to pick from the ids, so both must follow
                // the order of the product list.
                EXPECT_EQ(listed.ids[i], read[i].id);
            }
            // For a blank search there are no positions to follow. The ids have been compared
            // above in any case.
            if (positions) {
                for (const int at : *positions) {
                    found.push_back(read.at(static_cast<std::size_t>(at)).product_name);
                }
                EXPECT_EQ(found, from_archive ? c.archived : c.active);
            }
        }
    }
    EXPECT_EQ(products::search_positions(active, " \t "), std::nullopt);
}

TEST_F(ProductsStore, DuplicateRuleFoldsAsciiOnlyAndIgnoresArchivedProducts) {
    // Stored as typed, trailing space included, as older data may hold it.
    const long long mouse = insert_product("mouse", 1, 1.0, 2.0, false, std::string("electronics "));
    insert_product("Mouse", 1, 1.0, 2.0, true, std::string("Office"));
    // The capital accented letter serves the cases further down: the same spelling is a duplicate,
    // but its lower-case form is not.
    insert_product("\u00C9clair", 1, 1.0, 2.0, false, std::nullopt);

    struct Case {
        std::string name;
        std::optional<std::string> category;
        // The id of the product being edited, which is left out of the comparison so that saving
        // it under its own name is not refused.
        std::optional<long long> exclude;
        bool duplicate;
    };
    // Both sides are trimmed and folded: "  MOUSE " in " ELECTRONICS" meets the stored "mouse" in
    // "electronics ". The category is part of the rule, so "Mouse" with no category is no
    // duplicate of it. An empty category and an absent one count as the same.
    const Case cases[] = {
        {"Mouse", std::string("Electronics"), std::nullopt, true},
        {"  MOUSE ", std::string(" ELECTRONICS"), std::nullopt, true},
        {"Mouse", std::nullopt, std::nullopt, false},
        {"Mouse", std::string("Office"), std::nullopt, false}, // only an archived one there
        {"Mouse", std::string("Electronics"), mouse, false},   // editing itself
        {"\u00C9clair", std::nullopt, std::nullopt, true},
        {"\u00E9clair", std::nullopt, std::nullopt, false}, // SQLite folds A-Z only
        {"\u00C9clair", std::string(""), std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " / " + c.category.value_or("(none)"));
        EXPECT_EQ(products::db_product_name_exists(c.name, c.category, c.exclude), c.duplicate);
    }
}

TEST_F(ProductsStore, CategoryListAndCleanUpMergeCaseVariants) {
    insert_product("A", 1, 1.0, 2.0, false, std::string("electronics"));
    insert_product("B", 1, 1.0, 2.0, false, std::string("ELECTRONICS"));
    insert_product("C", 1, 1.0, 2.0, false, std::string("  apparel "));
    // This category is held by an archived product only, so it is missing from the list below,
    // while the clean-up still rewrites it.
    insert_product("D", 1, 1.0, 2.0, true, std::string("archived only"));
    insert_product("E", 1, 1.0, 2.0, false, std::string("   "));
    insert_product("F", 1, 1.0, 2.0, false, std::string("Zebra Stuff"));

    // The two spellings of "electronics" appear once, the blank category is left out, and the
    // names are sorted in their normalised form although the table still holds them as typed.
    EXPECT_EQ(products::db_get_categories(), (std::vector<std::string>{"Apparel", "Electronics", "Zebra Stuff"}));

    // Archived rows are cleaned too; canonical and blank categories are left alone.
    EXPECT_EQ(products::db_normalize_all_categories(), 4);
    // The four rows fixed are A, B, C and D. E is blank and F is already in its normalised form,
    // so neither is written or counted.
    EXPECT_EQ(scalar("SELECT category FROM products WHERE product_name = 'D'").as_text(), "Archived Only");
    EXPECT_EQ(scalar("SELECT category FROM products WHERE product_name = 'E'").as_text(), "   ");
    EXPECT_EQ(count("SELECT COUNT(*) FROM products WHERE category = 'Electronics'"), 2);
    EXPECT_EQ(scalar("SELECT category FROM products WHERE product_name = 'C'").as_text(), "Apparel");
    EXPECT_TRUE(log_.contains(spdlog::level::info, "[Products] db_normalize_all_categories: fixed 4 row(s)."));
    EXPECT_EQ(products::db_normalize_all_categories(), 0) << "the second run finds nothing to fix";
}

TEST_F(ProductsStore, FailuresGiveNeutralResultsAndNameTheFunction) {
    // The product is stored while the database still works, so the calls below use the id of a
    // product that did exist.
    const long long id = insert_product("Pen", 3);
    // SQLite cannot open a directory as a database file, so putting one at the same path makes
    // each of the calls below fail on opening.
    std::filesystem::remove(db_file());
    std::filesystem::create_directory(db_file()); // the database can no longer be opened

    const ProductValues v = values("Pen", std::nullopt, 1);
    // Each entry pairs the function name expected in the log with a check that the result is
    // neutral: empty, absent, false or 0. The name is not always that of the function called:
    // db_find_product_ids and db_get_listed_keys report as the list they read from, and
    // db_get_products_by_ids reports as db_get_product.
    const std::vector<std::pair<std::string, std::function<bool()>>> calls = {
        {"db_get_categories", [] { return products::db_get_categories().empty(); }},
        {"db_get_active_products", [] { return products::db_get_active_products().empty(); }},
        {"db_get_archived_products", [] { return products::db_get_archived_products().empty(); }},
        {"db_get_product", [&] { return !products::db_get_product(id); }},
        {"db_get_active_products", [] { return products::db_find_product_ids(false).empty(); }},
        {"db_get_archived_products", [] { return products::db_get_listed_keys(true).ids.empty(); }},
        {"db_get_product", [&] { return products::db_get_products_by_ids({id}).empty(); }},
        {"db_find_low_stock_ids", [] { return products::db_find_low_stock_ids(false, 5).empty(); }},
        {"db_product_has_history", [&] { return !products::db_product_has_history(id); }},
        {"db_archive_product", [&] { return !products::db_archive_product(id); }},
        {"db_unarchive_product", [&] { return !products::db_unarchive_product(id); }},
        {"db_product_name_exists", [&] { return !products::db_product_name_exists("Pen", std::nullopt); }},
        {"db_add_product", [&] { return !products::db_add_product(v); }},
        {"db_update_product", [&] { return !products::db_update_product(id, v); }},
        {"db_delete_product", [&] { return !products::db_delete_product(id); }},
        {"db_normalize_all_categories", [] { return products::db_normalize_all_categories() == 0; }},
    };
    for (const auto& [name, neutral] : calls) {
        SCOPED_TRACE(name);
        // A neutral result can also be an ordinary answer, such as a product without history. The
        // log message is what tells a failure apart from it.
        EXPECT_TRUE(neutral());
        const auto errors = log_.messages(spdlog::level::err);
        const std::string prefix = "[Products] ERROR in " + name + ": ";
        // rfind with position 0 matches only at the start of a message, and the reason after the
        // prefix is left open. The log also holds the errors of earlier calls, so all messages are
        // searched.
        EXPECT_TRUE(std::any_of(errors.begin(), errors.end(),
                                [&](const std::string& m) { return m.rfind(prefix, 0) == 0; }));
    }
}

} // namespace
