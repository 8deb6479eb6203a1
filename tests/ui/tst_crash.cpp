/*
 * Throws from timers, from a page factory and at start-up, and checks that each error ends in the
 * log and a dialog while the program stays usable. The dialogs are modal and block the code that
 * raised them, so a CrashWatcher polls from a timer, which also fires in the dialog's own event
 * loop, notes the text and closes the box. A watcher must therefore exist before the error is
 * raised. Each test gets a new data directory, so the log holds its own errors only.
 */
#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <stdexcept>

#include "shell/application.h"
#include "shell/main_window.h"
#include "ui_test_support.h"

using tallyrook::ui::App;
using tallyrook::ui::Page;
using tallyrook::ui::PageContext;
using tallyrook::ui::testing::DataDir;
namespace ui = tallyrook::ui;

namespace {

// Watches for crash dialogs while they wait; counts them, can raise a second
// error while one is open, and then closes it.
class CrashWatcher : public QObject {
public:
    explicit CrashWatcher(bool raise_second) : raise_second_(raise_second) {
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, [this] { look(); });
        timer_.start();
    }
    int shown = 0;
    QString title;
    QString text;

private:
    void look() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || box->objectName() != QLatin1String("crash_dialog")) {
            return;
        }
        // The same box is seen on several ticks but counted once. The QPointer turns null when a
        // box is deleted, so a later one at the same address still counts as new.
        if (box != current_) {
            current_ = box;
            ++shown;
            title = box->windowTitle();
            text = box->text();
            if (raise_second_) {
                // Cleared first, so that a later tick closes the box. Returning without closing it
                // lets the second error arrive while the first dialog is open.
                raise_second_ = false;
                // A second error while the first dialog is still open.
                QTimer::singleShot(0, this, [] { throw std::logic_error("second failure"); });
                return;
            }
        }
        box->close();
    }

    QTimer timer_;
    QPointer<QMessageBox> current_;
    bool raise_second_;
};

} // namespace

class TestCrash : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { data_ = std::make_unique<DataDir>(true); }
    void cleanup() { data_.reset(); }

    void two_errors_show_one_dialog_and_the_program_goes_on() {
        CrashWatcher watcher(true);
        QTimer::singleShot(0, this, [] { throw std::runtime_error("first failure"); });
        QTRY_COMPARE(watcher.shown, 1);
        QTRY_VERIFY(!ui::crash_dialog_open());
        // Still one after the dialog has closed: the second error reached the log, as checked
        // below, but opened no dialog of its own.
        QCOMPARE(watcher.shown, 1);
        QCOMPARE(watcher.title, QStringLiteral("Tallyrook \u2014 Unexpected Error"));
        QCOMPARE(watcher.text, ui::friendly_text());
        QVERIFY(watcher.text.contains(data_->path() + "/logs"));
        // The dialog names the log folder and keeps technical detail out of its text.
        QVERIFY(!watcher.text.contains("Stack"));

        const QString log = data_->log_text();
        QCOMPARE(log.count("ERROR   tallyrook: Unhandled exception in UI callback"), 2);
        QVERIFY(log.contains("std::runtime_error: first failure"));
        QVERIFY(log.contains("std::logic_error: second failure"));

        // The event loop still runs, and a later error shows a new dialog.
        QTimer::singleShot(0, this, [] { throw std::runtime_error("third failure"); });
        QTRY_COMPARE(watcher.shown, 2);
    }

    void a_page_that_fails_to_build_leaves_the_window_usable() {
        CrashWatcher watcher(false);
        App window;
        window.set_page_factory(
            "Customers", [](const PageContext&) -> Page* { throw std::runtime_error("customers table is missing"); });
        window.show();
        QTest::mouseClick(window.findChild<QAbstractButton*>("nav_Customers"), Qt::LeftButton);
        // No waiting needed: the click returns only after the watcher has closed the modal dialog.
        QCOMPARE(watcher.shown, 1);
        QVERIFY(window.current_page() == nullptr);
        QVERIFY(data_->log_text().contains("customers table is missing"));
        QTest::mouseClick(window.findChild<QAbstractButton*>("nav_Products"), Qt::LeftButton);
        QCOMPARE(window.current_section(), QStringLiteral("Products"));
        QVERIFY(window.current_page() != nullptr);
    }

    void a_fatal_start_up_error_is_critical() {
        CrashWatcher watcher(false);
        // The error is passed as an exception_ptr, so nothing is thrown in the test itself.
        ui::handle_fatal_startup_error(std::make_exception_ptr(std::runtime_error("database is locked")));
        QCOMPARE(watcher.shown, 1);
        const QString log = data_->log_text();
        QVERIFY(log.contains("CRITICAL tallyrook: Fatal startup error"));
        QVERIFY(log.contains("database is locked"));
    }

private:
    std::unique_ptr<DataDir> data_;
};

TALLYROOK_UI_TEST_MAIN(TestCrash)
#include "tst_crash.moc"
