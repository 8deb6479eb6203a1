/*
 * Takes two pictures of the Backup page in each appearance mode, through the settle and save
 * callables the caller passes in. Each pass empties the backups folder first, so the dark pass
 * starts from no backups again and not from the light pass's dozen. It then makes real backups,
 * gives them fixed names and ages, opens the section again to load them and clicks the third row.
 * A failed save turns the result false, but the remaining pictures are still taken.
 */
#pragma once

// The Backup page for page_shots: an empty list, then a list of backups with
// one selected, in both appearance modes.

#include <QDir>
#include <QString>
#include <QTest>

#include <chrono>
#include <filesystem>

#include "documents/backup_manager.h"
#include "pages/backup_page.h"
#include "shell/main_window.h"
#include "shell/theme.h"
#include "storage/paths.h"
#include "widgets/row_table.h"
#include "widgets/table_panel.h"

namespace shots {

// `settle` waits for the window to draw; `save` writes one PNG.
template <class Settle, class Save> bool backup_page_shots(const QString& folder, Settle settle, Save save) {
    namespace fs = std::filesystem;
    namespace ui = tallyrook::ui;
    bool ok = true;
    const fs::path backups = tallyrook::core::paths::backups_dir();
    for (ui::theme::Mode mode : {ui::theme::Mode::Light, ui::theme::Mode::Dark}) {
        const QString suffix = mode == ui::theme::Mode::Light ? QStringLiteral("light") : QStringLiteral("dark");
        for (const auto& entry : fs::directory_iterator(backups)) {
            fs::remove(entry.path());
        }
        ui::theme::save_to_config(mode);
        ui::App window;
        window.show();
        settle(300);
        window.show_section(QStringLiteral("Backup"));
        settle(300);
        ok &= save(&window, folder, QStringLiteral("backup_empty_") + suffix);

        // A dozen backups of different ages and sizes, a safety copy among them.
        for (int i = 0; i < 12; ++i) {
            tallyrook::core::backup::create_backup();
            // Files from earlier turns are dated at least a day back, so the backup just made is
            // the newest and stands at the front.
            const fs::path made = tallyrook::core::backup::get_backup_list().front().path;
            // With i = 4 the name is auto_backup_before_restore_20261214_093000.db; i = 11 gives
            // inventory_backup_20261221_182100.db, aged 24 hours.
            const std::string name = i == 4 ? "auto_backup_before_restore_202612" + std::to_string(10 + i) + "_093000.db"
                                            : "inventory_backup_202612" + std::to_string(10 + i) + "_18" +
                                                  std::to_string(10 + i) + "00.db";
            fs::rename(made, backups / name);
            fs::last_write_time(backups / name,
                                fs::file_time_type::clock::now() - std::chrono::hours(24 * (12 - i)));
        }
        window.show_section(QStringLiteral("Backup"));
        settle(300);
        auto* page = qobject_cast<ui::BackupPage*>(window.current_page());
        ui::widgets::RowTableView* table = page->table_panel()->table();
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->cell_center(2, 0));
        settle(200);
        ok &= save(&window, folder, QStringLiteral("backup_list_") + suffix);
    }
    return ok;
}

} // namespace shots
