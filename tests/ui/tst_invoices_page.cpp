/*
 * Drives the invoices page with simulated mouse and keyboard input, then checks both what the page
 * shows and what the database holds. The tests write their products and sales first, call
 * open_page(), and only then click or type. Hooks stand in for what would otherwise wait for a
 * person or start another program: message boxes are recorded in shown_, the void dialog goes to
 * void_driver_, and files sent to a viewer land in opened_. init() sets up a new data directory
 * and these hooks before each test, and cleanup() takes the page down before the directory it
 * reads from.
 */
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QtTest>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pages/customer_details_dialog.h"
#include "pages/invoice_details.h"
#include "pages/invoice_list.h"
#include "pages/invoices_page.h"
#include "pages/void_invoice_dialog.h"
#include "platform/desktop.h"
#include "platform/printing.h"
#include "records/customers_db.h"
#include "records/invoice_queries.h"
#include "records/invoice_void.h"
#include "records/products.h"
#include "records/sales.h"
#include "shell/dialogs.h"
#include "storage/clock.h"
#include "storage/db_manager.h"
#include "ui_test_support.h"
#include "widgets/file_dialogs.h"
#include "widgets/period_switch.h"
#include "widgets/row_table.h"
#include "widgets/table_panel.h"

using tallyrook::ui::InvoicesPage;
using tallyrook::ui::VoidInvoiceDialog;
using tallyrook::ui::testing::DataDir;
namespace dialogs = tallyrook::ui::dialogs;
namespace file_dialogs = tallyrook::ui::file_dialogs;
namespace core = tallyrook::core;

namespace {

// What a message box said, copied before the box is closed so that a test can compare it
// afterwards.
struct Shown {
    QString title;
    QString message;
};

// The price is fixed at 100 to agree with the unit price sell() charges. A product that could not
// be added gives id 0.
long long add_product(const std::string& name, long long quantity) {
    core::products::ProductValues values;
    values.product_name = name;
    values.selling_price = 100.0;
    values.quantity = quantity;
    return core::products::db_add_product(values).value_or(0);
}

void exec_sql(const std::string& sql, const core::db::Params& params = {}) {
    core::db::DatabaseManager db;
    db.execute_query(sql, params);
}

// A sale of (product, quantity) lines, then its number and time set as given.
long long sell(const std::vector<std::pair<long long, long long>>& lines, const std::string& customer,
               const std::optional<std::string>& phone, const std::string& number, const std::string& created_at) {
    std::vector<core::sales::LineItem> items;
    double total = 0.0;
    for (const auto& [product, quantity] : lines) {
        // Every unit costs 100, so lines of {pen, 2} and {pad, 3} come to 200 and 300, and the
        // sale total to 500.
        items.push_back({product, "item", quantity, 100.0, 100.0 * static_cast<double>(quantity)});
        total += 100.0 * static_cast<double>(quantity);
    }
    // The sale goes through the real sales code, so stock drops as it would in the shop; the void
    // tests rely on that when they check that it comes back.
    const auto sale = core::sales::db_complete_sale(items, total, customer, phone, std::nullopt);
    const long long id = sale.first.value_or(0);
    // The sale is stored first and overwritten here, because tests need known numbers to search
    // for and known times to sort and filter by. created_at is UTC text.
    exec_sql("UPDATE invoices SET invoice_number = ?, created_at = ? WHERE id = ?", {number, created_at, id});
    return id;
}

// The "-" argument makes pdftotext write to standard output, which is read back here. If the tool
// cannot be started the result is empty, so a later check for some text fails rather than passes.
QString pdf_text(const std::filesystem::path& file) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QString::fromStdString(file.string()), QStringLiteral("-")});
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Types like a keyboard: a press and a release per character.
void type(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        // Qt's key codes for letters are those of the capitals, so 'n' is sent as the key for 'N'
        // while the event's text keeps the 'n' that ends up in the field.
        QTest::sendKeyEvent(QTest::Click, widget, static_cast<Qt::Key>(c.toUpper().unicode()), QString(c),
                            Qt::NoModifier);
    }
}

// The process in a zone for one test, restored afterwards.
class ScopedZone {
public:
    // The old value is copied into a string before setenv(), since the pointer from getenv() may
    // not outlive the change. tzset() makes the C library take up the new zone at once.
    explicit ScopedZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) {
            old_ = old;
        }
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // Runs on an early return from a failed check too, so the zone does not leak into the next
    // test. A variable that was not set before is removed again instead of being left empty.
    ~ScopedZone() {
        old_ ? ::setenv("TZ", old_->c_str(), 1) : ::unsetenv("TZ");
        ::tzset();
    }

private:
    // Empty when TZ was not set at all, which differs from being set to an empty string.
    std::optional<std::string> old_;
};

} // namespace

// QtTest runs each private slot as a test, with init() before and cleanup() after it. A failed
// QVERIFY or QCOMPARE only returns from the function it stands in, so a check inside a lambda ends
// the lambda and not the test; flags such as driven and seen show that the lambda got through.
class TestInvoicesPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        // The new directory starts with an empty set of invoices, so ids count from 1;
        // keyboard_moves_the_selection() compares against such literal ids.
        data_ = std::make_unique<DataDir>(true);
        shown_.clear();
        opened_.clear();
        void_driver_ = nullptr;
        // Messages are written down and closed; the void dialog is handed to
        // the test's driver.
        dialogs::set_open_hook([this](QDialog* dialog) {
            if (auto* void_dialog = qobject_cast<VoidInvoiceDialog*>(dialog)) {
                // With no driver set, a void dialog that opens unexpectedly fails the test.
                QVERIFY(void_driver_ != nullptr);
                void_driver_(void_dialog);
                return;
            }
            auto* message = qobject_cast<dialogs::MessageDialog*>(dialog);
            QVERIFY(message != nullptr);
            // The texts must be taken before the click below, which answers the box with its
            // default button and lets the page carry on.
            shown_.append({message->title(), message->message()});
            message->button_for(message->default_value())->click();
        });
        // Returning true reports the file as opened, so the page takes its success path without
        // any viewer being started.
        core::platform::set_open_hook([this](const std::filesystem::path& file) {
            opened_.push_back(file);
            return true;
        });
    }
    void cleanup() {
        // The page goes while its data is still there. Clearing the hooks then drops lambdas that
        // hold references to local variables of the test that has just ended.
        page_.reset();
        core::platform::set_open_hook({});
        core::platform::set_command_runner({});
        file_dialogs::set_hook({});
        data_.reset();
    }

    void search_by_date_digits_and_phone_fragment() {
        const long long pen = add_product("Pen", 100);
        const long long a = sell({{pen, 1}}, "Rahim Uddin", "01712-345678", "INV-20260524-1", "2026-05-24 04:00:00");
        const long long b = sell({{pen, 1}}, "Karim", "01819-000111", "INV-20260524-2", "2026-05-24 09:00:00");
        const long long c = sell({{pen, 1}}, "Walk-in Customer", std::nullopt, "INV-20260525-3", "2026-05-25 09:00:00");
        open_page();
        // Watches the model during the whole test and reports inconsistent indexes or signals as
        // the list is filtered and refilled. The cast is needed because the tester takes a
        // non-const model.
        QAbstractItemModelTester tester(const_cast<tallyrook::ui::InvoiceListModel*>(page_->model()), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Newest first: c is from 25 May, b from 09:00 and a from 04:00 on the 24th.
        QCOMPARE(listed(), (std::vector<long long>{c, b, a}));
        QCOMPARE(title(), QStringLiteral("Invoices (3)"));

        // The digits occur in the invoice numbers of a and b; c carries 20260525 and drops out.
        type(page_->search_entry(), "20260524");
        QCOMPARE(listed(), (std::vector<long long>{b, a}));
        QCOMPARE(title(), QStringLiteral("Invoices (2)"));

        page_->search_entry()->clear();
        // "345" occurs only in a's phone number, 01712-345678, so this match can come from no
        // other column.
        type(page_->search_entry(), "345");
        QCOMPARE(listed(), std::vector<long long>{a});
        QCOMPARE(cell(0, tallyrook::ui::InvoiceListModel::PHONE), QStringLiteral("01712-345678"));

        // Escape clears the search and lists everything again.
        QTest::keyClick(page_->search_entry(), Qt::Key_Escape);
        QVERIFY(page_->search_entry()->text().isEmpty());
        QCOMPARE(listed().size(), std::size_t(3));
        QCOMPARE(cell(0, tallyrook::ui::InvoiceListModel::CUSTOMER), QStringLiteral("Walk-in Customer"));

        type(page_->search_entry(), "no such invoice");
        QVERIFY(listed().empty());
        QVERIFY(page_->findChild<tallyrook::ui::widgets::TablePanel*>()->showing_empty());
    }

    void date_tabs_start_at_local_midnight_east_of_utc() {
        ScopedZone zone("Asia/Dhaka");
        // 00:30 on 3 June 2026 in Dhaka; still 2 June in UTC.
        core::clock::FixedClock now(std::chrono::sys_days{std::chrono::year{2026} / 6 / 2} + std::chrono::hours{18} +
                                    std::chrono::minutes{30});
        const long long pen = add_product("Pen", 100);
        // Midnight of 3 June in Dhaka, six hours ahead, is 18:00 UTC on 2 June. 18:05 is therefore
        // 00:05 today, and 17:59 on the next line is 23:59 yesterday.
        const long long just_after = sell({{pen, 1}}, "A", std::nullopt, "INV-20260603-1", "2026-06-02 18:05:00");
        const long long just_before = sell({{pen, 1}}, "B", std::nullopt, "INV-20260602-2", "2026-06-02 17:59:00");
        // 18:00 UTC on 27 May is 00:00 on 28 May in Dhaka, the first moment of the seven days that
        // end on 3 June. The sale after it is one second earlier and must fall outside the week.
        const long long six_days = sell({{pen, 1}}, "C", std::nullopt, "INV-20260528-3", "2026-05-27 18:00:00");
        sell({{pen, 1}}, "D", std::nullopt, "INV-20260527-4", "2026-05-27 17:59:59");
        open_page();
        QCOMPARE(listed().size(), std::size_t(4));

        QTest::mouseClick(page_->date_tabs()->tab(QStringLiteral("today")), Qt::LeftButton);
        QCOMPARE(page_->date_filter(), QStringLiteral("today"));
        QCOMPARE(listed(), std::vector<long long>{just_after});
        // The cell shows the local date, although the stored UTC time is still on 2 June.
        QCOMPARE(cell(0, tallyrook::ui::InvoiceListModel::DATE), QStringLiteral("2026-06-03"));

        QTest::mouseClick(page_->date_tabs()->tab(QStringLiteral("week")), Qt::LeftButton);
        QCOMPARE(listed(), (std::vector<long long>{just_after, just_before, six_days}));

        // The month starts at local midnight on 1 June, so the sale of 28 May is left out here
        // even though the week includes it.
        QTest::mouseClick(page_->date_tabs()->tab(QStringLiteral("month")), Qt::LeftButton);
        QCOMPARE(listed(), (std::vector<long long>{just_after, just_before}));
    }

    void show_voided_off_hides_a_voided_invoice_and_clears_its_details() {
        const long long pen = add_product("Pen", 100);
        const long long active = sell({{pen, 1}}, "Active", std::nullopt, "INV-20260524-1", "2026-05-24 04:00:00");
        const long long voided = sell({{pen, 2}}, "Voided", std::nullopt, "INV-20260524-2", "2026-05-24 05:00:00");
        // Voided directly through the core, before the page opens. The run of spaces is
        // deliberate: the banner below has to show it as a single space.
        core::invoice_void::void_invoice(voided, "Wrong   items");
        open_page();
        QCOMPARE(listed(), (std::vector<long long>{voided, active}));
        QVERIFY(page_->model()->index(0, 0).data(tallyrook::ui::InvoiceListModel::VOIDED_ROLE).toBool());
        QCOMPARE(page_->model()->index(0, 1).data(Qt::ForegroundRole).value<QColor>(),
                 tallyrook::ui::theme::color(tallyrook::ui::theme::TEXT_MUTED));

        click_row(0);
        QCOMPARE(page_->selected_id(), std::optional<long long>(voided));
        auto* banner = page_->details()->findChild<QLabel*>(QStringLiteral("void_banner_reason"));
        QVERIFY(banner != nullptr);
        QVERIFY2(banner->text().startsWith(QStringLiteral("Reason: Wrong items\n")), qPrintable(banner->text()));
        // A voided invoice offers no Void button at all, rather than a disabled one.
        QVERIFY(page_->details()->void_button() == nullptr);

        // Hiding the selected row must also drop the selection and empty the details, or the page
        // would go on showing an invoice that is no longer listed.
        page_->voided_switch()->setChecked(false);
        QCOMPARE(listed(), std::vector<long long>{active});
        QVERIFY(page_->details()->showing_placeholder());
        QCOMPARE(page_->selected_id(), std::nullopt);

        // An active selection survives the switch.
        click_row(0);
        page_->voided_switch()->setChecked(true);
        QCOMPARE(page_->selected_id(), std::optional<long long>(active));
        // The voided invoice is newer and returns above the active one, which moves from row 0 to
        // row 1. The selection follows the invoice id and not the row number.
        QCOMPARE(page_->table()->selected_row(), std::optional<int>(1));
        QVERIFY(!page_->details()->showing_placeholder());
    }

    void void_through_the_dialog() {
        const long long pen = add_product("Pen", 10);
        const long long pad = add_product("Pad", 10);
        const long long id = sell({{pen, 2}, {pad, 3}}, "Rahim", "0171", "INV-20260524-7", "2026-05-24 04:00:00");
        open_page();
        click_row(0);
        QVERIFY(page_->details()->void_button() != nullptr);

        bool driven = false;
        // Called by the hook from init() while the click on the page's Void button is still in
        // progress, so these steps run with the dialog open.
        void_driver_ = [&](VoidInvoiceDialog* dialog) {
            QCOMPARE(dialog->counter_label()->text(), QStringLiteral("0/200"));
            QVERIFY(!dialog->void_button()->isEnabled());
            // Return with an empty reason explains itself in the error label, although the button
            // is disabled.
            QTest::keyClick(dialog->reason_entry(), Qt::Key_Return);
            QCOMPARE(dialog->error_label()->text(), QStringLiteral("Please enter a reason for voiding this invoice."));
            // Spaces alone count as no reason: the counter stays at 0 and the button stays
            // disabled.
            QTest::keyClicks(dialog->reason_entry(), QStringLiteral("   "));
            QCOMPARE(dialog->counter_label()->text(), QStringLiteral("0/200"));
            QVERIFY(!dialog->void_button()->isEnabled());
            dialog->reason_entry()->clear();
            // 20 characters are typed, but the three spaces count as one: 8 + 1 + 9 = 18. The
            // counter thus measures the reason as it is stored, which is checked again in the
            // database below.
            QTest::keyClicks(dialog->reason_entry(), QStringLiteral("Customer   cancelled"));
            QCOMPARE(dialog->counter_label()->text(), QStringLiteral("18/200"));
            QVERIFY(dialog->void_button()->isEnabled());
            QVERIFY(dialog->error_label()->text().isEmpty());
            // Set once the checks have passed and before the click that confirms the void.
            driven = true;
            QTest::mouseClick(dialog->void_button(), Qt::LeftButton);
        };
        QTest::mouseClick(page_->details()->void_button(), Qt::LeftButton);
        QVERIFY(driven);

        QCOMPARE(shown_.size(), 1);
        QCOMPARE(shown_[0].title, QStringLiteral("Invoice Voided"));
        QCOMPARE(shown_[0].message, QStringLiteral("Invoice INV-20260524-7 was voided.\n5 unit(s) returned to stock."));
        // Each product started at 10, and the 2 pens and 3 pads sold have come back. Their sum is
        // the 5 units named in the message.
        QCOMPARE(core::products::db_get_product(pen)->quantity, 10LL);
        QCOMPARE(core::products::db_get_product(pad)->quantity, 10LL);
        QCOMPARE(core::invoice_queries::db_get_invoice(id)->void_reason, std::optional<std::string>("Customer cancelled"));

        // Still listed, now with the banner and without the Void button.
        QCOMPARE(page_->selected_id(), std::optional<long long>(id));
        QVERIFY(page_->details()->findChild<QLabel*>(QStringLiteral("void_banner_title")) != nullptr);
        QVERIFY(page_->details()->void_button() == nullptr);
        QVERIFY(page_->model()->index(0, 0).data(tallyrook::ui::InvoiceListModel::VOIDED_ROLE).toBool());
    }

    // Supplies the rows for void_dialog_rules(), which runs once per row. The second column is the
    // height expected of the dialog's item area for that many sale lines.
    void void_dialog_rules_data() {
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("box_height");
        QTest::newRow("one item") << 1 << 70;
        QTest::newRow("eight items") << 8 << 170;
    }
    void void_dialog_rules() {
        QFETCH(int, items);
        QFETCH(int, box_height);
        std::vector<std::pair<long long, long long>> lines;
        for (int i = 0; i < items; ++i) {
            // Each line gets its own product, so deleting one product later affects exactly one
            // line.
            lines.emplace_back(add_product("Item " + std::to_string(i), 10), 1);
        }
        const long long id = sell(lines, "R", std::nullopt, "INV-20260524-1", "2026-05-24 04:00:00");
        // The first product is gone since the sale.
        {
            // The sale line stays behind and still points at the deleted product. The inner block
            // closes this connection before the page opens.
            auto connection = core::db::connect_nfc(std::filesystem::path(data_->path().toStdString()) / "inventory.db");
            connection.execute("DELETE FROM products WHERE id = ?", {lines[0].first});
        }
        open_page();

        // Starts out filled, so the empty result checked at the end can only have come from run().
        std::optional<core::invoice_void::VoidResult> result{core::invoice_void::VoidResult{}};
        // Replaces the hook from init() for this test. It accepts nothing but the void dialog, so
        // a refusal shown in a separate message box would fail here.
        dialogs::set_open_hook([&](QDialog* d) {
            auto* dialog = qobject_cast<VoidInvoiceDialog*>(d);
            QVERIFY(dialog != nullptr);
            QCOMPARE(dialog->findChild<QScrollArea*>(QStringLiteral("void_items"))->height(), box_height);
            const auto notes = dialog->findChildren<QLabel*>(QStringLiteral("void_item_note"));
            // One note however many items there are: only the line of the deleted product is
            // marked.
            QCOMPARE(notes.size(), 1);
            QCOMPARE(notes[0]->text(), QStringLiteral("  (deleted \u2014 cannot return)"));
            QCOMPARE(dialog->findChildren<QLabel*>(QStringLiteral("void_item_name"))[0]->text(),
                     QStringLiteral("(deleted product #%1)").arg(lines[0].first));

            // One character over the limit. The field takes it, but the counter changes colour and
            // the button is disabled; after one Backspace, exactly 200 is allowed.
            QTest::keyClicks(dialog->reason_entry(), QString(201, QLatin1Char('r')));
            QCOMPARE(dialog->counter_label()->text(), QStringLiteral("201/200"));
            QCOMPARE(dialog->counter_label()->palette().color(QPalette::WindowText),
                     tallyrook::ui::theme::color(tallyrook::ui::theme::DANGER));
            QVERIFY(!dialog->void_button()->isEnabled());
            QTest::keyClick(dialog->reason_entry(), Qt::Key_Backspace);
            QCOMPARE(dialog->counter_label()->text(), QStringLiteral("200/200"));
            QVERIFY(dialog->void_button()->isEnabled());

            // Voided elsewhere meanwhile: refused inside the dialog, which stays open.
            core::invoice_void::void_invoice(id, "from the command line");
            QTest::mouseClick(dialog->void_button(), Qt::LeftButton);
            QCOMPARE(dialog->error_label()->text(), QStringLiteral("Invoice INV-20260524-1 is already voided."));
            QVERIFY(dialog->isVisible());
            QVERIFY(dialog->void_button()->isEnabled());
            // Escape leaves the dialog without a void, which run() reports as an empty result.
            QTest::keyClick(dialog->reason_entry(), Qt::Key_Escape);
        });
        VoidInvoiceDialog dialog(page_.get(), id);
        result = dialog.run();
        QVERIFY(!result.has_value());
        // The reason from the first void is still there, so the refused attempt has not
        // overwritten it. The core appended the id of the product whose stock could not be
        // returned.
        QCOMPARE(core::invoice_queries::db_get_invoice(id)->void_reason,
                 std::optional<std::string>("from the command line [stock not returned for deleted product id(s): " +
                                            std::to_string(lines[0].first) + "]"));
    }

    void void_of_an_invoice_gone_meanwhile_is_refused_by_the_page() {
        const long long pen = add_product("Pen", 10);
        const long long id = sell({{pen, 1}}, "R", std::nullopt, "INV-20260524-1", "2026-05-24 04:00:00");
        open_page();
        click_row(0);
        {
            // The rows that refer to the invoice go first, then the invoice itself. The page is
            // not told, so it still shows the details and the Void button used below.
            auto connection = core::db::connect_nfc(std::filesystem::path(data_->path().toStdString()) / "inventory.db");
            connection.execute("DELETE FROM sales WHERE invoice_id = ?", {id});
            connection.execute("DELETE FROM invoice_items WHERE invoice_id = ?", {id});
            connection.execute("DELETE FROM invoices WHERE id = ?", {id});
        }
        QTest::mouseClick(page_->details()->void_button(), Qt::LeftButton);
        // A single message and no void dialog: void_driver_ is null here, so opening one would
        // have failed in the hook.
        QCOMPARE(shown_.size(), 1);
        QCOMPARE(shown_[0].title, QStringLiteral("Cannot Void Invoice"));
        QCOMPARE(shown_[0].message, QStringLiteral("This invoice no longer exists."));
    }

    void save_pdf_of_a_voided_invoice_is_stamped() {
        const long long pen = add_product("Pen", 10);
        // A customer name in Bengali script, so the PDF is also produced with text outside the
        // Latin alphabet.
        const long long id = sell({{pen, 1}}, "\u0986\u09ac\u09cd\u09a6\u09c1\u09b2 \u0995\u09b0\u09bf\u09ae",
                                  std::nullopt, "INV-20260524-7", "2026-05-24 04:00:00");
        core::invoice_void::void_invoice(id, "Broken");
        open_page();
        click_row(0);
        const QString target = data_->path() + QStringLiteral("/saved.pdf");
        file_dialogs::FileRequest asked;
        // Answers in place of the file dialog. The request is copied so that its title, proposed
        // name and suffix can be checked after the click.
        file_dialogs::set_hook([&](const file_dialogs::FileRequest& request) {
            asked = request;
            return target;
        });
        QTest::mouseClick(page_->details()->save_button(), Qt::LeftButton);
        QCOMPARE(asked.title, QStringLiteral("Save Invoice PDF"));
        QCOMPARE(asked.proposed_name, QStringLiteral("Invoice_INV-20260524-7.pdf"));
        QCOMPARE(asked.default_suffix, QStringLiteral("pdf"));
        QCOMPARE(shown_.size(), 1);
        QCOMPARE(shown_[0].title, QStringLiteral("PDF Saved"));
        QCOMPARE(shown_[0].message, QStringLiteral("Invoice saved:\n") + target);
        const QString text = pdf_text(target.toStdString());
        QVERIFY2(text.contains(QStringLiteral("VOID")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("INV-20260524-7")));
    }

    void view_customer_opens_the_customer_without_its_edit_action() {
        const long long pen = add_product("Pen", 10);
        const long long walk_in = sell({{pen, 1}}, "Walk-in Customer", std::nullopt, "INV-20260524-1",
                                       "2026-05-24 04:00:00");
        // The customer is created first and its id passed to the sale, which links the two. sell()
        // passes no customer id, so the walk-in sale has nobody to view.
        const auto customer = core::customers_db::db_find_or_create_customer("Nadia Rahman", "01712-345678",
                                                                             std::nullopt);
        QVERIFY(customer.has_value());
        const auto sale = core::sales::db_complete_sale({{pen, "Pen", 2, 100.0, 200.0}}, 200.0, "Nadia Rahman",
                                                        "01712-345678", std::nullopt, customer);
        QVERIFY(sale.first.has_value());
        open_page();
        page_->show_invoice(walk_in);
        auto* view = page_->findChild<QPushButton*>(QStringLiteral("view_customer_button"));
        // isHidden() asks whether the button itself was hidden, whereas isVisible() would also be
        // false because of a hidden parent.
        QVERIFY(view != nullptr && view->isHidden());

        page_->show_invoice(*sale.first);
        // Looked up again, so the test does not depend on the same button object surviving the
        // change of invoice.
        view = page_->findChild<QPushButton*>(QStringLiteral("view_customer_button"));
        QVERIFY(view != nullptr && !view->isHidden());
        bool seen = false;
        // The click on the button does not return until the customer dialog is closed. A timer
        // that fires inside the dialog's event loop is what finds the dialog, inspects it and
        // rejects it.
        auto* poll = new QTimer(page_.get());
        poll->setInterval(5);
        connect(poll, &QTimer::timeout, poll, [&seen, poll] {
            auto* dialog = qobject_cast<tallyrook::ui::CustomerDetailsDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr || !dialog->isVisible()) {
                return;
            }
            poll->stop();
            seen = true;
            bool editable = false;
            for (const QPushButton* button : dialog->findChildren<QPushButton*>()) {
                editable |= button->text() == QStringLiteral("Edit Customer");
            }
            QVERIFY(!editable);
            dialog->reject();
        });
        poll->start();
        QTest::mouseClick(view, Qt::LeftButton);
        QVERIFY(seen);
    }

    void show_invoice_of_a_missing_id() {
        const long long pen = add_product("Pen", 10);
        const long long id = sell({{pen, 1}}, "R", std::nullopt, "INV-20260524-1", "2026-05-24 04:00:00");
        open_page();
        // This tab and the search text are set so that the checks below can show them being reset.
        QTest::mouseClick(page_->date_tabs()->tab(QStringLiteral("today")), Qt::LeftButton);
        type(page_->search_entry(), "zzz");
        page_->show_invoice(id + 100);
        QCOMPARE(shown_.size(), 1);
        QCOMPARE(shown_[0].title, QStringLiteral("Invoice Not Found"));
        QCOMPARE(shown_[0].message,
                 QStringLiteral("Invoice #%1 could not be found.\n\nIt may have been deleted, or the database may be "
                                "out of sync.")
                     .arg(id + 100));
        // Both filters are cleared even though the invoice was not found, which leaves the full
        // list on show.
        QCOMPARE(page_->date_filter(), QStringLiteral("all"));
        QVERIFY(page_->search_entry()->text().isEmpty());
        QCOMPARE(listed(), std::vector<long long>{id});

        page_->show_invoice(id);
        // Still the one message from before: an id that exists is selected without any box.
        QCOMPARE(shown_.size(), 1);
        QCOMPARE(page_->selected_id(), std::optional<long long>(id));
        QVERIFY(!page_->details()->showing_placeholder());
    }

    void keyboard_moves_the_selection() {
        const long long pen = add_product("Pen", 100);
        // Sold at 01:00, 02:00 and 03:00 with ids 1 to 3. Newest first puts id 3 in row 0 and id 1
        // in row 2.
        for (int i = 1; i <= 3; ++i) {
            sell({{pen, 1}}, "C", std::nullopt, "INV-20260524-" + std::to_string(i),
                 "2026-05-24 0" + std::to_string(i) + ":00:00");
        }
        open_page();
        QWidget* list = page_->table();
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Up); // nothing selected: the first row
        QCOMPARE(page_->table()->selected_row(), std::optional<int>(0));
        QCOMPARE(page_->selected_id(), std::optional<long long>(3));
        QTest::keyClick(list, Qt::Key_Up);
        QCOMPARE(page_->table()->selected_row(), std::optional<int>(0));
        QTest::keyClick(list, Qt::Key_End);
        QCOMPARE(page_->table()->selected_row(), std::optional<int>(2));
        QTest::keyClick(list, Qt::Key_Down); // at the last row: stays
        QCOMPARE(page_->table()->selected_row(), std::optional<int>(2));
        QCOMPARE(page_->selected_id(), std::optional<long long>(1));
        QTest::keyClick(list, Qt::Key_Home);
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(page_->selected_id(), std::optional<long long>(2));

        // Down in the search moves into the list; with nothing selected, to the first row.
        page_->search_entry()->setFocus();
        type(page_->search_entry(), "20260524-3");
        // Id 2 was selected and the search leaves only id 3, so the selection is dropped. That
        // sets up the case where Down has nothing to start from.
        QCOMPARE(page_->selected_id(), std::nullopt);
        QTest::keyClick(page_->search_entry(), Qt::Key_Down);
        QCOMPARE(page_->selected_id(), std::optional<long long>(3));
        QVERIFY(page_->table()->hasFocus());
    }

    void print_goes_to_lp_and_its_answers_are_explained() {
        const long long pen = add_product("Pen", 10);
        const long long id = sell({{pen, 1}}, "R", std::nullopt, "INV-20260524-1", "2026-05-24 04:00:00");
        core::invoice_void::void_invoice(id, "Broken");
        open_page();
        click_row(0);

        std::vector<std::string> argv;
        QString printed;
        std::optional<core::platform::CommandRun> answer = core::platform::CommandRun{0, "request id is P-1"};
        // The runner holds answer by reference, so assigning to it later changes what the next
        // print gets back.
        core::platform::set_command_runner([&](const std::vector<std::string>& args) {
            argv = args;
            // The PDF has to be read during the call, because the page removes the file once lp
            // has returned. The size check keeps args[2] in range.
            printed = args.size() == 3 ? pdf_text(args[2]) : QString();
            return answer;
        });
        QTest::mouseClick(page_->details()->print_button(), Qt::LeftButton);
        QCOMPARE(argv.size(), std::size_t(3));
        QCOMPARE(argv[0], std::string("lp"));
        // "--" ends the options, so what follows is taken as a file name even if it begins with a
        // dash.
        QCOMPARE(argv[1], std::string("--"));
        const std::filesystem::path file = argv[2];
        // The dashes of the invoice number become underscores in the name of the temporary file.
        QVERIFY2(file.filename().string().starts_with("tallyrook_INV_20260524_1_"), file.c_str());
        QVERIFY(printed.contains(QStringLiteral("VOID")));
        QVERIFY(shown_.isEmpty());
        QVERIFY(!std::filesystem::exists(file)); // lp has its own copy

        // This failure is recognised by lp's own words and gets its own title. The next one, also
        // with exit code 1, falls to the general message that quotes lp.
        answer = core::platform::CommandRun{1, "lp: Error - no default destination available."};
        QTest::mouseClick(page_->details()->print_button(), Qt::LeftButton);
        QCOMPARE(shown_.size(), 1);
        QCOMPARE(shown_[0].title, QStringLiteral("No Default Printer"));
        QVERIFY(!std::filesystem::exists(argv[2]));

        answer = core::platform::CommandRun{1, "lp: Error - scheduler not responding."};
        QTest::mouseClick(page_->details()->print_button(), Qt::LeftButton);
        QCOMPARE(shown_.size(), 2);
        QCOMPARE(shown_[1].title, QStringLiteral("Print Failed"));
        QCOMPARE(shown_[1].message, QStringLiteral("Could not print:\nlp: Error - scheduler not responding."));
        QVERIFY(!std::filesystem::exists(argv[2]));

        // No lp at all: the viewer instead, with its print menu.
        answer = std::nullopt;
        QTest::mouseClick(page_->details()->print_button(), Qt::LeftButton);
        QCOMPARE(shown_.size(), 3);
        QCOMPARE(shown_[2].title, QStringLiteral("Print Not Supported"));
        QVERIFY(shown_[2].message.endsWith(QStringLiteral("\nUse File > Print in your PDF viewer.")));
        QCOMPARE(opened_.size(), std::size_t(1));
        // The runner was still called, so argv holds the path of this attempt, and the same file
        // is then handed to the viewer.
        QCOMPARE(opened_[0], std::filesystem::path(argv[2]));
        QVERIFY(std::filesystem::exists(opened_[0])); // the viewer still needs it; removed later
    }

private:
    // Called after the sales are written, so that the page lists them. The fixed size keeps the
    // layout the same on every run, and the wait is needed because keyboard focus works only in an
    // active window.
    void open_page() {
        page_ = std::make_unique<InvoicesPage>();
        page_->resize(1146, 675);
        page_->show();
        dialogs::set_main_window(page_.get());
        page_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(page_.get()));
    }

    // The ids in row order, after the search, date tab and voided switch have been applied.
    std::vector<long long> listed() const { return page_->model()->ids(); }
    QString title() const { return page_->findChild<QLabel*>(QStringLiteral("table_title"))->text(); }
    QString cell(int row, int column) const { return page_->model()->index(row, column).data().toString(); }

    void click_row(int row) {
        auto* table = page_->table();
        // Sent to the viewport, which is the widget that receives mouse events in a scroll area;
        // the table itself is only the frame around it.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->cell_center(row, 0));
    }

    std::unique_ptr<DataDir> data_;
    // Declared after data_, so it is also destroyed before it if cleanup() has not already done
    // so.
    std::unique_ptr<InvoicesPage> page_;
    QList<Shown> shown_;
    std::vector<std::filesystem::path> opened_;
    // Set only by a test that expects the page to open the void dialog; null otherwise.
    std::function<void(VoidInvoiceDialog*)> void_driver_;
};

TALLYROOK_UI_TEST_MAIN(TestInvoicesPage)
#include "tst_invoices_page.moc"
