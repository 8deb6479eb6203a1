/*
 * Shows one period's sales, profit and stock figures as cards and tables, and exports them as CSV
 * or PDF. The constructor builds the widgets once; a chosen period or a resolved custom range then
 * leads to refresh, which loads a full report, keeps it in report_ and passes it to the cards and,
 * step by step, to the four tables. The exports are handed that same report_, so they need a load
 * that succeeded. Cards are described by static arrays of figures and found again in cards_ by
 * field name, so building has to come before the first refresh.
 */
#include "pages/reports_page.h"

#include <exception>
#include <functional>
#include <utility>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "documents/report_export.h"
#include "shell/busy.h"
#include "shell/dialogs.h"
#include "shell/style.h"
#include "storage/applog.h"
#include "storage/config.h"
#include "storage/currency.h"
#include "storage/time_utils.h"
#include "widgets/export_flow.h"
#include "widgets/form.h"
#include "widgets/period_switch.h"
#include "widgets/text_helpers.h"

namespace tallyrook::ui {

namespace {

namespace reports_db = core::reports_db;
namespace periods = core::periods;
namespace report_export = core::report_export;
using report_widgets::ListTable;
using report_widgets::StatCard;
using FullReport = reports_db::FullReport;

const char* const LOGGER = "ui.reports_page";

// Picks the text format in shown_text: a price, a whole number, or a percentage with one decimal.
enum class Shown { Money, Count, Margin };
// Picks the colour rule in tint_of, which is applied again at each update because it depends on
// the value.
enum class Tint { Plain, RedBelowZero, LowStock };

// A figure card: the report field it shows, its caption and look.
struct Figure {
    // Serves as the key in cards_ and, after "card_", as the frame's object name. It must be
    // unique across the arrays below: a second card with the same field would replace the first in
    // cards_, and the first would stay at "-".
    const char* field;
    const char* caption;
    theme::Pair accent;
    Shown shown;
    Tint tint;
    // A plain function pointer, so the lambdas in the arrays must not capture anything. Counts are
    // converted to double to share this one signature and are turned back into whole numbers in
    // shown_text.
    double (*value)(const FullReport&);
};

// clang-format off
const Figure REVENUE_ROW[] = {
    {"revenue_today", "Revenue Today", theme::CAT_BLUE, Shown::Money, Tint::Plain, [](const FullReport& r) { return r.revenue_today; }},
    {"revenue_week", "Revenue This Week", theme::CAT_BLUE, Shown::Money, Tint::Plain, [](const FullReport& r) { return r.revenue_week; }},
    {"revenue_month", "Revenue This Month", theme::CAT_BLUE, Shown::Money, Tint::Plain, [](const FullReport& r) { return r.revenue_month; }},
    {"revenue_all_time", "Revenue All Time", theme::CAT_BLUE, Shown::Money, Tint::Plain, [](const FullReport& r) { return r.revenue_all_time; }},
};
const Figure INVOICE_ROW[] = {
    {"invoices_today", "Invoices Today", theme::KPI_PURPLE, Shown::Count, Tint::Plain, [](const FullReport& r) { return double(r.invoices_today); }},
    {"invoices_week", "Invoices This Week", theme::KPI_PURPLE, Shown::Count, Tint::Plain, [](const FullReport& r) { return double(r.invoices_week); }},
    {"invoices_month", "Invoices This Month", theme::KPI_PURPLE, Shown::Count, Tint::Plain, [](const FullReport& r) { return double(r.invoices_month); }},
    {"invoices_all_time", "Invoices All Time", theme::KPI_PURPLE, Shown::Count, Tint::Plain, [](const FullReport& r) { return double(r.invoices_all_time); }},
};
const Figure ITEMS_ROW[] = {
    {"products_today", "Items Sold Today", theme::KPI_GREEN, Shown::Count, Tint::Plain, [](const FullReport& r) { return double(r.products_today); }},
    {"products_month", "Items Sold This Month", theme::KPI_GREEN, Shown::Count, Tint::Plain, [](const FullReport& r) { return double(r.products_month); }},
    {"low_stock_count", "Low Stock Items", theme::DANGER, Shown::Count, Tint::LowStock, [](const FullReport& r) { return double(r.low_stock_count); }},
};
const Figure PROFIT_ROW[] = {
    {"profit_today", "Gross Profit Today", theme::KPI_ORANGE, Shown::Money, Tint::RedBelowZero, [](const FullReport& r) { return r.profit_today; }},
    {"profit_month", "Gross Profit This Month", theme::KPI_ORANGE, Shown::Money, Tint::RedBelowZero, [](const FullReport& r) { return r.profit_month; }},
    {"profit_all_time", "Gross Profit All Time", theme::KPI_ORANGE, Shown::Money, Tint::RedBelowZero, [](const FullReport& r) { return r.profit_all_time; }},
};
// These read the nested period_profit, so they change with the period switch, while the rows above
// carry their time span in the field name.
const Figure ANALYSIS_ROW[] = {
    {"revenue", "Revenue", theme::CAT_BLUE, Shown::Money, Tint::Plain, [](const FullReport& r) { return r.period_profit.revenue; }},
    {"cogs", "Cost of Goods", theme::WARNING, Shown::Money, Tint::Plain, [](const FullReport& r) { return r.period_profit.cogs; }},
    {"gross_profit", "Gross Profit", theme::KPI_ORANGE, Shown::Money, Tint::RedBelowZero, [](const FullReport& r) { return r.period_profit.gross_profit; }},
    {"gross_margin", "Gross Margin %", theme::KPI_TEAL, Shown::Margin, Tint::Plain, [](const FullReport& r) { return r.period_profit.gross_margin; }},
};
const Figure INVENTORY_ROW[] = {
    {"inv_cost", "Inventory Cost Value", theme::WARNING, Shown::Money, Tint::Plain, [](const FullReport& r) { return r.inv_cost; }},
    {"inv_potential", "Potential Sales Value", theme::CAT_BLUE, Shown::Money, Tint::Plain, [](const FullReport& r) { return r.inv_potential; }},
    {"inv_profit", "Potential Inventory Profit", theme::KPI_ORANGE, Shown::Money, Tint::RedBelowZero, [](const FullReport& r) { return r.inv_profit; }},
};
// clang-format on

template <std::size_t N> std::vector<const Figure*> figures_of(const Figure (&row)[N]) {
    // Holds pointers into the static arrays, which live as long as the program, so the result may
    // be kept or passed on freely. It also lets rows of three and four figures go through the same
    // card_row.
    std::vector<const Figure*> out;
    for (const Figure& f : row) {
        out.push_back(&f);
    }
    return out;
}

QString shown_text(const Figure& figure, double value) {
    switch (figure.shown) {
    case Shown::Money:
        return price(value);
    case Shown::Margin:
        // One decimal and no scaling: 12.34 becomes "12.3%", so the report has to deliver a margin
        // in percent and not as a fraction.
        return QString::number(value, 'f', 1) + QStringLiteral("%");
    case Shown::Count:
        break;
    }
    // Count leaves the switch and lands here. The cast drops the decimals that the double would
    // otherwise bring in: 7.0 is shown as "7".
    return QString::number(static_cast<long long>(value));
}

// Returns a reference to one of the theme's own colours; a Pair built inside this function would
// be gone by the time the caller used it.
const theme::Pair& tint_of(const Figure& figure, double value) {
    switch (figure.tint) {
    case Tint::RedBelowZero:
        // Exactly 0 keeps the normal text colour; only a loss such as -0.01 turns red.
        return value < 0 ? theme::DANGER : theme::TEXT;
    case Tint::LowStock:
        // Here the good case has a colour too: a count of 0 is shown in the success colour, 1 or
        // more in the danger colour.
        return value > 0 ? theme::DANGER : theme::SUCCESS;
    case Tint::Plain:
        break;
    }
    return theme::TEXT;
}

QLabel* heading(const QString& text, QWidget* parent) {
    return widgets::make_label(text, style::font(13, true), theme::TEXT, parent);
}

QLabel* muted(const QString& text, QWidget* parent) {
    return widgets::make_label(text, style::font(11), theme::TEXT_MUTED, parent);
}

// The shared look of the four tables: display only, without selection, hover or accent strip. A
// row of 34 px and its 1 px gap make 35 px, so a body of 260 px has room for seven full rows (245
// px) before it must scroll.
report_widgets::ListTableLook table_look(int body_height, std::vector<int> right_headings) {
    report_widgets::ListTableLook look;
    look.rows = widgets::default_look();
    look.rows.row_height = 34;
    look.rows.row_gap = 1;
    look.rows.radius = 4;
    look.rows.selectable = false;
    look.rows.hover = false;
    look.rows.accent_strip = false;
    look.header_height = 34;
    look.body_height = body_height;
    look.right_headings = std::move(right_headings);
    return look;
}

QString severity_status(long long qty, long long threshold) {
    return qs(reports_db::stock_status(qty, threshold));
}

// Takes the status from the same stock_status call as severity_status, so the word and its colour
// in a row cannot disagree. A status that is neither out of stock nor low gets the success colour.
QColor severity_color(long long qty, long long threshold) {
    const std::string status = reports_db::stock_status(qty, threshold);
    if (status == reports_db::OUT_OF_STOCK) {
        return theme::color(theme::DANGER);
    }
    return theme::color(status == reports_db::LOW ? theme::WARNING : theme::SUCCESS);
}

} // namespace

ReportsPage::ReportsPage(QWidget* parent, const QString& initial_filter, Navigate on_navigate)
    : Page(parent), navigate_(std::move(on_navigate)), key_(initial_filter) {
    setObjectName(QStringLiteral("ReportsPage"));
    style::set_background(this, theme::color(theme::APP_BG));
    // Read once, before build_sections copies it into the low-stock caption and the cell
    // functions. Those and both exports therefore use one value for the life of the page; a later
    // change of the setting does not reach them.
    threshold_ = core::config::get_low_stock_threshold();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    widgets::PageHeader header = widgets::make_page_header(QStringLiteral("Reports"), QString(), this);
    header.bar->setFixedHeight(64);
    header.subtitle->hide();
    header.buttons->setSpacing(6);
    auto* csv_button = widgets::make_button(QStringLiteral("Export CSV"), 110, 34,
                                            widgets::filled_look(theme::ACCENT, theme::ACCENT_DEEP, 8), header.bar);
    csv_button->setObjectName(QStringLiteral("export_csv"));
    auto* pdf_button = widgets::make_button(QStringLiteral("Export PDF"), 110, 34,
                                            widgets::filled_look(theme::FOREST, theme::FOREST_HOVER, 8), header.bar);
    pdf_button->setObjectName(QStringLiteral("export_pdf"));
    for (QPushButton* button : {csv_button, pdf_button}) {
        button->setFont(style::font(11));
        header.buttons->addWidget(button);
    }
    column->addWidget(header.bar);
    connect(csv_button, &QPushButton::clicked, this, &ReportsPage::export_csv);
    connect(pdf_button, &QPushButton::clicked, this, &ReportsPage::export_pdf);

    auto* period_bar = new QFrame(this);
    period_bar->setObjectName(QStringLiteral("period_bar"));
    period_bar->setFixedHeight(52);
    style::set_background(period_bar, theme::color(theme::PANEL));
    auto* period_row = new QHBoxLayout(period_bar);
    period_row->setContentsMargins(24, 0, 24, 0);
    widgets::PeriodSwitchLook look;
    look.caption = QStringLiteral("Period:");
    look.tab_clears_error = false;
    // Starts on key_, the filter the page was opened with, so the switch and the first refresh
    // begin with the same period.
    switch_ = new widgets::PeriodSwitch(widgets::period_tabs(), key_, look, period_bar, this);
    period_row->addWidget(switch_);
    column->addWidget(period_bar);
    // The custom range bar belongs to the switch but is placed in the page's own column, under the
    // period bar. Its side margins are set to the same 24 px so that both line up.
    switch_->custom_bar()->layout()->setContentsMargins(24, 0, 24, 0);
    column->addWidget(switch_->custom_bar());
    connect(switch_, &widgets::PeriodSwitch::period_chosen, this, &ReportsPage::on_filter);
    connect(switch_, &widgets::PeriodSwitch::custom_range_chosen, this, &ReportsPage::apply_custom_range);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("report_scroll"));
    // The content follows the width of the viewport. Without this, and with the horizontal bar
    // switched off below, whatever did not fit could not be reached.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"
                                         "QScrollBar:vertical { background: transparent; width: 10px; }"
                                         "QScrollBar::handle:vertical { background: %1; border-radius: 4px; min-height: 30px; }"
                                         "QScrollBar::handle:vertical:hover { background: %2; }"
                                         "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }")
                              .arg(theme::hex(theme::INPUT), theme::hex(theme::BORDER)));
    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("report_content"));
    style::set_background(content, theme::color(theme::APP_BG));
    build_sections(content);
    // The scroll area takes ownership of the content here, after its sections have been laid out.
    scroll->setWidget(content);
    column->addWidget(scroll, 1);

    // Comes last because it writes to the cards, tables and models built above. If the page opens
    // on the custom key there is no range yet, so nothing is loaded and the cards keep their "-".
    refresh();
}

ReportsPage::~ReportsPage() = default;

// Creates the sections from top to bottom, then the four models, and joins models and tables at
// the end. It fills in no report data: that is left to refresh.
void ReportsPage::build_sections(QWidget* content) {
    auto* sections = new QVBoxLayout(content);
    sections->setContentsMargins(24, 20, 24, 28);
    sections->setSpacing(20);

    // Lays out one row of cards and records each in cards_, where update_kpis and figure look for
    // it. The parent is passed in because the cards of the profit analysis sit in a panel of their
    // own and not directly in the content.
    const auto card_row = [&](const std::vector<const Figure*>& figures, const theme::Pair& background, int radius,
                              QWidget* parent) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        for (const Figure* f : figures) {
            StatCard card = report_widgets::make_stat_card(QStringLiteral("card_") + QLatin1String(f->field),
                                                           QString::fromUtf8(f->caption), f->accent, background,
                                                           radius, parent);
            cards_[QLatin1String(f->field)] = card;
            // An equal stretch for each card divides the row evenly: four cards take a quarter
            // each, three take a third.
            row->addWidget(card.frame, 1);
        }
        return row;
    };
    // Returns the box after it has been added to the page, so the caller can go on adding rows
    // under the heading.
    const auto section = [&](const QString& title) {
        auto* box = new QVBoxLayout;
        box->setSpacing(8);
        box->addWidget(heading(title, content));
        sections->addLayout(box);
        return box;
    };

    QVBoxLayout* revenue = section(QStringLiteral("Revenue & Volume"));
    revenue->addLayout(card_row(figures_of(REVENUE_ROW), theme::PANEL, 10, content));
    revenue->addLayout(card_row(figures_of(INVOICE_ROW), theme::PANEL, 10, content));
    revenue->addLayout(card_row(figures_of(ITEMS_ROW), theme::PANEL, 10, content));

    QVBoxLayout* profit = section(QStringLiteral("Gross Profit"));
    profit->addLayout(card_row(figures_of(PROFIT_ROW), theme::PANEL, 10, content));

    // Best sellers and top revenue, side by side.
    best_table_ = new ListTable({{QStringLiteral("Product / Description"), 0}, {QStringLiteral("Qty Sold"), 100}},
                                table_look(260, {1}), QStringLiteral("No data for this period."), content);
    // Must be set before build_ranking_card runs, because the card derives its own name from it:
    // this one becomes "best_sellers_table_card".
    best_table_->setObjectName(QStringLiteral("best_sellers_table"));
    top_table_ = new ListTable({{QStringLiteral("Product / Description"), 0}, {QStringLiteral("Revenue"), 110}},
                               table_look(260, {1}), QStringLiteral("No data for this period."), content);
    top_table_->setObjectName(QStringLiteral("top_revenue_table"));
    auto* rankings = new QHBoxLayout;
    rankings->setSpacing(8);
    rankings->addWidget(build_ranking_card(QStringLiteral("Best Selling Products"), best_table_, true, content), 1);
    rankings->addWidget(build_ranking_card(QStringLiteral("Top Revenue Products"), top_table_, false, content), 1);
    sections->addLayout(rankings);

    // Profit of the chosen period.
    QFrame* analysis = widgets::make_panel(QStringLiteral("profit_analysis"), theme::PANEL, 10, content);
    auto* analysis_box = new QVBoxLayout(analysis);
    analysis_box->setContentsMargins(16, 14, 16, 16);
    analysis_box->setSpacing(10);
    auto* analysis_title = new QHBoxLayout;
    analysis_title->setSpacing(8);
    analysis_title->addWidget(heading(QStringLiteral("Profit Analysis"), analysis));
    // Shows the initial period from the start; update_kpis rewrites it with each loaded report, so
    // the label changes together with the figures beside it.
    profit_period_ = muted(QStringLiteral("\u2014 ") + filter_label(), analysis);
    profit_period_->setObjectName(QStringLiteral("profit_period"));
    analysis_title->addWidget(profit_period_);
    analysis_title->addStretch(1);
    analysis_box->addLayout(analysis_title);
    analysis_box->addLayout(card_row(figures_of(ANALYSIS_ROW), theme::INPUT, 8, analysis));
    sections->addWidget(analysis);

    // Low stock, as it stands now.
    QFrame* low = widgets::make_panel(QStringLiteral("low_stock_section"), theme::PANEL, 10, content);
    auto* low_box = new QVBoxLayout(low);
    low_box->setContentsMargins(16, 14, 16, 16);
    low_box->setSpacing(6);
    low_box->addWidget(heading(QStringLiteral("Low Stock Report"), low));
    // The number is written into the text once, from the same threshold_ that the cell functions
    // below copy.
    QLabel* low_caption = muted(QStringLiteral("Products with quantity <= %1  (low-stock alert level from Settings; "
                                               "0 = out of stock)")
                                    .arg(thousands(threshold_)),
                                low);
    low_caption->setObjectName(QStringLiteral("low_stock_caption"));
    low_box->addWidget(low_caption);
    low_box->addSpacing(4);
    low_table_ = new ListTable({{QStringLiteral("Product Name"), 0},
                                {QStringLiteral("Qty in Stock"), 80},
                                {QStringLiteral("Status"), 90}},
                               table_look(220, {1, 2}), QStringLiteral("No products below the low-stock threshold."),
                               low);
    low_table_->setObjectName(QStringLiteral("low_stock_table"));
    low_box->addWidget(low_table_);
    sections->addWidget(low);

    // The newest invoices of the period.
    QFrame* recent = widgets::make_panel(QStringLiteral("recent_sales_section"), theme::PANEL, 10, content);
    auto* recent_box = new QVBoxLayout(recent);
    recent_box->setContentsMargins(16, 14, 16, 16);
    recent_box->setSpacing(10);
    recent_box->addWidget(heading(QStringLiteral("Recent Sales"), recent));
    recent_table_ = new ListTable({{QStringLiteral("Invoice #"), 150},
                                   {QStringLiteral("Customer"), 0},
                                   {QStringLiteral("Date"), 115},
                                   {QStringLiteral("Amount"), 95}},
                                  table_look(300, {3}), QStringLiteral("No data for this period."), recent);
    recent_table_->setObjectName(QStringLiteral("recent_sales_table"));
    recent_box->addWidget(recent_table_);
    sections->addWidget(recent);

    QVBoxLayout* inventory = section(QStringLiteral("Inventory Value"));
    inventory->addWidget(muted(QStringLiteral("Current stock valuation  (always current \u2014 not time-filtered)"),
                               content));
    inventory->addLayout(card_row(figures_of(INVENTORY_ROW), theme::INPUT, 8, content));
    // Takes up the spare height, so that the sections stay together at the top of a tall window.
    sections->addStretch(1);

    using reports_db::BestSeller;
    using reports_db::LowStock;
    using reports_db::RecentSale;
    using reports_db::TopRevenue;
    // Ignores its argument and is generic, so it would serve any record type that needs a muted
    // column.
    const auto muted_color = [](const auto&) { return theme::color(theme::TEXT_MUTED); };
    // In these column lists the function after the width makes the displayed text, and the
    // optional one after it gives the raw value. Column order and titles repeat those given to the
    // ListTables above: moving a column in only one of the two places would put values under the
    // wrong heading.
    best_model_ = new widgets::RecordModel<BestSeller>(
        {{QStringLiteral("Product / Description"), 0, [](const BestSeller& b) { return qs(b.product_name); }},
         {QStringLiteral("Qty Sold"), 100, [](const BestSeller& b) { return QString::number(b.qty_sold); },
          [](const BestSeller& b) { return QVariant(b.qty_sold); }, Qt::AlignRight}},
        this);
    top_model_ = new widgets::RecordModel<TopRevenue>(
        {{QStringLiteral("Product / Description"), 0, [](const TopRevenue& t) { return qs(t.product_name); }},
         {QStringLiteral("Revenue"), 110, [](const TopRevenue& t) { return price(t.revenue); },
          [](const TopRevenue& t) { return QVariant(t.revenue); }, Qt::AlignRight}},
        this);
    // A local copy lets the cell functions capture the number itself and not the page.
    const long long threshold = threshold_;
    low_model_ = new widgets::RecordModel<LowStock>(
        {{QStringLiteral("Product Name"), 0, [](const LowStock& l) { return qs(l.product_name); }},
         {QStringLiteral("Qty in Stock"), 80, [](const LowStock& l) { return QString::number(l.quantity); },
          [](const LowStock& l) { return QVariant(l.quantity); }, Qt::AlignRight,
          [threshold](const LowStock& l) { return severity_color(l.quantity, threshold); }},
         {QStringLiteral("Status"), 90, [threshold](const LowStock& l) { return severity_status(l.quantity, threshold); },
          {}, Qt::AlignRight, [threshold](const LowStock& l) { return severity_color(l.quantity, threshold); }}},
        this);
    recent_model_ = new widgets::RecordModel<RecentSale>(
        {{QStringLiteral("Invoice #"), 150,
          [](const RecentSale& s) { return s.invoice_number.empty() ? QStringLiteral("-") : qs(s.invoice_number); },
          {}, Qt::AlignLeft, muted_color},
         {QStringLiteral("Customer"), 0, [](const RecentSale& s) { return qs(s.customer_name); }},
         {QStringLiteral("Date"), 115,
          [](const RecentSale& s) { return qs(core::time_utils::format_local_datetime(s.created_at)); },
          [](const RecentSale& s) { return QVariant(qs(s.created_at)); }, Qt::AlignLeft, muted_color},
         {QStringLiteral("Amount"), 95, [](const RecentSale& s) { return price(s.total_amount); },
          [](const RecentSale& s) { return QVariant(s.total_amount); }, Qt::AlignRight}},
        this);
    // A view does not take ownership of its model. The models are children of the page instead and
    // stay the same objects; a refresh only replaces their records.
    best_table_->set_model(best_model_);
    top_table_->set_model(top_model_);
    low_table_->set_model(low_model_);
    recent_table_->set_model(recent_model_);
}

// Wraps a finished table in a titled panel. The table must already have its object name, and it
// moves from its first parent into the card.
QWidget* ReportsPage::build_ranking_card(const QString& title, ListTable* table, bool with_button, QWidget* parent) {
    QFrame* card = widgets::make_panel(table->objectName() + QStringLiteral("_card"), theme::PANEL, 10, parent);
    auto* box = new QVBoxLayout(card);
    box->setContentsMargins(14, 12, 14, 14);
    box->setSpacing(10);
    // As high as the button, with or without it, so both cards' headings line up.
    auto* title_bar = new QWidget(card);
    title_bar->setFixedHeight(24);
    auto* title_row = new QHBoxLayout(title_bar);
    title_row->setContentsMargins(0, 0, 0, 0);
    title_row->addWidget(widgets::make_label(title, style::font(12, true), theme::TEXT, card));
    title_row->addStretch(1);
    // The button needs both the flag and a navigation callback. A page made without a callback
    // gets no button, so the click handler below can call navigate_ without checking it.
    if (with_button && navigate_) {
        view_full_list_ = widgets::make_button(QStringLiteral("View Full List"), 96, 24,
                                               widgets::filled_look(theme::ACCENT, theme::ACCENT_DEEP, 6), card);
        view_full_list_->setObjectName(QStringLiteral("view_full_list"));
        view_full_list_->setFont(style::font(10));
        connect(view_full_list_, &QPushButton::clicked, this, [this] {
            NavigateOptions options;
            // Read at the click and not when the button is made, so the list opens with the period
            // selected at that moment.
            options.filter_key = key_;
            navigate_(QStringLiteral("BestSellers"), options);
        });
        title_row->addWidget(view_full_list_);
    }
    box->addWidget(title_bar);
    table->setParent(card);
    box->addWidget(table);
    return card;
}

// The period's name for the analysis heading, the exported report and the proposed file names. The
// custom key has no fixed name: it uses the label of the resolved range, or a stand-by text while
// there is none.
QString ReportsPage::filter_label() const {
    if (key_ == widgets::CUSTOM_KEY) {
        return custom_ ? qs(custom_->label) : QString::fromUtf8(periods::CUSTOM_WITHOUT_RANGE);
    }
    return qs(periods::period_label(str(key_)));
}

// Looks the card up without adding an entry, so an unknown field gives null and leaves cards_
// unchanged; callers have to check for it.
QLabel* ReportsPage::figure(const QString& field) const {
    const auto it = cards_.find(field);
    return it == cards_.end() ? nullptr : it->second.value;
}

void ReportsPage::on_filter(const QString& key) {
    // Choosing the current period again does not reload it. The custom key is let through, so
    // choosing it again still reaches the switch.
    if (key == key_ && key != widgets::CUSTOM_KEY) {
        return;
    }
    key_ = key;
    switch_->set_current_key(key);
    // Nothing is loaded yet, because the custom key needs dates first. The shown figures stay
    // until apply_custom_range delivers them.
    if (key == widgets::CUSTOM_KEY) {
        return;
    }
    // Forgets the old range, so a later return to the custom key starts without one and does not
    // bring back earlier dates.
    custom_.reset();
    refresh();
}

void ReportsPage::apply_custom_range(const QString& from, const QString& to) {
    auto period = switch_->resolve_custom(from, to);
    // Without a resolved range the page keeps its present one, and its figures with it.
    if (!period) {
        return;
    }
    custom_ = std::move(period);
    refresh();
}

// Loads the report for the current key and shows it. The load goes into a local first, so if it
// throws, the error is logged and the previous report stays on screen and available for export. If
// the very first load fails, report_ stays empty and the exports answer with their warning.
void ReportsPage::refresh() {
    FullReport loaded;
    try {
        if (key_ == widgets::CUSTOM_KEY) {
            // A custom period needs both ends; with either one missing the query is not made and
            // the page stays as it is.
            if (!custom_ || !custom_->since || !custom_->until) {
                return;
            }
            loaded = reports_db::get_full_report("custom", custom_->since, custom_->until);
        } else {
            loaded = reports_db::get_full_report(str(key_));
        }
    } catch (const std::exception& e) {
        core::applog::error(LOGGER, std::string("[Reports] DB error: ") + e.what());
        return;
    }
    // Has to be set before the steps below: they read report_ when their turn comes, and by then
    // the local is gone.
    report_ = std::move(loaded);
    update_kpis();
    // Each table paints before the next is built; a newer refresh drops the
    // fills of this one that have not run yet.
    busy::run_steps(this, {[this] { fill_best_sellers(); }, [this] { fill_top_revenue(); },
                           [this] { fill_low_stock(); }, [this] { fill_recent_sales(); }});
}

// Expects a loaded report, since report_ is dereferenced without a check; refresh calls it right
// after setting one.
void ReportsPage::update_kpis() {
    const FullReport& r = *report_;
    // Generic because the arrays differ in length, and each length is a type of its own.
    const auto update = [&](const auto& figures) {
        for (const Figure& f : figures) {
            const double value = f.value(r);
            // at() throws for a field without a card, so an array added to the updates below must
            // also have its row in build_sections.
            report_widgets::set_value(cards_.at(QLatin1String(f.field)), shown_text(f, value), tint_of(f, value));
        }
    };
    update(REVENUE_ROW);
    update(INVOICE_ROW);
    update(ITEMS_ROW);
    update(PROFIT_ROW);
    update(ANALYSIS_ROW);
    update(INVENTORY_ROW);
    profit_period_->setText(QStringLiteral("\u2014 ") + filter_label());
}

// The fills share one pattern: replace the records first, then choose between rows and empty line.
// In the other order the choice would rest on the previous period's row count.
void ReportsPage::fill_best_sellers() {
    best_model_->set_records(report_->best_sellers);
    best_table_->show_rows_or_empty();
}

void ReportsPage::fill_top_revenue() {
    top_model_->set_records(report_->top_revenue);
    top_table_->show_rows_or_empty();
}

void ReportsPage::fill_low_stock() {
    low_model_->set_records(report_->low_stock);
    low_table_->show_rows_or_empty();
}

void ReportsPage::fill_recent_sales() {
    recent_model_->set_records(report_->recent_sales);
    recent_table_->show_rows_or_empty();
}

void ReportsPage::write_csv(const std::filesystem::path& path) const {
    // value() throws when no report is loaded, where a plain dereference would be undefined.
    // export_csv checks beforehand and shows a warning instead.
    report_export::write_report_csv(path, report_.value(), str(filter_label()), threshold_);
}

void ReportsPage::export_csv() {
    // report_ is empty until a load has succeeded, for example on a custom period whose range was
    // never given.
    if (!report_) {
        dialogs::show_warning(QStringLiteral("No Data"), QStringLiteral("No report data to export."), this);
        return;
    }
    const std::string label = str(filter_label());
    exporting::run({.dialog = {true, QStringLiteral("Export Report as CSV"),
                               QStringLiteral("CSV files (*.csv);;All files (*)"),
                               qs(report_export::proposed_file_name(label, "csv")), QStringLiteral("csv")},
                    .write = [this](const std::filesystem::path& path) { write_csv(path); },
                    .success_title = QStringLiteral("CSV Exported"),
                    .success_text = QStringLiteral("Report saved:\n%1"),
                    .failure_title = QStringLiteral("Export Failed"),
                    .failure_text = QStringLiteral("Could not write CSV:\n%1")},
                   this);
}

void ReportsPage::export_pdf() {
    if (!report_) {
        dialogs::show_warning(QStringLiteral("No Data"), QStringLiteral("No report data to export."), this);
        return;
    }
    const std::string label = str(filter_label());
    exporting::run({.dialog = {true, QStringLiteral("Export Report as PDF"),
                               QStringLiteral("PDF files (*.pdf);;All files (*)"),
                               qs(report_export::proposed_file_name(label, "pdf")), QStringLiteral("pdf")},
                    .write =
                        [this, label](const std::filesystem::path& path) {
                            // Uses the label captured by value, so the PDF carries the same period
                            // text as the proposed file name.
                            report_export::generate_report_pdf(*report_, label, path, threshold_);
                        },
                    .success_title = QStringLiteral("PDF Exported"),
                    .success_text = QStringLiteral("Report saved:\n%1"),
                    .failure_title = QStringLiteral("Export Failed"),
                    .failure_text = QStringLiteral("Could not generate PDF:\n%1"),
                    .open_after = true},
                   this);
}

} // namespace tallyrook::ui
