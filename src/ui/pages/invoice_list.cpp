#include "pages/invoice_list.h"

#include <algorithm>

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include "shell/style.h"
#include "shell/theme.h"
#include "storage/currency.h"
#include "storage/text.h"
#include "storage/time_utils.h"
#include "widgets/form.h"
#include "widgets/text_helpers.h"

namespace tallyrook::ui {

namespace {

using core::invoice_queries::InvoiceListEntry;

constexpr std::size_t CUSTOMER_CHARS = 22;
constexpr std::size_t PHONE_CHARS = 13;
constexpr int CUSTOMER_WIDTH = 84;

// A column as wide as the longest text it is meant to show, in the list's font.
int fits(const QString& sample) {
    return QFontMetrics(style::font(widgets::SMALL_SIZE)).horizontalAdvance(sample) + 2;
}

widgets::RecordColumns<InvoiceListEntry> make_columns() {
    using E = InvoiceListEntry;
    const auto muted_if_voided = [](const E& e) {
        return e.voided() ? theme::color(theme::TEXT_MUTED) : theme::color(theme::TEXT);
    };
    // The number is shown whole: a day's six-digit ids still fit.
    return {
        {QStringLiteral("INVOICE #"), fits(QStringLiteral("INV-20260524-999999")),
         [](const E& e) { return qs(e.invoice_number.value_or("-")); },
         [](const E& e) { return QVariant(qs(e.invoice_number.value_or(""))); }, Qt::AlignLeft, muted_if_voided},
        // Fixed like the others: a column that takes the rest would be measured
        // against the header's width, which the rows' scrollbar does not share.
        {QStringLiteral("CUSTOMER"), CUSTOMER_WIDTH,
         [](const E& e) {
             return e.customer_name && !e.customer_name->empty()
                        ? qs(core::text::truncate(*e.customer_name, CUSTOMER_CHARS))
                        : QStringLiteral("Walk-in");
         },
         [](const E& e) { return QVariant(qs(e.customer_name.value_or(""))); }, Qt::AlignLeft, muted_if_voided},
        {QStringLiteral("PHONE"), fits(QStringLiteral("01712-3456789")),
         [](const E& e) {
             return e.customer_phone && !e.customer_phone->empty()
                        ? qs(core::text::truncate(*e.customer_phone, PHONE_CHARS))
                        : QStringLiteral("-");
         },
         [](const E& e) { return QVariant(qs(e.customer_phone.value_or(""))); }, Qt::AlignLeft, muted_if_voided},
        {QStringLiteral("TOTAL"), fits(price(999999.99)), [](const E& e) { return price(e.total_amount); },
         [](const E& e) { return QVariant(e.total_amount); }, Qt::AlignLeft, muted_if_voided},
        {QStringLiteral("DATE"), fits(QStringLiteral("2026-05-24")),
         [](const E& e) { return qs(core::time_utils::format_local_date(e.created_at)); },
         [](const E& e) { return QVariant(qs(e.created_at)); }, Qt::AlignLeft, muted_if_voided},
    };
}

} // namespace

// ---- the model ----

InvoiceListModel::InvoiceListModel(QObject* parent) : QAbstractTableModel(parent), columns_(make_columns()) {}

void InvoiceListModel::set_ids(std::vector<long long> ids) {
    beginResetModel();
    ids_ = std::move(ids);
    blocks_.clear();
    endResetModel();
}

std::optional<int> InvoiceListModel::row_of(long long invoice_id) const {
    const auto it = std::find(ids_.begin(), ids_.end(), invoice_id);
    return it == ids_.end() ? std::nullopt : std::optional<int>(static_cast<int>(it - ids_.begin()));
}

const InvoiceListModel::Block& InvoiceListModel::block(int number) const {
    if (const auto found = blocks_.find(number); found != blocks_.end()) {
        return found->second;
    }
    // Scrolling through a long list must not keep every invoice it passed.
    constexpr std::size_t KEPT_BLOCKS = 128;
    if (blocks_.size() >= KEPT_BLOCKS) {
        blocks_.clear();
    }
    const std::size_t first = static_cast<std::size_t>(number) * BLOCK;
    const std::size_t last = std::min(ids_.size(), first + BLOCK);
    const std::vector<long long> wanted(ids_.begin() + static_cast<std::ptrdiff_t>(first),
                                        ids_.begin() + static_cast<std::ptrdiff_t>(last));
    std::vector<InvoiceListEntry> found = core::invoice_queries::db_get_invoices_by_ids(wanted);
    Block entries(wanted.size());
    // Found entries come in the order asked, without the ones gone since.
    std::size_t next = 0;
    for (std::size_t i = 0; i < wanted.size() && next < found.size(); ++i) {
        if (found[next].id == wanted[i]) {
            entries[i] = std::move(found[next++]);
        }
    }
    return blocks_.emplace(number, std::move(entries)).first->second;
}

const InvoiceListEntry* InvoiceListModel::entry(int row) const {
    if (row < 0 || row >= rowCount()) {
        return nullptr;
    }
    const Block& entries = block(row / BLOCK);
    const auto& slot = entries[static_cast<std::size_t>(row % BLOCK)];
    return slot ? &*slot : nullptr;
}

int InvoiceListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(ids_.size());
}

int InvoiceListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : COLUMN_COUNT;
}

QVariant InvoiceListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.column() >= COLUMN_COUNT) {
        return {};
    }
    if (role != Qt::DisplayRole && role != widgets::RAW_VALUE_ROLE && role != Qt::ForegroundRole &&
        role != Qt::TextAlignmentRole && role != VOIDED_ROLE) {
        return {};
    }
    const InvoiceListEntry* e = entry(index.row());
    if (e == nullptr) {
        return {};
    }
    const auto& column = columns_[static_cast<std::size_t>(index.column())];
    switch (role) {
    case Qt::DisplayRole:
        return column.text(*e);
    case widgets::RAW_VALUE_ROLE:
        return column.value(*e);
    case Qt::ForegroundRole:
        return column.color(*e);
    case Qt::TextAlignmentRole:
        return static_cast<int>(column.alignment | Qt::AlignVCenter);
    default:
        return e->voided();
    }
}

QVariant InvoiceListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= COLUMN_COUNT) {
        return {};
    }
    return columns_[static_cast<std::size_t>(section)].header;
}

// ---- the VOID tag ----

VoidTagDelegate::VoidTagDelegate(widgets::RowTableView* view) : RowDelegate(view), view_(view) {}

QRect VoidTagDelegate::tag_rect(const QRect& cell) const {
    const int row_height = view_->look().row_height;
    const int right = cell.right() - view_->look().spacing;
    return {right - TAG_WIDTH + 1, cell.top() + (row_height - TAG_HEIGHT) / 2, TAG_WIDTH, TAG_HEIGHT};
}

void VoidTagDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (!index.data(InvoiceListModel::VOIDED_ROLE).toBool()) {
        RowDelegate::paint(painter, option, index);
        return;
    }
    const QRect tag = tag_rect(option.rect);
    // The row's card and the name up to the tag, then the rest of the card
    // (the middle of the row: square) and the tag on it.
    QStyleOptionViewItem left = option;
    left.rect.setRight(tag.left() - 5);
    RowDelegate::paint(painter, left, index);

    const int row = index.row();
    QColor background;
    if (view_->selected_row() == row) {
        background = theme::color(theme::ROW_SELECT);
    } else if (view_->hovered_row() == row) {
        background = theme::color(theme::ROW_HOVER);
    } else {
        background = theme::color(row % 2 == 0 ? theme::ROW_ODD : theme::ROW_EVEN);
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->fillRect(QRect(left.rect.right() + 1, option.rect.top(), option.rect.right() - left.rect.right(),
                            view_->look().row_height),
                      background);
    QPainterPath pill;
    pill.addRoundedRect(QRectF(tag), 4, 4);
    painter->fillPath(pill, theme::color(theme::DANGER));
    painter->setPen(QColor(QStringLiteral("#ffffff")));
    painter->setFont(style::font(9, true));
    painter->drawText(tag, Qt::AlignCenter, QStringLiteral("VOID"));
    painter->restore();
}

} // namespace tallyrook::ui
