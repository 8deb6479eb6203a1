/*
 * Sets up the Qt application object and sends errors and Qt's own messages to the log, with a
 * crash box for the errors. An exception caught in notify goes through handle_ui_exception to the
 * log and then to show_crash_dialog; a fatal startup error takes the same path at a higher level.
 * The box is a Qt one where possible and a system one otherwise. A flag guarded by a mutex makes a
 * second call return while the first box is open.
 */
#include "shell/application.h"

#include <mutex>

#include <QMessageBox>
#include <QStyleFactory>
#include <QThread>

#include "shell/style.h"
#include "storage/app_info.h"
#include "storage/applog.h"
#include "storage/paths.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tallyrook::ui {

namespace {

const char* const LOGGER = "tallyrook";

std::mutex g_crash_lock;
bool g_crash_open = false;

// The crash dialog's flag is cleared however the dialog ends.
struct OpenFlag {
    ~OpenFlag() {
        std::lock_guard lock(g_crash_lock);
        g_crash_open = false;
    }
};

bool show_qt_box(const QString& title, const QString& text) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // Widgets may be used only on the application's thread, and the cast gives null without a
    // QApplication. Returning false sends the caller on to the system box.
    if (app == nullptr || QThread::currentThread() != app->thread()) {
        return false;
    }
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok);
    box.setObjectName(QStringLiteral("crash_dialog"));
    // exec runs a nested event loop, so further errors can arrive while the box is open;
    // g_crash_open turns them away.
    box.exec();
    return true;
}

void show_system_box(const QString& title, const QString& text) {
#ifdef _WIN32
    // MB_ICONERROR (16), no owner window.
    MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(text.utf16()),
                reinterpret_cast<const wchar_t*>(title.utf16()), MB_ICONERROR);
#else
    core::applog::original_stderr() << title.toStdString() << "\n" << text.toStdString() << std::endl;
#endif
}

void route_qt_message(QtMsgType type, const QMessageLogContext&, const QString& message) {
    using core::applog::Level;
    Level level = Level::Info;
    switch (type) {
    case QtDebugMsg:
        level = Level::Debug;
        break;
    case QtInfoMsg:
        break;
    case QtWarningMsg:
        level = Level::Warning;
        break;
    case QtCriticalMsg:
        level = Level::Error;
        break;
    case QtFatalMsg:
        level = Level::Critical;
        break;
    }
    core::applog::log("console", level, message.toStdString());
}

} // namespace

Application::Application(int& argc, char** argv, const std::function<void()>& before_fonts) : QApplication(argc, argv) {
    setApplicationName(QString::fromUtf8(core::APP_NAME));
    setApplicationVersion(QString::fromUtf8(core::APP_VERSION));
    setDesktopFileName(QStringLiteral("tallyrook"));
    // One style on every system, so the palette of both modes looks the same everywhere.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        setStyle(style::make_app_style(fusion));
    }
    if (before_fonts) {
        before_fonts();
    }
    style::install_fonts();
    core::applog::set_crash_dialog_hook(&show_crash_dialog);
}

Application::~Application() {
    // The hook is withdrawn while the QApplication base still exists, as the Qt box depends on it.
    core::applog::set_crash_dialog_hook(nullptr);
}

void route_qt_messages_to_log() {
    qInstallMessageHandler(&route_qt_message);
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        // Exceptions must not pass through Qt's event loop, so they end here; false reports the
        // event as not handled.
        handle_ui_exception(std::current_exception());
        return false;
    }
}

QString crash_title() {
    return QString::fromUtf8(core::APP_NAME) + QStringLiteral(" \u2014 Unexpected Error");
}

QString friendly_text() {
    QString logdir;
    // A failing folder lookup must not cost the user the message, so a placeholder stands in for
    // the path.
    try {
        logdir = QString::fromStdString(core::paths::logs_dir().string());
    } catch (...) {
        logdir = QStringLiteral("(logs folder unavailable)");
    }
    return QStringLiteral(
               "Tallyrook ran into an unexpected problem.\n\nYour data is safe. If this keeps happening, please "
               "contact support and include the log file from:\n\n%1")
        .arg(logdir);
}

void handle_ui_exception(const std::exception_ptr& error) {
    core::applog::log_exception(LOGGER, core::applog::Level::Error, "Unhandled exception in UI callback", error);
    show_crash_dialog();
}

void handle_fatal_startup_error(const std::exception_ptr& error) {
    core::applog::log_exception(LOGGER, core::applog::Level::Critical, "Fatal startup error", error);
    show_crash_dialog();
}

void show_crash_dialog() {
    {
        std::lock_guard lock(g_crash_lock);
        if (g_crash_open) {
            return;
        }
        g_crash_open = true;
    }
    // Created after the block above has released the mutex, because the destructor locks it again
    // and std::mutex is not recursive. A call turned away above never gets here, so it cannot
    // clear the flag of the box still open.
    OpenFlag reset;
    const QString title = crash_title();
    const QString text = friendly_text();
    try {
        if (show_qt_box(title, text)) {
            return;
        }
    } catch (...) {
    }
    // Reached when the Qt box could not be used or threw.
    try {
        show_system_box(title, text);
    } catch (...) {
    }
}

bool crash_dialog_open() {
    std::lock_guard lock(g_crash_lock);
    return g_crash_open;
}

} // namespace tallyrook::ui
