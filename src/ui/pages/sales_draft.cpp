#include "pages/sales_draft.h"

#include "records/customer_fields.h"
#include "storage/currency.h"
#include "storage/text.h"

namespace tallyrook::ui::sales_draft {

namespace {

QString qstr(const std::string& s) {
    return QString::fromStdString(s);
}

QString price(double amount) {
    return qstr(core::currency::format_price(amount));
}

} // namespace

const std::vector<widgets::Column>& invoice_cols() {
    static const std::vector<widgets::Column> cols = {
        {QStringLiteral("PRODUCT"), 250},
        {QStringLiteral("QTY"), 60},
        {QStringLiteral("UNIT PRICE"), 120},
        {QStringLiteral("SUBTOTAL"), 120},
    };
    return cols;
}

QValidator::State PhoneValidator::validate(QString& input, int&) const {
    for (const QChar c : input) {
        if (!core::customer_fields::is_phone_char(c.unicode())) {
            return Invalid;
        }
    }
    return Acceptable;
}

DraftLinesModel::DraftLinesModel(const std::vector<core::sales::LineItem>* lines, QObject* parent)
    : QAbstractTableModel(parent), lines_(lines) {}

int DraftLinesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(lines_->size());
}

int DraftLinesModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(invoice_cols().size());
}

QVariant DraftLinesModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const core::sales::LineItem& line = (*lines_)[static_cast<std::size_t>(index.row())];
    switch (index.column()) {
    case 0:
        return qstr(core::text::truncate(line.product_name, PRODUCT_NAME_CHARS));
    case 1:
        return QString::number(line.quantity);
    case 2:
        return price(line.unit_price);
    case 3:
        return price(line.subtotal);
    default:
        return {};
    }
}

QVariant DraftLinesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section >= 0 &&
        section < static_cast<int>(invoice_cols().size())) {
        return invoice_cols()[static_cast<std::size_t>(section)].header;
    }
    return {};
}

void DraftLinesModel::refresh() {
    beginResetModel();
    endResetModel();
}

} // namespace tallyrook::ui::sales_draft
