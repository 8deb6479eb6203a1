#include "shell/main_window.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "storage/app_info.h"
#include "storage/applog.h"

namespace tallyrook::ui {

namespace {
constexpr int WINDOW_WIDTH = 1400;
constexpr int WINDOW_HEIGHT = 800;
} // namespace

App::App(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QString::fromUtf8(core::PRODUCT_NAME));
    setObjectName("App");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    content_area_ = new QWidget(this);
    content_area_->setObjectName("content_area");
    layout->addWidget(content_area_);
    new QVBoxLayout(content_area_);
    place_on_screen();
    show_section("Dashboard");
}

App::Geometry App::geometry_for_screen(int sw, int sh) {
    Geometry g{};
    g.w = std::min(WINDOW_WIDTH, static_cast<int>(sw * 0.9));
    g.h = std::min(WINDOW_HEIGHT, static_cast<int>(sh * 0.88));
    g.min_w = std::min(1200, g.w);
    g.min_h = std::min(750, g.h);
    g.x = std::max(0, (sw - g.w) / 2);
    g.y = std::max(0, (sh - g.h) / 2);
    return g;
}

void App::place_on_screen() {
    QScreen* screen = QGuiApplication::primaryScreen();
    const QSize size = screen ? screen->size() : QSize(1366, 768);
    const Geometry g = geometry_for_screen(size.width(), size.height());
    setMinimumSize(g.min_w, g.min_h);
    setGeometry(g.x, g.y, g.w, g.h);
    core::applog::info("main", "[App] screen=" + std::to_string(size.width()) + "x" + std::to_string(size.height()) +
                                   " window=" + std::to_string(g.w) + "x" + std::to_string(g.h) + " pos=+" +
                                   std::to_string(g.x) + "+" + std::to_string(g.y));
}

void App::show_section(const QString& section_name) {
    delete current_panel_;
    auto* page = new QWidget(content_area_);
    page->setObjectName("placeholder_" + section_name);
    auto* layout = new QVBoxLayout(page);
    auto* title = new QLabel(section_name, page);
    title->setObjectName("section_title");
    QFont font = title->font();
    font.setPixelSize(32);
    font.setBold(true);
    title->setFont(font);
    title->setAlignment(Qt::AlignCenter);
    auto* note = new QLabel(QStringLiteral("This section is under construction.\nCome back soon!"), page);
    note->setAlignment(Qt::AlignCenter);
    layout->addStretch();
    layout->addWidget(title);
    layout->addWidget(note);
    layout->addStretch();
    content_area_->layout()->addWidget(page);
    current_panel_ = page;
    current_section_ = section_name;
}

} // namespace tallyrook::ui
