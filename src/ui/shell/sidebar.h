#pragma once

#include <functional>
#include <map>
#include <vector>

#include <QString>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QFrame;

namespace tallyrook::ui {

// The fixed-width navigation column at the main window's left edge: brand,
// one button per section, version footer. A click highlights the button and
// hands the section name to on_navigate.
class Sidebar : public QWidget {
    Q_OBJECT
public:
    static constexpr int SIDEBAR_WIDTH = 220;
    static constexpr int NAV_BUTTON_HEIGHT = 44;

    struct NavItem {
        const char* label; // also the section name
        const char* icon;
    };
    static const std::vector<NavItem>& nav_items();

    Sidebar(QWidget* parent, std::function<void(const QString&)> on_navigate);

    // Highlights the section's button without navigating; a name without a
    // button changes nothing.
    void set_active_section(const QString& section_name);
    QString active_section() const { return active_section_; }
    QAbstractButton* button(const QString& section_name) const;

private:
    void set_active(const QString& name);
    void restyle();

    std::function<void(const QString&)> on_navigate_;
    std::map<QString, QAbstractButton*> buttons_;
    QString active_section_ = QStringLiteral("Dashboard");
    QLabel* brand_icon_ = nullptr;
    bool brand_is_drawn_ = false;
    QLabel* brand_name_ = nullptr;
    QLabel* brand_subtitle_ = nullptr;
    QFrame* separator_ = nullptr;
    QLabel* caption_ = nullptr;
    QLabel* footer_ = nullptr;
};

} // namespace tallyrook::ui
