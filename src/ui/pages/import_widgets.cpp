/*
 * Builds the look of the import dialog's own controls: style sheets filled from the palette, a
 * scrolling page and a drop-down that paints its own arrow. The palette is read when a sheet is
 * built or a ChoiceBox is constructed, so widgets made earlier keep their colours until they are
 * styled or made again. combo_style removes the style's arrow and ChoiceBox::paintEvent draws one
 * in the room left for it, so the two belong together.
 */
#include "pages/import_widgets.h"

#include <QFrame>
#include <QPainter>
#include <QPolygonF>
#include <QScrollArea>
#include <QScrollBar>

#include "shell/style.h"
#include "shell/theme.h"

namespace tallyrook::ui::import_widgets {

namespace {

QString css(const QColor& c) {
    return c.name(QColor::HexRgb);
}

} // namespace

QString scrollbar_style() {
    return QStringLiteral("QScrollBar:vertical { background: transparent; width: 12px; margin: 2px; }"
                          "QScrollBar::handle:vertical { background: %1; border-radius: 4px; min-height: 30px; }"
                          "QScrollBar::handle:vertical:hover { background: %2; }"
                          "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                          "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
        .arg(css(theme::color(theme::ACCENT)), css(theme::color(theme::ACCENT_BRIGHT_HOVER)));
}

QString combo_style() {
    return QStringLiteral("QComboBox { background-color: %1; color: %2; border: 1px solid %3; border-radius: 6px;"
                          " padding: 0 10px; }"
                          "QComboBox:focus, QComboBox:on { border-color: %4; }"
                          "QComboBox::drop-down { border: none; width: 30px; background: transparent; }"
                          "QComboBox::down-arrow { image: none; width: 0; height: 0; }"
                          "QComboBox QAbstractItemView { background-color: %5; color: %2; border: 1px solid %3;"
                          " selection-background-color: %4; selection-color: #ffffff; outline: none; }")
        .arg(css(theme::color(theme::INPUT)), css(theme::color(theme::TEXT)), css(theme::color(theme::BORDER)),
             css(theme::color(theme::ACCENT)), css(theme::color(theme::PANEL)));
}

// The indicator's 14 px content plus a 2 px border on both sides is 18 px across, so a radius of 9
// px makes it a circle; change the three together. When checked, the accent dot reaches 55 % of
// the gradient's radius and has faded into the input colour by 65 %.
QString radio_style() {
    const QString input = css(theme::color(theme::INPUT));
    const QString accent = css(theme::color(theme::ACCENT));
    return QStringLiteral("QRadioButton { color: %1; spacing: 10px; background: transparent; }"
                          "QRadioButton::indicator { width: 14px; height: 14px; border-radius: 9px;"
                          " border: 2px solid %2; background-color: %3; }"
                          "QRadioButton::indicator:hover { border-color: %4; }"
                          "QRadioButton::indicator:checked { border: 2px solid %4; background-color:"
                          " qradialgradient(cx:0.5, cy:0.5, radius:0.5, fx:0.5, fy:0.5,"
                          " stop:0 %4, stop:0.55 %4, stop:0.65 %3, stop:1 %3); }")
        .arg(css(theme::color(theme::TEXT)), css(theme::color(theme::BORDER)), input, accent);
}

std::pair<QScrollArea*, QWidget*> scrolling_page(const QString& name, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(name);
    scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the viewport's width. With the horizontal bar off, content whose minimum
    // width is larger is cut, not scrolled.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Set on the bar itself, because a sheet on the scroll area would also reach the widgets
    // inside the page.
    scroll->verticalScrollBar()->setStyleSheet(scrollbar_style());
    auto* body = new QWidget(scroll);
    style::set_background(body, theme::color(theme::APP_BG));
    scroll->setWidget(body);
    style::set_background(scroll->viewport(), theme::color(theme::APP_BG));
    // The body comes back without a layout; the caller installs one.
    return {scroll, body};
}

ChoiceBox::ChoiceBox(QWidget* parent) : QComboBox(parent), arrow_(theme::color(theme::TEXT_MUTED)) {}

void ChoiceBox::paintEvent(QPaintEvent* event) {
    QComboBox::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(arrow_, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF c(width() - 16.0, height() / 2.0);
    // In a box of 120 by 32 px the tip's centre c is (104, 16), so the arrow runs from (99.5, 14)
    // down to (104, 18.5) and up to (108.5, 14).
    p.drawPolyline(QPolygonF{{c.x() - 4.5, c.y() - 2.0}, {c.x(), c.y() + 2.5}, {c.x() + 4.5, c.y() - 2.0}});
}

} // namespace tallyrook::ui::import_widgets
