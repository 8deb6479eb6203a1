/*
 * Builds a demo shop of its own in a temporary folder, photographs the Reports and Inventory
 * history pages in light and dark mode, and then writes three PDFs from the same data. The
 * caller's data folder is noted first and set again at the end, so the generated records do not
 * mix with what is there. Each page is grabbed as it opens and then with the custom range bar
 * filled in with dates that cannot form a range. Only the PNG saves decide the result; the PDFs do
 * not enter it.
 */
#pragma once

// The Reports and Inventory history pages on a small demo shop, in the mode
// in force, as PNG files (the window at its size, and the whole scrolling
// report), with the custom range bar open; and their PDFs beside them for
// pdftoppm.

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>

#include <filesystem>

#include "documents/history_export.h"
#include "documents/report_export.h"
#include "pages/inventory_history_page.h"
#include "pages/reports_page.h"
#include "records/demo_data.h"
#include "records/history_db.h"
#include "records/reports_db.h"
#include "shell/main_window.h"
#include "shell/theme.h"
#include "storage/config.h"
#include "storage/paths.h"
#include "widgets/period_switch.h"

namespace shots {

template <typename Settle, typename Save>
bool shots_reports(const QString& folder, Settle settle, Save save) {
    namespace ui = tallyrook::ui;
    namespace core = tallyrook::core;
    const std::filesystem::path previous = core::paths::data_dir();
    QTemporaryDir data;
    core::paths::set_data_dir(std::filesystem::path(data.path().toStdString()));
    core::demo_data::DemoOptions options;
    options.products = 80;
    options.customers = 20;
    options.invoices = 400;
    options.days = 60;
    // A fixed seed, so that repeated runs draw on the same random numbers and the pictures can be
    // compared.
    options.seed = 7;
    // With 400 invoices this comes to about 8 voided ones.
    options.void_rate = 0.02;
    core::demo_data::generate(options);

    bool ok = true;
    for (ui::theme::Mode mode : {ui::theme::Mode::Light, ui::theme::Mode::Dark}) {
        const QString suffix = mode == ui::theme::Mode::Light ? QStringLiteral("light") : QStringLiteral("dark");
        ui::theme::save_to_config(mode);
        ui::App window;
        window.resize(1366, 768);
        window.show();
        settle(300);
        window.show_section(QStringLiteral("Reports"));
        settle(500);
        ok &= save(&window, folder, QStringLiteral("reports_") + suffix);
        // The widget inside the scroll area is grabbed itself, so the picture holds the parts that
        // are scrolled out of the window too.
        if (auto* content = window.findChild<QWidget*>(QStringLiteral("report_content"))) {
            ok &= save(content, folder, QStringLiteral("reports_full_") + suffix);
        }
        auto* reports = qobject_cast<ui::ReportsPage*>(window.current_page());
        reports->period_switch()->tab(QStringLiteral("custom"))->click();
        // There is no month 13, so Apply meets a start date that cannot be read, while the end
        // date is fine.
        reports->period_switch()->from_entry()->setText(QStringLiteral("2026-13-01"));
        reports->period_switch()->to_entry()->setText(QStringLiteral("2026-05-31"));
        reports->period_switch()->custom_bar()->findChild<QPushButton*>(QStringLiteral("custom_apply"))->click();
        settle(300);
        ok &= save(&window, folder, QStringLiteral("reports_custom_") + suffix);

        window.show_section(QStringLiteral("History"));
        settle(400);
        ok &= save(&window, folder, QStringLiteral("history_") + suffix);
        auto* history = qobject_cast<ui::InventoryHistoryPage*>(window.current_page());
        history->tabs()->tab(QStringLiteral("custom"))->click();
        // Both dates are real here, but the start lies 19 days after the end.
        history->tabs()->from_entry()->setText(QStringLiteral("2026-05-20"));
        history->tabs()->to_entry()->setText(QStringLiteral("2026-05-01"));
        history->tabs()->custom_bar()->findChild<QPushButton*>(QStringLiteral("custom_apply"))->click();
        history->search_entry()->setText(QStringLiteral("INV"));
        settle(300);
        ok &= save(&window, folder, QStringLiteral("history_custom_") + suffix);
    }

    const auto threshold = core::config::get_low_stock_threshold();
    core::report_export::generate_report_pdf(core::reports_db::get_full_report("all"), "All Time",
                                             std::filesystem::path(QDir(folder).filePath("report_all.pdf").toStdString()),
                                             threshold);
    // The demo shop reaches back 60 days, so a range in 2000 finds nothing and gives the report
    // without figures. The end is the midnight after the one day named in the label.
    core::report_export::generate_report_pdf(core::reports_db::get_full_report("custom", "2000-01-01 00:00:00",
                                                                               "2000-01-02 00:00:00"),
                                             "Custom: 2000-01-01 to 2000-01-01",
                                             std::filesystem::path(QDir(folder).filePath("report_empty.pdf").toStdString()),
                                             threshold);
    core::history_export::generate_history_pdf(
        core::history_db::db_fetch_history({}),
        std::filesystem::path(QDir(folder).filePath("history.pdf").toStdString()));
    // Comes before `data` goes out of scope and deletes its folder.
    core::paths::set_data_dir(previous);
    return ok;
}

} // namespace shots
