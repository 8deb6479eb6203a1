#include "pages/sales_draft.h"

#include <charconv>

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

// Rounded to cents from the binary value, an exact half going to the even cent
// (2.675 is stored just below the half and gives 2.67; 0.125 gives 0.12).
double round_cents(double value) {
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    if (written.ec != std::errc()) {
        return value;
    }
    double rounded = value;
    std::from_chars(buffer, written.ptr, rounded);
    return rounded;
}

bool is_phone_char(QChar c) {
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || u == ' ' || u == '+' || u == '-' || u == '.' || u == '(' || u == ')';
}


// Digits and the first decimal point, at most two decimals, 12 characters.
QString sanitize_amount(const QString& text) {
    QString out;
    bool seen_point = false;
    int decimals = 0;
    for (const QChar c : text) {
        if (c == QLatin1Char('.')) {
            if (!seen_point) {
                seen_point = true;
                out += c;
            }
        } else if (c.isDigit()) {
            if (seen_point) {
                if (decimals >= 2) {
                    continue;
                }
                ++decimals;
            }
            out += c;
        }
    }
    return out.left(AMOUNT_MAX_CHARS);
}

// Allowed characters only, white space runs made one space, trimmed, at most MAX_PHONE characters.
QString normalize_phone(const QString& text) {
    QString kept;
    for (const QChar c : text) {
        if (is_phone_char(c)) {
            kept += c;
        }
    }
    return kept.simplified().left(MAX_PHONE);
}

int count_digits(const QString& text) {
    int n = 0;
    for (const QChar c : text) {
        n += c.isDigit() ? 1 : 0;
    }
    return n;
}

QValidator::State PhoneValidator::validate(QString& input, int&) const {
    for (const QChar c : input) {
        if (!is_phone_char(c)) {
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
