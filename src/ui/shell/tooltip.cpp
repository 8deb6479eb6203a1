/*
 * Shows a small hint window below a control once the pointer has stayed on it for the delay. An
 * event filter on the control starts a single-shot timer on entry, and its timeout builds the
 * window. Leaving, pressing or hiding the control cancels a pending hint and closes a shown one
 * through the same call.
 */
#include "shell/tooltip.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include "shell/style.h"
#include "shell/theme.h"

namespace tallyrook::ui {

namespace {

constexpr int FONT_PX = 10;
constexpr int RADIUS = 6;

} // namespace

Tooltip::Tooltip(QWidget* widget, const QString& text) : QObject(widget), widget_(widget), text_(text) {
    setObjectName(QStringLiteral("tooltip"));
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    timer_->setInterval(DELAY_MS);
    connect(timer_, &QTimer::timeout, this, &Tooltip::show_tip);
    // An event filter adds to the control's own handlers instead of replacing them.
    widget->installEventFilter(this);
}

Tooltip::~Tooltip() {
    // The hint window has no parent, so it has to be closed here rather than be deleted along with
    // the control.
    hide_tip();
}

bool Tooltip::is_pending() const {
    return timer_->isActive();
}

bool Tooltip::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget_) {
        switch (event->type()) {
        case QEvent::Enter:
            schedule();
            break;
        case QEvent::Leave:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Hide:
            hide_tip();
            break;
        default:
            break;
        }
    }
    // Passes on the base result, which is false, so the control still receives the events watched
    // here.
    return QObject::eventFilter(watched, event);
}

void Tooltip::schedule() {
    timer_->stop();
    timer_->start();
}

void Tooltip::show_tip() {
    // Keeps to one window at a time, and covers a control that was destroyed or hidden during the
    // wait.
    if (tip_ || !widget_ || !widget_->isVisible()) {
        return;
    }
    // A tool-tip window stays above the others, never takes focus, and lets
    // clicks pass through.
    auto* tip = new QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                         Qt::WindowDoesNotAcceptFocus);
    tip->setObjectName(QStringLiteral("tooltip_window"));
    // Lets what lies behind show through outside the frame's rounded corners.
    tip->setAttribute(Qt::WA_TranslucentBackground);
    tip->setAttribute(Qt::WA_ShowWithoutActivating);
    tip->setAttribute(Qt::WA_TransparentForMouseEvents);
    // close() thus also deletes the window, and tip_, a QPointer, clears itself when that happens.
    tip->setAttribute(Qt::WA_DeleteOnClose);
    tip->setFocusPolicy(Qt::NoFocus);
    auto* outer = new QHBoxLayout(tip);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QFrame(tip);
    frame->setObjectName(QStringLiteral("tooltip_frame"));
    frame->setStyleSheet(
        style::frame_style(frame->objectName(), theme::color(theme::CARD_ALT), RADIUS, theme::color(theme::BORDER), 1));
    outer->addWidget(frame);
    auto* inner = new QHBoxLayout(frame);
    inner->setContentsMargins(8, 3, 8, 3);
    // The text is read at this point, so set_text() affects the next hint, not one already
    // showing.
    auto* label = new QLabel(text_, frame);
    label->setObjectName(QStringLiteral("tooltip_text"));
    label->setFont(style::font(FONT_PX));
    style::set_text_color(label, theme::color(theme::TEXT));
    inner->addWidget(label);
    // For a control 24 pixels high this is (0, 30) in its own coordinates: its left edge, 6 pixels
    // below the bottom.
    const QPoint below = widget_->mapToGlobal(QPoint(OFFSET_X, widget_->height() + OFFSET_Y));
    tip->adjustSize();
    tip->move(below);
    tip->show();
    tip_ = tip;
}

void Tooltip::hide_tip() {
    timer_->stop();
    if (tip_) {
        tip_->close();
        // Cleared at once, since deletion on close is deferred to the event loop and tip() should
        // already return null.
        tip_ = nullptr;
    }
}

} // namespace tallyrook::ui
