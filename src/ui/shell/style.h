#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

class QPainter;
class QRectF;
class QStyle;
class QWidget;

// Fonts and the small style helpers every widget takes its look from, so the
// colours and radii of the interface are decided in one place.
namespace tallyrook::ui::style {

// "Segoe UI" on Windows, the system's Noto fonts elsewhere and for Bengali
// text. Elsewhere Segoe UI is not asked for at all: fontconfig answers a
// family it lacks with a slow search for a substitute, at every new font.
QStringList font_families();

// The interface font at a size in pixels.
QFont font(int pixel_size, bool bold = false);

// Registers the bundled font files and makes the family list the application
// font. Missing files are skipped: the system's fonts then stand in.
void install_fonts();

// The colours a flat push button takes beyond its background, hover and text
// colours: darker while pressed, a ring in the text colour with focus, faded
// while disabled. One rule for the buttons that draw themselves and for the
// style sheet below.
struct ButtonColours {
    QColor pressed;
    QColor focus_border;
    QColor disabled_fill;
    QColor disabled_text;
};
ButtonColours button_colours(const QColor& background, const QColor& hover, const QColor& text);

// Style sheet of a push button: background, hover and pressed colours, text
// colour, corner radius; keyboard focus shows as a ring in the text colour.
QString button_style(const QColor& background, const QColor& hover, const QColor& text, int radius);

// Fills a rounded rectangle, antialiased, and lays a border of border_width
// pixels over its edge when border_width is positive: a translucent border
// shows the fill through it, as a style sheet draws one.
void fill_rounded(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill,
                  const QColor& border = QColor(), int border_width = 0);

// Style sheet of a button drawn as an outline (border in `border`, hover fill).
QString outline_button_style(const QColor& border, const QColor& hover, const QColor& text, int radius);

// Style sheet for one framed widget, scoped to its object name so that it does
// not spread to the children: background, corner radius and an optional border.
QString frame_style(const QString& object_name, const QColor& background, int radius, const QColor& border = QColor(),
                    int border_width = 0);

// The program's style: `base` (which it takes over) with every scroll bar in
// the current mode's colours, a slim rounded handle that stands out from
// light and dark panels alike and no arrow buttons. The style draws them, so
// no scroll bar needs a style sheet; one that has its own keeps it.
QStyle* make_app_style(QStyle* base);

// The same look as a style sheet, for a scroll bar that a style sheet above it
// would otherwise reach.
QString scrollbar_style();

// Gives scrollbar_style() to every scroll bar that has no style sheet of its
// own but sits under a widget that has one, as it is first shown, and again
// whenever the appearance mode changes. Set on the bars themselves: an
// application-wide style sheet would make Qt restore widgets' old palettes
// over the new mode's on every change.
void theme_scrollbars();

// A plain square background drawn from the palette (no style sheet, so the
// children keep their own look).
void set_background(QWidget* widget, const QColor& background);

// Text colour of a label or any widget drawing text from its palette.
void set_text_color(QWidget* widget, const QColor& text);

} // namespace tallyrook::ui::style
