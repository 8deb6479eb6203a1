#include <QtTest>

#include "shell/main_window.h"

using tallyrook::ui::App;

class TestMainWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void geometry_for_screen_data() {
        QTest::addColumn<int>("sw");
        QTest::addColumn<int>("sh");
        QTest::addColumn<QList<int>>("expected"); // w, h, min_w, min_h, x, y
        QTest::newRow("1366x768") << 1366 << 768 << QList<int>{1229, 675, 1200, 675, 68, 46};
        QTest::newRow("1920x1080") << 1920 << 1080 << QList<int>{1400, 800, 1200, 750, 260, 140};
        QTest::newRow("1280x720") << 1280 << 720 << QList<int>{1152, 633, 1152, 633, 64, 43};
    }
    void geometry_for_screen() {
        QFETCH(int, sw);
        QFETCH(int, sh);
        QFETCH(QList<int>, expected);
        const App::Geometry g = App::geometry_for_screen(sw, sh);
        QCOMPARE((QList<int>{g.w, g.h, g.min_w, g.min_h, g.x, g.y}), expected);
    }
    void opens_on_dashboard() {
        QTemporaryDir dir;
        qputenv("TALLYROOK_DATA_DIR", dir.path().toUtf8());
        App window;
        QCOMPARE(window.current_section(), QStringLiteral("Dashboard"));
        QVERIFY(window.findChild<QWidget*>("placeholder_Dashboard") != nullptr);
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
