/*
 * Provides the parts the Dashboard is put together from: section titles, figure cards, the
 * low-stock list and the recent-sales rows. Cards, list items and sales rows paint their texts
 * themselves instead of holding labels, so their geometry is worked out in code and shared between
 * measuring and painting. The low-stock model starts with the page it is given and reads further
 * ones from the database as the view asks for them. Clicks leave through a stored function or a
 * signal, and a part without one stays passive.
 */
#include "pages/dashboard_widgets.h"

#include <algorithm>
#include <utility>

#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOption>
#include <QVBoxLayout>

#include "shell/icons.h"
#include "shell/style.h"
#include "storage/currency.h"
#include "storage/time_utils.h"
#include "widgets/form.h"
#include "widgets/text_helpers.h"

namespace tallyrook::ui {

namespace {

namespace dq = core::dashboard_queries;

constexpr int CARD_RADIUS = 14;
constexpr int CARD_BORDER = 2;
constexpr int STRIPE_HEIGHT = 3;
constexpr int CARD_ICON_PX = 26;
constexpr int CHIP_RADIUS = 10;
constexpr int ROW_RADIUS = 8;
constexpr int ROW_HEIGHT = 34;
// The index of the one flexible column, in the headings, the widths and the row texts alike.
constexpr int PRODUCT_COLUMN = 1;
// The product column keeps this much when the row is narrow.
constexpr int PRODUCT_MIN_WIDTH = 70;

// The chip under a card's figure holds its text padded by two spaces on each
// side. When the card is narrower than the text (four cards on a 1280-pixel
// screen, "2439 products need reordering"), the text is shortened with "…"
// inside its rounded background instead of running off the card's edge.
// The figure of a card: as large as its font when there is room, smaller
// (down to MIN_FIGURE_PX) when a long amount would not fit the card's width,
// so that the four cards keep equal widths.
constexpr int MIN_FIGURE_PX = 14;
// The card's parts lie inside its border and as far again: the margin its
// parts kept from the border when they were widgets of their own.
constexpr int CARD_INSET = 2 * CARD_BORDER;
// The space between the inset and the card's contents. sizeHint adds these up and part_rect takes
// them off again, so a new distance has to go into both.
constexpr int BODY_LEFT = 16;
constexpr int BODY_TOP = 12;
constexpr int BODY_RIGHT = 16;
constexpr int BODY_BOTTOM = 14;
constexpr int ICON_GAP = 12;
constexpr int CHIP_GAP = 8;
constexpr int CHIP_HEIGHT = 22;

// The size a one-line label gives its text.
QSize label_size(const QFont& font, const QString& text) {
    return QFontMetrics(font)
        .boundingRect(0, 0, 2000, 2000, Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs, text)
        .size();
}

} // namespace

// Returns the largest pixel size, from min_px up to the font's own, at which the text is no wider
// than width. The result can still be too wide when not even min_px fits.
int fitting_pixel_size(const QFont& font, const QString& text, int width, int min_px) {
    // Sizes are tried on a copy; the caller's font stays as it is.
    QFont probe = font;
    const auto fits = [&](int px) {
        probe.setPixelSize(px);
        return QFontMetrics(probe).horizontalAdvance(text) <= width;
    };
    const int largest = font.pixelSize();
    // A font already at or below the minimum is not made larger. A font sized in points reports -1
    // as its pixel size and also leaves here, which is why paintEvent tests the result for being
    // above 0.
    if (largest <= min_px) {
        return largest;
    }
    // With a font of 32, a text 200 wide and room for 150, the first guess below is 32 * 150 / 200
    // = 24. The product is formed in long long so that a large width cannot overflow it.
    const int natural = QFontMetrics(font).horizontalAdvance(text);
    if (natural <= width) {
        return largest;
    }
    // A text's width grows about in proportion to its size: the proportion
    // lands on or next to the answer, so two or three sizes are measured
    // instead of every size down from the largest.
    int px = static_cast<int>(static_cast<long long>(largest) * std::max(width, 0) / natural);
    // The full size has just been found too wide, so the search ends one below it. Since largest
    // is above min_px here, the bounds are in order.
    px = std::clamp(px, min_px, largest - 1);
    // The guess is rounded down and glyph widths do not scale exactly, so a fitting guess may be a
    // little small. Larger sizes are tried until one no longer fits.
    if (fits(px)) {
        while (px + 1 < largest && fits(px + 1)) {
            ++px;
        }
        return px;
    }
    // The guess was too wide: go down one size at a time to the first that fits, or stop at min_px
    // without its having to fit.
    while (px > min_px) {
        --px;
        if (fits(px)) {
            break;
        }
    }
    return px;
}

// ---- SectionHeader ----

SectionHeader::SectionHeader(QWidget* parent, const QString& title, const QString& subtitle) : QWidget(parent) {
    setObjectName(QStringLiteral("section_header"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    title_ = widgets::make_label(title, style::font(15, true), theme::TEXT, this);
    title_->setObjectName(QStringLiteral("section_title"));
    // Title and subtitle differ in font size; aligning both to the bottom keeps them from being
    // centred against each other.
    row->addWidget(title_, 0, Qt::AlignBottom);
    // An empty subtitle gets no label at all, so it takes no spacing in the row either.
    if (!subtitle.isEmpty()) {
        subtitle_ = widgets::make_label(subtitle, style::font(11), theme::TEXT_MUTED, this);
        subtitle_->setObjectName(QStringLiteral("section_subtitle"));
        row->addWidget(subtitle_, 0, Qt::AlignBottom);
    }
    row->addStretch(1);
}

// ---- ClickableStatCard ----

icons::IconPtr ClickableStatCard::icon(const char* name, const theme::Pair& accent_color) {
    // Static, so that the page can have the icon drawn before a card exists. The constructor calls
    // it too and so asks for the same size and colour.
    return icons::load(name, CARD_ICON_PX, accent_color);
}

ClickableStatCard::ClickableStatCard(QWidget* parent, const char* icon, const QString& title, const QString& value,
                                     const QString& trend, bool trend_up, std::function<void()> command,
                                     const theme::Pair& accent_color)
    : QWidget(parent), command_(std::move(command)), trend_up_(trend_up), accent_(accent_color),
      icon_(ClickableStatCard::icon(icon, accent_color)), title_(title), value_(value),
      chip_(QStringLiteral("  ") + trend + QStringLiteral("  ")), value_font_(style::font(32, true)),
      title_font_(style::font(12)), chip_font_(style::font(11, true)) {
    // "Sales Today" becomes "card_sales_today".
    setObjectName(QStringLiteral("card_") + title.toLower().replace(QLatin1Char(' '), QLatin1Char('_')));
    // The row shares its width equally among the cards, whatever their figures.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // An empty command makes a card for display only: no hand cursor here, and no reaction to
    // hovering or clicks in the handlers below.
    if (command_) {
        setCursor(Qt::PointingHandCursor);
    }
    // Measured once: the texts and their fonts are the card's for its life.
    value_height_ = label_size(value_font_, value_).height();
    title_height_ = label_size(title_font_, title_).height();
    chip_width_ = label_size(chip_font_, chip_).width();
    // The texts are painted, not held by labels: a screen reader hears them from here.
    setAccessibleName(title + QStringLiteral(": ") + value);
    setAccessibleDescription(trend);
}

// The fixed parts add up to 8 + 3 + 12 + 8 + 22 + 14 = 67 pixels of height, to which come the
// title and the taller of icon and figure. The width leaves out figure and chip, since both give
// way when the card is narrow.
QSize ClickableStatCard::sizeHint() const {
    const int icon = icon_->size();
    const int top_row = std::max(icon, value_height_);
    const int height =
        2 * CARD_INSET + STRIPE_HEIGHT + BODY_TOP + top_row + title_height_ + CHIP_GAP + CHIP_HEIGHT + BODY_BOTTOM;
    const int width = 2 * CARD_INSET + BODY_LEFT + icon + ICON_GAP + BODY_RIGHT;
    return {width, height};
}

QSize ClickableStatCard::minimumSizeHint() const {
    return sizeHint();
}

// The one place where the card's layout is worked out; paintEvent asks it for each part. The parts
// follow the current size, so nothing has to be updated on a resize.
QRect ClickableStatCard::part_rect(Part part) const {
    const QRect inner = rect().adjusted(CARD_INSET, CARD_INSET, -CARD_INSET, -CARD_INSET);
    if (part == Part::Stripe) {
        return {inner.left(), inner.top(), inner.width(), STRIPE_HEIGHT};
    }
    const QRect body = inner.adjusted(BODY_LEFT, STRIPE_HEIGHT + BODY_TOP, -BODY_RIGHT, -BODY_BOTTOM);
    const int icon = icon_->size();
    const int value = value_height_;
    // Icon and figure share a row as high as the taller one, and each is centred in it.
    const int top_row = std::max(icon, value);
    switch (part) {
    case Part::Icon:
        return {body.left(), body.top() + (top_row - icon) / 2, icon, icon};
    case Part::Value: {
        const int left = body.left() + icon + ICON_GAP;
        // QRect::right() is the last pixel inside, hence the + 1. With a 26-pixel icon on a card
        // 250 wide, the body runs from 20 to 230 and the figure starts at 20 + 26 + 12 = 58, which
        // leaves it 172. The width never falls below 0.
        return {left, body.top() + (top_row - value) / 2, std::max(0, body.right() + 1 - left), value};
    }
    case Part::Title:
        return {body.left(), body.top() + top_row, std::max(0, body.width()), title_height_};
    case Part::Chip:
    default: {
        // The chip is as wide as its text until the body ends. In a body of 210 a chip text of 180
        // keeps its width, while one of 260 is cut to 210 and shortened in paintEvent.
        return {body.left(), body.top() + top_row + title_height_ + CHIP_GAP, std::clamp(chip_width_, 0, body.width()),
                CHIP_HEIGHT};
    }
    }
}

void ClickableStatCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const theme::Pair& body = look_ == Look::Idle ? theme::PANEL : look_ == Look::Hover ? theme::CARD_ALT : theme::CARD;
    // An idle card has a border in its own body colour, so it does not show. The border is still
    // drawn at full width, and the contents do not shift when it turns blue.
    const QColor border = look_ == Look::Idle ? theme::color(theme::PANEL) : theme::color(theme::BLUE);
    style::fill_rounded(painter, QRectF(rect()), CARD_RADIUS, theme::color(body), border, CARD_BORDER);

    painter.fillRect(part_rect(Part::Stripe), theme::color(accent_));
    painter.drawPixmap(part_rect(Part::Icon).topLeft(), icon_->pixmap());

    // Fitted again only when the room changed: each size tried costs a font
    // of its own, built and kept by Qt.
    const QRect value = part_rect(Part::Value);
    if (value.width() != fitted_width_) {
        // Starts again from the full-size font, so the figure grows back when the card becomes
        // wider.
        fitted_font_ = value_font_;
        if (const int px = fitting_pixel_size(value_font_, value_, value.width(), MIN_FIGURE_PX); px > 0) {
            fitted_font_.setPixelSize(px);
        }
        fitted_width_ = value.width();
    }
    painter.setFont(fitted_font_);
    painter.setPen(theme::color(theme::TEXT));
    painter.drawText(value, Qt::AlignLeft | Qt::AlignVCenter, value_);

    painter.setFont(title_font_);
    painter.setPen(theme::color(theme::TEXT_MUTED));
    painter.drawText(part_rect(Part::Title), Qt::AlignLeft | Qt::AlignVCenter, title_);

    const QRect chip = part_rect(Part::Chip);
    style::fill_rounded(painter, QRectF(chip), CHIP_RADIUS,
                        theme::color(trend_up_ ? theme::SUCCESS_BG : theme::DANGER_BG));
    painter.setFont(chip_font_);
    painter.setPen(theme::color(trend_up_ ? theme::SUCCESS : theme::DANGER));
    const QFontMetrics metrics(chip_font_);
    QString shown = chip_;
    // The padding is part of chip_, so it is taken off before shortening and put back afterwards;
    // otherwise the trailing spaces would be lost to the "…". With a chip of 210 and a pad of 8,
    // the text itself gets 210 - 16 = 194.
    if (metrics.horizontalAdvance(shown) > chip.width()) {
        const QString pad = QStringLiteral("  ");
        const int room = chip.width() - 2 * metrics.horizontalAdvance(pad);
        shown = pad + metrics.elidedText(chip_.trimmed(), Qt::ElideRight, std::max(0, room)) + pad;
    }
    painter.drawText(chip, Qt::AlignLeft | Qt::AlignVCenter, shown);
}

void ClickableStatCard::set_look(Look look) {
    // Repaints only on a real change, as enter and release events may ask for the look already
    // shown.
    if (look_ != look) {
        look_ = look;
        update();
    }
}

// Compares in screen coordinates, because the release of a press that began on the card is
// delivered to it wherever the pointer is by then. A hidden card covers nothing.
bool ClickableStatCard::covers(const QPoint& global) const {
    if (!isVisible()) {
        return false;
    }
    return QRect(mapToGlobal(QPoint(0, 0)), size()).contains(global);
}

void ClickableStatCard::enterEvent(QEnterEvent* event) {
    if (command_) {
        set_look(Look::Hover);
    }
    QWidget::enterEvent(event);
}

void ClickableStatCard::leaveEvent(QEvent* event) {
    if (command_) {
        set_look(Look::Idle);
    }
    QWidget::leaveEvent(event);
}

void ClickableStatCard::mousePressEvent(QMouseEvent* event) {
    // The press has to be accepted for the card to receive the release. Other buttons, and presses
    // on a card without a command, go to the base class and from there up to the page.
    if (command_ && event->button() == Qt::LeftButton) {
        set_look(Look::Pressed);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void ClickableStatCard::mouseReleaseEvent(QMouseEvent* event) {
    if (command_ && event->button() == Qt::LeftButton) {
        // The command runs on release, and only over the card, so a press can be taken back by
        // dragging away. The event is still used after the call, so a command must not destroy the
        // card at once; those made by Dashboard::go_to postpone their work.
        if (covers(event->globalPosition().toPoint())) {
            set_look(Look::Hover);
            command_();
        } else {
            set_look(Look::Idle);
        }
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// ---- the low-stock list ----

QString low_stock_badge(long long quantity) {
    // Negative quantities count as out of stock, just like 0. The delegate compares this text to
    // choose its colours, so a change of wording has to be made there too.
    return quantity <= 0 ? QStringLiteral("Out of Stock") : QStringLiteral("Low");
}

// A first page shorter than PAGE_SIZE means that there is nothing more to read. complete_ looks at
// the size of items_ after the move, so items_ has to be declared before it in the class.
LowStockItemModel::LowStockItemModel(long long threshold, std::vector<dq::LowStockItem> first, QObject* parent)
    : QAbstractListModel(parent), threshold_(threshold), items_(std::move(first)),
      complete_(static_cast<long long>(items_.size()) < PAGE_SIZE) {}

// The view asks this as it nears the end of the rows and calls fetchMore on true. A valid parent
// is refused because the list has no levels below the items.
bool LowStockItemModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && !complete_;
}

void LowStockItemModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid() || complete_) {
        return;
    }
    // The last item held tells the query where to go on. It is copied, so it does not depend on
    // the vector that grows further down.
    std::optional<dq::LowStockItem> last;
    if (!items_.empty()) {
        last = items_.back();
    }
    std::vector<dq::LowStockItem> page = dq::db_get_low_stock_page(threshold_, last, PAGE_SIZE);
    // A short page is the last one. If the rows end exactly at a full page, one more read comes
    // back empty and sets this.
    complete_ = static_cast<long long>(page.size()) < PAGE_SIZE;
    // Has to leave before beginInsertRows, whose last row would otherwise come before its first.
    if (page.empty()) {
        return;
    }
    // With 100 rows held and 40 read, rows 100 to 139 are announced. The vector may change only
    // between the begin and end calls, so that the view's idea of the row count stays right.
    const int first = rowCount();
    beginInsertRows({}, first, first + static_cast<int>(page.size()) - 1);
    items_.insert(items_.end(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
    endInsertRows();
}

int LowStockItemModel::rowCount(const QModelIndex& parent) const {
    // Items have no children, so every valid parent has 0 rows, as Qt expects of a flat list.
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

QVariant LowStockItemModel::data(const QModelIndex& index, int role) const {
    // An index outside the rows gives an empty value instead of reading past the vector.
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const dq::LowStockItem& item = items_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return qs(item.product_name);
    case QUANTITY_ROLE:
        return QStringLiteral("%1 left").arg(item.quantity);
    case PRODUCT_ID_ROLE:
        return item.id;
    case BADGE_ROLE:
        return low_stock_badge(item.quantity);
    default:
        return {};
    }
}

LowStockListView::LowStockListView(LowStockItemModel* model, bool clickable, QWidget* parent) : QListView(parent) {
    setObjectName(QStringLiteral("low_stock_list"));
    // A view does not take ownership of its model; this one belongs to the parent it was made
    // with.
    setModel(model);
    setItemDelegate(new LowStockDelegate(this));
    // Lets the view measure one item for all of them, which holds because the delegate gives every
    // item the same height.
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Together with the hover attribute below, this makes the view repaint items as the pointer
    // moves with no button down; the delegate depends on it for its hover colour.
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    // The panel shows through between the items.
    viewport()->setAutoFillBackground(false);
    // The view would otherwise paint its base colour behind the items, even with the viewport's
    // own filling switched off.
    QPalette clear = palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    setPalette(clear);
    // Without this connection item_clicked is never emitted, and the items still light up under
    // the pointer.
    if (clickable) {
        viewport()->setCursor(Qt::PointingHandCursor);
        connect(this, &QListView::clicked, this, [this](const QModelIndex& index) {
            if (index.isValid()) {
                Q_EMIT item_clicked(index.row());
            }
        });
    }
}

QPoint LowStockListView::item_center(int row) const {
    const QRect r = visualRect(model()->index(row, 0));
    // visualRect includes the gap below the item, so the middle is taken from the drawn height and
    // not from the rectangle.
    return {r.center().x(), r.top() + ITEM_HEIGHT / 2};
}

QSize LowStockDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // The gap is part of each item's height, since paint fills only the upper ITEM_HEIGHT of it.
    return {option.rect.width(), LowStockListView::ITEM_HEIGHT + LowStockListView::ITEM_GAP};
}

void LowStockDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    using View = LowStockListView;
    // The view uses one painter for all items, so pen, font and render hints are put back at the
    // end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QRect item(option.rect.left(), option.rect.top(), option.rect.width(), View::ITEM_HEIGHT);
    const bool hovered = (option.state & QStyle::State_MouseOver) != 0;
    QPainterPath card;
    card.addRoundedRect(QRectF(item), 10, 10);
    painter->fillPath(card, theme::color(hovered ? theme::PANEL : theme::APP_BG));

    const QString badge = index.data(LowStockItemModel::BADGE_ROLE).toString();
    // Has to match the wording of low_stock_badge exactly; any other text gets the warning
    // colours.
    const bool out = badge == QStringLiteral("Out of Stock");
    // Leaves 10 pixels free on the right. In an item 252 wide right() is 251, so the badge's last
    // pixel is 251 - 10 = 241; the + 1 makes up for right() being inside the item.
    const QRect badge_rect(item.right() - 10 - View::BADGE_WIDTH + 1, item.top() + (View::ITEM_HEIGHT - View::BADGE_HEIGHT) / 2,
                           View::BADGE_WIDTH, View::BADGE_HEIGHT);
    QPainterPath badge_path;
    badge_path.addRoundedRect(QRectF(badge_rect), 6, 6);
    painter->fillPath(badge_path, theme::color(out ? theme::DANGER_BG_ALT : theme::WARNING_BG));
    painter->setFont(style::font(10, true));
    painter->setPen(theme::color(out ? theme::DANGER : theme::WARNING));
    painter->drawText(badge_rect, Qt::AlignCenter, badge);

    const int text_left = item.left() + 12;
    // The name may run up to 8 pixels before the badge and is shortened beyond that.
    const int text_width = badge_rect.left() - 8 - text_left;
    const QFont name_font = style::font(12, true);
    const QFont note_font = style::font(11);
    const int name_height = QFontMetrics(name_font).height();
    const int note_height = QFontMetrics(note_font).height();
    // Centres the two lines as one block, by the real heights of their fonts.
    const int top = item.top() + (View::ITEM_HEIGHT - name_height - note_height) / 2;
    // The font has to be set before the name is shortened, because painter->fontMetrics() measures
    // with the current one.
    painter->setFont(name_font);
    painter->setPen(theme::color(theme::TEXT));
    painter->drawText(QRect(text_left, top, text_width, name_height), Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, text_width));
    painter->setFont(note_font);
    painter->setPen(theme::color(theme::TEXT_MUTED));
    painter->drawText(QRect(text_left, top + name_height, text_width, note_height), Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(LowStockItemModel::QUANTITY_ROLE).toString());
    painter->restore();
}

// ---- the recent sales ----

QWidget* make_recent_sales_headings(QWidget* parent) {
    // The order is that of RecentSaleRow::WIDTHS and of the texts each row collects; a column has
    // to be moved in all three together.
    static const char* const HEADINGS[] = {"SALE ID", "PRODUCT", "CATEGORY", "QTY", "TOTAL", "TIME (LOCAL)"};
    QFrame* bar = widgets::make_panel(QStringLiteral("recent_headings"), theme::TABLE_HDR, 8, parent);
    bar->setFixedHeight(38);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(RecentSaleRow::MARGIN, 0, RecentSaleRow::MARGIN, 0);
    row->setSpacing(RecentSaleRow::SPACING);
    for (int i = 0; i < 6; ++i) {
        QLabel* label = widgets::make_label(QString::fromLatin1(HEADINGS[i]), style::font(11, true), theme::TEXT, bar);
        // The limits are the ones cell_rects clamps to, which keeps the heading above its column
        // at any width.
        if (i == PRODUCT_COLUMN) {
            label->setMinimumWidth(PRODUCT_MIN_WIDTH);
            label->setMaximumWidth(RecentSaleRow::WIDTHS[i]);
            row->addWidget(label, 1);
        } else {
            label->setFixedWidth(RecentSaleRow::WIDTHS[i]);
            row->addWidget(label);
        }
    }
    // Takes the room left over once the product column has reached its full width, so the headings
    // stay to the left like the cells.
    row->addStretch(0);
    return bar;
}

std::array<QRect, RecentSaleRow::COLUMNS> RecentSaleRow::cell_rects(int width, int height) {
    // The headings' box layout, worked out: fixed columns, and the product
    // column taking what they leave, between PRODUCT_MIN_WIDTH and its width.
    int fixed = 0;
    for (int i = 0; i < COLUMNS; ++i) {
        fixed += i == PRODUCT_COLUMN ? 0 : WIDTHS[i];
    }
    // What remains for the product column after margins, the other columns and the spacing between
    // them. A room of 40 is raised to 70, and the cells then run past the given width. A width of
    // 0 thus yields the narrowest layout, which the constructor uses for its minimum width.
    const int room = width - 2 * MARGIN - fixed - (COLUMNS - 1) * SPACING;
    const int product = std::clamp(room, PRODUCT_MIN_WIDTH, WIDTHS[PRODUCT_COLUMN]);
    std::array<QRect, COLUMNS> rects;
    int x = MARGIN;
    for (int i = 0; i < COLUMNS; ++i) {
        const int w = i == PRODUCT_COLUMN ? product : WIDTHS[i];
        rects[static_cast<std::size_t>(i)] = QRect(x, 0, w, height);
        // Goes on by the width actually given, so the columns after the product move with it.
        x += w + SPACING;
    }
    return rects;
}

// Even positions take one pair of idle and hover colours and odd ones the other, which gives the
// rows their stripes.
RecentSaleRow::RecentSaleRow(const dq::RecentSaleLine& line, int position, std::function<void(const dq::RecentSaleLine&)> open,
                             QWidget* parent)
    : QFrame(parent), line_(line), open_(std::move(open)),
      idle_(position % 2 == 0 ? theme::CARD : theme::PANEL),
      hover_(position % 2 == 0 ? theme::ROW_HOVER : theme::ROW_SELECT_ALT) {
    setObjectName(QStringLiteral("recent_row_%1").arg(position));
    setFixedHeight(ROW_HEIGHT);
    // As wide as its columns at their narrowest, as a laid-out row would be.
    setMinimumWidth(cell_rects(0, ROW_HEIGHT)[COLUMNS - 1].right() + 1 + MARGIN);
    setFont(style::font(12));
    // In the order of the columns. A missing name is shown as "Unknown", and a missing or empty
    // category and a missing total as "-". The texts are made once here, so painting formats
    // nothing.
    texts_ = QStringList{
        QStringLiteral("#%1").arg(line.id),
        line.product_name ? qs(*line.product_name) : QStringLiteral("Unknown"),
        line.category && !line.category->empty() ? qs(*line.category) : QStringLiteral("-"),
        QString::number(line.quantity_sold),
        line.total_price ? qs(core::currency::format_price(*line.total_price)) : QStringLiteral("-"),
        qs(core::time_utils::format_local_datetime(line.sold_at)),
    };
    // The row filters its own events, and only when it can be opened. That is why eventFilter may
    // call open_ without testing it, and why other rows do not light up.
    if (open_) {
        setCursor(Qt::PointingHandCursor);
        installEventFilter(this);
    }
}

QStringList RecentSaleRow::texts() const {
    return texts_;
}

QRect RecentSaleRow::cell_rect(int column) const {
    // The column is not checked, so it has to lie between 0 and COLUMNS - 1.
    return cell_rects(width(), height())[static_cast<std::size_t>(column)];
}

void RecentSaleRow::set_hovered(bool hovered) {
    hovered_ = hovered;
    update();
}

// Painted rather than styled: a style sheet would restyle every cell of the
// row on each hover.
//
// The cells are drawn by the row too, as a label each would draw them: six
// labels a row cost the Dashboard's first paint their making and a second
// measuring of every text.
void RecentSaleRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), ROW_RADIUS, ROW_RADIUS);
    painter.fillPath(path, theme::color(hovered_ ? hover_ : idle_));
    // Only the rounded corners need smoothing.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(theme::color(theme::TEXT_NAV));
    // Worked out from the current size on each paint, so a resized row needs no handler of its
    // own.
    const auto rects = cell_rects(width(), height());
    for (int i = 0; i < COLUMNS; ++i) {
        const QRect& cell = rects[static_cast<std::size_t>(i)];
        const QString& text = texts_[i];
        // The one column that gives way shortens its text with "…".
        const QString shown = i == PRODUCT_COLUMN ? fontMetrics().elidedText(text, Qt::ElideRight, cell.width()) : text;
        painter.save();
        painter.setClipRect(cell); // a label never draws outside its own area
        painter.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter, shown);
        painter.restore();
    }
}

bool RecentSaleRow::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Enter:
        set_hovered(true);
        break;
    case QEvent::Leave:
        // A Leave can arrive while the pointer is still over the row; the highlight goes only once
        // the pointer is really outside.
        if (!QRect(mapToGlobal(QPoint(0, 0)), size()).contains(QCursor::pos())) {
            set_hovered(false);
        }
        break;
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            // Nothing of the row is touched after the call, and returning true ends the event
            // here. Double-clicks with other buttons go on to the base class.
            open_(line_);
            return true;
        }
        break;
    default:
        break;
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace tallyrook::ui
