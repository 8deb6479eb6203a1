/*
 * Runs the same round of pictures four times: for a generated shop and for an empty one, each in
 * light and dark mode. Each shop gets its own temporary data folder, made and pointed to before a
 * window opens on it; the window lives inside the mode loop and the folder outside it, so the
 * window is gone before the folder is deleted. At the end the data folder setting is cleared, and
 * the result is false if a picture could not be saved.
 */
#pragma once

// The Dashboard (with its notification panel open too), the Low stock and the
// Best sellers pages in the main window, on a demo shop and on an empty one,
// in both appearance modes. The files are named after the screen, so running
// page_shots under two screen sizes keeps both sets:
//   dashboard_{demo|empty}_{light|dark}_{W}x{H}.png, …

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>

#include <filesystem>
#include <optional>

#include "records/demo_data.h"
#include "shell/main_window.h"
#include "shell/theme.h"
#include "storage/db_manager.h"
#include "storage/paths.h"

namespace tallyrook::shots {

inline bool shoot_dashboard(const QString& folder) {
    namespace ui = tallyrook::ui;
    const auto wait = [](int ms) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    };
    const QSize screen = QGuiApplication::primaryScreen()->size();
    const QString size = QStringLiteral("_%1x%2").arg(screen.width()).arg(screen.height());
    bool ok = true;
    for (const bool demo : {true, false}) {
        QTemporaryDir data;
        core::paths::set_data_dir(std::filesystem::path(data.path().toStdString()));
        // Done at each change of folder, so that what was remembered about the previous shop's
        // database is not taken to hold for this one.
        core::db::reset_schema_cache();
        if (demo) {
            core::demo_data::DemoOptions options;
            options.products = 300;
            options.invoices = 1500;
            options.days = 30;
            core::demo_data::generate(options);
        }
        const QString shop = demo ? QStringLiteral("demo") : QStringLiteral("empty");
        for (ui::theme::Mode mode : {ui::theme::Mode::Light, ui::theme::Mode::Dark}) {
            // On a 1366 by 768 screen the light demo pass gives _demo_light_1366x768.png, put
            // after the page's name.
            const QString suffix = QLatin1Char('_') + shop + QLatin1Char('_') +
                                   (mode == ui::theme::Mode::Light ? QStringLiteral("light") : QStringLiteral("dark")) +
                                   size + QStringLiteral(".png");
            const auto save = [&](QWidget* widget, const QString& name) {
                const QString path = QDir(folder).filePath(name + suffix);
                const bool saved = widget->grab().save(path);
                qInfo("%s %s", saved ? "wrote" : "could not write", qPrintable(path));
                ok &= saved;
            };
            ui::theme::save_to_config(mode);
            ui::App window;
            window.show();
            wait(400);
            save(&window, QStringLiteral("dashboard"));
            // A page without a bell only loses this picture; the result stays true.
            if (auto* bell = window.current_page()->findChild<QPushButton*>(QStringLiteral("bell_button"))) {
                bell->click();
                wait(200);
                save(&window, QStringLiteral("dashboard_notifications"));
            }
            window.navigate_to(QStringLiteral("LowStock"));
            wait(300);
            save(&window, QStringLiteral("low_stock"));
            ui::NavigateOptions month;
            // The filter key goes with the navigation, so Best sellers opens on it without a click
            // in the page.
            month.filter_key = QStringLiteral("month");
            window.navigate_to(QStringLiteral("BestSellers"), month);
            wait(300);
            save(&window, QStringLiteral("best_sellers"));
        }
        core::db::reset_schema_cache();
    }
    core::paths::set_data_dir(std::nullopt);
    return ok;
}

} // namespace tallyrook::shots
