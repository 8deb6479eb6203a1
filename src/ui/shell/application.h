#pragma once

#include <exception>
#include <functional>

#include <QApplication>
#include <QString>

namespace tallyrook::ui {

// The window program's application object. An error that escapes an event
// callback (a click, a timer, a page being built) is logged and shown in the
// crash dialog, and the event loop goes on: the program stays open.
class Application : public QApplication {
    Q_OBJECT
public:
    // before_fonts, when given, runs just before the fonts are installed,
    // the first moment Qt reads the system's font configuration: the window
    // program reads it ahead on a thread of its own and waits for that there,
    // so Qt does not read it a second time meanwhile.
    Application(int& argc, char** argv, const std::function<void()>& before_fonts = {});
    ~Application() override;

    bool notify(QObject* receiver, QEvent* event) override;
};

// Qt's own warnings would otherwise go to a standard error stream that a
// windowed build does not have: they become records of the "console" logger,
// like printed lines. Called before the application object exists, so that
// the warnings of its construction are kept too.
void route_qt_messages_to_log();

// "{APP_NAME} — Unexpected Error".
QString crash_title();
// The crash dialog's text, naming the logs folder.
QString friendly_text();

// Logs the error at ERROR with its details, then shows the crash dialog.
void handle_ui_exception(const std::exception_ptr& error);
// Logs the error at CRITICAL, then shows the crash dialog; the caller exits with 1.
void handle_fatal_startup_error(const std::exception_ptr& error);

// The plain error box (never the themed dialogs: the window may be broken).
// One at a time: while it is open, further calls return at once, so errors
// arriving together show a single dialog. Never shows a stack; details go to
// the log only.
void show_crash_dialog();
bool crash_dialog_open();

} // namespace tallyrook::ui
