/*
 * Shows the products at or below the low-stock level, with a count for each severity above the
 * table. The constructor does all the work in one pass: it reads the level, fetches the entries,
 * counts them and then moves them into the model. The model takes its cell texts from the column
 * definitions and adds the row strip and the status font in data().
 */
#include "pages/low_stock_page.h"

#include <algorithm>
#include <utility>

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "pages/list_page_parts.h"
#include "shell/style.h"
#include "shell/theme.h"
#include "storage/config.h"
#include "widgets/table_panel.h"
#include "widgets/text_helpers.h"

namespace tallyrook::ui {

namespace {

namespace reports = core::reports_db;
using Entry = reports::LowStockFull;

// The strip, the stock figure and the status text all take their colour from here, so a row never
// mixes severities. A status other than OUT_OF_STOCK counts as a warning.
const theme::Pair& status_color(const Entry& e) {
    return e.status == reports::OUT_OF_STOCK ? theme::DANGER : theme::WARNING;
}

// The order must match LowStockTableModel::Column, because data() compares column numbers with
// that enum.
widgets::RecordColumns<Entry> low_stock_columns() {
    return {
        {QStringLiteral("CATEGORY"), 140, [](const Entry& e) { return qs(e.category); }, {}, Qt::AlignLeft,
         [](const Entry&) { return theme::color(theme::TEXT_MUTED); }},
        {QStringLiteral("PRODUCT"), 0, [](const Entry& e) { return qs(e.product_name); }, {}, Qt::AlignLeft,
         [](const Entry&) { return theme::color(theme::TEXT); }},
        {QStringLiteral("CURRENT STOCK"), 110, [](const Entry& e) { return QString::number(e.quantity); },
         [](const Entry& e) { return QVariant(e.quantity); }, Qt::AlignRight,
         [](const Entry& e) { return theme::color(status_color(e)); }},
        {QStringLiteral("STATUS"), 110, [](const Entry& e) { return qs(e.status); }, {}, Qt::AlignRight,
         [](const Entry& e) { return theme::color(status_color(e)); }},
    };
}

// The style sheet selects the label by its object name, so `name` must be a valid selector. The
// spaces around the text serve as side padding: a count of 3 reads "  Low Stock: 3  ".
QLabel* chip(const QString& label, long long count, const theme::Pair& text, const theme::Pair& background,
             const QString& name, QWidget* parent) {
    auto* chip = new QLabel(QStringLiteral("  %1: %2  ").arg(label).arg(count), parent);
    chip->setObjectName(name);
    chip->setFont(style::font(11, true));
    chip->setFixedHeight(26);
    chip->setStyleSheet(QStringLiteral("QLabel#%1 { background-color: %2; color: %3; border-radius: 8px; }")
                            .arg(name, theme::hex(background), theme::hex(text)));
    return chip;
}

} // namespace

LowStockTableModel::LowStockTableModel(QObject* parent) : RecordModel(low_stock_columns(), parent) {}

QVariant LowStockTableModel::data(const QModelIndex& index, int role) const {
    // record() is reached only with a row that exists; other indexes fall through to the base
    // class.
    if (index.isValid() && index.row() < rowCount()) {
        if (role == widgets::ROW_STRIP_ROLE && index.column() == 0) {
            return theme::color(status_color(record(index.row())));
        }
        if (role == Qt::FontRole && index.column() == STATUS) {
            return style::font(10, true);
        }
    }
    return RecordModel::data(index, role);
}

LowStockPage::LowStockPage(QWidget* parent, Navigate on_navigate) : Page(parent) {
    setObjectName(QStringLiteral("LowStockPage"));
    style::set_background(this, theme::color(theme::APP_BG));
    // Read once and used for both the subtitle and the query, so the text and the rows agree even
    // if the setting changes while the page is open.
    const long long threshold = core::config::get_low_stock_threshold();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    std::function<void()> back;
    if (on_navigate) {
        // The lambda keeps its own copy of on_navigate, which outlives the constructor's
        // parameter. Without on_navigate `back` stays empty and the header gets no button.
        back = [on_navigate] { on_navigate(QStringLiteral("Dashboard"), {}); };
    }
    const list_pages::ListHeader header = list_pages::make_list_header(
        this, QStringLiteral("\u2190 Dashboard"), 110, "warning", QStringLiteral("Low Stock Items"),
        QStringLiteral("Products with %1 or fewer in stock (change the level in Settings)").arg(thousands(threshold)),
        std::move(back));
    column->addWidget(header.bar);

    std::vector<Entry> entries = reports::get_low_stock_full(threshold);
    // Both counts must be taken before the entries are moved into the model below.
    const auto out = std::count_if(entries.begin(), entries.end(),
                                   [](const Entry& e) { return e.status == reports::OUT_OF_STOCK; });
    const auto low = std::count_if(entries.begin(), entries.end(), [](const Entry& e) { return e.status == reports::LOW; });

    auto* body = new QVBoxLayout;
    body->setContentsMargins(24, 16, 24, 16);
    body->setSpacing(16);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(10);
    chips->addWidget(chip(QStringLiteral("Out of Stock"), out, theme::DANGER, theme::OUT_CHIP_BG,
                          QStringLiteral("out_of_stock_chip"), this));
    chips->addWidget(chip(QStringLiteral("Low Stock"), low, theme::WARNING, theme::LOW_CHIP_BG,
                          QStringLiteral("low_stock_chip"), this));
    chips->addStretch(1);
    body->addLayout(chips);

    model_ = new LowStockTableModel(this);
    panel_ = new widgets::TablePanel(model_->view_columns(),
                                     list_pages::table_options(QStringLiteral("low_stock_table"), "check_circle",
                                                               theme::SUCCESS),
                                     this);
    panel_->set_model(model_);
    // Takes over the entries, so `entries` must not be read after this. The empty-state text is
    // given afterwards, when the model already has its rows.
    model_->set_records(std::move(entries));
    panel_->show_rows_or({QStringLiteral("ALL PRODUCTS WELL STOCKED"),
                          QStringLiteral("No products are at or below the low-stock alert level.")});
    body->addWidget(panel_, 1);
    column->addLayout(body, 1);
}

} // namespace tallyrook::ui
