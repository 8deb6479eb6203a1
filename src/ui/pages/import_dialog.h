#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>
#include <QSize>
#include <QString>

#include "documents/import_manager.h"
#include "widgets/file_dialogs.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace tallyrook::ui {

// The modal window that brings products in from a spreadsheet, in up to four
// steps: file and duplicate mode, column mapping (only when the headers do not
// name the required columns), preview with counts, and the summary. The import
// engine does all reading, validating and writing; the dialog collects choices
// and reports.
class ImportProductsDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int PREF_W = 1100;
    static constexpr int PREF_H = 750;
    static constexpr int MIN_W = 820;
    static constexpr int MIN_H = 540;
    static constexpr int V_RESERVE = 90;
    static constexpr int MAX_PREVIEW_ROWS = 300;
    static constexpr int FILE_STEP_HEIGHT = 600;
    static constexpr int MAPPING_STEP_HEIGHT = 720;
    static constexpr int PREVIEW_STEP_HEIGHT = 900;
    static constexpr int SUMMARY_STEP_HEIGHT = 400;

    enum class Step { FileSelect, Mapping, Preview, Summary };

    // Position on the screen (relative to the screen's top-left corner) and size.
    struct Geometry {
        int w = 0;
        int h = 0;
        int x = 0;
        int y = 0;
        bool operator==(const Geometry&) const = default;
    };
    // The window on a screen of sw x sh pixels: as large as preferred but
    // never below the minimum, centred, kept clear of a bottom task bar.
    static Geometry initial_geometry(int sw, int sh);
    // The height a step asks for, within what a screen sh pixels high allows;
    // the width and x of `current` stay.
    static Geometry step_geometry(const Geometry& current, int target_height, int sh);

    // Pretends the screen has this size (tests run on a screen of any size);
    // absent uses the real screen.
    static void set_screen_size_override(std::optional<QSize> size);

    // Shows step 1. on_import_complete runs once after every import that
    // returned a summary.
    explicit ImportProductsDialog(QWidget* parent, std::function<void()> on_import_complete = {});
    ~ImportProductsDialog() override;

    Step current_step() const { return step_; }
    core::import_manager::DuplicateMode duplicate_mode() const { return mode_; }

private:
    void build_frame();
    void replace_content(QWidget* content);
    void ask_for_height(int target);
    void apply_geometry();
    QSize screen_size() const;

    void show_file_select();
    void show_mapping(const std::vector<std::string>& missing_required);
    void show_preview();
    void show_summary();

    void on_back();
    void on_forward();
    void on_browse();
    void on_download_template();
    void on_load_file();
    void on_apply_mapping();
    void on_import();
    void on_export_errors();

    void validate();
    QString ask_file(const file_dialogs::FileRequest& request);

    std::function<void()> on_import_complete_;
    Step step_ = Step::FileSelect;
    QString file_path_;
    core::import_manager::SheetData sheet_;
    core::import_manager::ColumnMapping mapping_;
    std::vector<std::string> mapping_choices_; // per field of ALL_FIELDS, the header chosen
    std::vector<core::import_manager::ValidatedRow> validated_;
    core::import_manager::ImportSummary summary_;
    core::import_manager::DuplicateMode mode_ = core::import_manager::DuplicateMode::Skip;
    Geometry geometry_;

    QLabel* indicator_ = nullptr;
    QWidget* content_host_ = nullptr;
    QWidget* content_ = nullptr;
    QPushButton* back_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* forward_ = nullptr;
    QLineEdit* path_entry_ = nullptr;
    std::vector<QComboBox*> field_choices_; // step 2, in the order of ALL_FIELDS
};

} // namespace tallyrook::ui
