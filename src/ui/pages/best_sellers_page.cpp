/*
 * Shows products ranked by units sold for a chosen period, as a bar of period tabs above a table.
 * The key in filter_ drives the page: the constructor and set_filter() check it against the tabs,
 * and populate() turns it into a start time, queries the sellers, numbers them and hands them to
 * the model. The columns then take their text, raw value and color from those records. The
 * constructor calls populate() last, because it needs both the model and the panel.
 */
#include "pages/best_sellers_page.h"

#include <utility>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "pages/list_page_parts.h"
#include "shell/style.h"
#include "shell/theme.h"
#include "widgets/period_switch.h"
#include "widgets/table_panel.h"
#include "widgets/text_helpers.h"

namespace tallyrook::ui {

namespace {

namespace reports = core::reports_db;
using R = RankedSeller;

// The tabs of the page: every period but the custom range.
std::vector<widgets::PeriodTab> tabs() {
    std::vector<widgets::PeriodTab> out;
    for (const widgets::PeriodTab& tab : widgets::period_tabs()) {
        // The custom range is dropped because populate() works from the key alone, so dates chosen
        // by the user would have no way into the query.
        if (tab.key != widgets::CUSTOM_KEY) {
            out.push_back(tab);
        }
    }
    return out;
}

const widgets::PeriodTab* find_tab(const QString& key) {
    // Static because the function returns pointers into this list; with a plain local they would
    // dangle after the return.
    static const std::vector<widgets::PeriodTab> list = tabs();
    for (const widgets::PeriodTab& tab : list) {
        if (tab.key == key) {
            return &tab;
        }
    }
    return nullptr;
}

QString period_label(const QString& key) {
    const widgets::PeriodTab* tab = find_tab(key);
    // An unknown key gets the label that goes with "all", the same fallback the page uses for
    // filter_.
    return tab ? tab->label : QStringLiteral("All Time");
}

// The order must match the Column enum, since data() picks the rank column by its index. Number
// columns give the bare number as raw value beside the formatted text. Ranks 1 to 3 are
// highlighted and rank 4 is muted; a profit of exactly 0 takes the success color.
widgets::RecordColumns<R> best_seller_columns() {
    const auto plain = [](const R&) { return theme::color(theme::TEXT); };
    return {
        {QStringLiteral("RANK"), 50, [](const R& r) { return QStringLiteral("#%1").arg(r.rank); },
         [](const R& r) { return QVariant(r.rank); }, Qt::AlignLeft,
         [](const R& r) { return theme::color(r.rank <= 3 ? theme::WARNING : theme::TEXT_MUTED); }},
        {QStringLiteral("CATEGORY"), 130, [](const R& r) { return qs(r.entry.category); }, {}, Qt::AlignLeft,
         [](const R&) { return theme::color(theme::TEXT_MUTED); }},
        {QStringLiteral("PRODUCT"), 0, [](const R& r) { return qs(r.entry.product_name); }, {}, Qt::AlignLeft, plain},
        {QStringLiteral("UNITS SOLD"), 90, [](const R& r) { return QString::number(r.entry.units_sold); },
         [](const R& r) { return QVariant(r.entry.units_sold); }, Qt::AlignRight, plain},
        {QStringLiteral("REVENUE"), 110, [](const R& r) { return price(r.entry.revenue); },
         [](const R& r) { return QVariant(r.entry.revenue); }, Qt::AlignRight, plain},
        {QStringLiteral("PROFIT"), 110, [](const R& r) { return price(r.entry.profit); },
         [](const R& r) { return QVariant(r.entry.profit); }, Qt::AlignRight,
         [](const R& r) { return theme::color(r.entry.profit >= 0 ? theme::SUCCESS : theme::DANGER); }},
    };
}

} // namespace

BestSellersTableModel::BestSellersTableModel(QObject* parent) : RecordModel(best_seller_columns(), parent) {}

// Answers two cases itself, the strip on column 0 and the bold rank font, and leaves the rest to
// the record model, including an invalid index.
QVariant BestSellersTableModel::data(const QModelIndex& index, int role) const {
    if (index.isValid() && index.row() < rowCount()) {
        if (role == widgets::ROW_STRIP_ROLE && index.column() == 0) {
            return theme::color(theme::ACCENT);
        }
        if (role == Qt::FontRole && index.column() == RANK) {
            return style::font(11, true);
        }
    }
    return RecordModel::data(index, role);
}

BestSellersPage::BestSellersPage(QWidget* parent, Navigate on_navigate, const QString& initial_filter)
    : Page(parent), filter_(find_tab(initial_filter) ? initial_filter : QStringLiteral("all")) {
    setObjectName(QStringLiteral("BestSellersPage"));
    style::set_background(this, theme::color(theme::APP_BG));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    std::function<void()> back;
    // Without a callback, back stays an empty function. The callback is captured by copy because
    // the button is used long after this parameter is gone.
    if (on_navigate) {
        back = [on_navigate] { on_navigate(QStringLiteral("Reports"), {}); };
    }
    const list_pages::ListHeader header =
        list_pages::make_list_header(this, QStringLiteral("\u2190 Reports"), 90, "trophy",
                                     QStringLiteral("Best Selling Products"), period_label(filter_), std::move(back));
    subtitle_ = header.subtitle;
    column->addWidget(header.bar);

    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("period_bar"));
    bar->setFixedHeight(48);
    style::set_background(bar, theme::color(theme::CARD));
    auto* tabs_row = new QHBoxLayout(bar);
    tabs_row->setContentsMargins(24, 0, 24, 0);
    widgets::PeriodSwitchLook look;
    look.tab_width = 88;
    look.tab_height = 30;
    look.radius = 8;
    look.font_px = 11;
    look.spacing = 6;
    look.outlined = true;
    switch_ = new widgets::PeriodSwitch(tabs(), filter_, look, bar);
    switch_->setObjectName(QStringLiteral("period_switch"));
    tabs_row->addWidget(switch_);
    tabs_row->addStretch(1);
    column->addWidget(bar);
    connect(switch_, &widgets::PeriodSwitch::period_chosen, this, &BestSellersPage::set_filter);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(24, 16, 24, 16);
    // The model comes before the panel because the panel's columns are taken from it.
    model_ = new BestSellersTableModel(this);
    panel_ = new widgets::TablePanel(model_->view_columns(),
                                     list_pages::table_options(QStringLiteral("best_sellers_table"), "chart",
                                                               theme::TEXT_MUTED),
                                     this);
    panel_->set_model(model_);
    body->addWidget(panel_, 1);
    column->addLayout(body, 1);
    populate();
}

void BestSellersPage::set_filter(const QString& key) {
    // The switch is set as well, because a call may come from code and not from a click on a tab.
    // There is no early return for an unchanged key, so choosing the same period reads fresh
    // figures.
    filter_ = find_tab(key) ? key : QStringLiteral("all");
    switch_->set_current_key(filter_);
    subtitle_->setText(period_label(filter_));
    populate();
}

void BestSellersPage::populate() {
    const std::optional<std::string> since = reports::since_utc(str(filter_));
    const std::vector<reports::BestSellerFull> list = reports::get_best_sellers_full(since, std::nullopt, LIMIT);
    std::vector<RankedSeller> ranked;
    ranked.reserve(list.size());
    int rank = 0;
    for (const reports::BestSellerFull& entry : list) {
        // The rank is the position in the query's result, so ties get different places: two
        // products with 40 units each, returned third and fourth, become #3 and #4.
        ranked.push_back({++rank, entry});
    }
    // The records go in before the panel is asked to show rows or the message, so that the choice
    // rests on the new list.
    model_->set_records(std::move(ranked));
    panel_->show_rows_or(
        {QStringLiteral("NO SALES DATA"), QStringLiteral("No invoice sales recorded for this period.")});
}

} // namespace tallyrook::ui
