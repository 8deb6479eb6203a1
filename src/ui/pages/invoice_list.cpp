/*
 * Defines the invoice history's columns and draws the VOID marking on its rows. make_columns()
 * describes how a record becomes display text, a raw value and a colour, and the model's
 * constructor passes that on together with the query that reads invoices by id. data() adds one
 * role of its own, which paint() asks for first to choose between an ordinary cell and one that
 * shares its width with the tag.
 */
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

// These two limits count characters and shorten the text itself, while CUSTOMER_WIDTH is in
// pixels.
constexpr std::size_t CUSTOMER_CHARS = 22;
constexpr std::size_t PHONE_CHARS = 13;
constexpr int CUSTOMER_WIDTH = 84;

// A column as wide as the longest text it is meant to show, in the list's font.
int fits(const QString& sample) {
    return QFontMetrics(style::font(widgets::SMALL_SIZE)).horizontalAdvance(sample) + 2;
}

// The order here has to match InvoiceListModel::Column: the page attaches the tag delegate by the
// CUSTOMER index, so a column inserted before it would put the tag on the wrong cell.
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
             // A missing name and an empty one both read "Walk-in", but the value function below
             // gives an empty string for both, so the placeholder stays out of the value.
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

InvoiceListModel::InvoiceListModel(QObject* parent)
    : BlockRecordModel(make_columns(), core::invoice_queries::db_get_invoices_by_ids, parent) {}

QVariant InvoiceListModel::data(const QModelIndex& index, int role) const {
    if (role != VOIDED_ROLE) {
        return BlockRecordModel::data(index, role);
    }
    // Without an entry the answer is an invalid QVariant, which toBool() reads as false, so the
    // delegate then paints an ordinary cell.
    const InvoiceListEntry* e = index.isValid() ? entry(index.row()) : nullptr;
    return e != nullptr ? QVariant(e->voided()) : QVariant();
}

// ---- the VOID tag ----

VoidTagDelegate::VoidTagDelegate(widgets::RowTableView* view) : RowDelegate(view), view_(view) {}

QRect VoidTagDelegate::tag_rect(const QRect& cell) const {
    // QRect::right() is the last pixel inside the cell, hence the + 1. With a spacing of 6, a cell
    // from x 0 to 83 puts the tag's right edge at 77 and its left at 40, which is 38 pixels.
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
    // Leaves a gap before the tag. With the tag at 40 the text part ends at 35, and the fill below
    // covers 36 to 83, so the two parts meet without overlapping.
    left.rect.setRight(tag.left() - 5);
    RowDelegate::paint(painter, left, index);

    const int row = index.row();
    // This has to agree with what the base delegate paints on the left part, or the card shows a
    // seam. Selection wins over hover, and row 0 takes ROW_ODD because it is the first row when
    // counted from one.
    QColor background;
    if (view_->selected_row() == row) {
        background = theme::color(theme::ROW_SELECT);
    } else if (view_->hovered_row() == row) {
        background = theme::color(theme::ROW_HOVER);
    } else {
        background = theme::color(row % 2 == 0 ? theme::ROW_ODD : theme::ROW_EVEN);
    }
    // The view uses one painter for many cells, so the font, pen and antialiasing set here are
    // undone by restore().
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
