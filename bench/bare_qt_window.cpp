// The reference of the start-up benchmark: the smallest Qt Widgets program
// that opens a window, built and started exactly as the real program is, and
// reporting its first paint through the same probe.
#include <algorithm>

#include <QApplication>
#include <QScreen>
#include <QWidget>

#include "shell/first_paint_probe.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare Qt window"));
    const QSize screen = QGuiApplication::primaryScreen()->size();
    // The main window's size rule, so both programs paint the same area.
    window.resize(std::min(1400, static_cast<int>(screen.width() * 0.9)),
                  std::min(800, static_cast<int>(screen.height() * 0.88)));
    tallyrook::ui::FirstPaintProbe::install_if_asked(&window);
    window.show();
    return app.exec();
}
