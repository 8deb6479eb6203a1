/*
 * Lists text rows in a small window next to a line edit and reports the row the user picks. Rows
 * come from callbacks: show_rows hands them to the model, which calls them again whenever the view
 * asks for a row, and then the window is placed, gets its first row selected and is shown. One
 * event filter watches both the entry (arrow keys, focus, geometry) and the list's viewport
 * (clicks, wheel). Keyboard, pointer and owner change the selection through set_current_row, and
 * the view itself holds that selection.
 */
#include "widgets/suggestion_popup.h"

#include <algorithm>
#include <cmath>

#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "shell/style.h"
#include "shell/theme.h"

namespace tallyrook::ui::widgets {

LazyListModel::LazyListModel(QObject* parent) : QAbstractListModel(parent) {}

// The callbacks are kept until the next set, so whatever they capture must live that long. The
// reset makes an attached view drop its current index and selection, which belong to the old rows.
void LazyListModel::set(int count, TextOf text_of, TextOf tail_of) {
    beginResetModel();
    count_ = count;
    text_of_ = std::move(text_of);
    tail_of_ = std::move(tail_of);
    endResetModel();
}

int LazyListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: a valid parent asks for the children of a row, and there are none.
    return parent.isValid() ? 0 : count_;
}

QVariant LazyListModel::data(const QModelIndex& index, int role) const {
    // Calling an empty std::function throws, so a model without text_of_ answers with nothing.
    if (!index.isValid() || index.row() >= count_ || !text_of_) {
        return {};
    }
    if (role == TAIL_ROLE) {
        return tail_of_ ? tail_of_(index.row()) : QString();
    }
    if (role != Qt::DisplayRole) {
        return {};
    }
    // Nothing is cached: the callbacks run for each request. The tail has to be the exact end of
    // this text, since elide_before_tail cuts it off by length.
    return tail_of_ ? text_of_(index.row()) + tail_of_(index.row()) : text_of_(index.row());
}

namespace {

// The list's own text margins, with room to spare.
constexpr int TEXT_MARGIN = 8;

QString elide_before_tail(const QString& text, const QString& tail, const QFontMetrics& metrics, int width) {
    const QString head = text.left(text.size() - tail.size());
    // For a width of 200 and a tail 60 wide, 200 - 16 - 60 leaves 124 pixels for the head. A tail
    // wider than the list makes this negative, hence the floor of 0 below.
    const int room = width - 2 * TEXT_MARGIN - metrics.horizontalAdvance(tail);
    return metrics.elidedText(head, Qt::ElideRight, std::max(room, 0)) + tail;
}

// Paints a row as the list would, with its text cut before the tail when it
// is too long, so the tail stays whole.
class TailKeepingDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        // The base class has to run first: it fills in the text and font metrics used below.
        QStyledItemDelegate::initStyleOption(option, index);
        const QString tail = index.data(LazyListModel::TAIL_ROLE).toString();
        if (tail.isEmpty()) {
            return;
        }
        option->text = elide_before_tail(option->text, tail, option->fontMetrics, option->rect.width());
    }
};

} // namespace

// The entry is the parent, so the popup is destroyed with it, while the window flags still make it
// a window of its own.
SuggestionPopup::SuggestionPopup(QLineEdit* entry, int max_rows, int row_height)
    : QFrame(entry, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      entry_(entry), list_(new QListView(this)), model_(new LazyListModel(this)), hide_timer_(new QTimer(this)),
      max_rows_(max_rows), row_height_(row_height) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QStringLiteral("suggestion_popup"));
    const auto hex = [](const theme::Pair& p) { return theme::color(p).name(QColor::HexRgb); };
    // The three-argument arg() fills %1 to %3 at once. Each later arg() fills the lowest marker
    // left, so the row height must come before the accent colour.
    setStyleSheet(QStringLiteral("#suggestion_popup { background: %1; border: 1px solid %2; }"
                                 "QListView { background: %1; color: %3; border: none; outline: none; }"
                                 "QListView::item { height: %4px; }"
                                 "QListView::item:selected { background: %5; color: white; }")
                      .arg(hex(theme::PANEL), hex(theme::BORDER), hex(theme::TEXT_NAV))
                      .arg(row_height)
                      .arg(hex(theme::ACCENT)));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(list_);
    list_->setModel(model_);
    list_->setItemDelegate(new TailKeepingDelegate(list_));
    list_->setFont(style::font(11));
    list_->setFocusPolicy(Qt::NoFocus);
    // Lets the view measure one row for all, instead of asking the callbacks for the text of every
    // row in a long list.
    list_->setUniformItemSizes(true);
    // The popup's height is rows × row height: the list's own minimum (about
    // three rows) must not hold a one-row popup open wider than that.
    list_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    // Without tracking, the view emits entered only while a mouse button is held, and the
    // selection would not follow the pointer.
    list_->setMouseTracking(true);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Makes the scroll bar count in rows, which the wheel handling in eventFilter relies on.
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Mouse and wheel events reach the viewport, not the list view around it.
    list_->viewport()->installEventFilter(this);
    connect(list_, &QListView::entered, this, [this](const QModelIndex& index) { set_current_row(index.row()); });

    hide_timer_->setSingleShot(true);
    hide_timer_->setInterval(HIDE_DELAY_MS);
    connect(hide_timer_, &QTimer::timeout, this, &SuggestionPopup::hide_popup);
    entry->installEventFilter(this);
}

SuggestionPopup::~SuggestionPopup() = default;

void SuggestionPopup::show_rows(int count, LazyListModel::TextOf text_of, LazyListModel::TextOf tail_of) {
    // A hide still pending from a lost focus must not close the rows about to be shown.
    hide_timer_->stop();
    // Done before the test for 0, so that an empty result also empties the model and
    // accept_current has nothing left to report.
    model_->set(count, std::move(text_of), std::move(tail_of));
    if (count == 0) {
        hide_popup();
        return;
    }
    // Needs the new count in the model, as the height depends on it.
    place();
    set_current_row(0);
    if (!isVisible()) {
        show();
        raise();
    }
}

void SuggestionPopup::show_rows(const QStringList& rows) {
    // The lambda holds its own copy of the list because the model calls it long after this
    // returns. QStringList shares its data, so the copy is cheap.
    show_rows(static_cast<int>(rows.size()), [rows](int row) { return rows.at(row); });
}

void SuggestionPopup::hide_popup() {
    hide_timer_->stop();
    hide();
}

bool SuggestionPopup::is_shown() const {
    return isVisible();
}

int SuggestionPopup::count() const {
    return model_->rowCount();
}

int SuggestionPopup::current_row() const {
    const QModelIndex index = list_->currentIndex();
    // clearSelection leaves the current index where it was, so a valid index alone does not mean
    // that a row is selected.
    return index.isValid() && list_->selectionModel()->isSelected(index) ? index.row() : -1;
}

QString SuggestionPopup::row_text(int row) const {
    return model_->data(model_->index(row), Qt::DisplayRole).toString();
}

// Repeats the delegate's calculation with the list's font and viewport width. A row out of range
// gives an empty text.
QString SuggestionPopup::shown_text(int row) const {
    const QModelIndex index = model_->index(row);
    const QString text = index.data(Qt::DisplayRole).toString();
    const QString tail = index.data(LazyListModel::TAIL_ROLE).toString();
    const QFontMetrics metrics(list_->font());
    const int width = list_->viewport()->width();
    return tail.isEmpty() ? metrics.elidedText(text, Qt::ElideRight, width - 2 * TEXT_MARGIN)
                          : elide_before_tail(text, tail, metrics, width);
}

void SuggestionPopup::set_current_row(int row) {
    // A row out of range, such as -1, is the way to deselect.
    if (row < 0 || row >= count()) {
        list_->clearSelection();
        return;
    }
    const QModelIndex index = model_->index(row);
    list_->setCurrentIndex(index);
    list_->scrollTo(index);
}

void SuggestionPopup::move_down() {
    const int current = current_row();
    // With 5 rows, row 4 stays at 4. In an empty list, row 0 is out of range and set_current_row
    // just clears the selection.
    set_current_row(current < 0 ? 0 : std::min(current + 1, count() - 1));
}

void SuggestionPopup::move_up() {
    const int current = current_row();
    set_current_row(current < 0 ? count() - 1 : std::max(current - 1, 0));
}

void SuggestionPopup::accept_current() {
    if (count() == 0) {
        return;
    }
    const int row = current_row();
    Q_EMIT accepted(row < 0 ? 0 : row);
}

void SuggestionPopup::place() {
    // The QPointer turns null once the entry is destroyed.
    if (entry_ == nullptr) {
        return;
    }
    const int visible = std::min(count(), max_rows_);
    // With 12 rows, a limit of 8 and rows 28 high, this is 8 * 28 + 4 = 228. The layout margins
    // take 2 of the 4 extra pixels.
    const int height = visible * row_height_ + 4;
    const int width = entry_->width();
    QPoint origin = entry_->mapToGlobal(QPoint(0, entry_->height() + 2));
    if (const QScreen* screen = entry_->screen(); screen != nullptr) {
        const QRect room = screen->availableGeometry();
        // QRect::bottom() is the last row of pixels inside, so the edge is one further. On a
        // screen ending at 1080, an entry at y 1000 and 30 high puts the popup at 1032; 1032 + 228
        // is too far, so it moves up to 1000 - 2 - 228 = 770.
        if (origin.y() + height > room.bottom() + 1) {
            const int above = entry_->mapToGlobal(QPoint(0, 0)).y() - 2 - height;
            // Above the entry when it fits there, else as low as the screen allows.
            origin.setY(above >= room.top() ? above : std::max(room.top(), room.bottom() + 1 - height));
        }
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // does not allow. A popup wider than the screen starts at its left edge.
        origin.setX(std::clamp(origin.x(), room.left(), std::max(room.left(), room.right() + 1 - width)));
    }
    setGeometry(origin.x(), origin.y(), width, height);
}

bool SuggestionPopup::eventFilter(QObject* watched, QEvent* event) {
    if (watched == entry_) {
        switch (event->type()) {
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (is_shown() && (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up)) {
                key->key() == Qt::Key_Down ? move_down() : move_up();
                // Returning true keeps the key from the entry. While the popup is hidden, the
                // arrows go to the entry as usual.
                return true;
            }
            break;
        }
        case QEvent::FocusOut:
            if (is_shown()) {
                hide_timer_->start();
            }
            break;
        case QEvent::FocusIn:
            hide_timer_->stop();
            break;
        case QEvent::Move:
        case QEvent::Resize:
            // The popup is a separate window, so it does not follow the entry by itself.
            if (is_shown()) {
                place();
            }
            break;
        default:
            break;
        }
        return false;
    }
    if (watched == list_->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const QModelIndex index = list_->indexAt(mouse->position().toPoint());
            if (index.isValid()) {
                set_current_row(index.row());
                Q_EMIT accepted(index.row());
            }
            // The press ends here even when it hits no row, so the view's own press handling never
            // runs.
            return true;
        }
        if (event->type() == QEvent::Wheel) {
            auto* wheel = static_cast<QWheelEvent*>(event);
            // −(delta ÷ 120) rows, rounding down, as the classic toolkits do.
            const int rows = static_cast<int>(std::floor(-wheel->angleDelta().y() / 120.0));
            // A delta of 120 gives -1 (one row up), -180 gives floor(1.5) = 1 and 180 gives
            // floor(-1.5) = -2. The bar limits the result to its range.
            QScrollBar* bar = list_->verticalScrollBar();
            bar->setValue(bar->value() + rows);
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace tallyrook::ui::widgets
