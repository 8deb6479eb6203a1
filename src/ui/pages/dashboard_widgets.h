#pragma once

#include <array>
#include <functional>
#include <vector>

#include <QAbstractListModel>
#include <QFont>
#include <QFrame>
#include <QListView>
#include <QString>
#include <QStyledItemDelegate>

#include "records/dashboard_queries.h"
#include "shell/icons.h"
#include "shell/theme.h"

class QEnterEvent;
class QLabel;
class QMouseEvent;

// The parts the Dashboard is built from: its figure cards, the titles of its
// panels, the low-stock list and the rows of the recent sales.
namespace tallyrook::ui {

// A title in 15 bold with an optional muted subtitle 10 px to its right.
class SectionHeader : public QWidget {
    Q_OBJECT
public:
    SectionHeader(QWidget* parent, const QString& title, const QString& subtitle = QString());

    QLabel* title_label() const { return title_; }
    // nullptr when there is no subtitle.
    QLabel* subtitle_label() const { return subtitle_; }

private:
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
};

// The largest pixel size, from the font's own down to min_px, at which the
// text is at most width pixels wide; min_px when even that is too wide.
int fitting_pixel_size(const QFont& font, const QString& text, int width, int min_px);

// One figure of the Dashboard: an accent stripe, an icon, the value, its
// title and a green or red chip. With a command the whole card is one button:
// a press anywhere on it counts, and the command runs only when the button is
// released over the card, so dragging off the card cancels the click.
//
// The card draws its parts itself rather than holding a widget for each: the
// Dashboard is the program's first page, and four cards of six widgets and
// three style sheets each were a tenth of its building.
class ClickableStatCard : public QWidget {
    Q_OBJECT
public:
    enum class Look { Idle, Hover, Pressed };
    enum class Part { Stripe, Icon, Value, Title, Chip };

    ClickableStatCard(QWidget* parent, const char* icon, const QString& title, const QString& value,
                      const QString& trend, bool trend_up = true, std::function<void()> command = {},
                      const theme::Pair& accent_color = theme::ACCENT);

    // The card's icon, in its accent colour.
    static icons::IconPtr icon(const char* name, const theme::Pair& accent_color);

    Look look() const { return look_; }
    bool trend_up() const { return trend_up_; }
    const QString& value_text() const { return value_; }
    const QString& title_text() const { return title_; }
    // The trend text as shown, padded by two spaces on each side.
    const QString& chip_text() const { return chip_; }
    // Where a part is drawn at the card's present size. The value takes the
    // width the icon leaves and is drawn smaller when it would not fit; the
    // chip is as wide as its text, at most the card's inner width, and
    // shortens the text with "…" inside its padding when it must.
    QRect part_rect(Part part) const;

    // Whether a screen position lies on the card: left and top edges in,
    // right and bottom edges out; a card that is not on screen has no area.
    bool covers(const QPoint& global) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void set_look(Look look);

    std::function<void()> command_;
    bool trend_up_;
    theme::Pair accent_;
    icons::IconPtr icon_;
    QString title_;
    QString value_;
    QString chip_;
    QFont value_font_;
    QFont title_font_;
    QFont chip_font_;
    // Each text's size as a one-line label gives it.
    int value_height_ = 0;
    int title_height_ = 0;
    int chip_width_ = 0;
    Look look_ = Look::Idle;
    // The value's font at the width it was last fitted to.
    mutable QFont fitted_font_;
    mutable int fitted_width_ = -1;
};

// The low-stock items of the Dashboard, all of them, read a page at a time as
// the list scrolls: thousands of products cost the first page at construction.
class LowStockItemModel : public QAbstractListModel {
public:
    enum Role { QUANTITY_ROLE = Qt::UserRole + 1, PRODUCT_ID_ROLE, BADGE_ROLE };
    static constexpr long long PAGE_SIZE = 60;

    // `first` is the first page read with `threshold`; a shorter page means there is no more.
    LowStockItemModel(long long threshold, std::vector<core::dashboard_queries::LowStockItem> first,
                      QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // Display: the name; QUANTITY_ROLE: "{quantity} left"; BADGE_ROLE: "Out of Stock" or "Low".
    QVariant data(const QModelIndex& index, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    const core::dashboard_queries::LowStockItem& item(int row) const { return items_.at(static_cast<std::size_t>(row)); }

private:
    long long threshold_;
    std::vector<core::dashboard_queries::LowStockItem> items_;
    bool complete_;
};

// "Out of Stock" for 0 or less, otherwise "Low".
QString low_stock_badge(long long quantity);

// The list of the low-stock panel: rounded items with the name, what is left
// and a badge; with a command, a click on an item reports its row and the
// pointer turns into a hand.
class LowStockListView : public QListView {
    Q_OBJECT
public:
    static constexpr int ITEM_HEIGHT = 50;
    static constexpr int ITEM_GAP = 4;
    static constexpr int BADGE_WIDTH = 86;
    static constexpr int BADGE_HEIGHT = 24;

    LowStockListView(LowStockItemModel* model, bool clickable, QWidget* parent);

    // Test seam: the viewport point in the middle of an item.
    QPoint item_center(int row) const;

Q_SIGNALS:
    void item_clicked(int row);
};

class LowStockDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit LowStockDelegate(QObject* parent) : QStyledItemDelegate(parent) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// One line of the recent sales: six cells on a rounded row whose colours
// alternate with its position. With an opener it takes a hand cursor, hover
// colours and a double-click that opens the line.
class RecentSaleRow : public QFrame {
    Q_OBJECT
public:
    // Column widths, left to right; the product column gives way first when
    // the row is narrower than all of them.
    static constexpr int COLUMNS = 6;
    static constexpr int WIDTHS[COLUMNS] = {72, 160, 100, 44, 88, 130};
    static constexpr int SPACING = 8;
    static constexpr int MARGIN = 10; // left and right

    RecentSaleRow(const core::dashboard_queries::RecentSaleLine& line, int position,
                  std::function<void(const core::dashboard_queries::RecentSaleLine&)> open, QWidget* parent);

    // The cells' texts, left to right.
    QStringList texts() const;
    // Where a cell's text is drawn, in the row.
    QRect cell_rect(int column) const;
    // The cells of a row width x height, the columns of the headings.
    static std::array<QRect, COLUMNS> cell_rects(int width, int height);
    bool hovered() const { return hovered_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void set_hovered(bool hovered);

    core::dashboard_queries::RecentSaleLine line_;
    std::function<void(const core::dashboard_queries::RecentSaleLine&)> open_;
    theme::Pair idle_;
    theme::Pair hover_;
    bool hovered_ = false;
    QStringList texts_;
};

// The column headings over the recent sales rows.
QWidget* make_recent_sales_headings(QWidget* parent);

} // namespace tallyrook::ui
