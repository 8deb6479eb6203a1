#pragma once

// Shared set-up of the QtTest programs: a private runtime folder for Qt, a
// fresh data folder per test case, and the program's own application object
// (fonts, style, the guard around event callbacks).

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "shell/application.h"
#include "shell/dialogs.h"
#include "shell/theme.h"
#include "storage/applog.h"
#include "storage/paths.h"

namespace tallyrook::ui::testing {

// A data folder of its own for one test case, with the log writing into it.
class DataDir {
public:
    explicit DataDir(bool with_log = false) : with_log_(with_log) {
        core::paths::set_data_dir(std::filesystem::path(dir_.path().toStdString()));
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
    }
    QString path() const { return dir_.path(); }
    QString log_text() const {
        QFile file(dir_.path() + QStringLiteral("/logs/app.log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    QTemporaryDir dir_;
    bool with_log_;
};

inline void prepare_environment() {
    // Qt wants a private runtime folder; the offscreen platform complains without one.
    static QTemporaryDir runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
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
