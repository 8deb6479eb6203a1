#pragma once

#include <vector>

#include "records/reports_db.h"
#include "shell/page.h"
#include "widgets/record_model.h"

class QLabel;

namespace tallyrook::ui {

namespace widgets {
class TablePanel;
}

// Every active product at or below the low-stock level, most urgent first.
class LowStockTableModel : public widgets::RecordModel<core::reports_db::LowStockFull> {
public:
    enum Column { CATEGORY, PRODUCT, CURRENT_STOCK, STATUS, COLUMN_COUNT };

    explicit LowStockTableModel(QObject* parent = nullptr);
    // Adds the row's strip and the status column's font to the record model's roles.
    QVariant data(const QModelIndex& index, int role) const override;
};

// 'LowStock': the full low-stock list with its counts by severity, read once
// when the page is built. Reached from the Dashboard only; its back button
// returns there.
class LowStockPage : public Page {
    Q_OBJECT
public:
    explicit LowStockPage(QWidget* parent, Navigate on_navigate = {});

    const LowStockTableModel* model() const { return model_; }
    widgets::TablePanel* table_panel() const { return panel_; }

private:
    LowStockTableModel* model_ = nullptr;
    widgets::TablePanel* panel_ = nullptr;
};

} // namespace tallyrook::ui
