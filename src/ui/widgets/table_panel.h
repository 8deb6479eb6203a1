#pragma once

#include <optional>
#include <vector>

#include <QFont>
#include <QFrame>
#include <QMargins>
#include <QString>

#include "shell/theme.h"
#include "widgets/row_table.h"

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTimer;

namespace tallyrook::ui::widgets {

struct TablePanelOptions {
    // Object names of the panel and of its table (tests and style sheets find them by these).
    QString panel_name = QStringLiteral("table_panel");
    QString table_name = QStringLiteral("table");
    // Absent: no title row at all (title, count and the row's buttons).
    std::optional<QString> title;
    QString initial_count = QStringLiteral("0 items");
    // Absent: no search row. Otherwise the entry's placeholder; the search is
    // reported search_delay_ms after the last key.
    std::optional<QString> search_placeholder;
    int search_delay_ms = 250;
    // The picture above the empty state's texts.
    const char* empty_icon = "box";
    theme::Pair empty_icon_color = theme::TEXT_MUTED;

    TableLook look = default_look();
    int header_height = 38;
    QFont header_font;     // default: 11 bold
    QColor header_text;    // default: TEXT_MUTED
    int header_radius = 8;

    // A rounded PANEL frame with these margins, or a bare area without margins.
    bool framed = true;
    int radius = 14;
    QMargins margins{12, 16, 12, 14};
    int spacing = 10;
};

// The texts the empty state shows.
struct EmptyState {
    QString title;
    QString subtitle;
};

// A list of a page: a title with the count ("12,345 products"), the page's own
// buttons beside them, an optional debounced search, the column header bar,
// the table and its empty state. The page owns the model and decides what the
// search means; the panel shows.
class TablePanel : public QFrame {
    Q_OBJECT
public:
    TablePanel(std::vector<Column> columns, TablePanelOptions options, QWidget* parent);

    RowTableView* table() const { return table_; }
    HeaderBar* header() const { return header_; }
    QLabel* title_label() const { return title_; }
    QLabel* count_label() const { return count_; }
    QLineEdit* search_entry() const { return search_; }
    // The title row's right end: the page adds its buttons here, left to right.
    QHBoxLayout* buttons() const { return buttons_; }
    QWidget* empty_state() const { return empty_; }

    void set_model(QAbstractItemModel* model);
    void set_title(const QString& title);
    // "{count} {noun}", see count_text.
    void set_count(long long count, const QString& singular, const QString& plural = QString());

    // The search as typed so far (reported or not).
    QString search_term() const;
    // Puts the term into the entry and cancels a pending report, without reporting it.
    void set_search_term(const QString& term);
    bool search_pending() const;

    // After the model was filled: the table when it has rows, else the empty
    // state with these texts. The selection goes and the table is back at the top.
    void show_rows_or(const EmptyState& empty);
    bool showing_empty() const;

    // Highlights the row at once and scrolls to it once the page has been
    // laid out (a freshly built page has no height yet).
    void select_and_scroll(int row);
    static constexpr int SCROLL_DELAY_MS = 80;

Q_SIGNALS:
    // The search to apply: search_delay_ms after typing stops, or at once when cleared.
    void search_changed(const QString& term);
    void row_clicked(int row);
    void action_clicked(int row, int column);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build_title_row(const TablePanelOptions& options);
    void build_search_row(const TablePanelOptions& options);
    void build_empty_state(const char* icon, const theme::Pair& color);
    void clear_search();

    QLabel* title_ = nullptr;
    QLabel* count_ = nullptr;
    QHBoxLayout* buttons_ = nullptr;
    QLineEdit* search_ = nullptr;
    QTimer* search_timer_ = nullptr;
    HeaderBar* header_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    RowTableView* table_ = nullptr;
    QWidget* empty_ = nullptr;
    QLabel* empty_title_ = nullptr;
    QLabel* empty_subtitle_ = nullptr;
};

} // namespace tallyrook::ui::widgets
