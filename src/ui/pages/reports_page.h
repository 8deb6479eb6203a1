#pragma once

#include <filesystem>
#include <map>
#include <optional>

#include <QString>

#include "pages/report_widgets.h"
#include "records/periods.h"
#include "records/reports_db.h"
#include "shell/page.h"
#include "widgets/record_model.h"

class QLabel;
class QPushButton;

namespace tallyrook::ui {

namespace widgets {
class PeriodSwitch;
} // namespace widgets

// The 'Reports' section: sales, profit and stock figures for a period chosen
// with tabs, in seven sections on one scrolling page, with the report's CSV
// and PDF. Every figure comes from one get_full_report call; the four tables
// are filled one per turn of the event loop so each paints before the next.
class ReportsPage : public Page {
    Q_OBJECT
public:
    using FullReport = core::reports_db::FullReport;

    ReportsPage(QWidget* parent, const QString& initial_filter = QStringLiteral("all"), Navigate on_navigate = {});
    ~ReportsPage() override;

    QString current_key() const { return key_; }
    // "This Week"; "Custom: 2025-01-01 to 2025-01-31"; "Custom (no range set)".
    QString filter_label() const;
    // The last report loaded; absent until a load succeeded.
    const std::optional<FullReport>& report() const { return report_; }
    const std::optional<core::periods::Period>& custom_range() const { return custom_; }

    // A tab chosen: the current one (other than Custom) changes nothing;
    // Custom shows the range bar and waits for a range; any other reloads.
    void on_filter(const QString& key);
    // The two dates typed: the bounds, or the refusal in the bar's error line.
    void apply_custom_range(const QString& from, const QString& to);
    // Loads the current period; a failed load is logged and changes nothing.
    void refresh();

    void export_csv();
    void export_pdf();
    // The report CSV of the data loaded, under the current label.
    void write_csv(const std::filesystem::path& path) const;

    widgets::PeriodSwitch* period_switch() const { return switch_; }
    // The value label of a figure, by its report field ("revenue_today",
    // "gross_margin", "inv_cost", ...).
    QLabel* figure(const QString& field) const;
    QLabel* profit_period_label() const { return profit_period_; }
    QPushButton* view_full_list_button() const { return view_full_list_; }
    report_widgets::ListTable* best_sellers_table() const { return best_table_; }
    report_widgets::ListTable* top_revenue_table() const { return top_table_; }
    report_widgets::ListTable* low_stock_table() const { return low_table_; }
    report_widgets::ListTable* recent_sales_table() const { return recent_table_; }

private:
    void build_sections(QWidget* content);
    QWidget* build_ranking_card(const QString& title, report_widgets::ListTable* table, bool with_button,
                                QWidget* parent);
    void update_kpis();
    void fill_best_sellers();
    void fill_top_revenue();
    void fill_low_stock();
    void fill_recent_sales();

    Navigate navigate_;
    QString key_;
    long long threshold_ = 0;
    std::optional<FullReport> report_;
    std::optional<core::periods::Period> custom_;

    widgets::PeriodSwitch* switch_ = nullptr;
    std::map<QString, report_widgets::StatCard> cards_;
    QLabel* profit_period_ = nullptr;
    QPushButton* view_full_list_ = nullptr;
    report_widgets::ListTable* best_table_ = nullptr;
    report_widgets::ListTable* top_table_ = nullptr;
    report_widgets::ListTable* low_table_ = nullptr;
    report_widgets::ListTable* recent_table_ = nullptr;
    widgets::RecordModel<core::reports_db::BestSeller>* best_model_ = nullptr;
    widgets::RecordModel<core::reports_db::TopRevenue>* top_model_ = nullptr;
    widgets::RecordModel<core::reports_db::LowStock>* low_model_ = nullptr;
    widgets::RecordModel<core::reports_db::RecentSale>* recent_model_ = nullptr;
};

} // namespace tallyrook::ui
