/*
 * Drives the sales page the way a user would, with key presses and mouse clicks on its real
 * widgets, and then checks both what the page shows and what reached the database. A test usually
 * stores products or customers through the core functions, opens the page, builds a draft with the
 * typing helpers, completes or abandons it, and reads the invoice, the stock and the inventory log
 * back. Hooks installed before each test record message boxes and opened files and answer them at
 * once, so nothing waits for a person. The recorded lists, the data folder and the page are
 * members shared by the tests, renewed in init() and released in cleanup(). One table of drafts is
 * also run through the command line program, and both outcomes are compared.
 */
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QScrollArea>
#include <QtTest>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pages/sales_page.h"
#include "platform/desktop.h"
#include "records/customers_db.h"
#include "records/inventory_logger.h"
#include "records/products.h"
#include "records/sales.h"
#include "shell/dialogs.h"
#include "shell/main_window.h"
#include "storage/currency.h"
#include "ui_test_support.h"
#include "widgets/row_table.h"
#include "widgets/suggestion_popup.h"

using tallyrook::ui::App;
using tallyrook::ui::SalesPage;
using tallyrook::ui::testing::DataDir;
namespace dialogs = tallyrook::ui::dialogs;
namespace widgets = tallyrook::ui::widgets;
namespace core = tallyrook::core;

namespace {

// One message dialog as the hook in init() saw it, copied before its button is clicked, because
// the dialog is gone when the test gets to look.
struct Shown {
    QString title;
    QString message;
};

// Expected amounts go through the same formatter as the program, so the tests do not fix a
// currency sign or digit grouping. What they check is the number behind the text.
QString price(double amount) {
    return QString::fromStdString(core::currency::format_price(amount));
}

// Stores a product straight through the database layer and returns its id, or 0 if it was not
// stored. Leaving out the buying price stores none.
long long add_product(const std::string& name, long long quantity, double selling, std::optional<double> buying = {}) {
    core::products::ProductValues values;
    values.product_name = name;
    values.selling_price = selling;
    values.buying_price = buying;
    values.quantity = quantity;
    const std::optional<long long> id = core::products::db_add_product(values);
    return id.value_or(0);
}

// Reads the stock afresh from the database on each call, so it shows what a sale really wrote and
// not what the page believes. The product must exist, since the result is unwrapped without a
// check.
long long stock_of(long long product_id) {
    return core::products::db_get_product(product_id).value().quantity;
}

// Keeps only the log entries written by sales, in the order the log returns them, so entries with
// another change type do not disturb the counts.
std::vector<core::inventory_logger::InventoryChange> sale_rows() {
    std::vector<core::inventory_logger::InventoryChange> out;
    for (const auto& change : core::inventory_logger::db_get_inventory_changes()) {
        if (change.change_type == "SALE") {
            out.push_back(change);
        }
    }
    return out;
}

// Types like a keyboard: one press and release per character. QTest::keyClicks
// knows Latin-1 only; Bengali letters arrive with their own key codes.
void type(QWidget* widget, const QString& text) {
    // For ASCII letters and digits the Qt key code equals the code of the upper case character, so
    // 'a' is sent as Qt::Key_A. The text argument still carries the character as written, and that
    // is what a line edit inserts.
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Click, widget, static_cast<Qt::Key>(c.toUpper().unicode()), QString(c),
                            Qt::NoModifier);
    }
}

// Extracts the text of a PDF with the external program pdftotext, which must be on the path. The
// "-" sends the text to standard output. If the program cannot be started, the result is an empty
// string, and the checks on its content fail.
QString pdf_text(const std::filesystem::path& file) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QString::fromStdString(file.string()), QStringLiteral("-")});
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// What a draft came to: the refusal's text, or the stored invoice.
struct Outcome {
    // Empty means that an invoice was stored, so an unexpected refusal and an expected one that
    // did not happen both show up when this field is compared.
    QString error;
    QStringList lines; // "{product name}|{quantity}|{unit price}|{subtotal}"
    // Includes the delivery charge: lines worth 0.38 with 12.34 for delivery give 12.72.
    double total = 0.0;
    double delivery = 0.0;
    // The name as stored in the invoice, which for a blank entry is "Walk-in Customer".
    QString customer;
};

// The same products, with the same ids, in whichever data folder is current.
void add_draft_catalogue() {
    // The order matters: the draft table names products by id, and 1, 2 and 3 are lamp, cup and
    // oil in the order they are added here. The stock of 5 is what the refusal texts in that table
    // count down from.
    add_product("Desk Lamp", 5, 800.0);
    // 0.125 has an exact binary form, so three cups come to exactly 0.375 and test the rounding of
    // a true half cent.
    add_product("Tea Cup", 50, 0.125);
    // 2.675 has no exact binary form and is stored slightly below the half cent, so a single
    // bottle rounds down to 2.67.
    add_product("Olive Oil", 10, 2.675);
}

// The invoice stored in the current data folder, read back as a front end would.
Outcome stored_invoice() {
    Outcome outcome;
    // Invoice 1 is the first one stored in a fresh data folder, which is why no id needs to be
    // passed in.
    const auto preview = core::sales::db_get_invoice_for_preview(1);
    if (!preview) {
        // A text that no refusal uses. A sale that seemed to succeed but left no invoice then
        // fails the comparison of errors instead of passing with empty values.
        outcome.error = QStringLiteral("(nothing stored)");
        return outcome;
    }
    for (const auto& line : preview->lines) {
        // Seventeen significant digits are enough to tell any two doubles apart, so comparing
        // these strings compares the stored amounts exactly, with no rounding to hide a difference
        // between page and command line.
        outcome.lines.append(QStringLiteral("%1|%2|%3|%4")
                                 .arg(QString::fromStdString(line.product_name.value_or("?")))
                                 .arg(line.quantity)
                                 .arg(line.unit_price, 0, 'g', 17)
                                 .arg(line.subtotal, 0, 'g', 17));
    }
    outcome.total = preview->invoice.total_amount;
    outcome.delivery = preview->invoice.delivery_charge;
    outcome.customer = QString::fromStdString(preview->invoice.customer_name);
    return outcome;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. init() and cleanup() run around each row, so rows do not see one
// another's data. The slots fill the database first, call open_page(), and then act through the
// helpers at the end of the class.
class TestSalesPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Gives the coming test a fresh data folder, empty records and new hooks. The folder comes
    // first because products, customers and the page all work on the current one.
    void init() {
        data_ = std::make_unique<DataDir>(true);
        shown_.clear();
        answers_.clear();
        opened_.clear();
        pdf_texts_.clear();
        // Every message the page shows is written down and answered: questions
        // by answers_ (Yes unless told otherwise), messages with their OK.
        dialogs::set_open_hook([this](QDialog* dialog) {
            // The cast also serves as a check: a dialog of another kind fails the test here, since
            // the hook would not know how to answer it.
            auto* message = qobject_cast<dialogs::MessageDialog*>(dialog);
            QVERIFY(message != nullptr);
            shown_.append({message->title(), message->message()});
            // The answer is looked up by title, and 1 stands in when the test has set none. 0
            // takes the declining button, such as "Stay on Sales", and 1 the confirming one, such
            // as "Discard Draft". The click closes the dialog, so the page code that opened it
            // carries on.
            message->button_for(answers_.value(message->title(), 1))->click();
        });
        // Takes the place of the desktop's PDF viewer. Returning true tells the page that a viewer
        // started, so it shows no confirmation of its own.
        core::platform::set_open_hook([this](const std::filesystem::path& file) {
            opened_.push_back(file);
            // The text is read while the file is being handed over, so later checks do not depend
            // on how long the file stays on disk.
            pdf_texts_.append(pdf_text(file));
            return true;
        });
    }
    // Ends the page before its data folder, so the page is not left running on a folder that has
    // been taken away. The file hook is emptied because it writes into this object's lists.
    void cleanup() {
        page_.reset();
        core::platform::set_open_hook({});
        data_.reset();
    }

    // Follows one complete sale from typing to storage: the invoice, a newly created customer, the
    // stock, the inventory log, the PDF and the emptied form are checked in turn.
    void sale_to_a_new_customer_stores_everything_and_opens_the_invoice() {
        const long long rice = add_product("Rice 5kg", 10, 450.0, 400.0);
        // A Bengali name takes the same path as a Latin one, from the search through to the stored
        // line. This product has no buying price, while the rice has one.
        const long long kurta = add_product(
            "\u09aa\u09be\u099e\u09cd\u099c\u09be\u09ac\u09bf \u0995\u09c1\u09b0\u09cd\u09a4\u09be", 5, 1200.0);
        open_page();
        type(entry("customer_name"), "Karim Traders");
        type(entry("customer_phone"), "+880 1700-000000");
        type(entry("customer_address"), "Mirpur, Dhaka");
        add_item("rice", "3");
        add_item("\u09aa\u09be\u099e\u09cd\u099c\u09be", "1");
        type(entry("delivery_charge"), "50");
        // 3 x 450 + 1 x 1200 = 2550, and the delivery charge of 50 brings it to 2600. The label
        // follows the draft before anything is stored.
        QCOMPARE(label("total")->text(), price(2600.0));

        QTest::mouseClick(button("complete_sale"), Qt::LeftButton);

        QCOMPARE(shown_.size(), 1); // the confirmation only: the opened invoice confirms the sale
        QCOMPARE(shown_[0].title, QStringLiteral("Complete Sale"));
        // The fresh data folder makes this the first invoice, so its id is 1.
        const auto preview = core::sales::db_get_invoice_for_preview(1);
        QVERIFY(preview.has_value());
        const auto& invoice = preview->invoice;
        QCOMPARE(invoice.customer_name, std::string("Karim Traders"));
        QCOMPARE(invoice.customer_phone, std::optional<std::string>("+880 1700-000000"));
        QCOMPARE(invoice.customer_address, std::optional<std::string>("Mirpur, Dhaka"));
        QCOMPARE(invoice.total_amount, 2600.0);
        QCOMPARE(invoice.delivery_charge, 50.0);
        // The lines come back in the order in which they were added: rice first, then the kurta.
        QCOMPARE(preview->lines.size(), std::size_t(2));
        QCOMPARE(preview->lines[0].quantity, 3LL);
        QCOMPARE(preview->lines[0].subtotal, 1350.0);
        QCOMPARE(preview->lines[1].quantity, 1LL);

        // No customer was stored beforehand, so the single one found here was created by the sale
        // from the typed fields.
        const auto customers = core::customers_db::db_get_customers();
        QCOMPARE(customers.size(), std::size_t(1));
        QCOMPARE(customers[0].name, std::string("Karim Traders"));
        QCOMPARE(customers[0].phone, std::optional<std::string>("+880 1700-000000"));
        // Looks from the customer's side: the invoice must be linked to the customer by id, not
        // merely carry the same name.
        const auto bought = core::customers_db::db_get_customer_invoices(customers[0].id);
        QCOMPARE(bought.size(), std::size_t(1));
        QCOMPARE(bought[0].invoice_number, invoice.invoice_number);

        QCOMPARE(stock_of(rice), 7LL);
        QCOMPARE(stock_of(kurta), 4LL);
        const auto rows = sale_rows();
        QCOMPARE(rows.size(), std::size_t(2));
        for (const auto& row : rows) {
            QCOMPARE(row.reference_id, invoice.invoice_number);
            // The log holds the stock before and after, so the difference is the quantity sold: 10
            // - 7 = 3 for the rice and 5 - 4 = 1 for the kurta.
            QCOMPARE(row.old_quantity - row.new_quantity, row.product_id == rice ? 3LL : 1LL);
        }

        QCOMPARE(opened_.size(), std::size_t(1));
        QVERIFY(QString::fromStdString(opened_[0].filename().string()).endsWith(".pdf"));
        // The second argument prints the extracted text when the check fails, which shows at once
        // whether the PDF was empty or just lacked the number.
        QVERIFY2(pdf_texts_[0].contains(QString::fromStdString(*invoice.invoice_number)), qPrintable(pdf_texts_[0]));
        QVERIFY(pdf_texts_[0].contains("Karim Traders"));

        // A fresh draft, and the suggestions show the stock after the sale.
        QVERIFY(page_->draft_lines().empty());
        QVERIFY(!page_->has_unsaved_changes());
        for (const char* name : {"customer_name", "customer_phone", "customer_address", "delivery_charge"}) {
            QVERIFY2(entry(name)->text().isEmpty(), name);
        }
        QCOMPARE(label("total")->text(), price(0.0));
        QVERIFY(!button("complete_sale")->isEnabled());
        type(entry("product_search"), "rice");
        // The page was not reopened, so 10 - 3 = 7 appears only if it reloaded its products after
        // the sale.
        QCOMPARE(page_->product_popup()->row_text(0), QStringLiteral("  Rice 5kg  (Stock: 7)"));
    }

    // Quantities are given as typed text, and "0" in the second column means that the product is
    // added once only. The subtotal is that of the merged line.
    void a_product_added_twice_is_one_line_data() {
        QTest::addColumn<double>("unit_price");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<double>("subtotal");
        // 5 x 19.99 = 99.95, a plain case with nothing to round.
        QTest::newRow("3 + 2") << 19.99 << "3"
                               << "2" << 99.95;
        // 0.125 lies exactly between 0.12 and 0.13, and the tie goes to the even last digit, 0.12.
        QTest::newRow("exact half cent goes to even") << 0.125 << "1"
                                                      << "0" << 0.12;
        // 3 x 0.125 = 0.375 exactly, and the tie goes to 0.38. Adding the rounded parts instead
        // would give 0.25 + 0.12 = 0.37, so this row also proves that the subtotal is computed
        // from the merged quantity.
        QTest::newRow("exact half cent up to even") << 0.125 << "2"
                                                    << "1" << 0.38;
        // The double nearest to 2.675 is a little smaller than it, so this is no tie and the
        // result is 2.67, not 2.68.
        QTest::newRow("stored below the half") << 2.675 << "1"
                                               << "0" << 2.67;
        // 3 x 33.333 = 99.999, which rounds up to 100.00.
        QTest::newRow("repeating decimals") << 33.333 << "1"
                                            << "2" << 100.0;
    }
    // Adding the same product again must raise the quantity of its line, not append a second one.
    // The draft, the count label, the total and the table are checked because they could each go
    // out of step.
    void a_product_added_twice_is_one_line() {
        QFETCH(double, unit_price);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(double, subtotal);
        add_product("Tea Cup", 50, unit_price);
        open_page();
        add_item("tea", first);
        if (second != "0") {
            // A different search word finds the same product, so the merge has to go by the
            // product and not by what was typed.
            add_item("cup", second);
        }
        QCOMPARE(page_->draft_lines().size(), std::size_t(1));
        const auto& line = page_->draft_lines()[0];
        QCOMPARE(line.quantity, first.toLongLong() + second.toLongLong());
        QCOMPARE(line.subtotal, subtotal);
        QCOMPARE(label("line_count")->text(), QStringLiteral("1 item"));
        QCOMPARE(label("total")->text(), price(subtotal));
        // Column 1 of the table shows the quantity and column 3 the formatted subtotal.
        QCOMPARE(table()->model()->index(0, 1).data().toString(), QString::number(line.quantity));
        QCOMPARE(table()->model()->index(0, 3).data().toString(), price(subtotal));
    }

    // The stock on offer is the stored stock less what the draft already holds. Nothing is written
    // to the database until the sale completes, so the page has to do this subtraction itself,
    // both in the info line and in the check on adding.
    void stock_is_counted_with_the_draft() {
        add_product("Desk Lamp", 5, 800.0);
        open_page();
        add_item("lamp", "4");
        QVERIFY(error_text().isEmpty());
        // The suggestion list still offers the lamp, because it goes by the stored stock of 5. The
        // info line is where the draft is taken into account: 5 - 4 = 1.
        pick_product("lamp");
        QCOMPARE(label("product_info")->text(), QStringLiteral("Price: %1  |  1 left (low)").arg(price(800.0)));
        QCOMPARE(label("product_info")->property("palette_name").toString(), QStringLiteral("WARNING_DEEP"));
        type_quantity("2");
        QCOMPARE(error_text(), QStringLiteral("Only 1 unit(s) available."));
        // A refused quantity stays in the field for correction, so without clearing it the next
        // digit would be appended and make 21.
        entry("quantity")->clear();
        type_quantity("1");
        QVERIFY(error_text().isEmpty());
        // The draft now holds 4 + 1 = 5, the whole stock. Picking the product still works, but the
        // info line and the error on adding both say that nothing is left.
        pick_product("lamp");
        QCOMPARE(label("product_info")->text(), QStringLiteral("Price: %1  |  No stock available").arg(price(800.0)));
        QCOMPARE(label("product_info")->property("palette_name").toString(), QStringLiteral("DANGER"));
        type_quantity("1");
        QCOMPARE(error_text(), QStringLiteral("No stock available for this product."));
        // The refusal must leave the draft as it was: one line with 5.
        QCOMPARE(page_->draft_lines().size(), std::size_t(1));
        QCOMPARE(page_->draft_lines()[0].quantity, 5LL);
    }

    // The two rows sit on either side of the low stock limit: 6 still counts as plenty, 5 is
    // already low.
    void product_info_shows_what_is_left_data() {
        QTest::addColumn<long long>("stock");
        QTest::addColumn<QString>("tail");
        QTest::addColumn<QString>("colour");
        QTest::newRow("plenty") << 6LL << "6 available"
                                << "SUCCESS";
        QTest::newRow("low at the hint level") << 5LL << "5 left (low)"
                                               << "WARNING_DEEP";
    }
    void product_info_shows_what_is_left() {
        QFETCH(long long, stock);
        QFETCH(QString, tail);
        QFETCH(QString, colour);
        add_product("Ink", stock, 1234.5);
        open_page();
        pick_product("ink");
        // With an empty draft the number shown equals the stored stock.
        QCOMPARE(label("product_info")->text(), QStringLiteral("Price: %1  |  %2").arg(price(1234.5), tail));
        // The colour is checked by its palette name, kept in a widget property, so the test does
        // not depend on actual colour values.
        QCOMPARE(label("product_info")->property("palette_name").toString(), colour);
        QVERIFY(entry("quantity")->hasFocus());
        // Clear Form has to undo the selection as well as the text, or a quantity typed later
        // would go to a product no longer shown.
        QTest::mouseClick(button("clear_form"), Qt::LeftButton);
        QCOMPARE(label("product_info")->text(), QStringLiteral("No product selected"));
        QVERIFY(entry("product_search")->text().isEmpty());
    }

    // The last column is the quantity that reaches the draft, with 0 standing for a refusal.
    void quantity_checks_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("error");
        QTest::addColumn<long long>("added");
        const QString whole = QStringLiteral("Quantity must be a whole number (e.g. 5).");
        const QString positive = QStringLiteral("Quantity must be greater than zero.");
        // Refused although the value is whole: the form of the text decides, not its numeric
        // value. The exponent rows follow the same rule, so "1e2" is not read as 100.
        QTest::newRow("decimal point") << "2.0" << whole << 0LL;
        QTest::newRow("exponent") << "1e2" << whole << 0LL;
        QTest::newRow("capital exponent") << "1E2" << whole << 0LL;
        QTest::newRow("word") << "five" << whole << 0LL;
        QTest::newRow("zero") << "0" << positive << 0LL;
        QTest::newRow("negative") << "-3" << positive << 0LL;
        QTest::newRow("blank") << "   "
                               << "Quantity is required." << 0LL;
        // The typed digits are Bengali one and two, and they must be read as 12.
        QTest::newRow("Bengali digits") << "\u09e7\u09e8" << QString() << 12LL;
        // Surrounding spaces and a leading plus sign are accepted, so " +4 " counts as 4.
        QTest::newRow("plus sign and spaces") << " +4 " << QString() << 4LL;
        // One more than the stock of 20, the smallest quantity that has to be refused for lack of
        // stock.
        QTest::newRow("more than in stock") << "21"
                                            << "Only 20 unit(s) available." << 0LL;
    }
    void quantity_checks() {
        QFETCH(QString, typed);
        QFETCH(QString, error);
        QFETCH(long long, added);
        add_product("Notebook", 20, 55.0);
        open_page();
        pick_product("note");
        type_quantity(typed);
        QCOMPARE(error_text(), error);
        // After a refusal the product stays selected and the focus returns to the quantity, so the
        // user can correct the number alone. After a success the form is emptied for the next
        // item.
        if (added == 0) {
            QVERIFY(page_->draft_lines().empty());
            QVERIFY(entry("quantity")->hasFocus());
            QCOMPARE(entry("product_search")->text(), QStringLiteral("Notebook")); // the form stays for a correction
        } else {
            QCOMPARE(page_->draft_lines().size(), std::size_t(1));
            QCOMPARE(page_->draft_lines()[0].quantity, added);
            QVERIFY(entry("product_search")->text().isEmpty());
        }
    }

    // Text in the search field does not select a product; accepting a suggestion does. The focus
    // goes to the search because that is where the missing step has to be made.
    void adding_without_a_product_names_the_search() {
        add_product("Notebook", 20, 55.0);
        open_page();
        type(entry("product_search"), "note"); // typed, never accepted
        type(entry("quantity"), "2");
        QTest::mouseClick(button("add_item"), Qt::LeftButton);
        QCOMPARE(error_text(), QStringLiteral("Search and select a product first."));
        QVERIFY(entry("product_search")->hasFocus());
        QVERIFY(page_->draft_lines().empty());
    }

    // The rows hold the complete suggestion texts in their expected order, with the two leading
    // spaces that belong to the row text. An empty list means that the popup must stay hidden.
    void product_search_matches_folded_names_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("rows");
        // Case is ignored in the names as well as in the typed text, so "green" finds both "GREEN
        // apple" and "Green Tea".
        QTest::newRow("case folded") << "green" << QStringList{"  GREEN apple  (Stock: 3)", "  Green Tea  (Stock: 12)"};
        // Spaces around the search text are dropped, and the match may start anywhere in the name:
        // "Green Tea" is found by its second word.
        QTest::newRow("trimmed") << "  tea " << QStringList{"  Green Tea  (Stock: 12)", "  Tea Cup  (Stock: 1)"};
        QTest::newRow("Bengali") << "\u0995\u09c1\u09b0\u09cd"
                                 << QStringList{"  \u09aa\u09be\u099e\u09cd\u099c\u09be\u09ac\u09bf "
                                                "\u0995\u09c1\u09b0\u09cd\u09a4\u09be  (Stock: 7)"};
        QTest::newRow("no match") << "zzz" << QStringList{};
        // After trimming nothing is left to search for, and that must not be taken as a match for
        // the whole catalogue.
        QTest::newRow("only spaces") << "   " << QStringList{};
    }
    void product_search_matches_folded_names() {
        QFETCH(QString, typed);
        QFETCH(QStringList, rows);
        add_product("Green Tea", 12, 5.0);
        add_product("GREEN apple", 3, 1.0);
        add_product("Tea Cup", 1, 2.0);
        add_product("\u09aa\u09be\u099e\u09cd\u099c\u09be\u09ac\u09bf \u0995\u09c1\u09b0\u09cd\u09a4\u09be", 7, 900.0);
        // The name contains "tea" but the stock is 0, so its absence from the "trimmed" row shows
        // that sold out products are not suggested.
        add_product("Sold Out Tea", 0, 2.0);
        open_page();
        QLineEdit* search = entry("product_search");
        type(search, typed);
        widgets::SuggestionPopup* popup = page_->product_popup();
        QCOMPARE(popup->is_shown(), !rows.isEmpty());
        // The remaining checks read rows and geometry, which mean nothing for a hidden popup.
        if (rows.isEmpty()) {
            return;
        }
        QStringList shown;
        for (int i = 0; i < popup->count(); ++i) {
            shown << popup->row_text(i);
        }
        QCOMPARE(shown, rows);
        QCOMPARE(popup->current_row(), 0);
        // 28 pixels per row plus 4 in all: two rows make a popup 60 pixels high.
        QCOMPARE(popup->height(), static_cast<int>(rows.size()) * 28 + 4);
        QCOMPARE(popup->width(), search->width());
        // The popup lies in screen coordinates, aligned with the left edge of the search field and
        // 2 pixels below it.
        QCOMPARE(popup->pos(), search->mapToGlobal(QPoint(0, search->height() + 2)));
    }

    // Walks through the keys of the suggestion list in one sitting. Escape and Enter act
    // differently when the list is shown and when it is hidden, so the order of the steps is part
    // of the test.
    void product_popup_keys() {
        for (int i = 1; i <= 8; ++i) {
            // Pen 1 gets a stock of 11, Pen 2 of 12 and so on, so the stock in the info line
            // reveals which row was accepted.
            add_product("Pen " + std::to_string(i), 10 + i, 10.0);
        }
        open_page();
        QLineEdit* search = entry("product_search");
        widgets::SuggestionPopup* popup = page_->product_popup();
        type(search, "pen");
        QCOMPARE(popup->count(), 8);
        // The list holds 8 rows, but its height stops at 6 of them: 6 x 28 + 4 = 172 pixels.
        QCOMPARE(popup->height(), 6 * 28 + 4);
        QTest::keyClick(search, Qt::Key_Down);
        QTest::keyClick(search, Qt::Key_Down); // arrow releases do not filter: the selection stays
        // The first row is selected when the list opens, so two presses of Down lead from row 0 to
        // row 2.
        QCOMPARE(popup->current_row(), 2);
        QTest::keyClick(search, Qt::Key_Escape); // hides, text kept
        QVERIFY(!popup->is_shown());
        QCOMPARE(search->text(), QStringLiteral("pen"));
        QTest::keyClick(search, Qt::Key_Return); // hidden: nothing
        QCOMPARE(label("product_info")->text(), QStringLiteral("No product selected"));
        QTest::keyClick(search, Qt::Key_Escape); // hidden: the product form is cleared
        QVERIFY(search->text().isEmpty());

        type(search, "pen");
        // One step down from row 0 reaches row 1, which is "Pen 2".
        QTest::keyClick(search, Qt::Key_Down);
        QTest::keyClick(search, Qt::Key_Return); // accepts the selected row
        QCOMPARE(search->text(), QStringLiteral("Pen 2"));
        QVERIFY(!popup->is_shown());
        QVERIFY(entry("quantity")->hasFocus());
        QCOMPARE(label("product_info")->text(), QStringLiteral("Price: %1  |  12 available").arg(price(10.0)));

        // A click on a row accepts it as well.
        QTest::keyClick(entry("quantity"), Qt::Key_Escape); // clears the form
        QVERIFY(search->text().isEmpty());
        type(search, "pen 5");
        // An item view receives its mouse events in its viewport, so the click goes there, to the
        // middle of the row. "pen 5" leaves a single match, which makes row 0 the right one.
        QListView* list = popup->list();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
        QCOMPARE(search->text(), QStringLiteral("Pen 5"));

        // Typing alone does not change the selected product.
        search->setFocus();
        // The search now reads "Pen " and would match eight products, yet the quantity entered
        // next must still go to Pen 5.
        QTest::keyClick(search, Qt::Key_Backspace);
        type(entry("quantity"), "2");
        QTest::keyClick(entry("quantity"), Qt::Key_Return);
        QCOMPARE(page_->draft_lines().at(0).product_name, std::string("Pen 5"));
    }

    // The list must outlive the loss of focus for a moment and then close by itself.
    void popup_hides_after_focus_loss() {
        add_product("Pen", 10, 10.0);
        open_page();
        QLineEdit* search = entry("product_search");
        search->setFocus();
        // Focus may arrive a little later than the call, so the test waits for it. Without real
        // focus there would be no loss of focus to react to.
        QTRY_VERIFY(search->hasFocus());
        type(search, "pen");
        QVERIFY(page_->product_popup()->is_shown());
        entry("customer_name")->setFocus();
        QVERIFY(page_->product_popup()->is_shown()); // a click in the list still lands in the first 150 ms
        // Polls until the delayed hiding has taken place, so no fixed pause is needed.
        QTRY_VERIFY(!page_->product_popup()->is_shown());
    }

    // The expected rows join name and phone, and show the name alone where no phone is stored.
    void customer_search_rows_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("by name") << "CORN" << QStringList{"  Corner Store  01711-111111"};
        // The phone is matched as a piece of the stored text, hyphen included: "711-1" occurs
        // within "01711-111111".
        QTest::newRow("by phone as stored") << "711-1" << QStringList{"  Corner Store  01711-111111"};
        QTest::newRow("no phone: the name alone") << "rah" << QStringList{"  Rahim"};
        // The same digits without the hyphen find nothing, because the phone is compared as it was
        // stored.
        QTest::newRow("phone text is not folded") << "01711111111" << QStringList{};
    }
    void customer_search_rows() {
        QFETCH(QString, typed);
        QFETCH(QStringList, rows);
        core::customers_db::db_add_customer("Corner Store", "01711-111111", "", "Mirpur", "");
        core::customers_db::db_add_customer("Rahim", "", "", "", "");
        // "Rahima Archived" would also match "rah", so the row that expects Rahim alone shows that
        // archived customers are left out.
        const long long archived = core::customers_db::db_add_customer("Rahima Archived", "", "", "", "");
        core::customers_db::db_archive_customer(archived);
        open_page();
        type(entry("customer_search"), typed);
        widgets::SuggestionPopup* popup = page_->customer_popup();
        QStringList shown;
        // A hidden popup counts as no rows, whatever its list may still contain from an earlier
        // search.
        for (int i = 0; popup->is_shown() && i < popup->count(); ++i) {
            shown << popup->row_text(i);
        }
        QCOMPARE(shown, rows);
    }

    // A picked customer fills three fields and is remembered by id. The steps check that the
    // fields and the id come and go together, so that the details of one customer cannot be stored
    // under another.
    void picking_a_customer_fills_the_fields_and_typing_clears_them() {
        const long long corner = core::customers_db::db_add_customer("Corner Store", "01711-111111", "", "Mirpur", "");
        open_page();
        QLineEdit* search = entry("customer_search");
        type(search, "corn");
        // Enter accepts the first suggestion, which is selected as soon as the list opens.
        QTest::keyClick(search, Qt::Key_Return);
        QCOMPARE(search->text(), QStringLiteral("Corner Store"));
        QCOMPARE(entry("customer_name")->text(), QStringLiteral("Corner Store"));
        QCOMPARE(entry("customer_phone")->text(), QStringLiteral("01711-111111"));
        QCOMPARE(entry("customer_address")->text(), QStringLiteral("Mirpur"));
        QCOMPARE(page_->selected_customer_id(), std::optional<long long>(corner));
        // Picking fills the customer's name, and a filled name counts as work that would be lost
        // on leaving.
        QVERIFY(page_->has_unsaved_changes());

        // Any filtering keystroke in the search belongs to nobody yet.
        QTest::keyClick(search, Qt::Key_Backspace);
        QCOMPARE(page_->selected_customer_id(), std::nullopt);
        QVERIFY(entry("customer_name")->text().isEmpty());
        QVERIFY(entry("customer_phone")->text().isEmpty());
        QVERIFY(entry("customer_address")->text().isEmpty());

        // "Corner Stor" still matches, so the keystroke reopened the list and Enter can pick the
        // same customer again.
        QTest::keyClick(search, Qt::Key_Return);
        QCOMPARE(page_->selected_customer_id(), std::optional<long long>(corner));
        QTest::keyClick(search, Qt::Key_Escape); // popup hidden: the search and the customer are cleared
        QVERIFY(search->text().isEmpty());
        QCOMPARE(page_->selected_customer_id(), std::nullopt);
        QVERIFY(entry("customer_name")->text().isEmpty());
    }

    // Two active customers share the name Rahim; find-or-create would return
    // the first, so the invoice's link shows whether the picked id was used.
    void editing_the_picked_name_resolves_the_customer_afresh_data() {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<bool>("picked_kept");
        QTest::newRow("one letter changed and changed back") << "name" << false;
        QTest::newRow("caret moved with Home and End only") << "caret" << true;
        QTest::newRow("address changed") << "address" << true;
        QTest::newRow("phone changed") << "phone" << true;
    }
    // A change to the name drops the remembered id, and the customer is then looked up by name
    // when the sale completes. Changes to address or phone keep it. Both customers have the same
    // name, so only the invoice links can tell the two ways apart.
    void editing_the_picked_name_resolves_the_customer_afresh() {
        QFETCH(QString, edit);
        QFETCH(bool, picked_kept);
        const long long first = core::customers_db::db_add_customer("Rahim", "", "", "Mirpur", "");
        const long long second = core::customers_db::db_add_customer("Rahim", "", "", "Uttara", "");
        add_product("Soap", 10, 30.0);
        open_page();
        QLineEdit* search = entry("customer_search");
        type(search, "rahim");
        widgets::SuggestionPopup* popup = page_->customer_popup();
        QCOMPARE(popup->count(), 2);
        // The rows look alike: take the second customer's, in the order of the list.
        const auto listed = core::customers_db::db_get_customers_for_search();
        // The order of two equal names is not assumed: the row is taken from the same query that
        // lists customers for the search.
        const int row = listed[0].id == second ? 0 : 1;
        popup->set_current_row(row);
        QTest::keyClick(search, Qt::Key_Return);
        // The address is the one visible difference between the two, so it confirms that the
        // second customer was picked before the edits begin.
        QCOMPARE(entry("customer_address")->text(), QStringLiteral("Uttara"));
        QCOMPARE(page_->selected_customer_id(), std::optional<long long>(second));

        QLineEdit* name = entry("customer_name");
        if (edit == "name") {
            // The field ends up reading "Rahim" again. The edit itself must count, not a
            // comparison of the final text with the picked name.
            QTest::keyClick(name, Qt::Key_M);
            QTest::keyClick(name, Qt::Key_Backspace);
        } else if (edit == "caret") {
            // These keys move the caret without changing the text, so they must not drop the
            // picked customer.
            QTest::keyClick(name, Qt::Key_Home);
            QTest::keyClick(name, Qt::Key_End);
            QTest::keyClick(name, Qt::Key_Left);
        } else if (edit == "address") {
            type(entry("customer_address"), " 7");
        } else {
            type(entry("customer_phone"), "01700");
        }
        // In all four cases the name reads the same at the end, so the difference in the result
        // cannot come from the text.
        QCOMPARE(name->text(), QStringLiteral("Rahim"));
        add_item("soap", "1");
        QTest::mouseClick(button("complete_sale"), Qt::LeftButton);
        QVERIFY(last_title() != QStringLiteral("Sale Failed"));

        // A dropped id falls back to the first customer with that name. The other one is checked
        // for zero invoices, so a link to both would fail as well.
        const long long expected = picked_kept ? second : first;
        const long long other = picked_kept ? first : second;
        QCOMPARE(core::customers_db::db_get_customer_invoices(expected).size(), std::size_t(1));
        QCOMPARE(core::customers_db::db_get_customer_invoices(other).size(), std::size_t(0));
        QCOMPARE(core::customers_db::db_get_customers().size(), std::size_t(2)); // nobody created
    }

    // Adding a letter to a picked name makes it the name of somebody else, who has to be created.
    // The original customer must not receive the invoice.
    void a_changed_name_creates_its_customer() {
        const long long corner = core::customers_db::db_add_customer("Corner Store", "", "", "Mirpur", "");
        add_product("Soap", 10, 30.0);
        open_page();
        QLineEdit* search = entry("customer_search");
        type(search, "corner");
        QTest::keyClick(search, Qt::Key_Return);
        // Typed at the end of the filled field, which turns "Corner Store" into "Corner Stores".
        type(entry("customer_name"), "s");
        add_item("soap", "2");
        QTest::mouseClick(button("complete_sale"), Qt::LeftButton);
        QCOMPARE(core::customers_db::db_get_customer_invoices(corner).size(), std::size_t(0));
        const auto customers = core::customers_db::db_get_customers(std::string("Corner Stores"));
        QCOMPARE(customers.size(), std::size_t(1));
        // The address was filled in when Corner Store was picked. Editing the name left it in its
        // field, and so it is stored with the new customer.
        QCOMPARE(customers[0].address, std::optional<std::string>("Mirpur"));
        QCOMPARE(core::customers_db::db_get_customer_invoices(customers[0].id).size(), std::size_t(1));
    }

    void walk_in_sales_link_nobody_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("blank") << "";
        QTest::newRow("spaces") << "   ";
        QTest::newRow("the walk-in name typed") << "Walk-in Customer";
    }
    // A blank name, spaces and the typed walk-in name must be treated alike: the invoice carries
    // "Walk-in Customer", and no customer record is created under that name.
    void walk_in_sales_link_nobody() {
        QFETCH(QString, typed);
        add_product("Soap", 10, 30.0);
        open_page();
        type(entry("customer_name"), typed);
        add_item("soap", "1");
        QTest::mouseClick(button("complete_sale"), Qt::LeftButton);
        // The first message is the question before the sale, so the replacement name is shown to
        // the user before anything is stored.
        QVERIFY(shown_.first().message.contains(QStringLiteral("Customer: Walk-in Customer\n")));
        const auto preview = core::sales::db_get_invoice_for_preview(1);
        QVERIFY(preview.has_value());
        QCOMPARE(preview->invoice.customer_name, std::string("Walk-in Customer"));
        QCOMPARE(core::customers_db::db_get_customers().size(), std::size_t(0));
    }

    // The second column is what remains in the field after typing the first, character by
    // character.
    void mobile_number_refuses_other_characters_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("international") << "+880 1700-000000"
                                       << "+880 1700-000000";
        QTest::newRow("letters dropped") << "017a00x"
                                         << "01700";
        QTest::newRow("brackets and dots") << "(02) 55.12"
                                           << "(02) 55.12";
        // Bengali digits are refused here, although the quantity field accepts them.
        QTest::newRow("Bengali digits") << "\u09e6\u09e7"
                                        << "";
    }
    // A refused character is simply not inserted, and typing goes on: "017a00x" leaves "01700".
    void mobile_number_refuses_other_characters() {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        open_page();
        type(entry("customer_phone"), typed);
        QCOMPARE(entry("customer_phone")->text(), kept);
    }

    // A paste arrives as one piece and is accepted or refused whole. Typed singly, "12b4" would
    // have left its digits behind; pasted, it leaves nothing.
    void pasting_a_letter_into_the_mobile_number_changes_nothing() {
        open_page();
        QLineEdit* phone = entry("customer_phone");
        type(phone, "01700");
        phone->insert(QStringLiteral("12b4")); // what a paste does
        QCOMPARE(phone->text(), QStringLiteral("01700"));
        phone->insert(QStringLiteral(" 123"));
        QCOMPARE(phone->text(), QStringLiteral("01700 123"));
    }

    // The limits apply to the digits alone, from 5 to 15 of them. An empty expected message means
    // that the sale goes through.
    void mobile_number_checks_at_completion_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        // Each of these characters may be typed, so the field accepts the text, and the missing
        // digits are noticed only when the sale is completed.
        QTest::newRow("no digits") << "+-() ."
                                   << "The mobile number you entered contains no valid digits.\n\n"
                                      "Please enter a valid phone number or leave the field blank.";
        QTest::newRow("four digits") << "12-34"
                                     << "Mobile numbers must contain at least 5 digits (4 digit(s) found).\n\n"
                                        "Please enter a complete number or leave the field blank.";
        QTest::newRow("sixteen digits") << "1234567890123456"
                                        << "Mobile numbers must contain no more than 15 digits (16 digits found).\n\n"
                                           "Please shorten the number or leave the field blank.";
        // 3 + 4 + 6 = 13 digits. The plus sign, the space and the hyphen are not counted.
        QTest::newRow("thirteen digits") << "+880 1700-000000" << QString();
    }
    void mobile_number_checks_at_completion() {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        add_product("Soap", 10, 30.0);
        open_page();
        type(entry("customer_name"), "Nadia");
        type(entry("customer_phone"), typed);
        add_item("soap", "1");
        QTest::mouseClick(button("complete_sale"), Qt::LeftButton);
        if (message.isEmpty()) {
            // The confirmation is the last message, since the opened invoice takes the place of a
            // success message.
            QCOMPARE(last_title(), QStringLiteral("Complete Sale"));
            QVERIFY(core::sales::db_get_invoice_for_preview(1).has_value());
            return;
        }
        // A single message means that the number was refused before the confirmation was asked.
        QCOMPARE(shown_.size(), 1);
        QCOMPARE(shown_[0].title, QStringLiteral("Invalid Mobile Number"));
        QCOMPARE(shown_[0].message, message);
        // The window takes the focus back from the closed dialog on its next
        // activation; what it will give it to is already decided.
        QCOMPARE(page_->focusWidget(), entry("customer_phone"));
        QVERIFY(!core::sales::db_get_invoice_for_preview(1).has_value());
    }

    // The rows come in pairs at the limit and one above it, 100 and 101 for the name, 200 and 201
    // for the address.
    void too_long_customer_texts_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("error");
        QTest::newRow("name of 101") << "customer_name" << 101 << "Customer name is too long (max 100 chars).";
        QTest::newRow("name of 100") << "customer_name" << 100 << "";
        QTest::newRow("address of 201") << "customer_address" << 201 << "Address is too long (max 200 chars).";
        QTest::newRow("address of 200") << "customer_address" << 200 << "";
    }
    void too_long_customer_texts() {
        QFETCH(QString, field);
        QFETCH(int, length);
        QFETCH(QString, error);
        add_product("Soap", 10, 30.0);
        open_page();
        // Bengali letters: the limit counts characters, not bytes.
        entry(qPrintable(field))->setText(QString(length, QChar(0x0995)));
        add_item("soap", "1");
        QTest::mouseClick(button("complete_sale"), Qt::LeftButton);
        QCOMPARE(error_text(), error);
        // The invoice must exist exactly when no error is expected, so one line covers both kinds
        // of row.
        QCOMPARE(core::sales::db_get_invoice_for_preview(1).has_value(), error.isEmpty());
        if (!error.isEmpty()) {
            // Lengths are reported in the error line of the page, not in a dialog, and the field
            // at fault gets the focus.
            QVERIFY(shown_.isEmpty());
            QVERIFY(entry(qPrintable(field))->hasFocus());
        }
    }

    // The middle column is the text left in the field, the last one the amount that enters the
    // total.
    void delivery_charge_is_sanitised_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<double>("charge");
        // The third decimal is cut off, not rounded, and cannot be typed in the first place.
        QTest::newRow("three decimals") << "12.345"
                                        << "12.34" << 12.34;
        // The second point is ignored while the digit after it is kept, so "1.2.3" reads 1.23.
        QTest::newRow("second point dropped") << "1.2.3"
                                              << "1.23" << 1.23;
        QTest::newRow("letters never appear") << "5a0b"
                                              << "50" << 50.0;
        // A point on its own stays in the field, because digits may still follow it, and counts as
        // 0 in the meantime.
        QTest::newRow("a lone point is zero") << "."
                                              << "." << 0.0;
        // 14 digits are typed, and the last two do not fit.
        QTest::newRow("cut to 12 characters") << "12345678901234"
                                              << "123456789012" << 123456789012.0;
    }
    void delivery_charge_is_sanitised() {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(double, charge);
        add_product("Soap", 10, 30.0);
        open_page();
        add_item("soap", "2");
        type(entry("delivery_charge"), typed);
        QCOMPARE(entry("delivery_charge")->text(), shown);
        // Two soaps at 30 make 60, to which the charge is added as it now stands in the field.
        QCOMPARE(label("total")->text(), price(60.0 + charge));
        entry("delivery_charge")->setText(QStringLiteral("7.777")); // a paste is cleaned as well
        QCOMPARE(entry("delivery_charge")->text(), QStringLiteral("7.77"));
    }

    // 2 x 30 + 1085 = 1145 for the goods, and 1195 with a delivery charge of 50.
    void confirmation_text_data() {
        QTest::addColumn<QString>("delivery");
        QTest::addColumn<QString>("message");
        QTest::newRow("with delivery") << "50"
                                       << QStringLiteral("Complete this sale?\n\nCustomer: Nadia\nItems:    2\n"
                                                         "Delivery Charge: %1\nTotal:    %2\n\n"
                                                         "Stock will be deducted for all items.")
                                              .arg(price(50.0), price(1195.0));
        // A charge of zero leaves out the delivery line altogether, even though the field is not
        // empty.
        QTest::newRow("zero delivery") << "0.00"
                                       << QStringLiteral("Complete this sale?\n\nCustomer: Nadia\nItems:    2\n"
                                                         "Total:    %1\n\nStock will be deducted for all items.")
                                              .arg(price(1145.0));
    }
    void confirmation_text() {
        QFETCH(QString, delivery);
        QFETCH(QString, message);
        add_product("Soap", 10, 30.0);
        add_product("Kettle", 3, 1085.0);
        open_page();
        type(entry("customer_name"), "Nadia");
        add_item("soap", "2");
        add_item("kettle", "1");
        type(entry("delivery_charge"), delivery);
        // Declines the question, so the test can read its text and also check that No leaves
        // everything in place.
        answers_[QStringLiteral("Complete Sale")] = 0;
        QTest::mouseClick(button("complete_sale"), Qt::LeftButton);
        QCOMPARE(shown_.size(), 1);
        QCOMPARE(shown_[0].title, QStringLiteral("Complete Sale"));
        QCOMPARE(shown_[0].message, message);
        // No: nothing stored, nothing changed.
        QVERIFY(!core::sales::db_get_invoice_for_preview(1).has_value());
        QCOMPARE(page_->draft_lines().size(), std::size_t(2));
        QCOMPARE(entry("delivery_charge")->text(), delivery);
        QVERIFY(opened_.empty());
    }

    // Both rows bring the lamp's stock from 5 down to 2 while the draft still asks for 4, once by
    // an edit and once by another sale.
    void a_stock_change_behind_the_page_fails_the_sale_data() {
        QTest::addColumn<bool>("by_edit");
        QTest::newRow("product edited") << true;
        QTest::newRow("sold elsewhere") << false;
    }
    // The page checked the stock when the lines were added, but it may have changed since.
    // Completing the sale has to check again against the database and refuse the sale as a whole.
    void a_stock_change_behind_the_page_fails_the_sale() {
        QFETCH(bool, by_edit);
        const long long soap = add_product("Soap", 10, 30.0);
        const long long lamp = add_product("Desk Lamp", 5, 800.0);
        open_page();
        type(entry("customer_name"), "Nadia");
        add_item("soap", "2");
        add_item("lamp", "4");
        type(entry("delivery_charge"), "20");
        if (by_edit) {
            // The last value sets the stock to 2. The name and the price stay the same, so the
            // stock alone can make the sale fail.
            core::products::ProductValues values{"Desk Lamp", std::nullopt, std::nullopt, 800.0, 2};
            QVERIFY(core::products::db_update_product(lamp, values));
        } else {
            // Sells 3 of the 5 lamps past the page, at 3 x 800 = 2400, as a second front end
            // would.
            const auto other = core::sales::db_complete_sale({{lamp, "Desk Lamp", 3, 800.0, 2400.0}}, 2400.0,
                                                             "Walk-in Customer", std::nullopt, std::nullopt);
            QVERIFY(other.first.has_value());
        }
        const long long lamp_stock = stock_of(lamp);
        // Counted after the change above and before the attempt, so the other sale's own entry
        // does not look like a trace of the failed one.
        const auto sale_rows_before = sale_rows().size();

        QTest::mouseClick(button("complete_sale"), Qt::LeftButton);

        QCOMPARE(last_title(), QStringLiteral("Sale Failed"));
        QCOMPARE(shown_.last().message,
                 QStringLiteral("Insufficient stock for 'Desk Lamp': need 4, only %1 available.").arg(lamp_stock));
        // The soap line comes first and had enough stock. That it still stands at 10 shows that a
        // later line's failure leaves no earlier deduction behind.
        QCOMPARE(stock_of(soap), 10LL);
        QCOMPARE(stock_of(lamp), lamp_stock);
        QCOMPARE(sale_rows().size(), sale_rows_before);
        // In the second case the other sale already holds invoice 1, so this one would have become
        // number 2.
        QCOMPARE(core::sales::db_get_invoice_for_preview(by_edit ? 1 : 2).has_value(), false);
        QVERIFY(opened_.empty());
        // The draft stays for correction; the suggestions show the current stock.
        QCOMPARE(page_->draft_lines().size(), std::size_t(2));
        QCOMPARE(entry("customer_name")->text(), QStringLiteral("Nadia"));
        QCOMPARE(entry("delivery_charge")->text(), QStringLiteral("20"));
        QVERIFY(button("complete_sale")->isEnabled());
        type(entry("product_search"), "lamp");
        QCOMPARE(page_->product_popup()->row_text(0), QStringLiteral("  Desk Lamp  (Stock: %1)").arg(lamp_stock));
    }

    // The sale is stored before its PDF is made, so a failure to write the file must not look like
    // a failed sale. A message with the total then takes the place of the opened invoice.
    void the_invoice_not_rendered_still_reports_the_sale() {
        add_product("Soap", 10, 30.0);
        add_product("Kettle", 3, 1085.0);
        open_page();
        add_item("soap", "2");
        add_item("kettle", "1");
        // No file can be created in /proc, not even by root.
        const QByteArray old_tmp = qgetenv("TMPDIR");
        // Sends temporary files to a place where none can be created, which makes writing the PDF
        // fail.
        qputenv("TMPDIR", "/proc");
        QTest::mouseClick(button("complete_sale"), Qt::LeftButton);
        // Restored before the checks, because a failing check leaves the test at once and would
        // pass the broken setting on to the tests after it. A null value means that the variable
        // was not set at all, which differs from being set to nothing.
        old_tmp.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", old_tmp);

        QVERIFY(core::sales::db_get_invoice_for_preview(1).has_value());
        QVERIFY(opened_.empty());
        QCOMPARE(last_title(), QStringLiteral("Sale Complete"));
        QCOMPARE(shown_.last().message,
                 QStringLiteral("Invoice saved successfully.\n2 item(s)  |  Total: %1").arg(price(1145.0)));
        QVERIFY(data_->log_text().contains("[Sales] Auto-PDF failed: "));
        QVERIFY(page_->draft_lines().empty());
    }

    // The PDF exists but no program shows it. The user would then see no sign of the sale, so the
    // page puts a line of its own on display for a while.
    void a_sale_is_confirmed_on_the_page_when_no_viewer_starts() {
        add_product("Rice 5kg", 10, 450.0, 400.0);
        core::platform::set_open_hook([this](const std::filesystem::path& file) {
            opened_.push_back(file);
            // Tells the page that no viewer could be started. This hook replaces the one from
            // init(), so no PDF text is collected.
            return false;
        });
        open_page();
        QLabel* note = label("sale_confirmation");
        QVERIFY(!note->isVisible());
        add_item("rice", "2");
        QTest::mouseClick(button("complete_sale"), Qt::LeftButton);

        const auto preview = core::sales::db_get_invoice_for_preview(1);
        QVERIFY(preview.has_value());
        QCOMPARE(opened_.size(), std::size_t(1));
        // Nothing modal beyond the question, and yet the sale shows.
        QCOMPARE(shown_.size(), 1);
        QVERIFY(note->isVisible());
        QCOMPARE(note->text(), QStringLiteral("Sale complete: %1  |  Total: %2")
                                   .arg(QString::fromStdString(*preview->invoice.invoice_number), price(900.0)));
        QVERIFY(data_->log_text().contains("[Sales] No PDF viewer could be started for "));
        // The line goes away by itself. The wait allows up to 10 seconds for it.
        QTRY_VERIFY_WITH_TIMEOUT(!note->isVisible(), 10000);
    }

    // The page's size in the window the program opens on a 1280 × 720 and a
    // 1366 × 768 screen.
    void the_add_item_flow_is_in_view_in_the_default_window_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1280 x 720") << QSize(932, 633);
        QTest::newRow("1366 x 768") << QSize(1009, 675);
    }

    // The controls for adding an item must be reachable without scrolling on small screens. The
    // buttons are compared with their visible part, the other controls with the visible area of
    // the scroll pane.
    void the_add_item_flow_is_in_view_in_the_default_window() {
        QFETCH(QSize, size);
        add_product("Rice 5kg", 10, 450.0);
        open_page();
        page_->resize(size);
        // Lets the layout follow the new size before any position is measured.
        QCoreApplication::processEvents();
        const auto* scroll = page_->findChild<QScrollArea*>(QStringLiteral("sales_form_scroll"));
        QVERIFY(scroll != nullptr);
        // Add Item and Clear Form are never scrolled away.
        for (const char* name : {"add_item", "clear_form"}) {
            // The visible region shrinks when a parent clips the widget, so equal sizes mean that
            // the whole button can be seen.
            QVERIFY2(button(name)->visibleRegion().boundingRect().size() == button(name)->size(), name);
        }
        // Focus may cause the form to scroll, so the positions are measured after it has arrived
        // and its events are done.
        entry("product_search")->setFocus();
        QTRY_VERIFY(entry("product_search")->hasFocus());
        QCoreApplication::processEvents();
        const QRect view = scroll->viewport()->rect();
        // The casts give the list a single element type, since line edits and a plain widget are
        // looked at together.
        for (QWidget* part : {static_cast<QWidget*>(entry("product_search")),
                              page_->findChild<QWidget*>(QStringLiteral("product_info_card")),
                              static_cast<QWidget*>(entry("quantity"))}) {
            // Positions are translated into the viewport's own coordinates, where its visible area
            // starts at (0, 0).
            const QRect where(part->mapTo(scroll->viewport(), QPoint(0, 0)), part->size());
            QVERIFY2(view.contains(where), qPrintable(part->objectName()));
        }
    }

    // A fast typist presses Enter before letting go of the last letter. The late release must not
    // run the search again and put the list back over the form.
    void an_accepted_product_keeps_its_list_closed() {
        add_product("Desk Lamp", 40, 800.0);
        add_product("Desk Fan", 20, 1500.0);
        open_page();
        QLineEdit* search = entry("product_search");
        type(search, "lamp");
        QVERIFY(page_->product_popup()->is_shown());
        QTest::keyClick(search, Qt::Key_Return);
        QCOMPARE(search->text(), QStringLiteral("Desk Lamp"));
        QVERIFY(entry("quantity")->hasFocus());
        // The release of a letter typed just before Enter reaches the search late.
        QTest::keyRelease(search, Qt::Key_P);
        QVERIFY(!page_->product_popup()->is_shown());
        QCOMPARE(label("product_info")->text(), QStringLiteral("Price: %1  |  40 available").arg(price(800.0)));
        // Typing again is a new search.
        search->setFocus();
        // Leaves "Desk Lam", which still matches the lamp, so the list has something to show.
        QTest::keyClick(search, Qt::Key_Backspace);
        QVERIFY(page_->product_popup()->is_shown());
    }

    // Customer details and draft lines count as work worth asking about. A delivery charge, a
    // search text or a name made of spaces does not.
    void has_unsaved_changes_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("unsaved");
        QTest::newRow("nothing") << ""
                                 << "" << false;
        QTest::newRow("only a delivery charge") << "delivery_charge"
                                                << "25" << false;
        QTest::newRow("only the customer search") << "customer_search"
                                                  << "zz" << false;
        QTest::newRow("a blank name") << "customer_name"
                                      << "   " << false;
        QTest::newRow("a customer name") << "customer_name"
                                         << "Nadia" << true;
        QTest::newRow("a mobile number") << "customer_phone"
                                         << "017" << true;
        QTest::newRow("an address") << "customer_address"
                                    << "Dhaka" << true;
        // "line" is no field name: it tells the test to add an item instead of typing into a
        // field.
        QTest::newRow("a draft line") << "line"
                                      << "" << true;
    }
    void has_unsaved_changes() {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(bool, unsaved);
        add_product("Soap", 10, 30.0);
        open_page();
        if (field == "line") {
            add_item("soap", "1");
        } else if (!field.isEmpty()) {
            type(entry(qPrintable(field)), typed);
        }
        QCOMPARE(page_->has_unsaved_changes(), unsaved);
    }

    // Runs in the complete main window, because the question is asked when the user turns to
    // another section. First the user stays and finds the draft untouched, then leaves and loses
    // it.
    void leaving_with_a_draft_asks_and_staying_keeps_everything() {
        add_product("Soap", 10, 30.0);
        App window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.show_section(QStringLiteral("Sales")));
        // A QPointer turns null when its object is deleted, which lets the test see at the end
        // that the page is really gone.
        QPointer<SalesPage> page = qobject_cast<SalesPage*>(window.current_page());
        QVERIFY(page != nullptr);
        // The helpers of this class look into page_, which is empty here because the window owns
        // its page. Fields are therefore searched below the window's current page.
        auto field = [&](const char* name) { return page->findChild<QLineEdit*>(name); };
        type(field("customer_name"), "Nadia");
        type(field("customer_phone"), "01700 000000");
        type(field("customer_address"), "Dhaka");
        type(field("delivery_charge"), "15");
        type(field("product_search"), "soap");
        QTest::keyClick(field("product_search"), Qt::Key_Return);
        type(field("quantity"), "3");
        QTest::keyClick(field("quantity"), Qt::Key_Return);
        QCOMPARE(page->draft_lines().size(), std::size_t(1));

        answers_[QStringLiteral("Unfinished Sale")] = 0; // "Stay on Sales"
        QTest::mouseClick(window.findChild<QAbstractButton*>("nav_Invoices"), Qt::LeftButton);
        QCOMPARE(shown_.size(), 1);
        QCOMPARE(shown_[0].title, QStringLiteral("Unfinished Sale"));
        // Staying must keep the same page object, not build a new one with the old values.
        QVERIFY(page != nullptr);
        QCOMPARE(window.current_page(), page.data());
        QCOMPARE(window.current_section(), QStringLiteral("Sales"));
        QCOMPARE(field("customer_name")->text(), QStringLiteral("Nadia"));
        QCOMPARE(field("customer_phone")->text(), QStringLiteral("01700 000000"));
        QCOMPARE(field("customer_address")->text(), QStringLiteral("Dhaka"));
        QCOMPARE(field("delivery_charge")->text(), QStringLiteral("15"));
        QCOMPARE(page->draft_lines().size(), std::size_t(1));
        QCOMPARE(page->draft_lines()[0].quantity, 3LL);

        answers_[QStringLiteral("Unfinished Sale")] = 1; // "Discard Draft"
        QTest::mouseClick(window.findChild<QAbstractButton*>("nav_Invoices"), Qt::LeftButton);
        QCOMPARE(window.current_section(), QStringLiteral("Invoices"));
        // The page may be deleted a little after the section has changed, so the test waits for
        // it.
        QTRY_VERIFY(page == nullptr);
        // The lone product of a fresh folder has id 1. Discarding a draft with 3 soaps leaves the
        // stock at 10, as drafts take nothing from it.
        QCOMPARE(stock_of(1), 10LL);
    }

    // A delivery charge alone is not unsaved work, so the section changes without a question. An
    // unexpected one would appear in shown_.
    void leaving_with_only_a_delivery_charge_does_not_ask() {
        App window;
        QVERIFY(window.show_section(QStringLiteral("Sales")));
        auto* page = qobject_cast<SalesPage*>(window.current_page());
        QVERIFY(page != nullptr);
        type(page->findChild<QLineEdit*>("delivery_charge"), "40");
        QVERIFY(window.show_section(QStringLiteral("Invoices")));
        QVERIFY(shown_.isEmpty());
    }

    // Removing one line works on the selection and asks nothing, while clearing the invoice asks
    // first. The totals, labels and buttons are followed through both.
    void clear_all_and_remove_selected() {
        add_product("Soap", 10, 30.0);
        add_product("Kettle", 3, 1085.0);
        open_page();
        type(entry("customer_name"), "Nadia");
        QTest::mouseClick(button("clear_all"), Qt::LeftButton); // no lines: nothing happens
        QVERIFY(shown_.isEmpty());
        QCOMPARE(entry("customer_name")->text(), QStringLiteral("Nadia"));

        add_item("soap", "2");
        add_item("kettle", "1");
        QCOMPARE(label("line_count")->text(), QStringLiteral("2 items"));
        // Adding lines selects none of them, so there is nothing to remove yet.
        QVERIFY(!button("remove_selected")->isEnabled());
        widgets::RowTableView* view = table();
        // The click lands on a cell of the first row, the soap, and a click on one cell selects
        // its row.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->cell_center(0, 2));
        QCOMPARE(view->selected_row(), std::optional<int>(0));
        QVERIFY(button("remove_selected")->isEnabled());
        QTest::mouseClick(button("remove_selected"), Qt::LeftButton);
        QCOMPARE(page_->draft_lines().size(), std::size_t(1));
        QCOMPARE(page_->draft_lines()[0].product_name, std::string("Kettle"));
        QCOMPARE(label("line_count")->text(), QStringLiteral("1 item"));
        QVERIFY(!button("remove_selected")->isEnabled());
        // The kettle moves up to row 0 but must not inherit the selection, or a second click on
        // the button would remove it too.
        QCOMPARE(view->selected_row(), std::nullopt);
        QCOMPARE(label("total")->text(), price(1085.0));

        type(entry("delivery_charge"), "60");
        // First No, which keeps the line, then Yes with the same draft.
        answers_[QStringLiteral("Clear Invoice")] = 0;
        QTest::mouseClick(button("clear_all"), Qt::LeftButton);
        QCOMPARE(page_->draft_lines().size(), std::size_t(1));
        answers_[QStringLiteral("Clear Invoice")] = 1;
        QTest::mouseClick(button("clear_all"), Qt::LeftButton);
        QCOMPARE(shown_.last().message,
                 QStringLiteral("Remove all items from the current invoice?\n\nThis cannot be undone."));
        QVERIFY(page_->draft_lines().empty());
        QVERIFY(entry("customer_name")->text().isEmpty());
        QCOMPARE(entry("delivery_charge")->text(), QStringLiteral("60")); // the delivery charge stays
        // With no lines left the total is the delivery charge alone, and the sale still cannot be
        // completed.
        QCOMPARE(label("total")->text(), price(60.0));
        QCOMPARE(label("line_count")->text(), QStringLiteral("0 items"));
        QVERIFY(label("empty_invoice")->isVisible());
        QVERIFY(!button("complete_sale")->isEnabled());
    }

    // Enter leads from name to phone to address and on to the product search, so a sale can be
    // entered without the mouse.
    void enter_moves_through_the_customer_fields() {
        open_page();
        const char* chain[] = {"customer_name", "customer_phone", "customer_address", "product_search"};
        entry(chain[0])->setFocus();
        for (int i = 0; i < 3; ++i) {
            // The focus is awaited before the key is sent, so each step starts from the field that
            // the previous one was to reach. The field's name is printed on failure.
            QTRY_VERIFY2(entry(chain[i])->hasFocus(), chain[i]);
            QTest::keyClick(entry(chain[i]), Qt::Key_Return);
        }
        QTRY_VERIFY(entry(chain[3])->hasFocus());
    }

    // One table of drafts, run through the page and through tallyrook-cli sell
    // on a data folder of its own: both accept and refuse alike, with the
    // same texts, and store the same invoice.
    void draft_cases_read_the_same_on_the_page_and_the_command_line_data() {
        QTest::addColumn<QStringList>("items"); // "{product id}:{quantity as typed}"
        QTest::addColumn<QString>("delivery");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("error");
        QTest::addColumn<double>("total");
        // 1 + 2 cups give 0.375, rounded to 0.38, and the delivery charge is cut to 12.34, which
        // makes 12.72.
        QTest::newRow("merged and rounded to the even cent")
            << QStringList{"2:1", "2:2"} << "12.345"
            << "Nadia"
            << "+880 1700-000000" << QString() << 12.72;
        // 2 x 800 + 2 x 2.675 = 1605.35. An empty delivery field counts as no charge.
        QTest::newRow("two products, walk-in") << QStringList{"1:2", "3:2"} << ""
                                               << ""
                                               << "" << QString() << 1605.35;
        // 12 cups at 0.125 make 1.50, and 5 for delivery brings the total to 6.50.
        QTest::newRow("Bengali digits") << QStringList{"2:\u09e7\u09e8"} << "5"
                                        << ""
                                        << "" << QString() << 6.5;
        // The first item takes 4 of the 5 lamps, so the second may have no more than 1.
        QTest::newRow("stock counts the draft") << QStringList{"1:4", "1:2"} << ""
                                                << ""
                                                << "" << "Only 1 unit(s) available." << 0.0;
        QTest::newRow("nothing left") << QStringList{"1:5", "1:1"} << ""
                                      << ""
                                      << "" << "No stock available for this product." << 0.0;
        // Twenty digits exceed a 64-bit integer. The answer must still be about the stock, not
        // about the form of the number.
        QTest::newRow("a huge quantity") << QStringList{"1:99999999999999999999"} << ""
                                         << ""
                                         << "" << "Only 5 unit(s) available." << 0.0;
        QTest::newRow("not a whole number") << QStringList{"3:2.0"} << ""
                                            << ""
                                            << "" << "Quantity must be a whole number (e.g. 5)." << 0.0;
        QTest::newRow("zero") << QStringList{"3:0"} << ""
                              << ""
                              << "" << "Quantity must be greater than zero." << 0.0;
        // Nothing follows the colon, so the quantity arrives as an empty text.
        QTest::newRow("blank quantity") << QStringList{"3:"} << ""
                                        << ""
                                        << "" << "Quantity is required." << 0.0;
        QTest::newRow("four-digit phone")
            << QStringList{"3:1"} << ""
            << "Nadia"
            << "12-34"
            << "Mobile numbers must contain at least 5 digits (4 digit(s) found).\n\n"
               "Please enter a complete number or leave the field blank."
            << 0.0;
        QTest::newRow("name too long") << QStringList{"3:1"} << ""
                                       << QString(101, QLatin1Char('n')) << ""
                                       << "Customer name is too long (max 100 chars)." << 0.0;
    }
    // Builds the draft on the page first and records its outcome, then repeats it with the program
    // in a second folder with the same catalogue. Both outcomes are held against the table and
    // against each other.
    void draft_cases_read_the_same_on_the_page_and_the_command_line() {
        QFETCH(QStringList, items);
        QFETCH(QString, delivery);
        QFETCH(QString, name);
        QFETCH(QString, phone);
        QFETCH(QString, error);
        QFETCH(double, total);
        // Indexed by product id, each word finding exactly that product. Ids start at 1, so place
        // 0 is a filler.
        const QStringList searches = {QString(), QStringLiteral("lamp"), QStringLiteral("tea"), QStringLiteral("oil")};

        add_draft_catalogue();
        open_page();
        Outcome on_page;
        for (const QString& item : items) {
            const int colon = static_cast<int>(item.indexOf(QLatin1Char(':')));
            pick_product(searches[item.left(colon).toInt()]);
            // The text after the colon is typed unchanged, since its form, as in "2.0" or nothing
            // at all, is what some rows are about.
            type_quantity(item.mid(colon + 1));
            if (!error_text().isEmpty()) {
                on_page.error = error_text();
                // The first refusal is the outcome of the draft, so the items after it are not
                // tried.
                break;
            }
        }
        if (on_page.error.isEmpty()) {
            type(entry("delivery_charge"), delivery);
            entry("customer_name")->setText(name);
            entry("customer_phone")->setText(phone);
            QTest::mouseClick(button("complete_sale"), Qt::LeftButton);
            // A refusal can show in two places: a name that is too long in the error line, a bad
            // phone number in a dialog. If the last message is the confirmation itself, nothing
            // was refused.
            if (!error_text().isEmpty()) {
                on_page.error = error_text();
            } else if (!shown_.isEmpty() && shown_.last().title != QStringLiteral("Complete Sale")) {
                on_page.error = shown_.last().message;
            } else {
                on_page = stored_invoice();
            }
        }
        // Closes the page before another data folder becomes the current one.
        page_.reset();

        Outcome on_cli;
        {
            // This folder is current until the end of the block. The invoice is therefore read
            // inside the block, and the program's sale cannot mix with the page's.
            DataDir cli_dir;
            add_draft_catalogue();
            QStringList args = {QStringLiteral("sell")};
            for (const QString& item : items) {
                args << QStringLiteral("--item") << item;
            }
            args << QStringLiteral("--delivery") << delivery << QStringLiteral("--customer") << name
                 << QStringLiteral("--phone") << phone;
            QProcess cli;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // Hands the folder to the child process, which must find the catalogue that this
            // process has just stored in it.
            env.insert(QStringLiteral("TALLYROOK_DATA_DIR"), cli_dir.path());
            cli.setProcessEnvironment(env);
            // The path of the program is a macro supplied by the build, so the test runs that
            // binary and not one found on the search path.
            cli.start(QStringLiteral(TALLYROOK_CLI_PATH), args);
            QVERIFY(cli.waitForFinished(60000));
            const QString err = QString::fromUtf8(cli.readAllStandardError());
            if (cli.exitCode() != 0) {
                // A refusal is reported with exit code 1. Other codes, such as those after a
                // crash, fail here and are not taken for a refusal.
                QCOMPARE(cli.exitCode(), 1);
                // One trailing newline is removed, because the texts from the page have none.
                on_cli.error = err.endsWith(QLatin1Char('\n')) ? err.chopped(1) : err;
            } else {
                on_cli = stored_invoice();
            }
        }

        QCOMPARE(on_page.error, error);
        QCOMPARE(on_cli.error, error);
        // Both refused with the expected text, and there is no invoice to compare.
        if (!error.isEmpty()) {
            return;
        }
        QCOMPARE(on_cli.lines, on_page.lines);
        // Two empty lists would also be equal, so the test makes sure that there were lines to
        // compare.
        QVERIFY(!on_page.lines.isEmpty());
        QCOMPARE(on_page.total, total);
        QCOMPARE(on_cli.total, on_page.total);
        QCOMPARE(on_cli.delivery, on_page.delivery);
        QCOMPARE(on_cli.customer, on_page.customer);
    }

private:
    // Creates the page as a window of its own, registers it as the main window for dialogs and
    // waits until it is active. Checks with hasFocus() rely on this, as a widget has no focus in
    // an inactive window.
    void open_page() {
        page_ = std::make_unique<SalesPage>();
        page_->resize(1180, 760);
        page_->show();
        dialogs::set_main_window(page_.get());
        page_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(page_.get()));
    }

    // This and the next three look widgets up by object name and type, so those names are part of
    // what the tests rely on. A wrong name gives a null pointer.
    QLineEdit* entry(const char* name) const { return page_->findChild<QLineEdit*>(name); }
    QLabel* label(const char* name) const { return page_->findChild<QLabel*>(name); }
    QPushButton* button(const char* name) const { return page_->findChild<QPushButton*>(name); }
    widgets::RowTableView* table() const { return page_->findChild<widgets::RowTableView*>("invoice_table"); }
    // The refusal text on the page, empty when the last attempt was accepted.
    QString error_text() const { return label("error_line")->text(); }
    QString last_title() const { return shown_.isEmpty() ? QString() : shown_.last().title; }

    // Types into the product search and accepts the first suggestion with Enter.
    void pick_product(const QString& typed) {
        QLineEdit* search = entry("product_search");
        // Removes what an earlier refusal left in the field, so the new text is not appended to
        // it.
        search->clear();
        type(search, typed);
        // With no suggestion on display Enter would accept nothing, and later checks would fail
        // for a less obvious reason. The search text is printed to show which lookup went wrong.
        QVERIFY2(page_->product_popup()->is_shown(), qPrintable(typed));
        QTest::keyClick(search, Qt::Key_Return);
    }
    // Enter in the quantity field adds the item, so this both types and submits. Existing text is
    // kept, which is why a test clears the field after a refusal.
    void type_quantity(const QString& typed) {
        type(entry("quantity"), typed);
        QTest::keyClick(entry("quantity"), Qt::Key_Return);
    }
    // Adds one line as a user would. It does not check the outcome, so tests can also use it for
    // quantities that are refused.
    void add_item(const QString& typed, const QString& quantity) {
        pick_product(typed);
        type_quantity(quantity);
    }

    std::unique_ptr<DataDir> data_;
    // Empty in the tests that use the complete main window, so the lookup helpers must not be
    // called there.
    std::unique_ptr<SalesPage> page_;
    QList<Shown> shown_;
    // Dialog title to button, where a missing title means 1. Answers stay in force until they are
    // changed or the next test begins.
    QMap<QString, int> answers_;
    // Files handed to the desktop, in order. With the hook from init(), pdf_texts_ holds the text
    // of the file at the same position.
    std::vector<std::filesystem::path> opened_;
    QStringList pdf_texts_;
};

// Supplies the program's entry point for this test class. The moc output is included after it
// because a class with Q_OBJECT that is declared in a source file needs its generated code in the
// same unit.
TALLYROOK_UI_TEST_MAIN(TestSalesPage)
#include "tst_sales_page.moc"
