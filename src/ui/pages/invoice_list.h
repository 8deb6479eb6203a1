#pragma once

#include <optional>
#include <unordered_map>
#include <vector>

#include <QAbstractTableModel>

#include "records/invoice_queries.h"
#include "widgets/record_model.h"
#include "widgets/row_table.h"

// The invoice history's list: a model over the ids a query found, which
// reads the invoices themselves a block at a time as rows are painted, so a
// history of 300,000 invoices shows as fast as one of 100; and the delegate
// that puts the VOID tag on a voided invoice's customer cell.
namespace tallyrook::ui {

class InvoiceListModel : public QAbstractTableModel {
public:
    enum Column { NUMBER, CUSTOMER, PHONE, TOTAL, DATE, COLUMN_COUNT };
    // On every cell: whether the row's invoice is voided.
    static constexpr int VOIDED_ROLE = Qt::UserRole + 120;
    // Invoices read together when one of them is first painted.
    static constexpr int BLOCK = 32;

    explicit InvoiceListModel(QObject* parent = nullptr);

    // The header, width and text of every column (widths measured on the list font).
    const widgets::RecordColumns<core::invoice_queries::InvoiceListEntry>& columns() const { return columns_; }
    std::vector<widgets::Column> view_columns() const { return widgets::view_columns(columns_); }

    // A new list, in display order; entries read before are forgotten.
    void set_ids(std::vector<long long> ids);
    const std::vector<long long>& ids() const { return ids_; }
    std::optional<int> row_of(long long invoice_id) const;
    // The entry at the row, read now if it was not yet; absent when the
    // invoice is gone or the row is out of range.
    const core::invoice_queries::InvoiceListEntry* entry(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    using Block = std::vector<std::optional<core::invoice_queries::InvoiceListEntry>>;
    const Block& block(int number) const;

    widgets::RecordColumns<core::invoice_queries::InvoiceListEntry> columns_;
    std::vector<long long> ids_;
    mutable std::unordered_map<int, Block> blocks_;
};

// Paints the row like every table and adds the red VOID tag at the right
// end of a voided invoice's cell, the cell's text giving way to it.
class VoidTagDelegate : public widgets::RowDelegate {
    Q_OBJECT
public:
    static constexpr int TAG_WIDTH = 38;
    static constexpr int TAG_HEIGHT = 18;

    explicit VoidTagDelegate(widgets::RowTableView* view);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Where the tag of the cell is drawn (tests look at its pixels).
    QRect tag_rect(const QRect& cell) const;

private:
    widgets::RowTableView* view_;
};

} // namespace tallyrook::ui
