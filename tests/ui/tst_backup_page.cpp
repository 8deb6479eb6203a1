/*
 * Tests the Backup page by clicking its real buttons and rows, then looking at the dialogs, the
 * file list and the database. Each test gets a fresh data folder; hooks stand in for message
 * dialogs, the file dialog and the closing of the program, so nothing waits for a person and the
 * test process survives a restore. Restores start from a backup with one product and a live
 * database with two, so the product count tells which is in place. The last test starts this
 * program again as a child, which ends for real.
 */
#include <QAbstractItemModelTester>
#include <QDialog>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

#include <deque>
#include <filesystem>
#include <memory>

#include "documents/backup_manager.h"
#include "pages/backup_page.h"
#include "platform/launch.h"
#include "records/products.h"
#include "shell/dialogs.h"
#include "shell/main_window.h"
#include "storage/paths.h"
#include "ui_test_support.h"
#include "widgets/file_dialogs.h"
#include "widgets/row_table.h"
#include "widgets/table_panel.h"

namespace fs = std::filesystem;
namespace ui = tallyrook::ui;
namespace dialogs = tallyrook::ui::dialogs;
namespace file_dialogs = tallyrook::ui::file_dialogs;
namespace backup = tallyrook::core::backup;
namespace products = tallyrook::core::products;
namespace paths = tallyrook::core::paths;

namespace {

// The child run of this program: the environment variable names the case.
const char* CHILD_CASE = "TALLYROOK_BACKUP_PAGE_CHILD";

struct Message {
    QString title;
    QString text;
    dialogs::Kind kind;
};

// Writes down every message dialog and answers it: questions from the queue
// (no when it is empty), the others with OK.
class MessageSpy {
public:
    // The hook captures `this`, so the object must stay where it is: copying is deleted and the
    // destructor takes the hook away.
    MessageSpy() {
        dialogs::set_open_hook([this](QDialog* d) {
            auto* m = qobject_cast<dialogs::MessageDialog*>(d);
            QVERIFY(m != nullptr);
            messages.push_back({m->title(), m->message(), m->kind()});
            int answer = 1;
            // Button 0 is the "no" of a question; a message that lacks it has only button 1 to
            // press. With answers = {true}, a question takes yes and empties the queue, and an
            // error message after it is closed with OK without touching the queue.
            if (m->button_for(0) != nullptr) {
                answer = !answers.empty() && answers.front() ? 1 : 0;
                if (!answers.empty()) {
                    answers.pop_front();
                }
            }
            // Called after the message is stored and before the click, so a test can look at the
            // state while the dialog is still open.
            if (on_message) {
                on_message(messages.back());
            }
            QTest::mouseClick(m->button_for(answer), Qt::LeftButton);
        });
    }
    ~MessageSpy() { dialogs::set_open_hook({}); }
    MessageSpy(const MessageSpy&) = delete;
    MessageSpy& operator=(const MessageSpy&) = delete;

    std::vector<Message> messages;
    std::deque<bool> answers;
    std::function<void(const Message&)> on_message;
};

long long product_count() {
    return static_cast<long long>(products::db_get_active_products().size());
}

std::vector<std::string> safety_copies() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(paths::backups_dir())) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("auto_backup_before_restore_")) {
            names.push_back(name);
        }
    }
    return names;
}

// A backup holding one product "Kept", renamed to an older name and dated
// `age` in the past, so that a new backup cannot share its name; then a
// second product is added to the live database.
fs::path seed_backup_and_change(std::chrono::hours age = std::chrono::hours(24 * 400)) {
    // This product goes in before the backup, the other after it, so the two databases differ by
    // one row.
    products::db_add_product({"Kept", std::nullopt, 1.0, 2.0, 3});
    const auto [ok, message] = backup::create_backup();
    // This helper returns a value, so QVERIFY, which uses a plain return, cannot be used here;
    // qFatal ends the run.
    if (!ok) {
        qFatal("%s", message.c_str());
    }
    const fs::path made = backup::get_backup_list().front().path;
    const fs::path old = made.parent_path() / "inventory_backup_20250101_080000.db";
    fs::rename(made, old);
    fs::last_write_time(old, fs::file_time_type::clock::now() - age);
    products::db_add_product({"Added later", std::nullopt, 1.0, 2.0, 3});
    return old;
}

void write_text(const fs::path& path, const char* text) {
    QFile file(QString::fromStdString(path.string()));
    file.open(QIODevice::WriteOnly);
    file.write(text);
}

// The child: the real main window on the data folder the parent prepared,
// the Backup page, a click on the first backup and on "Restore Backup",
// both dialogs answered yes / OK; its exit status is the event loop's.
int run_restore_child(int argc, char** argv) {
    tallyrook::ui::testing::prepare_environment();
    ui::Application app(argc, argv);
    // Button 1 is yes in the question and OK in the success message.
    dialogs::set_open_hook([](QDialog* d) {
        auto* m = qobject_cast<dialogs::MessageDialog*>(d);
        QTest::mouseClick(m->button_for(1), Qt::LeftButton);
    });
    ui::App window;
    window.show();
    window.show_section(QStringLiteral("Backup"));
    auto* page = qobject_cast<ui::BackupPage*>(window.current_page());
    // Codes 3 and 4 stand for a missing page and a window still open; the parent accepts only 0.
    if (page == nullptr) {
        return 3;
    }
    // Queued until exec() runs: a quit asked for before the event loop has started would have no
    // effect, and the child would never end.
    QTimer::singleShot(0, page, [page] {
        ui::widgets::RowTableView* table = page->table_panel()->table();
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->cell_center(0, 0));
        page->findChild<QPushButton*>(QStringLiteral("restore_backup_button"))->click();
    });
    const int status = app.exec();
    // Reached only when the event loop has ended: the window must be gone.
    return window.isVisible() ? 4 : status;
}

} // namespace

// Each private slot except init() and cleanup() is a test of its own; Qt Test runs those two
// around it. As the class with Q_OBJECT stands in a .cpp file, the moc output has to be included
// at the end.
class TestBackupPage : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ui::testing::DataDir> data_;
    std::unique_ptr<ui::BackupPage> page_;
    std::unique_ptr<MessageSpy> spy_;
    std::unique_ptr<QAbstractItemModelTester> tester_;
    // The requests made for a file dialog, and below them the answer given; an empty answer stands
    // for Cancel.
    std::vector<file_dialogs::FileRequest> file_requests_;
    QString file_answer_;
    int closes_ = 0;

    // Not part of init(), since tests that need backups write them first and the page must find
    // them when it is built.
    void open_page() {
        page_ = std::make_unique<ui::BackupPage>();
        page_->resize(1100, 700);
        dialogs::set_main_window(page_.get());
        page_->show();
        QVERIFY(QTest::qWaitForWindowExposed(page_.get()));
        // Watches the page's model for the rest of the test and reports a breach of the item model
        // rules as a failure. The tester wants a non-const pointer, hence the cast.
        tester_ = std::make_unique<QAbstractItemModelTester>(
            const_cast<ui::BackupTableModel*>(page_->model()), QAbstractItemModelTester::FailureReportingMode::QtTest);
    }
    QPushButton* button(const char* name) const {
        return page_->findChild<QPushButton*>(QString::fromLatin1(name));
    }
    void click_row(int row) {
        ui::widgets::RowTableView* table = page_->table_panel()->table();
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->cell_center(row, 0));
    }
    QString filename(int row) const {
        return page_->model()->index(row, ui::BackupTableModel::FILENAME).data().toString();
    }

private Q_SLOTS:
    // Runs before each test: the folder comes first, because the page and the helpers work in it,
    // and the hooks are in place before a page exists.
    void init() {
        data_ = std::make_unique<ui::testing::DataDir>();
        spy_ = std::make_unique<MessageSpy>();
        file_requests_.clear();
        file_answer_.clear();
        file_dialogs::set_hook([this](const file_dialogs::FileRequest& r) {
            file_requests_.push_back(r);
            return file_answer_;
        });
        closes_ = 0;
        ui::BackupPage::set_program_closer([this] { ++closes_; });
    }
    void cleanup() {
        // The reverse order: the tester lets go of the model before the page goes, the page goes
        // before the hooks it may call, and the folder goes last.
        tester_.reset();
        page_.reset();
        spy_.reset();
        file_dialogs::set_hook({});
        ui::BackupPage::set_program_closer({});
        dialogs::set_main_window(nullptr);
        data_.reset();
    }

    void empty_folder_shows_the_empty_text_and_restore_asks_for_a_file() {
        open_page();
        QVERIFY(page_->table_panel()->showing_empty());
        const QWidget* empty = page_->table_panel()->empty_state();
        QStringList texts;
        for (const QLabel* label : empty->findChildren<QLabel*>()) {
            texts << label->text();
        }
        QVERIFY(texts.contains(QStringLiteral("No backups found.")));
        QVERIFY(texts.contains(QStringLiteral("Click 'Create Backup' to make your first backup.")));

        // Cancelling the file dialog ends it: no question, nothing restored.
        button("restore_backup_button")->click();
        // Nothing was selected, so the page had to ask for a file; file_answer_ is empty, which
        // counts as Cancel.
        QCOMPARE(file_requests_.size(), std::size_t(1));
        const auto& request = file_requests_.front();
        QVERIFY(!request.save);
        QCOMPARE(request.title, QStringLiteral("Select Backup File to Restore"));
        QCOMPARE(request.filter, QStringLiteral("SQLite Database (*.db);;All Files (*)"));
        QCOMPARE(request.directory, QString::fromStdString(paths::backups_dir().string()));
        QVERIFY(spy_->messages.empty());
        QCOMPARE(closes_, 0);
    }

    void created_backup_is_listed_first_and_clears_the_selection() {
        seed_backup_and_change();
        open_page();
        QCOMPARE(page_->model()->rowCount(), 1);
        click_row(0);
        QVERIFY(page_->selected_path().has_value());

        button("create_backup_button")->click();
        QCOMPARE(spy_->messages.size(), std::size_t(1));
        QCOMPARE(spy_->messages[0].title, QStringLiteral("Backup Created"));
        QVERIFY(spy_->messages[0].text.startsWith(QStringLiteral("Backup created successfully:\ninventory_backup_")));
        QCOMPARE(page_->model()->rowCount(), 2);
        // The text after the first line break is the bare file name, which must be the one in the
        // top row.
        QCOMPARE(filename(0), spy_->messages[0].text.section(QLatin1Char('\n'), 1));
        QCOMPARE(filename(1), QStringLiteral("inventory_backup_20250101_080000.db"));
        QVERIFY(!page_->selected_path().has_value());
        QVERIFY(!page_->table_panel()->table()->selected_row().has_value());
        QVERIFY(!page_->table_panel()->showing_empty());

        // The column titles stand over their cells: the file name column
        // takes all the spare width, in the header and in the rows alike.
        ui::widgets::RowTableView* table = page_->table_panel()->table();
        const QList<QWidget*> titles = page_->table_panel()->header()->labels();
        QCOMPARE(titles.size(), 3);
        for (int column = 1; column < 3; ++column) {
            // Both steps count from the start of the first column's text. With a padding of 12, a
            // first cell at 0 and a second at 700, cell_step is 688, the same as between titles at
            // 12 and 700.
            const int title_step = titles[column]->mapTo(page_.get(), QPoint()).x() -
                                   titles[0]->mapTo(page_.get(), QPoint()).x();
            // The first cell's text starts after the row's inset, as its title does.
            const int cell_step = table->visualRect(page_->model()->index(0, column)).x() -
                                  table->visualRect(page_->model()->index(0, 0)).x() - table->look().padding;
            // Within a few pixels: the bar and the rows round the spare width
            // apart; a column that shares it out wrongly is hundreds off.
            QVERIFY2(std::abs(title_step - cell_step) <= 6,
                     qPrintable(QStringLiteral("%1 vs %2").arg(title_step).arg(cell_step)));
        }
    }

    void a_selected_backup_skips_the_file_dialog_and_no_changes_nothing() {
        const fs::path old = seed_backup_and_change();
        open_page();
        click_row(0);
        QCOMPARE(*page_->selected_path(), old);

        spy_->answers = {false};
        button("restore_backup_button")->click();
        QVERIFY(file_requests_.empty());
        QCOMPARE(spy_->messages.size(), std::size_t(1));
        const Message& question = spy_->messages[0];
        QCOMPARE(question.title, QStringLiteral("Confirm Restore"));
        QCOMPARE(question.kind, dialogs::Kind::Warning);
        QCOMPARE(question.text, QStringLiteral("This will replace the current database.\n\nBackup file:\n%1\n\n"
                                               "Are you sure you want to continue?")
                                    .arg(QString::fromStdString(old.string())));
        // Two products mean the live database is still the one with "Added later"; no safety copy
        // means the restore was not even begun.
        QCOMPARE(product_count(), 2LL);
        QVERIFY(safety_copies().empty());
        QCOMPARE(closes_, 0);
    }

    void a_refused_restore_reports_and_keeps_the_program_open() {
        seed_backup_and_change();
        // A text file named like a backup: listed, selectable, not a database.
        const fs::path bogus = paths::backups_dir() / "inventory_backup_29990101_000000.db";
        // Newest by time and by name, so it heads the list under either order.
        write_text(bogus, "this is not a database");
        open_page();
        QCOMPARE(filename(0), QStringLiteral("inventory_backup_29990101_000000.db"));
        click_row(0);

        spy_->answers = {true};
        button("restore_backup_button")->click();
        QCOMPARE(spy_->messages.size(), std::size_t(2));
        QCOMPARE(spy_->messages[1].title, QStringLiteral("Restore Failed"));
        QCOMPARE(spy_->messages[1].kind, dialogs::Kind::Error);
        QCOMPARE(spy_->messages[1].text,
                 QStringLiteral("Invalid backup file.\nThe selected file is not a valid SQLite database."));
        QCOMPARE(closes_, 0);
        QVERIFY(page_->isVisible());
        // The failed restore must leave the selection as it was, unlike creating a backup, which
        // clears it.
        QCOMPARE(*page_->selected_path(), bogus);
        QCOMPARE(page_->table_panel()->table()->selected_row(), std::optional<int>(0));
        QCOMPARE(product_count(), 2LL);
        QVERIFY(safety_copies().empty());
    }

    void a_chosen_file_is_restored_then_the_program_closes() {
        const fs::path old = seed_backup_and_change();
        // Outside the backups folder, as a file brought from elsewhere.
        const fs::path elsewhere = fs::path(data_->path().toStdString()) / "from_usb.db";
        fs::copy_file(old, elsewhere);
        open_page();
        file_answer_ = QString::fromStdString(elsewhere.string());
        // The page has no selection, so it takes the path from the file hook; the yes goes to the
        // confirmation, and the success message needs no answer from the queue.
        spy_->answers = {true};
        // The program is asked to close only once the success message is gone.
        int closes_while_open = -1;
        spy_->on_message = [&](const Message& m) {
            if (m.title == QStringLiteral("Restore Successful")) {
                closes_while_open = closes_;
            }
        };
        button("restore_backup_button")->click();

        QCOMPARE(spy_->messages.size(), std::size_t(2));
        const auto copies = safety_copies();
        QCOMPARE(copies.size(), std::size_t(1));
        QCOMPARE(spy_->messages[1].title, QStringLiteral("Restore Successful"));
        QCOMPARE(spy_->messages[1].text,
                 QStringLiteral("Restore successful.\n\nA safety backup of the previous database was saved as:\n%1"
                                "\n\nThe application will now close.\n"
                                "Please reopen it to continue using the restored database.")
                     .arg(QString::fromStdString(copies.front())));
        // 0 and not -1: the success message did appear, and the closer had not been called while
        // it was open.
        QCOMPARE(closes_while_open, 0);
        QCOMPARE(closes_, 1);
        QCOMPARE(product_count(), 1LL);
    }

    void open_backup_folder_goes_to_the_file_manager() {
        open_page();
        // Static, so that the lambda can reach it without a capture; it outlives the call, hence
        // the clear().
        static std::vector<fs::path> opened;
        opened.clear();
        tallyrook::core::platform::set_folder_opener_for_testing([](const fs::path& p) { opened.push_back(p); });
        button("open_folder_button")->click();
        QCOMPARE(opened, std::vector<fs::path>{paths::backups_dir()});
        QVERIFY(spy_->messages.empty());

        tallyrook::core::platform::set_folder_opener_for_testing(
            [](const fs::path&) { throw std::runtime_error("xdg-open: not found"); });
        button("open_folder_button")->click();
        // Put back before the checks, since a failing QCOMPARE returns at once and would leave the
        // throwing opener for later tests.
        tallyrook::core::platform::set_folder_opener_for_testing(nullptr);
        QCOMPARE(spy_->messages.size(), std::size_t(1));
        QCOMPARE(spy_->messages[0].title, QStringLiteral("Error"));
        QCOMPARE(spy_->messages[0].text, QStringLiteral("Could not open folder:\nxdg-open: not found"));
    }

    // The whole program: a restore from the page ends it with status 0,
    // leaving exactly one safety copy and the restored database.
    void restore_ends_the_program_with_status_zero() {
        const fs::path old = seed_backup_and_change();
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // main() looks at this variable and takes the child's path instead of running the tests
        // again.
        env.insert(QString::fromLatin1(CHILD_CASE), QStringLiteral("restore"));
        env.insert(QStringLiteral("TALLYROOK_DATA_DIR"), data_->path());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QVERIFY2(child.exitCode() == 0, child.readAllStandardError().constData());
        // Read from the shared folder after the child has ended, so these check what it left on
        // disk.
        QCOMPARE(safety_copies().size(), std::size_t(1));
        QCOMPARE(product_count(), 1LL);
        // Restoring copies the backup and does not use it up.
        QVERIFY(fs::exists(old));
    }
};

int main(int argc, char** argv) {
    // Checked before anything else, since the child creates its own Application and a process can
    // have only one.
    if (qEnvironmentVariable(CHILD_CASE) == QStringLiteral("restore")) {
        return run_restore_child(argc, argv);
    }
    tallyrook::ui::testing::prepare_environment();
    tallyrook::ui::Application app(argc, argv);
    TestBackupPage tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_backup_page.moc"
