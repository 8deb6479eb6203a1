/*
 * Lists products in a searchable table beside a form that adds or edits one. refresh_table reads
 * the ids of the active or archived view, show_search_results narrows them to the search term, and
 * show_listed brings the title, count and buttons into line. selected_ holds a copy of the chosen
 * product for the action buttons, while editing_id_ decides whether the form adds or updates.
 * Changes go to the database first and then through refresh_table, which drops the selection and
 * the cached search keys.
 */
#include "pages/products_page.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "pages/import_dialog.h"
#include "shell/dialogs.h"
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
#include "widgets/table_panel.h"
#include "widgets/text_helpers.h"

namespace tallyrook::ui {

namespace {

namespace products = core::products;
namespace text = core::text;

const std::string LOGGER = "ui.products_page";

const QString TRASH_TOOLTIP = QStringLiteral("Delete permanently");

// Each column's longest text before "...".
constexpr std::size_t MAX_CHARS[ProductTableModel::COLUMN_COUNT] = {5, 20, 14, 12, 12, 8, 16};

constexpr int NAME_MIN_WIDTH = 56;
// Room for the header and for a price as long as the column shows it (12 characters).
constexpr int PRICE_MIN_WIDTH = 92;
constexpr int CATEGORY_MIN_WIDTH = 40;
// Room for the trash icon at the right of an archived product's row.
constexpr int CREATED_MIN_WIDTH = 30;

// Shortens a text for display with the limit of its column. `column` indexes MAX_CHARS directly,
// so it must be one of the model's column numbers below COLUMN_COUNT.
QString cut(const std::string& value, int column) {
    return qs(text::truncate(value, MAX_CHARS[column]));
}

// The entries must stand in the order of ProductTableModel's column numbers, which also index
// MAX_CHARS. The first function of an entry gives the shortened text and the second the full
// value: a missing category shows a dash but has an empty string as its value, and a missing price
// has an empty QVariant.
widgets::RecordColumns<products::Product> product_columns() {
    using P = products::Product;
    using Model = ProductTableModel;
    return {
        {QStringLiteral("ID"), 45, [](const P& p) { return cut(std::to_string(p.id), Model::ID); },
         [](const P& p) { return QVariant(p.id); }},
        // In a narrow window the name gives way most, then the creation time
        // (down to the archived row's trash icon) and the category; prices
        // give up only their spare room, and id, prices and quantity always
        // show whole, headers included.
        {QStringLiteral("PRODUCT NAME"), 175, [](const P& p) { return cut(p.product_name, Model::NAME); },
         [](const P& p) { return QVariant(qs(p.product_name)); }, Qt::AlignLeft, {}, NAME_MIN_WIDTH},
        {QStringLiteral("CATEGORY"), 112,
         [](const P& p) { return p.category ? cut(*p.category, Model::CATEGORY) : QStringLiteral("\u2014"); },
         [](const P& p) { return p.category ? QVariant(qs(*p.category)) : QVariant(QString()); }, Qt::AlignLeft, {},
         CATEGORY_MIN_WIDTH},
        {QStringLiteral("BUYING PRICE"), 104,
         [](const P& p) { return cut(core::currency::format_price(p.buying_price), Model::BUYING_PRICE); },
         [](const P& p) { return p.buying_price ? QVariant(*p.buying_price) : QVariant(); }, Qt::AlignLeft, {},
         PRICE_MIN_WIDTH},
        {QStringLiteral("SELLING PRICE"), 104,
         [](const P& p) { return cut(core::currency::format_price(p.selling_price), Model::SELLING_PRICE); },
         [](const P& p) { return p.selling_price ? QVariant(*p.selling_price) : QVariant(); }, Qt::AlignLeft, {},
         PRICE_MIN_WIDTH},
        {QStringLiteral("QUANTITY"), 78, [](const P& p) { return cut(std::to_string(p.quantity), Model::QUANTITY); },
         [](const P& p) { return QVariant(p.quantity); }},
        {QStringLiteral("CREATED"), 132,
         [](const P& p) { return cut(core::time_utils::format_local_datetime(p.created_at), Model::CREATED); },
         [](const P& p) { return QVariant(qs(p.created_at)); }, Qt::AlignLeft, {}, CREATED_MIN_WIDTH},
    };
}

// Text for the form's price fields when a product is loaded for editing; the table's cells go
// through format_price instead.
QString price_text(std::optional<double> price) {
    return qs(core::currency::price_text(price));
}

QLabel* small_label(const QString& value, const theme::Pair& color, QWidget* parent) {
    return widgets::make_label(value, style::font(widgets::SMALL_SIZE), color, parent);
}

// Sets the text colour explicitly, which the archive toggle needs because its text is muted in one
// state and full strength in the other.
widgets::ButtonLook look_of(const theme::Pair& background, const theme::Pair& hover, const theme::Pair& text,
                            int radius) {
    return {theme::color(background), theme::color(hover), theme::color(text), radius, false};
}

} // namespace

// ---- the table model ----

ProductTableModel::ProductTableModel(QObject* parent)
    : BlockRecordModel(product_columns(), products::db_get_products_by_ids, parent) {
    // The trash icon sits at the right end of an archived product's row, inside its last cell.
    set_action(
        CREATED, [](const products::Product& p) { return p.is_archived ? QStringLiteral("trash") : QString(); },
        TRASH_TOOLTIP);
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
                                               widgets::filled_look(theme::GREEN, theme::GREEN_HOVER), header.bar);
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

    // The form comes first and the table second, and both must exist before the loading below:
    // reload_categories needs autocomplete_, and refresh_table needs the model, the panel and the
    // action buttons.
    build_form(form_panel);
    build_table();
    body->addWidget(panel_, 1);

    reload_categories();
    refresh_table();
}

ProductsPage::~ProductsPage() = default;

// Fills the panel from top to bottom and stores the widgets that other methods read or restyle.
// The texts and looks set here are those of add mode, which clear_form puts back after an edit, so
// the two must be changed together.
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

    // Adds a gap, a caption and an entry, and returns the entry for the caller to keep. The
    // captures by reference are sound because the lambda is used only inside this method.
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
    // category_entry_ is left out because its keys are the business of CategoryAutocomplete, which
    // gets its own callbacks at the end of this method.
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
                             widgets::filled_look(theme::ACCENT, theme::ACCENT_DEEP, 10, true), panel);
    submit_button_->setObjectName(QStringLiteral("submit_button"));
    form->addWidget(submit_button_);
    form->addSpacing(8);
    secondary_button_ = widgets::make_button(QStringLiteral("Clear Form"), 0, 34, widgets::neutral_look(10), panel);
    secondary_button_->setObjectName(QStringLiteral("secondary_button"));
    form->addWidget(secondary_button_);
    form->addStretch(1);

    connect(submit_button_, &QPushButton::clicked, this, &ProductsPage::on_submit);
    // One slot serves both captions of this button: clear_form empties the fields and also leaves
    // edit mode, so "Cancel Edit" needs no handler of its own.
    connect(secondary_button_, &QPushButton::clicked, this, &ProductsPage::clear_form);

    // These callbacks fit the category field into the same key flow as the others: two of them
    // move on to the buying price, and the middle one clears the form as Escape does elsewhere.
    autocomplete_ = new CategoryAutocomplete(
        category_entry_, [this] { buying_entry_->setFocus(); }, [this] { clear_form(); },
        [this] { buying_entry_->setFocus(); });
}

// Creates the model before the panel, since the panel takes its columns from it. The buttons start
// in the state for "active view, nothing selected", the same one that update_action_buttons and
// on_toggle_archived return them to.
void ProductsPage::build_table() {
    model_ = new ProductTableModel(this);
    widgets::TablePanelOptions options;
    options.table_name = QStringLiteral("products_table");
    options.title = QStringLiteral("Active Products");
    options.search_placeholder = QStringLiteral("Search by name or category\u2026");
    options.search_delay_ms = SEARCH_DELAY_MS;
    panel_ = new widgets::TablePanel(model_->view_columns(), options, this);
    panel_->set_model(model_);

    toggle_button_ = widgets::make_button(QStringLiteral("Show Archived"), 120, 32,
                                          look_of(theme::INPUT, theme::BORDER, theme::TEXT_MUTED, 8), panel_);
    toggle_button_->setObjectName(QStringLiteral("toggle_archived_button"));
    edit_button_ = widgets::make_button(QStringLiteral("Edit"), 90, 32,
                                        widgets::filled_look(theme::VIOLET, theme::VIOLET_HOVER, 8), panel_);
    edit_button_->setObjectName(QStringLiteral("edit_button"));
    archive_button_ = widgets::make_button(QStringLiteral("Archive Product"), 130, 32,
                                           widgets::filled_look(theme::DANGER, theme::RED_HOVER, 8), panel_);
    archive_button_->setObjectName(QStringLiteral("archive_button"));
    edit_button_->setEnabled(false);
    archive_button_->setEnabled(false);
    panel_->buttons()->addWidget(toggle_button_);
    panel_->buttons()->addWidget(edit_button_);
    panel_->buttons()->addWidget(archive_button_);

    connect(toggle_button_, &QPushButton::clicked, this, &ProductsPage::on_toggle_archived);
    connect(edit_button_, &QPushButton::clicked, this, &ProductsPage::on_edit);
    connect(archive_button_, &QPushButton::clicked, this, &ProductsPage::on_archive_button);
    connect(panel_, &widgets::TablePanel::search_changed, this, &ProductsPage::on_search);
    connect(panel_, &widgets::TablePanel::row_clicked, this, &ProductsPage::on_row_clicked);
    // The column is dropped because the model sets an action on one column only, so the row is
    // enough.
    connect(panel_, &widgets::TablePanel::action_clicked, this, [this](int row, int) { on_delete_clicked(row); });
}

widgets::RowTableView* ProductsPage::table() const {
    return panel_->table();
}

void ProductsPage::reload_categories() {
    // Run at start-up and after an import or a save, since those can bring in categories the
    // suggestions do not know yet.
    autocomplete_->set_categories(products::db_get_categories());
}

// ---- the table ----

void ProductsPage::refresh_table() {
    // Reads the ids for the current view and throws away the search keys, which describe the list
    // as it was before. Going through show_search_results rather than straight to the model keeps
    // a typed search in force after the refresh.
    listed_ids_ = products::db_find_product_ids(show_archived_);
    search_keys_.reset();
    show_search_results();
}

void ProductsPage::show_search_results() {
    const std::string term = str(panel_->search_term());
    // Folded and trimmed before the test, so a term made only of spaces counts as no search and
    // shows the whole view.
    if (text::trim(text::fold(term)).empty()) {
        // Once a search has read the keys, their ids are newer than listed_ids_, so clearing the
        // search shows the same set that was searched.
        model_->set_ids(search_keys_ ? search_keys_->ids : listed_ids_);
        show_listed();
        return;
    }
    // The folded keys are read at the first search of the view and serve
    // every keystroke after it.
    if (!search_keys_) {
        search_keys_ = products::db_get_listed_keys(show_archived_);
    }
    // Positions are indexes into search_keys_->ids, not product ids: with ids {7, 9, 12},
    // positions {0, 2} give the products 7 and 12. When no positions come back at all, `found`
    // stays empty and the list shows no rows.
    const std::optional<std::vector<int>> positions = search_keys_->keys.positions(term);
    std::vector<long long> found;
    if (positions) {
        found.reserve(positions->size());
        for (const int at : *positions) {
            found.push_back(search_keys_->ids[static_cast<std::size_t>(at)]);
        }
    }
    model_->set_ids(std::move(found));
    show_listed();
}

void ProductsPage::show_listed() {
    // The rows have just been replaced, so an earlier selection may no longer be listed. This must
    // run after set_ids, because the count below is taken from the model.
    selected_.reset();
    update_action_buttons();
    panel_->set_title(show_archived_ ? QStringLiteral("Archived Products") : QStringLiteral("Active Products"));
    panel_->set_count(model_->rowCount(), show_archived_ ? QStringLiteral("archived product") : QStringLiteral("product"));
    // Uses the same test as show_search_results, so the "no matching" text cannot appear for a
    // term that was treated as blank.
    const bool searching = !text::trim(text::fold(str(panel_->search_term()))).empty();
    if (show_archived_) {
        panel_->show_rows_or({QStringLiteral("NO ARCHIVED PRODUCTS"), QStringLiteral("Products you archive will appear here.")});
    } else if (searching) {
        panel_->show_rows_or({QStringLiteral("NO MATCHING PRODUCTS"), QStringLiteral("Try a different name or category.")});
    } else {
        panel_->show_rows_or(
            {QStringLiteral("NO PRODUCTS YET"), QStringLiteral("Add your first product using the form on the left.")});
    }
}

void ProductsPage::on_row_clicked(int row) {
    select_row(row);
}

void ProductsPage::select_row(int row) {
    // Row numbers come from clicks and from lookups; one outside the current list is ignored and
    // leaves the selection as it was.
    if (row < 0 || row >= model_->rowCount()) {
        return;
    }
    table()->select_row(row);
    if (const products::Product* product = model_->product(row)) {
        // Stores a copy, so the form and the dialogs keep working with this product when the
        // model's rows change. If the model has no product for the row, nothing counts as selected
        // and the buttons go off.
        selected_ = *product;
    } else {
        selected_.reset();
    }
    update_action_buttons();
}

void ProductsPage::update_action_buttons() {
    // Three states result. With no selection both buttons are off; an active product enables both;
    // an archived one leaves Edit off and turns the archive button into Restore. on_archive_button
    // makes the same distinction by is_archived, so the caption and the action match.
    const bool archived = selected_ && selected_->is_archived;
    edit_button_->setEnabled(selected_ && !archived);
    archive_button_->setEnabled(selected_.has_value());
    if (archived) {
        archive_button_->setText(QStringLiteral("Restore Product"));
        widgets::restyle_button(archive_button_, widgets::filled_look(theme::EMERALD, theme::EMERALD_HOVER, 8));
    } else {
        archive_button_->setText(QStringLiteral("Archive Product"));
        widgets::restyle_button(archive_button_, widgets::filled_look(theme::DANGER, theme::RED_HOVER, 8));
    }
}

void ProductsPage::on_toggle_archived() {
    // Flipped before anything else, because refresh_table and show_listed read this flag to choose
    // the view.
    show_archived_ = !show_archived_;
    if (show_archived_) {
        toggle_button_->setText(QStringLiteral("Show Active"));
        widgets::restyle_button(toggle_button_, look_of(theme::EMERALD, theme::EMERALD_HOVER, theme::TEXT, 8));
    } else {
        toggle_button_->setText(QStringLiteral("Show Archived"));
        widgets::restyle_button(toggle_button_,
                                look_of(theme::INPUT, theme::BORDER, theme::TEXT_MUTED, 8));
    }
    // The product being edited belongs to the view being left, so the edit ends here. Text typed
    // for a new product stays, as no edit is running then.
    if (editing_id_) {
        clear_form();
    }
    refresh_table();
}

// ---- navigation entry points ----

void ProductsPage::apply_navigation(const NavigateOptions& options) {
    // The options are applied one after another, and later ones can undo earlier ones: a
    // search_term rebuilds the list and so drops a selection made by product_id or show_low_stock.
    // The import dialog comes last because it holds up this method until it is closed.
    if (options.product_id) {
        select_product(*options.product_id);
    }
    if (options.show_low_stock.value_or(false)) {
        filter_low_stock();
    }
    if (options.search_term) {
        apply_search(*options.search_term);
    }
    if (options.open_import_dialog.value_or(false)) {
        open_import_dialog();
    }
}

void ProductsPage::select_product(long long product_id) {
    // Looks among the rows listed now, so a product hidden by the search or belonging to the other
    // view is only logged and the selection stays.
    const std::optional<int> row = model_->row_of(product_id);
    if (!row) {
        core::applog::info(LOGGER,
                           "[Products] select_product: ID " + std::to_string(product_id) + " not found in table");
        return;
    }
    // select_row updates the page's own selection and buttons; the panel call then brings the row
    // into view.
    select_row(*row);
    panel_->select_and_scroll(*row);
}

void ProductsPage::filter_low_stock(std::optional<long long> threshold) {
    // Does not narrow the list: it selects and scrolls to the first listed row that is low on
    // stock. A threshold passed in, such as 5, is used as it is, and the configured level applies
    // only when none is given.
    const long long level = threshold ? *threshold : core::config::get_low_stock_threshold();
    const std::vector<long long> low = products::db_find_low_stock_ids(show_archived_, level);
    // A set, so that testing a row does not mean walking through all the low ids again.
    const std::unordered_set<long long> is_low(low.begin(), low.end());
    std::optional<int> row;
    // Stops at the first hit, because `row` then has a value. The table's own order therefore
    // decides which low product is selected.
    for (int at = 0, rows = model_->rowCount(); at < rows && !row; ++at) {
        if (is_low.contains(model_->id(at))) {
            row = at;
        }
    }
    if (!row) {
        core::applog::info(LOGGER, "[Products] filter_low_stock: no low-stock products found");
        return;
    }
    select_row(*row);
    panel_->select_and_scroll(*row);
}

void ProductsPage::apply_search(const QString& term) {
    panel_->set_search_term(term);
    // Called directly, so the results are in place when this method returns and do not depend on
    // the search_changed signal.
    show_search_results();
}

void ProductsPage::on_search(const QString&) {
    // The signal's text is not needed, since show_search_results reads the term from the panel, as
    // it also does for a refresh.
    show_search_results();
}

void ProductsPage::open_import_dialog() {
    on_import_products();
}

void ProductsPage::on_import_products() {
    // exec() runs its own event loop, in which the page could be destroyed. The QPointer turns
    // null in that case, and the callback then does nothing.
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
    // Handles keys for the four entries that build_form registered. Enter walks from name to
    // category and from buying price to selling price to quantity, where it submits; Escape clears
    // the form from any of them. Returning true keeps the key from reaching the entry itself.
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

// Moves the focus to the field to be corrected, so the user can type at once.
void ProductsPage::show_form_error(const QString& message, QLineEdit* focus) {
    error_label_->setText(message);
    focus->setFocus();
}

std::optional<products::ProductValues> ProductsPage::read_form() {
    // Name and category are also forced onto one line, since pasted text may carry line breaks.
    // The fields are checked from top to bottom and the first failure returns, so one message is
    // shown at a time.
    const std::string name = text::trim(text::single_line(str(name_entry_->text())));
    const std::string category = text::trim(text::single_line(str(category_entry_->text())));
    const std::string buying = text::trim(str(buying_entry_->text()));
    const std::string selling = text::trim(str(selling_entry_->text()));
    const std::string quantity = text::trim(str(quantity_entry_->text()));

    if (name.empty()) {
        show_form_error(QStringLiteral("Product name is required."), name_entry_);
        return std::nullopt;
    }
    // Validation yields a price and an error separately. No error and no price means the field was
    // left without a value, which is accepted here and stored as an unset buying price.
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
    // Has its own check because validate_price can return neither a price nor an error, and a
    // selling price is mandatory. It also makes the dereference further down valid.
    if (!selling_price) {
        show_form_error(QStringLiteral("Selling price is required."), selling_entry_);
        return std::nullopt;
    }
    const auto [count, quantity_error] = products::validate_quantity(quantity);
    if (quantity_error) {
        show_form_error(qs(*quantity_error), quantity_entry_);
        return std::nullopt;
    }
    // Reached only when the fields have passed, so an old message stays visible until the input is
    // accepted.
    error_label_->clear();
    products::ProductValues values;
    values.product_name = name;
    // A blank category is left unset rather than stored as an empty string, and the table shows a
    // dash for it.
    if (!category.empty()) {
        values.category = category;
    }
    values.buying_price = buying_price;
    values.selling_price = *selling_price;
    // If validation gives neither a count nor an error, the quantity becomes 0.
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
    // A copy, because clear_form resets editing_id_ before the success message below has to know
    // which kind of save it was.
    const std::optional<long long> editing = editing_id_;
    // The id being edited goes along so that saving a product under its unchanged name is not
    // reported as a clash with itself; when adding, it is empty.
    if (products::db_product_name_exists(values->product_name, values->category, editing)) {
        // Name 'Mouse' in category 'Office' gives "Another product named 'Mouse' in category
        // 'Office' already exists." while editing. Both parts go into a single arg() call, so a
        // "%2" inside a product name is not taken for a placeholder.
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
    // The form is left as it is after a failure, so the user can try again without retyping.
    if (!saved) {
        dialogs::show_error(QStringLiteral("Error"),
                            editing ? QStringLiteral("Failed to update product. Please try again.")
                                    : QStringLiteral("Failed to add product. Please try again."),
                            this);
        return;
    }
    // The form and the list are brought up to date before the message opens, so the page behind it
    // already shows the result.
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
    // Loads the copy taken when the row was selected; the database is not read again here.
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
    // From here on on_submit updates this product instead of adding one, until clear_form resets
    // the id. The captions and colours below only reflect that state.
    editing_id_ = product_id;
    form_title_->setText(QStringLiteral("Edit Product"));
    submit_button_->setText(QStringLiteral("Save Changes"));
    widgets::restyle_button(submit_button_, widgets::filled_look(theme::VIOLET, theme::VIOLET_HOVER, 10, true));
    secondary_button_->setText(QStringLiteral("Cancel Edit"));
    widgets::restyle_button(secondary_button_,
                            widgets::filled_look(theme::WARNING_DEEP, theme::AMBER_HOVER, 10));
    core::applog::info(LOGGER, "[Products] Edit mode: product ID " + std::to_string(product_id));
    name_entry_->setFocus();
}

void ProductsPage::clear_form() {
    // Returns the form to add mode, whatever state it was in. It serves the secondary button,
    // Escape, a successful save and the places that must end a running edit.
    for (QLineEdit* entry : {name_entry_, category_entry_, buying_entry_, selling_entry_, quantity_entry_}) {
        entry->clear();
    }
    error_label_->clear();
    autocomplete_->popup()->hide_popup();
    // Read before the reset, because the block below has to know whether an edit has just ended.
    const bool was_editing = editing_id_.has_value();
    editing_id_.reset();
    form_title_->setText(QStringLiteral("Add Product"));
    submit_button_->setText(QStringLiteral("Add Product"));
    widgets::restyle_button(submit_button_, widgets::filled_look(theme::ACCENT, theme::ACCENT_DEEP, 10, true));
    secondary_button_->setText(QStringLiteral("Clear Form"));
    widgets::restyle_button(secondary_button_, widgets::neutral_look(10));
    // Only the end of an edit drops the table's selection. Clearing a half-typed new product
    // leaves the selected row and its buttons alone.
    if (was_editing) {
        selected_.reset();
        table()->select_row(std::nullopt);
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
    // `product` must not refer to selected_, which clear_form and refresh_table reset while this
    // method still uses it; on_archive_button passes its own copy.
    const QString name = qs(product.product_name);
    if (!dialogs::ask_yes_no(QStringLiteral("Archive Product"),
                             QStringLiteral("Archive '%1'?\n\nThe product will be hidden from sales and new invoices.\n"
                                            "All historical data is preserved and can be restored later.")
                                 .arg(name),
                             this)) {
        return;
    }
    // The form must not go on editing a product that is about to leave the active list. The
    // comparison is false when no edit is running, and it comes after the question, so answering
    // no keeps the edit.
    if (editing_id_ == product.id) {
        clear_form();
    }
    if (!products::db_archive_product(product.id)) {
        dialogs::show_error(QStringLiteral("Error"), QStringLiteral("Could not archive '%1'.").arg(name), this);
        return;
    }
    // Refreshed before the message, so the row is already gone and the buttons are off when it
    // opens.
    refresh_table();
    dialogs::show_info(QStringLiteral("Archived"), QStringLiteral("'%1' has been archived.").arg(name), this);
}

void ProductsPage::restore(const products::Product& product) {
    // Needs no check for a running edit, unlike archive: Edit is disabled for archived products,
    // and switching views ends an edit. The same rule about passing a copy applies.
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
    // Works on the row whose trash icon was clicked, whatever product is selected.
    if (row < 0 || row >= model_->rowCount()) {
        return;
    }
    const products::Product* listed = model_->product(row);
    if (listed == nullptr) {
        return;
    }
    // Copied because the model's pointer may not survive the dialogs, which run the event loop,
    // while the id is needed after them.
    const products::Product product = *listed;
    const QString name = qs(product.product_name);
    // Asked before the confirmation, so the user is not made to confirm a deletion that will be
    // refused.
    if (products::db_product_has_history(product.id)) {
        dialogs::show_info(QStringLiteral("Cannot Delete"),
                           QStringLiteral("'%1' has linked sales/invoice history and cannot be permanently deleted."
                                          "\n\nYou can restore it to make it active again.")
                               .arg(name),
                           this);
        return;
    }
    // Nothing brings the product back: the red button, and Enter answers no.
    if (!dialogs::ask_yes_no(QStringLiteral("Delete Permanently"),
                             QStringLiteral("Permanently delete '%1'?\n\nThis action cannot be undone.").arg(name),
                             this, {.danger = true, .default_no = true})) {
        return;
    }
    if (!products::db_delete_product(product.id)) {
        dialogs::show_error(QStringLiteral("Error"), QStringLiteral("Could not delete '%1'.").arg(name), this);
        return;
    }
    // Reads the ids again, so the deleted product leaves the list, the count and the search keys
    // together.
    refresh_table();
}

} // namespace tallyrook::ui
