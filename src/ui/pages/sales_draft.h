#pragma once

#include <string>
#include <vector>

#include <QAbstractTableModel>
#include <QString>
#include <QValidator>

#include "records/sales.h"
#include "widgets/row_table.h"

// The Sales page's input rules and its draft table, apart from the page's layout.
namespace tallyrook::ui::sales_draft {

inline constexpr int PRODUCT_NAME_CHARS = 30;
inline constexpr int AMOUNT_MAX_CHARS = 12;
inline constexpr int MAX_PHONE = 20;

// The draft table's columns: header and width in pixels.
const std::vector<widgets::Column>& invoice_cols();

// Rounded to cents from the binary value, an exact half going to the even cent.
double round_cents(double value);

// The characters a mobile number may hold: digits 0-9, space, + - . ( ).
bool is_phone_char(QChar c);

// Refuses any edit (keystroke, paste, deletion) whose resulting text holds a
// character a phone number never has; the text then stays as it was.
class PhoneValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& position) const override;
};

// Digits and the first decimal point, at most two decimals, 12 characters.
QString sanitize_amount(const QString& text);

// Allowed characters only, white space runs made one space, trimmed, at most MAX_PHONE characters.
QString normalize_phone(const QString& text);

int count_digits(const QString& text);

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
