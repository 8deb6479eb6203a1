#include "pages/products_page.h"

#include <algorithm>
#include <utility>

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "pages/import_dialog.h"
#include "shell/dialogs.h"
#include "shell/icons.h"
#include "shell/style.h"
#include "shell/theme.h"
#include "storage/applog.h"
#include "storage/config.h"
#include "storage/currency.h"
#include "storage/text.h"
#include "storage/time_utils.h"
#include "widgets/form.h"
#include "widgets/row_table.h"
#include "widgets/suggestion_popup.h"

namespace tallyrook::ui {

namespace {

namespace products = core::products;
namespace text = core::text;

const std::string LOGGER = "ui.products_page";

// Fixed colours of this page's buttons.
const QColor IMPORT_GREEN("#16a34a");
const QColor IMPORT_GREEN_HOVER("#15803d");
const QColor VIOLET("#7c3aed");
const QColor VIOLET_HOVER("#6d28d9");
const QColor ACCENT_HOVER("#1a5a8a");
const QColor DANGER_HOVER("#c53030");
const QColor CANCEL_HOVER("#b45309");
const QColor RESTORE_GREEN("#059669");
const QColor RESTORE_GREEN_HOVER("#047857");

const QString TRASH_TOOLTIP = QStringLiteral("Delete permanently");

QString qs(const std::string& value) {
    return QString::fromStdString(value);
}

std::string str(const QString& value) {
    return value.toStdString();
}

// Column headers, widths and the longest text each shows before "...".
struct ColumnSpec {
    const char* header;
    int width;
    std::size_t max_chars;
};
constexpr ColumnSpec COLUMNS[ProductTableModel::COLUMN_COUNT] = {
    {"ID", 45, 5},
    {"PRODUCT NAME", 175, 20},
    {"CATEGORY", 112, 14},
    {"BUYING PRICE", 104, 12},
    {"SELLING PRICE", 104, 12},
    {"QUANTITY", 78, 8},
    {"CREATED", 132, 16},
};

std::vector<widgets::Column> table_columns() {
    std::vector<widgets::Column> columns;
    for (const ColumnSpec& spec : COLUMNS) {
        columns.push_back({QString::fromLatin1(spec.header), spec.width});
    }
    return columns;
}

QString price_text(std::optional<double> price) {
    return qs(core::currency::price_text(price));
}

QString plural(long long n, const char* kind) {
    return QStringLiteral("%1 %2%3").arg(n).arg(QString::fromLatin1(kind), n == 1 ? QString() : QStringLiteral("s"));
}

bool is_enter(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

QLabel* small_label(const QString& value, const theme::Pair& color, QWidget* parent) {
    return widgets::make_label(value, style::font(widgets::SMALL_SIZE), color, parent);
}

widgets::ButtonLook look_of(const theme::Pair& background, const QColor& hover, const theme::Pair& text, int radius,
                            bool bold = false) {
    return {theme::color(background), hover, theme::color(text), radius, bold};
}

} // namespace

// ---- the table model ----

ProductTableModel::ProductTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void ProductTableModel::set_products(std::vector<products::Product> list) {
    beginResetModel();
    products_ = std::move(list);
    endResetModel();
}

QString ProductTableModel::cell_text(const products::Product& product, int column) {
    const std::size_t limit = COLUMNS[column].max_chars;
    switch (column) {
    case ID:
        return qs(text::truncate(std::to_string(product.id), limit));
    case NAME:
        return qs(text::truncate(product.product_name, limit));
    case CATEGORY:
        return product.category ? qs(text::truncate(*product.category, limit)) : QStringLiteral("\u2014");
    case BUYING_PRICE:
        return qs(text::truncate(core::currency::format_price(product.buying_price), limit));
    case SELLING_PRICE:
        return qs(text::truncate(core::currency::format_price(product.selling_price), limit));
    case QUANTITY:
        return qs(text::truncate(std::to_string(product.quantity), limit));
    case CREATED:
        return qs(text::truncate(core::time_utils::format_local_datetime(product.created_at), limit));
    default:
        return {};
    }
}

int ProductTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(products_.size());
}

int ProductTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : COLUMN_COUNT;
}

QVariant ProductTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= COLUMN_COUNT) {
        return {};
    }
    const products::Product& product = products_[static_cast<std::size_t>(index.row())];
    // The trash icon sits at the right end of the row, inside its last cell.
    const bool action_cell = product.is_archived && index.column() == CREATED;
    switch (role) {
    case Qt::DisplayRole:
        return cell_text(product, index.column());
    case widgets::ACTION_ICON_ROLE:
        return action_cell ? QVariant(QStringLiteral("trash")) : QVariant();
    case Qt::ToolTipRole:
        return action_cell ? QVariant(TRASH_TOOLTIP) : QVariant();
    default:
        return {};
    }
}

// ---- the page ----

ProductsPage::ProductsPage(QWidget* parent) : Page(parent) {
    setObjectName(QStringLiteral("ProductsPage"));
    style::set_background(this, theme::color(theme::APP_BG));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    widgets::PageHeader header =
        widgets::make_page_header(QStringLiteral("Products"), QStringLiteral("Manage your inventory products"), this);
    // Added left to right: Refresh ends up at the right edge.
    auto* import_button = widgets::make_button(QStringLiteral("Import Products"), 140, 34,
                                               widgets::filled_look(IMPORT_GREEN, IMPORT_GREEN_HOVER), header.bar);
    import_button->setObjectName(QStringLiteral("import_button"));
    auto* refresh_button =
        widgets::make_button(QStringLiteral("Refresh"), 110, 34, widgets::neutral_look(10), header.bar);
    refresh_button->setObjectName(QStringLiteral("refresh_button"));
    header.buttons->addWidget(import_button);
    header.buttons->addWidget(refresh_button);
    column->addWidget(header.bar);
    connect(import_button, &QPushButton::clicked, this, &ProductsPage::on_import_products);
    connect(refresh_button, &QPushButton::clicked, this, &ProductsPage::refresh_table);

    // Categories written before the canonical form existed (or by other
    // programs) are put right before anything reads them.
    products::db_normalize_all_categories();

    auto* body = new QHBoxLayout;
    body->setContentsMargins(20, 16, 20, 16);
    body->setSpacing(14);
    column->addLayout(body, 1);

    QFrame* form_panel = widgets::make_panel(QStringLiteral("form_panel"), theme::PANEL, 14, this);
    form_panel->setFixedWidth(FORM_WIDTH);
    body->addWidget(form_panel);
    QFrame* table_panel = widgets::make_panel(QStringLiteral("table_panel"), theme::PANEL, 14, this);
    body->addWidget(table_panel, 1);

    build_form(form_panel);
    build_table(table_panel);

    search_timer_ = new QTimer(this);
    search_timer_->setSingleShot(true);
    search_timer_->setInterval(SEARCH_DELAY_MS);
    connect(search_timer_, &QTimer::timeout, this, &ProductsPage::refresh_table);

    reload_categories();
    refresh_table();
}

ProductsPage::~ProductsPage() = default;

void ProductsPage::build_form(QWidget* panel) {
    auto* form = new QVBoxLayout(panel);
    form->setContentsMargins(20, 18, 20, 18);
    form->setSpacing(0);

    form_title_ =
        widgets::make_label(QStringLiteral("Add Product"), style::font(widgets::LABEL_SIZE, true), theme::TEXT, panel);
    form_title_->setObjectName(QStringLiteral("form_title"));
    form->addWidget(form_title_);
    form->addSpacing(2);
    form->addWidget(small_label(QStringLiteral("Fill in the fields below"), theme::TEXT_MUTED, panel));
    form->addSpacing(12);
    form->addWidget(widgets::make_line(panel));
    form->addSpacing(8);

    const auto add_field = [&](const char* label, const char* placeholder, const char* name) {
        form->addSpacing(6);
        form->addWidget(small_label(QString::fromUtf8(label), theme::TEXT_MUTED, panel));
        form->addSpacing(4);
        QLineEdit* entry = widgets::make_entry(QString::fromUtf8(placeholder), 34, panel, 8);
        entry->setObjectName(QString::fromLatin1(name));
        form->addWidget(entry);
        return entry;
    };
    name_entry_ = add_field("Product Name *", "e.g. Wireless Mouse", "name_entry");
    category_entry_ = add_field("Category", "e.g. Electronics", "category_entry");
    buying_entry_ = add_field("Buying Price", "e.g. 10.00", "buying_entry");
    selling_entry_ = add_field("Selling Price", "e.g. 24.99", "selling_entry");
    quantity_entry_ = add_field("Quantity", "e.g. 100", "quantity_entry");
    for (QLineEdit* entry : {name_entry_, buying_entry_, selling_entry_, quantity_entry_}) {
        entry->installEventFilter(this);
    }

    form->addSpacing(10);
    error_label_ = small_label(QString(), theme::DANGER, panel);
    error_label_->setObjectName(QStringLiteral("form_error"));
    error_label_->setWordWrap(true);
    error_label_->setMaximumWidth(250);
    // One line is kept even when empty, so the buttons below do not jump.
    error_label_->setMinimumHeight(error_label_->fontMetrics().lineSpacing());
    form->addWidget(error_label_);
    form->addSpacing(10);

    submit_button_ =
        widgets::make_button(QStringLiteral("Add Product"), 0, 38,
                             widgets::filled_look(theme::color(theme::ACCENT), ACCENT_HOVER, 10, true), panel);
    submit_button_->setObjectName(QStringLiteral("submit_button"));
    form->addWidget(submit_button_);
    form->addSpacing(8);
    secondary_button_ = widgets::make_button(QStringLiteral("Clear Form"), 0, 34, widgets::neutral_look(10), panel);
    secondary_button_->setObjectName(QStringLiteral("secondary_button"));
    form->addWidget(secondary_button_);
    form->addStretch(1);

    connect(submit_button_, &QPushButton::clicked, this, &ProductsPage::on_submit);
    connect(secondary_button_, &QPushButton::clicked, this, &ProductsPage::clear_form);

    autocomplete_ = new CategoryAutocomplete(
        category_entry_, [this] { buying_entry_->setFocus(); }, [this] { clear_form(); },
        [this] { buying_entry_->setFocus(); });
}

void ProductsPage::build_table(QWidget* panel) {
    auto* column = new QVBoxLayout(panel);
    // The seven columns with their gaps need 810 px: at the window's usual
    // width they fit between these margins.
    column->setContentsMargins(12, 16, 12, 14);
    column->setSpacing(10);

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    table_title_ = widgets::make_label(QStringLiteral("Active Products"), style::font(widgets::LABEL_SIZE, true),
                                       theme::TEXT, panel);
    table_title_->setObjectName(QStringLiteral("table_title"));
    count_label_ = small_label(QStringLiteral("0 items"), theme::TEXT_MUTED, panel);
    count_label_->setObjectName(QStringLiteral("count_label"));
    // In the narrowest window the count gives way before the buttons do.
    count_label_->setMinimumWidth(1);
    top->addWidget(table_title_);
    top->addSpacing(4);
    top->addWidget(count_label_);
    top->addStretch(1);
    toggle_button_ =
        widgets::make_button(QStringLiteral("Show Archived"), 120, 32,
                             look_of(theme::INPUT, theme::color(theme::BORDER), theme::TEXT_MUTED, 8), panel);
    toggle_button_->setObjectName(QStringLiteral("toggle_archived_button"));
    edit_button_ =
        widgets::make_button(QStringLiteral("Edit"), 90, 32, widgets::filled_look(VIOLET, VIOLET_HOVER, 8), panel);
    edit_button_->setObjectName(QStringLiteral("edit_button"));
    archive_button_ = widgets::make_button(QStringLiteral("Archive Product"), 130, 32,
                                           widgets::filled_look(theme::color(theme::DANGER), DANGER_HOVER, 8), panel);
    archive_button_->setObjectName(QStringLiteral("archive_button"));
    edit_button_->setEnabled(false);
    archive_button_->setEnabled(false);
    top->addWidget(toggle_button_);
    top->addWidget(edit_button_);
    top->addWidget(archive_button_);
    column->addLayout(top);

    auto* search_row = new QHBoxLayout;
    search_row->setSpacing(8);
    search_entry_ = widgets::make_entry(QStringLiteral("Search by name or category\u2026"), 32, panel, 8);
    search_entry_->setObjectName(QStringLiteral("search_entry"));
    search_entry_->installEventFilter(this);
    auto* clear_button = widgets::make_button(QStringLiteral("Clear"), 56, 32, widgets::neutral_look(8), panel);
    clear_button->setObjectName(QStringLiteral("clear_search_button"));
    search_row->addWidget(search_entry_, 1);
    search_row->addWidget(clear_button);
    column->addLayout(search_row);

    const widgets::TableLook look = widgets::default_look();
    auto* header = new widgets::HeaderBar(table_columns(), look, panel, 38);
    column->addWidget(header);

    table_stack_ = new QStackedWidget(panel);
    table_ = new widgets::RowTableView(table_columns(), look, table_stack_);
    table_->setObjectName(QStringLiteral("products_table"));
    header->follow(table_);
    model_ = new ProductTableModel(table_);
    table_->setModel(model_);
    table_stack_->addWidget(table_);

    empty_state_ = new QWidget(table_stack_);
    empty_state_->setObjectName(QStringLiteral("empty_state"));
    auto* empty = new QVBoxLayout(empty_state_);
    empty->setContentsMargins(0, 48, 0, 0);
    empty->setSpacing(6);
    auto* icon = new QLabel(empty_state_);
    icon->setPixmap(icons::load("box", 34, theme::TEXT_MUTED)->pixmap());
    empty_title_ = widgets::make_label(QString(), style::font(widgets::LABEL_SIZE, true), theme::TEXT, empty_state_);
    empty_title_->setObjectName(QStringLiteral("empty_title"));
    empty_subtitle_ = small_label(QString(), theme::TEXT_MUTED, empty_state_);
    empty_subtitle_->setObjectName(QStringLiteral("empty_subtitle"));
    empty->addWidget(icon, 0, Qt::AlignHCenter);
    empty->addSpacing(4);
    empty->addWidget(empty_title_, 0, Qt::AlignHCenter);
    empty->addWidget(empty_subtitle_, 0, Qt::AlignHCenter);
    empty->addStretch(1);
    table_stack_->addWidget(empty_state_);
    column->addWidget(table_stack_, 1);

    connect(toggle_button_, &QPushButton::clicked, this, &ProductsPage::on_toggle_archived);
    connect(edit_button_, &QPushButton::clicked, this, &ProductsPage::on_edit);
    connect(archive_button_, &QPushButton::clicked, this, &ProductsPage::on_archive_button);
    connect(clear_button, &QPushButton::clicked, this, &ProductsPage::on_clear_search);
    connect(table_, &widgets::RowTableView::row_clicked, this, &ProductsPage::on_row_clicked);
    connect(table_, &widgets::RowTableView::action_clicked, this, [this](int row, int) { on_delete_clicked(row); });
}

void ProductsPage::reload_categories() {
    autocomplete_->set_categories(products::db_get_categories());
}

// ---- the table ----

void ProductsPage::refresh_table() {
    selected_.reset();
    table_->select_row(std::nullopt);
    update_action_buttons();

    // The search is applied as the catalogue is read: products it leaves out are never built.
    std::vector<products::Product> list = show_archived_ ? products::db_get_archived_products(str(search_term_))
                                                         : products::db_get_active_products(str(search_term_));
    table_title_->setText(show_archived_ ? QStringLiteral("Archived Products") : QStringLiteral("Active Products"));
    const bool searching = !text::trim(text::fold(str(search_term_))).empty();

    count_label_->setText(plural(static_cast<long long>(list.size()), show_archived_ ? "archived product" : "product"));
    const bool empty = list.empty();
    model_->set_products(std::move(list));
    table_->scrollToTop();
    if (!empty) {
        table_stack_->setCurrentWidget(table_);
        return;
    }
    if (show_archived_) {
        empty_title_->setText(QStringLiteral("NO ARCHIVED PRODUCTS"));
        empty_subtitle_->setText(QStringLiteral("Products you archive will appear here."));
    } else if (searching) {
        empty_title_->setText(QStringLiteral("NO MATCHING PRODUCTS"));
        empty_subtitle_->setText(QStringLiteral("Try a different name or category."));
    } else {
        empty_title_->setText(QStringLiteral("NO PRODUCTS YET"));
        empty_subtitle_->setText(QStringLiteral("Add your first product using the form on the left."));
    }
    table_stack_->setCurrentWidget(empty_state_);
}

void ProductsPage::on_row_clicked(int row) {
    select_row(row);
}

void ProductsPage::select_row(int row) {
    if (row < 0 || row >= model_->rowCount()) {
        return;
    }
    table_->select_row(row);
    selected_ = model_->product(row);
    update_action_buttons();
}

void ProductsPage::update_action_buttons() {
    const bool archived = selected_ && selected_->is_archived;
    edit_button_->setEnabled(selected_ && !archived);
    archive_button_->setEnabled(selected_.has_value());
    if (archived) {
        archive_button_->setText(QStringLiteral("Restore Product"));
        widgets::restyle_button(archive_button_, widgets::filled_look(RESTORE_GREEN, RESTORE_GREEN_HOVER, 8));
    } else {
        archive_button_->setText(QStringLiteral("Archive Product"));
        widgets::restyle_button(archive_button_, widgets::filled_look(theme::color(theme::DANGER), DANGER_HOVER, 8));
    }
}

void ProductsPage::on_toggle_archived() {
    show_archived_ = !show_archived_;
    if (show_archived_) {
        toggle_button_->setText(QStringLiteral("Show Active"));
        widgets::restyle_button(toggle_button_, {RESTORE_GREEN, RESTORE_GREEN_HOVER, theme::color(theme::TEXT), 8});
    } else {
        toggle_button_->setText(QStringLiteral("Show Archived"));
        widgets::restyle_button(toggle_button_,
                                look_of(theme::INPUT, theme::color(theme::BORDER), theme::TEXT_MUTED, 8));
    }
    if (editing_id_) {
        clear_form();
    }
    refresh_table();
}

// ---- navigation entry points ----

void ProductsPage::select_product(long long product_id) {
    const auto& list = model_->products();
    const auto it =
        std::find_if(list.begin(), list.end(), [product_id](const products::Product& p) { return p.id == product_id; });
    if (it == list.end()) {
        core::applog::info(LOGGER,
                           "[Products] select_product: ID " + std::to_string(product_id) + " not found in table");
        return;
    }
    select_and_scroll(static_cast<int>(it - list.begin()));
}

void ProductsPage::filter_low_stock() {
    filter_low_stock(std::nullopt);
}

void ProductsPage::filter_low_stock(std::optional<long long> threshold) {
    const long long level = threshold ? *threshold : core::config::get_low_stock_threshold();
    const auto& list = model_->products();
    const auto it =
        std::find_if(list.begin(), list.end(), [level](const products::Product& p) { return p.quantity <= level; });
    if (it == list.end()) {
        core::applog::info(LOGGER, "[Products] filter_low_stock: no low-stock products found");
        return;
    }
    select_and_scroll(static_cast<int>(it - list.begin()));
}

// The whole table exists as soon as the model is filled: the row is selected
// at once and scrolled to once the page has been laid out.
void ProductsPage::select_and_scroll(int row) {
    select_row(row);
    QTimer::singleShot(SCROLL_DELAY_MS, table_, [table = table_, row] { table->scroll_to_fraction_of(row); });
}

void ProductsPage::apply_search(const QString& term) {
    search_timer_->stop();
    search_entry_->setText(term);
    search_term_ = term;
    refresh_table();
}

void ProductsPage::on_search_key() {
    search_term_ = search_entry_->text();
    search_timer_->start();
}

void ProductsPage::on_clear_search() {
    search_timer_->stop();
    search_entry_->clear();
    search_term_.clear();
    refresh_table();
}

void ProductsPage::open_import_dialog() {
    on_import_products();
}

void ProductsPage::on_import_products() {
    QPointer<ProductsPage> self(this);
    ImportProductsDialog dialog(this, [self] {
        if (self) {
            self->refresh_table();
            self->reload_categories();
        }
    });
    dialog.exec();
}

// ---- the form ----

bool ProductsPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == search_entry_) {
        if (event->type() == QEvent::KeyRelease) {
            on_search_key();
        }
        return Page::eventFilter(watched, event);
    }
    if (event->type() != QEvent::KeyPress) {
        return Page::eventFilter(watched, event);
    }
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Escape) {
        clear_form();
        return true;
    }
    if (!is_enter(key)) {
        return Page::eventFilter(watched, event);
    }
    if (watched == name_entry_) {
        category_entry_->setFocus();
    } else if (watched == buying_entry_) {
        selling_entry_->setFocus();
    } else if (watched == selling_entry_) {
        quantity_entry_->setFocus();
    } else if (watched == quantity_entry_) {
        on_submit();
    }
    return true;
}

void ProductsPage::show_form_error(const QString& message, QLineEdit* focus) {
    error_label_->setText(message);
    focus->setFocus();
}

std::optional<products::ProductValues> ProductsPage::read_form() {
    const std::string name = text::trim(text::single_line(str(name_entry_->text())));
    const std::string category = text::trim(text::single_line(str(category_entry_->text())));
    const std::string buying = text::trim(str(buying_entry_->text()));
    const std::string selling = text::trim(str(selling_entry_->text()));
    const std::string quantity = text::trim(str(quantity_entry_->text()));

    if (name.empty()) {
        show_form_error(QStringLiteral("Product name is required."), name_entry_);
        return std::nullopt;
    }
    const auto [buying_price, buying_error] = products::validate_price(buying, "Buying price");
    if (buying_error) {
        show_form_error(qs(*buying_error), buying_entry_);
        return std::nullopt;
    }
    const auto [selling_price, selling_error] = products::validate_price(selling, "Selling price");
    if (selling_error) {
        show_form_error(qs(*selling_error), selling_entry_);
        return std::nullopt;
    }
    if (!selling_price) {
        show_form_error(QStringLiteral("Selling price is required."), selling_entry_);
        return std::nullopt;
    }
    const auto [count, quantity_error] = products::validate_quantity(quantity);
    if (quantity_error) {
        show_form_error(qs(*quantity_error), quantity_entry_);
        return std::nullopt;
    }
    error_label_->clear();
    products::ProductValues values;
    values.product_name = name;
    if (!category.empty()) {
        values.category = category;
    }
    values.buying_price = buying_price;
    values.selling_price = *selling_price;
    values.quantity = count.value_or(0);
    return values;
}

void ProductsPage::on_submit() {
    const std::optional<products::ProductValues> values = read_form();
    if (!values) {
        return;
    }
    const QString name = qs(values->product_name);
    const QString in_category =
        values->category ? QStringLiteral(" in category '%1'").arg(qs(*values->category)) : QString();
    const std::optional<long long> editing = editing_id_;
    if (products::db_product_name_exists(values->product_name, values->category, editing)) {
        const QString message =
            editing ? QStringLiteral("Another product named '%1'%2 already exists.").arg(name, in_category)
                    : QStringLiteral("A product named '%1'%2 already exists.\n\n"
                                     "Please use a different name or edit the existing product.")
                          .arg(name, in_category);
        dialogs::show_warning(QStringLiteral("Duplicate Product"), message, this);
        name_entry_->setFocus();
        return;
    }
    const bool saved =
        editing ? products::db_update_product(*editing, *values) : products::db_add_product(*values).has_value();
    if (!saved) {
        dialogs::show_error(QStringLiteral("Error"),
                            editing ? QStringLiteral("Failed to update product. Please try again.")
                                    : QStringLiteral("Failed to add product. Please try again."),
                            this);
        return;
    }
    clear_form();
    refresh_table();
    reload_categories();
    dialogs::show_info(QStringLiteral("Success"),
                       editing ? QStringLiteral("Product updated successfully.")
                               : QStringLiteral("Product added successfully."),
                       this);
}

void ProductsPage::on_edit() {
    if (!selected_) {
        return;
    }
    const products::Product& product = *selected_;
    name_entry_->setText(qs(product.product_name));
    category_entry_->setText(qs(product.category.value_or("")));
    buying_entry_->setText(price_text(product.buying_price));
    selling_entry_->setText(price_text(product.selling_price));
    quantity_entry_->setText(QString::number(product.quantity));
    // The mode changes only once the fields hold this product's values.
    enter_edit_mode(product.id);
}

void ProductsPage::enter_edit_mode(long long product_id) {
    editing_id_ = product_id;
    form_title_->setText(QStringLiteral("Edit Product"));
    submit_button_->setText(QStringLiteral("Save Changes"));
    widgets::restyle_button(submit_button_, widgets::filled_look(VIOLET, VIOLET_HOVER, 10, true));
    secondary_button_->setText(QStringLiteral("Cancel Edit"));
    widgets::restyle_button(secondary_button_,
                            widgets::filled_look(theme::color(theme::WARNING_DEEP), CANCEL_HOVER, 10));
    core::applog::info(LOGGER, "[Products] Edit mode: product ID " + std::to_string(product_id));
    name_entry_->setFocus();
}

void ProductsPage::clear_form() {
    for (QLineEdit* entry : {name_entry_, category_entry_, buying_entry_, selling_entry_, quantity_entry_}) {
        entry->clear();
    }
    error_label_->clear();
    autocomplete_->popup()->hide_popup();
    const bool was_editing = editing_id_.has_value();
    editing_id_.reset();
    form_title_->setText(QStringLiteral("Add Product"));
    submit_button_->setText(QStringLiteral("Add Product"));
    widgets::restyle_button(submit_button_, widgets::filled_look(theme::color(theme::ACCENT), ACCENT_HOVER, 10, true));
    secondary_button_->setText(QStringLiteral("Clear Form"));
    widgets::restyle_button(secondary_button_, widgets::neutral_look(10));
    if (was_editing) {
        selected_.reset();
        table_->select_row(std::nullopt);
        update_action_buttons();
    }
    name_entry_->setFocus();
}

// ---- archive, restore, delete ----

void ProductsPage::on_archive_button() {
    if (!selected_) {
        return;
    }
    // A copy: the dialogs below run the event loop and the refresh replaces the selection.
    const products::Product product = *selected_;
    if (product.is_archived) {
        restore(product);
    } else {
        archive(product);
    }
}

void ProductsPage::archive(const products::Product& product) {
    const QString name = qs(product.product_name);
    if (!dialogs::ask_yes_no(QStringLiteral("Archive Product"),
                             QStringLiteral("Archive '%1'?\n\nThe product will be hidden from sales and new invoices.\n"
                                            "All historical data is preserved and can be restored later.")
                                 .arg(name),
                             this)) {
        return;
    }
    if (editing_id_ == product.id) {
        clear_form();
    }
    if (!products::db_archive_product(product.id)) {
        dialogs::show_error(QStringLiteral("Error"), QStringLiteral("Could not archive '%1'.").arg(name), this);
        return;
    }
    refresh_table();
    dialogs::show_info(QStringLiteral("Archived"), QStringLiteral("'%1' has been archived.").arg(name), this);
}

void ProductsPage::restore(const products::Product& product) {
    const QString name = qs(product.product_name);
    if (!dialogs::ask_yes_no(
            QStringLiteral("Restore Product"),
            QStringLiteral("Restore '%1'?\n\nThe product will become active again and appear in sales.").arg(name),
            this)) {
        return;
    }
    if (!products::db_unarchive_product(product.id)) {
        dialogs::show_error(QStringLiteral("Error"), QStringLiteral("Could not restore '%1'.").arg(name), this);
        return;
    }
    refresh_table();
    dialogs::show_info(QStringLiteral("Restored"), QStringLiteral("'%1' has been restored.").arg(name), this);
}

void ProductsPage::on_delete_clicked(int row) {
    if (row < 0 || row >= model_->rowCount()) {
        return;
    }
    const products::Product product = model_->product(row);
    const QString name = qs(product.product_name);
    if (products::db_product_has_history(product.id)) {
        dialogs::show_info(QStringLiteral("Cannot Delete"),
                           QStringLiteral("'%1' has linked sales/invoice history and cannot be permanently deleted."
                                          "\n\nYou can restore it to make it active again.")
                               .arg(name),
                           this);
        return;
    }
    if (!dialogs::ask_yes_no(QStringLiteral("Delete Permanently"),
                             QStringLiteral("Permanently delete '%1'?\n\nThis action cannot be undone.").arg(name),
                             this)) {
        return;
    }
    if (!products::db_delete_product(product.id)) {
        dialogs::show_error(QStringLiteral("Error"), QStringLiteral("Could not delete '%1'.").arg(name), this);
        return;
    }
    refresh_table();
}

} // namespace tallyrook::ui
