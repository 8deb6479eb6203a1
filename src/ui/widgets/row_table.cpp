/*
 * Draws long tables as rows of rounded cards and keeps a separate header bar lined up with them.
 * RowTableView turns the column descriptions and the viewport width into pixel widths, sizes its
 * hidden header's sections by them and emits columns_laid_out; a HeaderBar following the table
 * then copies those widths and slides with the horizontal scrollbar. Mouse events update the
 * selected row, hovered row and hovered icon and request a repaint, in which RowDelegate reads
 * that state from the view and the cell's content from the model's roles. View and delegate each
 * work out where the icon sits, so the two calculations must agree.
 */
#include "widgets/row_table.h"

#include <algorithm>
#include <cmath>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolTip>

#include "shell/icons.h"
#include "shell/style.h"

namespace tallyrook::ui::widgets {

namespace {

constexpr int STRIP_WIDTH = 3;

// What a section adds to its column's width: the gap to the next column;
// the first also carries the row's left inset.
int section_extra(const TableLook& look, std::size_t i) {
    // With the default look the first section is 8 + 12 = 20 pixels wider than its column and the
    // others 8. RowDelegate::paint takes the same amounts off again before it places the text.
    return look.spacing + (i == 0 ? look.padding : 0);
}

// The starting width of a column without a fixed one. The gap is taken off because section_extra
// adds it back: with a spacing of 8 the floor is 32, which makes a section of 40.
int narrowest_stretch(const Column& column, const TableLook& look) {
    return std::max(column.min_width, MIN_STRETCH_WIDTH - look.spacing);
}

// The dynamic property that keeps a label's whole header, since the label's own text may be an
// elided copy.
constexpr char FULL_TEXT[] = "full_text";

} // namespace

TableLook default_look() {
    TableLook look;
    look.font = style::font(11);
    return look;
}

HeaderBar::HeaderBar(const std::vector<Column>& columns, const TableLook& look, QWidget* parent, int height,
                     const QFont& font, const QColor& text, const theme::Pair& background, int radius)
    : QFrame(parent), strip_(new QWidget(this)) {
    // The name has to be set before the next statement, which passes objectName() to the style
    // sheet.
    setObjectName(QStringLiteral("table_header"));
    setStyleSheet(style::frame_style(objectName(), theme::color(background), radius));
    setFixedHeight(height);
    // The labels sit on a strip of their own that slides with the table's
    // sideways scroll and never squeezes the gaps between them.
    strip_->setObjectName(QStringLiteral("table_header_strip"));
    auto* row = new QHBoxLayout(strip_);
    row->setContentsMargins(look.padding, 0, 0, 0);
    row->setSpacing(look.spacing);
    // A default-constructed font, like an invalid text colour below, means that the caller left
    // the choice to the bar.
    const QFont header_font = font == QFont() ? style::font(11, true) : font;
    const QColor colour = text.isValid() ? text : theme::color(theme::TEXT_MUTED);
    for (const Column& column : columns) {
        auto* label = new QLabel(column.header, strip_);
        label->setProperty(FULL_TEXT, column.header);
        label->setFont(header_font);
        style::set_text_color(label, colour);
        if (column.width > 0) {
            label->setFixedWidth(column.width);
            row->addWidget(label);
        } else {
            label->setMinimumWidth(MIN_STRETCH_WIDTH - look.spacing);
            row->addWidget(label, 1);
        }
    }
    // Without a stretching column the fixed labels would be spread over the strip; the spacer
    // keeps them packed at the left.
    if (std::none_of(columns.begin(), columns.end(), [](const Column& c) { return c.width == 0; })) {
        row->addStretch(1);
    }
    place();
}

void HeaderBar::follow(RowTableView* table) {
    // The offset is stored as well as applied, because a later resize or a new set of widths calls
    // place() again and must keep the scrolled position.
    connect(table->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        offset_ = value;
        place();
    });
    connect(table, &RowTableView::columns_laid_out, this, [this, table] { match_sections(table); });
    // Every label now takes its column's width; room to spare lies after the last.
    auto* row = static_cast<QHBoxLayout*>(strip_->layout());
    // The constructor has already added a spacer at the end if no column stretches; a second one
    // is not needed.
    if (row->count() == 0 || row->itemAt(row->count() - 1)->spacerItem() == nullptr) {
        row->addStretch(1);
    }
    // Catches up with a table that already has its model. Without a model this does nothing, and
    // the labels are matched when setModel emits columns_laid_out.
    match_sections(table);
}

void HeaderBar::match_sections(const RowTableView* table) {
    if (table->model() == nullptr) {
        return;
    }
    const std::vector<int> widths = table->column_widths();
    const QList<QWidget*> all = labels();
    // Pairs label i with width i and stops at the shorter list, as the model may have fewer
    // columns than the bar has labels.
    for (int i = 0; i < all.size() && static_cast<std::size_t>(i) < widths.size(); ++i) {
        auto* label = static_cast<QLabel*>(all[i]);
        label->setFixedWidth(widths[static_cast<std::size_t>(i)]);
        // Eliding starts from the stored header each time; starting from the shown text would keep
        // the dots after the column grew wide again.
        const QString full = label->property(FULL_TEXT).toString();
        label->setText(label->fontMetrics().elidedText(full, Qt::ElideRight, label->width()));
    }
    place();
}

// Labels were created as direct children of the strip in column order, and match_sections relies
// on that order.
QList<QWidget*> HeaderBar::labels() const {
    QList<QWidget*> out;
    for (QLabel* label : strip_->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        out << label;
    }
    return out;
}

void HeaderBar::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    place();
}

// Shifts the strip left by the scroll offset and widens it by as much, so it still reaches the
// bar's right edge: a bar of 600 scrolled by 100 gets a strip from -100 that is 700 wide. The
// minimum size hint keeps the labels from being squeezed when they need more than that.
void HeaderBar::place() {
    const int width = std::max(this->width() + offset_, strip_->minimumSizeHint().width());
    strip_->setGeometry(-offset_, 0, width, height());
}

RowTableView::RowTableView(std::vector<Column> columns, TableLook look, QWidget* parent)
    : QTableView(parent), columns_(std::move(columns)), look_(std::move(look)) {
    if (look_.font == QFont()) {
        look_.font = style::font(11);
    }
    setItemDelegate(new RowDelegate(this));
    setShowGrid(false);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Hovering needs move events while no button is pressed.
    setMouseTracking(true);
    setWordWrap(false);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // A fixed row height keeps the view from measuring rows: scrolling and
    // resetting cost the same at 100 rows and at 100,000.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    // The gap is part of the section: 34 + 2 gives rows 36 pixels apart, and the delegate leaves
    // the last 2 unpainted.
    verticalHeader()->setDefaultSectionSize(look_.row_height + look_.row_gap);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTableView { background: transparent; border: none; }"));
    verticalScrollBar()->setSingleStep(look_.row_height / 2);
    // Where both scrollbars show, the panel shows through between them.
    auto* corner = new QWidget(this);
    corner->setAttribute(Qt::WA_TranslucentBackground);
    corner->setAutoFillBackground(false);
    setCornerWidget(corner);
}

// The base class goes first so that the widths are worked out for the new model. Selection and
// hover are plain row numbers of the old model, so they are dropped.
void RowTableView::setModel(QAbstractItemModel* model) {
    QTableView::setModel(model);
    selected_.reset();
    hovered_ = -1;
    hovered_action_ = {-1, -1};
    apply_widths();
}

// Works in three steps: take each column's declared width or its floor, cut the columns that may
// give way if the total is too wide, or hand out what is left over. Take widths 200 (narrowest
// 100), 100 (narrowest 50) and 80 (fixed) with the default look: with the extras they need 416. A
// viewport of 366 leaves an excess of 50 against a room of 150, so the first two lose 33 and 16,
// the missing pixel comes off the first, and the result is 166, 84 and 80.
std::vector<int> RowTableView::column_widths() const {
    // Limited to the columns that both the description and the model have, so apply_widths never
    // addresses a header section that does not exist.
    const std::size_t count =
        model() == nullptr ? 0 : std::min(columns_.size(), static_cast<std::size_t>(model()->columnCount()));
    std::vector<int> widths(count);
    int total = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const Column& column = columns_[i];
        widths[i] = column.width > 0 ? column.width : narrowest_stretch(column, look_);
        total += widths[i] + section_extra(look_, i);
    }
    int excess = total - viewport()->width();
    if (excess > 0) {
        // The columns that may give way share the cut in proportion to the
        // room each has above its narrowest, so the widest (the name) gives
        // the most and none is squeezed to nothing while another has room.
        long long room = 0;
        for (std::size_t i = 0; i < count; ++i) {
            // A stretching column has width 0 and adds no room here: it already starts at its
            // narrowest.
            room += std::max(0, columns_[i].min_width > 0 ? columns_[i].width - columns_[i].min_width : 0);
        }
        // When the excess is larger than the room, the rest stays uncut and the table scrolls
        // sideways.
        const long long cut = std::min<long long>(excess, room);
        long long given = 0;
        for (std::size_t i = 0; i < count && room > 0; ++i) {
            const int spare = std::max(0, columns_[i].min_width > 0 ? columns_[i].width - columns_[i].min_width : 0);
            // Rounds down, so the shares never add up to more than the cut. The product is
            // computed in long long, as cut is one.
            const int share = static_cast<int>(cut * spare / room);
            widths[i] -= share;
            given += share;
        }
        // What rounding left over comes off the first columns with room, a pixel each.
        for (std::size_t i = 0; i < count && given < cut; ++i) {
            if (columns_[i].min_width > 0 && widths[i] > columns_[i].min_width) {
                --widths[i];
                ++given;
            }
        }
        excess -= static_cast<int>(cut);
    }
    if (excess < 0 && count > 0) {
        // The room left goes to the stretching columns, or else to the last.
        std::vector<std::size_t> takers;
        for (std::size_t i = 0; i < count; ++i) {
            if (columns_[i].width == 0) {
                takers.push_back(i);
            }
        }
        if (takers.empty()) {
            // With fixed columns only, the last one grows past its declared width so that the
            // sections fill the viewport.
            takers.push_back(count - 1);
        }
        const int room = -excess;
        const int share = room / static_cast<int>(takers.size());
        for (std::size_t k = 0; k < takers.size(); ++k) {
            // The division's remainder goes to the last taker: 101 pixels over two columns become
            // 50 and 51.
            widths[takers[k]] += share + (k + 1 == takers.size() ? room % static_cast<int>(takers.size()) : 0);
        }
    }
    return widths;
}

void RowTableView::apply_widths() {
    if (model() == nullptr) {
        return;
    }
    // Every width is worked out here rather than left to the header's
    // stretching, so that columns can give way in a narrow window before the
    // table scrolls sideways, and the header bar can match them exactly.
    auto* header = horizontalHeader();
    header->setStretchLastSection(false);
    // Lets sections become as narrow as computed; a larger minimum in the header would override
    // the widths and part them from the header bar's.
    header->setMinimumSectionSize(1);
    const std::vector<int> widths = column_widths();
    for (std::size_t i = 0; i < widths.size(); ++i) {
        header->setSectionResizeMode(static_cast<int>(i), QHeaderView::Fixed);
        header->resizeSection(static_cast<int>(i), widths[i] + section_extra(look_, i));
    }
    // Emitted after the sections are resized; a following HeaderBar reads column_widths() again in
    // response.
    Q_EMIT columns_laid_out();
}

void RowTableView::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    apply_widths();
}

// A row outside the model, such as -1, or any row while there is no model, clears the selection.
void RowTableView::select_row(std::optional<int> row) {
    if (row && (model() == nullptr || *row < 0 || *row >= model()->rowCount())) {
        row.reset();
    }
    selected_ = row;
    viewport()->update();
}

// With 100 rows of 36 pixels the content is 3600 high; row 50 gives 0.5 - 0.05 = 0.45 and scrolls
// to 1620, which puts the row 180 pixels below the top. Rows in the first twentieth scroll to the
// very top.
void RowTableView::scroll_to_fraction_of(int row) {
    if (model() == nullptr || model()->rowCount() == 0) {
        return;
    }
    const int rows = model()->rowCount();
    const double fraction = std::max(0.0, static_cast<double>(row) / rows - 0.05);
    QScrollBar* bar = verticalScrollBar();
    // Scrolling is per pixel, so the scrollbar's range plus one page is the height of the whole
    // content.
    const int content = bar->maximum() + bar->pageStep();
    bar->setValue(std::clamp(static_cast<int>(std::lround(fraction * content)), 0, bar->maximum()));
}

QPoint RowTableView::cell_center(int row, int column) const {
    return visualRect(model()->index(row, column)).center();
}

// Centres on the card's height and not the cell's, which includes the gap below. QRect::right() is
// the last pixel inside, hence the + 1: in a cell ending at 99, a 15 pixel icon covers 75 to 89.
// RowDelegate::paint repeats this arithmetic, so change both together.
QRect RowTableView::action_rect(int row, int column) const {
    const QRect cell = visualRect(model()->index(row, column));
    const int size = look_.action_icon_size;
    const int right = cell.right() - 10;
    const int top = cell.top() + (look_.row_height - size) / 2;
    return QRect(right - size + 1, top, size, size);
}

QPoint RowTableView::action_center(int row, int column) const {
    return action_rect(row, column).center();
}

// Writes row and column only on a hit; callers set them to -1 beforehand and so can tell a miss.
bool RowTableView::hits_action(const QPoint& pos, int* row, int* column) const {
    const QModelIndex index = indexAt(pos);
    if (!index.isValid() || index.data(ACTION_ICON_ROLE).toString().isEmpty()) {
        return false;
    }
    // A little slack around the glyph so the hit area is comfortable.
    if (!action_rect(index.row(), index.column()).adjusted(-4, -4, 4, 4).contains(pos)) {
        return false;
    }
    *row = index.row();
    *column = index.column();
    return true;
}

void RowTableView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || model() == nullptr) {
        QTableView::mousePressEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    int row = -1;
    int column = -1;
    // Comes before the selectable check, so icons work in tables whose rows cannot be selected,
    // and a click on one leaves the selection as it was.
    if (hits_action(pos, &row, &column)) {
        Q_EMIT action_clicked(row, column);
        return;
    }
    const QModelIndex index = indexAt(pos);
    if (!index.isValid() || !look_.selectable) {
        return;
    }
    // Stored before the signal, so a slot that asks for selected_row() gets the clicked row.
    selected_ = index.row();
    viewport()->update();
    Q_EMIT row_clicked(index.row());
}

void RowTableView::set_hover(int row, std::pair<int, int> action) {
    // Mouse moves arrive far more often than the hovered row or icon changes; without this each
    // one would repaint the viewport.
    if (row == hovered_ && action == hovered_action_) {
        return;
    }
    hovered_ = row;
    hovered_action_ = action;
    viewport()->setCursor(action.first >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    viewport()->update();
}

void RowTableView::mouseMoveEvent(QMouseEvent* event) {
    QTableView::mouseMoveEvent(event);
    if (model() == nullptr) {
        return;
    }
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    int row = -1;
    int column = -1;
    const bool on_action = hits_action(pos, &row, &column);
    // Turning hover off in the look suppresses only the row highlight; the icon still gets its
    // colour and the pointing hand.
    set_hover(look_.hover && index.isValid() ? index.row() : -1,
              on_action ? std::make_pair(row, column) : std::make_pair(-1, -1));
}

void RowTableView::leaveEvent(QEvent* event) {
    QTableView::leaveEvent(event);
    set_hover(-1, {-1, -1});
}

bool RowTableView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Leave) {
        set_hover(-1, {-1, -1});
    }
    if (event->type() == QEvent::Resize) {
        // The rows' scrollbar coming or going narrows or widens the viewport
        // without resizing the view: the columns are laid out again for it.
        const bool handled = QTableView::viewportEvent(event);
        // Runs after the base class has handled the resize.
        apply_widths();
        return handled;
    }
    if (event->type() == QEvent::ToolTip && model() != nullptr) {
        auto* help = static_cast<QHelpEvent*>(event);
        int row = -1;
        int column = -1;
        // The model may offer a tooltip for the whole cell; testing the icon's area shows it only
        // over the icon. Elsewhere the event is consumed here, so the base class shows none.
        if (hits_action(help->pos(), &row, &column)) {
            const QString tip = model()->index(row, column).data(Qt::ToolTipRole).toString();
            if (!tip.isEmpty()) {
                QToolTip::showText(help->globalPos(), tip, viewport());
                return true;
            }
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QTableView::viewportEvent(event);
}

RowDelegate::RowDelegate(RowTableView* view) : QStyledItemDelegate(view), view_(view) {}

QSize RowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const TableLook& look = view_->look();
    const auto& columns = view_->columns();
    // A model column beyond the described ones gets width 0 instead of reading past the end of the
    // list.
    const int w = static_cast<std::size_t>(index.column()) < columns.size() ? columns[index.column()].width : 0;
    return {w, look.row_height + look.row_gap};
}

void RowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const TableLook& look = view_->look();
    const int row = index.row();
    const bool selected = view_->selected_row() == row;
    // Selection wins over hover, which wins over the model's own background, which wins over the
    // stripes.
    const bool hovered = !selected && view_->hovered_row() == row;

    QColor background;
    if (selected) {
        background = theme::color(theme::ROW_SELECT);
    } else if (hovered) {
        background = theme::color(theme::ROW_HOVER);
    } else if (const QVariant v = index.data(ROW_BACKGROUND_ROLE); v.isValid()) {
        background = v.value<QColor>();
    } else {
        background = theme::color(row % 2 == 0 ? theme::ROW_ODD : theme::ROW_EVEN);
    }

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setClipRect(option.rect);
    // Each cell paints its slice of the whole row's card, so the corners are
    // rounded once for the row and not for every cell.
    // The card spans the whole content, which is wider than the view when the
    // table is scrolled sideways.
    const int content_width = std::max(view_->viewport()->width(), view_->horizontalHeader()->length());
    // In viewport coordinates the card starts left of the view once the table is scrolled. Its
    // height omits the row gap, so the panel shows between rows.
    const QRect card(-view_->horizontalScrollBar()->value(), option.rect.top(), content_width, look.row_height);
    // Only the cells at the card's two ends show its rounded corners; a cell
    // in between is a plain rectangle, far cheaper to fill than the path.
    if (option.rect.left() >= card.left() + look.radius && option.rect.right() <= card.right() - look.radius) {
        painter->fillRect(option.rect.intersected(card), background);
    } else {
        // The path covers the whole card; the clip set above keeps this cell's slice of it.
        QPainterPath path;
        path.addRoundedRect(QRectF(card), look.radius, look.radius);
        painter->fillPath(path, background);
    }
    if (index.column() == 0) {
        const QVariant own = index.data(ROW_STRIP_ROLE);
        // A strip colour from the model is shown on unselected rows too and replaces the accent
        // colour on a selected one.
        if (own.isValid() || (selected && look.accent_strip)) {
            QPainterPath strip;
            strip.addRoundedRect(QRectF(card.left(), card.top(), STRIP_WIDTH, card.height()), 1.5, 1.5);
            painter->fillPath(strip, own.isValid() ? own.value<QColor>() : theme::color(theme::ACCENT));
        }
    }

    // Undoes section_extra: a first column of 200 has a section of 220, and taking off the spacing
    // of 8 and the padding of 12 leaves 200 for the text, just under its header label.
    QRect text_rect(option.rect.left(), card.top(), option.rect.width() - look.spacing, look.row_height);
    if (index.column() == 0) {
        text_rect.setLeft(text_rect.left() + look.padding);
    }
    const QString action = index.data(ACTION_ICON_ROLE).toString();
    if (!action.isEmpty()) {
        const bool hot = view_->is_action_hovered(row, index.column());
        const auto icon = icons::load(action.toStdString(), look.action_icon_size,
                                      hot ? theme::DANGER : theme::TEXT_MUTED);
        const QRect r(option.rect.right() - 10 - look.action_icon_size + 1,
                      card.top() + (look.row_height - look.action_icon_size) / 2, look.action_icon_size,
                      look.action_icon_size);
        painter->drawPixmap(r, icon->pixmap());
        // Ends the text 4 pixels before the icon, so a long text is elided instead of running
        // under it.
        text_rect.setRight(r.left() - 4);
    }
    const QString text = index.data(Qt::DisplayRole).toString();
    if (!text.isEmpty()) {
        const QVariant fg = index.data(Qt::ForegroundRole);
        painter->setPen(fg.isValid() ? fg.value<QColor>() : theme::color(theme::TEXT));
        const QVariant f = index.data(Qt::FontRole);
        painter->setFont(f.isValid() ? f.value<QFont>() : look.font);
        const QString shown = painter->fontMetrics().elidedText(text, Qt::ElideRight, text_rect.width());
        const QVariant align = index.data(Qt::TextAlignmentRole);
        // Drops the vertical bits, since the text is centred vertically in any case; without a
        // horizontal flag it goes to the left.
        const int horizontal = align.isValid() ? (align.toInt() & static_cast<int>(Qt::AlignHorizontal_Mask)) : 0;
        painter->drawText(text_rect, (horizontal != 0 ? horizontal : static_cast<int>(Qt::AlignLeft)) | Qt::AlignVCenter | Qt::TextSingleLine,
                          shown);
    }
    painter->restore();
}

} // namespace tallyrook::ui::widgets
