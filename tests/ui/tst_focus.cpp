/*
 * Checks what keyboard and mouse focus do to the look of sidebar entries and form buttons. The
 * sidebar test grabs entries as images and compares them, counting accent-coloured pixels to tell
 * the active look from the focused one. The button test sends real click and key events and
 * follows where the focus goes. Both need an exposed window first, and a data folder made before
 * each test and dropped after it.
 */
#include <QAbstractButton>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

#include "shell/sidebar.h"
#include "shell/theme.h"
#include "ui_test_support.h"
#include "widgets/form.h"

using tallyrook::ui::Sidebar;
namespace theme = tallyrook::ui::theme;
namespace form = tallyrook::ui::widgets;
using tallyrook::ui::testing::DataDir;

namespace {

// Pixels within a small distance of the colour: the anti-aliased outline of
// an entry drawn in that colour.
int pixels_near(const QImage& image, const QColor& colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Sums the three channel differences: 10 + 10 + 9 = 29 counts as near, 10 + 10 + 10 =
            // 30 does not.
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) <
                30) {
                ++count;
            }
        }
    }
    return count;
}

} // namespace

// Only the active sidebar entry may look active; focus that the keyboard put
// somewhere shows in a way that cannot be mistaken for it, and a mouse click
// leaves no focus frame behind.
class TestFocus : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { data_ = std::make_unique<DataDir>(); }
    void cleanup() { data_.reset(); }

    void focus_that_fell_on_an_entry_does_not_look_active() {
        for (theme::Mode mode : {theme::Mode::Light, theme::Mode::Dark}) {
            theme::apply(mode);
            QWidget window;
            auto* layout = new QVBoxLayout(&window);
            auto* sidebar = new Sidebar(&window, [](const QString&) {});
            layout->addWidget(sidebar);
            window.resize(Sidebar::SIDEBAR_WIDTH, 720);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            sidebar->set_active_section(QStringLiteral("Products"));
            QAbstractButton* dashboard = sidebar->button(QStringLiteral("Dashboard"));
            QAbstractButton* products = sidebar->button(QStringLiteral("Products"));
            const QColor accent = theme::color(theme::ACCENT);

            // The active entry must show the accent, or the zero counts below would prove nothing
            // about the inactive one.
            QVERIFY(pixels_near(products->grab().toImage(), accent) > 20);
            const QImage unfocused = dashboard->grab().toImage();
            QCOMPARE(pixels_near(unfocused, accent), 0);

            // As when the page that held the focus is replaced.
            dashboard->setFocus(Qt::OtherFocusReason);
            QVERIFY(dashboard->hasFocus());
            QCOMPARE(dashboard->grab().toImage(), unfocused);

            // Setting focus on a widget that already has it sends no new focus event, so it is
            // cleared before the Tab reason is tried.
            dashboard->clearFocus();
            dashboard->setFocus(Qt::TabFocusReason);
            const QImage keyboard = dashboard->grab().toImage();
            QVERIFY(keyboard != unfocused);
            QCOMPARE(pixels_near(keyboard, accent), 0);
        }
    }

    void a_clicked_button_keeps_no_focus_but_tab_reaches_it() {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* entry = new QLineEdit(&window);
        layout->addWidget(entry);
        QPushButton* button =
            form::make_button(QStringLiteral("Refresh"), 120, 36, form::neutral_look(8), &window);
        layout->addWidget(button);
        int clicks = 0;
        connect(button, &QPushButton::clicked, this, [&clicks] { ++clicks; });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Puts the focus somewhere known, so the checks after the click can tell whether it moved.
        entry->setFocus(Qt::OtherFocusReason);

        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicks, 1);
        QVERIFY(!button->hasFocus());
        QVERIFY(entry->hasFocus());

        // Tab follows creation order by default, and the entry was made just before the button.
        QTest::keyClick(entry, Qt::Key_Tab);
        QVERIFY(button->hasFocus());
    }

private:
    std::unique_ptr<DataDir> data_;
};

TALLYROOK_UI_TEST_MAIN(TestFocus)
#include "tst_focus.moc"
