#pragma once

#include <optional>
#include <vector>

#include <QFont>
#include <QFrame>
#include <QString>
#include <QStyledItemDelegate>
#include <QTableView>

#include "shell/theme.h"

// Long tables of the pages: a QTableView over the page's own model, painted
// row by row as rounded, striped cards (hover, selection with an accent
// strip), so a table of 100,000 rows costs no more to show than one of 100.
namespace tallyrook::ui::widgets {

struct Column {
    QString header;
    // In pixels; 0 makes the column take the remaining width.
    int width = 0;
    // The narrowest the column gives way to, eliding its text, when the
    // table is narrower than all its columns; 0: it keeps its width. The
    // columns that give way share the cut in proportion to their room above
    // the narrowest; the table scrolls sideways only past all of them.
    int min_width = 0;
};

// A whole-row background (QColor) that replaces the stripes, e.g. error rows.
inline constexpr int ROW_BACKGROUND_ROLE = Qt::UserRole + 100;
// On a cell: the name of an icon drawn at the cell's right; clicking it emits
// action_clicked instead of selecting the row.
inline constexpr int ACTION_ICON_ROLE = Qt::UserRole + 101;
// A QColor for a strip at the row's left edge, shown whether or not the row
// is selected (read from the row's first column).
inline constexpr int ROW_STRIP_ROLE = Qt::UserRole + 103;

struct TableLook {
    int row_height = 34;
    int row_gap = 2;
    int radius = 8;
    // Between columns.
    int spacing = 8;
    // Text inset at the row's left edge (the accent strip sits inside it).
    int padding = 12;
    QFont font;
    bool selectable = true;
    bool hover = true;
    bool accent_strip = true;
    int action_icon_size = 15;
};

TableLook default_look();

class RowTableView;

// The narrowest a column that takes the remaining width gets: room for an
// action icon. A table narrower than its columns scrolls sideways instead.
inline constexpr int MIN_STRETCH_WIDTH = 40;

// The column header bar above a table; headers start where the table's cells do.
class HeaderBar : public QFrame {
    Q_OBJECT
public:
    HeaderBar(const std::vector<Column>& columns, const TableLook& look, QWidget* parent, int height = 38,
              const QFont& font = QFont(), const QColor& text = QColor(), const theme::Pair& background = theme::TABLE_HDR,
              int radius = 8);

    // Keeps the headers over their cells, as wide as they are, while the
    // table scrolls sideways or its columns give way.
    void follow(RowTableView* table);
    // The header labels, in column order.
    QList<QWidget*> labels() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    void match_sections(const RowTableView* table);

    QWidget* strip_;
    int offset_ = 0;
};

class RowTableView : public QTableView {
    Q_OBJECT
public:
    RowTableView(std::vector<Column> columns, TableLook look, QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;

    const TableLook& look() const { return look_; }
    const std::vector<Column>& columns() const { return columns_; }

    std::optional<int> selected_row() const { return selected_; }
    // Highlights the row (or nothing for absent) without emitting row_clicked.
    void select_row(std::optional<int> row);
    int hovered_row() const { return hovered_; }
    bool is_action_hovered(int row, int column) const { return hovered_action_ == std::make_pair(row, column); }

    // Scrolls so that the fraction max(0, row ÷ rows − 0.05) of the content lies above the view.
    void scroll_to_fraction_of(int row);

    // The width each column gets at the view's current size, without the gap after it.
    std::vector<int> column_widths() const;

    // Test seam: the viewport point in the middle of a cell, and where its action icon sits.
    QPoint cell_center(int row, int column) const;
    QPoint action_center(int row, int column) const;

Q_SIGNALS:
    // The columns got their widths (the view was resized or given a model).
    void columns_laid_out();
    void row_clicked(int row);
    void action_clicked(int row, int column);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void apply_widths();
    void set_hover(int row, std::pair<int, int> action);
    QRect action_rect(int row, int column) const;
    bool hits_action(const QPoint& pos, int* row, int* column) const;

    std::vector<Column> columns_;
    TableLook look_;
    std::optional<int> selected_;
    int hovered_ = -1;
    std::pair<int, int> hovered_action_{-1, -1};
};

// Paints one cell's part of the row card; installed by RowTableView.
class RowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit RowDelegate(RowTableView* view);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    RowTableView* view_;
};

} // namespace tallyrook::ui::widgets
