#pragma once

#include <vector>

#include <QFrame>
#include <QString>

#include "shell/theme.h"
#include "widgets/row_table.h"

class QAbstractItemModel;
class QLabel;
class QStackedWidget;

// Pieces the Reports and Inventory history pages share: the figure card and
// a table with its heading row that shows one muted line when it is empty.
namespace tallyrook::ui::report_widgets {

// Fixed colours of these two pages, the same in both modes: the inventory
// history's change types and its export buttons.
inline constexpr theme::Pair TYPE_SALE{"#3b82f6", "#3b82f6"};
inline constexpr theme::Pair TYPE_IMPORT{"#22c55e", "#22c55e"};
inline constexpr theme::Pair TYPE_ADJUSTMENT{"#f59e0b", "#f59e0b"};
inline constexpr theme::Pair TYPE_CREATED{"#14b8a6", "#14b8a6"};
inline constexpr theme::Pair TYPE_DELETED{"#ef4444", "#ef4444"};
inline constexpr theme::Pair TYPE_RESTORE{"#8b5cf6", "#8b5cf6"};
inline constexpr theme::Pair TYPE_VOID{"#dc2626", "#dc2626"};
inline constexpr theme::Pair TYPE_OTHER{"#8892a4", "#8892a4"};
inline constexpr theme::Pair EXPORT_CSV{"#22863a", "#22863a"};
inline constexpr theme::Pair EXPORT_CSV_HOVER{"#1a6e2e", "#1a6e2e"};
inline constexpr theme::Pair EXPORT_PDF{"#dc4e2e", "#dc4e2e"};
inline constexpr theme::Pair EXPORT_PDF_HOVER{"#c0432a", "#c0432a"};

// A rounded card with a 3 px stripe in its accent along the top, a large
// value ("-" until set) and a caption under it.
struct StatCard {
    QFrame* frame = nullptr;
    QLabel* value = nullptr;
    QLabel* caption = nullptr;
};
StatCard make_stat_card(const QString& object_name, const QString& caption, const theme::Pair& accent,
                        const theme::Pair& background, int radius, QWidget* parent);
void set_value(const StatCard& card, const QString& text, const theme::Pair& color = theme::TEXT);

struct ListTableLook {
    widgets::TableLook rows;
    int header_height = 34;
    int header_radius = 0;
    // 0: the body takes the height it is given.
    int body_height = 0;
    int empty_height = 40;
    // Columns whose heading is right-aligned (over right-aligned cells).
    std::vector<int> right_headings;
};

// The heading row over a table of rows; with no rows, one line of text in a
// 40 px row in place of the table.
class ListTable : public QWidget {
    Q_OBJECT
public:
    ListTable(std::vector<widgets::Column> columns, ListTableLook look, const QString& empty_text, QWidget* parent);

    widgets::RowTableView* table() const { return table_; }
    widgets::HeaderBar* header() const { return header_; }
    QLabel* empty_label() const { return empty_; }

    void set_model(QAbstractItemModel* model);
    // The rows when the model has any, else the empty line.
    void show_rows_or_empty();
    bool showing_empty() const;

private:
    widgets::HeaderBar* header_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    widgets::RowTableView* table_ = nullptr;
    QLabel* empty_ = nullptr;
};

} // namespace tallyrook::ui::report_widgets
