/*
 * Checks how stock changes are written to the inventory_history table and read back. A single
 * change is logged either in ordinary mode, where the call stores its own row and turns a failure
 * into false plus a warning, or on a connection handed in by the caller, who then owns the commit
 * and receives the failure as an exception. Batches arrive as a list or through a callback that
 * makes entries block by block, and they are stored whole or not at all. Failures are forced by a
 * database trigger, and a log capture held by the fixture shows what was reported.
 */
#include <gtest/gtest.h>

#include "records/inventory_logger.h"
#include "records_fixture.h"
#include "storage/clock.h"
#include "storage/time_utils.h"

using namespace tallyrook;
namespace db = core::db;
namespace inventory_logger = core::inventory_logger;
using core::inventory_logger::HistoryEntry;
using test::LogCapture;

namespace {

// Takes value() without a check, so the text must be a well-formed UTC moment such as "2025-01-01
// 10:00:00".
core::clock::TimePoint utc(const char* text) {
    return core::time_utils::parse_utc(text).value();
}

class InventoryLog : public test::RecordsTest {
protected:
    // Makes every insert into the history fail, or only those for one product.
    void refuse_history_inserts(std::optional<long long> product_id = std::nullopt) {
        // With product 2 the clause reads " WHEN NEW.product_id = 2"; without an argument it is
        // empty and the trigger fires for every insert. The leading space matters because the
        // clause is glued straight onto the table name.
        const std::string when = product_id ? " WHEN NEW.product_id = " + std::to_string(*product_id) : "";
        // The trigger is stored in the database itself, so connections the logger opens on its own
        // meet it too. RAISE(ABORT) undoes only the current statement and keeps an open
        // transaction open, so removing earlier rows is left to the code under test. The message
        // is the error text that the warning checks look for. The trigger name is fixed, so call
        // this at most once per database.
        exec("CREATE TRIGGER refuse_history BEFORE INSERT ON inventory_history" + when +
             " BEGIN SELECT RAISE(ABORT, 'history is read-only'); END");
    }

    // GoogleTest builds a new fixture object for each test, so counts of captured warnings cover
    // one test alone.
    LogCapture log_{"records.inventory_logger"};
};

TEST_F(InventoryLog, OrdinaryModeCommitsOneRowStampedInUtc) {
    // 01:30 on 19 May in a zone six hours east of UTC is 19:30 on 18 May in UTC.
    test::ScopedZone zone("UTC-6");
    core::clock::FixedClock fixed(utc("2025-05-18 19:30:00"));
    // Proves that the zone switch took effect: POSIX zone strings count westward, so "UTC-6" lies
    // six hours east. Without a local time that differs from UTC, the created_at check at the end
    // could not tell the two apart.
    ASSERT_EQ(core::time_utils::format_local_datetime("2025-05-18 19:30:00"), "2025-05-19 01:30");

    EXPECT_TRUE(inventory_logger::log_inventory_change(7, "Pen", 10, 7, "SALE", std::string("INV-20250519-3")));

    const auto changes = inventory_logger::db_get_inventory_changes();
    ASSERT_EQ(changes.size(), 1u);
    const auto& c = changes[0];
    EXPECT_EQ(c.product_id, 7);
    EXPECT_EQ(c.product_name, "Pen");
    EXPECT_EQ(c.old_quantity, 10);
    EXPECT_EQ(c.new_quantity, 7);
    // The amount is new minus old, 7 - 10 = -3, so stock going out is negative.
    EXPECT_EQ(c.change_amount, -3);
    EXPECT_EQ(c.change_type, "SALE");
    EXPECT_EQ(c.reference_id, "INV-20250519-3");
    // Notes left out of the call come back as absent, not as an empty string.
    EXPECT_EQ(c.notes, std::nullopt);
    EXPECT_EQ(c.created_at, "2025-05-18 19:30:00");
}

TEST_F(InventoryLog, ChangeTypesOutsideTheListAreStoredAsOther) {
    struct Case {
        std::string given;
        std::string stored;
    };
    std::vector<Case> cases;
    // Runs over the list itself, so a type added to it is covered here without a change to the
    // test.
    for (const auto type : inventory_logger::VALID_CHANGE_TYPES) {
        cases.push_back({std::string(type), std::string(type)});
    }
    // Matching is exact: another case, an empty string and a trailing space all count as unknown.
    for (const char* unknown : {"ADJUST", "sale", "Void", "", "SALE "}) {
        cases.push_back({unknown, "OTHER"});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE("'" + c.given + "'");
        // An unknown type is no failure: the row is still written and the call returns true.
        EXPECT_TRUE(inventory_logger::log_inventory_change(1, "Pen", 0, 1, c.given));
        // Rows of earlier cases stay in the table, so the highest id picks the one just written.
        EXPECT_EQ(scalar("SELECT change_type FROM inventory_history ORDER BY id DESC LIMIT 1").as_text(), c.stored);
        const std::string warning = "[InventoryLog] Unknown change_type '" + c.given + "' \u2014 storing as 'OTHER'.";
        // The warning must appear exactly when the type was replaced. It quotes the given text,
        // which differs from case to case, so warnings kept from earlier cases cannot match by
        // accident.
        EXPECT_EQ(log_.contains(spdlog::level::warn, warning), c.given != c.stored);
    }
}

TEST_F(InventoryLog, EqualQuantitiesAndVanishedProductsStillGetARow) {
    // Product 99 does not exist: a deletion is recorded after the row is gone.
    EXPECT_TRUE(inventory_logger::log_inventory_change(99, "Gone", 4, 0, "PRODUCT_DELETED", std::nullopt,
                                                       std::string("Product permanently deleted")));
    // Going from 0 to 0 changes nothing, yet the row must be kept, with an amount of 0.
    EXPECT_TRUE(inventory_logger::log_inventory_change(5, "Fresh", 0, 0, "PRODUCT_CREATED"));

    const auto changes = inventory_logger::db_get_inventory_changes();
    ASSERT_EQ(changes.size(), 2u);
    // Results come newest first, so the entry written second is at index 0.
    EXPECT_EQ(changes[0].product_id, 5);
    EXPECT_EQ(changes[0].change_amount, 0);
    EXPECT_EQ(changes[1].product_id, 99);
    EXPECT_EQ(changes[1].change_amount, -4);
    EXPECT_EQ(changes[1].notes, "Product permanently deleted");
}

TEST_F(InventoryLog, OrdinaryModeFailureIsLoggedAndReportedWithoutThrowing) {
    refuse_history_inserts();
    // Starts as true so that the check for false passes only if the call really returned false;
    // after an exception it would still be true.
    bool stored = true;
    // The lower-case type is deliberate: it is turned into OTHER before the insert fails, and the
    // warning must name that final type.
    EXPECT_NO_THROW(stored = inventory_logger::log_inventory_change(7, "Pen", 3, 1, "sale"));
    EXPECT_FALSE(stored);
    EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_history"), 0);
    // The type as finally used, and the database's own text.
    EXPECT_TRUE(log_.contains(spdlog::level::warn,
                              "[InventoryLog] WARNING: failed to log OTHER for product_id=7 (Pen): history is read-only"));
}

TEST_F(InventoryLog, OrdinaryModeFailsQuietlyWhenTheDatabaseCannotBeOpened) {
    // The file has to go first, because a directory cannot be created under a name already taken
    // by a file. SQLite cannot open a directory as a database.
    std::filesystem::remove(db_file());
    std::filesystem::create_directory(db_file()); // a folder where the file should be
    EXPECT_FALSE(inventory_logger::log_inventory_change(1, "Pen", 0, 1, "SALE"));
    EXPECT_EQ(log_.messages(spdlog::level::warn).size(), 1u);
}

TEST_F(InventoryLog, TransactionalModeLeavesTheCommitToTheCaller) {
    const long long pen = insert_product("Pen", 5);
    {
        db::DatabaseManager db;
        // Declared after db, so it is destroyed first, while the connection it works on still
        // exists.
        db::Transaction transaction(db.connection());
        db.execute_query("UPDATE products SET quantity = 9 WHERE id = ?", {pen});
        // Passing the connection selects the transactional mode. True here means that the row was
        // written inside the open transaction, not that it is permanent.
        EXPECT_TRUE(inventory_logger::log_inventory_change(pen, "Pen", 5, 9, "VOID", std::string("INV-1"),
                                                           std::string("Invoice voided: test"), db.connection()));
        // Not committed by the logger: the caller's rollback takes the row too.
        transaction.rollback();
    }
    // Both the history row and the quantity must be back to their earlier state, which shows that
    // the two writes shared one transaction.
    EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_history"), 0);
    EXPECT_EQ(quantity_of(pen), 5);

    {
        db::DatabaseManager db;
        db::Transaction transaction(db.connection());
        db.execute_query("UPDATE products SET quantity = 9 WHERE id = ?", {pen});
        inventory_logger::log_inventory_change(pen, "Pen", 5, 9, "VOID", std::nullopt, std::nullopt, db.connection());
        // The same steps as above with a commit at the end; now both writes have to last.
        transaction.commit();
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_history WHERE change_type = 'VOID' AND new_quantity = 9"), 1);
    EXPECT_EQ(quantity_of(pen), 9);
}

TEST_F(InventoryLog, TransactionalModeFailureReachesTheCallerAndRollsBackWithIt) {
    const long long pen = insert_product("Pen", 5);
    refuse_history_inserts();
    {
        db::DatabaseManager db;
        db::Transaction transaction(db.connection());
        // This update succeeds before the logging fails, so the rollback has something to undo.
        db.execute_query("UPDATE products SET quantity = 9 WHERE id = ?", {pen});
        EXPECT_THROW(
            inventory_logger::log_inventory_change(pen, "Pen", 5, 9, "VOID", std::nullopt, std::nullopt, db.connection()),
            db::DbError);
        // The exception was caught by the check above and the transaction is still open, so the
        // caller can and must end it.
        transaction.rollback();
    }
    EXPECT_EQ(quantity_of(pen), 5);
    EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_history"), 0);
    EXPECT_TRUE(log_.messages(spdlog::level::warn).empty()) << "the caller reports it, not the logger";
}

TEST_F(InventoryLog, BatchWritesEveryRowInOrderOrNoneAtAll) {
    const std::vector<HistoryEntry> entries = {
        {1, "Pen", 10, 7, "SALE", std::string("INV-1"), std::nullopt},
        {2, "Ink", 4, 3, "SALE", std::string("INV-1"), std::nullopt},
        {3, "Pad", 2, 1, "bogus", std::nullopt, std::string("note")},
    };
    EXPECT_TRUE(inventory_logger::log_inventory_changes(entries));
    // Sorting by id shows the order of insertion, which must match the order of the list.
    const auto stored = rows("SELECT product_id, change_amount, change_type, reference_id, notes "
                             "FROM inventory_history ORDER BY id");
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0].integer("product_id"), 1);
    EXPECT_EQ(stored[0].integer("change_amount"), -3);
    EXPECT_EQ(stored[1].integer("product_id"), 2);
    EXPECT_EQ(stored[2].text("change_type"), "OTHER");
    EXPECT_EQ(stored[2].opt_text("reference_id"), std::nullopt);
    EXPECT_EQ(stored[2].text("notes"), "note");

    // One transaction: a failure at the second row leaves not even the first.
    exec("DELETE FROM inventory_history");
    // Only product 2 is refused, so the first entry alone would have been accepted.
    refuse_history_inserts(2);
    EXPECT_FALSE(inventory_logger::log_inventory_changes(entries));
    EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_history"), 0);
    const auto warnings = log_.messages(spdlog::level::warn);
    // Every entry of the lost batch gets its own warning with the same database error, even 1 and
    // 3, which the trigger would have let through.
    for (const char* expected :
         {"[InventoryLog] WARNING: failed to log SALE for product_id=1 (Pen): history is read-only",
          "[InventoryLog] WARNING: failed to log SALE for product_id=2 (Ink): history is read-only",
          "[InventoryLog] WARNING: failed to log OTHER for product_id=3 (Pad): history is read-only"}) {
        EXPECT_NE(std::find(warnings.begin(), warnings.end(), expected), warnings.end()) << expected;
    }
    // The trigger is still in place, but an empty list inserts nothing and so returns true.
    EXPECT_TRUE(inventory_logger::log_inventory_changes({})) << "nothing to write is no failure";
}

TEST_F(InventoryLog, LargeBatchKeepsEveryRowAcrossStatementsAndStoresNamesInNfc) {
    // Rows are written many per statement: 150 spans full statements and a
    // shorter last one, and every row must keep its place and values.
    std::vector<HistoryEntry> entries;
    // The remainders by 7, 2, 3 and 5 mix the kinds of name, type, reference and note differently
    // from row to row, so a value bound to the wrong row shows up. Entry 3, for example, has a
    // plain name, an unknown type, "REF-3" and no note.
    for (long long i = 0; i < 150; ++i) {
        // Every seventh name is decomposed (e + combining acute), stored composed.
        const std::string name = i % 7 == 0 ? "Cafe\u0301 " + std::to_string(i) : "Item " + std::to_string(i);
        entries.push_back({i + 1, name, i, i * 2, i % 2 == 0 ? "IMPORT" : "nonsense",
                           i % 3 == 0 ? std::optional<std::string>("REF-" + std::to_string(i)) : std::nullopt,
                           i % 5 == 0 ? std::optional<std::string>("note " + std::to_string(i)) : std::nullopt});
    }
    EXPECT_TRUE(inventory_logger::log_inventory_changes(entries));
    const auto stored = rows("SELECT product_id, product_name, old_quantity, new_quantity, change_amount, "
                             "change_type, reference_id, notes FROM inventory_history ORDER BY id");
    ASSERT_EQ(stored.size(), entries.size());
    for (std::size_t i = 0; i < stored.size(); ++i) {
        SCOPED_TRACE(i);
        const long long n = static_cast<long long>(i);
        EXPECT_EQ(stored[i].integer("product_id"), n + 1);
        EXPECT_EQ(stored[i].text("product_name"),
                  i % 7 == 0 ? "Caf\u00E9 " + std::to_string(i) : "Item " + std::to_string(i));
        EXPECT_EQ(stored[i].integer("old_quantity"), n);
        EXPECT_EQ(stored[i].integer("new_quantity"), n * 2);
        // The new quantity is twice the old, so the amount equals the index: entry 40 goes from 40
        // to 80 and stores 40.
        EXPECT_EQ(stored[i].integer("change_amount"), n);
        EXPECT_EQ(stored[i].text("change_type"), i % 2 == 0 ? "IMPORT" : "OTHER");
        EXPECT_EQ(stored[i].opt_text("reference_id"),
                  i % 3 == 0 ? std::optional<std::string>("REF-" + std::to_string(i)) : std::nullopt);
        EXPECT_EQ(stored[i].opt_text("notes"),
                  i % 5 == 0 ? std::optional<std::string>("note " + std::to_string(i)) : std::nullopt);
    }
    // No clock is pinned here, so a single distinct value means the whole batch shares one
    // timestamp.
    EXPECT_EQ(count("SELECT COUNT(DISTINCT created_at) FROM inventory_history"), 1);

    // A refused row in the last, shorter statement undoes the full ones before it.
    exec("DELETE FROM inventory_history");
    refuse_history_inserts(140);
    EXPECT_FALSE(inventory_logger::log_inventory_changes(entries));
    EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_history"), 0);
}

TEST_F(InventoryLog, ListMadeBlockByBlockIsOneTransaction) {
    // A list longer than one block: made in pieces on demand, never whole,
    // stored in order with one moment, or not at all.
    constexpr std::size_t COUNT = 40000;
    std::vector<std::pair<std::size_t, std::size_t>> asked;
    // The callback appends n entries starting at index first. Ids are the index plus one, and the
    // new quantity is the id modulo 50, so id 40000 goes from 0 to 0.
    const auto make = [&](std::size_t first, std::size_t n, std::vector<HistoryEntry>& out) {
        asked.emplace_back(first, n);
        for (std::size_t i = first; i < first + n; ++i) {
            const auto id = static_cast<long long>(i) + 1;
            out.push_back({id, "Item " + std::to_string(id), 0, id % 50, "PRODUCT_CREATED", std::nullopt,
                           std::string("note")});
        }
    };
    EXPECT_TRUE(inventory_logger::log_inventory_changes(COUNT, make));
    // More than one request proves that the list was not made in one piece.
    ASSERT_GT(asked.size(), 1u);
    std::size_t next = 0;
    for (const auto& [first, n] : asked) {
        // Each block must begin where the last one ended, which rules out gaps, overlaps and a
        // changed order. The final value of next must then be the full count.
        EXPECT_EQ(first, next);
        EXPECT_LT(n, COUNT);
        next = first + n;
    }
    EXPECT_EQ(next, COUNT);
    EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_history"), static_cast<long long>(COUNT));
    // Subtracting the smallest id less one turns an id into a position counted from 1, so the
    // check holds wherever the ids start. Row by row, position, product_id and the number in the
    // name must agree; the query counts the rows that do not.
    EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_history WHERE product_id != id - (SELECT min(id) - 1 FROM "
                    "inventory_history) OR product_name != 'Item ' || product_id"),
              0);
    EXPECT_EQ(count("SELECT COUNT(DISTINCT created_at) FROM inventory_history"), 1);

    // A row refused in the last block undoes the blocks before it, and every
    // entry is reported.
    exec("DELETE FROM inventory_history");
    // Refuses product 39997, close to the end of the list.
    refuse_history_inserts(static_cast<long long>(COUNT) - 3);
    EXPECT_FALSE(inventory_logger::log_inventory_changes(COUNT, make));
    EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_history"), 0);
    const auto warnings = log_.messages(spdlog::level::warn);
    // One warning per entry: 40000 of them, although only a single row was refused.
    EXPECT_EQ(warnings.size(), COUNT);
    EXPECT_EQ(warnings.front(),
              "[InventoryLog] WARNING: failed to log PRODUCT_CREATED for product_id=1 (Item 1): history is read-only");
}

TEST_F(InventoryLog, ReadingFiltersByProductAndKeepsNewestFirst) {
    {
        // The block ends this clock before the next one is pinned to a later day.
        core::clock::FixedClock at(utc("2025-01-01 10:00:00"));
        inventory_logger::log_inventory_change(1, "Pen", 0, 5, "PRODUCT_CREATED");
        inventory_logger::log_inventory_change(2, "Ink", 0, 3, "PRODUCT_CREATED");
    }
    {
        core::clock::FixedClock at(utc("2025-01-02 10:00:00"));
        inventory_logger::log_inventory_change(1, "Pen", 5, 4, "SALE");
        // Same second: the later insert comes first.
        inventory_logger::log_inventory_change(1, "Pen", 4, 2, "SALE");
    }
    // Three of the four rows belong to product 1. The oldest was written a day earlier and must
    // come last.
    const auto pen = inventory_logger::db_get_inventory_changes(1);
    ASSERT_EQ(pen.size(), 3u);
    EXPECT_EQ(pen[0].new_quantity, 2);
    EXPECT_EQ(pen[1].new_quantity, 4);
    EXPECT_EQ(pen[2].change_type, "PRODUCT_CREATED");

    // No product but a limit of 2: the limit keeps the newest rows, not the first ones written.
    const auto latest = inventory_logger::db_get_inventory_changes(std::nullopt, 2);
    ASSERT_EQ(latest.size(), 2u);
    EXPECT_EQ(latest[0].new_quantity, 2);
    EXPECT_EQ(latest[1].new_quantity, 4);
    EXPECT_TRUE(inventory_logger::db_get_inventory_changes(42).empty());
}

} // namespace
