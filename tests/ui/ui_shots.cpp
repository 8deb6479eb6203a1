// Grabs the main window and the message dialogs in Light and Dark mode as PNG
// files, so a person can check the look: ui_shots [output folder]
// Run it on a real display or under xvfb-run; it uses a throw-away data folder.
#include <QAbstractButton>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <filesystem>

#include "shell/application.h"
#include "shell/busy.h"
#include "shell/dialogs.h"
#include "shell/main_window.h"
#include "shell/theme.h"
#include "shell/tooltip.h"
#include "storage/paths.h"

namespace {

namespace ui = tallyrook::ui;

// Keeps handling events until the given number of milliseconds has passed, so timers, layout and
// repaints get their turn without a nested modal loop. The 20 caps one round, so the clock is
// checked again soon even when events keep coming. With 0 the condition fails at once and no event
// is handled.
void settle(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// The widget paints itself into a pixmap, so windows lying over it don't appear, and a separate
// top-level window needs its own call. A failed write is logged and returned, not fatal.
bool save(QWidget* widget, const QString& folder, const QString& name) {
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    const bool ok = widget->grab().save(path);
    qInfo("%s %s", ok ? "wrote" : "could not write", qPrintable(path));
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    ui::Application app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/shots");
    // Creates missing parents too and accepts a folder that already exists. If it fails, the saves
    // below fail and turn the exit code to 1.
    QDir().mkpath(folder);
    QTemporaryDir data;
    // Must come before the first config write below, which would otherwise go to the usual data
    // folder.
    tallyrook::core::paths::set_data_dir(std::filesystem::path(data.path().toStdString()));

    // Collected with &=, which doesn't short-circuit: after one failed save the remaining shots
    // are still taken.
    bool ok = true;
    for (ui::theme::Mode mode : {ui::theme::Mode::Light, ui::theme::Mode::Dark}) {
        const QString suffix = mode == ui::theme::Mode::Light ? QStringLiteral("light") : QStringLiteral("dark");
        // Written before the window is constructed, so a mode read during construction is the one
        // for this pass.
        ui::theme::save_to_config(mode);
        ui::App window;
        window.show();
        settle(300);
        ok &= save(&window, folder, QStringLiteral("main_") + suffix);

        window.show_section(QStringLiteral("Products"));
        // The pointer rests on another entry: its hover colour and tooltip show.
        auto* sales = window.findChild<QAbstractButton*>(QStringLiteral("nav_Sales"));
        auto* tip = new ui::Tooltip(sales, QStringLiteral("Open the point of sale"));
        QCursor::setPos(sales->mapToGlobal(sales->rect().center()));
        // Waits out the tooltip's own delay plus a 250 ms margin for it to appear.
        settle(ui::Tooltip::DELAY_MS + 250);
        ok &= save(&window, folder, QStringLiteral("products_") + suffix);
        if (tip->tip() != nullptr) {
            ok &= save(tip->tip(), folder, QStringLiteral("tooltip_") + suffix);
        } else {
            // Leaves ok alone, so a display without a pointer can still end with exit code 0.
            qInfo("no tooltip shown (no pointer on this display?)");
        }
        // Moves the pointer off the entry so that its hover state doesn't carry into the later
        // shots.
        QCursor::setPos(0, 0);
        settle(50);

        // A long build behind its loading cover, caught before the first gap.
        ui::busy::run_chunked(
            window.current_page(), 200, [](std::size_t) {},
            {.cover = window.current_page(), .loading_text = QStringLiteral("Loading products\u2026")});
        settle(0);
        ok &= save(&window, folder, QStringLiteral("loading_") + suffix);
        // The settle calls below run the event loop, which could let the pending build go on
        // behind the dialogs.
        ui::busy::cancel(window.current_page());

        ui::dialogs::MessageDialog question(
            &window, QStringLiteral("Unfinished Sale"),
            QStringLiteral("You have an unfinished sale.\n\nLeaving this page will discard:\n  \u2022  Customer "
                           "information\n  \u2022  Invoice items\n  \u2022  Total amount"),
            ui::dialogs::Kind::Warning,
            {{QStringLiteral("Stay on Sales"), 0, ui::dialogs::ButtonStyle::Neutral},
             {QStringLiteral("Discard Draft"), 1, ui::dialogs::ButtonStyle::Danger}},
            0, 0);
        // Shown with show(), since exec() would block until somebody answers. The dialog lives on
        // the stack and is declared after its parent window, so it is destroyed first and the
        // window never deletes it.
        question.show();
        settle(150);
        ok &= save(&question, folder, QStringLiteral("dialog_danger_") + suffix);
        question.hide();

        ui::dialogs::MessageDialog info(&window, QStringLiteral("Backup Complete"),
                                        QStringLiteral("The database was copied to the Backups folder. Keep a copy "
                                                       "on another drive as well, so that one failing disk cannot "
                                                       "take both."),
                                        ui::dialogs::Kind::Info, {{QStringLiteral("OK"), 1}}, 1);
        info.show();
        settle(150);
        ok &= save(&info, folder, QStringLiteral("dialog_info_") + suffix);
        info.hide();

        // The crash dialog is the plain message box in the application palette.
        QMessageBox crash(QMessageBox::Critical, ui::crash_title(), ui::friendly_text(), QMessageBox::Ok, &window);
        crash.show();
        settle(150);
        ok &= save(&crash, folder, QStringLiteral("crash_") + suffix);
        crash.hide();
    }
    // Drops the override while the temporary folder still exists; that folder is removed when main
    // returns.
    tallyrook::core::paths::set_data_dir(std::nullopt);
    return ok ? 0 : 1;
}
