#pragma once

#include <map>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "shell/page.h"

namespace tallyrook::ui {

class Sidebar;

// The main window: the sidebar on the left and a content area that shows
// exactly one page at a time. A section switch deletes the current page and
// constructs the next, so every page shows current data.
class App : public QWidget {
    Q_OBJECT
public:
    static constexpr int WINDOW_WIDTH = 1400;
    static constexpr int WINDOW_HEIGHT = 800;
    // Navigation hands a page its arguments this long after building it, so
    // its construction and layout are complete first.
    static constexpr int DELIVERY_DELAY_MS = 50;

    // Loads the settings and the saved appearance mode, builds the window and
    // shows the Dashboard. Errors escape: at start-up they are fatal.
    explicit App(QWidget* parent = nullptr);
    ~App() override;

    // Size and position for a screen of sw x sh pixels: at most 1400 x 800,
    // at most 90 % x 88 % of the screen, centred.
    struct Geometry {
        int w, h, min_w, min_h, x, y;
        bool operator==(const Geometry&) const = default;
    };
    static Geometry geometry_for_screen(int sw, int sh);

    QString current_section() const { return current_section_; }
    Page* current_page() const { return current_panel_.data(); }
    Sidebar* sidebar() const { return sidebar_; }
    QWidget* content_area() const { return content_area_; }

    // The section switch. When the current page holds unsaved work the user
    // is asked first; false when they chose to stay (nothing changed then).
    bool show_section(const QString& section_name, const QString& initial_filter = QStringLiteral("all"));

    // Opens a section on a page's behalf: the filter goes to the new page's
    // constructor, the other options to its apply_navigation 50 ms later.
    void navigate_to(const QString& section, const NavigateOptions& options = {});

    // After a change of appearance mode: recolours the window and rebuilds
    // the page of the highlighted section.
    void refresh_theme();

    // Replaces the section table's page for one section (tests, and pages
    // being tried out before they join the table).
    void set_page_factory(const QString& section, PageFactory factory);

private:
    void on_navigate(const QString& section_name);
    // The page's own discard question; true when the user chose to discard.
    bool ask_discard(const Page& page);
    // A page shows neutral results (an empty list) when the database was busy
    // or damaged; the shell then says why, once: in the log and a dialog.
    void report_database_trouble();
    void restyle();
    void place_on_screen();
    void install_window_icon();
    Page* build_page(const QString& section_name, const QString& initial_filter);

    Sidebar* sidebar_ = nullptr;
    QWidget* content_area_ = nullptr;
    QPointer<Page> current_panel_;
    QString current_section_;
    std::map<QString, PageFactory> factories_;
};

} // namespace tallyrook::ui
