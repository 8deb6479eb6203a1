#pragma once

#include <QFrame>
#include <QPointer>
#include <QString>

#include "records/dashboard_queries.h"
#include "shell/page.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace tallyrook::ui {

class ClickableStatCard;
class LowStockListView;
namespace widgets {
class RoundedEntry;
}

// The start page: the day's figures on four cards, the newest sales lines
// beside the low-stock products, a product search, the notifications and the
// quick actions, nearly all of them shortcuts to other pages. It reads its
// figures once, when it is built.
class Dashboard : public Page {
    Q_OBJECT
public:
    static constexpr int RECENT_LIMIT = 6;
    static constexpr int PANEL_WIDTH = 290;
    static constexpr int PANEL_RIGHT_GAP = 16;
    static constexpr int PANEL_TOP = 74;

    // Without on_navigate nothing on the page is clickable.
    explicit Dashboard(QWidget* parent, Navigate on_navigate = {});
    ~Dashboard() override;

    // Starts reading what a Dashboard shows on a thread of its own, for the
    // program's start: a large shop's figures are then read while Qt starts
    // and the window is made. The next Dashboard built takes that reading in
    // place of its own.
    static void read_ahead();

    const core::dashboard_queries::DashboardStats& stats() const { return stats_; }

    // The notifications: the open panel, nullptr while closed.
    QFrame* notification_panel() const { return panel_.data(); }
    void toggle_notifications();
    void close_notifications();

    // Enter in the search box or its button.
    void submit_search();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* build_header();
    QLayout* build_cards();
    QWidget* build_recent_sales(const std::vector<core::dashboard_queries::RecentSaleLine>& lines);
    QWidget* build_low_stock(std::vector<core::dashboard_queries::LowStockItem> items);
    QWidget* build_quick_actions();
    void open_notifications();
    void place_panel();
    void update_search_look();
    void open_sale(const core::dashboard_queries::RecentSaleLine& line);
    // Navigation runs once the event that asked for it is over: it deletes
    // this page, and with it the widget still handling that event.
    void go(const QString& section, const NavigateOptions& options = {});
    std::function<void()> go_to(const QString& section, const NavigateOptions& options = {});

    Navigate navigate_;
    core::dashboard_queries::DashboardStats stats_;
    long long low_stock_threshold_ = 0;
    widgets::RoundedEntry* search_entry_ = nullptr;
    QLabel* search_status_ = nullptr;
    QPushButton* bell_ = nullptr;
    QPointer<QFrame> panel_;
};

} // namespace tallyrook::ui
