/*
 * Turns lists of strokes in a 24 x 24 space into antialiased pixmaps, one for each appearance
 * mode. load() finds or creates a cached ThemedIcon, which holds a closure over render() and draws
 * nothing yet. The first light() or dark() goes through take(), which runs that closure on the
 * calling thread or collects a picture begun by draw_ahead() on a pool thread. The two threads
 * share only an Ahead object, whose state, kept under its mutex, decides which of them draws.
 * Pixmaps are made in take(), so the worker deals in QImage alone.
 */
#include "shell/icons.h"

#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <tuple>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QThreadPool>

#include "documents/image.h"
#include "shell/theme.h"

namespace tallyrook::ui::icons {

namespace {

// Line and Poly differ only in that Poly joins its last point to its first. Dot is the one shape
// that is filled; the rest are outlines.
enum class Op { Line, Poly, Circle, RRect, Arc, Dot };

// Coordinates are in the 24 x 24 drawing space. Circle and dot: one centre and
// a radius `a`; rrect: two corners and a radius `a`; arc: the two corners of
// the ellipse's box and the angles `a` to `b` in degrees from 3 o'clock,
// growing clockwise.
struct Prim {
    Op op;
    std::vector<QPointF> pts;
    double a = 0;
    double b = 0;
};

Prim line(std::initializer_list<QPointF> pts) {
    return {Op::Line, pts};
}
Prim poly(std::initializer_list<QPointF> pts) {
    return {Op::Poly, pts};
}
Prim circle(QPointF c, double r) {
    return {Op::Circle, {c}, r};
}
Prim rrect(QPointF p1, QPointF p2, double r) {
    return {Op::RRect, {p1, p2}, r};
}
Prim arc(QPointF p1, QPointF p2, double start, double end) {
    return {Op::Arc, {p1, p2}, start, end};
}
Prim dot(QPointF c, double r) {
    return {Op::Dot, {c}, r};
}

using Table = std::vector<std::pair<std::string_view, std::vector<Prim>>>;

// Built once, on first use, and never changed afterwards, so the GUI thread and the worker may
// both read it without a lock. The keys are views of string literals, which is why names() can
// hand them out for good. The order written here is the order names() gives.
const Table& table() {
    static const Table t = {
        {"dashboard",
         {rrect({3.5, 3.5}, {10.8, 10.8}, 2), rrect({13.2, 3.5}, {20.5, 10.8}, 2), rrect({3.5, 13.2}, {10.8, 20.5}, 2),
          rrect({13.2, 13.2}, {20.5, 20.5}, 2)}},
        {"box",
         {poly({{12, 3}, {21, 7.5}, {12, 12}, {3, 7.5}}), line({{3, 7.5}, {3, 16.5}, {12, 21}, {21, 16.5}, {21, 7.5}}),
          line({{12, 12}, {12, 21}})}},
        {"cart",
         {line({{3, 4.5}, {6, 4.5}, {8.3, 14.5}, {18.7, 14.5}}), line({{6.6, 7}, {20.5, 7}, {18.7, 14.5}}),
          dot({9.8, 18.7}, 1.5), dot({16.8, 18.7}, 1.5)}},
        {"receipt",
         {poly({{5, 3}, {19, 3}, {19, 21}, {16.6, 19.2}, {14.3, 21}, {12, 19.2}, {9.6, 21}, {7.3, 19.2}, {5, 21}}),
          line({{8.5, 8}, {15.5, 8}}), line({{8.5, 12}, {15.5, 12}})}},
        {"person", {circle({12, 8}, 3.8), arc({4.8, 13.8}, {19.2, 26.5}, 180, 360)}},
        {"chart",
         {line({{3.5, 20.5}, {20.5, 20.5}}), line({{6.5, 20.5}, {6.5, 12.5}}), line({{12, 20.5}, {12, 6.5}}),
          line({{17.5, 20.5}, {17.5, 10}})}},
        {"clipboard",
         {rrect({5, 4.5}, {19, 21}, 2), rrect({9, 2.5}, {15, 6.5}, 1.5), line({{8.5, 11}, {15.5, 11}}),
          line({{8.5, 15}, {13.5, 15}})}},
        {"disk",
         {rrect({4, 4}, {20, 20}, 2), line({{8.5, 4.4}, {8.5, 9}, {15.5, 9}, {15.5, 4.4}}),
          line({{7.5, 19.6}, {7.5, 13.5}, {16.5, 13.5}, {16.5, 19.6}})}},
        {"gear",
         {circle({12, 12}, 5), dot({12, 12}, 1.6), line({{12, 3.5}, {12, 6}}), line({{12, 18}, {12, 20.5}}),
          line({{3.5, 12}, {6, 12}}), line({{18, 12}, {20.5, 12}}), line({{6, 6}, {7.8, 7.8}}),
          line({{16.2, 16.2}, {18, 18}}), line({{18, 6}, {16.2, 7.8}}), line({{7.8, 16.2}, {6, 18}})}},
        {"warning",
         {poly({{12, 3.5}, {21.5, 19.8}, {2.5, 19.8}}), line({{12, 9.2}, {12, 14.2}}), dot({12, 16.9}, 1.15)}},
        {"bell",
         {arc({6, 4}, {18, 17}, 180, 360), line({{6, 10.5}, {5, 16.5}, {19, 16.5}, {18, 10.5}}), dot({12, 19.6}, 1.5)}},
        {"trash",
         {line({{5, 6.5}, {19, 6.5}}), line({{9.5, 6.5}, {9.5, 4.2}, {14.5, 4.2}, {14.5, 6.5}}),
          poly({{6.5, 6.5}, {7.6, 20.5}, {16.4, 20.5}, {17.5, 6.5}}), line({{10.3, 10}, {10.5, 17}}),
          line({{13.7, 10}, {13.5, 17}})}},
        {"search", {circle({10.5, 10.5}, 6), line({{15.2, 15.2}, {20.5, 20.5}})}},
        {"plus", {line({{12, 4.5}, {12, 19.5}}), line({{4.5, 12}, {19.5, 12}})}},
        {"export",
         {line({{4, 14.5}, {4, 19.5}, {20, 19.5}, {20, 14.5}}), line({{12, 3.5}, {12, 14.5}}),
          line({{8, 7.5}, {12, 3.5}, {16, 7.5}})}},
        {"import",
         {line({{4, 14.5}, {4, 19.5}, {20, 19.5}, {20, 14.5}}), line({{12, 3.5}, {12, 13.8}}),
          line({{8, 9.8}, {12, 13.8}, {16, 9.8}})}},
        {"document",
         {poly({{6, 3}, {14.5, 3}, {18, 6.5}, {18, 21}, {6, 21}}), line({{14.5, 3}, {14.5, 6.5}, {18, 6.5}}),
          line({{9, 12}, {15, 12}}), line({{9, 16}, {15, 16}})}},
        {"check_circle", {circle({12, 12}, 8.5), line({{7.6, 12.4}, {10.7, 15.5}, {16.4, 9.2}})}},
        {"info", {circle({12, 12}, 8.5), dot({12, 8}, 1.15), line({{12, 11.2}, {12, 16.4}})}},
        {"question",
         {circle({12, 12}, 8.5), arc({8.8, 6.8}, {15.2, 13}, 160, 405), line({{12, 13}, {12, 14.4}}),
          dot({12, 17.4}, 1.15)}},
        {"x_circle", {circle({12, 12}, 8.5), line({{8.9, 8.9}, {15.1, 15.1}}), line({{15.1, 8.9}, {8.9, 15.1}})}},
        {"trophy",
         {poly({{7, 4}, {17, 4}, {16, 12.5}, {8, 12.5}}), arc({2.8, 4.8}, {8.2, 10.8}, 90, 270),
          arc({15.8, 4.8}, {21.2, 10.8}, 270, 450), line({{12, 12.5}, {12, 16.5}}), line({{9.5, 16.5}, {14.5, 16.5}}),
          line({{8, 19.8}, {16, 19.8}})}},
        // The placeholder page's "under construction" mark.
        {"wrench",
         {arc({10.5, 3.5}, {20.5, 13.5}, 345, 645), line({{20.3, 7.2}, {17.1, 7.0}, {16.8, 3.7}}),
          line({{12, 12}, {4.8, 19.2}})}},
    };
    return t;
}

// The reference stays valid for the whole process because the table is static. An unknown name
// throws, and load() relies on that to reject it early.
const std::vector<Prim>& geometry(std::string_view name) {
    for (const auto& [key, prims] : table()) {
        if (key == name) {
            return prims;
        }
    }
    throw std::invalid_argument("Unknown icon: " + std::string(name));
}

// Points and radii are scaled from drawing units to canvas pixels here, but the stroke is already
// in canvas pixels and must not be scaled again. At size 18 the canvas is 144 wide and the scale
// 6, so the point (12, 3) lands on (72, 18).
void draw(QPainter& p, const std::vector<Prim>& prims, double scale, int stroke, const QColor& color) {
    QPen pen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    auto scaled = [scale](const QPointF& pt) { return pt * scale; };
    for (const Prim& prim : prims) {
        switch (prim.op) {
        case Op::Line:
        case Op::Poly: {
            QPolygonF points;
            for (const auto& pt : prim.pts) {
                points << scaled(pt);
            }
            p.setBrush(Qt::NoBrush);
            // An open polyline ends in discs of the stroke's diameter: a round cap.
            pen.setCapStyle(Qt::RoundCap);
            // One pen serves the whole loop and an arc leaves it with flat caps, so the round cap
            // is put back first. The painter copies the pen, hence setPen comes after the change.
            p.setPen(pen);
            if (prim.op == Op::Line) {
                p.drawPolyline(points);
            } else {
                p.drawPolygon(points);
            }
            break;
        }
        case Op::Circle:
            p.setBrush(Qt::NoBrush);
            p.setPen(pen);
            p.drawEllipse(scaled(prim.pts[0]), prim.a * scale, prim.a * scale);
            break;
        case Op::RRect:
            p.setBrush(Qt::NoBrush);
            p.setPen(pen);
            p.drawRoundedRect(QRectF(scaled(prim.pts[0]), scaled(prim.pts[1])), prim.a * scale, prim.a * scale);
            break;
        case Op::Arc: {
            // Qt counts angles anticlockwise on screen; the geometry counts them clockwise.
            const QRectF box(scaled(prim.pts[0]), scaled(prim.pts[1]));
            QPainterPath path;
            // Without this move the path would begin at the origin and arcTo would join it to the
            // arc with a stray line.
            path.arcMoveTo(box, -prim.a);
            // Both the start and the sweep are negated to turn clockwise angles into Qt's. For 180
            // to 360 the path starts at 9 o'clock and sweeps -180, over the top to 3 o'clock. An
            // end beyond 360 lets one arc pass 3 o'clock: 345 to 645 is a single sweep of 300
            // degrees.
            path.arcTo(box, -prim.a, -(prim.b - prim.a));
            pen.setCapStyle(Qt::FlatCap);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawPath(path);
            break;
        }
        case Op::Dot:
            // With no pen the dot has exactly its radius; an outline would add half a stroke all
            // round.
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(scaled(prim.pts[0]), prim.a * scale, prim.a * scale);
            break;
        }
    }
}

using Key = std::tuple<std::string, int, QRgb, QRgb, int>;

// Guards the cache map only. The pictures inside an icon are filled in without it, on the GUI
// thread.
std::mutex g_cache_lock;
// To be used with g_cache_lock held. Nothing is ever erased, so an icon once loaded keeps its
// address and its pictures.
std::map<Key, IconPtr>& cache() {
    static std::map<Key, IconPtr> c;
    return c;
}

// Qt reports the highest ratio among the screens, so icons are drawn for the sharpest one. Without
// a GUI application the ratio is 1, and it is never taken below 1.
qreal device_ratio() {
    auto* app = qobject_cast<QGuiApplication*>(QGuiApplication::instance());
    return app ? std::max<qreal>(1.0, app->devicePixelRatio()) : 1.0;
}

} // namespace

// One render handed between two threads. The state goes from Waiting to Drawing to Done when the
// worker gets there first, or from Waiting to Taken when the GUI thread does. State and image are
// touched only under the mutex, while the render and the colour are const and read without it. The
// icon and the worker's job each hold a shared pointer, so either may let go first.
struct ThemedIcon::Ahead {
    enum class State { Waiting, Drawing, Done, Taken };

    Ahead(Render draw, QColor c) : render(std::move(draw)), colour(c) {}

    // On the worker: draws the render unless the GUI thread took it first.
    void draw() {
        {
            std::lock_guard lock(mutex);
            if (state != State::Waiting) {
                return;
            }
            state = State::Drawing;
        }
        // Drawn with the mutex released: the Drawing mark is enough to stop take() from claiming
        // the same render meanwhile.
        QImage drawn = render(colour);
        std::lock_guard lock(mutex);
        image = std::move(drawn);
        state = State::Done;
        done.notify_all();
    }

    const Render render;
    const QColor colour;
    std::mutex mutex;
    std::condition_variable done;
    State state = State::Waiting;
    QImage image;
};

// Only stores what is needed to draw later, which keeps creating an icon cheap even while load()
// holds the cache lock.
ThemedIcon::ThemedIcon(Render render, QColor light, QColor dark, int size, qreal ratio)
    : render_(std::move(render)), light_colour_(light), dark_colour_(dark), size_(size), ratio_(ratio) {}

ThemedIcon::~ThemedIcon() = default;

// Gives the picture in one colour, from the worker if it has begun it, otherwise drawn on the
// spot. A prepared render in another colour is left alone: if the mode changes to dark after a
// light render was queued, dark() draws its own and the light one still waits for light().
QPixmap ThemedIcon::take(const QColor& colour) const {
    QImage image;
    if (ahead_ && ahead_->colour == colour) {
        // Taken out of the icon, so a prepared render is used once at most. The local pointer is
        // declared before the lock and so destroyed after it, which keeps the mutex alive until it
        // is unlocked.
        const std::shared_ptr<Ahead> ahead = std::exchange(ahead_, nullptr);
        std::unique_lock lock(ahead->mutex);
        if (ahead->state == Ahead::State::Waiting) {
            // Not begun: drawn here rather than waited for behind the others.
            ahead->state = Ahead::State::Taken;
        } else {
            // The state is Drawing or Done here. Waiting releases the mutex so that the worker can
            // store its image; if it has already finished, the wait returns at once.
            ahead->done.wait(lock, [&] { return ahead->state == Ahead::State::Done; });
            image = std::move(ahead->image);
        }
    }
    // Null when nothing was prepared in this colour or when the render was just claimed from the
    // worker.
    if (image.isNull()) {
        image = render_(colour);
    }
    QPixmap pm = QPixmap::fromImage(image);
    // The image is in device pixels. At ratio 2 an icon of size 18 is a 36 x 36 picture, and this
    // makes it show as 18 x 18.
    pm.setDevicePixelRatio(ratio_);
    return pm;
}

// Drawn on the first call and kept, so the reference holds as long as the icon does. When both
// colours are equal and the dark picture exists, it is shared rather than drawn again.
const QPixmap& ThemedIcon::light() const {
    if (!light_) {
        light_ = dark_ && dark_colour_ == light_colour_ ? *dark_ : take(light_colour_);
    }
    return *light_;
}

// The mirror of light(): whichever of the two is asked for first draws, and with equal colours the
// other reuses its picture.
const QPixmap& ThemedIcon::dark() const {
    if (!dark_) {
        dark_ = light_ && dark_colour_ == light_colour_ ? *light_ : take(dark_colour_);
    }
    return *dark_;
}

void draw_ahead(const std::vector<IconPtr>& icons) {
    std::vector<std::shared_ptr<ThemedIcon::Ahead>> work;
    const bool light = theme::current_mode() == theme::Mode::Light;
    for (const IconPtr& icon : icons) {
        // Skips null entries, icons with a render still pending and those whose picture for this
        // mode exists. An icon listed twice is queued once, since the first pass has set its
        // pending render.
        if (!icon || icon->ahead_ || (light ? icon->light_.has_value() : icon->dark_.has_value())) {
            continue;
        }
        icon->ahead_ =
            std::make_shared<ThemedIcon::Ahead>(icon->render_, light ? icon->light_colour_ : icon->dark_colour_);
        work.push_back(icon->ahead_);
    }
    if (work.empty()) {
        return;
    }
    // Qt's pool: the application object waits for its tasks before it goes.
    QThreadPool::globalInstance()->start([work = std::move(work)] {
        // One task works through the list in order. A render the GUI thread has claimed by then is
        // passed over by draw().
        for (const auto& ahead : work) {
            ahead->draw();
        }
    });
}

// The mode is read on each call, so a caller that keeps the picture has to ask again after a mode
// change.
const QPixmap& ThemedIcon::pixmap() const {
    return theme::current_mode() == theme::Mode::Light ? light() : dark();
}

const std::vector<std::string_view>& names() {
    static const std::vector<std::string_view> list = [] {
        std::vector<std::string_view> out;
        for (const auto& entry : table()) {
            out.push_back(entry.first);
        }
        return out;
    }();
    return list;
}

// Lets a caller test a name without the exception that load() throws for an unknown one.
bool has(std::string_view name) {
    const auto& list = names();
    return std::find(list.begin(), list.end(), name) != list.end();
}

// Size 18 gives a scale of 6 and 1.7 x 6 = 10.2, so 10. The floor of 8 canvas pixels is one pixel
// of the finished icon: size 12 would give 6.8, rounded to 7, and is raised to 8.
int stroke_width(int size) {
    const double scale = static_cast<double>(size * SUPERSAMPLING) / 24.0;
    // nearbyint rounds an exact half to the even neighbour.
    return std::max(8, static_cast<int>(std::nearbyint(STROKE * scale)));
}

QImage render(std::string_view name, int size, const QColor& color) {
    const auto& prims = geometry(name);
    const int px = size * SUPERSAMPLING;
    // An icon is one colour: only how much of each pixel it covers is drawn
    // and reduced, and the colour is laid on at the end.
    QImage canvas(px, px, QImage::Format_Alpha8);
    // A new QImage has undefined pixels, so the mask must be cleared before strokes are laid over
    // it.
    canvas.fill(0);
    {
        // The inner block ends the painter before the canvas is read below.
        QPainter p(&canvas);
        p.setRenderHint(QPainter::Antialiasing, true);
        draw(p, prims, px / 24.0, stroke_width(size), color);
    }
    const std::vector<std::uint8_t> alpha =
        core::image::resize_lanczos3_mask(canvas.constBits(), px, px, static_cast<int>(canvas.bytesPerLine()), size, size);
    // This format is not premultiplied, so the colour goes in at full strength and only the alpha
    // carries the coverage: a half covered white pixel is 255, 255, 255, 128. Each pixel is
    // written below, so no fill is needed.
    QImage out(size, size, QImage::Format_RGBA8888);
    for (int y = 0; y < size; ++y) {
        std::uint8_t* row = out.scanLine(y);
        for (int x = 0; x < size; ++x) {
            // The reduced mask is indexed row by row with no padding, unlike the image, whose rows
            // are found with scanLine.
            const std::uint8_t a = alpha[static_cast<std::size_t>(y) * size + x];
            std::uint8_t* pixel = row + static_cast<std::size_t>(x) * 4;
            // A pixel left fully transparent carries no colour, as the reduction of a whole picture gives.
            pixel[0] = a == 0 ? 0 : static_cast<std::uint8_t>(color.red());
            pixel[1] = a == 0 ? 0 : static_cast<std::uint8_t>(color.green());
            pixel[2] = a == 0 ? 0 : static_cast<std::uint8_t>(color.blue());
            pixel[3] = a;
        }
    }
    return out;
}

IconPtr load(std::string_view name, int size) {
    return load(name, size, theme::TEXT_NAV);
}

IconPtr load(std::string_view name, int size, const theme::Pair& color) {
    return load(name, size, QColor(QLatin1String(color.light)), QColor(QLatin1String(color.dark)));
}

IconPtr load(std::string_view name, int size, const QColor& color) {
    return load(name, size, color, color);
}

// The other overloads end here.
IconPtr load(std::string_view name, int size, const QColor& light, const QColor& dark) {
    geometry(name); // an unknown name throws before anything is cached
    const qreal ratio = device_ratio();
    // The ratio is part of the key in hundredths, 1.25 as 125, so a changed ratio gets a new icon
    // instead of a picture of the wrong size.
    const Key key{std::string(name), size, light.rgba(), dark.rgba(), static_cast<int>(std::lround(ratio * 100))};
    // Held over both lookup and insertion, so that two threads making the same request get the
    // same object.
    std::lock_guard lock(g_cache_lock);
    auto& c = cache();
    if (auto it = c.find(key); it != c.end()) {
        return it->second;
    }
    // Rounded to whole device pixels, halves upwards: 18 at 1.25 is 22.5 and becomes 23. The lower
    // limit keeps the canvas from being empty.
    const int device_size = std::max(1, static_cast<int>(std::lround(size * ratio)));
    // The closure owns a copy of the name, because it runs later, perhaps on the worker, when the
    // caller's view may be gone.
    auto icon = std::make_shared<const ThemedIcon>(
        [name = std::string(name), device_size](const QColor& colour) { return render(name, device_size, colour); },
        light, dark, size, ratio);
    c.emplace(key, icon);
    return icon;
}

} // namespace tallyrook::ui::icons
