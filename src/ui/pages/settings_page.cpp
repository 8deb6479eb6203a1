/*
 * Builds a scrolled column of settings cards and moves values between their fields and the stored
 * configuration. The company, currency and low stock cards each keep a saved baseline next to what
 * the form holds. Their save handlers write the form's value to the store and then move the
 * baseline up to it, while the unsaved-changes check does nothing but compare the two. The
 * appearance card has no save button: a click stores the new mode at once and schedules a rebuild
 * of the window, because colours are baked into the style sheets while the widgets are being
 * built. The scrolled content and its column must exist before a card is added, and a card's
 * buttons before they are restyled.
 */
#include "pages/settings_page.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "documents/image.h"
#include "documents/logo.h"
#include "shell/dialogs.h"
#include "shell/main_window.h"
#include "shell/picture.h"
#include "shell/style.h"
#include "storage/config.h"
#include "storage/currency.h"
#include "widgets/file_dialogs.h"
#include "widgets/form.h"
#include "widgets/text_helpers.h"

namespace tallyrook::ui {

namespace {

namespace config = core::config;
namespace rules = core::settings_rules;

constexpr int CARD_TITLE_PX = 13;
constexpr int BUTTON_PX = 12;
constexpr int TEXT_PX = 11;
constexpr int SMALL_PX = 10;
// Serves as both the minimum width of the label column and the fixed width of each caption, so the
// fields beside them start at the same x.
constexpr int LABEL_WIDTH = 140;
constexpr int ENTRY_HEIGHT = 34;
// The frame around the logo preview. The picture inside is fitted to THUMB_SIZE instead, so a
// change to one needs a look at the other.
constexpr int LOGO_BOX = 76;
constexpr int EXPLANATION_WRAP = 620;

// Shown when the picker is built and again after a removal, so both states read the same.
const QString NO_LOGO = QStringLiteral("No logo selected");

QLabel* text_label(const QString& text, int px, const theme::Pair& color, QWidget* parent, bool bold = false) {
    return widgets::make_label(text, style::font(px, bold), color, parent);
}

QPushButton* accent_button(const QString& text, int width, int height, QWidget* parent) {
    return widgets::make_button(text, width, height, widgets::filled_look(theme::ACCENT, theme::ACCENT_DEEP, 8),
                                parent);
}

// A field of the form: INPUT fill, BORDER outline, radius 6, muted placeholder.
QLineEdit* form_entry(const QString& placeholder, const QString& value, const QString& name, QWidget* parent) {
    QLineEdit* entry = widgets::make_entry(placeholder, ENTRY_HEIGHT, parent, 6);
    entry->setObjectName(name);
    entry->setFont(style::font(TEXT_PX));
    entry->setText(value);
    // setText leaves the cursor at the end, which would scroll a long value so that its beginning
    // is hidden. Position 0 shows the start.
    entry->setCursorPosition(0);
    return entry;
}

QString bordered_button_style(const theme::Pair& background, const theme::Pair& hover, const theme::Pair& border,
                              int radius) {
    // The extra rule is appended because a later style sheet rule wins over an earlier one of
    // equal specificity. This gives the button a filled background on top of the outline look.
    return style::outline_button_style(theme::color(border), theme::color(hover), theme::color(theme::TEXT), radius) +
           QStringLiteral("QPushButton { background: %1; }").arg(theme::hex(background));
}

// Compares the typed text fields only. logo_reference is left out, and unsaved_cards compares it
// separately against pending_logo_. A new text field in the profile has to be added here too, or
// edits to it would be discarded without a question.
bool same_profile(const rules::CompanyProfile& a, const rules::CompanyProfile& b) {
    return a.name == b.name && a.address == b.address && a.phone == b.phone && a.email == b.email &&
           a.website == b.website && a.abn == b.abn;
}

std::string stored_symbol() {
    // The live symbol, which start-up took from the settings and only the
    // currency card changes afterwards.
    return core::currency::currency_symbol();
}

} // namespace

// Lays out a fixed header above a scroll area that takes the remaining height, then fills the
// scroll area card by card. Stored values are read while the cards are built, so a fresh page
// starts with form and baselines in step.
SettingsPage::SettingsPage(QWidget* parent) : Page(parent) {
    setObjectName(QStringLiteral("SettingsPage"));
    style::set_background(this, theme::color(theme::APP_BG));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("page_header"));
    header->setFixedHeight(64);
    style::set_background(header, theme::color(theme::CARD));
    auto* header_row = new QHBoxLayout(header);
    header_row->setContentsMargins(24, 16, 24, 16);
    header_row->addWidget(text_label(QStringLiteral("Settings"), widgets::TITLE_SIZE, theme::TEXT, header, true));
    header_row->addStretch(1);
    column->addWidget(header);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("settings_scroll"));
    // Makes the content follow the width of the viewport. With the horizontal bar switched off,
    // content wider than the viewport could not be scrolled to.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea { background: %1; border: none; }"
                       "QScrollBar:vertical { background: %1; width: 12px; margin: 0; }"
                       "QScrollBar::handle:vertical { background: %2; border-radius: 5px; min-height: 32px; }"
                       "QScrollBar::handle:vertical:hover { background: %3; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
            .arg(theme::hex(theme::APP_BG), theme::hex(theme::INPUT), theme::hex(theme::BORDER)));
    // Created without a parent because setWidget below hands ownership to the scroll area. Its
    // layout is installed before that call, as QScrollArea expects.
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("settings_content"));
    style::set_background(content_, theme::color(theme::APP_BG));
    cards_ = new QVBoxLayout(content_);
    cards_->setContentsMargins(24, 24, 24, 24);
    cards_->setSpacing(24);
    scroll->setWidget(content_);
    column->addWidget(scroll, 1);

    // The order of these calls is the order on screen. Each one adds to cards_ and parents its
    // frame to content_, so none can run before both are set.
    build_company_card();
    build_currency_card();
    build_threshold_card();
    build_appearance_card();
    // Takes up the spare height on a tall window, so the cards stay together at the top instead of
    // being spread apart.
    cards_->addStretch(1);
}

SettingsPage::~SettingsPage() = default;

// Adds a titled panel to the column and returns its inner layout for the caller to fill. The
// layout is installed on the panel, so callers get the panel itself back through parentWidget()
// and use it as the parent of their widgets.
QVBoxLayout* SettingsPage::add_card(const QString& name, const QString& title, const QString& explanation) {
    QFrame* card = widgets::make_panel(name, theme::PANEL, 12, content_);
    auto* inner = new QVBoxLayout(card);
    inner->setContentsMargins(20, 18, 20, 20);
    inner->setSpacing(0);
    inner->addWidget(text_label(title, CARD_TITLE_PX, theme::TEXT, card, true));
    inner->addSpacing(2);
    QLabel* explain = text_label(explanation, TEXT_PX, theme::TEXT_MUTED, card);
    // A long explanation wraps at a fixed width and claims the height of its
    // lines: the scrolled column does not pass heights for widths down, and
    // the label would lose the foot of its last line.
    if (explain->sizeHint().width() > EXPLANATION_WRAP) {
        explain->setWordWrap(true);
        explain->setFixedWidth(EXPLANATION_WRAP);
        explain->setMinimumHeight(explain->heightForWidth(EXPLANATION_WRAP));
    }
    inner->addWidget(explain);
    inner->addSpacing(14);
    cards_->addWidget(card);
    return inner;
}

// ---- Company Profile ----

void SettingsPage::build_company_card() {
    QVBoxLayout* column = add_card(QStringLiteral("company_card"), QStringLiteral("Company Profile"),
                                   QStringLiteral("Business information printed on every invoice PDF."));
    QWidget* card = column->parentWidget();

    // The baseline for unsaved_cards. pending_logo_ starts as the same reference, so the logo does
    // not count as changed until one is chosen or removed.
    saved_profile_ = rules::stored_company_profile();
    pending_logo_ = saved_profile_.logo_reference;
    const auto& p = saved_profile_;

    auto* form = new QGridLayout;
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(10);
    form->setColumnMinimumWidth(0, LABEL_WIDTH);
    form->setColumnStretch(1, 1);
    int row = 0;
    // Puts a caption and its field on the next grid row. row is captured by reference and advanced
    // here, so the order of the calls is the order of the form. The alignment applies to the
    // caption only: the address box is 64 high against 34 for an entry, so its caption is set to
    // the top rather than the middle.
    const auto add_row = [&](const char* label, QWidget* field, Qt::Alignment align = Qt::AlignVCenter) {
        QLabel* caption = text_label(QString::fromUtf8(label), TEXT_PX, theme::TEXT_MUTED, card);
        caption->setFixedWidth(LABEL_WIDTH);
        form->addWidget(caption, row, 0, align | Qt::AlignLeft);
        form->addWidget(field, row, 1);
        ++row;
    };
    name_entry_ = form_entry(QStringLiteral("Your Business Name"), qs(p.name), QStringLiteral("company_name"), card);
    add_row("Company Name *", name_entry_);

    address_box_ = new QPlainTextEdit(card);
    address_box_->setObjectName(QStringLiteral("company_address"));
    address_box_->setFixedHeight(64);
    address_box_->setFont(style::font(TEXT_PX));
    // Long address lines wrap at the box's width, since the horizontal scroll bar is switched off
    // below.
    address_box_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    address_box_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    address_box_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    address_box_->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 6px;"
                       " padding: 2px 4px; selection-background-color: %4; }"
                       "QPlainTextEdit:focus { border-color: %4; }")
            .arg(theme::hex(theme::INPUT), theme::hex(theme::TEXT), theme::hex(theme::BORDER),
                 theme::hex(theme::ACCENT)));
    address_box_->setPlainText(qs(p.address));
    add_row("Address", address_box_, Qt::AlignTop);

    phone_entry_ = form_entry(QStringLiteral("+1 (555) 000-0000"), qs(p.phone), QStringLiteral("company_phone"), card);
    add_row("Phone", phone_entry_);
    email_entry_ =
        form_entry(QStringLiteral("info@yourbusiness.com"), qs(p.email), QStringLiteral("company_email"), card);
    add_row("Email", email_entry_);
    website_entry_ =
        form_entry(QStringLiteral("www.yourbusiness.com"), qs(p.website), QStringLiteral("company_website"), card);
    add_row("Website", website_entry_);
    abn_entry_ =
        form_entry(QStringLiteral("Trade License or BIN number"), qs(p.abn), QStringLiteral("company_abn"), card);
    add_row("Trade License / BIN", abn_entry_);
    column->addLayout(form);

    column->addSpacing(8);
    column->addWidget(widgets::make_line(card));
    column->addSpacing(16);
    // Creates logo_box_ and logo_name_, which the end of this method uses, so it has to run before
    // the stored logo is shown.
    build_logo_picker(card, column);

    column->addSpacing(12);
    company_error_ = text_label(QString(), TEXT_PX, theme::DANGER, card);
    company_error_->setObjectName(QStringLiteral("company_error"));
    // One line is kept even when empty, so the button below does not jump.
    company_error_->setMinimumHeight(company_error_->fontMetrics().lineSpacing());
    column->addWidget(company_error_);
    column->addSpacing(6);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(14);
    auto* save = accent_button(QStringLiteral("Save Company Profile"), 180, 36, card);
    save->setObjectName(QStringLiteral("save_company_button"));
    actions->addWidget(save);
    company_status_ = text_label(QString(), TEXT_PX, theme::SUCCESS, card);
    company_status_->setObjectName(QStringLiteral("company_status"));
    actions->addWidget(company_status_);
    actions->addStretch(1);
    column->addLayout(actions);
    connect(save, &QPushButton::clicked, this, &SettingsPage::on_save_company);

    // The picker has just drawn the placeholder, so only a stored logo needs work here. The name
    // is set whether or not the file can be decoded: with a missing or damaged file the box shows
    // the placeholder beside the stored file name.
    if (!pending_logo_.empty()) {
        update_logo_thumb(config::resolve_logo_path(pending_logo_));
        logo_name_->setText(from_path(std::filesystem::path(pending_logo_).filename()));
    }
}

void SettingsPage::build_logo_picker(QWidget* card, QVBoxLayout* column) {
    column->addWidget(text_label(QStringLiteral("Company Logo"), TEXT_PX, theme::TEXT_MUTED, card));
    column->addSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    logo_box_ = new QLabel(card);
    logo_box_->setObjectName(QStringLiteral("logo_box"));
    logo_box_->setFixedSize(LOGO_BOX, LOGO_BOX);
    logo_box_->setAlignment(Qt::AlignCenter);
    logo_box_->setFont(style::font(SMALL_PX));
    logo_box_->setStyleSheet(QStringLiteral("QLabel#logo_box { background: %1; border-radius: 8px; color: %2; }")
                                 .arg(theme::hex(theme::INPUT), theme::hex(theme::TEXT_MUTED)));
    row->addWidget(logo_box_, 0, Qt::AlignTop);

    auto* side = new QVBoxLayout;
    side->setSpacing(0);
    logo_name_ = text_label(NO_LOGO, SMALL_PX, theme::TEXT_MUTED, card);
    logo_name_->setObjectName(QStringLiteral("logo_name"));
    side->addWidget(logo_name_);
    side->addSpacing(6);
    auto* choose = accent_button(QStringLiteral("Choose Image"), 128, 30, card);
    choose->setObjectName(QStringLiteral("choose_logo_button"));
    choose->setStyleSheet(style::button_style(theme::color(theme::ACCENT), theme::color(theme::ACCENT_DEEP),
                                              QColor(Qt::white), 6));
    side->addWidget(choose);
    side->addSpacing(6);
    auto* remove = widgets::make_button(QStringLiteral("Remove Logo"), 128, 30, widgets::neutral_look(6), card);
    remove->setObjectName(QStringLiteral("remove_logo_button"));
    remove->setStyleSheet(style::outline_button_style(theme::color(theme::BORDER), theme::color(theme::INPUT),
                                                      theme::color(theme::TEXT_MUTED), 6));
    side->addWidget(remove);
    side->addSpacing(8);
    side->addWidget(text_label(QStringLiteral("PNG, JPG, BMP accepted. Max 800x800 px (auto-scaled)."), SMALL_PX,
                               theme::TEXT_MUTED, card));
    row->addLayout(side);
    row->addStretch(1);
    column->addLayout(row);

    connect(choose, &QPushButton::clicked, this, &SettingsPage::on_choose_logo);
    connect(remove, &QPushButton::clicked, this, &SettingsPage::on_remove_logo);
    // Starts with the placeholder. build_company_card replaces it afterwards when a logo is
    // stored.
    update_logo_thumb(std::nullopt);
}

// Collects the form as it stands, untrimmed, together with the pending logo. The values are
// matched to the fields of CompanyProfile by position, so the order here must follow its
// declaration: name, address, phone, email, website, abn, logo reference.
rules::CompanyProfile SettingsPage::form_profile() const {
    return {str(name_entry_->text()),    str(address_box_->toPlainText()), str(phone_entry_->text()),
            str(email_entry_->text()),   str(website_entry_->text()),      str(abn_entry_->text()),
            pending_logo_};
}

void SettingsPage::on_save_company() {
    const rules::CompanyProfile profile = form_profile();
    // A refused profile returns before anything is written. saved_profile_ keeps its old value, so
    // the edits still count as unsaved, and the message stays until a later save passes or a logo
    // is chosen successfully.
    if (auto error = rules::validate_company(profile)) {
        company_error_->setText(qs(*error));
        return;
    }
    company_error_->clear();
    rules::save_company_profile(profile);
    // The baseline takes the cleaned profile while the fields keep the text as typed.
    // unsaved_cards therefore cleans both sides before comparing, or differences that cleaning
    // removes would still look like edits after a save.
    saved_profile_ = rules::clean(profile);
    show_status(company_status_, QStringLiteral("Company profile saved."), theme::SUCCESS);
}

// Lets the user pick an image, copies it into the assets and previews the copy. The profile itself
// is not stored here: the new reference waits in pending_logo_ until the company card is saved. An
// empty answer from the dialog leaves everything as it was.
void SettingsPage::on_choose_logo() {
    file_dialogs::FileRequest request;
    request.title = QStringLiteral("Select Company Logo");
    request.filter = QStringLiteral("Image files (*.png *.jpg *.jpeg *.bmp *.gif *.tiff *.webp);;All files (*)");
    const QString chosen = file_dialogs::ask(request, this);
    if (chosen.isEmpty()) {
        return;
    }
    try {
        // The copy is made now, not at save time, and what is kept is the reference it returns,
        // not the path the user chose. If copying throws, the assignment never happens, so the
        // previous logo, its preview and its name all stay in place.
        pending_logo_ = core::logo::copy_logo_to_assets(to_path(chosen));
        update_logo_thumb(config::resolve_logo_path(pending_logo_));
        logo_name_->setText(from_path(std::filesystem::path(pending_logo_).filename()));
        company_error_->clear();
    } catch (const std::exception& exc) {
        dialogs::show_error(QStringLiteral("Logo Error"),
                            QStringLiteral("Could not load image:\n%1\n\nMake sure the file is a valid image "
                                           "(PNG, JPG, BMP).")
                                .arg(qs(exc.what())),
                            this);
    }
}

// Clears the pending reference and the preview only. The copied image file is not touched, and the
// stored profile keeps its logo until the company card is saved.
void SettingsPage::on_remove_logo() {
    pending_logo_.clear();
    update_logo_thumb(std::nullopt);
    logo_name_->setText(NO_LOGO);
}

// Draws the logo preview from a resolved path, or the placeholder when there is none. A file that
// cannot be read or decoded also ends in the placeholder instead of an exception, so callers need
// no handling of their own and a bad logo cannot stop the page from being built.
void SettingsPage::update_logo_thumb(const std::optional<std::filesystem::path>& path) {
    const auto placeholder = [this] {
        // A QLabel shows either a pixmap or text, and the call made last decides which. The text
        // therefore comes second here and the pixmap comes second in the success path below.
        logo_box_->setPixmap(QPixmap());
        logo_box_->setText(QStringLiteral("No\nlogo"));
    };
    if (!path) {
        placeholder();
        return;
    }
    try {
        namespace image = core::image;
        image::Image picture = image::decode_file(*path);
        const auto [w, h] = image::fit_within(picture.width, picture.height, THUMB_SIZE, THUMB_SIZE);
        // When the fitted size equals the picture's own size, the resampling is skipped and the
        // pixels are shown as decoded.
        if (w != picture.width || h != picture.height) {
            picture = image::resize_lanczos3(picture, w, h);
        }
        logo_box_->setText(QString());
        logo_box_->setPixmap(QPixmap::fromImage(to_qimage(picture)));
    } catch (const std::exception&) {
        placeholder();
    }
}

// ---- Currency ----

void SettingsPage::build_currency_card() {
    QVBoxLayout* column = add_card(QStringLiteral("currency_card"), QStringLiteral("Currency"),
                                   QStringLiteral("Choose the currency symbol used throughout the application."));
    QWidget* card = column->parentWidget();
    // Both symbols start equal, so the card counts as unchanged until another button is clicked.
    // If the stored symbol is not among the options, no button is highlighted, and the card still
    // counts as unchanged.
    saved_symbol_ = stored_symbol();
    selected_symbol_ = saved_symbol_;

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    const auto& options = rules::currency_options();
    for (std::size_t i = 0; i < options.size(); ++i) {
        auto* button = new QPushButton(qs(options[i].label), card);
        button->setObjectName(QStringLiteral("currency_%1").arg(i));
        // The symbol travels with its button, so restyle_currency_buttons can find the chosen one
        // without relying on label text or position.
        button->setProperty("symbol", qs(options[i].symbol));
        button->setFixedSize(100, 34);
        button->setFont(style::font(BUTTON_PX));
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::TabFocus);
        // The symbol is copied into the handler, which runs long after the loop and its index are
        // gone.
        connect(button, &QPushButton::clicked, this, [this, symbol = options[i].symbol] { select_currency(symbol); });
        row->addWidget(button);
        currency_buttons_.push_back(button);
    }
    row->addStretch(1);
    column->addLayout(row);
    column->addSpacing(14);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(14);
    auto* apply = accent_button(QStringLiteral("Apply Changes"), 140, 36, card);
    apply->setObjectName(QStringLiteral("apply_currency_button"));
    actions->addWidget(apply);
    currency_status_ = text_label(QString(), TEXT_PX, theme::SUCCESS, card);
    currency_status_->setObjectName(QStringLiteral("currency_status"));
    actions->addWidget(currency_status_);
    actions->addStretch(1);
    column->addLayout(actions);
    connect(apply, &QPushButton::clicked, this, &SettingsPage::on_apply_currency);
    // Needs currency_buttons_ filled, so it comes after the loop. It gives the buttons their first
    // style.
    restyle_currency_buttons();
}

// Changes the selection on the page only; nothing is stored until Apply Changes. The status line
// is cleared so that an earlier "Currency updated." does not stand beside a choice that has not
// been applied yet.
void SettingsPage::select_currency(const std::string& symbol) {
    selected_symbol_ = symbol;
    currency_status_->clear();
    restyle_currency_buttons();
}

// Restyles the whole row rather than just the clicked button, because the one chosen before has to
// lose its highlight as well. The "selected" property records the state on the button, while the
// look comes from the style sheet set after it.
void SettingsPage::restyle_currency_buttons() {
    for (QPushButton* button : currency_buttons_) {
        const bool chosen = str(button->property("symbol").toString()) == selected_symbol_;
        button->setProperty("selected", chosen);
        button->setStyleSheet(chosen ? bordered_button_style(theme::ACCENT, theme::ACCENT_DEEP, theme::ACCENT, 8)
                                     : bordered_button_style(theme::INPUT, theme::BORDER, theme::BORDER, 8));
    }
}

// Stores the symbol first and then moves the baseline. With A saved and B selected, the card is
// listed as unsaved before this call; afterwards both hold B and it is not. If storing throws, the
// baseline stays at A.
void SettingsPage::on_apply_currency() {
    config::set_currency(selected_symbol_);
    saved_symbol_ = selected_symbol_;
    show_status(currency_status_, QStringLiteral("Currency updated."), theme::SUCCESS);
}

// ---- Low Stock Alert Level ----

void SettingsPage::build_threshold_card() {
    QVBoxLayout* column = add_card(
        QStringLiteral("threshold_card"), QStringLiteral("Low Stock Alert Level"),
        QStringLiteral("A product is shown as Low Stock when its quantity is at or below this number "
                       "(0 = only out-of-stock products). Used by the Dashboard, Low Stock page and Reports."));
    QWidget* card = column->parentWidget();
    // Kept as text because unsaved_cards compares it with the text of the field.
    saved_threshold_ = QString::number(config::get_low_stock_threshold());

    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    threshold_entry_ = widgets::make_entry(QString(), 36, card, 6);
    threshold_entry_->setObjectName(QStringLiteral("threshold_entry"));
    threshold_entry_->setFixedWidth(110);
    threshold_entry_->setText(saved_threshold_);
    row->addWidget(threshold_entry_);
    auto* save = accent_button(QStringLiteral("Save"), 100, 36, card);
    save->setObjectName(QStringLiteral("save_threshold_button"));
    row->addWidget(save);
    row->addSpacing(4);
    threshold_status_ = text_label(QString(), TEXT_PX, theme::SUCCESS, card);
    threshold_status_->setObjectName(QStringLiteral("threshold_status"));
    row->addWidget(threshold_status_);
    row->addStretch(1);
    column->addLayout(row);
    connect(save, &QPushButton::clicked, this, &SettingsPage::on_save_low_stock);
    // Enter in the field does the same as the Save button.
    connect(threshold_entry_, &QLineEdit::returnPressed, this, &SettingsPage::on_save_low_stock);
}

// Hands the raw text to the configuration, which parses it and either returns the number it stored
// or refuses with a UserError. A refusal leaves the typed text and the baseline alone, so the user
// can correct the entry and it still counts as unsaved. Other exceptions are not caught here.
void SettingsPage::on_save_low_stock() {
    try {
        const long long value = config::set_low_stock_threshold(str(threshold_entry_->text()));
        saved_threshold_ = QString::number(value);
        // The field is rewritten from the returned number so that it matches the baseline
        // character for character. Otherwise an accepted entry spelled differently from the number
        // would be reported as unsaved right after saving.
        threshold_entry_->setText(saved_threshold_);
        show_status(threshold_status_, QStringLiteral("Saved. Low stock = %1 or fewer.").arg(thousands(value)),
                    theme::SUCCESS);
    } catch (const config::UserError& refusal) {
        show_status(threshold_status_, qs(refusal.what()), theme::DANGER, ERROR_CLEAR_MS);
    }
}

// ---- Appearance ----

void SettingsPage::build_appearance_card() {
    QVBoxLayout* column =
        add_card(QStringLiteral("appearance_card"), QStringLiteral("Appearance"),
                 QStringLiteral("Choose a light or dark colour theme. Your choice is saved and restored the next "
                                "time you open Tallyrook."));
    QWidget* card = column->parentWidget();
    auto* track = new QFrame(card);
    track->setObjectName(QStringLiteral("mode_switch"));
    track->setStyleSheet(
        QStringLiteral("QFrame#mode_switch { background: %1; border-radius: 8px; }").arg(theme::hex(theme::INPUT)));
    auto* row = new QHBoxLayout(track);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(2);
    // Builds one half of the switch. The click handler takes mode by value because it outlives
    // this call, while the track and the row are used only during it.
    const auto segment = [&](const QString& text, const QString& name, theme::Mode mode) {
        auto* button = new QPushButton(text, track);
        button->setObjectName(name);
        button->setFixedSize(100, 30);
        button->setFont(style::font(BUTTON_PX));
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::TabFocus);
        connect(button, &QPushButton::clicked, this, [this, mode] { on_mode_chosen(mode); });
        row->addWidget(button);
        return button;
    };
    light_button_ = segment(QStringLiteral("Light"), QStringLiteral("mode_light"), theme::Mode::Light);
    dark_button_ = segment(QStringLiteral("Dark"), QStringLiteral("mode_dark"), theme::Mode::Dark);
    auto* line = new QHBoxLayout;
    line->addWidget(track);
    line->addStretch(1);
    column->addLayout(line);
    // Has to follow both segments, since the restyling dereferences both button pointers.
    restyle_mode_switch();
}

void SettingsPage::restyle_mode_switch() {
    const bool light = theme::current_mode() == theme::Mode::Light;
    for (QPushButton* button : {light_button_, dark_button_}) {
        // True for the button that matches the active mode. In dark mode light is false: the light
        // button gives true == false, so it is not current, and the dark button gives false ==
        // false, so it is.
        const bool current = (button == light_button_) == light;
        button->setProperty("current", current);
        button->setStyleSheet(style::button_style(theme::color(current ? theme::ACCENT : theme::INPUT),
                                                  theme::color(current ? theme::ACCENT_DEEP : theme::BORDER),
                                                  theme::color(theme::TEXT), 6));
    }
}

// Switches the theme: asks about unsaved edits, stores the mode, then has the window rebuild
// itself shortly after. Declining the question returns before anything has changed, so the old
// mode and the edits both remain.
void SettingsPage::on_mode_chosen(theme::Mode mode) {
    // A click on the active mode must not trigger a rebuild, nor a question about edits that are
    // in no danger.
    if (mode == theme::current_mode()) {
        return;
    }
    // The rebuild in the new colours loses the other cards' edits: asked first.
    if (has_unsaved_changes()) {
        const DiscardQuestion question = discard_question();
        if (!dialogs::ask_yes_no(question.title, question.message, this,
                                 {.yes_text = question.discard_text,
                                  .no_text = question.stay_text,
                                  .danger = true,
                                  .default_no = true})) {
            return;
        }
    }
    // From here on has_unsaved_changes returns false. The user has already agreed to lose the
    // edits, so leaving the page during the rebuild must not raise the same question again.
    leaving_for_theme_ = true;
    theme::apply_and_save(mode);
    // Reads the mode back from the theme, so it has to come after apply_and_save. It moves the
    // highlight at once, ahead of the delayed rebuild.
    restyle_mode_switch();
    // The window outlives this page, which the rebuild deletes.
    QPointer<App> app = qobject_cast<App*>(dialogs::main_window());
    if (app) {
        // The rebuild is delayed because it deletes this page and the button whose click is still
        // being handled; run directly, the code would return into destroyed objects. The window is
        // the timer's context, so the call is dropped if the window goes first, and the handler
        // captures the window pointer but not this page.
        QTimer::singleShot(THEME_REFRESH_DELAY_MS, app.data(), [app] {
            if (app) {
                app->refresh_theme();
            }
        });
    }
}

// ---- shared ----

void SettingsPage::show_status(QLabel* label, const QString& text, const theme::Pair& color, int clear_ms) {
    style::set_text_color(label, theme::color(color));
    label->setText(text);
    // One timer per line: a newer message is not cut short by an older one's clearing.
    auto* timer = label->findChild<QTimer*>(QStringLiteral("status_clear"), Qt::FindDirectChildrenOnly);
    if (timer == nullptr) {
        timer = new QTimer(label);
        timer->setObjectName(QStringLiteral("status_clear"));
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, label, &QLabel::clear);
    }
    // Starting a running timer begins its interval again. With 3000 ms, a message at 0 followed by
    // another at 2000 is cleared at 5000, not at 3000.
    timer->start(clear_ms);
}

// Names the cards whose form differs from their baseline, in the order they appear on the page.
// Nothing is cached: the fields are read on every call, so typing a value back to what it was
// removes its card from the list.
std::vector<QString> SettingsPage::unsaved_cards() const {
    std::vector<QString> cards;
    if (!same_profile(rules::clean(form_profile()), rules::clean(saved_profile_)) ||
        pending_logo_ != saved_profile_.logo_reference) {
        cards.push_back(QStringLiteral("Company Profile"));
    }
    if (selected_symbol_ != saved_symbol_) {
        cards.push_back(QStringLiteral("Currency"));
    }
    // Compared as text after trimming, not as a number. With "5" saved, " 5 " counts as unchanged,
    // but "05" or an empty field counts as an edit.
    if (threshold_entry_->text().trimmed() != saved_threshold_) {
        cards.push_back(QStringLiteral("Low Stock Alert Level"));
    }
    return cards;
}

// The flag is tested first, so after a confirmed theme switch the remaining differences in the
// form no longer matter.
bool SettingsPage::has_unsaved_changes() const {
    return !leaving_for_theme_ && !unsaved_cards().empty();
}

// Builds the question from the same list that has_unsaved_changes tests, one bullet per card. If
// only the currency differs, the text ends with a single "Currency" bullet. It does not check
// whether the list is empty, so it is meant to be called after has_unsaved_changes returned true,
// as on_mode_chosen does.
DiscardQuestion SettingsPage::discard_question() const {
    QString message = QStringLiteral("Some settings have not been saved.\n\nLeaving this page will discard the "
                                     "changes to:");
    for (const QString& card : unsaved_cards()) {
        message += QStringLiteral("\n  \u2022  ") + card;
    }
    return {QStringLiteral("Unsaved Settings"), message, QStringLiteral("Discard Changes"),
            QStringLiteral("Stay on Settings")};
}

} // namespace tallyrook::ui
