/*
 * Drives the customers page, its table model and the details dialog against a database in a new
 * data directory for each test. A test seeds rows straight into the database, opens the page,
 * works it with mouse and keyboard events, and then compares labels, cells, dialogs and stored
 * rows. Message dialogs are answered by a MessageSpy and file dialogs by a hook, so neither blocks
 * the test. Seeding comes before open_page so that the page lists the rows, and the helpers that
 * look up widgets need the page to be open.
 */
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "documents/csv.h"
#include "pages/customer_details_dialog.h"
#include "pages/customers_page.h"
#include "records/customers_db.h"
#include "shell/dialogs.h"
#include "storage/currency.h"
#include "storage/db_manager.h"
#include "ui_test_support.h"
#include "widgets/file_dialogs.h"
#include "widgets/row_table.h"
#include "widgets/table_panel.h"

namespace ui = tallyrook::ui;
namespace dialogs = tallyrook::ui::dialogs;
namespace file_dialogs = tallyrook::ui::file_dialogs;
namespace cdb = tallyrook::core::customers_db;
namespace db = tallyrook::core::db;
namespace csv = tallyrook::core::csv;
using ui::CustomerTableModel;

namespace {

// A name outside ASCII, used where text has to survive the database, the CSV and PDF files, a
// window title and a proposed file name.
const QString BENGALI_NAME = QStringLiteral("\u09b0\u09b9\u09bf\u09ae \u0989\u09a6\u09cd\u09a6\u09bf\u09a8");

// Title and text are copied out of the dialog, so they can still be read after it has been
// answered and closed.
struct Message {
    QString title;
    QString text;
};

// Writes down every message dialog and answers it: questions from the queue
// (no when it is empty), the others with OK.
class MessageSpy {
public:
    // The hook captures this, so the spy must stay where it is while installed; that is why it
    // cannot be copied and why the destructor takes the hook out again.
    MessageSpy() {
        dialogs::set_open_hook([this](QDialog* d) {
            // Any other kind of dialog opened through this hook fails the test.
            auto* m = qobject_cast<dialogs::MessageDialog*>(d);
            QVERIFY(m != nullptr);
            messages.push_back({m->title(), m->message()});
            // Only a question has a button 0, its "no". Button 1 is the "yes" of a question and
            // the OK of a plain message.
            const bool question = m->button_for(0) != nullptr;
            int answer = 1;
            if (question) {
                // With answers = {true} the first question gets yes and the next one no. Plain
                // messages take nothing from the queue, so a test queues answers for its questions
                // alone.
                answer = !answers.empty() && answers.front() ? 1 : 0;
                if (!answers.empty()) {
                    answers.pop_front();
                }
            }
            QTest::mouseClick(m->button_for(answer), Qt::LeftButton);
        });
    }
    ~MessageSpy() { dialogs::set_open_hook({}); }
    MessageSpy(const MessageSpy&) = delete;
    MessageSpy& operator=(const MessageSpy&) = delete;

    QStringList titles() const {
        QStringList out;
        for (const Message& m : messages) {
            out << m.title;
        }
        return out;
    }

    // Grows over the whole test and is never cleared, so the indexes used in the checks count from
    // the first dialog after open_page.
    std::vector<Message> messages;
    std::deque<bool> answers;
};

// Writes straight to the database, past the checks of the form, and returns the new id. In a new
// data directory the first customer gets id 1, which several tests rely on.
long long add_customer(const std::string& name, const std::string& phone = "", const std::string& email = "",
                       const std::string& notes = "") {
    return cdb::db_add_customer(name, phone, email, "", notes);
}

// Inserted by SQL so that a test can choose the date and the voided state. The number is filled in
// afterwards because it contains the row's id: the third invoice becomes INV-20260101-3, whatever
// its created_at says.
long long add_invoice(long long customer_id, double total, const std::string& created_at, bool voided = false) {
    db::DatabaseManager manager;
    const long long id = manager.execute_query(
        "INSERT INTO invoices (invoice_number, customer_name, total_amount, created_at, customer_id, status) "
        "VALUES (NULL, 'x', ?, ?, ?, ?)",
        {total, std::string(created_at), customer_id, std::string(voided ? "VOIDED" : "ACTIVE")});
    manager.execute_query("UPDATE invoices SET invoice_number = ? WHERE id = ?",
                          {"INV-20260101-" + std::to_string(id), id});
    return id;
}

// Reads the database rather than the page, to show what was really stored. The query must yield a
// row, as COUNT(*) does even on an empty table.
long long count(const std::string& sql) {
    db::DatabaseManager manager;
    return manager.fetch_one(sql)->at(0).as_integer();
}

// The text poppler reads from a PDF, page by page as one string.
QString pdf_text(const QString& path) {
    QProcess process;
    // The last "-" makes pdftotext write to standard output, so no second file is needed.
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"),
                                                 QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    // Also false when the program cannot be started. The empty string then fails the caller's text
    // checks.
    if (!process.waitForFinished(30000)) {
        return QString();
    }
    // simplified() turns each run of spaces, line breaks and page breaks into one space, so the
    // expected strings can be written without knowing the column gaps.
    return QString::fromUtf8(process.readAllStandardOutput()).simplified();
}

} // namespace

class TestCustomersPage : public QObject {
    Q_OBJECT

private:
    // The first four members are declared in the order they depend on each other, the data
    // directory first. cleanup() releases them in reverse.
    std::unique_ptr<ui::testing::DataDir> data_;
    std::unique_ptr<ui::CustomersPage> page_;
    std::unique_ptr<MessageSpy> spy_;
    std::unique_ptr<QAbstractItemModelTester> tester_;
    // Each request for a file name seen by the hook of save_to. Its size shows whether a file
    // dialog was asked for at all.
    std::vector<file_dialogs::FileRequest> file_requests_;

    // Ends the whole test program when the name is unknown, so callers may use the result without
    // a null check. It searches below the page only; widgets of a details dialog are looked up on
    // that dialog.
    template <class T> T* find(const char* name) const {
        T* widget = page_->findChild<T*>(QString::fromLatin1(name));
        if (widget == nullptr) {
            qFatal("no widget named %s", name);
        }
        return widget;
    }
    QLineEdit* entry(const char* name) const { return find<QLineEdit>(name); }
    QPushButton* button(const char* name) const { return find<QPushButton>(name); }
    QString label(const char* name) const { return find<QLabel>(name)->text(); }
    const CustomerTableModel& model() const { return *page_->model(); }

    // Call it after seeding the database. The spy is installed here, so a test that never opens
    // the page has no answers for message dialogs.
    void open_page() {
        page_ = std::make_unique<ui::CustomersPage>();
        // The content area of the default 1400 x 800 window beside the sidebar.
        page_->resize(1180, 800);
        dialogs::set_main_window(page_.get());
        page_->show();
        page_->activateWindow();
        // The focus checks need an active window: QApplication::focusWidget() is null without one.
        QVERIFY(QTest::qWaitForWindowActive(page_.get()));
        spy_ = std::make_unique<MessageSpy>();
        // Watches the model through every later reload, delete and view switch, and reports a
        // broken row count or signal order as a failure of the running test.
        tester_ = std::make_unique<QAbstractItemModelTester>(page_->table()->model(),
                                                             QAbstractItemModelTester::FailureReportingMode::QtTest);
    }

    // Sets all five fields, so an argument left out empties its field instead of keeping what an
    // earlier call put there.
    void fill_form(const QString& name, const QString& phone = {}, const QString& email = {},
                   const QString& address = {}, const QString& notes = {}) {
        entry("name_entry")->setText(name);
        entry("phone_entry")->setText(phone);
        entry("email_entry")->setText(email);
        entry("address_entry")->setText(address);
        find<QPlainTextEdit>("notes_edit")->setPlainText(notes);
    }

    void submit() { QTest::mouseClick(button("submit_button"), Qt::LeftButton); }

    // Compares the stored name, not the cell text, because a cell may show a shortened name.
    // Returns -1 when no row matches; rows whose customer is gone are passed over.
    int row_of(const QString& name) const {
        for (int row = 0; row < model().rowCount(); ++row) {
            const auto* customer = model().customer(row);
            if (customer != nullptr && QString::fromStdString(customer->name) == name) {
                return row;
            }
        }
        return -1;
    }

    // Selects through a real click on the viewport, the widget that receives a view's mouse
    // events, so the page reacts as it does for a user.
    void click_row(const QString& name) {
        const int row = row_of(name);
        QVERIFY2(row >= 0, qPrintable(name));
        QTest::mouseClick(page_->table()->viewport(), Qt::LeftButton, {},
                          page_->table()->cell_center(row, CustomerTableModel::NAME));
    }

    // The text as displayed, which can differ from the stored value: a shortened name, a formatted
    // amount or "Never".
    QString cell(int row, int column) const {
        return model().data(model().index(row, column), Qt::DisplayRole).toString();
    }

    QStringList listed_names() const {
        QStringList names;
        for (int row = 0; row < model().rowCount(); ++row) {
            const auto* customer = model().customer(row);
            // Keeps a place for a row whose customer can no longer be read, so the list still has
            // one entry for each row.
            names << (customer != nullptr ? QString::fromStdString(customer->name) : QStringLiteral("<gone>"));
        }
        return names;
    }

    // Runs `act` on the details dialog once it is open (inside its modal wait).
    static void when_details_open(std::function<void(ui::CustomerDetailsDialog*)> act) {
        // Must be called before the action that opens the dialog, because that action does not
        // return until the dialog closes. The timer goes on firing inside the modal wait and
        // reaches the dialog from there.
        auto* poll = new QTimer(qApp);
        poll->setInterval(5);
        QObject::connect(poll, &QTimer::timeout, poll, [poll, act = std::move(act)] {
            auto* dialog = qobject_cast<ui::CustomerDetailsDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr || !dialog->isVisible()) {
                return;
            }
            // Stopped before act runs, so that act is called once even if it turns the event loop
            // itself. deleteLater is needed because this code runs inside the timer's own signal.
            poll->stop();
            poll->deleteLater();
            act(dialog);
        });
        poll->start();
    }

    // Answers each later request for a file name with this path, and records it, until another
    // call replaces the hook or cleanup() removes it. Returns the path so the test can read the
    // file back.
    QString save_to(const QString& name) {
        const QString path = data_->path() + QStringLiteral("/") + name;
        file_dialogs::set_hook([this, path](const file_dialogs::FileRequest& request) {
            file_requests_.push_back(request);
            return path;
        });
        return path;
    }

private Q_SLOTS:
    void init() {
        data_ = std::make_unique<ui::testing::DataDir>(true);
        // Fixed here because the expected amounts in the tests begin with this symbol.
        tallyrook::core::currency::set_currency_symbol("\u09f3");
        file_requests_.clear();
    }

    // The order matters: the tester watches a model reached through the page, and the main window
    // pointer refers to the page, so both go before it. The data directory goes last, after
    // everything that may use its database.
    void cleanup() {
        file_dialogs::set_hook({});
        tester_.reset();
        spy_.reset();
        dialogs::set_main_window(nullptr);
        page_.reset();
        data_.reset();
    }

    // Several rows break more than one rule on purpose. The message expected for them fixes the
    // order of the checks: name, then e-mail, then phone.
    void validation_refuses_with_the_first_failure_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        const QString name_field = QStringLiteral("name_entry");
        const QString phone_field = QStringLiteral("phone_entry");
        const QString email_field = QStringLiteral("email_entry");
        // All three fields are wrong here: a name of blanks counts as missing, and it is reported
        // before the other two.
        QTest::newRow("name missing") << QStringLiteral("   ") << QStringLiteral("12") << QStringLiteral("x")
                                      << QStringLiteral("Name is required.") << name_field;
        // 121 characters, one over the limit.
        QTest::newRow("name too long") << QString(121, QLatin1Char('a')) << QString() << QString()
                                       << QStringLiteral("Name is too long (max 120 characters).") << name_field;
        // 250 letters and the six of "@b.com" make 256, over the limit of 254. The phone is too
        // short as well, but the e-mail is reported first.
        QTest::newRow("email too long") << QStringLiteral("Ann") << QStringLiteral("12")
                                        << QString(250, QLatin1Char('a')) + QStringLiteral("@b.com")
                                        << QStringLiteral("Email address is too long (max 254 characters).")
                                        << email_field;
        // Two dots are refused before the pattern is even tried.
        QTest::newRow("consecutive dots") << QStringLiteral("Ann") << QString() << QStringLiteral("a..b@@")
                                          << QStringLiteral("Email address contains consecutive dots.") << email_field;
        // Refused because the part after the @ has no dot.
        QTest::newRow("email pattern") << QStringLiteral("Ann") << QString() << QStringLiteral("ann@shop")
                                       << QStringLiteral("Email address is not valid (expected: name@example.com).")
                                       << email_field;
        // Only digits count: 0, 1, 7 and 0 make four, one too few.
        QTest::newRow("four digits") << QStringLiteral("Ann") << QStringLiteral("01-70 ext") << QString()
                                     << QStringLiteral("Phone number must contain at least 5 digits.") << phone_field;
        // 3 + 4 + 9 digits make sixteen, one over the limit; the plus sign and the spaces are not
        // counted.
        QTest::newRow("sixteen digits") << QStringLiteral("Ann") << QStringLiteral("+880 1700 000 000 000")
                                        << QStringLiteral("ann@example.com")
                                        << QStringLiteral("Phone number must contain no more than 15 digits.")
                                        << phone_field;
    }

    // Runs once for each row of the _data slot, with init() and cleanup() around each, so every
    // row starts from an empty database.
    void validation_refuses_with_the_first_failure() {
        QFETCH(QString, name);
        QFETCH(QString, phone);
        QFETCH(QString, email);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        open_page();
        fill_form(name, phone, email);
        submit();
        QCOMPARE(label("form_error"), message);
        QCOMPARE(QApplication::focusWidget()->objectName(), focus);
        // A refusal shows in the form's own label and opens no dialog, and nothing reaches the
        // table of customers.
        QVERIFY(spy_->messages.empty());
        QCOMPARE(count("SELECT COUNT(*) FROM customers"), 0);
    }

    void adding_stores_the_cleaned_fields_and_clears_the_form() {
        open_page();
        QCOMPARE(label("count_label"), QStringLiteral("0 active customers"));
        QCOMPARE(label("empty_title"), QStringLiteral("NO CUSTOMERS YET"));
        QVERIFY(page_->table_panel()->showing_empty());

        // Each field has something to clean: outer blanks, letters after the phone number,
        // capitals in the e-mail and a line break after the notes.
        fill_form(QStringLiteral("  Green Grocers "), QStringLiteral("01700-000000 ext"),
                  QStringLiteral("  Shop@Example.COM "), QStringLiteral(" Dhaka "), QStringLiteral("  pays cash \n"));
        submit();

        QCOMPARE(spy_->titles(), QStringList{QStringLiteral("Customer Added")});
        QCOMPARE(spy_->messages[0].text, QStringLiteral("Customer 'Green Grocers' has been added."));
        const auto stored = cdb::db_get_customer(1);
        QVERIFY(stored.has_value());
        // The "<null>" fallback tells a missing value from an empty string. The phone loses " ext"
        // but keeps its dash.
        QCOMPARE(stored->phone.value_or("<null>"), std::string("01700-000000"));
        QCOMPARE(stored->email.value_or("<null>"), std::string("shop@example.com"));
        QCOMPARE(stored->notes.value_or("<null>"), std::string("pays cash"));
        // The label uses the singular for one customer and the plural for none.
        QCOMPARE(label("count_label"), QStringLiteral("1 active customer"));
        QCOMPARE(cell(0, CustomerTableModel::NAME), QStringLiteral("Green Grocers"));
        QCOMPARE(cell(0, CustomerTableModel::LAST_PURCHASE), QStringLiteral("Never"));
        QCOMPARE(cell(0, CustomerTableModel::STATUS), QStringLiteral("Active"));
        QVERIFY(entry("name_entry")->text().isEmpty());
        QVERIFY(entry("phone_entry")->text().isEmpty());
        QVERIFY(find<QPlainTextEdit>("notes_edit")->toPlainText().isEmpty());
    }

    void duplicates_are_refused_by_phone_digits_and_email_only_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("duplicate");
        // Both spellings reduce to the digits 01700000000, so they count as the same phone.
        QTest::newRow("phone with other separators")
            << QStringLiteral("Someone Else") << QStringLiteral("01700 000 000") << QString() << true;
        QTest::newRow("email in other case")
            << QStringLiteral("Someone Else") << QString() << QStringLiteral(" SHOP@example.com ") << true;
        // The folded name is the same, but names take no part in the check.
        QTest::newRow("same name folded") << QStringLiteral("  green   GROCERS ") << QStringLiteral("01900-111111")
                                          << QString() << false;
        // The stored customer with this phone is archived, and archived customers do not block a
        // new one.
        QTest::newRow("archived customer's phone")
            << QStringLiteral("New Owner") << QStringLiteral("01800-222222") << QString() << false;
    }

    void duplicates_are_refused_by_phone_digits_and_email_only() {
        QFETCH(QString, name);
        QFETCH(QString, phone);
        QFETCH(QString, email);
        QFETCH(bool, duplicate);
        add_customer("Green Grocers", "01700-000000", "shop@example.com");
        // Two customers are stored before the form is used, so the count stays at 2 after a
        // refusal and becomes 3 after an add.
        cdb::db_archive_customer(add_customer("Old Shop", "01800-222222"));
        open_page();
        fill_form(name, phone, email);
        submit();
        if (duplicate) {
            QCOMPARE(spy_->titles(), QStringList{QStringLiteral("Duplicate Customer")});
            QCOMPARE(spy_->messages[0].text,
                     QStringLiteral("A matching customer already exists:\n\nGreen Grocers\n\n"
                                    "Please edit the existing customer instead."));
            QCOMPARE(count("SELECT COUNT(*) FROM customers"), 2);
            QCOMPARE(entry("name_entry")->text(), name); // the form keeps what was typed
        } else {
            QCOMPARE(spy_->titles(), QStringList{QStringLiteral("Customer Added")});
            QCOMPARE(count("SELECT COUNT(*) FROM customers"), 3);
        }
    }

    void editing_a_customer_does_not_trip_over_itself() {
        // Added past the form, so the notes are stored from a value with outer blanks; they must
        // be trimmed by the time the form shows them.
        add_customer("Green Grocers", "01700-000000", "shop@example.com", "  regular  ");
        add_customer("Corner Store", "01900-111111");
        open_page();
        QVERIFY(!button("edit_button")->isEnabled());
        click_row(QStringLiteral("Green Grocers"));
        QVERIFY(button("edit_button")->isEnabled());
        QTest::mouseClick(button("edit_button"), Qt::LeftButton);

        QCOMPARE(page_->editing_id(), std::optional<long long>(1));
        QCOMPARE(button("submit_button")->text(), QStringLiteral("Update Customer"));
        QVERIFY(button("cancel_edit_button")->isVisible());
        QCOMPARE(entry("phone_entry")->text(), QStringLiteral("01700-000000"));
        QCOMPARE(find<QPlainTextEdit>("notes_edit")->toPlainText(), QStringLiteral("regular"));
        QCOMPARE(QApplication::focusWidget(), entry("name_entry"));

        // Unchanged: its own phone and e-mail are no duplicate of itself.
        submit();
        QCOMPARE(spy_->titles(), QStringList{QStringLiteral("Customer Updated")});
        QCOMPARE(spy_->messages[0].text, QStringLiteral("Customer 'Green Grocers' has been updated."));
        QVERIFY(!page_->editing_id().has_value());
        QCOMPARE(button("submit_button")->text(), QStringLiteral("Add Customer"));
        QVERIFY(!button("cancel_edit_button")->isVisible());

        // Taking another customer's phone is one.
        page_->edit_customer(1);
        // The same digits as Corner Store's 01900-111111, written with other separators.
        entry("phone_entry")->setText(QStringLiteral("(01900) 111-111"));
        submit();
        QCOMPARE(spy_->titles().last(), QStringLiteral("Duplicate Customer"));
        // The blank lines on both sides show that Corner Store is the only match named; the
        // customer being edited is not listed.
        QVERIFY(spy_->messages.back().text.contains(QStringLiteral("\n\nCorner Store\n\n")));
        // A refused update leaves the form in edit mode, so the phone can be corrected or the edit
        // cancelled.
        QCOMPARE(page_->editing_id(), std::optional<long long>(1));

        QTest::mouseClick(button("cancel_edit_button"), Qt::LeftButton);
        QVERIFY(!page_->editing_id().has_value());
        QVERIFY(entry("phone_entry")->text().isEmpty());
        QCOMPARE(button("submit_button")->text(), QStringLiteral("Add Customer"));
        // Neither the refused update nor the cancel has touched the stored phone.
        QCOMPARE(cdb::db_get_customer(1)->phone.value_or(""), std::string("01700-000000"));
    }

    void a_customer_with_history_is_archived_and_restored() {
        // Only a voided invoice: no figures, but history all the same.
        const long long id = add_customer("Green Grocers");
        add_invoice(id, 500.0, "2026-05-01 10:00:00", true);
        open_page();
        QCOMPARE(cell(0, CustomerTableModel::ORDERS), QStringLiteral("0"));
        QCOMPARE(cell(0, CustomerTableModel::REVENUE), QStringLiteral("\u09f30.00"));
        QCOMPARE(cell(0, CustomerTableModel::LAST_PURCHASE), QStringLiteral("Never"));

        click_row(QStringLiteral("Green Grocers"));
        QCOMPARE(button("archive_button")->text(), QStringLiteral("Archive Customer"));
        // One answer is enough: "Archive Customer" is a question, while "Archived" is a plain
        // message that takes none.
        spy_->answers = {true};
        QTest::mouseClick(button("archive_button"), Qt::LeftButton);
        QCOMPARE(spy_->titles(), (QStringList{QStringLiteral("Archive Customer"), QStringLiteral("Archived")}));
        QCOMPARE(spy_->messages[0].text,
                 QStringLiteral("'Green Grocers' has sales history and cannot be permanently deleted.\n\n"
                                "Archive this customer instead?\nThey will be hidden from the active list but their\n"
                                "purchase history will be preserved."));
        QCOMPARE(spy_->messages[1].text, QStringLiteral("'Green Grocers' has been archived."));
        QVERIFY(listed_names().isEmpty());
        // The archived row has left the list and the selection with it, so the buttons that need a
        // selected customer are off.
        QVERIFY(!button("view_details_button")->isEnabled());

        QTest::mouseClick(button("toggle_archived_button"), Qt::LeftButton);
        QCOMPARE(button("toggle_archived_button")->text(), QStringLiteral("Show Active"));
        QCOMPARE(label("count_label"), QStringLiteral("1 archived customer"));
        QCOMPARE(cell(0, CustomerTableModel::STATUS), QStringLiteral("Archived"));
        click_row(QStringLiteral("Green Grocers"));
        QVERIFY(button("view_details_button")->isEnabled());
        // An archived customer can be viewed and restored but not edited.
        QVERIFY(!button("edit_button")->isEnabled());
        QCOMPARE(button("archive_button")->text(), QStringLiteral("Restore Customer"));

        spy_->answers = {true};
        QTest::mouseClick(button("archive_button"), Qt::LeftButton);
        // Messages 0 and 1 came from archiving, so the restore starts at index 2.
        QCOMPARE(spy_->messages[2].title, QStringLiteral("Restore Customer"));
        QCOMPARE(spy_->messages[2].text, QStringLiteral("Restore 'Green Grocers'?\n\nThis will make them active again."));
        QCOMPARE(spy_->messages[3].text, QStringLiteral("'Green Grocers' has been restored."));
        QCOMPARE(label("empty_title"), QStringLiteral("NO ARCHIVED CUSTOMERS"));
        QCOMPARE(label("empty_subtitle"), QStringLiteral("Customers you archive will appear here."));
        // With the row gone nothing is selected, and the button falls back to its archive text,
        // disabled, although the archived list is still shown.
        QCOMPARE(button("archive_button")->text(), QStringLiteral("Archive Customer"));
        QVERIFY(!button("archive_button")->isEnabled());
    }

    void a_customer_without_history_is_deleted_after_asking() {
        add_customer("Walk In");
        open_page();
        click_row(QStringLiteral("Walk In"));
        // Answered no first: nothing happens.
        QTest::mouseClick(button("archive_button"), Qt::LeftButton);
        QCOMPARE(spy_->titles(), QStringList{QStringLiteral("Delete Customer")});
        QCOMPARE(spy_->messages[0].text, QStringLiteral("Permanently delete 'Walk In'?\n\nThis cannot be undone."));
        QCOMPARE(count("SELECT COUNT(*) FROM customers"), 1);

        spy_->answers = {true};
        // No new click on the row: the selection has survived the refused question.
        QTest::mouseClick(button("archive_button"), Qt::LeftButton);
        QCOMPARE(spy_->titles().size(), 2); // the question, and no message after a delete
        QCOMPARE(count("SELECT COUNT(*) FROM customers"), 0);
        QVERIFY(listed_names().isEmpty());
        QCOMPARE(label("empty_title"), QStringLiteral("NO CUSTOMERS YET"));
    }

    // Three customers cover the cases: archived with an invoice, archived without one, and active.
    // Only the second may be deleted through the icon.
    void the_trash_refuses_a_customer_with_invoices() {
        const long long kept = add_customer("Green Grocers");
        add_invoice(kept, 100.0, "2026-05-01 10:00:00");
        cdb::db_archive_customer(kept);
        cdb::db_archive_customer(add_customer("Zed Gone"));
        add_customer("Active One");
        open_page();
        // Active rows carry no trash icon.
        QVERIFY(model().data(model().index(0, CustomerTableModel::ACTIONS), ui::widgets::ACTION_ICON_ROLE).isNull());
        QTest::mouseClick(button("toggle_archived_button"), Qt::LeftButton);
        // The clicks below rely on this order: row 0 has the invoice, row 1 has none.
        QCOMPARE(listed_names(), (QStringList{QStringLiteral("Green Grocers"), QStringLiteral("Zed Gone")}));
        for (int row = 0; row < 2; ++row) {
            QCOMPARE(model().data(model().index(row, CustomerTableModel::ACTIONS), ui::widgets::ACTION_ICON_ROLE)
                         .toString(),
                     QStringLiteral("trash"));
        }
        auto* table = page_->table();
        // Aimed at the icon itself, since a click elsewhere in the row selects it.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->action_center(0, CustomerTableModel::ACTIONS));
        // A customer with invoices is refused with a plain message; no question is asked first.
        QCOMPARE(spy_->titles(), QStringList{QStringLiteral("Cannot Delete")});
        QCOMPARE(spy_->messages[0].text,
                 QStringLiteral("'Green Grocers' has linked invoice history and cannot be\npermanently deleted.\n\n"
                                "You can restore the customer to make them active again."));
        QVERIFY(!table->selected_row().has_value()); // the icon does not select its row
        // All three are still stored, the active one included.
        QCOMPARE(count("SELECT COUNT(*) FROM customers"), 3);

        // Queued only now, because the refusal before it had no question to answer.
        spy_->answers = {true};
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->action_center(1, CustomerTableModel::ACTIONS));
        QCOMPARE(spy_->messages[1].title, QStringLiteral("Delete Permanently"));
        QCOMPARE(spy_->messages[1].text, QStringLiteral("Delete 'Zed Gone' permanently?\n\nThis action cannot be undone."));
        QCOMPARE(listed_names(), QStringList{QStringLiteral("Green Grocers")});
        QCOMPARE(count("SELECT COUNT(*) FROM customers"), 2);
    }

    void search_waits_for_typing_to_pause_and_clear_reloads_at_once() {
        add_customer("Corner Store", "01700-000000");
        add_customer("Green Grocers", "01800-000000", "green@example.com");
        open_page();
        QLineEdit* search = page_->table_panel()->search_entry();
        search->setFocus();
        // Sends single key events as typing does, so the delay of the search is part of the test.
        QTest::keyClicks(search, QStringLiteral("corn"));
        QCOMPARE(listed_names().size(), 2); // not yet
        QVERIFY(ui::testing::wait_until_settled(page_.get()));
        QCOMPARE(listed_names(), QStringList{QStringLiteral("Corner Store")});

        search->selectAll();
        // Replaces the selected "corn", so the new term is "nobody" alone.
        QTest::keyClicks(search, QStringLiteral("nobody"));
        QVERIFY(ui::testing::wait_until_settled(page_.get()));
        QVERIFY(page_->table_panel()->showing_empty());
        // A search without a match shows the same title as a shop with no customers, though two
        // are stored.
        QCOMPARE(label("empty_title"), QStringLiteral("NO CUSTOMERS YET"));

        QTest::mouseClick(button("clear_search_button"), Qt::LeftButton);
        // Compared without waiting: the click itself reloads the list.
        QCOMPARE(listed_names().size(), 2);
        QCOMPARE(label("count_label"), QStringLiteral("2 active customers"));
    }

    void figures_leave_voided_invoices_out() {
        const long long id = add_customer(BENGALI_NAME.toStdString(), "01700-000000", "", "pays monthly");
        add_invoice(id, 1000.0, "2026-05-10 09:00:00");
        add_invoice(id, 250.5, "2026-05-12 09:00:00");
        // The largest and newest of the three. If it were counted, the page would show 3 orders
        // and 10,250.50 instead of 2 and 1,250.50.
        add_invoice(id, 9000.0, "2026-05-20 09:00:00", true);
        open_page();
        QCOMPARE(cell(0, CustomerTableModel::ORDERS), QStringLiteral("2"));
        QCOMPARE(cell(0, CustomerTableModel::REVENUE), QStringLiteral("\u09f31,250.50"));

        // Built but not opened modally, so its labels can be read directly without a nested event
        // loop.
        ui::CustomerDetailsDialog dialog(page_.get(), id);
        QVERIFY(dialog.found());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Customer Details  \u2014  ") + BENGALI_NAME);
        QCOMPARE(dialog.size(), QSize(820, 610));
        const auto value = [&](const char* name) { return dialog.findChild<QLabel*>(QString::fromLatin1(name))->text(); };
        QCOMPARE(value("total_orders_value"), QStringLiteral("2"));
        QCOMPARE(value("lifetime_spend_value"), QStringLiteral("\u09f31,250.50"));
        // 1,250.50 over the two counted orders is 625.25.
        QCOMPARE(value("avg_order_value"), QStringLiteral("\u09f3625.25"));
        QCOMPARE(value("notes_value"), QStringLiteral("pays monthly"));
        // A field without a value shows a dash rather than an empty label.
        QCOMPARE(value("email_value"), QStringLiteral("\u2014"));
        // The voided invoice is still listed, first (newest), muted and tagged.
        const ui::CustomerHistoryModel* history = dialog.history_model();
        QCOMPARE(history->rowCount(), 3);
        // The number ends in 3 because the voided invoice was inserted third; it comes first
        // because its date is the latest.
        QCOMPARE(history->data(history->index(0, ui::CustomerHistoryModel::NUMBER), Qt::DisplayRole).toString(),
                 QStringLiteral("INV-20260101-3"));
        QVERIFY(history->data(history->index(0, ui::CustomerHistoryModel::TAG), ui::widgets::RAW_VALUE_ROLE).toBool());
        QVERIFY(!history->data(history->index(1, ui::CustomerHistoryModel::TAG), ui::widgets::RAW_VALUE_ROLE).toBool());
        QCOMPARE(history->data(history->index(0, ui::CustomerHistoryModel::TOTAL), Qt::ForegroundRole).value<QColor>(),
                 ui::theme::color(ui::theme::TEXT_MUTED));
        // This label exists only when a customer has no invoices at all.
        QVERIFY(dialog.findChild<QLabel*>(QStringLiteral("no_history_label")) == nullptr);
    }

    void the_list_reads_customers_as_rows_are_shown_and_skips_one_deleted_since() {
        add_customer("Corner Store", "01700-000000");
        const long long gone = add_customer("Green Grocers");
        cdb::db_archive_customer(add_customer("Old Shop"));
        // Used without a page: the model is given ids only and reads each customer when a row is
        // first asked for.
        CustomerTableModel list;
        // The archived customer is left out, so two ids remain.
        list.set_ids(cdb::db_find_customer_ids());
        QCOMPARE(list.rowCount(), 2);
        // Another program deletes a customer before its row is first shown.
        QVERIFY(cdb::db_delete_customer(gone));
        // The row stays in the list with a null customer and empty cells, so callers of customer()
        // have to check for null. Its id is still known, and the rows around it read as usual.
        QVERIFY(list.customer(1) == nullptr);
        QVERIFY(list.data(list.index(1, CustomerTableModel::NAME), Qt::DisplayRole).isNull());
        QCOMPARE(list.id(1), gone);
        QVERIFY(list.customer(0) != nullptr);
        QCOMPARE(list.data(list.index(0, CustomerTableModel::PHONE), Qt::DisplayRole).toString(),
                 QStringLiteral("01700-000000"));
    }

    void the_details_of_a_deleted_customer_show_nothing() {
        const long long id = add_customer("Short Lived");
        cdb::db_delete_customer(id);
        // No page is open here. The callback fails the test if the dialog ever offers to edit a
        // customer that does not exist.
        ui::CustomerDetailsDialog dialog(nullptr, id, [](long long) { QFAIL("no edit for a missing customer"); });
        QVERIFY(!dialog.found());
        QCOMPARE(dialog.exec(), static_cast<int>(QDialog::Rejected)); // returns at once
        dialog.show();
        QVERIFY(!dialog.isVisible());
        QVERIFY(dialog.findChildren<QPushButton*>().isEmpty());
    }

    void edit_from_the_details_dialog_closes_it_and_fills_the_form() {
        add_customer("Green Grocers", "01700-000000");
        open_page();
        // Carried out of the lambda because a failed QVERIFY in there returns from the lambda
        // only, and because it also shows that the dialog opened at all.
        bool had_edit = false;
        // Set up before the double click, which returns only after the dialog has closed.
        when_details_open([&](ui::CustomerDetailsDialog* dialog) {
            QPushButton* edit = dialog->findChild<QPushButton*>(QStringLiteral("edit_customer_button"));
            had_edit = edit != nullptr;
            QVERIFY(edit != nullptr);
            QTest::mouseClick(edit, Qt::LeftButton);
        });
        // A double click on the row opens the dialog.
        const QPoint where = page_->table()->cell_center(0, CustomerTableModel::PHONE);
        QTest::mouseDClick(page_->table()->viewport(), Qt::LeftButton, {}, where);
        QVERIFY(had_edit);
        // The edit button must close the dialog as well as fill the form; otherwise the modal wait
        // would go on.
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QCOMPARE(page_->editing_id(), std::optional<long long>(1));
        QCOMPARE(entry("name_entry")->text(), QStringLiteral("Green Grocers"));

        // Without a callback (an invoice's "View Customer") there is no edit button at all.
        ui::CustomerDetailsDialog plain(page_.get(), 1);
        QVERIFY(plain.findChild<QPushButton*>(QStringLiteral("edit_customer_button")) == nullptr);
        QVERIFY(plain.findChild<QPushButton*>(QStringLiteral("export_pdf_button")) != nullptr);
        QVERIFY(plain.findChild<QLabel*>(QStringLiteral("no_history_label")) != nullptr);
        // Nor for an archived customer.
        cdb::db_archive_customer(1);
        // A callback is passed this time, so it is the archived state alone that leaves the button
        // out.
        ui::CustomerDetailsDialog archived(page_.get(), 1, [](long long) {});
        QVERIFY(archived.findChild<QPushButton*>(QStringLiteral("edit_customer_button")) == nullptr);
        QCOMPARE(archived.findChild<QLabel*>(QStringLiteral("archived_tag"))->text(), QStringLiteral("  ARCHIVED"));
    }

    void list_csv_reads_back_with_bengali_names() {
        const long long id = add_customer(BENGALI_NAME.toStdString(), "01700-000000");
        add_invoice(id, 1250.0, "2026-05-10 09:00:00");
        // The comma in the name makes the file quote the field, and the capitals in the e-mail
        // must come back in lower case.
        add_customer("Corner, Store", "01900-000000", "Corner@Example.com");
        add_customer("Someone Else");
        open_page();
        // The list as shown: the search applies to the export.
        page_->table_panel()->set_search_term(QStringLiteral("0"));
        // Applies the term at once instead of waiting out the pause that follows typing.
        page_->reload();
        QCOMPARE(model().rowCount(), 2);

        const QString path = save_to(QStringLiteral("list.csv"));
        QTest::mouseClick(button("export_csv_button"), Qt::LeftButton);
        QCOMPARE(file_requests_.size(), std::size_t(1));
        QCOMPARE(file_requests_[0].title, QStringLiteral("Save Customer List CSV"));
        QCOMPARE(file_requests_[0].proposed_name, QStringLiteral("customers.csv"));
        QCOMPARE(file_requests_[0].filter, QStringLiteral("CSV Files (*.csv)"));
        QCOMPARE(spy_->titles(), QStringList{QStringLiteral("Export Complete")});
        QCOMPARE(spy_->messages[0].text, QStringLiteral("CSV saved:\n") + path);

        std::vector<csv::Record> records;
        csv::read_file(path.toStdString(), csv::Encoding::Utf8,
                       [&](csv::Record&& r) { records.push_back(std::move(r)); });
        // The header and the two customers that match the search.
        QCOMPARE(records.size(), std::size_t(3));
        // Amounts are written as bare numbers, 0.0 and not a formatted amount with the currency
        // symbol, so another program can read them.
        QCOMPARE(records[1], (csv::Record{"Corner, Store", "01900-000000", "corner@example.com", "", "0", "0.0", "Never", "Active"}));
        QCOMPARE(QString::fromStdString(records[2][0]), BENGALI_NAME);
        // Field 4 is the number of orders and field 5 the revenue.
        QCOMPARE(records[2][4], std::string("1"));
        QCOMPARE(records[2][5], std::string("1250.0"));
    }

    void list_pdf_reads_back_and_an_empty_list_asks_for_no_file() {
        add_customer(BENGALI_NAME.toStdString(), "01700-000000");
        open_page();
        const QString path = save_to(QStringLiteral("list.pdf"));
        QTest::mouseClick(button("export_pdf_button"), Qt::LeftButton);
        QCOMPARE(file_requests_.size(), std::size_t(1));
        QCOMPARE(file_requests_[0].title, QStringLiteral("Save Customer List PDF"));
        QCOMPARE(file_requests_[0].proposed_name, QStringLiteral("customers.pdf"));
        QCOMPARE(spy_->messages.at(0).text, QStringLiteral("PDF saved:\n") + path);
        const QString text = pdf_text(path);
        // Only the fixed start is compared, since the time of the export follows it.
        QVERIFY2(text.startsWith(QStringLiteral("Customer Report Generated: ")), qPrintable(text));
        QVERIFY2(text.contains(BENGALI_NAME + QStringLiteral(" 01700-000000 0 \u09f30.00 Active")), qPrintable(text));

        // The customer is active, so the archived list is empty.
        QTest::mouseClick(button("toggle_archived_button"), Qt::LeftButton);
        for (const char* name : {"export_csv_button", "export_pdf_button"}) {
            // The hook of save_to is still in place and would record a request, so the unchanged
            // count below shows that the check for an empty list comes before the file dialog.
            QTest::mouseClick(button(name), Qt::LeftButton);
            QCOMPARE(spy_->messages.back().title, QStringLiteral("No Data"));
            QCOMPARE(spy_->messages.back().text, QStringLiteral("No customers to export."));
        }
        QCOMPARE(file_requests_.size(), std::size_t(1));
    }

    void profile_pdf_is_saved_over_the_dialog() {
        // The two signs at the end are dropped from the proposed file name but kept in the heading
        // of the PDF.
        const long long id = add_customer(BENGALI_NAME.toStdString() + "?!");
        // A single voided invoice leaves no counted orders, so the average has nothing to divide
        // by and must read as 0.00.
        add_invoice(id, 80.0, "2026-05-10 09:00:00", true);
        open_page();
        ui::CustomerDetailsDialog dialog(page_.get(), id);
        const QString path = save_to(QStringLiteral("profile.pdf"));
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("export_pdf_button")), Qt::LeftButton);
        QCOMPARE(file_requests_.size(), std::size_t(1));
        QCOMPARE(file_requests_[0].title, QStringLiteral("Save Customer Detail PDF"));
        QCOMPARE(file_requests_[0].proposed_name, QStringLiteral("Customer_") + BENGALI_NAME + QStringLiteral(".pdf"));
        QCOMPARE(spy_->titles(), QStringList{QStringLiteral("Export Complete")});
        const QString text = pdf_text(path);
        QVERIFY2(text.startsWith(QStringLiteral("Customer Profile: ") + BENGALI_NAME + QStringLiteral("?!")),
                 qPrintable(text));
        // A voided invoice is still listed in the profile, marked as such.
        QVERIFY2(text.contains(QStringLiteral("INV-20260101-1 (VOID)")), qPrintable(text));
        // Orders, lifetime spend, average order and last purchase, in that order, none of them
        // touched by the voided invoice.
        QVERIFY2(text.contains(QStringLiteral("0 \u09f30.00 \u09f30.00 Never")), qPrintable(text));
    }

    // The page's width in the window the program opens on a 1600 pixel wide screen.
    void columns_fit_the_default_window_data() {
        QTest::addColumn<int>("width");
        // The page's width in the window the program opens: 1400 px, and
        // 0.9 of a 1366 and of a 1280 px screen, less the sidebar.
        QTest::newRow("1400 px window") << 1180;
        // 0.9 of 1366 is 1229, less 220 for the sidebar is 1009. In the same way 1280 gives 1152
        // and then 932.
        QTest::newRow("1366 px screen") << 1009;
        QTest::newRow("1280 px screen") << 932;
    }

    void columns_fit_the_default_window() {
        QFETCH(int, width);
        // Name, phone and e-mail are all too long for their columns at each of the widths.
        add_customer("A Very Long Customer Name Indeed", "+880 1700 000000", "someone.with.long@example.com");
        // Enough rows for the rows' scrollbar, which narrows the viewport.
        for (int i = 0; i < 30; ++i) {
            // The checks on row 0 need the long-named customer there, so the filler names must not
            // sort before it.
            add_customer("Zed " + std::to_string(i));
        }
        open_page();
        // Set after opening, so the columns have to adapt to a resize and not just to the first
        // layout.
        page_->resize(width, 700);
        // Confirms the setup: without the vertical scrollbar the viewport would be wider and the
        // fit easier than intended.
        QVERIFY(page_->table()->verticalScrollBar()->isVisible());
        QVERIFY(ui::testing::wait_until_settled(page_.get()));
        // The view updates its scroll range a turn of the event loop after the columns change.
        QTRY_COMPARE(page_->table()->horizontalScrollBar()->maximum(), 0);
        const std::vector<int> widths = page_->table()->column_widths();
        // The table's own font, so that the text is measured as the table draws it.
        const QFontMetrics metrics(page_->table()->look().font);
        for (const int column : {int(CustomerTableModel::ORDERS), int(CustomerTableModel::REVENUE),
                                 int(CustomerTableModel::STATUS)}) {
            // Numbers and status are never to be cut: the whole text has to fit its column.
            QVERIFY(metrics.horizontalAdvance(cell(0, column)) <= widths[static_cast<std::size_t>(column)]);
        }
        // The last column (the trash icon's) ends inside the view.
        const int last = int(widths.size()) - 1;
        // QRect::right() is the last pixel inside the cell, at most width - 1 when it fits, hence
        // the strict comparison.
        QVERIFY(page_->table()->visualRect(page_->table()->model()->index(0, last)).right() <
                page_->table()->viewport()->width());
        // Shortened as the columns allow.
        QCOMPARE(cell(0, CustomerTableModel::NAME), QStringLiteral("A Very Long Cus..."));
        // The same three texts are expected at every width tested: 15, 9 and 12 characters are
        // kept before the dots.
        QCOMPARE(cell(0, CustomerTableModel::PHONE), QStringLiteral("+880 1700..."));
        QCOMPARE(cell(0, CustomerTableModel::EMAIL), QStringLiteral("someone.with..."));
    }
};

// The moc file is included after this because the Q_OBJECT class is defined in a .cpp; the test
// runner finds the private slots through it.
TALLYROOK_UI_TEST_MAIN(TestCustomersPage)
#include "tst_customers_page.moc"
