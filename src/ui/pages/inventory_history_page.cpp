/*
 * Shows the stock history as a filtered table under summary cards and exports what is listed. The
 * constructor builds the widgets, connects them and ends with a first refresh. The tab, the
 * applied date range and the search text are the state that refresh turns into one query, whose
 * rows it hands to the model. Double-clicks and exports read the model's rows instead of querying
 * again, so they match the list on screen.
 */
#include "pages/inventory_history_page.h"

#include <exception>
#include <utility>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "documents/history_export.h"
#include "shell/dialogs.h"
#include "shell/style.h"
#include "storage/applog.h"
#include "storage/text.h"
#include "storage/time_utils.h"
#include "widgets/export_flow.h"
#include "widgets/form.h"
#include "widgets/period_switch.h"
#include "widgets/text_helpers.h"

namespace tallyrook::ui {

namespace {

namespace history_db = core::history_db;
namespace history_export = core::history_export;
using report_widgets::ListTable;
using Change = history_db::InventoryChange;

const char* const LOGGER = "ui.inventory_history_page";
const QString CUSTOM = widgets::CUSTOM_KEY;
// Must equal the starting value of tab_ in the header: refresh compares the two, and a different
// spelling would make the first load filter by a change type of that name.
const QString ALL = QStringLiteral("all");

// The tabs: a change type each, between "All" and the custom range.
const std::vector<widgets::PeriodTab>& filter_tabs() {
    // Apart from ALL and CUSTOM, a key goes unchanged into the query as its change type, so it
    // must be spelled exactly as the stored type. The second text is only the caption and can be
    // reworded freely.
    static const std::vector<widgets::PeriodTab> tabs = {
        {ALL, QStringLiteral("All")},
        {QStringLiteral("SALE"), QStringLiteral("Sales")},
        {QStringLiteral("IMPORT"), QStringLiteral("Imports")},
        {QStringLiteral("MANUAL_ADJUSTMENT"), QStringLiteral("Adjustments")},
        {QStringLiteral("PRODUCT_CREATED"), QStringLiteral("Created")},
        {QStringLiteral("PRODUCT_DELETED"), QStringLiteral("Deleted")},
        {QStringLiteral("VOID"), QStringLiteral("Voids")},
        {CUSTOM, QStringLiteral("Custom")},
    };
    return tabs;
}

// Fixed colours of the change types, the same in both modes.
const theme::Pair& type_color(const std::string& type) {
    // RESTORE has a colour here but no tab of its own, so its rows are not offered as a separate
    // filter. A type missing from this table falls through to TYPE_OTHER, so a new type still gets
    // a colour before it is added.
    static const std::pair<const char*, const theme::Pair*> colors[] = {
        {"SALE", &report_widgets::TYPE_SALE},
        {"IMPORT", &report_widgets::TYPE_IMPORT},
        {"MANUAL_ADJUSTMENT", &report_widgets::TYPE_ADJUSTMENT},
        {"PRODUCT_CREATED", &report_widgets::TYPE_CREATED},
        {"PRODUCT_DELETED", &report_widgets::TYPE_DELETED},
        {"RESTORE", &report_widgets::TYPE_RESTORE},
        {"VOID", &report_widgets::TYPE_VOID},
    };
    for (const auto& [name, pair] : colors) {
        if (type == name) {
            return *pair;
        }
    }
    return report_widgets::TYPE_OTHER;
}

// A missing value becomes an empty cell; a present one is shortened with chars as the limit.
QString cut(const std::optional<std::string>& value, std::size_t chars) {
    return value ? qs(core::text::truncate(*value, chars)) : QString();
}

QColor muted() {
    return theme::color(theme::TEXT_MUTED);
}

widgets::RecordColumns<Change> history_columns() {
    // The order must match HistoryTableModel::Column, because fonts and heading alignment are
    // chosen through that enum. Each entry has one function for the text shown and one for the
    // untouched value: the product name is cut with a limit of 24 in the first but passed whole in
    // the second, and the date is formatted as local time only in the first.
    return {
        {QStringLiteral("Date"), 148, [](const Change& c) { return qs(core::time_utils::format_local_datetime(c.created_at)); },
         [](const Change& c) { return QVariant(qs(c.created_at)); }, Qt::AlignLeft, [](const Change&) { return muted(); }},
        {QStringLiteral("Product"), 175, [](const Change& c) { return cut(c.product_name, 24); },
         [](const Change& c) { return QVariant(qs(c.product_name)); }},
        {QStringLiteral("Old Qty"), 68, [](const Change& c) { return QString::number(c.old_quantity); },
         [](const Change& c) { return QVariant(c.old_quantity); }, Qt::AlignRight, [](const Change&) { return muted(); }},
        {QStringLiteral("New Qty"), 68, [](const Change& c) { return QString::number(c.new_quantity); },
         [](const Change& c) { return QVariant(c.new_quantity); }, Qt::AlignRight, [](const Change&) { return muted(); }},
        {QStringLiteral("Change"), 78, [](const Change& c) { return qs(history_db::change_text(c.change_amount)); },
         [](const Change& c) { return QVariant(c.change_amount); }, Qt::AlignHCenter,
         [](const Change& c) {
             // Zero is neither a gain nor a loss, so it gets the same muted colour as the
             // quantities beside it.
             return c.change_amount > 0   ? theme::color(theme::SUCCESS)
                    : c.change_amount < 0 ? theme::color(theme::DANGER)
                                          : muted();
         }},
        {QStringLiteral("Type"), 128, [](const Change& c) { return qs(history_db::type_label(c.change_type)); },
         [](const Change& c) { return QVariant(qs(c.change_type)); }, Qt::AlignLeft,
         [](const Change& c) { return theme::color(type_color(c.change_type)); }},
        {QStringLiteral("Reference"), 140, [](const Change& c) { return cut(c.reference_id, 18); },
         [](const Change& c) { return QVariant(qs(c.reference_id.value_or(""))); }, Qt::AlignLeft,
         [](const Change&) { return muted(); }},
    };
}

QString record_count(std::size_t n) {
    // Only exactly one drops the "s": 0 gives "0 records", 1 gives "1 record", 2 gives "2
    // records".
    return QStringLiteral("%1 record%2").arg(n).arg(n == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

HistoryTableModel::HistoryTableModel(QObject* parent) : RecordModel(history_columns(), parent) {}

QVariant HistoryTableModel::data(const QModelIndex& index, int role) const {
    // Only the font of two columns is decided here. Every other role, and the font of the other
    // columns, must go on to RecordModel, which supplies texts, colours and alignment from
    // history_columns.
    if (role == Qt::FontRole && index.isValid()) {
        if (index.column() == CHANGE) {
            return style::font(11, true);
        }
        if (index.column() == TYPE) {
            return style::font(10, true);
        }
    }
    return RecordModel::data(index, role);
}

InventoryHistoryPage::InventoryHistoryPage(QWidget* parent, Navigate on_navigate)
    : Page(parent), navigate_(std::move(on_navigate)) {
    setObjectName(QStringLiteral("InventoryHistoryPage"));
    style::set_background(this, theme::color(theme::APP_BG));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(0);

    widgets::PageHeader header = widgets::make_page_header(QStringLiteral("Inventory History"), QString(), this);
    header.bar->setFixedHeight(64);
    // The header is made with an empty subtitle; hidden, it takes no room in the 64 px bar.
    header.subtitle->hide();
    header.buttons->setSpacing(6);
    auto* csv_button = widgets::make_button(QStringLiteral("Export CSV"), 120, 36,
                                            widgets::filled_look(report_widgets::EXPORT_CSV, report_widgets::EXPORT_CSV_HOVER, 8),
                                            header.bar);
    csv_button->setObjectName(QStringLiteral("export_csv"));
    auto* pdf_button = widgets::make_button(QStringLiteral("Export PDF"), 120, 36,
                                            widgets::filled_look(report_widgets::EXPORT_PDF, report_widgets::EXPORT_PDF_HOVER, 8),
                                            header.bar);
    pdf_button->setObjectName(QStringLiteral("export_pdf"));
    header.buttons->addWidget(csv_button);
    header.buttons->addWidget(pdf_button);
    column->addWidget(header.bar);
    connect(csv_button, &QPushButton::clicked, this, &InventoryHistoryPage::export_csv);
    connect(pdf_button, &QPushButton::clicked, this, &InventoryHistoryPage::export_pdf);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(24, 16, 24, 0);
    body->setSpacing(0);
    column->addLayout(body, 1);

    // Today's movements, whatever the filter.
    auto* cards = new QHBoxLayout;
    cards->setSpacing(8);
    // The order matters: fill_summary writes to the cards by position, 0 to 3, so moving a line
    // here without changing it there puts a number under the wrong caption. The field is the key
    // for card_value and also ends the frame's name, as in "card_total".
    const struct {
        const char* field;
        const char* caption;
        const theme::Pair& accent;
    } card_specs[] = {
        {"total", "Stock Movements Today", report_widgets::TYPE_SALE},
        {"added", "Items Added Today", report_widgets::TYPE_IMPORT},
        {"removed", "Items Removed Today", report_widgets::TYPE_DELETED},
        {"adjustments", "Manual Adjustments", report_widgets::TYPE_ADJUSTMENT},
    };
    for (const auto& spec : card_specs) {
        report_widgets::StatCard card = report_widgets::make_stat_card(
            QStringLiteral("card_") + QLatin1String(spec.field), QString::fromUtf8(spec.caption), spec.accent,
            theme::PANEL, 10, this);
        cards_.emplace_back(QLatin1String(spec.field), card);
        cards->addWidget(card.frame, 1);
    }
    body->addLayout(cards);
    body->addSpacing(12);

    widgets::PeriodSwitchLook look;
    look.tab_width = 0;
    look.font_px = 12;
    look.spacing = 4;
    look.custom_background = theme::PANEL;
    look.entry_background = theme::INPUT;
    look.entry_width = 120;
    look.bar_height = 50;
    look.apply_height = 32;
    switch_ = new widgets::PeriodSwitch(filter_tabs(), ALL, look, this, this);
    body->addWidget(switch_);
    body->addSpacing(4);
    // The range bar is a separate widget of the switch, so the page has to place it; here it sits
    // directly below the tabs.
    body->addWidget(switch_->custom_bar());
    connect(switch_, &widgets::PeriodSwitch::period_chosen, this, &InventoryHistoryPage::on_filter);
    connect(switch_, &widgets::PeriodSwitch::custom_range_chosen, this, &InventoryHistoryPage::apply_custom_range);
    body->addSpacing(10);

    auto* search_row = new QHBoxLayout;
    search_row->setSpacing(8);
    search_row->addWidget(widgets::make_label(QStringLiteral("Search:"), style::font(11), theme::TEXT_MUTED, this));
    search_ = widgets::make_entry(QStringLiteral("Product name or reference / invoice number..."), 32, this, 8);
    search_->setObjectName(QStringLiteral("history_search"));
    search_->setFixedWidth(320);
    search_row->addWidget(search_);
    clear_ = new QPushButton(QStringLiteral("Clear"), this);
    clear_->setObjectName(QStringLiteral("clear_search"));
    clear_->setFixedSize(64, 32);
    clear_->setFont(style::font(11));
    clear_->setCursor(Qt::PointingHandCursor);
    clear_->setStyleSheet(style::outline_button_style(theme::color(theme::BORDER), theme::color(theme::INPUT),
                                                      theme::color(theme::TEXT_MUTED), 8));
    search_row->addWidget(clear_);
    search_row->addStretch(1);
    count_ = widgets::make_label(record_count(0), style::font(11), theme::TEXT_MUTED, this);
    count_->setObjectName(QStringLiteral("record_count"));
    search_row->addWidget(count_);
    body->addLayout(search_row);
    body->addSpacing(8);
    // Fires on each edit, so every keystroke runs a new query, and the cards are reloaded with it.
    connect(search_, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(clear_, &QPushButton::clicked, this, [this] {
        // Clearing an empty box changes no text, so it refreshes itself.
        if (search_->text().isEmpty()) {
            refresh();
        } else {
            // This emits textChanged, whose handler already refreshes; a second call here would
            // load the list twice.
            search_->clear();
        }
    });

    report_widgets::ListTableLook table_look;
    table_look.rows = widgets::default_look();
    table_look.rows.row_gap = 1;
    table_look.rows.radius = 4;
    table_look.header_height = 36;
    table_look.header_radius = 8;
    // These headings go to the right because the cells of both columns are right-aligned in
    // history_columns.
    table_look.right_headings = {HistoryTableModel::OLD_QTY, HistoryTableModel::NEW_QTY};
    model_ = new HistoryTableModel(this);
    // The model must exist before the list, which takes its columns from it, so that widths and
    // headings have one source.
    list_ = new ListTable(model_->view_columns(), table_look,
                          QStringLiteral("No inventory changes found for the selected filter."), this);
    list_->setObjectName(QStringLiteral("history_list"));
    // The cells of this column are centred, so its heading is centred to match. If the header
    // holds no QLabel at that position, the cast gives null and the heading stays as it is.
    if (auto* change = qobject_cast<QLabel*>(list_->header()->labels().value(HistoryTableModel::CHANGE))) {
        change->setAlignment(Qt::AlignCenter);
    }
    list_->set_model(model_);
    body->addWidget(list_, 1);
    // The table takes single presses for its selection; a double-click on any
    // cell of a row is caught here, before the view.
    list_->table()->viewport()->installEventFilter(this);

    // Has to come last: refresh uses the cards, the search box, the count label, the model and the
    // list, which are all null or empty until they are built above.
    refresh();
}

InventoryHistoryPage::~InventoryHistoryPage() = default;

// Handles only a left double-click on a valid cell of the table's viewport. The click position is
// relative to that viewport, which is what indexAt expects. Returning true keeps the event from
// the view; double-clicks on empty space or with another button take the normal path.
bool InventoryHistoryPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_->table()->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        const auto* click = static_cast<QMouseEvent*>(event);
        if (click->button() == Qt::LeftButton) {
            const QModelIndex index = list_->table()->indexAt(click->position().toPoint());
            if (index.isValid()) {
                open_row(index.row());
                return true;
            }
        }
    }
    return Page::eventFilter(watched, event);
}

// Looks the card up by its field name, such as "added", and returns null for a name that no card
// has.
QLabel* InventoryHistoryPage::card_value(const QString& field) const {
    for (const auto& [name, card] : cards_) {
        if (name == field) {
            return card.value;
        }
    }
    return nullptr;
}

// Fills the cards in the order of card_specs in the constructor, which must have created all four
// before this runs. A failing query throws out of here before a card is touched, so the old
// numbers stay; refresh catches it.
void InventoryHistoryPage::fill_summary() {
    const history_db::TodaySummary s = history_db::db_fetch_today_summary();
    // Zero gets no sign: 12 items added show as "+12", 5 removed as "-5", and none as "0" in both
    // cards.
    const auto signed_text = [](long long n, const char* sign) {
        return n == 0 ? QStringLiteral("0") : QLatin1String(sign) + QString::number(n);
    };
    report_widgets::set_value(cards_[0].second, QString::number(s.total));
    report_widgets::set_value(cards_[1].second, signed_text(s.added, "+"));
    report_widgets::set_value(cards_[2].second, signed_text(s.removed, "-"));
    report_widgets::set_value(cards_[3].second, QString::number(s.adjustments));
}

// Cards and list are loaded in separate try blocks, so a failed summary is logged and the list is
// still loaded. The cards come first because the Custom tab may return early, and they are to be
// current even then.
void InventoryHistoryPage::refresh() {
    try {
        fill_summary();
    } catch (const std::exception& e) {
        core::applog::error(LOGGER, std::string("[InventoryHistory] summary refresh failed: ") + e.what());
    }

    history_db::HistoryQuery query;
    if (tab_ == CUSTOM) {
        // Custom without a complete range leaves the list and the count as they were. A search
        // typed in that state therefore has no effect until a range is applied, when refresh reads
        // the search text anyway.
        if (!custom_ || !custom_->since || !custom_->until) {
            return;
        }
        query.date_from = custom_->since;
        query.date_to = custom_->until;
    } else if (tab_ != ALL) {
        query.change_type = str(tab_);
    }
    // A search of blanks alone counts as none, and " abc " is looked up as "abc".
    const QString search = search_->text().trimmed();
    if (!search.isEmpty()) {
        query.search = str(search);
    }

    // After a failed fetch this is still empty, so the list is emptied and the count reads "0
    // records" instead of keeping rows that belong to an earlier filter.
    std::vector<Change> rows;
    try {
        rows = history_db::db_fetch_history(query);
    } catch (const std::exception& e) {
        core::applog::error(LOGGER, std::string("[InventoryHistory] _refresh fetch failed: ") + e.what());
    }
    // The count is taken before the rows are moved into the model, since the vector can't be
    // relied on afterwards.
    count_->setText(record_count(rows.size()));
    model_->set_records(std::move(rows));
    list_->show_rows_or_empty();
}

// tab_ must be set before refresh, which reads it. Custom returns before the reset, so choosing it
// again keeps a range already applied. Any other tab drops the range and its error text, so a
// later visit to Custom starts without a range.
void InventoryHistoryPage::on_filter(const QString& tab) {
    tab_ = tab;
    switch_->set_current_key(tab);
    if (tab == CUSTOM) {
        return;
    }
    custom_.reset();
    switch_->set_custom_error(QString());
    refresh();
}

void InventoryHistoryPage::apply_custom_range(const QString& from, const QString& to) {
    // Without a valid range nothing changes: custom_ keeps its previous value and the list stays.
    auto period = switch_->resolve_custom(from, to);
    if (!period) {
        return;
    }
    // Only the range is stored, not the tab: refresh uses custom_ solely while tab_ is CUSTOM, so
    // a call under another tab reloads that tab's rows.
    custom_ = std::move(period);
    refresh();
}

void InventoryHistoryPage::open_row(int row) {
    // Also covers the empty list, where rowCount is 0 and no row is valid.
    if (row < 0 || row >= model_->rowCount()) {
        return;
    }
    const Change& change = model_->record(row);
    // Asked at the moment of the click, because the history keeps rows of products that have since
    // been deleted.
    if (history_db::db_product_exists(change.product_id)) {
        // on_navigate may be left out when the page is made; a double-click on an existing product
        // then does nothing.
        if (navigate_) {
            NavigateOptions options;
            options.product_id = change.product_id;
            navigate_(QStringLiteral("Products"), options);
        }
        return;
    }
    dialogs::show_info(QStringLiteral("Product Deleted"),
                       QStringLiteral("'%1' has been permanently deleted from the inventory.\n\n"
                                      "The history record is preserved for audit purposes,\n"
                                      "but the product can no longer be viewed or edited.")
                           .arg(qs(change.product_name)),
                       this);
}

void InventoryHistoryPage::export_csv() {
    if (model_->rowCount() == 0) {
        dialogs::show_warning(QStringLiteral("No Data"), QStringLiteral("No records to export."), this);
        return;
    }
    // A copy, so a refresh while the export is under way can't change the rows or the number
    // reported. The write function below holds only a reference to it and must not be called after
    // this method returns.
    const std::vector<Change> rows = model_->records();
    // The success text is joined from two parts so that arg fills in the count alone. With 12 rows
    // it becomes "Exported 12 records:\n%1", and the remaining %1 is left for exporting::run; in a
    // single string arg would replace both markers with 12.
    exporting::run({.dialog = {true, QStringLiteral("Export Inventory History as CSV"),
                               QStringLiteral("CSV files (*.csv);;All files (*)"),
                               qs(history_export::proposed_file_name("csv")), QStringLiteral("csv")},
                    .write = [&rows](const std::filesystem::path& path) { history_export::write_history_csv(path, rows); },
                    .success_title = QStringLiteral("CSV Exported"),
                    .success_text = QStringLiteral("Exported %1 records:\n").arg(rows.size()) + QStringLiteral("%1"),
                    .failure_title = QStringLiteral("Export Failed"),
                    .failure_text = QStringLiteral("Could not write CSV:\n%1")},
                   this);
}

void InventoryHistoryPage::export_pdf() {
    if (model_->rowCount() == 0) {
        dialogs::show_warning(QStringLiteral("No Data"), QStringLiteral("No records to export."), this);
        return;
    }
    // Copied and joined for the same reasons as in export_csv. The differences are the writer,
    // which takes the rows before the path, and open_after, which only this export sets.
    const std::vector<Change> rows = model_->records();
    exporting::run({.dialog = {true, QStringLiteral("Export Inventory History as PDF"),
                               QStringLiteral("PDF files (*.pdf);;All files (*)"),
                               qs(history_export::proposed_file_name("pdf")), QStringLiteral("pdf")},
                    .write =
                        [&rows](const std::filesystem::path& path) { history_export::generate_history_pdf(rows, path); },
                    .success_title = QStringLiteral("PDF Exported"),
                    .success_text = QStringLiteral("Exported %1 records:\n").arg(rows.size()) + QStringLiteral("%1"),
                    .failure_title = QStringLiteral("Export Failed"),
                    .failure_text = QStringLiteral("Could not generate PDF:\n%1"),
                    .open_after = true},
                   this);
}

} // namespace tallyrook::ui
