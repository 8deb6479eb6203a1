#pragma once

// Shared set-up of the QtTest programs: a private runtime folder for Qt, a
// fresh data folder per test case, and the program's own application object
// (fonts, style, the guard around event callbacks).

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

#include "shell/application.h"
#include "shell/dialogs.h"
#include "shell/theme.h"
#include "storage/applog.h"
#include "storage/paths.h"

namespace tallyrook::ui::testing {

// A folder of its own for one test case, removed afterwards: the data folder,
// with the log writing into it, and beside it the system temporary folder
// (TMPDIR) while the case runs, so temporary invoices and exports go with it.
class DataDir {
public:
    explicit DataDir(bool with_log = false) : with_log_(with_log) {
        QDir(root_.path()).mkpath(QStringLiteral("data"));
        QDir(root_.path()).mkpath(QStringLiteral("tmp"));
        old_tmpdir_ = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(root_.path() + QStringLiteral("/tmp")));
        core::paths::set_data_dir(std::filesystem::path(path().toStdString()));
        if (with_log_) {
            core::applog::setup(
                {.console_mirror = false, .capture_stdio = false, .install_handlers = false, .banner = false});
        }
    }
    ~DataDir() {
        if (with_log_) {
            core::applog::shutdown();
        }
        core::paths::set_data_dir(std::nullopt);
        dialogs::set_next_answer(std::nullopt);
        dialogs::set_open_hook({});
        old_tmpdir_.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", old_tmpdir_);
    }
    DataDir(const DataDir&) = delete;
    DataDir& operator=(const DataDir&) = delete;

    // The data folder.
    QString path() const { return root_.path() + QStringLiteral("/data"); }
    QString log_text() const {
        QFile file(path() + QStringLiteral("/logs/app.log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    QTemporaryDir root_;
    QByteArray old_tmpdir_;
    bool with_log_;
};

// How many QTimer objects of `root` and its descendants are running. The
// program keeps its deferred work (debounces, delays, batched building) on
// timers owned by the widget that does it, so once none runs, nothing that
// widget scheduled can happen any more.
inline int running_timers(const QObject* root) {
    int running = 0;
    for (const QTimer* timer : root->findChildren<QTimer*>()) {
        running += timer->isActive() ? 1 : 0;
    }
    return running;
}

// Runs the event loop until nothing under `root` has a timer running: what a
// test checks afterwards is final, not merely true after some pause.
[[nodiscard]] inline bool wait_until_settled(const QObject* root, int timeout_ms = 5000) {
    return QTest::qWaitFor([root] { return running_timers(root) == 0; }, timeout_ms);
}

// Runs the event loop until a single-shot timer of `ms` started now has fired.
// Timers fire in the order they fall due, so by then every timer due within
// `ms`, wherever it lives, has had its turn: a test that shows something did
// not happen waits on that event, not on a pause it hopes is long enough.
[[nodiscard]] inline bool run_timers_due_within(int ms) {
    bool fired = false;
    QTimer::singleShot(ms, Qt::PreciseTimer, [&fired] { fired = true; });
    return QTest::qWaitFor([&fired] { return fired; }, ms + 5000);
}

inline void prepare_environment() {
    // Qt wants a private runtime folder; the offscreen platform complains without one.
    static QTemporaryDir runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    }
    // Never the machine's display: the same offscreen screen everywhere.
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

} // namespace tallyrook::ui::testing

#define TALLYROOK_UI_TEST_MAIN(TestClass)                                                                              \
    int main(int argc, char** argv) {                                                                                  \
        tallyrook::ui::testing::prepare_environment();                                                                 \
        tallyrook::ui::Application app(argc, argv);                                                                    \
        TestClass tc;                                                                                                  \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }
