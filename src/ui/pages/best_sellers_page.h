#pragma once

#include <vector>

#include <QString>

#include "records/reports_db.h"
#include "shell/page.h"
#include "widgets/record_model.h"

class QLabel;

namespace tallyrook::ui {

namespace widgets {
class PeriodSwitch;
class TablePanel;
} // namespace widgets

// One line of the ranking: its place from 1 and the product's figures.
struct RankedSeller {
    int rank = 0;
    core::reports_db::BestSellerFull entry;
};

class BestSellersTableModel : public widgets::RecordModel<RankedSeller> {
public:
    enum Column { RANK, CATEGORY, PRODUCT, UNITS_SOLD, REVENUE, PROFIT, COLUMN_COUNT };

    explicit BestSellersTableModel(QObject* parent = nullptr);
    // Adds the row's strip and the rank column's font to the record model's roles.
    QVariant data(const QModelIndex& index, int role) const override;
};

// 'BestSellers': every product ranked by units sold in a period, with its
// revenue and profit. Reached from the Reports page, which hands over its
// period; the back button returns there.
class BestSellersPage : public Page {
    Q_OBJECT
public:
    static constexpr long long LIMIT = 200;

    // A filter outside the five periods ("custom" among them) becomes "all".
    BestSellersPage(QWidget* parent, Navigate on_navigate = {}, const QString& initial_filter = QStringLiteral("all"));

    QString current_filter() const { return filter_; }
    // Makes the period current (also the one already current) and reads the list again.
    void set_filter(const QString& key);

    const BestSellersTableModel* model() const { return model_; }
    widgets::TablePanel* table_panel() const { return panel_; }
    widgets::PeriodSwitch* period_switch() const { return switch_; }

private:
    void populate();

    QString filter_;
    QLabel* subtitle_ = nullptr;
    widgets::PeriodSwitch* switch_ = nullptr;
    BestSellersTableModel* model_ = nullptr;
    widgets::TablePanel* panel_ = nullptr;
};

} // namespace tallyrook::ui
