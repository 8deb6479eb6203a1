#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "documents/backup_manager.h"
#include "shell/page.h"
#include "widgets/record_model.h"

namespace tallyrook::ui {

namespace widgets {
class TablePanel;
} // namespace widgets

// The backups listed, newest first.
class BackupTableModel : public widgets::RecordModel<core::backup::BackupEntry> {
public:
    enum Column { FILENAME, DATE_CREATED, SIZE, COLUMN_COUNT };

    explicit BackupTableModel(QObject* parent = nullptr);
};

// The 'Backup' section: create a backup of the database, restore one (the
// selected backup or a file chosen), open the backups folder, and the list of
// backups. A successful restore ends the program, so that the next start
// opens the restored database and brings it up to date.
class BackupPage : public Page {
    Q_OBJECT
public:
    explicit BackupPage(QWidget* parent = nullptr);
    ~BackupPage() override;

    // What ends the program after a successful restore. By default the main
    // window closes and the event loop ends with status 0; tests put their
    // own in (absent restores the default).
    using ProgramCloser = std::function<void()>;
    static void set_program_closer(ProgramCloser closer);

    // Re-reads the backups folder; the selection goes.
    void load_backups();

    const std::optional<std::filesystem::path>& selected_path() const { return selected_path_; }
    const BackupTableModel* model() const { return model_; }
    widgets::TablePanel* table_panel() const { return panel_; }

private:
    void on_create_backup();
    void on_restore();
    void on_open_folder();
    void on_row_clicked(int row);

    std::optional<std::filesystem::path> selected_path_;
    BackupTableModel* model_ = nullptr;
    widgets::TablePanel* panel_ = nullptr;
};

} // namespace tallyrook::ui
