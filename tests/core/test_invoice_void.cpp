/*
 * Checks voiding an invoice: stock goes back to the products, a history row is written for each
 * returned item, and the invoice is marked with time and reason, all in one transaction. Tests
 * write invoices directly as rows, call void_invoice or get_void_preview, then read the tables
 * again. Where a void must be refused or fail, the snapshot taken before has to equal the one
 * taken after. Other tests bring in a second thread, a second connection, a failing trigger or a
 * killed process, to show that the change happens once and completely or not at all.
 */
#include <chrono>
#include <csignal>
#include <latch>
#include <thread>

#include <gtest/gtest.h>

#include "records/invoice_void.h"
#include "records/testing_hooks.h"
#include "records_fixture.h"
#include "storage/clock.h"
#include "storage/time_utils.h"

using namespace tallyrook;
namespace iv = core::invoice_void;
using iv::VoidError;

namespace {

// The products' quantities in these tests are the stock after the sale: insert_invoice does not
// lower them. A pen with stock 5 and an invoice for 2 must therefore end at 7 after the void.
class InvoiceVoid : public test::RecordsTest {
protected:
    struct Item {
        long long product_id;
        long long quantity;
    };

    // An invoice as a sale leaves it, written directly so these tests depend
    // on nothing but the void.
    long long insert_invoice(const std::vector<Item>& items, std::optional<std::string> number = std::nullopt,
                             double total = 10.0) {
        // No status is given, so the column default applies, which
        // HistoryFailureUndoesTheWholeVoid reads as ACTIVE. The total is not worked out from the
        // items, so a test may pass any amount.
        const long long id = exec("INSERT INTO invoices (customer_name, total_amount) VALUES ('Walk-in Customer', ?)",
                                  {total});
        // The number is set in a second step, as a sale does it. Without one the column is set to
        // an empty Value, which stands for an invoice that has no number.
        exec("UPDATE invoices SET invoice_number = ? WHERE id = ?",
             {number ? core::db::Value(*number) : core::db::Value(), id});
        for (const Item& item : items) {
            exec("INSERT INTO invoice_items (invoice_id, product_id, quantity, unit_price, subtotal) "
                 "VALUES (?, ?, ?, 1, ?)",
                 {id, item.product_id, item.quantity, item.quantity});
            // Each item also gets a sales row with the same quantity, since the filters for sales
            // figures work on that table and not on invoice_items.
            exec("INSERT INTO sales (invoice_id, product_id, quantity_sold, total_price) VALUES (?, ?, ?, ?)",
                 {id, item.product_id, item.quantity, item.quantity});
        }
        return id;
    }

    std::string status_of(long long invoice_id) {
        return scalar("SELECT status FROM invoices WHERE id = ?", {invoice_id}).as_text();
    }

    // The refusal's message; fails the test when nothing was thrown.
    template <typename F> std::string refusal(F&& call) {
        try {
            call();
        } catch (const VoidError& e) {
            return e.what();
        }
        ADD_FAILURE() << "no VoidError";
        return "";
    }
};

TEST(InvoiceVoidReason, CleaningAndLimits) {
    struct Case {
        std::string given;
        std::string cleaned;
    };
    // A run of spaces, tabs and line breaks becomes one space, and both ends are trimmed. The
    // no-break space counts as blank too, so a reason made of nothing else cleans to an empty text
    // and is then refused.
    const Case cases[] = {
        {"  customer \n\t cancelled  ", "customer cancelled"},
        {"one\r\ntwo", "one two"},
        {" \n\t\u00A0 ", ""},
        {"\u09AB\u09C7\u09B0\u09A4  \u09A6\u09BF\u09B2", "\u09AB\u09C7\u09B0\u09A4 \u09A6\u09BF\u09B2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(iv::clean_reason(c.given), c.cleaned);
    }
}

TEST_F(InvoiceVoid, ReasonIsCheckedBeforeAnythingChanges) {
    const long long pen = insert_product("Pen", 5);
    const long long invoice = insert_invoice({{pen, 2}}, std::string("INV-1"));
    const std::string before = snapshot();

    // 68 two-letter words two spaces apart: 270 typed, 203 after cleaning.
    std::string spaced;
    // 68 words make 136 letters. Two spaces in each of the 67 gaps add 134, which gives 270; one
    // space in each adds 67, which gives 203, still over the limit of 200.
    for (int i = 0; i < 68; ++i) {
        spaced += (i ? "  " : "") + std::string("ab");
    }
    struct Case {
        std::string reason;
        std::string message;
    };
    // Blank and overlong reasons get different messages, and both are judged on the cleaned text.
    const Case cases[] = {
        {"", "Please enter a reason for voiding this invoice."},
        {" \n \t ", "Please enter a reason for voiding this invoice."},
        {std::string(201, 'x'), "The reason is too long (max 200 characters)."},
        // Characters, not bytes: 201 Bengali letters are too many.
        {[] { std::string s; for (int i = 0; i < 201; ++i) s += "\u0995"; return s; }(),
         "The reason is too long (max 200 characters)."},
        {spaced, "The reason is too long (max 200 characters)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason.substr(0, 20));
        EXPECT_EQ(refusal([&] { iv::void_invoice(invoice, c.reason); }), c.message);
        // Compared after each case, so a refusal that had already touched stock or history would
        // show up under the case that caused it.
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_F(InvoiceVoid, ReasonOfExactlyTheLimitAfterCleaningIsAccepted) {
    struct Case {
        std::string reason;
        std::string stored;
    };
    const std::string two_hundred(200, 'r');
    // 67 two-letter words two spaces apart: 266 typed, exactly 200 after cleaning.
    std::string spaced;
    std::string single;
    // 67 words make 134 letters. The 66 gaps add 132 when doubled, 266 in all, and 66 when single,
    // exactly 200. Measuring the typed text would wrongly refuse this reason.
    for (int i = 0; i < 67; ++i) {
        spaced += (i ? "  " : "") + std::string("ab");
        single += (i ? " " : "") + std::string("ab");
    }
    std::string bengali;
    // 200 letters of three bytes each make 600 bytes in UTF-8, so this passes only if characters
    // are counted.
    for (int i = 0; i < 200; ++i) {
        bengali += "\u0995";
    }
    const Case cases[] = {
        {two_hundred, two_hundred},
        {std::string(25, ' ') + two_hundred + std::string(25, '\n'), two_hundred},
        {spaced, single},
        {bengali, bengali},
        {"line one\nline   two", "line one line two"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.substr(0, 20));
        // A new invoice for each case, because a voided one cannot be voided again. It has no
        // items, as just the reason matters here.
        const long long invoice = insert_invoice({});
        EXPECT_NO_THROW(iv::void_invoice(invoice, c.reason));
        EXPECT_EQ(scalar("SELECT void_reason FROM invoices WHERE id = ?", {invoice}).as_text(), c.stored);
    }
}

TEST_F(InvoiceVoid, ReturnsStockWritesHistoryAndMarksTheInvoice) {
    const long long pen = insert_product("Pen", 5);
    const long long pad = insert_product("Pad", 0);
    const long long invoice = insert_invoice({{pen, 2}, {pad, 3}}, std::string("INV-20250519-4"));
    // With the clock held still, the result, the invoice row and the history row must all show the
    // same second.
    core::clock::FixedClock at(core::time_utils::parse_utc("2025-05-20 08:15:00").value());

    // The extra spaces are typed on purpose: the checks below expect the cleaned reason both on
    // the invoice and in the history notes.
    const iv::VoidResult result = iv::void_invoice(invoice, "Customer   cancelled");

    EXPECT_EQ(result.invoice_number, "INV-20250519-4");
    EXPECT_EQ(result.voided_at, "2025-05-20 08:15:00");
    EXPECT_TRUE(result.skipped.empty());
    ASSERT_EQ(result.restored.size(), 2u);
    // Items come back in the order they were written, so index 0 is the pen, 5 to 7, and index 1
    // the pad, 0 to 3.
    EXPECT_EQ(result.restored[0].product_id, pen);
    EXPECT_EQ(result.restored[0].product_name, "Pen");
    EXPECT_EQ(result.restored[0].quantity, 2);
    EXPECT_EQ(result.restored[0].old_quantity, 5);
    EXPECT_EQ(result.restored[0].new_quantity, 7);
    EXPECT_EQ(result.restored[1].new_quantity, 3);

    EXPECT_EQ(quantity_of(pen), 7);
    EXPECT_EQ(quantity_of(pad), 3);
    const auto invoice_row = rows("SELECT status, voided_at, void_reason FROM invoices WHERE id = ?", {invoice}).at(0);
    EXPECT_EQ(invoice_row.text("status"), "VOIDED");
    EXPECT_EQ(invoice_row.text("voided_at"), "2025-05-20 08:15:00");
    EXPECT_EQ(invoice_row.text("void_reason"), "Customer cancelled");

    const auto history = rows("SELECT * FROM inventory_history ORDER BY id");
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].integer("product_id"), pen);
    EXPECT_EQ(history[0].text("change_type"), "VOID");
    EXPECT_EQ(history[0].integer("old_quantity"), 5);
    EXPECT_EQ(history[0].integer("new_quantity"), 7);
    // The history row refers to the invoice by its number, not by its row id.
    EXPECT_EQ(history[0].text("reference_id"), "INV-20250519-4");
    EXPECT_EQ(history[0].text("notes"), "Invoice voided: Customer cancelled");
    EXPECT_EQ(history[0].text("created_at"), "2025-05-20 08:15:00");

    // Nothing is deleted: the lines and sales rows stay with the invoice.
    EXPECT_EQ(count("SELECT COUNT(*) FROM invoice_items WHERE invoice_id = ?", {invoice}), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sales WHERE invoice_id = ?", {invoice}), 2);
}

TEST_F(InvoiceVoid, SecondVoidIsRefusedAndStockReturnsOnce) {
    const long long pen = insert_product("Pen", 5);
    const long long invoice = insert_invoice({{pen, 2}}, std::string("INV-7"));
    iv::void_invoice(invoice, "first");
    const std::string after_first = snapshot();

    // The second call has a valid reason, so the refusal comes from the invoice's status. The
    // snapshot also shows that "second" did not replace the stored reason.
    EXPECT_EQ(refusal([&] { iv::void_invoice(invoice, "second"); }), "Invoice INV-7 is already voided.");
    EXPECT_EQ(snapshot(), after_first);
    EXPECT_EQ(quantity_of(pen), 7);
}

TEST_F(InvoiceVoid, TwoVoidsStartedTogetherReturnTheStockOnce) {
    const long long pen = insert_product("Pen", 5);
    const long long invoice = insert_invoice({{pen, 2}}, std::string("INV-8"));
    // Holds both threads until the second one arrives, so that the two voids start as close
    // together as possible.
    std::latch start(2);
    std::string outcomes[2];
    std::thread voiders[2];
    for (int i = 0; i < 2; ++i) {
        // i is captured by value, since the loop goes on while the thread runs. Each thread writes
        // its own slot and the slots are read after join, so no lock is needed.
        voiders[i] = std::thread([&, i] {
            start.arrive_and_wait();
            try {
                iv::void_invoice(invoice, "race");
                outcomes[i] = "voided";
            } catch (const VoidError& e) {
                outcomes[i] = e.what();
            }
        });
    }
    for (auto& t : voiders) {
        t.join();
    }
    // Either thread may win, so the outcomes are sorted before the check; a capital "I" sorts
    // before a small "v".
    std::sort(std::begin(outcomes), std::end(outcomes));
    EXPECT_EQ(outcomes[0], "Invoice INV-8 is already voided.");
    EXPECT_EQ(outcomes[1], "voided");
    // Stock of 9 or two history rows would mean that both threads had found the invoice active
    // before either wrote.
    EXPECT_EQ(quantity_of(pen), 7);
    EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_history"), 1);
}

TEST_F(InvoiceVoid, VoidWaitsForAnotherProgramsWriteInsteadOfFailing) {
    const long long pen = insert_product("Pen", 5);
    const long long invoice = insert_invoice({{pen, 2}}, std::string("INV-9"));
    // Another program (its own connection) is in the middle of a change and
    // commits it a moment later, on its own.
    std::latch holding(1);
    std::thread other([&] {
        auto connection = core::db::connect_nfc(db_file());
        // Takes SQLite's write lock at once instead of at the first write. The latch opens after
        // the update, so the void is sure to start against a change that is not yet committed.
        connection.execute("BEGIN IMMEDIATE");
        connection.execute("UPDATE products SET quantity = quantity + 10 WHERE id = ?", {pen});
        holding.count_down();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        connection.execute("COMMIT");
    });
    holding.wait();
    std::optional<iv::VoidResult> result;
    std::string refused;
    // The exception is caught so that join is reached: destroying a thread that has not been
    // joined ends the whole test program. The text is kept for the assertion below.
    try {
        result = iv::void_invoice(invoice, "wrong item");
    } catch (const std::exception& e) {
        refused = e.what();
    }
    other.join();

    ASSERT_TRUE(result) << refused;
    ASSERT_EQ(result->restored.size(), 1u);
    // The stock has to be read after the wait: 5 plus the other program's 10 is 15, and 2 returned
    // makes 17. A void that had read 5 beforehand would write 7 and lose the other change.
    EXPECT_EQ(result->restored[0].old_quantity, 15);
    EXPECT_EQ(result->restored[0].new_quantity, 17);
    EXPECT_EQ(quantity_of(pen), 17);
    EXPECT_EQ(status_of(invoice), "VOIDED");
}

TEST_F(InvoiceVoid, ArchivedProductGetsItsStockBackAndStaysArchived) {
    // The last argument marks the product as archived. Its stock goes from 1 to 5 all the same,
    // and the void does not bring it back into use.
    const long long pen = insert_product("Pen", 1, 1.0, 2.0, true);
    const long long invoice = insert_invoice({{pen, 4}}, std::string("INV-2"));
    iv::void_invoice(invoice, "returned");
    EXPECT_EQ(quantity_of(pen), 5);
    EXPECT_EQ(count("SELECT is_archived FROM products WHERE id = ?", {pen}), 1);
}

TEST_F(InvoiceVoid, DeletedProductIsSkippedAndNamedInTheStoredReason) {
    const long long pen = insert_product("Pen", 5);
    const long long gone = insert_product("Gone", 1);
    const long long pad = insert_product("Pad", 1);
    // The deleted product stands between two that exist, so the test also shows that the items
    // after a skipped one are still returned.
    const long long invoice = insert_invoice({{pen, 1}, {gone, 2}, {pad, 3}}, std::string("INV-3"));
    exec_without_foreign_keys("DELETE FROM products WHERE id = ?", {gone});

    // The limit applies to what the user typed. With 200 characters given, the added note makes
    // the stored text longer, and it must be neither refused nor cut.
    const std::string reason(200, 'z'); // the note may take the stored reason past the limit
    const iv::VoidResult result = iv::void_invoice(invoice, reason);

    EXPECT_EQ(result.skipped, std::vector<long long>{gone});
    ASSERT_EQ(result.restored.size(), 2u);
    EXPECT_EQ(result.restored[0].product_id, pen);
    EXPECT_EQ(result.restored[1].product_id, pad);
    EXPECT_EQ(quantity_of(pen), 6);
    EXPECT_EQ(quantity_of(pad), 4);
    EXPECT_EQ(scalar("SELECT void_reason FROM invoices WHERE id = ?", {invoice}).as_text(),
              reason + " [stock not returned for deleted product id(s): " + std::to_string(gone) + "]");
    EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_history WHERE product_id = ?", {gone}), 0);
    // One row each for the pen and the pad; a skipped item leaves no history, as no stock changed.
    EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_history"), 2);
}

TEST_F(InvoiceVoid, TwoItemsOfOneProductReturnOneAfterTheOther) {
    const long long pen = insert_product("Pen", 5);
    const long long invoice = insert_invoice({{pen, 2}, {pen, 1}}, std::string("INV-5"));
    const auto result = iv::void_invoice(invoice, "twice");
    ASSERT_EQ(result.restored.size(), 2u);
    // The second line starts from the stock the first one left: 5 to 7, then 7 to 8. Reading the
    // stock once for both lines would end at 6 and break the chain in the history.
    EXPECT_EQ(result.restored[1].old_quantity, 7);
    EXPECT_EQ(result.restored[1].new_quantity, 8);
    const auto history = rows("SELECT old_quantity, new_quantity FROM inventory_history ORDER BY id");
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].integer("new_quantity"), 7);
    EXPECT_EQ(history[1].integer("old_quantity"), 7);
    EXPECT_EQ(history[1].integer("new_quantity"), 8);
}

TEST_F(InvoiceVoid, InvoiceWithoutItemsOrNumber) {
    const long long invoice = insert_invoice({});
    const auto result = iv::void_invoice(invoice, "empty");
    EXPECT_TRUE(result.restored.empty());
    EXPECT_TRUE(result.skipped.empty());
    // An invoice without a number is named by "#" and its id, in the result as well as in the
    // refusal. The preview differs: it leaves the number empty.
    EXPECT_EQ(result.invoice_number, "#" + std::to_string(invoice));
    EXPECT_EQ(status_of(invoice), "VOIDED");
    EXPECT_EQ(refusal([&] { iv::void_invoice(invoice, "again"); }),
              "Invoice #" + std::to_string(invoice) + " is already voided.");
}

TEST_F(InvoiceVoid, MissingInvoiceIsRefusedByPreviewAndVoid) {
    EXPECT_EQ(refusal([] { iv::get_void_preview(404); }), "This invoice no longer exists.");
    // The reason is valid, so the missing invoice is the sole ground for refusal.
    EXPECT_EQ(refusal([] { iv::void_invoice(404, "why"); }), "This invoice no longer exists.");
}

TEST_F(InvoiceVoid, HistoryFailureUndoesTheWholeVoid) {
    const long long pen = insert_product("Pen", 5);
    const long long pad = insert_product("Pad", 5);
    const long long invoice = insert_invoice({{pen, 1}, {pad, 1}}, std::string("INV-9"));
    // The second item's history row fails after the first item was returned.
    exec("CREATE TRIGGER refuse BEFORE INSERT ON inventory_history WHEN NEW.product_id = " + std::to_string(pad) +
         " BEGIN SELECT RAISE(ABORT, 'history is read-only'); END");
    const std::string before = snapshot();

    // The database error reaches the caller as it is and is not turned into a VoidError, which
    // stands for a refusal.
    EXPECT_THROW(iv::void_invoice(invoice, "broken"), core::db::DbError);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(status_of(invoice), "ACTIVE");
}

TEST_F(InvoiceVoid, CrashBeforeCommitLeavesTheDatabaseAsItWas) {
    const long long pen = insert_product("Pen", 5);
    const long long invoice = insert_invoice({{pen, 2}}, std::string("INV-6"));
    const std::string before = snapshot();

    const int signal = run_in_child([&] {
        // Set inside the child, so the void the parent runs later is not hit by it. At this point
        // the changes are made but not committed.
        core::testing_hooks::before_commit = [](std::string_view operation) {
            if (operation == "void_invoice") {
                ::kill(::getpid(), SIGKILL);
            }
        };
        iv::void_invoice(invoice, "crash");
    });
    // Any other value means the child ended before the hook, and the unchanged database below
    // would prove nothing.
    ASSERT_EQ(signal, SIGKILL) << "the child reached the commit hook";

    // SIGKILL lets no destructor or rollback run, so it is SQLite that drops the unfinished
    // transaction when the file is used again.
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(integrity(), "ok");
    // The killed process must leave no lock or half-set status behind: a normal void still works,
    // and returns the 2 pens once.
    iv::void_invoice(invoice, "after the crash");
    EXPECT_EQ(quantity_of(pen), 7);
}

TEST_F(InvoiceVoid, PreviewShowsWhatAVoidWouldDoAndChangesNothing) {
    const long long pen = insert_product("Pen", 5);
    const long long old = insert_product("Old", 5, 1.0, 2.0, true);
    const long long gone = insert_product("Gone", 5);
    const long long invoice = insert_invoice({{pen, 2}, {old, 1}, {gone, 3}}, std::nullopt, 42.5);
    // Deletion and rename come after the invoice was written, so the preview has to look products
    // up as they are now. For the deleted one it makes up a name from the id kept in the item.
    exec_without_foreign_keys("DELETE FROM products WHERE id = ?", {gone});
    exec("UPDATE products SET product_name = 'Pen Pro' WHERE id = ?", {pen});
    const std::string before = snapshot();

    const iv::VoidPreview preview = iv::get_void_preview(invoice);
    EXPECT_EQ(preview.invoice_number, "");
    EXPECT_DOUBLE_EQ(preview.total_amount, 42.5);
    EXPECT_EQ(preview.status, "ACTIVE");
    ASSERT_EQ(preview.items.size(), 3u);
    EXPECT_EQ(preview.items[0].product_name, "Pen Pro") << "the product's current name";
    EXPECT_TRUE(preview.items[0].exists);
    EXPECT_FALSE(preview.items[0].archived);
    EXPECT_EQ(preview.items[0].quantity, 2);
    EXPECT_TRUE(preview.items[1].archived);
    EXPECT_EQ(preview.items[2].product_name, "(deleted product #" + std::to_string(gone) + ")");
    EXPECT_FALSE(preview.items[2].exists);
    // A deleted product has no row left to read the flag from, so it counts as not archived.
    EXPECT_FALSE(preview.items[2].archived);
    EXPECT_EQ(snapshot(), before);

    iv::void_invoice(invoice, "done");
    // The preview also answers for a voided invoice, so a caller has to read the status itself;
    // the refusal comes from void_invoice.
    EXPECT_EQ(iv::get_void_preview(invoice).status, "VOIDED") << "the preview does not look at the status";
}

TEST_F(InvoiceVoid, FiltersLeaveVoidedInvoicesOutAndKeepLegacySales) {
    const long long pen = insert_product("Pen", 50);
    const long long kept = insert_invoice({{pen, 1}}, std::string("INV-K"));
    const long long voided = insert_invoice({{pen, 2}}, std::string("INV-V"));
    // A sale that belongs to no invoice cannot be voided and has to stay in the figures. A plain
    // join to invoices would lose it.
    exec("INSERT INTO sales (product_id, quantity_sold, total_price) VALUES (?, 4, 4)", {pen}); // no invoice
    iv::void_invoice(voided, "gone");

    // 1 from the kept invoice and 4 from the sale without one make 5; with the voided 2 counted it
    // would be 7.
    EXPECT_EQ(count("SELECT SUM(quantity_sold) FROM sales WHERE " + iv::SALE_NOT_VOIDED_SQL()), 5);
    EXPECT_EQ(count("SELECT SUM(s.quantity_sold) FROM sales s WHERE " + iv::SALE_NOT_VOIDED_SQL("s")), 5);
    EXPECT_EQ(count("SELECT COUNT(*) FROM invoices WHERE " + iv::ACTIVE_INVOICE_SQL()), 1);
    // One invoice is left, so the query gives a single id, which must be that of the kept one.
    EXPECT_EQ(count("SELECT i.id FROM invoices i WHERE " + iv::ACTIVE_INVOICE_SQL("i")), kept);
    // The alias becomes part of the SQL text, where a bound parameter is not possible, so anything
    // but a plain identifier is refused. An empty alias is refused too; for no alias, leave the
    // argument out.
    for (const char* alias : {"", "s; DROP TABLE sales", "1x", "a.b"}) {
        SCOPED_TRACE(alias);
        EXPECT_THROW(iv::SALE_NOT_VOIDED_SQL(alias), std::invalid_argument);
        EXPECT_THROW(iv::ACTIVE_INVOICE_SQL(alias), std::invalid_argument);
    }
}

} // namespace
