#pragma once

#include <vector>

#include <QAbstractTableModel>

#include "records/invoice_queries.h"
#include "widgets/block_record_model.h"
#include "widgets/row_table.h"

// The invoice history's list: a model over the ids a query found, which
// reads the invoices themselves a block at a time as rows are painted, so a
// history of 300,000 invoices shows as fast as one of 100; and the delegate
// that puts the VOID tag on a voided invoice's customer cell.
namespace tallyrook::ui {

class InvoiceListModel : public widgets::BlockRecordModel<core::invoice_queries::InvoiceListEntry> {
public:
    enum Column { NUMBER, CUSTOMER, PHONE, TOTAL, DATE, COLUMN_COUNT };
    // On every cell: whether the row's invoice is voided.
    static constexpr int VOIDED_ROLE = Qt::UserRole + 120;

    explicit InvoiceListModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role) const override;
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
