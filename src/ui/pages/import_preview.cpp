#include "pages/import_preview.h"

#include <string>
#include <string_view>
#include <utility>

#include "shell/theme.h"
#include "storage/text.h"

namespace tallyrook::ui::import_preview {

namespace im = core::import_manager;

namespace {

QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A cut at a letter boundary: a Bengali vowel sign never loses its consonant.
QString cut(const std::string& text, std::size_t max_chars) {
    return QString::fromStdString(core::text::truncate(text, max_chars, ""));
}

} // namespace

const std::vector<widgets::Column>& preview_columns() {
    static const std::vector<widgets::Column> columns = {
        {QStringLiteral("Status"), 68},    {QStringLiteral("Row"), 44},    {QStringLiteral("Product Name"), 230},
        {QStringLiteral("Category"), 120}, {QStringLiteral("Buying"), 78}, {QStringLiteral("Selling"), 78},
        {QStringLiteral("Qty"), 52},       {QStringLiteral("Notes"), 0},
    };
    return columns;
}

PreviewLine preview_line(const im::ValidatedRow& row) {
    PreviewLine line;
    const auto or_dash = [](const QString& text) { return text.isEmpty() ? QStringLiteral("\u2014") : text; };
    line.cells[STATUS] = qs(im::status_name(row.status)).toUpper();
    line.cells[ROW] = QString::number(row.row_number);
    line.cells[NAME] = or_dash(QString::fromStdString(core::text::truncate(row.product_name, 26)));
    line.cells[CATEGORY] = or_dash(QString::fromStdString(core::text::truncate(row.category, 16)));
    line.cells[BUYING] = QString::number(row.buying_price, 'f', 2);
    line.cells[SELLING] = QString::number(row.selling_price, 'f', 2);
    line.cells[QTY] = QString::number(row.quantity);
    std::string notes;
    for (const auto* list : {&row.errors, &row.warnings}) {
        for (const std::string& message : *list) {
            notes += (notes.empty() ? "" : "; ") + message;
        }
    }
    line.cells[NOTES] = cut(notes, 70);
    switch (row.status) {
    case im::RowStatus::Error:
        line.status_color = theme::color(theme::DANGER);
        line.background = theme::color(theme::ERROR_ROW);
        break;
    case im::RowStatus::Warning:
        line.status_color = theme::color(theme::WARNING);
        line.background = theme::color(theme::WARN_ROW);
        break;
    case im::RowStatus::Ok:
        line.status_color = theme::color(theme::SUCCESS);
        break;
    }
    return line;
}

PreviewModel::PreviewModel(std::vector<PreviewLine> lines, QObject* parent)
    : QAbstractTableModel(parent), lines_(std::move(lines)), text_(theme::color(theme::TEXT)) {}

int PreviewModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

int PreviewModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : COLUMN_COUNT;
}

QVariant PreviewModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= COLUMN_COUNT) {
        return {};
    }
    const PreviewLine& line = lines_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return line.cells[static_cast<std::size_t>(index.column())];
    case Qt::ForegroundRole:
        return index.column() == STATUS || index.column() == NOTES ? line.status_color : text_;
    case widgets::ROW_BACKGROUND_ROLE:
        return line.background.isValid() ? QVariant(line.background) : QVariant();
    default:
        return {};
    }
}

QVariant PreviewModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < COLUMN_COUNT) {
        return preview_columns()[static_cast<std::size_t>(section)].header;
    }
    return {};
}

} // namespace tallyrook::ui::import_preview
