#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include <QString>

#include "pages/report_widgets.h"
#include "records/history_db.h"
#include "records/periods.h"
#include "shell/page.h"
#include "widgets/record_model.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace tallyrook::ui {

namespace widgets {
class PeriodSwitch;
} // namespace widgets

// The history rows listed, newest first, in the columns of the page.
class HistoryTableModel : public widgets::RecordModel<core::history_db::InventoryChange> {
public:
    enum Column { DATE, PRODUCT, OLD_QTY, NEW_QTY, CHANGE, TYPE, REFERENCE, COLUMN_COUNT };

    explicit HistoryTableModel(QObject* parent = nullptr);

    // The change and the type are bold, in their own sizes.
    QVariant data(const QModelIndex& index, int role) const override;
};

// The 'History' section: the stock audit trail, newest first and at most
// 1000 rows, filtered by change type or a date range and narrowed by a live
// search; four cards count today's movements whatever the filter. A
// double-click opens the row's product; the rows listed export to CSV and PDF.
class InventoryHistoryPage : public Page {
    Q_OBJECT
public:
    using InventoryChange = core::history_db::InventoryChange;

    explicit InventoryHistoryPage(QWidget* parent, Navigate on_navigate = {});
    ~InventoryHistoryPage() override;

    // The tab: "all", a change type, or "custom".
    QString current_tab() const { return tab_; }
    const std::optional<core::periods::Period>& custom_range() const { return custom_; }
    const std::vector<InventoryChange>& rows() const { return model_->records(); }

    // Any tab but Custom reloads (also the current one); Custom shows the
    // range bar and keeps the list until a range is applied.
    void on_filter(const QString& tab);
    void apply_custom_range(const QString& from, const QString& to);
    // Today's cards, then the list for the tab, range and search.
    void refresh();
    // A double-click on the row: its product on the Products page, or the
    // message that it is gone.
    void open_row(int row);

    void export_csv();
    void export_pdf();

    widgets::PeriodSwitch* tabs() const { return switch_; }
    QLineEdit* search_entry() const { return search_; }
    QPushButton* clear_button() const { return clear_; }
    QLabel* count_label() const { return count_; }
    QLabel* card_value(const QString& field) const;
    report_widgets::ListTable* list() const { return list_; }
    const HistoryTableModel* model() const { return model_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fill_summary();

    Navigate navigate_;
    QString tab_ = QStringLiteral("all");
    std::optional<core::periods::Period> custom_;

    widgets::PeriodSwitch* switch_ = nullptr;
    QLineEdit* search_ = nullptr;
    QPushButton* clear_ = nullptr;
    QLabel* count_ = nullptr;
    std::vector<std::pair<QString, report_widgets::StatCard>> cards_;
    report_widgets::ListTable* list_ = nullptr;
    HistoryTableModel* model_ = nullptr;
};

} // namespace tallyrook::ui
