#include <QtTest>

#include <iterator>
#include <stdexcept>
#include <vector>

#include "shell/icons.h"
#include "shell/theme.h"
#include "ui_test_support.h"

namespace icons = tallyrook::ui::icons;
namespace theme = tallyrook::ui::theme;

namespace {

// Alpha of a pixel of a render, 0 … 255.
int alpha_at(const QImage& image, int x, int y) {
    return qAlpha(image.pixel(x, y));
}

} // namespace

class TestIcons : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void stroke_width_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("stroke");
        const QList<QPair<int, int>> table = {{15, 8},  {17, 10}, {18, 10}, {20, 11}, {22, 12},
                                              {26, 15}, {34, 19}, {36, 20}, {42, 24}, {4, 8}};
        for (const auto& [size, stroke] : table) {
            QTest::addRow("%d px", size) << size << stroke;
        }
    }
    void stroke_width() {
        QFETCH(int, size);
        QFETCH(int, stroke);
        QCOMPARE(icons::stroke_width(size), stroke);
    }

    void equal_requests_share_one_render() {
        const auto a = icons::load("trash", 15, theme::DANGER);
        const auto b = icons::load("trash", 15, theme::DANGER);
        QCOMPARE(a.get(), b.get());
        const auto other_colour = icons::load("trash", 15, theme::ACCENT);
        QVERIFY(other_colour.get() != a.get());
        const auto other_size = icons::load("trash", 16, theme::DANGER);
        QVERIFY(other_size.get() != a.get());
        QCOMPARE(a->size(), 15);
        QCOMPARE(a->light().deviceIndependentSize().toSize(), QSize(15, 15));
    }

    void unknown_names_throw() {
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, icons::load("unicorn"));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, icons::render("", 18, Qt::black));
        QVERIFY(!icons::has("unicorn"));
        QVERIFY(icons::has("trophy"));
    }

    void the_default_colour_follows_the_mode() {
        const auto icon = icons::load("plus", 24);
        const QImage light = icon->light().toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage dark = icon->dark().toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(QColor(light.pixel(12, 12)).name(), QStringLiteral("#3a4150"));
        QCOMPARE(QColor(dark.pixel(12, 12)).name(), QStringLiteral("#c8cdd8"));
        theme::apply(theme::Mode::Light);
        QCOMPARE(icon->pixmap().cacheKey(), icon->light().cacheKey());
        theme::apply(theme::Mode::Dark);
        QCOMPARE(icon->pixmap().cacheKey(), icon->dark().cacheKey());
    }

    void one_colour_serves_both_modes() {
        const auto icon = icons::load("check_circle", 20, QColor("#ffffff"));
        QCOMPARE(icon->light().toImage(), icon->dark().toImage());
        // Drawn once: the second mode takes the first one's render.
        QCOMPARE(icon->dark().cacheKey(), icon->light().cacheKey());
    }

    // Drawn ahead on the worker or, not yet begun there, by the first
    // pixmap() itself: the same render either way, in the mode in force, and
    // the other mode still drawn in its own colour.
    void drawing_ahead_gives_the_same_renders() {
        theme::apply(theme::Mode::Dark);
        const char* const names[] = {"box", "cart", "receipt", "person", "chart", "clipboard", "disk"};
        std::vector<icons::IconPtr> waited;
        std::vector<icons::IconPtr> at_once;
        for (const char* name : names) {
            waited.push_back(icons::load(name, 19));
            at_once.push_back(icons::load(name, 21));
        }
        icons::draw_ahead(waited);
        QVERIFY(QThreadPool::globalInstance()->waitForDone(10000));
        icons::draw_ahead(at_once);
        // Through a pixmap both, as the icon keeps its renders.
        const auto drawn = [](const char* name, int size, const char* colour) {
            return QPixmap::fromImage(icons::render(name, size, QColor(QLatin1String(colour)))).toImage();
        };
        for (std::size_t i = 0; i < std::size(names); ++i) {
            for (const icons::IconPtr& icon : {waited[i], at_once[i]}) {
                QCOMPARE(icon->pixmap().toImage(), drawn(names[i], icon->size(), "#c8cdd8"));
                QCOMPARE(icon->light().toImage(), drawn(names[i], icon->size(), "#3a4150"));
            }
        }
        // Drawn ahead in the light mode, then asked for in the dark one first.
        theme::apply(theme::Mode::Light);
        const icons::IconPtr gear = icons::load("gear", 23);
        icons::draw_ahead({gear});
        QVERIFY(QThreadPool::globalInstance()->waitForDone(10000));
        QCOMPARE(gear->dark().toImage(), drawn("gear", 23, "#c8cdd8"));
        QCOMPARE(gear->light().toImage(), drawn("gear", 23, "#3a4150"));
        theme::apply(theme::Mode::Dark);

        // Once drawn, a second request draws nothing more.
        const qint64 key = waited[0]->dark().cacheKey();
        icons::draw_ahead(waited);
        QVERIFY(QThreadPool::globalInstance()->waitForDone(10000));
        QCOMPARE(waited[0]->dark().cacheKey(), key);
    }

    void every_icon_draws_inside_its_box() {
        for (std::string_view name : icons::names()) {
            const QImage image = icons::render(name, 24, Qt::black);
            QCOMPARE(image.size(), QSize(24, 24));
            int inked = 0;
            for (int y = 0; y < 24; ++y) {
                for (int x = 0; x < 24; ++x) {
                    inked += alpha_at(image, x, y) > 128 ? 1 : 0;
                }
            }
            QVERIFY2(inked > 10, name.data());
            QVERIFY2(inked < 24 * 24 / 2, name.data());
        }
    }

    // Angles grow clockwise from 3 o'clock on screen: the person's shoulders
    // (180° to 360°) are the top half of their ellipse; drawn the other way
    // round they would fall outside the box and be cut off.
    void arcs_run_clockwise() {
        const QImage person = icons::render("person", 48, Qt::black);
        QVERIFY(alpha_at(person, 24, 28) > 200); // top of the shoulder arc, y = 13.8 units
        // The bell's dome (180° to 360°) is above its rim.
        const QImage bell = icons::render("bell", 48, Qt::black);
        QVERIFY(alpha_at(bell, 24, 8) > 200);
    }

    void strokes_are_smooth_not_jagged() {
        // Supersampling leaves partial coverage along a slanted edge.
        const QImage image = icons::render("x_circle", 24, Qt::black);
        int partial = 0;
        for (int y = 0; y < 24; ++y) {
            for (int x = 0; x < 24; ++x) {
                const int a = alpha_at(image, x, y);
                partial += (a > 20 && a < 235) ? 1 : 0;
            }
        }
        QVERIFY(partial > 20);
    }
};

TALLYROOK_UI_TEST_MAIN(TestIcons)
#include "tst_icons.moc"
