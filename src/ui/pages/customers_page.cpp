/*
 * Runs the customer register's screen: a form that adds or edits on the left, a searchable table
 * with an action bar on the right. Almost every change ends in reload(), which drops the
 * selection, asks the database for matching ids and gives them to the model, which fetches the
 * rows by id. Three pieces of state steer the rest: editing_id_ decides whether a submit inserts
 * or updates, selected_ decides which actions are enabled, and show_archived_ picks the half of
 * the register listed. Before it edits, archives, restores or deletes, the page reads the customer
 * again by id instead of relying on the listed row.
 */
#include "pages/customers_page.h"

#include <utility>

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "documents/customer_export.h"
#include "pages/customer_details_dialog.h"
#include "pages/customer_exports.h"
#include "shell/dialogs.h"
#include "shell/style.h"
#include "shell/theme.h"
#include "storage/applog.h"
#include "storage/text.h"
#include "widgets/form.h"
#include "widgets/row_table.h"
#include "widgets/table_panel.h"
#include "widgets/text_helpers.h"

namespace tallyrook::ui {

namespace {

namespace cdb = core::customers_db;
namespace fields = core::customer_fields;
namespace text = core::text;

const std::string LOGGER = "ui.customers_page";

const QString NO_VALUE = QStringLiteral("\u2014");
const QString TRASH_TOOLTIP = QStringLiteral("Delete permanently");
// Room for the icon and its margin at the row's right end.
constexpr int TRASH_WIDTH = 36;

// Cuts the stored string before it becomes a QString, so the table cell gets the shortened text
// and the full value has to come from the column's second function.
QString cut(const std::string& value, std::size_t max_chars) {
    return qs(text::truncate(value, max_chars));
}

// An absent value and an empty string look the same to the user: both show the dash.
QString cut_or_dash(const std::optional<std::string>& value, std::size_t max_chars) {
    return value && !value->empty() ? cut(*value, max_chars) : NO_VALUE;
}

// Absent becomes an empty string here, not the dash, so the dash stays a matter of display and
// does not get into the raw value.
QVariant raw_text(const std::optional<std::string>& value) {
    return QVariant(qs(value.value_or("")));
}

// The order must match CustomerTableModel::Column, because the action is attached by its ACTIONS
// index. The number after the title is the normal width and the last one is how far the column may
// shrink: NAME can give up 84 px (140 to 56), STATUS just 4 (60 to 56). The first function gives
// the text shown, the second the uncut value, so REVENUE shows a formatted price but carries the
// plain number.
widgets::RecordColumns<cdb::CustomerListEntry> customer_columns() {
    using C = cdb::CustomerListEntry;
    const auto text_color = [](const C&) { return theme::color(theme::TEXT); };
    return {
        // In a narrower window name, e-mail, phone and date give way (elided)
        // first; orders, revenue and status only down to what their values
        // need, so the trash icon stays in view in the window a 1280 px
        // screen opens.
        {QStringLiteral("NAME"), 140, [](const C& c) { return cut(c.name, 18); },
         [](const C& c) { return QVariant(qs(c.name)); }, Qt::AlignLeft, text_color, 56},
        {QStringLiteral("PHONE"), 105, [](const C& c) { return cut_or_dash(c.phone, 13); },
         [](const C& c) { return raw_text(c.phone); }, Qt::AlignLeft, text_color, 70},
        {QStringLiteral("EMAIL"), 110, [](const C& c) { return cut_or_dash(c.email, 15); },
         [](const C& c) { return raw_text(c.email); }, Qt::AlignLeft, text_color, 48},
        {QStringLiteral("ORDERS"), 60, [](const C& c) { return QString::number(c.total_orders); },
         [](const C& c) { return QVariant(c.total_orders); }, Qt::AlignLeft, text_color, 50},
        {QStringLiteral("REVENUE"), 95, [](const C& c) { return price(c.lifetime_spend); },
         [](const C& c) { return QVariant(c.lifetime_spend); }, Qt::AlignLeft,
         [](const C&) { return theme::color(theme::SUCCESS); }, 86},
        {QStringLiteral("LAST PURCHASE"), 125,
         [](const C& c) { return qs(core::customer_export::short_date(c.last_purchase)); },
         [](const C& c) { return raw_text(c.last_purchase); }, Qt::AlignLeft, text_color, 88},
        {QStringLiteral("STATUS"), 60,
         [](const C& c) { return c.is_archived ? QStringLiteral("Archived") : QStringLiteral("Active"); },
         [](const C& c) { return QVariant(c.is_archived); }, Qt::AlignLeft,
         [](const C& c) { return theme::color(c.is_archived ? theme::ARCHIVE : theme::SUCCESS); }, 56},
        // The trash icon of an archived customer; as the last column it also takes the rest of the row.
        {QString(), TRASH_WIDTH, [](const C&) { return QString(); }},
    };
}

QLabel* small_label(const QString& value, const theme::Pair& color, QWidget* parent) {
    return widgets::make_label(value, style::font(widgets::SMALL_SIZE), color, parent);
}

// Takes theme pairs and resolves them at the moment of the call, for the looks that filled_look()
// and neutral_look() do not cover.
widgets::ButtonLook look_of(const theme::Pair& background, const theme::Pair& hover, const theme::Pair& text,
                            int radius, bool bold = false) {
    return {theme::color(background), theme::color(hover), theme::color(text), radius, bold};
}

// The colours are written into the style sheet as text, so the string keeps the theme's colours as
// they were when it was built. The order of the arguments matters: background, text, border, then
// the border while focused.
QString notes_style() {
    return QStringLiteral("QPlainTextEdit { background-color: %1; color: %2; border: 2px solid %3; border-radius: 8px;"
                          " padding: 2px 4px; }"
                          "QPlainTextEdit:focus { border-color: %4; }")
        .arg(theme::color(theme::INPUT).name(), theme::color(theme::TEXT).name(), theme::color(theme::BORDER).name(),
             theme::color(theme::ACCENT).name());
}

} // namespace

// ---- the table model ----

CustomerTableModel::CustomerTableModel(QObject* parent)
    : BlockRecordModel(customer_columns(), cdb::db_get_customers_by_ids, parent) {
    // An empty icon name means the row has no action. The page's double-click handling depends on
    // this too: it reads the icon back from the cell to tell a trash icon from an ordinary cell.
    set_action(
        ACTIONS, [](const cdb::CustomerListEntry& c) { return c.is_archived ? QStringLiteral("trash") : QString(); },
        TRASH_TOOLTIP);
}

// ---- the page ----

CustomersPage::CustomersPage(QWidget* parent) : Page(parent) {
    // The steps below depend on each other: build_table() creates panel_ and model_, so it has to
    // run before panel_ is added to the layout and before reload(), which uses both.
    setObjectName(QStringLiteral("CustomersPage"));
    style::set_background(this, theme::color(theme::APP_BG));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const widgets::PageHeader header =
        widgets::make_page_header(QStringLiteral("Customers"), QStringLiteral("Manage your customer base"), this);
    column->addWidget(header.bar);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(20, 0, 20, 16);
    body->setSpacing(14);
    column->addSpacing(16);
    column->addLayout(body, 1);

    QFrame* form_panel = widgets::make_panel(QStringLiteral("form_panel"), theme::PANEL, 14, this);
    form_panel->setFixedWidth(FORM_WIDTH);
    body->addWidget(form_panel);
    build_form(form_panel);
    build_table();
    // The form has a fixed width, so the stretch gives the table all the width that is left when
    // the window grows or shrinks.
    body->addWidget(panel_, 1);

    reload();
}

CustomersPage::~CustomersPage() = default;

// Builds the form from top to bottom in its adding state. edit_customer() and clear_form() later
// switch the button text, the button look and the Cancel button between the two states, so a
// change to the starting look here has to be repeated in clear_form().
void CustomersPage::build_form(QWidget* panel) {
    auto* form = new QVBoxLayout(panel);
    form->setContentsMargins(20, 18, 20, 18);
    form->setSpacing(0);

    form->addWidget(widgets::make_label(QStringLiteral("Customer Details"), style::font(widgets::LABEL_SIZE, true),
                                        theme::TEXT, panel));
    form->addSpacing(2);
    form->addWidget(small_label(QStringLiteral("Fill in the form to add or edit"), theme::TEXT_MUTED, panel));
    form->addSpacing(12);
    form->addWidget(widgets::make_line(panel));
    form->addSpacing(4);

    // Spacing is added by hand around each label because the layout's own spacing is 0; 8 px above
    // and 4 px below tie a label to the field under it.
    const auto add_label = [&](const QString& label) {
        form->addSpacing(8);
        form->addWidget(small_label(label, theme::TEXT_MUTED, panel));
        form->addSpacing(4);
    };
    // The event filter is what lets eventFilter() move the focus on Enter. The notes box is built
    // separately and has no filter, so Enter there still starts a new line.
    const auto add_field = [&](const QString& label, const QString& placeholder, const char* name) {
        add_label(label);
        QLineEdit* entry = widgets::make_entry(placeholder, 32, panel, 8);
        entry->setObjectName(QString::fromLatin1(name));
        entry->installEventFilter(this);
        form->addWidget(entry);
        return entry;
    };
    name_entry_ = add_field(QStringLiteral("Name *"), QStringLiteral("Full name"), "name_entry");
    phone_entry_ = add_field(QStringLiteral("Phone"), QStringLiteral("e.g. +880 1700 000000"), "phone_entry");
    email_entry_ = add_field(QStringLiteral("Email"), QStringLiteral("e.g. customer@example.com"), "email_entry");
    address_entry_ = add_field(QStringLiteral("Address"), QStringLiteral("Street, City, etc."), "address_entry");

    add_label(QStringLiteral("Notes"));
    notes_edit_ = new QPlainTextEdit(panel);
    notes_edit_->setObjectName(QStringLiteral("notes_edit"));
    notes_edit_->setFixedHeight(55);
    notes_edit_->setFont(style::font(widgets::SMALL_SIZE));
    notes_edit_->setStyleSheet(notes_style());
    // Without this, Tab would type a tab character into the notes and keyboard users could not
    // leave the box with it.
    notes_edit_->setTabChangesFocus(true);
    form->addWidget(notes_edit_);

    form->addSpacing(12);
    form->addWidget(widgets::make_line(panel));
    form->addSpacing(8);
    error_label_ = small_label(QString(), theme::DANGER, panel);
    error_label_->setObjectName(QStringLiteral("form_error"));
    error_label_->setWordWrap(true);
    // 270 is the form's width less its side margins: 310 - 20 - 20. A longer message wraps instead
    // of pushing against the fixed panel.
    error_label_->setMaximumWidth(270);
    // One line is kept even when empty, so the buttons below do not jump.
    error_label_->setMinimumHeight(error_label_->fontMetrics().lineSpacing());
    form->addWidget(error_label_);
    form->addSpacing(8);

    submit_button_ = widgets::make_button(QStringLiteral("Add Customer"), 0, 38,
                                          widgets::filled_look(theme::ACCENT, theme::ACCENT_DEEP, 10, true), panel);
    submit_button_->setObjectName(QStringLiteral("submit_button"));
    form->addWidget(submit_button_);
    form->addSpacing(8);
    cancel_button_ = widgets::make_button(QStringLiteral("Cancel Edit"), 0, 32,
                                          look_of(theme::INPUT, theme::BORDER, theme::TEXT, 10), panel);
    cancel_button_->setObjectName(QStringLiteral("cancel_edit_button"));
    // Stays hidden until edit_customer() shows it; with nothing being edited there is nothing to
    // cancel.
    cancel_button_->hide();
    form->addWidget(cancel_button_);
    form->addStretch(1);

    connect(submit_button_, &QPushButton::clicked, this, &CustomersPage::on_submit);
    connect(cancel_button_, &QPushButton::clicked, this, &CustomersPage::clear_form);
}

// The model comes first because the panel takes its columns from it. The action bar is added last,
// so it ends up below the table, and it needs panel_ as its parent.
void CustomersPage::build_table() {
    model_ = new CustomerTableModel(this);
    widgets::TablePanelOptions options;
    options.table_name = QStringLiteral("customers_table");
    options.title = QStringLiteral("Customers");
    options.search_placeholder = QStringLiteral("Search by name, phone, or email...");
    options.search_delay_ms = SEARCH_DELAY_MS;
    options.empty_icon = "person";
    // Seven fixed columns and the trash beside STATUS fit the default window's table.
    options.look.spacing = 4;
    options.look.padding = 8;
    panel_ = new widgets::TablePanel(model_->view_columns(), options, this);
    panel_->set_model(model_);
    panel_->search_entry()->setFixedHeight(34);
    // The button belongs to the panel and is found by its object name; if no such button exists,
    // the resizing is simply skipped.
    if (auto* clear = panel_->findChild<QPushButton*>(QStringLiteral("clear_search_button"))) {
        clear->setFixedSize(60, 34);
    }

    toggle_button_ = widgets::make_button(QStringLiteral("Show Archived"), 120, 30,
                                          look_of(theme::INPUT, theme::BORDER, theme::TEXT_MUTED, 8), panel_);
    toggle_button_->setObjectName(QStringLiteral("toggle_archived_button"));
    auto* csv_button = widgets::make_button(QStringLiteral("Export CSV"), 90, 30, widgets::neutral_look(8), panel_);
    csv_button->setObjectName(QStringLiteral("export_csv_button"));
    auto* pdf_button = widgets::make_button(QStringLiteral("Export PDF"), 90, 30, widgets::neutral_look(8), panel_);
    pdf_button->setObjectName(QStringLiteral("export_pdf_button"));
    panel_->buttons()->setSpacing(6);
    panel_->buttons()->addWidget(toggle_button_);
    panel_->buttons()->addWidget(csv_button);
    panel_->buttons()->addWidget(pdf_button);
    static_cast<QVBoxLayout*>(panel_->layout())->addWidget(build_action_bar());

    // Double clicks never reach the view's own handler (a press selects at
    // once), so the page watches the viewport for them.
    table()->viewport()->installEventFilter(this);

    connect(toggle_button_, &QPushButton::clicked, this, &CustomersPage::on_toggle_archived);
    // The list is read at the moment of the click. The temporary vector lives until the whole call
    // has returned, which the export needs because its write callback only refers to it.
    connect(csv_button, &QPushButton::clicked, this,
            [this] { customer_exports::export_list_csv(listed_customers(), this); });
    connect(pdf_button, &QPushButton::clicked, this,
            [this] { customer_exports::export_list_pdf(listed_customers(), this); });
    // The text sent with the signal is ignored, as reload() asks the panel for the search term
    // itself. That way a search, a toggle and a save all go through the same path.
    connect(panel_, &widgets::TablePanel::search_changed, this, [this](const QString&) { reload(); });
    connect(panel_, &widgets::TablePanel::row_clicked, this, &CustomersPage::on_row_clicked);
    // The column is dropped because the table has a single action, the trash icon.
    connect(panel_, &widgets::TablePanel::action_clicked, this, [this](int row, int) { on_trash_clicked(row); });
}

// Creates the three buttons that act on the selected row. Their later state is set by
// update_action_buttons(), which uses these pointers and so must not run before this method.
QWidget* CustomersPage::build_action_bar() {
    QFrame* bar = widgets::make_panel(QStringLiteral("action_bar"), theme::APP_BG, 10, panel_);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(8);
    // The stretch in front pushes the buttons to the right end of the bar.
    row->addStretch(1);
    view_button_ = widgets::make_button(QStringLiteral("View Details"), 120, 34,
                                        widgets::filled_look(theme::ACCENT, theme::ACCENT_DEEP, 8), bar);
    view_button_->setObjectName(QStringLiteral("view_details_button"));
    edit_button_ = widgets::make_button(QStringLiteral("Edit Customer"), 120, 34,
                                        look_of(theme::INPUT, theme::BORDER, theme::TEXT, 8), bar);
    edit_button_->setObjectName(QStringLiteral("edit_button"));
    archive_button_ = widgets::make_button(QStringLiteral("Archive Customer"), 140, 34,
                                           widgets::filled_look(theme::DANGER, theme::RED_HOVER, 8), bar);
    archive_button_->setObjectName(QStringLiteral("archive_button"));
    for (QPushButton* button : {view_button_, edit_button_, archive_button_}) {
        button->setEnabled(false);
        row->addWidget(button);
    }
    connect(view_button_, &QPushButton::clicked, this, &CustomersPage::on_view_details);
    connect(edit_button_, &QPushButton::clicked, this, &CustomersPage::on_edit_selected);
    connect(archive_button_, &QPushButton::clicked, this, &CustomersPage::on_archive_button);
    return bar;
}

// Valid only once build_table() has created the panel.
widgets::RowTableView* CustomersPage::table() const {
    return panel_->table();
}

// ---- the list ----

void CustomersPage::reload() {
    // The selection is a copy of a row from the old list, so it goes before the new one is read;
    // the buttons are updated right after, or they would stay enabled with nothing selected.
    selected_.reset();
    update_action_buttons();
    // Only the ids are read here, for the whole result. The model gets the visible details later
    // through db_get_customers_by_ids.
    std::vector<long long> ids = cdb::db_find_customer_ids(search_term(), show_archived_);
    // The count has to be taken before the ids are moved into the model, since the vector must not
    // be relied on afterwards.
    panel_->set_count(static_cast<long long>(ids.size()),
                      show_archived_ ? QStringLiteral("archived customer") : QStringLiteral("active customer"));
    model_->set_ids(std::move(ids));
    // Comes after set_ids(), so the choice between the rows and the message is made on the new
    // list. The texts differ because an empty archive is normal, while an empty active list
    // invites the user to add someone.
    if (show_archived_) {
        panel_->show_rows_or(
            {QStringLiteral("NO ARCHIVED CUSTOMERS"), QStringLiteral("Customers you archive will appear here.")});
    } else {
        panel_->show_rows_or(
            {QStringLiteral("NO CUSTOMERS YET"), QStringLiteral("Add your first customer using the form on the left.")});
    }
}

// Typing "  ann " searches for "ann", and spaces alone count as no search, so they list the same
// customers as an empty box.
std::optional<std::string> CustomersPage::search_term() const {
    const std::string term = text::trim(str(panel_->search_term()));
    return term.empty() ? std::nullopt : std::optional<std::string>(term);
}

// Passes the same term and view as reload(), so the export follows the filter on screen and not
// the selected row. It is a new read, so it can include changes saved after the table was last
// filled.
std::vector<cdb::CustomerListEntry> CustomersPage::listed_customers() const {
    return cdb::db_get_customers(search_term(), show_archived_);
}

void CustomersPage::on_row_clicked(int row) {
    // A row number outside the current list is ignored and leaves the selection as it was.
    if (row < 0 || row >= model_->rowCount()) {
        return;
    }
    table()->select_row(row);
    if (const cdb::CustomerListEntry* customer = model_->customer(row)) {
        // A copy is kept rather than the model's pointer, so the selection does not depend on how
        // long the model holds that entry.
        selected_ = *customer;
    } else {
        // The row is still listed but its customer is gone, so an earlier selection must not stay
        // behind and receive the next action.
        selected_.reset();
    }
    update_action_buttons();
}

// Derives the whole action bar from selected_, so it has to be called after each change to it. No
// selection disables all three buttons; an active customer enables all three; an archived one
// enables View and the third button, which then reads Restore.
void CustomersPage::update_action_buttons() {
    const bool archived = selected_ && selected_->is_archived;
    view_button_->setEnabled(selected_.has_value());
    // An archived customer has to be restored before it can be edited from the bar.
    edit_button_->setEnabled(selected_ && !archived);
    archive_button_->setEnabled(selected_.has_value());
    if (archived) {
        archive_button_->setText(QStringLiteral("Restore Customer"));
        widgets::restyle_button(archive_button_, widgets::filled_look(theme::EMERALD, theme::EMERALD_HOVER, 8));
    } else {
        archive_button_->setText(QStringLiteral("Archive Customer"));
        widgets::restyle_button(archive_button_, widgets::filled_look(theme::DANGER, theme::RED_HOVER, 8));
    }
}

// The button names the view the next click leads to, not the current one: while archived customers
// are listed it reads "Show Active".
void CustomersPage::on_toggle_archived() {
    show_archived_ = !show_archived_;
    if (show_archived_) {
        toggle_button_->setText(QStringLiteral("Show Active"));
        widgets::restyle_button(toggle_button_, look_of(theme::AMBER_DARK, theme::BORDER, theme::WARNING_DEEP, 8));
    } else {
        toggle_button_->setText(QStringLiteral("Show Archived"));
        widgets::restyle_button(toggle_button_, look_of(theme::INPUT, theme::BORDER, theme::TEXT_MUTED, 8));
    }
    // Must follow the flip of show_archived_, which reload() uses for the query, the count's
    // wording and the empty message.
    reload();
}

// ---- details and editing ----

bool CustomersPage::eventFilter(QObject* watched, QEvent* event) {
    // The form fields install this filter before build_table() has run, so events can arrive while
    // panel_ is still null, and table() would then fail.
    if (panel_ != nullptr && watched == table()->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The event belongs to the viewport, so its position is already in the coordinates
        // indexAt() expects.
        const QModelIndex index = table()->indexAt(mouse->position().toPoint());
        // Only a left double click on a row opens the details, and not on a cell with an icon: a
        // quick second click on the trash must not open a dialog as well.
        if (mouse->button() == Qt::LeftButton && index.isValid() &&
            index.data(widgets::ACTION_ICON_ROLE).toString().isEmpty()) {
            open_details(model_->id(index.row()));
            return true;
        }
        return Page::eventFilter(watched, event);
    }
    // Enter walks down the form: name, phone, email, address. In the address field it is passed on
    // to the base class, so it neither moves the focus nor submits from here.
    if (event->type() == QEvent::KeyPress && is_enter(static_cast<QKeyEvent*>(event)->key())) {
        if (watched == name_entry_) {
            phone_entry_->setFocus();
            return true;
        }
        if (watched == phone_entry_) {
            email_entry_->setFocus();
            return true;
        }
        if (watched == email_entry_) {
            address_entry_->setFocus();
            return true;
        }
    }
    return Page::eventFilter(watched, event);
}

void CustomersPage::on_view_details() {
    if (selected_) {
        open_details(selected_->id);
    }
}

// exec() waits here until the dialog closes. If the user chooses to edit, the dialog calls back
// with the id and the form is filled through edit_customer().
void CustomersPage::open_details(long long customer_id) {
    // The callback checks this pointer because events go on being handled while the dialog is
    // open, and it turns null if the page is destroyed in that time.
    QPointer<CustomersPage> self(this);
    CustomerDetailsDialog dialog(this, customer_id, [self](long long id) {
        if (self) {
            self->edit_customer(id);
        }
    });
    dialog.exec();
}

void CustomersPage::on_edit_selected() {
    // Repeats the condition that enables the button; edit_customer() itself does not look at the
    // archived flag.
    if (selected_ && !selected_->is_archived) {
        edit_customer(selected_->id);
    }
}

void CustomersPage::edit_customer(long long customer_id) {
    // The full record is read because the form needs the address and notes. If it is gone, the
    // method leaves before touching anything, so text already typed into the form survives.
    const std::optional<cdb::Customer> customer = cdb::db_get_customer(customer_id);
    if (!customer) {
        return;
    }
    // From here on a submit updates this customer instead of adding one, until clear_form() resets
    // the id. Whatever was typed in the form before is replaced below.
    editing_id_ = customer_id;
    name_entry_->setText(qs(customer->name));
    phone_entry_->setText(qs(customer->phone.value_or("")));
    email_entry_->setText(qs(customer->email.value_or("")));
    address_entry_->setText(qs(customer->address.value_or("")));
    notes_edit_->setPlainText(qs(text::trim(customer->notes.value_or(""))));
    // A message about the previous input would otherwise stand next to the newly loaded values.
    error_label_->clear();
    submit_button_->setText(QStringLiteral("Update Customer"));
    widgets::restyle_button(submit_button_, widgets::filled_look(theme::EMERALD, theme::EMERALD_HOVER, 10, true));
    cancel_button_->show();
    core::applog::info(LOGGER, "[Customers] Edit mode: customer ID " + std::to_string(customer_id));
    name_entry_->setFocus();
}

// Empties the form and also ends edit mode, which is why it serves the Cancel button, both
// successful saves and the deletion of the customer being edited. It undoes what edit_customer()
// set: the id, the button's text and look, and the visible Cancel button.
void CustomersPage::clear_form() {
    for (QLineEdit* entry : {name_entry_, phone_entry_, email_entry_, address_entry_}) {
        entry->clear();
    }
    notes_edit_->clear();
    error_label_->clear();
    editing_id_.reset();
    submit_button_->setText(QStringLiteral("Add Customer"));
    widgets::restyle_button(submit_button_, widgets::filled_look(theme::ACCENT, theme::ACCENT_DEEP, 10, true));
    cancel_button_->hide();
}

// ---- saving ----

void CustomersPage::show_form_error(const fields::FieldError& error) {
    error_label_->setText(qs(error.message));
    // The name field is the fallback, so the focus always has a target even if a field without a
    // case is added to the enum.
    QWidget* target = name_entry_;
    switch (error.field) {
    case fields::Field::name:
        target = name_entry_;
        break;
    case fields::Field::phone:
        target = phone_entry_;
        break;
    case fields::Field::email:
        target = email_entry_;
        break;
    case fields::Field::address:
        target = address_entry_;
        break;
    case fields::Field::notes:
        target = notes_edit_;
        break;
    }
    // Puts the cursor in the refused field, so the user can correct it at once.
    target->setFocus();
}

// Validates first, then takes one of two paths by editing_id_. Each failure returns before
// clear_form(), so the user's input stays in the form for another try.
void CustomersPage::on_submit() {
    const auto [checked, refused] =
        fields::validate({str(name_entry_->text()), str(phone_entry_->text()), str(email_entry_->text()),
                          str(address_entry_->text()), str(notes_edit_->toPlainText())});
    if (refused) {
        show_form_error(*refused);
        return;
    }
    error_label_->clear();
    // Reading the checked fields relies on validate() filling them whenever it refuses nothing.
    // The database calls below take these values, not the raw text of the widgets.
    const fields::Fields& f = *checked;
    // The other customer is looked up just to name it in the message. If it has been deleted in
    // the meantime, the message is built from its id alone.
    const auto show_duplicate = [this](long long other) {
        const std::optional<cdb::Customer> existing = cdb::db_get_customer(other);
        dialogs::show_error(QString::fromLatin1(fields::DUPLICATE_TITLE),
                            qs(fields::duplicate_message(
                                existing ? std::optional<std::string>(existing->name) : std::nullopt, other)),
                            this);
    };
    const QString name = qs(f.name);

    if (!editing_id_) {
        // The check and the insert are one write transaction, so the window
        // and tallyrook-cli adding the same customer at once make one.
        const cdb::AddCustomerOutcome outcome =
            cdb::db_add_customer_if_unique(f.name, f.phone, f.email, f.address, f.notes);
        // Tested before the id, so a duplicate gets a message naming the other customer rather
        // than the general failure text.
        if (outcome.duplicate_of) {
            show_duplicate(*outcome.duplicate_of);
            return;
        }
        if (outcome.id <= 0) {
            dialogs::show_error(QStringLiteral("Error"), QStringLiteral("Failed to add customer. Please try again."),
                                this);
            return;
        }
        // The form and list are brought up to date before the message opens, so the user sees the
        // new state behind it. The message can still name the customer, because the name was
        // copied from the checked fields and not read from the emptied form.
        clear_form();
        reload();
        dialogs::show_info(QStringLiteral("Customer Added"), QStringLiteral("Customer '%1' has been added.").arg(name),
                           this);
        return;
    }

    const long long id = *editing_id_;
    // The customer's own id goes along so that the record being edited can be told apart from a
    // real duplicate; saving with an unchanged name and phone must not clash with itself.
    if (const std::optional<long long> other = cdb::db_check_duplicate(f.name, f.phone, f.email, id)) {
        show_duplicate(*other);
        return;
    }
    if (!cdb::db_update_customer(id, f.name, f.phone, f.email, f.address, f.notes)) {
        dialogs::show_error(QStringLiteral("Error"), QStringLiteral("Failed to update customer. Please try again."),
                            this);
        return;
    }
    clear_form();
    reload();
    dialogs::show_info(QStringLiteral("Customer Updated"), QStringLiteral("Customer '%1' has been updated.").arg(name),
                       this);
}

// ---- archive, restore, delete ----

void CustomersPage::on_archive_button() {
    if (!selected_) {
        return;
    }
    // The selection is a snapshot, and another program may have changed the customer since. Which
    // of the three paths below is taken depends on the fresh record, even if the button's text
    // still says otherwise.
    const std::optional<cdb::Customer> customer = cdb::db_get_customer(selected_->id);
    if (!customer) {
        return;
    }
    const QString name = qs(customer->name);
    // An archived customer is restored, one with invoices is archived, and one without invoices is
    // deleted for good. Each path asks first, and a No leaves everything as it was.
    if (customer->is_archived) {
        if (!dialogs::ask_yes_no(QStringLiteral("Restore Customer"),
                                 QStringLiteral("Restore '%1'?\n\nThis will make them active again.").arg(name),
                                 this)) {
            return;
        }
        cdb::db_unarchive_customer(customer->id);
        // This resets selected_, so the id and name used around it come from the local record
        // instead. The restored customer also leaves the archived list.
        reload();
        dialogs::show_info(QStringLiteral("Restored"), QStringLiteral("'%1' has been restored.").arg(name), this);
        return;
    }
    // A customer with invoices is not offered deletion, as the sales history refers to them;
    // archiving hides them and keeps that history.
    if (cdb::db_has_invoice_history(customer->id)) {
        if (!dialogs::ask_yes_no(QStringLiteral("Archive Customer"),
                                 QStringLiteral("'%1' has sales history and cannot be permanently deleted.\n\n"
                                                "Archive this customer instead?\n"
                                                "They will be hidden from the active list but their\n"
                                                "purchase history will be preserved.")
                                     .arg(name),
                                 this)) {
            return;
        }
        cdb::db_archive_customer(customer->id);
        reload();
        dialogs::show_info(QStringLiteral("Archived"), QStringLiteral("'%1' has been archived.").arg(name), this);
        return;
    }
    // This is the one path here that cannot be taken back, so No is the default answer and a stray
    // Enter does not delete.
    if (!dialogs::ask_yes_no(QStringLiteral("Delete Customer"),
                             QStringLiteral("Permanently delete '%1'?\n\nThis cannot be undone.").arg(name), this,
                             {.danger = true, .default_no = true})) {
        return;
    }
    delete_customer(*customer);
}

// Works on the clicked row and not on selected_, so the trash icon needs no selection first.
void CustomersPage::on_trash_clicked(int row) {
    if (row < 0 || row >= model_->rowCount()) {
        return;
    }
    // The id comes from the list and the record from the database; if the customer is already
    // gone, the click does nothing.
    const std::optional<cdb::Customer> customer = cdb::db_get_customer(model_->id(row));
    if (!customer) {
        return;
    }
    const QString name = qs(customer->name);
    // Unlike the archive button, this offers no archiving as a way out, since the icon appears on
    // customers who are archived already.
    if (cdb::db_has_invoice_history(customer->id)) {
        dialogs::show_info(QStringLiteral("Cannot Delete"),
                           QStringLiteral("'%1' has linked invoice history and cannot be\npermanently deleted.\n\n"
                                          "You can restore the customer to make them active again.")
                               .arg(name),
                           this);
        return;
    }
    if (!dialogs::ask_yes_no(QStringLiteral("Delete Permanently"),
                             QStringLiteral("Delete '%1' permanently?\n\nThis action cannot be undone.").arg(name), this,
                             {.danger = true, .default_no = true})) {
        return;
    }
    delete_customer(*customer);
}

// Shared end of both delete paths; the callers have already asked the user and checked for
// invoices. It takes their own copy of the record, so the reload() at the end cannot pull it away.
void CustomersPage::delete_customer(const cdb::Customer& customer) {
    // On failure the form and the list are left alone, because the customer still has to be
    // treated as present.
    if (!cdb::db_delete_customer(customer.id)) {
        dialogs::show_error(QStringLiteral("Delete Failed"),
                            QStringLiteral("Could not delete '%1'.\n\nThe customer may have linked records.")
                                .arg(qs(customer.name)),
                            this);
        return;
    }
    // The form must not go on to "update" a customer that is gone.
    if (editing_id_ == customer.id) {
        // An empty editing_id_ equals no id, so a new customer half typed into the form is kept
        // when some other customer is deleted.
        clear_form();
    }
    // Takes the deleted row out of the table and clears the selection, which may still hold the
    // deleted customer.
    reload();
}

} // namespace tallyrook::ui
