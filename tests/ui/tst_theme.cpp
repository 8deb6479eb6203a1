/*
 * Checks the theme functions from the outside: how text turns into a mode, which colours a mode
 * gives, how change listeners are called and how the mode is stored. The current mode and the
 * registered listeners outlive a single test, so init and cleanup bring both back to a known state
 * around each one. A test switches modes with apply or apply_and_save, then reads the outcome
 * through colour lookups, the application palette, what its listeners recorded, or the settings.
 * Settings are read and written in a data folder made for that one test.
 */
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QtTest>

#include <memory>
#include <stdexcept>

#include "shell/theme.h"
#include "storage/config.h"
#include "ui_test_support.h"

namespace theme = tallyrook::ui::theme;
namespace config = tallyrook::core::config;
using tallyrook::ui::testing::DataDir;

namespace {

// Undoes the sRGB curve for each channel, then weights the linear values. The weights add up to 1,
// so black gives 0 and white gives 1. A channel of 10 is about 0.0392 and takes the straight
// branch; 11 is about 0.0431 and takes the power.
double luminance(const QColor& c) {
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// Putting the lighter colour on top makes the argument order irrelevant and keeps the result at 1
// or more. Black on white gives 1.05 / 0.05 = 21.
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

class TestTheme : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Dark is applied before the test registers its own listeners, so this switch never shows up
    // in their counts.
    void init() {
        data_ = std::make_unique<DataDir>();
        theme::apply(theme::Mode::Dark);
    }
    // Qt Test runs this after a failed check too. The listeners capture locals of their test by
    // reference, so one left registered would write to dead variables when the next init applies a
    // mode. Some ids may already be gone, such as that of a dropped listener, and unsubscribe has
    // to accept them.
    void cleanup() {
        for (auto id : ids_) {
            theme::unsubscribe(id);
        }
        ids_.clear();
        data_.reset();
    }

    void normalize_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("light");
        QTest::newRow("light") << "light" << true;
        QTest::newRow("LIGHT") << "LIGHT" << true;
        QTest::newRow("spaces around") << "  Light \t" << true;
        // With the next row, this shows that a leading "l" is enough for light; the word need not
        // be complete.
        QTest::newRow("l") << "l" << true;
        QTest::newRow("lavender") << "lavender" << true;
        QTest::newRow("dark") << "dark" << false;
        QTest::newRow("night") << "night" << false;
        // Text with nothing left after trimming has no first letter to go by and must come out
        // dark.
        QTest::newRow("empty") << "" << false;
        QTest::newRow("only spaces") << "   " << false;
        QTest::newRow("Dark") << "Dark" << false;
    }
    void normalize() {
        QFETCH(QString, text);
        QFETCH(bool, light);
        QCOMPARE(theme::normalize(text.toStdString()), light ? theme::Mode::Light : theme::Mode::Dark);
    }

    void color_follows_the_mode() {
        theme::apply(theme::Mode::Light);
        QCOMPARE(theme::color(theme::TEXT), QColor("#1a1f2e"));
        QCOMPARE(theme::color("TEXT"), QColor("#1a1f2e"));
        // A literal colour is not a name to look up, so it comes back unchanged in both modes.
        QCOMPARE(theme::color("#123456"), QColor("#123456"));
        QCOMPARE(QApplication::palette().color(QPalette::Window), QColor("#eef1f7"));
        theme::apply(theme::Mode::Dark);
        QCOMPARE(theme::color(theme::TEXT), QColor("#ffffff"));
        QCOMPARE(theme::color("TEXT"), QColor("#ffffff"));
        QCOMPARE(theme::color("#123456"), QColor("#123456"));
        QCOMPARE(theme::hex(theme::ACCENT), QStringLiteral("#1f6aa5"));
        QCOMPARE(QApplication::palette().color(QPalette::Window), QColor("#13152a"));
        QVERIFY(theme::find("NOT_A_COLOUR") == nullptr);
    }

    // Primary text stays readable on every surface it is drawn on, in both
    // modes; secondary text at least at the large-text level.
    void text_is_readable_on_every_surface() {
        const char* surfaces[] = {"APP_BG",   "PANEL",      "CARD",      "CARD_ALT",  "INPUT",         "ROW_ODD",
                                  "ROW_EVEN", "ROW_SELECT", "ROW_HOVER", "TABLE_HDR", "SIDEBAR_ACTIVE"};
        for (theme::Mode mode : {theme::Mode::Light, theme::Mode::Dark}) {
            // The colour lookups below answer for the current mode, so it has to be switched
            // before any surface is read.
            theme::apply(mode);
            for (const char* surface : surfaces) {
                const QColor bg = theme::color(surface);
                QVERIFY2(contrast(theme::color(theme::TEXT), bg) >= 4.5,
                         qPrintable(QStringLiteral("TEXT on %1 in %2").arg(surface, theme::mode_name(mode))));
                QVERIFY2(contrast(theme::color(theme::TEXT_NAV), bg) >= 4.5,
                         qPrintable(QStringLiteral("TEXT_NAV on %1 in %2").arg(surface, theme::mode_name(mode))));
            }
            for (const char* surface : {"APP_BG", "PANEL", "CARD"}) {
                QVERIFY2(contrast(theme::color(theme::TEXT_MUTED), theme::color(surface)) >= 3.0,
                         qPrintable(QStringLiteral("TEXT_MUTED on %1 in %2").arg(surface, theme::mode_name(mode))));
            }
        }
    }

    // The exception must neither escape apply nor stop the listeners after it. The failing one
    // still runs once, in the first round, and is missing from the second.
    void listeners_run_in_order_and_a_failing_one_is_dropped() {
        QStringList calls;
        ids_ << theme::on_theme_change([&] { calls << "first"; });
        ids_ << theme::on_theme_change([&] {
            calls << "broken";
            throw std::runtime_error("listener failed");
        });
        ids_ << theme::on_theme_change([&] { calls << "third"; });
        theme::apply(theme::Mode::Light);
        QCOMPARE(calls, (QStringList{"first", "broken", "third"}));
        calls.clear();
        theme::apply(theme::Mode::Dark);
        QCOMPARE(calls, (QStringList{"first", "third"}));
    }

    // Each registration has its own id, even for the same callable. Two calls on the first apply
    // make 2; with one registration removed, the next apply adds one more, giving 3.
    void a_callback_registered_twice_runs_twice_until_unsubscribed() {
        int count = 0;
        auto callback = [&] { ++count; };
        const auto a = theme::on_theme_change(callback);
        const auto b = theme::on_theme_change(callback);
        ids_ << a << b;
        theme::apply(theme::Mode::Light);
        QCOMPARE(count, 2);
        theme::unsubscribe(a);
        theme::unsubscribe(a); // a second removal of the same registration changes nothing
        theme::apply(theme::Mode::Dark);
        QCOMPARE(count, 3);
    }

    void a_listener_added_during_notification_waits_for_the_next_apply() {
        QStringList calls;
        ids_ << theme::on_theme_change([&] {
            calls << "outer";
            // True only on the first call, so the inner listener is registered once. On the second
            // apply the list already holds two entries when this is tested.
            if (calls.size() == 1) {
                ids_ << theme::on_theme_change([&] { calls << "inner"; });
            }
        });
        theme::apply(theme::Mode::Light);
        QCOMPARE(calls, QStringList{"outer"});
        theme::apply(theme::Mode::Dark);
        QCOMPARE(calls, (QStringList{"outer", "outer", "inner"}));
    }

    void an_owned_listener_ends_with_its_owner() {
        int count = 0;
        auto owner = std::make_unique<QObject>();
        // The second argument ties the registration to that object: once it is destroyed, the next
        // apply must leave the count at 1.
        ids_ << theme::on_theme_change([&] { ++count; }, owner.get());
        theme::apply(theme::Mode::Light);
        owner.reset();
        theme::apply(theme::Mode::Dark);
        QCOMPARE(count, 1);
    }

    void missing_settings_mean_dark() {
        // Guards the premise: the new folder must hold no settings file, or the check below would
        // prove nothing.
        QVERIFY(!QFile::exists(data_->path() + "/config.json"));
        QCOMPARE(theme::load_from_config(), theme::Mode::Dark);
    }

    void saved_mode_round_trips_and_keeps_other_settings() {
        config::Settings settings = config::load();
        settings["currency_symbol"] = "$";
        config::save(settings);
        theme::apply_and_save(theme::Mode::Light);
        QCOMPARE(theme::current_mode(), theme::Mode::Light);
        QCOMPARE(theme::load_from_config(), theme::Mode::Light);
        const config::Settings stored = config::load();
        QCOMPARE(QString::fromStdString(stored["theme"].get<std::string>()), QStringLiteral("Light"));
        QCOMPARE(QString::fromStdString(stored["currency_symbol"].get<std::string>()), QStringLiteral("$"));
    }

    void odd_stored_values_read_as_dark() {
        config::Settings settings = config::load();
        settings["theme"] = 42;
        config::save(settings);
        QCOMPARE(theme::load_from_config(), theme::Mode::Dark);
        settings["theme"] = nullptr;
        config::save(settings);
        QCOMPARE(theme::load_from_config(), theme::Mode::Dark);
        // Shows that stored text gets the same trimming and case folding as normalize, and that
        // the dark results above are not simply a fixed answer.
        settings["theme"] = " lIGHT";
        config::save(settings);
        QCOMPARE(theme::load_from_config(), theme::Mode::Light);
    }

    void a_failed_save_keeps_the_mode_for_this_run() {
        // A folder where the settings file should be makes every write fail.
        QVERIFY(QDir(data_->path()).mkdir("config.json"));
        theme::apply_and_save(theme::Mode::Light);
        QCOMPARE(theme::current_mode(), theme::Mode::Light);
        // The folder is still there, so nothing was stored. The running mode is therefore Light
        // while a fresh read of the settings gives Dark.
        QVERIFY(QFileInfo(data_->path() + "/config.json").isDir());
        QCOMPARE(theme::load_from_config(), theme::Mode::Dark);
    }

private:
    std::unique_ptr<DataDir> data_;
    // Tests add every id they get, including ones they unsubscribe themselves, so that cleanup can
    // reach them after an early return.
    QList<theme::ListenerId> ids_;
};

TALLYROOK_UI_TEST_MAIN(TestTheme)
#include "tst_theme.moc"
