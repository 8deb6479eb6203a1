#pragma once

#include <string>
#include <vector>

#include <QAbstractTableModel>
#include <QString>
#include <QValidator>

#include "records/sales.h"
#include "widgets/row_table.h"

// The Sales page's mobile-number entry filter and its draft table, apart from
// the page's layout. The draft's rules themselves are in the core (records/sale_draft).
namespace tallyrook::ui::sales_draft {

inline constexpr int PRODUCT_NAME_CHARS = 30;

// The draft table's columns: header and width in pixels.
const std::vector<widgets::Column>& invoice_cols();

// Refuses any edit (keystroke, paste, deletion) whose resulting text holds a
// character a phone number never has; the text then stays as it was.
class PhoneValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& position) const override;
};

// The draft lines as the table shows them; the page owns the lines and
// resets the model after every change.
class DraftLinesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    DraftLinesModel(const std::vector<core::sales::LineItem>* lines, QObject* parent);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void refresh();

private:
    const std::vector<core::sales::LineItem>* lines_;
};

} // namespace tallyrook::ui::sales_draft
