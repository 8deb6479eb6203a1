/*
 * Drives the application's main window through its sidebar, its navigation calls and its dialogs,
 * and checks which page ends up in the content area. RecordingPage stands in for a section's real
 * page by way of set_page_factory() and writes the navigation it receives into a list shared with
 * the test. Deliveries arrive after navigate_to() has returned, so the tests wait for them with
 * QTRY macros. Dialogs are answered by a hook or a canned answer that has to be in place before
 * the action that opens them. Each test and data row starts with its own data directory.
 */
#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

#include <memory>
#include <stdexcept>

#include "shell/dialogs.h"
#include "shell/main_window.h"
#include "shell/sections.h"
#include "shell/sidebar.h"
#include "shell/theme.h"
#include "ui_test_support.h"

using tallyrook::ui::App;
using tallyrook::ui::NavigateOptions;
using tallyrook::ui::Page;
using tallyrook::ui::PageContext;
using tallyrook::ui::DiscardQuestion;
using tallyrook::ui::Sidebar;
namespace dialogs = tallyrook::ui::dialogs;
namespace theme = tallyrook::ui::theme;
using tallyrook::ui::testing::DataDir;

namespace {

// A page that writes down, field by field, every navigation it receives, and
// can pretend to hold unsaved work with its own discard question.
class RecordingPage : public Page {
public:
    // The list is shared so that the test can still read it once the window has deleted the page.
    // OWN_QUESTION may serve as a default argument although it is declared further down, because
    // default arguments are looked up in the complete class. Passing std::nullopt instead makes
    // discard_question() fall back to the base class.
    RecordingPage(QWidget* parent, std::shared_ptr<QStringList> calls, bool draft = false, bool import_fails = false,
                  std::optional<DiscardQuestion> question = OWN_QUESTION)
        : Page(parent), calls_(std::move(calls)), draft_(draft), import_fails_(import_fails),
          question_(std::move(question)) {
        setObjectName(QStringLiteral("recording_page"));
    }
    bool has_unsaved_changes() const override { return draft_; }
    DiscardQuestion discard_question() const override { return question_ ? *question_ : Page::discard_question(); }
    // Turns each option that is set into one line of the list, in a fixed sequence: invoice,
    // product, low stock, search, import. That sequence is this method's own, so the tests that
    // compare whole lists rely on it staying as it is.
    void apply_navigation(const NavigateOptions& options) override {
        if (options.invoice_id) {
            *calls_ << QStringLiteral("show_invoice:%1").arg(*options.invoice_id);
        }
        if (options.product_id) {
            *calls_ << QStringLiteral("select_product:%1").arg(*options.product_id);
        }
        if (options.show_low_stock.value_or(false)) {
            *calls_ << QStringLiteral("filter_low_stock");
        }
        // Tests for presence, not for text: an empty term still adds the line apply_search: with
        // nothing behind the colon.
        if (options.search_term) {
            *calls_ << QStringLiteral("apply_search:") + *options.search_term;
        }
        if (options.open_import_dialog.value_or(false)) {
            *calls_ << QStringLiteral("open_import_dialog");
            // The line is written before the throw, so a failed import still shows up in the list.
            if (import_fails_) {
                throw std::runtime_error("no workbook reader");
            }
        }
    }

    static inline const DiscardQuestion OWN_QUESTION{QStringLiteral("Unsaved Recording"),
                                                     QStringLiteral("The recording is not saved."),
                                                     QStringLiteral("Throw Away"), QStringLiteral("Keep Recording")};

private:
    std::shared_ptr<QStringList> calls_;
    bool draft_;
    bool import_fails_;
    std::optional<DiscardQuestion> question_;
};

// Finds a sidebar button by its object name, nav_ plus the section label, so Sales becomes
// nav_Sales. The result is null when the window has no such button.
QAbstractButton* nav_button(App& window, const QString& section) {
    return window.findChild<QAbstractButton*>(QStringLiteral("nav_") + section);
}

// Collects the labels whose button carries a true active property, in sidebar order. Returning a
// list instead of one name lets a comparison with a single section fail both when nothing is
// highlighted and when two buttons are.
QStringList highlighted(App& window) {
    QStringList out;
    for (const auto& item : Sidebar::nav_items()) {
        const QString name = QString::fromLatin1(item.label);
        if (nav_button(window, name)->property("active").toBool()) {
            out << name;
        }
    }
    return out;
}

// Presses a key where the user's keystroke would land: the dialog's focus widget.
void press(QDialog* dialog, Qt::Key key) {
    // A dialog in which no child has the focus receives the key itself, since focusWidget() is
    // then null.
    QWidget* target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
    QTest::keyClick(target, key);
}

// Copies of what the discard dialog showed, taken inside the open hook and compared after the
// dialog has been answered. If asked is still false afterwards, no dialog came up and the other
// fields hold their defaults.
struct DraftQuestion {
    bool asked = false;
    QString title;
    QString message;
    QString yes_text;
    QString no_text;
    QString glyph;
    bool focus_on_no = false;
};

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs init() and cleanup() around every test function and every data row. The
    // directory has to exist before a test creates its App, which reads the saved theme and writes
    // the log, and it outlives that App, a local of the test function.
    void init() { data_ = std::make_unique<DataDir>(true); }
    void cleanup() { data_.reset(); }

    void geometry_for_screen_data() {
        QTest::addColumn<int>("sw");
        QTest::addColumn<int>("sh");
        QTest::addColumn<QList<int>>("expected"); // w, h, min_w, min_h, x, y
        // The four rows agree with 90 percent of the screen width and 88 percent of its height,
        // rounded down and capped at 1400 by 800, with the window centred. For 1366x768 that gives
        // 1229 and 675, then x = (1366 - 1229) / 2 = 68 and y = (768 - 675) / 2 = 46.
        QTest::newRow("1366x768") << 1366 << 768 << QList<int>{1229, 675, 1200, 675, 68, 46};
        QTest::newRow("1920x1080") << 1920 << 1080 << QList<int>{1400, 800, 1200, 750, 260, 140};
        // On a small screen the minimum size shrinks with the window: 1152 is below the usual
        // minimum width of 1200 and 633 below the usual 750, so both minimums equal the window
        // size.
        QTest::newRow("1280x720") << 1280 << 720 << QList<int>{1152, 633, 1152, 633, 64, 43};
        QTest::newRow("800x600") << 800 << 600 << QList<int>{720, 528, 720, 528, 40, 36};
    }
    void geometry_for_screen() {
        QFETCH(int, sw);
        QFETCH(int, sh);
        QFETCH(QList<int>, expected);
        const App::Geometry g = App::geometry_for_screen(sw, sh);
        QCOMPARE((QList<int>{g.w, g.h, g.min_w, g.min_h, g.x, g.y}), expected);
    }

    void opens_on_dashboard() {
        App window;
        QCOMPARE(window.windowTitle(), QStringLiteral("Tallyrook \u2014 Inventory Management System"));
        QCOMPARE(window.current_section(), QStringLiteral("Dashboard"));
        QCOMPARE(window.current_page()->objectName(), QStringLiteral("Dashboard"));
        QCOMPARE(highlighted(window), QStringList{"Dashboard"});
        QVERIFY(!window.windowIcon().isNull());
        QCOMPARE(theme::current_mode(), theme::Mode::Dark);
        QVERIFY(data_->log_text().contains("[App] screen="));
    }

    void starts_in_the_saved_mode() {
        // The mode has to be saved before the window is created, because the test expects it to be
        // in effect right after construction.
        theme::save_to_config(theme::Mode::Light);
        App window;
        QCOMPARE(theme::current_mode(), theme::Mode::Light);
        QCOMPARE(window.content_area()->palette().color(QPalette::Window), QColor("#eef1f7"));
        // The current mode is not held by the window, so it is set back to dark here for the tests
        // that follow.
        theme::apply(theme::Mode::Dark);
    }

    void sidebar_opens_every_section() {
        App window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QStringList order;
        for (const auto& item : Sidebar::nav_items()) {
            order << QString::fromLatin1(item.label);
        }
        QCOMPARE(order, (QStringList{"Dashboard", "Products", "Sales", "Invoices", "Customers", "Reports", "History",
                                     "Backup", "Settings"}));
        for (const QString& section : order) {
            QAbstractButton* button = nav_button(window, section);
            QVERIFY2(button != nullptr, qPrintable(section));
            QTest::mouseClick(button, Qt::LeftButton);
            QCOMPARE(window.current_section(), section);
            QCOMPARE(highlighted(window), QStringList{section});
            // Exactly one page lives in the content area: the old one is gone.
            const auto pages = window.content_area()->findChildren<Page*>(Qt::FindDirectChildrenOnly);
            QCOMPARE(pages.size(), 1);
            QCOMPARE(pages.first(), window.current_page());
            QVERIFY(pages.first()->isVisible());
        }
    }

    void placeholder_shows_the_section_glyph_data() {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("glyph");
        // Six sections have a glyph of their own; the other four names, Customers among them,
        // share the wrench.
        const std::pair<const char*, const char*> rows[] = {
            {"Products", "box"},       {"Sales", "cart"},       {"Invoices", "receipt"}, {"Reports", "chart"},
            {"Backup", "disk"},        {"Settings", "gear"},    {"Customers", "wrench"}, {"LowStock", "wrench"},
            {"BestSellers", "wrench"}, {"Warehouse", "wrench"},
        };
        for (const auto& [section, glyph] : rows) {
            QTest::newRow(section) << QString::fromLatin1(section) << QString::fromLatin1(glyph);
        }
    }
    void placeholder_shows_the_section_glyph() {
        QFETCH(QString, section);
        QFETCH(QString, glyph);
        App window;
        // Sections whose page exists show the placeholder only without their factory.
        window.set_page_factory(section, {});
        QVERIFY(window.show_section(section));
        auto* page = window.findChild<QWidget*>(QStringLiteral("placeholder_") + section);
        QVERIFY(page != nullptr);
        QCOMPARE(page->findChild<QLabel*>("placeholder_glyph")->property("icon_name").toString(), glyph);
        QCOMPARE(page->findChild<QLabel*>("section_title")->text(), section);
        QCOMPARE(page->findChild<QLabel*>("placeholder_note")->text(),
                 QStringLiteral("This section is under construction.\nCome back soon!"));
    }

    void every_section_of_the_table_opens() {
        App window;
        // Eleven sections against nine sidebar labels: the table also holds sections that no
        // sidebar button stands for.
        QCOMPARE(tallyrook::ui::sections::names().size(), 11);
        for (const QString& section : tallyrook::ui::sections::names()) {
            QVERIFY2(window.show_section(section), qPrintable(section));
            QCOMPARE(window.current_section(), section);
            const auto pages = window.content_area()->findChildren<Page*>(Qt::FindDirectChildrenOnly);
            QCOMPARE(pages.size(), 1);
            QCOMPARE(pages.first(), window.current_page());
        }
    }

    void section_without_button_keeps_the_highlight() {
        App window;
        // After this call the current section and the highlighted one differ: the highlight still
        // names the last opened section that has a button. refresh_theme() goes by the highlight.
        window.navigate_to(QStringLiteral("LowStock"));
        QCOMPARE(window.current_section(), QStringLiteral("LowStock"));
        QCOMPARE(highlighted(window), QStringList{"Dashboard"});
    }

    void draft_guard_keeps_the_sale_data() {
        QTest::addColumn<QString>("answer");
        // Four ways of declining, which must leave the draft page in place. The value of the last
        // row, stay, has no branch of its own in the hook and falls to the final else.
        QTest::newRow("Enter") << "Enter";
        QTest::newRow("Escape") << "Escape";
        QTest::newRow("close box") << "close";
        QTest::newRow("Stay button") << "stay";
    }
    void draft_guard_keeps_the_sale() {
        QFETCH(QString, answer);
        App window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto calls = std::make_shared<QStringList>();
        // The factory has to be replaced before the section is opened, as it is called when the
        // page is built. The true passed to RecordingPage marks it as holding a draft.
        window.set_page_factory(
            "Sales", [calls](const PageContext& c) -> Page* { return new RecordingPage(c.parent, calls, true); });
        QTest::mouseClick(nav_button(window, "Sales"), Qt::LeftButton);
        QPointer<Page> sale = window.current_page();
        QVERIFY(sale);

        DraftQuestion question;
        dialogs::set_open_hook([&](QDialog* d) {
            auto* dialog = qobject_cast<dialogs::MessageDialog*>(d);
            // Inside the hook a failed QVERIFY leaves the lambda, not the test; asked then stays
            // false and the check after the click fails as well.
            QVERIFY(dialog != nullptr);
            question.asked = true;
            question.title = dialog->title();
            question.message = dialog->message();
            // Button 0 declines and button 1 confirms; set_next_answer() counts the same way.
            question.no_text = dialog->button_for(0)->text();
            question.yes_text = dialog->button_for(1)->text();
            question.glyph = dialog->glyph()->property("icon_name").toString();
            // The focus is read before the key is sent, because the answer closes the dialog. With
            // the declining button focused, Enter means stay.
            question.focus_on_no = dialog->focusWidget() == dialog->button_for(0);
            if (answer == "Enter") {
                press(dialog, Qt::Key_Return);
            } else if (answer == "Escape") {
                press(dialog, Qt::Key_Escape);
            } else if (answer == "close") {
                dialog->close();
            } else {
                QTest::mouseClick(dialog->button_for(0), Qt::LeftButton);
            }
        });
        // The question has to be asked and answered within this click; the checks below follow
        // without waiting for events.
        QTest::mouseClick(nav_button(window, "Products"), Qt::LeftButton);

        QVERIFY(question.asked);
        // The page words its own question; the window only asks it.
        QCOMPARE(question.title, RecordingPage::OWN_QUESTION.title);
        QCOMPARE(question.message, RecordingPage::OWN_QUESTION.message);
        QCOMPARE(question.yes_text, RecordingPage::OWN_QUESTION.discard_text);
        QCOMPARE(question.no_text, RecordingPage::OWN_QUESTION.stay_text);
        QCOMPARE(question.glyph, QStringLiteral("warning"));
        QVERIFY(question.focus_on_no);
        QCOMPARE(window.current_page(), sale.data());
        QCOMPARE(window.current_section(), QStringLiteral("Sales"));
        QCOMPARE(highlighted(window), QStringList{"Sales"});
    }

    void discard_question_without_own_wording() {
        App window;
        auto calls = std::make_shared<QStringList>();
        window.set_page_factory("Settings", [calls](const PageContext& c) -> Page* {
            return new RecordingPage(c.parent, calls, true, false, std::nullopt);
        });
        window.show_section("Settings");
        DraftQuestion question;
        dialogs::set_open_hook([&](QDialog* d) {
            auto* dialog = qobject_cast<dialogs::MessageDialog*>(d);
            question.asked = true;
            question.title = dialog->title();
            question.message = dialog->message();
            question.no_text = dialog->button_for(0)->text();
            question.yes_text = dialog->button_for(1)->text();
            QTest::mouseClick(dialog->button_for(1), Qt::LeftButton);
        });
        QVERIFY(window.show_section("Products"));
        QVERIFY(question.asked);
        // These texts come from Page::discard_question(), which RecordingPage calls when it was
        // built without a question of its own.
        QCOMPARE(question.title, QStringLiteral("Unsaved Changes"));
        QCOMPARE(question.message, QStringLiteral("You have unsaved changes.\n\nLeaving this page will discard them."));
        QCOMPARE(question.yes_text, QStringLiteral("Discard Changes"));
        QCOMPARE(question.no_text, QStringLiteral("Stay on Page"));
        QCOMPARE(window.current_section(), QStringLiteral("Products"));
    }

    void draft_guard_discard_switches() {
        App window;
        auto calls = std::make_shared<QStringList>();
        window.set_page_factory(
            "Sales", [calls](const PageContext& c) -> Page* { return new RecordingPage(c.parent, calls, true); });
        QTest::mouseClick(nav_button(window, "Sales"), Qt::LeftButton);
        QPointer<Page> first = window.current_page();
        int questions = 0;
        dialogs::set_open_hook([&](QDialog* d) {
            ++questions;
            QTest::mouseClick(qobject_cast<dialogs::MessageDialog*>(d)->button_for(1), Qt::LeftButton);
        });
        // Leaving for the same section asks too, and gives a fresh page.
        QTest::mouseClick(nav_button(window, "Sales"), Qt::LeftButton);
        QCOMPARE(questions, 1);
        // The old page is already deleted when the click returns: a deletion put off to the event
        // loop could leave the pointer set here.
        QVERIFY(first.isNull());
        QPointer<Page> second = window.current_page();
        QVERIFY(second);
        QCOMPARE(window.current_section(), QStringLiteral("Sales"));

        // The second page came from the same factory and holds a draft too, so this click asks
        // again.
        QTest::mouseClick(nav_button(window, "Products"), Qt::LeftButton);
        QCOMPARE(questions, 2);
        QVERIFY(second.isNull());
        QCOMPARE(window.current_section(), QStringLiteral("Products"));
        QCOMPARE(highlighted(window), QStringList{"Products"});
    }

    void navigate_to_delivers_after_construction_in_order() {
        App window;
        auto calls = std::make_shared<QStringList>();
        window.set_page_factory("Products", [calls](const PageContext& c) -> Page* {
            *calls << QStringLiteral("constructed");
            return new RecordingPage(c.parent, calls);
        });
        NavigateOptions options;
        options.invoice_id = 7;
        options.product_id = 9;
        options.show_low_stock = true;
        options.search_term = QString(); // an empty term is still delivered
        options.open_import_dialog = true;
        window.navigate_to("Products", options);
        // Right after the call the page exists but has received nothing: delivery is left to the
        // event loop.
        QCOMPARE(*calls, QStringList{"constructed"});
        QTRY_COMPARE(*calls, (QStringList{"constructed", "show_invoice:7", "select_product:9", "filter_low_stock",
                                          "apply_search:", "open_import_dialog"}));
    }

    void navigate_to_skips_false_flags() {
        App window;
        auto calls = std::make_shared<QStringList>();
        window.set_page_factory("Products",
                                [calls](const PageContext& c) -> Page* { return new RecordingPage(c.parent, calls); });
        NavigateOptions options;
        options.show_low_stock = false;
        options.open_import_dialog = false;
        options.product_id = 4;
        window.navigate_to("Products", options);
        // The low-stock and import branches of apply_navigation() come after the product branch in
        // the same call, so a wrongly read flag would already be in the list when this is
        // compared.
        QTRY_COMPARE(*calls, QStringList{"select_product:4"});
    }

    void navigate_to_does_not_reach_a_deleted_page() {
        App window;
        auto calls = std::make_shared<QStringList>();
        // Both pages write to one list, so a late delivery of the first navigation, to whichever
        // page, would appear as select_product:3.
        window.set_page_factory("Products",
                                [calls](const PageContext& c) -> Page* { return new RecordingPage(c.parent, calls); });
        window.set_page_factory("Invoices",
                                [calls](const PageContext& c) -> Page* { return new RecordingPage(c.parent, calls); });
        NavigateOptions to_product;
        to_product.product_id = 3;
        window.navigate_to("Products", to_product);
        window.show_section("Dashboard");
        // A second navigation, asked for later with the same delay, falls due
        // after the first: once it is delivered, the first one's moment has
        // passed, and it would stand before it in the list had it arrived.
        NavigateOptions to_invoice;
        to_invoice.invoice_id = 11;
        window.navigate_to("Invoices", to_invoice);
        QTRY_VERIFY(!calls->isEmpty());
        QCOMPARE(*calls, QStringList{"show_invoice:11"});
    }

    void navigate_to_with_a_filter_only_builds_once_with_it() {
        App window;
        auto filters = std::make_shared<QStringList>();
        window.set_page_factory("Reports", [filters](const PageContext& c) -> Page* {
            *filters << c.initial_filter;
            return new RecordingPage(c.parent, std::make_shared<QStringList>());
        });
        NavigateOptions options;
        options.filter_key = QStringLiteral("today");
        window.navigate_to("Reports", options);
        // The filter travels in PageContext::initial_filter, which the factory reads while
        // building the page, so nothing has to be waited for. The single entry also shows that the
        // page was built once.
        QCOMPARE(*filters, QStringList{"today"});
        // A filter key alone does not count as something to deliver later.
        QVERIFY(!options.has_delivery());
        QCOMPARE(highlighted(window), QStringList{"Reports"});
        // A sidebar click opens the same page with the whole period.
        QTest::mouseClick(nav_button(window, "Reports"), Qt::LeftButton);
        QCOMPARE(*filters, (QStringList{"today", "all"}));
    }

    void delivery_goes_to_the_page_that_stayed() {
        App window;
        auto sale_calls = std::make_shared<QStringList>();
        auto product_calls = std::make_shared<QStringList>();
        window.set_page_factory("Sales", [sale_calls](const PageContext& c) -> Page* {
            return new RecordingPage(c.parent, sale_calls, true);
        });
        window.set_page_factory("Products", [product_calls](const PageContext& c) -> Page* {
            return new RecordingPage(c.parent, product_calls);
        });
        window.show_section("Sales");
        dialogs::set_next_answer(0); // Stay on Sales
        NavigateOptions options;
        options.search_term = QStringLiteral("tea");
        window.navigate_to("Products", options);
        QCOMPARE(window.current_section(), QStringLiteral("Sales"));
        // The target page was not built, yet the options are still delivered, to the page that is
        // current: Sales receives the search for tea.
        QTRY_COMPARE(*sale_calls, QStringList{"apply_search:tea"});
        QVERIFY(product_calls->isEmpty());
    }

    void failing_import_dialog_is_reported() {
        App window;
        auto calls = std::make_shared<QStringList>();
        window.set_page_factory("Products", [calls](const PageContext& c) -> Page* {
            return new RecordingPage(c.parent, calls, false, true);
        });
        QString title;
        QString message;
        dialogs::set_open_hook([&](QDialog* d) {
            auto* dialog = qobject_cast<dialogs::MessageDialog*>(d);
            title = dialog->title();
            message = dialog->message();
            press(dialog, Qt::Key_Return);
        });
        NavigateOptions options;
        options.open_import_dialog = true;
        window.navigate_to("Products", options);
        // The error appears during delivery, after navigate_to() has returned, hence the wait. The
        // text of the exception thrown by RecordingPage ends up in both the message and the log
        // line.
        QTRY_COMPARE(title, QStringLiteral("Import Error"));
        QCOMPARE(message, QStringLiteral("Could not open the Import Products dialog.\n\nReason: no workbook reader"));
        QVERIFY(data_->log_text().contains("ERROR   main: [App] open_import_dialog failed: no workbook reader"));
    }

    void refresh_theme_rebuilds_the_highlighted_section() {
        App window;
        window.show_section("Invoices");
        window.navigate_to("LowStock"); // no button: Invoices stays highlighted
        QPointer<Page> before = window.current_page();
        theme::apply_and_save(theme::Mode::Light);
        window.refresh_theme();
        QVERIFY(before.isNull());
        // Before the call LowStock was the current section; the rebuild goes by the highlighted
        // button and so ends on Invoices.
        QCOMPARE(window.current_section(), QStringLiteral("Invoices"));
        QCOMPARE(window.palette().color(QPalette::Window), QColor("#eef1f7"));
        QCOMPARE(window.sidebar()->palette().color(QPalette::Window), QColor("#ffffff"));
        QCOMPARE(theme::load_from_config(), theme::Mode::Light);
        theme::apply(theme::Mode::Dark);
        // Applying a mode recolours the existing sidebar by itself; refresh_theme() is not called
        // again here.
        QCOMPARE(window.sidebar()->palette().color(QPalette::Window), QColor("#1a1d2e"));
    }

private:
    std::unique_ptr<DataDir> data_;
};

TALLYROOK_UI_TEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
