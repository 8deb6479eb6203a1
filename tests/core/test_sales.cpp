/*
 * Tests of completing a sale and reading it back, run against a real database file. A sale writes
 * the invoice, its lines, the sales rows and the stock deductions in one transaction, then the
 * history rows in a second one after the commit. The tests follow that split: a failure before the
 * commit must leave the database as it was, and a failure after it must not undo the sale.
 * Whole-database snapshots show that nothing changed, captured logs show what was reported, and
 * threads and a killed child process cover competing writers and crashes.
 */
#include <chrono>
#include <csignal>
#include <latch>
#include <thread>

#include <gtest/gtest.h>

#include "records/products.h"
#include "records/sales.h"
#include "records/testing_hooks.h"
#include "records_fixture.h"
#include "storage/clock.h"
#include "storage/time_utils.h"

using namespace tallyrook;
namespace sales = core::sales;
using sales::LineItem;
using test::LogCapture;

namespace {

class Sales : public test::RecordsTest {
protected:
    // The subtotal is plain price times quantity, without rounding, so the prices used here are
    // picked to give simple sums.
    static LineItem line(long long product_id, const std::string& name, long long quantity, double price) {
        return LineItem{product_id, name, quantity, price, price * static_cast<double>(quantity)};
    }

    // Sells to the walk-in customer, with a total that matches the lines plus the delivery charge.
    // Returns the invoice id on success, or an empty id and a message.
    sales::SaleResult sell(const std::vector<LineItem>& lines, double delivery = 0.0) {
        double total = delivery;
        for (const auto& l : lines) {
            total += l.subtotal;
        }
        return sales::db_complete_sale(lines, total, sales::WALK_IN_CUSTOMER, std::nullopt, std::nullopt,
                                       std::nullopt, delivery);
    }

    // Members, so that capturing starts before the body of each test. The history writer logs
    // under its own name and needs a second capture.
    LogCapture log_{"records.sales"};
    LogCapture history_log_{"records.inventory_logger"};
};

TEST_F(Sales, StoresInvoiceLinesSalesRowsStockAndHistory) {
    const long long pen = insert_product("Pen", 10, 0.8, 1.5);
    const long long pad = insert_product("Pad", 4, 2.0, 3.25);
    // Just after midnight local time, six hours east of UTC: the number
    // carries the local date, one day after the UTC one.
    test::ScopedZone zone("UTC-6");
    // In a POSIX zone string the sign is reversed, so UTC-6 lies east of UTC: 18:30 on the 18th is
    // 00:30 on the 19th locally. A number built from the UTC date would read 20250518 and fail
    // below.
    core::clock::FixedClock at(core::time_utils::parse_utc("2025-05-18 18:30:00").value());

    // The total is 3 x 1.5 + 2 x 3.25 = 11 for the goods plus 50 for delivery.
    const auto [invoice_id, message] = sales::db_complete_sale(
        {line(pen, "Pen", 3, 1.5), line(pad, "Pad", 2, 3.25)}, 61.0, "Rahim", std::string("01711 000000"),
        std::string("Dhaka"), std::nullopt, 50.0);
    ASSERT_TRUE(invoice_id) << message.value_or("");
    EXPECT_EQ(message, std::nullopt);
    // The suffix is the id of the invoice row, so the number cannot be known before that row has
    // its id.
    const std::string number = "INV-20250519-" + std::to_string(*invoice_id);

    // at() throws when the row is missing, which fails the test instead of reading past the end.
    const auto invoice = rows("SELECT * FROM invoices WHERE id = ?", {*invoice_id}).at(0);
    EXPECT_EQ(invoice.text("invoice_number"), number);
    EXPECT_EQ(invoice.text("customer_name"), "Rahim");
    EXPECT_EQ(invoice.text("customer_phone"), "01711 000000");
    EXPECT_EQ(invoice.text("customer_address"), "Dhaka");
    EXPECT_TRUE(invoice.is_null("customer_id"));
    EXPECT_DOUBLE_EQ(invoice.real("total_amount"), 61.0);
    EXPECT_DOUBLE_EQ(invoice.real("delivery_charge"), 50.0);
    EXPECT_EQ(invoice.text("status"), "ACTIVE");
    EXPECT_TRUE(invoice.is_null("voided_at"));

    const auto items = rows("SELECT product_id, quantity, unit_price, unit_cost, subtotal FROM invoice_items "
                            "WHERE invoice_id = ? ORDER BY id", {*invoice_id});
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].integer("product_id"), pen);
    EXPECT_EQ(items[0].integer("quantity"), 3);
    // The cost comes from the product row; the line passed in has no field for it.
    EXPECT_DOUBLE_EQ(items[0].real("unit_cost"), 0.8);
    EXPECT_DOUBLE_EQ(items[0].real("subtotal"), 4.5);
    EXPECT_EQ(items[1].integer("product_id"), pad);
    EXPECT_DOUBLE_EQ(items[1].real("unit_cost"), 2.0);
    // The delivery charge is on the invoice only: lines and sales rows exclude it.
    EXPECT_DOUBLE_EQ(scalar("SELECT SUM(subtotal) FROM invoice_items WHERE invoice_id = ?", {*invoice_id}).as_real(), 11.0);
    EXPECT_DOUBLE_EQ(scalar("SELECT SUM(total_price) FROM sales WHERE invoice_id = ?", {*invoice_id}).as_real(), 11.0);
    EXPECT_EQ(count("SELECT SUM(quantity_sold) FROM sales WHERE invoice_id = ?", {*invoice_id}), 5);

    EXPECT_EQ(quantity_of(pen), 7);
    EXPECT_EQ(quantity_of(pad), 2);

    // History refers to the sale by invoice number, not by id, and the change is new minus old: 7
    // - 10 = -3.
    const auto history = rows("SELECT * FROM inventory_history ORDER BY id");
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].integer("product_id"), pen);
    EXPECT_EQ(history[0].text("change_type"), "SALE");
    EXPECT_EQ(history[0].integer("old_quantity"), 10);
    EXPECT_EQ(history[0].integer("new_quantity"), 7);
    EXPECT_EQ(history[0].integer("change_amount"), -3);
    EXPECT_EQ(history[0].text("reference_id"), number);
    EXPECT_TRUE(history[0].is_null("notes"));
    EXPECT_EQ(history[1].integer("product_id"), pad);
    EXPECT_EQ(history[1].integer("old_quantity"), 4);

    EXPECT_TRUE(log_.contains(spdlog::level::info, "[Sales] Invoice " + number + " (id=" + std::to_string(*invoice_id) +
                                                       ") saved, 2 item(s), total 61.00, customer: Rahim"));
    // A separate entry confirms that the sales rows were tied to the invoice, one for each line.
    EXPECT_TRUE(log_.contains(spdlog::level::info,
                              "[SALE] invoice_id " + std::to_string(*invoice_id) + " linked to 2 sales row(s)"));
}

TEST_F(Sales, ShortSecondLineStoresNothingAtAll) {
    const long long pen = insert_product("Pen", 10);
    const long long pad = insert_product("Pad", 3);
    // An earlier sale moves the id counters, so a rolled-back sale would show.
    ASSERT_TRUE(sell({line(pen, "Pen", 1, 2.0)}).first);
    const std::string before = snapshot();

    // Pen has 9 left, so the first line fits and Pad alone fails. Whatever was already written for
    // Pen has to be rolled back with it.
    const auto [invoice_id, message] = sell({line(pen, "Pen", 2, 2.0), line(pad, "Pad", 5, 2.0)});
    EXPECT_FALSE(invoice_id);
    EXPECT_EQ(message, "Insufficient stock for 'Pad': need 5, only 3 available.");
    EXPECT_EQ(snapshot(), before) << "no invoice, lines, sales rows, deductions or history rows";
    EXPECT_TRUE(log_.contains(spdlog::level::err,
                              "[Sales] ERROR in db_complete_sale: Insufficient stock for 'Pad': need 5, only 3 available."));
}

TEST_F(Sales, VanishedProductIsRefusedWithNoStock) {
    const long long pen = insert_product("Pen", 10);
    const std::string before = snapshot();
    // An id that was never inserted stands for a product that disappeared after it was chosen. It
    // counts as stock 0 and gets the ordinary shortage message, with the name taken from the line.
    const auto [invoice_id, message] = sell({line(pen, "Pen", 1, 2.0), line(pen + 40, "Old Ink", 1, 2.0)});
    EXPECT_FALSE(invoice_id);
    EXPECT_EQ(message, "Insufficient stock for 'Old Ink': need 1, only 0 available.");
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Sales, LinesWithoutUnitsAreRefusedBeforeTheyCanAddStock) {
    const long long pen = insert_product("Pen", 10);
    const std::string before = snapshot();
    // Deducting -3 would raise the stock from 10 to 13, and a plain "enough stock" test would let
    // it through since 10 >= -3. Zero would store a line that sells nothing.
    for (const long long quantity : {0LL, -3LL}) {
        SCOPED_TRACE(quantity);
        const auto [invoice_id, message] = sell({line(pen, "Pen", quantity, 2.0)});
        EXPECT_FALSE(invoice_id);
        EXPECT_TRUE(message.has_value());
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_F(Sales, ExactStockLeavesZeroAndTheProductLeavesTheSellableList) {
    const long long pen = insert_product("Pen", 4);
    ASSERT_TRUE(sell({line(pen, "Pen", 4, 2.0)}).first);
    EXPECT_EQ(quantity_of(pen), 0);
    // Pen is the sole product, so an empty list shows that stock 0 alone takes it out.
    EXPECT_TRUE(sales::db_search_products().empty());
}

// Inserted out of order and in mixed case: a plain byte comparison would put Banana before apple.
// Cherry is dropped for having no stock and Archived for its flag, despite its 5 units. A product
// without a selling price is still listed.
TEST_F(Sales, SellableListIsInStockActiveAndOrderedIgnoringAsciiCase) {
    insert_product("Banana", 3, 1.0, 2.0);
    insert_product("apple", 2, 1.0, std::nullopt);
    insert_product("Cherry", 0);
    insert_product("Archived", 5, 1.0, 2.0, true);
    const long long date = insert_product("date", 1, 1.0, 9.0, false, std::string("Fruit"));

    const auto list = sales::db_search_products();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].product_name, "apple");
    EXPECT_EQ(list[0].selling_price, std::nullopt);
    EXPECT_EQ(list[1].product_name, "Banana");
    EXPECT_EQ(list[2].id, date);
    EXPECT_EQ(list[2].category, "Fruit");
    EXPECT_EQ(list[2].quantity, 1);
}

TEST_F(Sales, UnitCostIsASnapshotOfTheBuyingPrice) {
    const long long pen = insert_product("Pen", 10, 0.8, 1.5);
    const long long gift = insert_product("Gift", 10, std::nullopt, 1.0);
    const auto [invoice_id, message] = sell({line(pen, "Pen", 1, 1.5), line(gift, "Gift", 1, 1.0)});
    ASSERT_TRUE(invoice_id);

    // A later edit of the prices leaves the profit inputs of the sale alone.
    ASSERT_TRUE(core::products::db_update_product(pen, {"Pen", std::nullopt, 5.0, 9.0, 9}));
    const auto costs = rows("SELECT unit_cost, unit_price FROM invoice_items WHERE invoice_id = ? ORDER BY id",
                            {*invoice_id});
    ASSERT_EQ(costs.size(), 2u);
    // Still the 0.8 of the time of sale, not the new 5.0; a cost looked up from the product at
    // reading time would fail here.
    EXPECT_DOUBLE_EQ(costs[0].real("unit_cost"), 0.8);
    EXPECT_DOUBLE_EQ(costs[0].real("unit_price"), 1.5);
    EXPECT_DOUBLE_EQ(costs[1].real("unit_cost"), 0.0) << "no buying price: cost 0";
}

// Repeated because one round may happen to run the sales one after the other. The check of the
// stock and its deduction must act as one step, or both sellers could see the last unit as free.
TEST_F(Sales, TwoConnectionsSellingTheLastUnitNeverOversell) {
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        const long long last = insert_product("Last " + std::to_string(round), 1);
        // Holds both threads until each is running, so that the two sales start as close together
        // as possible.
        std::latch start(2);
        sales::SaleResult results[2];
        std::thread sellers[2];
        for (int i = 0; i < 2; ++i) {
            // The index is captured by value because the loop goes on changing it. Each thread
            // writes its own element of results, and these are read after both joins, so no lock
            // is needed.
            sellers[i] = std::thread([&, i] {
                start.arrive_and_wait();
                results[i] = sell({line(last, "Last", 1, 2.0)});
            });
        }
        for (auto& t : sellers) {
            t.join();
        }
        const int won = (results[0].first ? 1 : 0) + (results[1].first ? 1 : 0);
        EXPECT_EQ(won, 1);
        const auto& lost = results[0].first ? results[1] : results[0];
        // The message quotes the name on the line, "Last", not the stored product name, which also
        // carries the round number.
        EXPECT_EQ(lost.second, "Insufficient stock for 'Last': need 1, only 0 available.");
        EXPECT_EQ(quantity_of(last), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM invoice_items WHERE product_id = ?", {last}), 1);
    }
}

TEST_F(Sales, SaleWaitsForAnotherProgramsWriteInsteadOfFailing) {
    const long long pen = insert_product("Pen", 10);
    // Another program (its own connection) is in the middle of a change and
    // commits it a moment later, on its own.
    std::latch holding(1);
    // BEGIN IMMEDIATE takes SQLite's write lock at once, and the latch opens only after that. The
    // sale therefore meets a held lock for about 200 ms and has to wait for it.
    std::thread other([&] {
        auto connection = core::db::connect_nfc(db_file());
        connection.execute("BEGIN IMMEDIATE");
        connection.execute("UPDATE products SET quantity = quantity + 5 WHERE id = ?", {pen});
        holding.count_down();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        connection.execute("COMMIT");
    });
    holding.wait();
    const auto [invoice_id, message] = sell({line(pen, "Pen", 3, 2.0)});
    // Joined before any ASSERT: an early return with a joinable thread would end the whole test
    // program.
    other.join();

    ASSERT_TRUE(invoice_id) << message.value_or("");
    // The sale ran after the other change, on the stock it left.
    EXPECT_EQ(quantity_of(pen), 12);
    const auto history = rows("SELECT old_quantity, new_quantity FROM inventory_history");
    ASSERT_EQ(history.size(), 1u);
    // 15 is 10 + 5, so the sale read the stock after it got the lock. A value read earlier would
    // have recorded 10 and overwritten or hidden the other change.
    EXPECT_EQ(history[0].integer("old_quantity"), 15);
    EXPECT_EQ(history[0].integer("new_quantity"), 12);
}

TEST_F(Sales, HistoryFailureAfterTheCommitKeepsTheSale) {
    const long long pen = insert_product("Pen", 10);
    const long long pad = insert_product("Pad", 10);
    // Only the second line's row fails: the rows are one transaction, so neither is kept.
    exec("CREATE TRIGGER refuse BEFORE INSERT ON inventory_history WHEN NEW.product_id = " + std::to_string(pad) +
         " BEGIN SELECT RAISE(ABORT, 'disk says no'); END");
    // The sale still reports success with no message, since stock and invoice were committed
    // before the history was tried.
    const auto [invoice_id, message] = sell({line(pen, "Pen", 1, 2.0), line(pad, "Pad", 2, 2.0)});
    ASSERT_TRUE(invoice_id);
    EXPECT_EQ(message, std::nullopt);
    EXPECT_EQ(quantity_of(pen), 9);
    EXPECT_EQ(quantity_of(pad), 8);
    EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_history"), 0);
    // Both lines are warned about, although the trigger refuses just the one for Pad.
    EXPECT_EQ(history_log_.messages(spdlog::level::warn).size(), 2u);
}

// SIGKILL cannot be caught, so no destructor or rollback code runs in the child. Recovery is left
// to SQLite when the file is next opened.
TEST_F(Sales, CrashBeforeCommitLeavesTheDatabaseAsItWas) {
    const long long pen = insert_product("Pen", 10);
    const long long pad = insert_product("Pad", 10);
    ASSERT_TRUE(sell({line(pen, "Pen", 1, 2.0)}).first);
    const std::string before = snapshot();

    // The hook is set inside the child, so it is not left behind for later sales in this process.
    // It checks the operation name so that another commit does not trigger the kill too early.
    const int signal = run_in_child([&] {
        core::testing_hooks::before_commit = [](std::string_view operation) {
            if (operation == "db_complete_sale") {
                ::kill(::getpid(), SIGKILL);
            }
        };
        sell({line(pen, "Pen", 2, 2.0), line(pad, "Pad", 3, 2.0)});
    });
    // Without this check, a child that failed before reaching the commit would leave the snapshot
    // equal as well, and the test would prove nothing.
    ASSERT_EQ(signal, SIGKILL) << "the child reached the commit hook";

    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(integrity(), "ok");
    // The shop carries on: the next sale works and takes the next number.
    const auto [invoice_id, message] = sell({line(pad, "Pad", 3, 2.0)});
    ASSERT_TRUE(invoice_id) << message.value_or("");
    EXPECT_EQ(quantity_of(pad), 7);
}

TEST_F(Sales, InvoiceReadBackForItsDocument) {
    const long long pen = insert_product("Pen", 10);
    const long long ink = insert_product("Ink", 10);
    const auto [invoice_id, message] = sales::db_complete_sale(
        {line(pen, "Pen", 2, 1.5), line(ink, "Ink", 1, 4.0)}, 12.0, sales::WALK_IN_CUSTOMER, std::nullopt,
        std::nullopt, std::nullopt, 5.0);
    ASSERT_TRUE(invoice_id);
    // A product deleted later (outside the program's own rules) still lists its line.
    exec_without_foreign_keys("DELETE FROM products WHERE id = ?", {ink});

    // Lines must be read even when their product row is gone: the name comes back empty while
    // quantity and price come from the invoice line itself.
    const auto preview = sales::db_get_invoice_for_preview(*invoice_id);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->invoice.id, *invoice_id);
    EXPECT_EQ(preview->invoice.invoice_number, scalar("SELECT invoice_number FROM invoices").as_text());
    EXPECT_EQ(preview->invoice.customer_name, "Walk-in Customer");
    EXPECT_EQ(preview->invoice.customer_phone, std::nullopt);
    // 2 x 1.5 + 4 for the goods and 5 for delivery.
    EXPECT_DOUBLE_EQ(preview->invoice.total_amount, 12.0);
    EXPECT_DOUBLE_EQ(preview->invoice.delivery_charge, 5.0);
    // The length of a date and time to the second, such as "2025-05-18 18:30:00".
    EXPECT_EQ(preview->invoice.created_at.size(), 19u);
    ASSERT_EQ(preview->lines.size(), 2u);
    EXPECT_EQ(preview->lines[0].product_name, "Pen");
    EXPECT_EQ(preview->lines[0].quantity, 2);
    EXPECT_DOUBLE_EQ(preview->lines[0].subtotal, 3.0);
    EXPECT_EQ(preview->lines[1].product_name, std::nullopt);
    EXPECT_DOUBLE_EQ(preview->lines[1].unit_price, 4.0);

    EXPECT_FALSE(sales::db_get_invoice_for_preview(*invoice_id + 1));
}

TEST_F(Sales, ReadFailuresAreNeutralAndLogged) {
    // A directory in place of the database file makes opening it fail, even where a missing file
    // would simply be created.
    std::filesystem::remove(db_file());
    std::filesystem::create_directory(db_file());
    EXPECT_TRUE(sales::db_search_products().empty());
    EXPECT_FALSE(sales::db_get_invoice_for_preview(1));
    const auto [invoice_id, message] = sell({line(1, "Pen", 1, 2.0)});
    EXPECT_FALSE(invoice_id);
    EXPECT_TRUE(message && !message->empty());

    const auto errors = log_.messages(spdlog::level::err);
    // One error for each of the three calls, in call order. For the sale, the logged text is also
    // the message handed to the caller.
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0].rfind("[Sales] ERROR in db_search_products: ", 0), 0u);
    EXPECT_EQ(errors[1].rfind("[Sales] db_get_invoice_for_preview error: ", 0), 0u);
    EXPECT_EQ(errors[2], "[Sales] ERROR in db_complete_sale: " + *message);
}

} // namespace
