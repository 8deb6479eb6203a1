#pragma once

// The moment a window program has shown its first picture, for measuring how
// long the program takes to start: with TALLYROOK_EXIT_AFTER_FIRST_PAINT set,
// once the window's first paint is over the program writes the line
// "first paint" to its standard output and quits. Otherwise nothing happens.
// Header only, so that a bare Qt program can be started and timed the same way.

#include <cstdio>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

namespace tallyrook::ui {

inline constexpr const char* FIRST_PAINT_VARIABLE = "TALLYROOK_EXIT_AFTER_FIRST_PAINT";
inline constexpr const char* FIRST_PAINT_LINE = "first paint";

class FirstPaintProbe : public QObject {
public:
    explicit FirstPaintProbe(QWidget* window) : QObject(window), window_(window) {
        QCoreApplication::instance()->installEventFilter(this);
    }

    // Installs the probe on the window when the variable is set.
    static void install_if_asked(QWidget* window) {
        if (!qEnvironmentVariableIsEmpty(FIRST_PAINT_VARIABLE)) {
            new FirstPaintProbe(window);
        }
    }

protected:
    // Watched application-wide: a window whose area its opaque children cover
    // is never painted itself, only they are.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            const auto* widget = qobject_cast<QWidget*>(watched);
            if (widget != nullptr && widget->window() == window_) {
                seen_ = true;
                // The rest of the window is painted, and the picture handed
                // to the screen, in the same pass, before the queue runs on.
                QTimer::singleShot(0, this, [] {
                    std::printf("%s\n", FIRST_PAINT_LINE);
                    std::fflush(stdout);
                    QCoreApplication::quit();
                });
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* window_;
    bool seen_ = false;
};

} // namespace tallyrook::ui
