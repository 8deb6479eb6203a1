#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <QColor>
#include <QPixmap>

namespace tallyrook::ui::theme {
struct Pair;
}

// The interface icons, drawn from a few stroke primitives instead of emoji
// (whose pictures depend on the fonts of each system). Each icon is drawn at
// eight times its size and reduced with Lanczos-3 for smooth strokes, in the
// light and in the dark colour as each is first shown.
namespace tallyrook::ui::icons {

inline constexpr int DEFAULT_SIZE = 18;
inline constexpr int SUPERSAMPLING = 8;
inline constexpr double STROKE = 1.7; // in units of the 24-unit drawing space

// A light and a dark render of one icon, shown at size x size pixels.
class ThemedIcon {
public:
    // Draws one mode's picture in device pixels; may run on a worker thread.
    using Render = std::function<QImage(const QColor&)>;

    // Each mode is drawn when first asked for (on the GUI thread, like every
    // pixmap): a window in one mode never pays for the other's renders.
    // Equal colours share one render. ratio: device pixels per pixel.
    ThemedIcon(Render render, QColor light, QColor dark, int size, qreal ratio = 1.0);
    ~ThemedIcon();

    const QPixmap& light() const;
    const QPixmap& dark() const;
    // The render for the appearance mode in force.
    const QPixmap& pixmap() const;
    int size() const { return size_; }

private:
    friend void draw_ahead(const std::vector<std::shared_ptr<const ThemedIcon>>& icons);
    struct Ahead;

    QPixmap take(const QColor& colour) const;

    Render render_;
    QColor light_colour_;
    QColor dark_colour_;
    mutable std::optional<QPixmap> light_;
    mutable std::optional<QPixmap> dark_;
    // The render being drawn ahead, if any; shared with the worker drawing it.
    mutable std::shared_ptr<Ahead> ahead_;
    int size_;
    qreal ratio_;
};

using IconPtr = std::shared_ptr<const ThemedIcon>;

// The icon in the default colour (TEXT_NAV). Equal requests return the same
// object; renders live for the whole process. A name outside the set throws
// std::invalid_argument.
IconPtr load(std::string_view name, int size = DEFAULT_SIZE);
// In a palette pair.
IconPtr load(std::string_view name, int size, const theme::Pair& color);
// In one colour for both modes (white glyphs on coloured buttons).
IconPtr load(std::string_view name, int size, const QColor& color);
IconPtr load(std::string_view name, int size, const QColor& light, const QColor& dark);

// Starts drawing, in order on a worker thread, the render of the mode in
// force of each icon, for icons shown a little later (the sidebar's, painted
// with the window): the first pixmap() of each then takes its render, or
// draws it itself if the worker has not begun it yet.
void draw_ahead(const std::vector<IconPtr>& icons);

// The names of the set, in table order.
const std::vector<std::string_view>& names();
bool has(std::string_view name);

// Stroke width in canvas pixels (the canvas being size x 8 pixels wide).
int stroke_width(int size);

// One render at size x size device pixels, straight from the geometry, not cached.
QImage render(std::string_view name, int size, const QColor& color);

} // namespace tallyrook::ui::icons
