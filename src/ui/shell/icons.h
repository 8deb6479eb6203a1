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
    // Draws one mode's render; called at most once per mode.
    using Render = std::function<QPixmap(const QColor&)>;

    // Each mode is drawn when first asked for (on the GUI thread, like every
    // pixmap): a window in one mode never pays for the other's renders.
    // Equal colours share one render.
    ThemedIcon(Render render, QColor light, QColor dark, int size);
    const QPixmap& light() const;
    const QPixmap& dark() const;
    // The render for the appearance mode in force.
    const QPixmap& pixmap() const;
    int size() const { return size_; }

private:
    Render render_;
    QColor light_colour_;
    QColor dark_colour_;
    mutable std::optional<QPixmap> light_;
    mutable std::optional<QPixmap> dark_;
    int size_;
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

// The names of the set, in table order.
const std::vector<std::string_view>& names();
bool has(std::string_view name);

// Stroke width in canvas pixels (the canvas being size x 8 pixels wide).
int stroke_width(int size);

// One render at size x size device pixels, straight from the geometry, not cached.
QImage render(std::string_view name, int size, const QColor& color);

} // namespace tallyrook::ui::icons
