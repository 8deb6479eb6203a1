/*
 * Drives a product import through one dialog window: a file is read into sheet_, its headers are
 * matched to fields in mapping_, and validate() turns both into validated_, which the preview
 * shows and the import writes. The header and footer bars stay in place while replace_content
 * swaps the page between them. step_ says which page is up and decides what the single forward
 * button does. The mapping page appears only when a required column was not detected. Each step
 * relies on the members filled by the one before, so they must run in that order.
 */
#include "pages/import_dialog.h"

#include <algorithm>
#include <array>
#include <exception>
#include <stdexcept>
#include <filesystem>
#include <string_view>
#include <utility>

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "shell/dialogs.h"
#include "shell/style.h"
#include "shell/theme.h"
#include "storage/text.h"
#include "widgets/form.h"
#include "pages/import_preview.h"
#include "pages/import_widgets.h"
#include "widgets/export_flow.h"
#include "widgets/file_dialogs.h"
#include "widgets/row_table.h"
#include "widgets/text_helpers.h"

namespace tallyrook::ui {

namespace im = core::import_manager;
using import_preview::make_preview_panel;
using import_widgets::ChoiceBox;
using import_widgets::combo_style;
using import_widgets::radio_style;
using import_widgets::scrollbar_style;
using import_widgets::scrolling_page;

namespace {

// Fonts of the dialog, in pixels.
constexpr int TITLE_PX = 16;
// Equal to BODY_PX, but the weight comes from the bold argument of style::font, not from this
// constant. Every button made by button() uses it, so a change here also affects how captions fit
// their fixed widths.
constexpr int BOLD_PX = 12;
constexpr int BODY_PX = 12;
constexpr int SMALL_PX = 11;
constexpr int TINY_PX = 10;

// Used for both the header and the footer, so 108 pixels of the dialog's height are never
// available to a step's page.
constexpr int BAR_HEIGHT = 54;
// A task bar usually sits at the bottom of the screen: keep the window above it.
constexpr int BOTTOM_RESERVE = 45;
// Left and right margin of the file, mapping and summary pages. The preview page sets its own
// margin of 20.
constexpr int SIDE_MARGIN = 36;


// First entry of every mapping combo. Because it takes index 0, column c of the file is entry c +
// 1, and show_mapping and on_apply_mapping both count on that.
const QString NOT_IN_FILE = QStringLiteral("(not in file)");
const QString ARROW = QStringLiteral("  \u2192");

// One value shared by all dialogs of the process. Holding it in a function creates it on first
// use, so it does not depend on the order in which globals are initialised.
std::optional<QSize>& screen_override() {
    static std::optional<QSize> size;
    return size;
}

// A cut at a letter boundary: a Bengali vowel sign never loses its consonant.
QString cut(const std::string& text, std::size_t max_chars) {
    return QString::fromStdString(core::text::truncate(text, max_chars, ""));
}

QLabel* label(const QString& text, int px, bool bold, const QColor& color, QWidget* parent) {
    QLabel* l = widgets::make_label(text, style::font(px, bold), color, parent);
    // File contents are shown as they are, never read as markup.
    l->setTextFormat(Qt::PlainText);
    return l;
}

// Resolves the pair to a single colour at the time of the call and hands it to the overload above,
// so plain-text handling is set in one place.
QLabel* label(const QString& text, int px, bool bold, const theme::Pair& color, QWidget* parent) {
    return label(text, px, bold, theme::color(color), parent);
}

// Every button of the dialog is made here, so each has an object name to be found by and none
// reacts to Enter by default. A QPushButton inside a QDialog is auto-default unless told
// otherwise.
QPushButton* button(const QString& text, int w, int h, const widgets::ButtonLook& look, const QString& name,
                    QWidget* parent) {
    QPushButton* b = widgets::make_button(text, w, h, look, parent);
    b->setObjectName(name);
    b->setFont(style::font(BOLD_PX, true));
    // Enter in the path entry must not press the first button it finds.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

// One duplicate-handling card of the first step. The texts are plain char pointers so that the
// table can be constexpr; they are turned into QString with fromUtf8 when the card is built.
struct ModeChoice {
    im::DuplicateMode mode;
    const char* title;
    const char* description;
};

// The order here is the order of the cards. Which one starts out selected is decided by mode_, not
// by position, so entries can be moved without changing the default.
constexpr std::array<ModeChoice, 3> MODE_CHOICES{{
    {im::DuplicateMode::Skip, "Skip Duplicates  (Recommended)", "Products already in the database are left unchanged."},
    {im::DuplicateMode::Update, "Update Existing Products",
     "Category, prices, and quantity are overwritten for matching products."},
    {im::DuplicateMode::Create, "Create Duplicate Records",
     "Every row is inserted as a new product, even if the name already exists."},
}};

// While the engine reads, validates or imports, the window takes no input.
class BusyCursor {
public:
    // Override cursors form a stack in Qt, so each push needs exactly one pop. Tying the pop to
    // the destructor keeps them paired when the engine throws: the cursor is restored during
    // unwinding, before a catch block opens its error box.
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    // A copy would pop the cursor stack a second time for a single push.
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace

// ---- Geometry ----

ImportProductsDialog::Geometry ImportProductsDialog::initial_geometry(int sw, int sh) {
    Geometry g;
    // Nine tenths of the screen, raised to MIN_W and then capped at PREF_W. A screen 1000 wide
    // gives 900 before the two limits apply.
    g.w = std::min(PREF_W, std::max(MIN_W, (sw * 9) / 10));
    g.h = std::min(PREF_H, std::max(MIN_H, sh - V_RESERVE));
    // With room to spare the centred position is the smaller value and wins. When the window is
    // wider than the screen both values are negative and the outer max pins it to the left edge,
    // so its beginning stays visible.
    g.x = std::max(0, std::min((sw - g.w) / 2, sw - g.w));
    // Centred unless that would reach into the bottom reserve. On a screen 768 high a window of
    // 700 would be centred at 34, but 768 - 700 - 45 = 23 is smaller, so y is 23. At 1080 the
    // centred 190 is below the limit of 335 and is used.
    g.y = std::max(0, std::min((sh - g.h) / 2, sh - g.h - BOTTOM_RESERVE));
    return g;
}

// Gives a step its own height while x and width pass through unchanged. Only y is worked out
// again, by the same rule as in initial_geometry, so the window is re-centred vertically at each
// step.
ImportProductsDialog::Geometry ImportProductsDialog::step_geometry(const Geometry& current, int target_height, int sh) {
    Geometry g = current;
    // MIN_H is applied last, so on a very short screen the window keeps its minimum height even if
    // it then exceeds the space left by V_RESERVE.
    g.h = std::max(MIN_H, std::min(target_height, sh - V_RESERVE));
    g.y = std::max(0, std::min((sh - g.h) / 2, sh - g.h - BOTTOM_RESERVE));
    return g;
}

// Replaces the real screen for every dialog until std::nullopt is passed. A dialog that is already
// open is not moved by this call; it uses the new size the next time its geometry is worked out.
void ImportProductsDialog::set_screen_size_override(std::optional<QSize> size) {
    screen_override() = size;
}

QSize ImportProductsDialog::screen_size() const {
    if (screen_override()) {
        return *screen_override();
    }
    // The parent's screen comes first, so that on a desktop with several screens the dialog is
    // sized for the one its parent is on.
    const QScreen* s = parentWidget() != nullptr ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    // The fallback without any screen is high enough that subtracting V_RESERVE leaves exactly
    // PREF_H.
    return s != nullptr ? s->geometry().size() : QSize(PREF_W, PREF_H + V_RESERVE);
}

// geometry_ is relative to the top left corner of the screen, while setGeometry wants desktop
// coordinates. With a screen starting at x = 1920, a geometry_.x of 200 places the window at 2120.
// Under a size override the origin stays at 0, 0.
void ImportProductsDialog::apply_geometry() {
    QPoint origin;
    if (!screen_override()) {
        const QScreen* s = parentWidget() != nullptr ? parentWidget()->screen() : QGuiApplication::primaryScreen();
        if (s != nullptr) {
            origin = s->geometry().topLeft();
        }
    }
    setGeometry(origin.x() + geometry_.x, origin.y() + geometry_.y, geometry_.w, geometry_.h);
}

// Called at the end of each show_ method. Before the window is first shown there is nothing the
// user could have changed, so geometry_ is used as initial_geometry left it.
void ImportProductsDialog::ask_for_height(int target) {
    // The user may have resized or moved the window: its width and x are kept.
    if (isVisible()) {
        geometry_.w = width();
        const QScreen* s = screen();
        geometry_.x = geometry().x() - (s != nullptr && !screen_override() ? s->geometry().x() : 0);
    }
    // The stored geometry is updated as well as applied, because the delayed apply_geometry from
    // the constructor and the next step both start from it.
    geometry_ = step_geometry(geometry_, target, screen_size().height());
    apply_geometry();
}

// ---- Frame ----

ImportProductsDialog::ImportProductsDialog(QWidget* parent, std::function<void()> on_import_complete)
    : QDialog(parent), on_import_complete_(std::move(on_import_complete)) {
    setObjectName(QStringLiteral("ImportProductsDialog"));
    setWindowTitle(QStringLiteral("Import Products"));
    // Qt takes the modal grab itself once the window is on screen.
    setWindowModality(Qt::ApplicationModal);
    setMinimumSize(MIN_W, MIN_H);
    style::set_background(this, theme::color(theme::APP_BG));

    const QSize size = screen_size();
    geometry_ = initial_geometry(size.width(), size.height());
    apply_geometry();
    // The frame has to exist before the first step: show_file_select writes to indicator_, back_
    // and forward_ and places its page in the layout of content_host_.
    build_frame();
    show_file_select();
    // The first layout pass would size the window to its content; put it back.
    QTimer::singleShot(1, this, [this] { apply_geometry(); });
}

ImportProductsDialog::~ImportProductsDialog() = default;

// Builds the parts that outlive a step change. The step-dependent texts, the indicator and the
// caption of the forward button, start out empty and are filled by the show_ methods.
void ImportProductsDialog::build_frame() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("import_header"));
    header->setFixedHeight(BAR_HEIGHT);
    style::set_background(header, theme::color(theme::CARD));
    auto* header_row = new QHBoxLayout(header);
    header_row->setContentsMargins(24, 0, 24, 0);
    header_row->addWidget(label(QStringLiteral("Import Products"), TITLE_PX, true, theme::TEXT, header));
    header_row->addStretch(1);
    indicator_ = label(QString(), SMALL_PX, false, theme::TEXT_MUTED, header);
    indicator_->setObjectName(QStringLiteral("import_indicator"));
    header_row->addWidget(indicator_);
    root->addWidget(header);

    content_host_ = new QWidget(this);
    content_host_->setObjectName(QStringLiteral("import_content"));
    style::set_background(content_host_, theme::color(theme::APP_BG));
    auto* host_layout = new QVBoxLayout(content_host_);
    host_layout->setContentsMargins(0, 0, 0, 0);
    host_layout->setSpacing(0);
    // The only stretching row between two fixed bars, so the step's page takes up all height
    // gained or lost when the window is resized.
    root->addWidget(content_host_, 1);

    auto* footer = new QFrame(this);
    footer->setObjectName(QStringLiteral("import_footer"));
    footer->setFixedHeight(BAR_HEIGHT);
    style::set_background(footer, theme::color(theme::CARD));
    auto* footer_row = new QHBoxLayout(footer);
    footer_row->setContentsMargins(24, 0, 24, 0);
    footer_row->setSpacing(10);
    widgets::ButtonLook neutral = widgets::neutral_look(8);
    neutral.bold = true;
    back_ = button(QStringLiteral("Back"), 100, 36, neutral, QStringLiteral("import_back"), footer);
    cancel_ = button(QStringLiteral("Cancel"), 100, 36,
                     widgets::filled_look(theme::DARK_RED, theme::DARK_RED_HOVER, 8, true),
                     QStringLiteral("import_cancel"), footer);
    forward_ =
        button(QString(), 160, 36, widgets::filled_look(theme::ACCENT, theme::ACCENT_BRIGHT_HOVER, 8, true),
               QStringLiteral("import_forward"), footer);
    back_->setEnabled(false);
    footer_row->addWidget(back_);
    footer_row->addWidget(cancel_);
    footer_row->addStretch(1);
    footer_row->addWidget(forward_);
    root->addWidget(footer);

    connect(back_, &QPushButton::clicked, this, &ImportProductsDialog::on_back);
    // Cancel never asks: nothing is written before the preview's Import.
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(forward_, &QPushButton::clicked, this, &ImportProductsDialog::on_forward);
}

// Puts a new page between the bars and retires the old one. Members pointing into a page are reset
// here, so a show_ method must set path_entry_ or field_choices_ after this call, not before it.
void ImportProductsDialog::replace_content(QWidget* content) {
    if (content_ != nullptr) {
        // Unparented at once so nothing of the old step can be found any more;
        // deleted later because one of its buttons may still be on the stack.
        content_->hide();
        // Clearing the parent also takes the page out of the host's layout and out of the dialog's
        // ownership, which is why deleteLater must follow.
        content_->setParent(nullptr);
        content_->deleteLater();
    }
    // These widgets belong to the page that is about to be deleted. The null entry and the empty
    // list are also what on_load_file and on_apply_mapping test to see whether their page is up.
    path_entry_ = nullptr;
    field_choices_.clear();
    content_ = content;
    content_host_->layout()->addWidget(content);
    // Qt leaves a child hidden when it is added to a parent that is already visible, which is the
    // case for every step after the first.
    content->show();
}

// Both later steps lead back to the file, even when the preview was reached by way of the mapping
// page. Loading the file again detects the columns anew and replaces any mapping chosen by hand.
void ImportProductsDialog::on_back() {
    if (step_ == Step::Mapping || step_ == Step::Preview) {
        show_file_select();
    }
}

// The button has one connection for the whole life of the dialog and its meaning follows step_. A
// new step therefore needs a case here as well as a show_ method that sets step_. Closing from the
// summary accepts the dialog, whereas Cancel rejects it.
void ImportProductsDialog::on_forward() {
    switch (step_) {
    case Step::FileSelect:
        on_load_file();
        break;
    case Step::Mapping:
        on_apply_mapping();
        break;
    case Step::Preview:
        on_import();
        break;
    case Step::Summary:
        accept();
        break;
    }
}

QString ImportProductsDialog::ask_file(const file_dialogs::FileRequest& request) {
    return file_dialogs::ask(request, this);
}

// ---- Step 1: Select File ----

void ImportProductsDialog::show_file_select() {
    // Set before anything else on the page, as in the other show_ methods, because on_forward and
    // on_back act on step_ alone.
    step_ = Step::FileSelect;
    indicator_->setText(QStringLiteral("Step 1 of 3  \u2014  Select File"));
    back_->setEnabled(false);
    forward_->setText(QStringLiteral("Load File") + ARROW);
    forward_->setEnabled(true);

    auto [scroll, body] = scrolling_page(QStringLiteral("import_step_file"), content_host_);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(SIDE_MARGIN, 22, SIDE_MARGIN, 22);
    column->setSpacing(0);

    column->addWidget(label(QStringLiteral("1. Choose File"), BOLD_PX, true, theme::TEXT, body));
    column->addSpacing(8);
    auto* file_row = new QHBoxLayout;
    file_row->setSpacing(8);
    QLineEdit* entry = widgets::make_entry(QStringLiteral("No file selected \u2014 click Browse ..."), 36, body);
    entry->setObjectName(QStringLiteral("import_path_entry"));
    // An empty path leaves the placeholder visible. After Back, file_path_ still holds the file
    // that was loaded, so the user can continue with it or replace it.
    entry->setText(file_path_);
    file_row->addWidget(entry, 1);
    QPushButton* browse =
        button(QStringLiteral("Browse\u2026"), 110, 36,
               widgets::filled_look(theme::color(theme::ACCENT), theme::color(theme::ACCENT_HOVER), 8, true),
               QStringLiteral("import_browse"), body);
    file_row->addWidget(browse);
    column->addLayout(file_row);
    column->addSpacing(6);
    column->addWidget(
        label(QStringLiteral("Supported: Excel (.xlsx) and CSV (.csv)"), SMALL_PX, false, theme::TEXT_MUTED, body));

    column->addSpacing(16);
    column->addWidget(widgets::make_line(body));
    column->addSpacing(16);
    column->addWidget(label(QStringLiteral("2. How to handle duplicates"), BOLD_PX, true, theme::TEXT, body));
    column->addSpacing(8);
    // Radio buttons exclude each other by themselves only among siblings. Each of these sits in
    // its own card, so without the group all three could be checked at once.
    auto* group = new QButtonGroup(body);
    for (const ModeChoice& choice : MODE_CHOICES) {
        const QString name = qs(im::mode_name(choice.mode));
        QFrame* card = widgets::make_panel(QStringLiteral("import_mode_card_") + name, theme::PANEL, 8, body);
        auto* card_column = new QVBoxLayout(card);
        card_column->setContentsMargins(14, 10, 14, 10);
        card_column->setSpacing(2);
        auto* radio = new QRadioButton(QString::fromUtf8(choice.title), card);
        radio->setObjectName(QStringLiteral("import_mode_") + name);
        radio->setFont(style::font(BOLD_PX, true));
        radio->setStyleSheet(radio_style());
        radio->setCursor(Qt::PointingHandCursor);
        // Done before the connection below, so restoring the earlier choice does not run the
        // handler. mode_ outlives the page, which is how the choice survives Back.
        radio->setChecked(choice.mode == mode_);
        group->addButton(radio);
        const im::DuplicateMode mode = choice.mode;
        connect(radio, &QRadioButton::toggled, this, [this, mode](bool on) {
            // Changing the choice toggles two buttons, one off and one on. Only the one switched
            // on may write mode_.
            if (on) {
                mode_ = mode;
            }
        });
        card_column->addWidget(radio);
        QLabel* description = label(QString::fromUtf8(choice.description), SMALL_PX, false, theme::TEXT_MUTED, card);
        description->setContentsMargins(28, 0, 0, 0);
        card_column->addWidget(description);
        column->addWidget(card);
        column->addSpacing(8);
    }

    column->addSpacing(8);
    column->addWidget(widgets::make_line(body));
    column->addSpacing(16);
    column->addWidget(label(QStringLiteral("3. Need a template?"), BOLD_PX, true, theme::TEXT, body));
    column->addSpacing(6);
    column->addWidget(label(QStringLiteral("Download our Excel template with correct headers and an example row."),
                            SMALL_PX, false, theme::TEXT_MUTED, body));
    column->addSpacing(10);
    QPushButton* download = button(QStringLiteral("Download Template (.xlsx)"), 220, 34,
                                   widgets::filled_look(theme::SLATE, theme::SLATE_HOVER, 8, true),
                                   QStringLiteral("import_template"), body);
    column->addWidget(download, 0, Qt::AlignLeft);
    column->addStretch(1);

    connect(browse, &QPushButton::clicked, this, &ImportProductsDialog::on_browse);
    connect(download, &QPushButton::clicked, this, &ImportProductsDialog::on_download_template);
    // Enter in the path field loads the file directly. The buttons are not auto-default, so the
    // same key press does not trigger one of them too.
    connect(entry, &QLineEdit::returnPressed, this, &ImportProductsDialog::on_load_file);

    replace_content(scroll);
    // Must come after replace_content, which sets path_entry_ to null.
    path_entry_ = entry;
    entry->setFocus(Qt::OtherFocusReason);
    ask_for_height(FILE_STEP_HEIGHT);
}

void ImportProductsDialog::on_browse() {
    const QString path = ask_file({false, QStringLiteral("Select Import File"),
                                   QStringLiteral("Supported files (*.xlsx *.csv);;Excel files (*.xlsx);;"
                                                  "CSV files (*.csv);;All files (*.*)"),
                                   QString(), QString()});
    // An empty answer means no file was chosen; the earlier path and the text in the field stay as
    // they are.
    if (path.isEmpty()) {
        return;
    }
    // Remembers the path for the page, but loads nothing. on_load_file reads the field itself, so
    // text edited after browsing is what counts.
    file_path_ = path;
    if (path_entry_ != nullptr) {
        path_entry_->setText(path);
    }
}

void ImportProductsDialog::on_download_template() {
    exporting::run({.dialog = {true, QStringLiteral("Save Import Template"), QStringLiteral("Excel files (*.xlsx)"),
                               QStringLiteral("product_import_template.xlsx"), QStringLiteral("xlsx")},
                    .write = [](const std::filesystem::path& path) { im::generate_template(path); },
                    .success_title = QStringLiteral("Template Saved"),
                    .success_text = QStringLiteral("Template saved successfully:\n%1"),
                    .failure_title = QStringLiteral("Save Failed"),
                    .failure_text = QStringLiteral("Could not save template:\n%1")},
                   this);
}

// Reached from the forward button and from Enter in the path field. Each check that fails shows a
// message and returns with the page unchanged, and the members are written only once the file has
// been read and has rows.
void ImportProductsDialog::on_load_file() {
    if (step_ != Step::FileSelect || path_entry_ == nullptr) {
        return;
    }
    const QString path = path_entry_->text().trimmed();
    if (path.isEmpty()) {
        dialogs::show_warning(QStringLiteral("No File Selected"),
                              QStringLiteral("Please browse to a .xlsx or .csv file before continuing."), this);
        return;
    }
    // isFile is false for a folder as well as for a missing path, so both end here.
    if (!QFileInfo(path).isFile()) {
        dialogs::show_error(QStringLiteral("File Not Found"), QStringLiteral("The file was not found:\n") + path, this);
        return;
    }
    // Read into a local first: if read_file throws or finds no rows, sheet_ keeps its earlier
    // contents.
    im::SheetData sheet;
    try {
        BusyCursor busy;
        sheet = im::read_file(to_path(path));
    } catch (const std::exception& e) {
        dialogs::show_error(QStringLiteral("File Error"), QString::fromUtf8(e.what()), this);
        return;
    }
    if (sheet.rows.empty()) {
        dialogs::show_warning(QStringLiteral("Empty File"),
                              QStringLiteral("No data rows were found in the file.\n"
                                             "Make sure the file has a header row and at least one data row."),
                              this);
        return;
    }
    file_path_ = path;
    sheet_ = std::move(sheet);
    im::DetectedColumns detected = im::detect_column_mapping(sheet_.headers);
    // Stored even when it is incomplete, because show_mapping uses it to preselect the columns
    // that were recognised.
    mapping_ = std::move(detected.mapping);
    // With every required column found, the mapping page is skipped and the indicator goes from
    // step 1 straight to step 3. Optional fields that were not found do not hold the import up.
    if (!detected.missing_required.empty()) {
        show_mapping(detected.missing_required);
        return;
    }
    validate();
    show_preview();
}

// Needs sheet_ and mapping_ to be set and replaces validated_ as a whole. The existing and
// archived names are fetched anew on each call, so every run is checked against the names as they
// are at that moment.
void ImportProductsDialog::validate() {
    BusyCursor busy;
    const im::NameMap existing = im::get_existing_names();
    const im::NameMap archived = im::get_archived_names();
    validated_ = im::parse_and_validate(sheet_.rows, mapping_, existing, archived);
}

// ---- Step 2: Map Columns ----

void ImportProductsDialog::show_mapping(const std::vector<std::string>& missing_required) {
    step_ = Step::Mapping;
    indicator_->setText(QStringLiteral("Step 2 of 3  \u2014  Map Columns"));
    back_->setEnabled(true);
    forward_->setText(QStringLiteral("Apply Mapping") + ARROW);
    forward_->setEnabled(true);

    auto [scroll, body] = scrolling_page(QStringLiteral("import_step_mapping"), content_host_);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(SIDE_MARGIN, 20, SIDE_MARGIN, 20);
    column->setSpacing(0);

    column->addWidget(
        label(QStringLiteral("Map your columns to the required fields"), BOLD_PX, true, theme::TEXT, body));
    column->addSpacing(8);
    QStringList missing_labels;
    for (const std::string& field : missing_required) {
        missing_labels << qs(im::field_label(field));
    }
    QLabel* warning = label(QStringLiteral("These required columns could not be detected automatically:\n") +
                                missing_labels.join(QStringLiteral(", ")) +
                                QStringLiteral("\n\nSelect which column in your file corresponds to each field."),
                            SMALL_PX, false, theme::WARNING, body);
    warning->setObjectName(QStringLiteral("import_mapping_warning"));
    warning->setWordWrap(true);
    column->addWidget(warning);
    column->addSpacing(14);

    // The first rows as the file has them, so the user can tell the columns apart.
    QFrame* preview = widgets::make_panel(QStringLiteral("import_file_preview"), theme::PANEL, 8, body);
    auto* preview_column = new QVBoxLayout(preview);
    preview_column->setContentsMargins(16, 12, 16, 12);
    preview_column->setSpacing(4);
    preview_column->addWidget(
        label(QStringLiteral("File preview (first 3 data rows)"), BOLD_PX, true, theme::TEXT_MUTED, preview));
    const std::size_t shown_columns = std::min<std::size_t>(6, sheet_.headers.size());
    // Every line gets exactly shown_columns parts, so a short row is padded rather than shifted.
    // With 8 headers and a row of 4 cells, 6 parts are joined and the last two are empty. Cells
    // beyond the sixth are left out.
    const auto join_cells = [shown_columns](const std::vector<std::string>& cells) {
        QStringList parts;
        for (std::size_t i = 0; i < shown_columns; ++i) {
            parts << (i < cells.size() ? cut(cells[i], 20) : QString());
        }
        return parts.join(QStringLiteral("  |  "));
    };
    QLabel* header_line = label(join_cells(sheet_.headers), SMALL_PX, true, theme::ACCENT, preview);
    header_line->setObjectName(QStringLiteral("import_preview_headers"));
    preview_column->addWidget(header_line);
    for (std::size_t r = 0; r < std::min<std::size_t>(3, sheet_.rows.size()); ++r) {
        QLabel* line = label(join_cells(sheet_.rows[r]), SMALL_PX, false, theme::TEXT, preview);
        line->setObjectName(QStringLiteral("import_preview_row_%1").arg(r));
        preview_column->addWidget(line);
    }
    column->addWidget(preview);

    column->addSpacing(16);
    column->addWidget(widgets::make_line(body));
    column->addSpacing(16);

    // Collected in a local because replace_content clears field_choices_. The order is that of
    // ALL_FIELDS, and on_apply_mapping pairs combos and fields by index.
    std::vector<QComboBox*> choices;
    for (std::string_view field : im::ALL_FIELDS) {
        const bool required =
            std::find(im::REQUIRED_FIELDS.begin(), im::REQUIRED_FIELDS.end(), field) != im::REQUIRED_FIELDS.end();
        QFrame* card = widgets::make_panel(QStringLiteral("import_field_card_") + qs(field), theme::PANEL, 8, body);
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(16, 10, 16, 10);
        row->setSpacing(0);
        row->addWidget(label(qs(im::field_label(field)), BOLD_PX, true, theme::TEXT, card));
        row->addWidget(label(required ? QStringLiteral("   [Required]") : QStringLiteral("   [Optional]"), SMALL_PX,
                             false, required ? theme::DANGER : theme::TEXT_MUTED, card));
        row->addStretch(1);
        auto* combo = new ChoiceBox(card);
        combo->setObjectName(QStringLiteral("import_map_") + qs(field));
        combo->setFixedSize(320, 34);
        combo->setFont(style::font(BODY_PX));
        combo->setStyleSheet(combo_style());
        combo->setCursor(Qt::PointingHandCursor);
        combo->addItem(NOT_IN_FILE);
        for (const std::string& header : sheet_.headers) {
            combo->addItem(QString::fromStdString(header));
        }
        if (const auto found = mapping_.find(field); found != mapping_.end()) {
            // Shifted by one for the NOT_IN_FILE entry: column 2 of the file is entry 3 of the
            // combo.
            combo->setCurrentIndex(static_cast<int>(found->second) + 1);
        }
        row->addWidget(combo);
        column->addWidget(card);
        column->addSpacing(8);
        choices.push_back(combo);
    }
    column->addStretch(1);

    replace_content(scroll);
    field_choices_ = std::move(choices);
    // The first field the user has to choose by hand.
    for (std::size_t i = 0; i < field_choices_.size(); ++i) {
        // Index 0 is NOT_IN_FILE, meaning detection found no column for the field. When every
        // combo is preset, the focus is left alone.
        if (field_choices_[i]->currentIndex() == 0) {
            field_choices_[i]->setFocus(Qt::OtherFocusReason);
            break;
        }
    }
    ask_for_height(MAPPING_STEP_HEIGHT);
}

// Builds a complete new mapping from the combos and puts it into mapping_ only when no required
// field is open. The loop does not stop at the first gap, so a single warning names all of them.
void ImportProductsDialog::on_apply_mapping() {
    // On any other page field_choices_ is empty, and the indexing below would run past its end.
    if (field_choices_.size() != im::ALL_FIELDS.size()) {
        return;
    }
    im::ColumnMapping mapping;
    std::vector<std::string> choices;
    QStringList unmapped;
    for (std::size_t i = 0; i < im::ALL_FIELDS.size(); ++i) {
        const std::string field(im::ALL_FIELDS[i]);
        const QComboBox* combo = field_choices_[i];
        choices.push_back(combo->currentText().toStdString());
        // Covers index -1, a combo without a selection, along with NOT_IN_FILE. An optional field
        // skipped here gets no key in the mapping at all, rather than a placeholder column.
        if (combo->currentIndex() <= 0) {
            if (std::find(im::REQUIRED_FIELDS.begin(), im::REQUIRED_FIELDS.end(), field) != im::REQUIRED_FIELDS.end()) {
                unmapped << QStringLiteral("  \u2022  ") + qs(im::field_label(field));
            }
            continue;
        }
        // By header text, so two fields may share one column.
        const auto header = std::find(sheet_.headers.begin(), sheet_.headers.end(), choices.back());
        if (header != sheet_.headers.end()) {
            mapping[field] = static_cast<std::size_t>(header - sheet_.headers.begin());
        }
    }
    // Records the text chosen for each field in ALL_FIELDS order, including NOT_IN_FILE, and does
    // so even when the check below turns the attempt down.
    mapping_choices_ = std::move(choices);
    if (!unmapped.isEmpty()) {
        dialogs::show_warning(QStringLiteral("Required Fields Missing"),
                              QStringLiteral("The following required fields have not been mapped:\n\n") +
                                  unmapped.join(QStringLiteral("\n")),
                              this);
        return;
    }
    mapping_ = std::move(mapping);
    validate();
    show_preview();
}

// ---- Step 3: Preview & Import ----

void ImportProductsDialog::show_preview() {
    step_ = Step::Preview;
    indicator_->setText(QStringLiteral("Step 3 of 3  \u2014  Preview & Import"));
    back_->setEnabled(true);
    const im::PreviewStats stats = im::generate_preview_stats(validated_, mode_);
    // With nothing to import the button is disabled, and the focus at the end of this method goes
    // to Back, since a disabled button cannot take it.
    if (stats.importable == 0) {
        forward_->setText(QStringLiteral("Import"));
        forward_->setEnabled(false);
    } else {
        forward_->setText(QStringLiteral("Import %1 Row(s)").arg(thousands(stats.importable)) + ARROW);
        forward_->setEnabled(true);
    }

    auto* page = new QWidget(content_host_);
    page->setObjectName(QStringLiteral("import_step_preview"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(20, 16, 20, 12);
    column->setSpacing(0);

    QFrame* bar = widgets::make_panel(QStringLiteral("import_stats"), theme::PANEL, 8, page);
    bar->setFixedHeight(84);
    auto* tiles = new QHBoxLayout(bar);
    tiles->setContentsMargins(14, 0, 14, 0);
    tiles->setSpacing(12);
    // key only goes into object names, while title is the text on the tile. The values are copied
    // from stats when the page is built.
    const struct {
        const char* key;
        const char* title;
        long long value;
        QColor color;
    } stat_tiles[] = {
        {"total", "Rows Found", stats.total, theme::color(theme::TEXT)},
        {"ok", "Valid", stats.ok, theme::color(theme::SUCCESS)},
        {"warnings", "Warnings", stats.warnings, theme::color(theme::WARNING)},
        {"errors", "Errors", stats.errors, theme::color(theme::DANGER)},
        {"db_dupes", "In Database", stats.db_dupes, theme::color(theme::VIOLET_SOFT)},
        {"file_dupes", "File Dupes", stats.file_dupes, theme::color(theme::CYAN)},
    };
    for (const auto& tile : stat_tiles) {
        QFrame* frame =
            widgets::make_panel(QStringLiteral("import_tile_") + QString::fromLatin1(tile.key), theme::INPUT, 8, bar);
        // Six tiles of 104, five gaps of 12 and two margins of 14 need 712 pixels of the bar's
        // width; the stretch after them takes the rest. A height of 56 in a bar of 84 leaves 14
        // above and below.
        frame->setFixedSize(104, 56);
        auto* stack = new QVBoxLayout(frame);
        stack->setContentsMargins(4, 6, 4, 6);
        stack->setSpacing(0);
        QLabel* number = label(thousands(tile.value), 18, true, tile.color, frame);
        number->setObjectName(QStringLiteral("import_stat_") + QString::fromLatin1(tile.key));
        number->setAlignment(Qt::AlignCenter);
        QLabel* title = label(QString::fromUtf8(tile.title), TINY_PX, false, theme::TEXT_MUTED, frame);
        title->setAlignment(Qt::AlignCenter);
        stack->addWidget(number);
        stack->addWidget(title);
        tiles->addWidget(frame);
    }
    tiles->addStretch(1);
    column->addWidget(bar);
    column->addSpacing(12);

    // Limits only what is displayed. The panel gets a copy of the first rows, while on_import
    // hands over validated_ in full.
    const std::size_t shown = std::min<std::size_t>(validated_.size(), MAX_PREVIEW_ROWS);
    column->addWidget(
        make_preview_panel({validated_.begin(), validated_.begin() + static_cast<std::ptrdiff_t>(shown)}, page), 1);

    if (validated_.size() > MAX_PREVIEW_ROWS) {
        // The sizes are unsigned, so the subtraction is valid only under the condition above. Five
        // rows over MAX_PREVIEW_ROWS give 5 here.
        const auto hidden = static_cast<long long>(validated_.size() - MAX_PREVIEW_ROWS);
        QLabel* more = label(QStringLiteral("...  %1 additional rows not shown \u2014 they will all be processed on "
                                            "import.")
                                 .arg(thousands(hidden)),
                             SMALL_PX, false, theme::TEXT_MUTED, page);
        more->setObjectName(QStringLiteral("import_more_rows"));
        column->addSpacing(8);
        column->addWidget(more);
    }

    replace_content(page);
    (forward_->isEnabled() ? static_cast<QWidget*>(forward_) : back_)->setFocus(Qt::OtherFocusReason);
    ask_for_height(PREVIEW_STEP_HEIGHT);
}

// Runs the import with the rows and the mode the preview was made from. If it throws, step_ stays
// at Preview and the button remains enabled, so the user can try again or go back.
void ImportProductsDialog::on_import() {
    if (validated_.empty()) {
        return;
    }
    try {
        BusyCursor busy;
        // Assigned only when the import returns, so the summary page never shows counts from a
        // failed run.
        summary_ = im::import_products(validated_, mode_);
    } catch (const std::exception& e) {
        // The transaction was rolled back: the preview still describes the database.
        dialogs::show_error(QStringLiteral("Import Failed"), QString::fromUtf8(e.what()), this);
        return;
    }
    // Calling an empty std::function would throw. The callback runs only after an import that
    // returned, while the dialog is still open and before the summary page replaces the preview.
    // It is also called when some rows failed.
    if (on_import_complete_) {
        on_import_complete_();
    }
    show_summary();
}

// ---- Step 4: Done ----

void ImportProductsDialog::show_summary() {
    step_ = Step::Summary;
    indicator_->setText(QStringLiteral("Done"));
    back_->setEnabled(false);
    forward_->setText(QStringLiteral("Close"));
    forward_->setEnabled(true);

    auto* page = new QWidget(content_host_);
    page->setObjectName(QStringLiteral("import_step_summary"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(SIDE_MARGIN, 20, SIDE_MARGIN, 20);
    column->setSpacing(0);
    column->addStretch(1);
    QLabel* title = label(QStringLiteral("Import Complete"), 22, true, theme::TEXT, page);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    column->addSpacing(18);

    auto* cards = new QHBoxLayout;
    cards->setSpacing(16);
    cards->addStretch(1);
    const struct {
        const char* key;
        const char* title;
        long long value;
        QColor color;
    } counts[] = {
        {"imported", "Imported", summary_.imported, theme::color(theme::SUCCESS)},
        {"updated", "Updated", summary_.updated, theme::color(theme::BLUE)},
        {"skipped", "Skipped", summary_.skipped, theme::color(theme::WARNING)},
        {"failed", "Failed", summary_.failed, theme::color(theme::DANGER)},
    };
    for (const auto& count : counts) {
        QFrame* card = widgets::make_panel(QStringLiteral("import_card_") + QString::fromLatin1(count.key),
                                           theme::PANEL, 12, page);
        // Four cards of 130 and three gaps of 16 make 568 pixels, centred by the stretches on both
        // sides.
        card->setFixedSize(130, 100);
        auto* stack = new QVBoxLayout(card);
        stack->setContentsMargins(6, 10, 6, 12);
        stack->setSpacing(0);
        QLabel* number = label(thousands(count.value), 34, true, count.color, card);
        number->setObjectName(QStringLiteral("import_count_") + QString::fromLatin1(count.key));
        number->setAlignment(Qt::AlignCenter);
        QLabel* caption = label(QString::fromUtf8(count.title), BODY_PX, false, theme::TEXT_MUTED, card);
        caption->setAlignment(Qt::AlignCenter);
        stack->addWidget(number, 1);
        stack->addWidget(caption);
        cards->addWidget(card);
    }
    cards->addStretch(1);
    column->addLayout(cards);

    // The report button exists only when rows failed, so on_export_errors cannot be started from a
    // summary without failures.
    if (summary_.failed > 0) {
        column->addSpacing(18);
        QFrame* line = widgets::make_line(page);
        line->setFixedWidth(560);
        column->addWidget(line, 0, Qt::AlignHCenter);
        column->addSpacing(12);
        QLabel* failed = label(QStringLiteral("%1 row(s) could not be imported.").arg(summary_.failed), BODY_PX, false,
                               theme::DANGER, page);
        failed->setObjectName(QStringLiteral("import_failed_line"));
        failed->setAlignment(Qt::AlignCenter);
        column->addWidget(failed);
        column->addSpacing(10);
        QPushButton* report = button(QStringLiteral("Export Error Report (.csv)"), 230, 36,
                                     widgets::filled_look(theme::SLATE, theme::SLATE_HOVER, 8, true),
                                     QStringLiteral("import_export_errors"), page);
        connect(report, &QPushButton::clicked, this, &ImportProductsDialog::on_export_errors);
        column->addWidget(report, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);

    replace_content(page);
    forward_->setFocus(Qt::OtherFocusReason);
    ask_for_height(SUMMARY_STEP_HEIGHT);
}

void ImportProductsDialog::on_export_errors() {
    // A reference into summary_, not a copy. It stays valid on this page because only on_import
    // assigns summary_, and that runs from the preview step alone.
    const std::vector<im::ErrorRow>& rows = summary_.error_rows;
    exporting::run({.dialog = {true, QStringLiteral("Save Error Report"), QStringLiteral("CSV files (*.csv)"),
                               QStringLiteral("import_errors.csv"), QStringLiteral("csv")},
                    .write =
                        [&rows](const std::filesystem::path& path) {
                            // generate_error_csv reports failure by returning false, while the
                            // write callback has no return value to pass that on, so the result is
                            // turned into an exception. Ignoring it would let an unwritten report
                            // count as saved.
                            if (!im::generate_error_csv(rows, path)) {
                                throw std::runtime_error("the error report was not written");
                            }
                        },
                    .success_title = QStringLiteral("Report Saved"),
                    .success_text = QStringLiteral("Error report saved:\n%1"),
                    .failure_title = QStringLiteral("Save Failed"),
                    .failure_text = QStringLiteral("Could not write the error report.")},
                   this);
}

} // namespace tallyrook::ui
