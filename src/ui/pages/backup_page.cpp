/*
 * Builds the page that lists database backups and lets the user create one, restore one or open
 * their folder. Each action goes to the core backup functions, which return a success flag and a
 * message, and the page turns these into dialogs. A row click stores that backup's path; a restore
 * uses the stored path, or asks for a file when there is none, and asks for confirmation before
 * anything is replaced. Reloading the list drops the stored path. A successful restore ends the
 * program through a closer shared by the whole process, which can be swapped.
 */
#include "pages/backup_page.h"

#include <utility>

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/dialogs.h"
#include "shell/style.h"
#include "shell/theme.h"
#include "storage/paths.h"
#include "widgets/file_dialogs.h"
#include "widgets/form.h"
#include "widgets/table_panel.h"
#include "widgets/text_helpers.h"

namespace tallyrook::ui {

namespace {

namespace backup = core::backup;

constexpr int HEADER_HEIGHT = 64;
constexpr int BUTTON_FONT_PX = 13;
constexpr int SECONDARY_FONT_PX = 12;
constexpr int SECTION_FONT_PX = 15;
constexpr int ROW_HEIGHT = 36;

// The one closer of the process, built on first use and returned by reference, so that
// set_program_closer and close_program work on the same object. It starts empty, which selects the
// normal way of closing.
BackupPage::ProgramCloser& closer() {
    static BackupPage::ProgramCloser instance;
    return instance;
}

// The main window closes, and with it the event loop, which then returns 0
// like any normal end of the program, even while another top-level window
// (a tooltip, a dialog being torn down) is still around.
void close_program(QWidget* page) {
    // A closer that has been set replaces the whole sequence: neither the window's close nor the
    // exit below runs.
    if (closer()) {
        closer()();
        return;
    }
    // Without a main window, the top-level window that holds the page is closed instead.
    QWidget* window = dialogs::main_window();
    (window != nullptr ? window : page->window())->close();
    QCoreApplication::exit(0);
}

// The date and size are shown as the backup entry gives them; nothing is formatted or sorted here.
widgets::RecordColumns<backup::BackupEntry> backup_columns() {
    using E = backup::BackupEntry;
    return {
        // Takes the width the other two leave.
        {QStringLiteral("Filename"), 0, [](const E& e) { return qs(e.filename); }},
        {QStringLiteral("Date Created"), 200, [](const E& e) { return qs(e.date_created); }, {}, Qt::AlignLeft,
         [](const E&) { return theme::color(theme::TEXT_MUTED); }},
        {QStringLiteral("Size"), 100, [](const E& e) { return qs(e.size); }, {}, Qt::AlignLeft,
         [](const E&) { return theme::color(theme::TEXT_MUTED); }},
    };
}

QPushButton* header_button(const QString& text, int width, const widgets::ButtonLook& look, QWidget* parent) {
    QPushButton* button = widgets::make_button(text, width, 38, look, parent);
    button->setFont(style::font(BUTTON_FONT_PX, true));
    return button;
}

widgets::ButtonLook secondary_look(int radius) {
    return widgets::filled_look(theme::SLATE, theme::SLATE_HOVER, radius);
}

} // namespace

BackupTableModel::BackupTableModel(QObject* parent) : RecordModel(backup_columns(), parent) {}

// Takes effect at the next close_program, for every page, since the closer is not kept per page.
// Passing an empty one brings back the normal way of closing.
void BackupPage::set_program_closer(ProgramCloser replacement) {
    closer() = std::move(replacement);
}

BackupPage::BackupPage(QWidget* parent) : Page(parent) {
    setObjectName(QStringLiteral("BackupPage"));
    style::set_background(this, theme::color(theme::APP_BG));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    widgets::PageHeader header = widgets::make_page_header(QStringLiteral("Backup & Restore"), QString(), this);
    header.bar->setFixedHeight(HEADER_HEIGHT);
    header.subtitle->hide();
    header.bar->layout()->setContentsMargins(24, 12, 16, 12);
    header.buttons->setSpacing(6);
    auto* create_button = header_button(QStringLiteral("Create Backup"), 145,
                                        widgets::filled_look(theme::ACCENT, theme::ACCENT_BRIGHT_HOVER, 10, true),
                                        header.bar);
    create_button->setObjectName(QStringLiteral("create_backup_button"));
    widgets::ButtonLook restore_look{theme::color(theme::WARNING), theme::color(theme::AMBER),
                                     theme::color(theme::INK), 10, true};
    auto* restore_button = header_button(QStringLiteral("Restore Backup"), 145, restore_look, header.bar);
    restore_button->setObjectName(QStringLiteral("restore_backup_button"));
    auto* folder_button = header_button(QStringLiteral("Open Backup Folder"), 165, secondary_look(10), header.bar);
    folder_button->setObjectName(QStringLiteral("open_folder_button"));
    // The order of this list is the order of the buttons in the header.
    for (QPushButton* button : {create_button, restore_button, folder_button}) {
        header.buttons->addWidget(button);
    }
    column->addWidget(header.bar);

    auto* section = new QHBoxLayout;
    section->setContentsMargins(24, 20, 24, 0);
    section->addWidget(widgets::make_label(QStringLiteral("Backup History"), style::font(SECTION_FONT_PX, true),
                                           theme::TEXT, this));
    section->addStretch(1);
    auto* refresh_button = widgets::make_button(QStringLiteral("Refresh"), 82, 28, secondary_look(8), this);
    refresh_button->setObjectName(QStringLiteral("refresh_button"));
    refresh_button->setFont(style::font(SECONDARY_FONT_PX));
    section->addWidget(refresh_button);
    column->addLayout(section);

    // The model has to exist before the panel, which takes its columns from it. Both have the page
    // as their Qt parent and are deleted with it.
    model_ = new BackupTableModel(this);
    widgets::TablePanelOptions options;
    options.panel_name = QStringLiteral("backup_panel");
    options.table_name = QStringLiteral("backup_table");
    options.empty_icon = "disk";
    options.look.row_height = ROW_HEIGHT;
    options.look.font = style::font(SECONDARY_FONT_PX);
    options.header_height = ROW_HEIGHT;
    options.header_font = style::font(SECONDARY_FONT_PX, true);
    options.header_text = theme::color(theme::HEADER_GREY);
    options.radius = 10;
    options.margins = QMargins(10, 10, 10, 10);
    panel_ = new widgets::TablePanel(model_->view_columns(), options, this);
    panel_->set_model(model_);
    auto* card = new QVBoxLayout;
    card->setContentsMargins(24, 10, 24, 24);
    card->addWidget(panel_);
    // The stretch factor gives the table card the height left over by the header and the section
    // line.
    column->addLayout(card, 1);

    connect(create_button, &QPushButton::clicked, this, &BackupPage::on_create_backup);
    connect(restore_button, &QPushButton::clicked, this, &BackupPage::on_restore);
    connect(folder_button, &QPushButton::clicked, this, &BackupPage::on_open_folder);
    connect(refresh_button, &QPushButton::clicked, this, &BackupPage::load_backups);
    connect(panel_, &widgets::TablePanel::row_clicked, this, &BackupPage::on_row_clicked);

    // Comes last because it uses both model_ and panel_; it fills the table as soon as the page is
    // built.
    load_backups();
}

BackupPage::~BackupPage() = default;

void BackupPage::load_backups() {
    // The selection belongs to the old list, and its file may be gone by now. After a reload, a
    // restore therefore asks for a file until a row is clicked again.
    selected_path_.reset();
    model_->set_records(backup::get_backup_list());
    panel_->show_rows_or(
        {QStringLiteral("No backups found."), QStringLiteral("Click 'Create Backup' to make your first backup.")});
}

void BackupPage::on_row_clicked(int row) {
    // With three records, rows 0 to 2 pass; -1 or 3 returns early and keeps the earlier selection.
    if (row < 0 || row >= model_->rowCount()) {
        return;
    }
    // Keeps the path rather than the row number, so the choice does not depend on the row's
    // position in the list.
    selected_path_ = model_->record(row).path;
}

void BackupPage::on_create_backup() {
    auto [ok, message] = backup::create_backup();
    // A failed backup leaves the list and the selected row's path as they were.
    if (!ok) {
        dialogs::show_error(QStringLiteral("Backup Failed"), qs(message), this);
        return;
    }
    dialogs::show_info(QStringLiteral("Backup Created"), qs(message), this);
    // Reads the list again so that it reflects the new backup; this also clears the selection.
    load_backups();
}

void BackupPage::on_restore() {
    std::filesystem::path path;
    if (selected_path_) {
        // Works on a copy, so the path shown in the question is the one restored even if
        // selected_path_ changes while a dialog is open.
        path = *selected_path_;
    } else {
        file_dialogs::FileRequest request;
        request.title = QStringLiteral("Select Backup File to Restore");
        request.filter = QStringLiteral("SQLite Database (*.db);;All Files (*)");
        request.directory = from_path(core::paths::backups_dir());
        const QString chosen = file_dialogs::ask(request, this);
        // An empty answer means the file dialog was cancelled, and nothing has been touched yet.
        if (chosen.isEmpty()) {
            return;
        }
        path = to_path(chosen);
    }
    const QString question = QStringLiteral("This will replace the current database.\n\nBackup file:\n%1\n\n"
                                            "Are you sure you want to continue?")
                                 .arg(from_path(path));
    // The last point at which the user can back out; the current database is replaced only after a
    // yes.
    if (!dialogs::ask_yes_no(QStringLiteral("Confirm Restore"), question, this, {.danger = true})) {
        return;
    }
    auto [ok, message] = backup::restore_backup(path);
    // On failure the program stays open, and the selection is kept for another try.
    if (!ok) {
        dialogs::show_error(QStringLiteral("Restore Failed"), qs(message), this);
        return;
    }
    dialogs::show_info(QStringLiteral("Restore Successful"),
                       qs(message) + QStringLiteral("\n\nThe application will now close.\n"
                                                    "Please reopen it to continue using the restored database."),
                       this);
    // Reached only after a successful restore and once the message has been shown, because the
    // user is told to reopen the program to work with the restored database.
    close_program(this);
}

void BackupPage::on_open_folder() {
    auto [ok, message] = backup::open_backup_folder();
    // Success needs no message; only a failure is reported.
    if (!ok) {
        dialogs::show_error(QStringLiteral("Error"), qs(message), this);
    }
}

} // namespace tallyrook::ui
