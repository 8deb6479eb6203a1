#pragma once

#include <QWidget>

class QLabel;

namespace tallyrook::ui {

// The main window: one content area that shows one section at a time.
class App : public QWidget {
    Q_OBJECT
public:
    explicit App(QWidget* parent = nullptr);

    // Size and position for a screen of sw x sh pixels: at most 1400 x 800,
    // at most 90 % x 88 % of the screen, centred.
    struct Geometry {
        int w, h, min_w, min_h, x, y;
        bool operator==(const Geometry&) const = default;
    };
    static Geometry geometry_for_screen(int sw, int sh);

    QString current_section() const { return current_section_; }
    void show_section(const QString& section_name);

private:
    void place_on_screen();

    QWidget* content_area_ = nullptr;
    QWidget* current_panel_ = nullptr;
    QString current_section_;
};

} // namespace tallyrook::ui
