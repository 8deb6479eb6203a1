// The Dashboard on real data: its figures against the report queries, the
// card and chip texts, the card's click semantics, the notification panel,
// the search box, the recent sales and the low-stock panel, and every
// navigation the page makes.
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "pages/dashboard_page.h"
#include "pages/dashboard_widgets.h"
#include "records/reports_db.h"
#include "shell/dialogs.h"
#include "shell/style.h"
#include "shop_rows.h"
#include "storage/config.h"
#include "storage/db_manager.h"
#include "ui_test_support.h"
#include "widgets/form.h"
#include "widgets/text_helpers.h"

using namespace tallyrook;
using namespace tallyrook::ui;
using tallyrook::ui::testing::DataDir;
using tallyrook::ui::testing::ShopRows;

namespace {

// Every navigation the page asked for, as "section|field=value;…".
struct Recorder {
    // Kept in order of arrival and compared as a whole list, so a second or an unexpected
    // navigation fails a test as surely as a missing one.
    QStringList calls;
    // The returned function holds a pointer to this recorder, so the recorder must stay in place
    // and outlive the page. The tests declare it before the page, which is therefore destroyed
    // first. Options that are not set leave no trace: a plain move to the products section is
    // recorded as "Products|", with nothing after the bar.
    Navigate navigate() {
        return [this](const QString& section, const NavigateOptions& o) {
            QStringList fields;
            if (o.filter_key) fields << QStringLiteral("filter_key=") + *o.filter_key;
            if (o.invoice_id) fields << QStringLiteral("invoice_id=%1").arg(*o.invoice_id);
            if (o.product_id) fields << QStringLiteral("product_id=%1").arg(*o.product_id);
            if (o.show_low_stock) fields << QStringLiteral("show_low_stock");
            if (o.search_term) fields << QStringLiteral("search_term=") + *o.search_term;
            // The option is tested for being set before its value is printed, so a set false would
            // appear as "open_import_dialog=0" and differ from an option left out.
            if (o.open_import_dialog) fields << QStringLiteral("open_import_dialog=%1").arg(*o.open_import_dialog);
            calls << section + QLatin1Char('|') + fields.join(QLatin1Char(';'));
        };
    }
};

// The page has no parent, so the returned pointer is its only owner. The fixed size keeps geometry
// checks comparable between runs. Passing {} as the navigation gives a page that cannot navigate,
// which several tests use when they only read its texts.
std::unique_ptr<Dashboard> show_page(Navigate navigate) {
    auto page = std::make_unique<Dashboard>(nullptr, std::move(navigate));
    page->resize(1180, 760);
    page->show();
    // A warning instead of QVERIFY: that macro returns without a value on failure, which would not
    // compile in a function that returns the page.
    if (!QTest::qWaitForWindowExposed(page.get())) {
        qWarning("the page was not exposed");
    }
    return page;
}

// Looks the card up by object name. An unknown name gives null, and the tests use the result
// directly, so the names here and on the page have to change together.
ClickableStatCard* card(QWidget* page, const char* name) {
    return page->findChild<ClickableStatCard*>(QString::fromLatin1(name));
}

// Drops the spaces that pad the chip, so tests can compare the bare wording. The padding has its
// own check in chip_texts, which reads the card's text untrimmed.
QString chip_text(QWidget* page, const char* name) {
    return card(page, name)->chip_text().trimmed();
}

// Lets the page's deferred navigation run.
void settle(QWidget* page) {
    // Clicks only queue their navigation, so a test must call this before it reads the recorder.
    // Checked too early, the list would be empty and a "no navigation" test would prove nothing.
    QVERIFY(testing::run_timers_due_within(0));
    // Objects released with deleteLater go only when their deletion event is delivered, and this
    // delivers it explicitly. It comes after the timers so that whatever their handlers release
    // goes in the same call.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Q_UNUSED(page);
}

} // namespace

// QtTest runs the private slots as tests, with init before and cleanup after each run, and once
// per row where a slot has a partner ending in _data. The usual order inside a test is shop rows
// first, then the page, because the page shows what it read when it was made. Helpers such as
// detail are not slots, so they are not run as tests.
class TestDashboard : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A new data directory for each run, so no rows carry over. The schema cache is reset after
    // the directory changes, here and in cleanup, so that what was remembered for one database is
    // not applied to the next.
    void init() {
        dir_ = std::make_unique<DataDir>();
        core::db::reset_schema_cache();
    }
    // Runs even when a comparison has ended the test early. The dialog hook may hold references to
    // that test's local variables and the main window may be a page already destroyed, so both are
    // cleared before anything else happens.
    void cleanup() {
        dialogs::set_open_hook({});
        dialogs::set_main_window(nullptr);
        dir_.reset();
        core::db::reset_schema_cache();
    }

    // The four figures are the report queries' figures on the same data:
    // voided invoices out, sales without an invoice in, archived products out.
    void figures_equal_the_reports() {
        ShopRows shop;
        const long long tea = shop.product("Tea", 40, std::string("Drinks"));
        const long long rice = shop.product("Rice", 3);
        shop.product("Old lamp", 1, std::nullopt, true);
        // Today's revenue comes to 2 × 10 for the tea, 55.5 for the rice and 12.25 for the loose
        // sale, 87.75 in all. The voided invoice would add 50 if it were counted by mistake.
        shop.invoice({{tea, 2, 10.0, 6.0}, {rice, 1, 55.5, 40.0}});
        shop.invoice({{tea, 5, 10.0, 6.0}}, "VOIDED");
        shop.loose_sale(tea, 1, 12.25);
        // Separates the two time ranges: this invoice raises the all-time count to 2, while its
        // 10.0 must stay out of today's revenue.
        shop.invoice({{tea, 1, 10.0, 6.0}}, "ACTIVE", std::string("2020-01-01 10:00:00"));

        Recorder recorder;
        auto page = show_page(recorder.navigate());
        const core::reports_db::FullReport report = core::reports_db::get_full_report("all");
        QCOMPARE(page->stats().sales_today, report.revenue_today);
        QCOMPARE(page->stats().total_invoices, report.invoices_all_time);
        QCOMPARE(page->stats().low_stock_count, report.low_stock_count);
        // Tea and Rice; the archived lamp is left out. It also has a stock of 1, so counting
        // archived products would spoil the low-stock figure as well, making it 2 instead of 1.
        QCOMPARE(page->stats().total_products, 2LL);
        // And the figures the test expects, so equal wrong answers cannot pass.
        QCOMPARE(report.revenue_today, 20.0 + 55.5 + 12.25);
        QCOMPARE(report.invoices_all_time, 2LL);
        QCOMPARE(report.low_stock_count, 1LL);

        QCOMPARE(card(page.get(), "card_sales_today")->value_text(), price(report.revenue_today));
        QCOMPARE(card(page.get(), "card_total_invoices")->value_text(), QStringLiteral("2"));
        QCOMPARE(card(page.get(), "card_total_invoices")->accessibleName(), QStringLiteral("Total Invoices: 2"));
        QCOMPARE(card(page.get(), "card_low_stock_items")->value_text(), QStringLiteral("1"));
        QCOMPARE(card(page.get(), "card_active_products")->value_text(), QStringLiteral("2"));
    }

    // The reading started ahead for the program's first page is that page's,
    // whole, and only its: the next page reads the shop again.
    void reading_ahead_fills_the_next_page_once() {
        ShopRows shop;
        const long long tea = shop.product("Tea", 2, std::string("Drinks"));
        shop.product("Rice", 50);
        shop.invoice({{tea, 1, 10.0, 6.0}});

        // Called after the rows are in place, since the first page shows what was read at this
        // point.
        Dashboard::read_ahead();
        auto first = show_page({});
        // The values are products, low stock, invoices and today's sales, in that order. The extra
        // parentheses are needed because the preprocessor would otherwise split the braced list at
        // its commas into separate macro arguments.
        QCOMPARE(first->stats(), (core::dashboard_queries::DashboardStats{2, 1, 1, 10.0}));
        // One sale line was made, so row 0 exists and row 1 does not. Together with the low-stock
        // list below, this shows that the reading ahead carries the lists and not just the four
        // figures.
        QVERIFY(first->findChild<RecentSaleRow*>(QStringLiteral("recent_row_0")) != nullptr);
        QVERIFY(first->findChild<RecentSaleRow*>(QStringLiteral("recent_row_1")) == nullptr);
        auto* list = first->findChild<LowStockListView*>();
        QVERIFY(list != nullptr);
        QCOMPARE(list->model()->rowCount(), 1);
        QCOMPARE(list->model()->index(0, 0).data().toString(), QStringLiteral("Tea"));

        // Changes the shop between the two pages. If the earlier reading were used again, the
        // second page would still show 1 invoice and 10.0 instead of 2 and 20.0.
        shop.invoice({{tea, 1, 10.0, 6.0}});
        auto second = show_page({});
        QCOMPARE(second->stats(), (core::dashboard_queries::DashboardStats{2, 1, 2, 20.0}));
        QVERIFY(second->findChild<RecentSaleRow*>(QStringLiteral("recent_row_1")) != nullptr);
    }

    // Zero, one and several, because the wording changes at each. Low stock at zero has its own
    // sentence in both places, and the chip and the notification word it differently, hence two
    // columns. A row's low count must not exceed its product count, as the low products are taken
    // from among them.
    void chip_texts_data() {
        QTest::addColumn<int>("products");
        QTest::addColumn<int>("low");
        QTest::addColumn<int>("invoices");
        QTest::addColumn<QString>("products_chip");
        QTest::addColumn<QString>("low_chip");
        QTest::addColumn<bool>("low_green");
        QTest::addColumn<QString>("invoices_chip");
        QTest::addColumn<QString>("notice_low");
        QTest::newRow("empty") << 0 << 0 << 0 << "0 items in inventory" << "all stock levels healthy" << true
                               << "0 invoices on record" << "All products are well stocked";
        QTest::newRow("one") << 1 << 1 << 1 << "1 item in inventory" << "1 product need reordering" << false
                             << "1 invoice on record" << "1 product need reordering";
        QTest::newRow("several") << 3 << 2 << 2 << "3 items in inventory" << "2 products need reordering" << false
                                 << "2 invoices on record" << "2 products need reordering";
    }
    void chip_texts() {
        QFETCH(int, products);
        QFETCH(int, low);
        QFETCH(int, invoices);
        QFETCH(QString, products_chip);
        QFETCH(QString, low_chip);
        QFETCH(bool, low_green);
        QFETCH(QString, invoices_chip);
        QFETCH(QString, notice_low);
        ShopRows shop;
        for (int i = 0; i < products; ++i) {
            // The first products get a stock of 2 and the rest 50. In the row "several", products
            // 0 and 1 are low and product 2 is not, which gives 3 items with 2 to reorder.
            shop.product("Product " + std::to_string(i), i < low ? 2 : 50);
        }
        // Invoices without any lines are enough here, because the chip counts invoices and not
        // what was sold on them.
        for (int i = 0; i < invoices; ++i) {
            // Old invoices: nothing sold today.
            shop.invoice({}, "ACTIVE", std::string("2020-01-01 10:00:00"));
        }
        auto page = show_page({});
        QCOMPARE(chip_text(page.get(), "card_active_products"), products_chip);
        QCOMPARE(chip_text(page.get(), "card_low_stock_items"), low_chip);
        QCOMPARE(card(page.get(), "card_low_stock_items")->trend_up(), low_green);
        QCOMPARE(chip_text(page.get(), "card_total_invoices"), invoices_chip);
        // The chip carries the trend padded by two spaces on each side.
        QCOMPARE(card(page.get(), "card_total_invoices")->chip_text(),
                 QStringLiteral("  ") + invoices_chip + QStringLiteral("  "));
        // Nothing sold today: the formatted zero and a red chip.
        QCOMPARE(card(page.get(), "card_sales_today")->value_text(), price(0.0));
        QCOMPARE(chip_text(page.get(), "card_sales_today"), QStringLiteral("no sales yet today"));
        QVERIFY(!card(page.get(), "card_sales_today")->trend_up());

        // The panel does not exist until it is opened. Its invoice notice repeats the chip's text
        // word for word, so the same expected value serves both.
        page->toggle_notifications();
        QFrame* panel = page->notification_panel();
        QVERIFY(panel != nullptr);
        QCOMPARE(detail(panel, "notice_low_stock"), notice_low);
        QCOMPARE(detail(panel, "notice_invoices"), invoices_chip);
    }

    // A long amount is drawn at the largest size that fits the card, found by
    // measuring a few sizes: the same size a scan of every size down from the
    // font's own finds, at every width from too narrow for any to wide enough.
    void figure_size_is_the_largest_that_fits() {
        constexpr int MIN_PX = 14;
        const QFont base = style::font(32, true);
        // The plain reference search: start at the font's own size and drop one pixel at a time
        // until the text fits or 14 is reached. When nothing fits the answer is therefore 14, even
        // though the text still overflows. It relies on a font sized in pixels, since pixelSize()
        // is -1 for one sized in points.
        const auto scan = [&](const QString& text, int width) {
            QFont f = base;
            while (f.pixelSize() > MIN_PX && QFontMetrics(f).horizontalAdvance(text) > width) {
                f.setPixelSize(f.pixelSize() - 1);
            }
            return f.pixelSize();
        };
        int shrunk = 0;
        for (const QString& text :
             {price(257897.0), QStringLiteral("298497"), QStringLiteral("\u09F3 1,234,567.89"), QStringLiteral("0")}) {
            // Starts at 0, where no size can fit, and ends 5 pixels past the full width, where the
            // font's own size must be kept. Stepping by single pixels crosses each width at which
            // the right size changes, which is where a search that skips sizes would go wrong.
            for (int width = 0; width <= QFontMetrics(base).horizontalAdvance(text) + 5; ++width) {
                const int fitted = fitting_pixel_size(base, text, width, MIN_PX);
                QCOMPARE(fitted, scan(text, width));
                shrunk += fitted < base.pixelSize() ? 1 : 0;
            }
        }
        // Guards the comparison itself: if no width had forced a smaller size, both searches would
        // have agreed merely by returning the base font's size.
        QVERIFY(shrunk > 0);
        // A font no larger than the smallest size is left as it is.
        QCOMPARE(fitting_pixel_size(style::font(12), QStringLiteral("1,000,000"), 1, MIN_PX), 12);
    }

    // The recent sales rows draw their cells where the headings' layout puts
    // each heading, at every width: wide enough for the whole product column,
    // squeezing it, and narrower than its minimum.
    void recent_rows_line_up_with_their_headings() {
        for (const int width : {380, 560, 600, 640, 700, 980}) {
            std::unique_ptr<QWidget> headings(make_recent_sales_headings(nullptr));
            headings->resize(width, headings->height());
            headings->show();
            // Makes the layout place the labels now. Without it the geometry read below could
            // still be from before the resize.
            headings->layout()->activate();
            // Labels are matched to columns by their position in this list, so the headings must
            // be created in column order. Only direct children are taken, which keeps a label
            // nested deeper from shifting the numbering.
            const QList<QLabel*> labels = headings->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
            QCOMPARE(labels.size(), RecentSaleRow::COLUMNS);
            // The row height of 34 has no bearing on the result, because only the left edge and
            // the width are compared.
            const auto cells = RecentSaleRow::cell_rects(width, 34);
            for (int i = 0; i < RecentSaleRow::COLUMNS; ++i) {
                const QRect heading = labels[i]->geometry();
                QVERIFY2(heading.left() == cells[static_cast<std::size_t>(i)].left() &&
                             heading.width() == cells[static_cast<std::size_t>(i)].width(),
                         qPrintable(QStringLiteral("width %1, column %2: heading at %3+%4, cell at %5+%6")
                                        .arg(width)
                                        .arg(i)
                                        .arg(heading.left())
                                        .arg(heading.width())
                                        .arg(cells[static_cast<std::size_t>(i)].left())
                                        .arg(cells[static_cast<std::size_t>(i)].width())));
            }
        }
    }

    // A chip longer than its card is shortened with "…" inside its padding,
    // not cut off mid-letter at its end; with room it keeps its whole text.
    void long_chip_is_shortened_inside_its_padding() {
        const QString trend = QStringLiteral("2439 products need reordering");
        // In a row, as on the page, where the card takes the width it is given.
        QWidget row;
        auto* layout = new QHBoxLayout(&row);
        layout->setContentsMargins(0, 0, 0, 0);
        // Inside this test the name card means this widget and hides the lookup function of the
        // same name. The row owns the card and lives on the stack, so neither needs deleting.
        auto* card = new ClickableStatCard(&row, "warning", QStringLiteral("Low Stock Items"), QStringLiteral("2439"),
                                           trend, false);
        layout->addWidget(card);
        using Part = ClickableStatCard::Part;
        const QColor ink = theme::color(theme::DANGER);
        const QFont chip_font = style::font(11, true);
        const int pad = QFontMetrics(chip_font).horizontalAdvance(QStringLiteral("  "));
        // The card's chip text already includes the two spaces on each side, so this is the width
        // of the whole chip with nothing shortened.
        const int natural = QFontMetrics(chip_font).horizontalAdvance(card->chip_text());
        // The rightmost column of the chip holding a pixel of the text's colour.
        const auto last_ink_column = [&](const QRect& chip) {
            // Only the chip's rectangle is drawn, so column 0 of the image is the chip's left edge
            // and the result can be compared with the chip's width directly. With no matching
            // pixel the result stays -1, which the check for visible text catches.
            const QImage image = card->grab(chip).toImage();
            int last = -1;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    // Edges of letters are blended with the background, so a near match is
                    // accepted: the three channel differences must add up to less than 60. Off by
                    // 15 in each channel gives 45 and counts as text; off by 20 in each gives 60
                    // and does not.
                    if (std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green()) +
                            std::abs(c.blue() - ink.blue()) <
                        60) {
                        last = std::max(last, x);
                    }
                }
            }
            return last;
        };
        // The last width is built from the measured text so that it is roomy with whatever font is
        // in use. It has to stay last, because the check after the loop reads the chip as this
        // final pass leaves it.
        for (const int width : {170, 220, natural + 60}) {
            row.resize(width, 150);
            row.show();
            QVERIFY(QTest::qWaitForWindowExposed(&row));
            const QRect chip = card->part_rect(Part::Chip);
            // QRect::right() is the last column inside the rectangle, so adding 1 gives the edge
            // just past it. That edge must leave at least 16 pixels free on the card's right side.
            QVERIFY2(chip.right() + 1 <= card->width() - 16,
                     qPrintable(QStringLiteral("width %1: chip ends at %2 of %3")
                                    .arg(width)
                                    .arg(chip.right() + 1)
                                    .arg(card->width())));
            const int last = last_ink_column(chip);
            QVERIFY2(last > 0, "the chip shows no text");
            // Text cut off at the chip's end would leave ink up to its last columns. Shortened
            // text stops before the right padding; half of that padding is allowed as slack for
            // letters that reach slightly past their measured width.
            QVERIFY2(
                last < chip.width() - pad / 2,
                qPrintable(
                    QStringLiteral("width %1: text reaches column %2 of %3").arg(width).arg(last).arg(chip.width())));
            // Shortening affects the drawing only: the card still reports the full text at the
            // narrow widths.
            QCOMPARE(card->chip_text(), QStringLiteral("  ") + trend + QStringLiteral("  "));
        }
        // With room the chip is as wide as its whole text.
        QVERIFY(std::abs(card->part_rect(Part::Chip).width() - natural) <= 1);
    }

    // The counterpart of the no-sales case in chip_texts. Two at 10.0 make 20.0; the last number
    // of the invoice line plays no part in the figure.
    void sales_today_chip_turns_green() {
        ShopRows shop;
        const long long tea = shop.product("Tea", 40);
        shop.invoice({{tea, 2, 10.0, 6.0}});
        auto page = show_page({});
        QCOMPARE(chip_text(page.get(), "card_sales_today"), QStringLiteral("revenue recorded today"));
        QVERIFY(card(page.get(), "card_sales_today")->trend_up());
        QCOMPARE(card(page.get(), "card_sales_today")->value_text(), price(20.0));
    }

    // Where the button comes up decides: inside the card (left and top edges
    // included, right and bottom edges not) runs the command, anywhere else
    // cancels the click and leaves the card idle.
    void release_inside_or_outside_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("navigates");
        QTest::newRow("middle") << "middle" << true;
        QTest::newRow("top-left corner") << "top-left" << true;
        QTest::newRow("last pixel") << "bottom-right-in" << true;
        QTest::newRow("right edge") << "right-edge" << false;
        QTest::newRow("bottom edge") << "bottom-edge" << false;
        QTest::newRow("left of it") << "left-out" << false;
        QTest::newRow("far away") << "far" << false;
    }
    void release_inside_or_outside() {
        QFETCH(QString, where);
        QFETCH(bool, navigates);
        Recorder recorder;
        auto page = show_page(recorder.navigate());
        ClickableStatCard* target = card(page.get(), "card_active_products");
        const int w = target->width();
        const int h = target->height();
        // A card of width w covers columns 0 to w - 1. With w at 200, a release at 199 is still
        // inside and one at 200 is already outside; the same holds for the rows.
        const QPoint release = where == QStringLiteral("middle")            ? QPoint(w / 2, h / 2)
                               : where == QStringLiteral("top-left")        ? QPoint(0, 0)
                               : where == QStringLiteral("bottom-right-in") ? QPoint(w - 1, h - 1)
                               : where == QStringLiteral("right-edge")      ? QPoint(w, h / 2)
                               : where == QStringLiteral("bottom-edge")     ? QPoint(w / 2, h)
                               : where == QStringLiteral("left-out")        ? QPoint(-1, h / 2)
                                                                             : QPoint(w * 3, h * 3);
        // Pressed on the value: the press counts for the whole card.
        const QPoint value = target->part_rect(ClickableStatCard::Part::Value).topLeft() + QPoint(2, 2);
        QTest::mousePress(target, Qt::LeftButton, {}, value);
        QCOMPARE(target->look(), ClickableStatCard::Look::Pressed);
        QTest::mouseRelease(target, Qt::LeftButton, {}, release);
        settle(page.get());
        QCOMPARE(recorder.calls, navigates ? QStringList{QStringLiteral("Products|")} : QStringList{});
        // After a release inside, the pointer is still over the card, so it goes back to its hover
        // look. A release outside must not leave it looking pressed or hovered.
        QCOMPARE(target->look(), navigates ? ClickableStatCard::Look::Hover : ClickableStatCard::Look::Idle);
    }

    // Every element that navigates, with its section and arguments.
    void navigation_targets_data() {
        // The first column is the object name to look up on the page. %low and %invoice stand in
        // for ids that exist only once navigation_targets has inserted its rows, which is where
        // they are filled in.
        QTest::addColumn<QString>("element");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Active Products card") << "card_active_products" << "Products|";
        QTest::newRow("Sales Today card") << "card_sales_today" << "Reports|filter_key=today";
        QTest::newRow("Total Invoices card") << "card_total_invoices" << "Invoices|";
        QTest::newRow("Low Stock Items card") << "card_low_stock_items" << "LowStock|";
        QTest::newRow("View All Low Stock") << "view_all_low_stock" << "LowStock|";
        QTest::newRow("Add Product") << "quick_add_product" << "Products|";
        QTest::newRow("New Invoice") << "quick_new_invoice" << "Sales|";
        QTest::newRow("Export Report") << "quick_export_report" << "Reports|";
        QTest::newRow("Import Stock") << "quick_import_stock" << "Products|open_import_dialog=1";
        QTest::newRow("search button") << "search_button" << "Products|search_term=green tea";
        QTest::newRow("Enter in the search") << "search_entry" << "Products|search_term=green tea";
        QTest::newRow("low-stock item") << "low_stock_list" << "Products|product_id=%low";
        QTest::newRow("recent line with invoice") << "recent_row_1" << "Invoices|invoice_id=%invoice";
    }
    void navigation_targets() {
        QFETCH(QString, element);
        QFETCH(QString, expected);
        ShopRows shop;
        shop.product("Plenty", 90);
        const long long low = shop.product("Scarce", 1);
        const long long invoice = shop.invoice({{low, 1, 5.0, 3.0}}, "ACTIVE", std::string("2026-01-01 09:00:00"));
        // The newest line, without an invoice: row 0; the invoice's line is row 1.
        shop.loose_sale(low, 1, 5.0, std::string("2026-01-02 09:00:00"));
        expected.replace(QStringLiteral("%low"), QString::number(low));
        expected.replace(QStringLiteral("%invoice"), QString::number(invoice));

        Recorder recorder;
        auto page = show_page(recorder.navigate());
        QWidget* widget = page->findChild<QWidget*>(element);
        QVERIFY2(widget != nullptr, qPrintable(element));
        // The kind of widget decides the gesture: a single click for cards, list items and
        // buttons, a double-click for a recent row, and typing followed by Enter for the search
        // box. Anything not recognised earlier is treated as a push button, so a new kind of
        // element needs its own branch.
        if (auto* stat = qobject_cast<ClickableStatCard*>(widget)) {
            QTest::mouseClick(stat, Qt::LeftButton, {}, stat->part_rect(ClickableStatCard::Part::Title).center());
        } else if (auto* list = qobject_cast<LowStockListView*>(widget)) {
            // An item view takes its mouse events on the viewport, so the click goes there. Row 0
            // is the scarce product, the only low one in this shop.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->item_center(0));
        } else if (auto* row = qobject_cast<RecentSaleRow*>(widget)) {
            QTest::mouseDClick(row, Qt::LeftButton, {}, row->cell_rect(2).center());
        } else if (auto* entry = qobject_cast<QLineEdit*>(widget)) {
            QTest::keyClicks(entry, QStringLiteral("  green tea "));
            QTest::keyClick(entry, Qt::Key_Return);
            // Read before settle, while the navigation is still waiting. The typed spaces are
            // trimmed from the search term, so the expected value is "green tea" alone.
            QCOMPARE(page->findChild<QLabel*>(QStringLiteral("search_status"))->text(), QStringLiteral("Searching\u2026"));
        } else {
            if (element == QStringLiteral("search_button")) {
                // The button needs a term in the box first, because a search without one goes
                // nowhere.
                QTest::keyClicks(page->findChild<QLineEdit*>(QStringLiteral("search_entry")), QStringLiteral("  green tea "));
            }
            QTest::mouseClick(qobject_cast<QPushButton*>(widget), Qt::LeftButton);
        }
        settle(page.get());
        // Compared with a list of exactly one entry, so an element that fires twice fails too.
        QCOMPARE(recorder.calls, QStringList{expected});
    }

    // Without navigation nothing is clickable: no hint, no hand, no call.
    void without_navigation_nothing_navigates() {
        ShopRows shop;
        const long long low = shop.product("Scarce", 1);
        shop.invoice({{low, 1, 5.0, 3.0}});
        auto page = show_page({});
        QVERIFY(page->findChild<QLabel*>(QStringLiteral("recent_hint")) == nullptr);
        ClickableStatCard* target = card(page.get(), "card_active_products");
        QCOMPARE(target->cursor().shape(), Qt::ArrowCursor);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->part_rect(ClickableStatCard::Part::Title).center());
        QCOMPARE(target->look(), ClickableStatCard::Look::Idle);
        QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("quick_add_product")), Qt::LeftButton);
        // With navigation, Enter changes the status to "Searching…". Here it has to keep the
        // typing hint, since no search is under way.
        QTest::keyClicks(page->findChild<QLineEdit*>(QStringLiteral("search_entry")), QStringLiteral("tea"));
        QTest::keyClick(page->findChild<QLineEdit*>(QStringLiteral("search_entry")), Qt::Key_Return);
        QCOMPARE(page->findChild<QLabel*>(QStringLiteral("search_status"))->text(), QStringLiteral("Press Enter to search"));
        settle(page.get());
        // The recorder exists to prove a call would have been seen.
        Recorder recorder;
        // The same shop with navigation supplied: the hint and the pointing hand appear, so their
        // absence above is due to the missing navigation and not to the data.
        auto clickable = show_page(recorder.navigate());
        QVERIFY(clickable->findChild<QLabel*>(QStringLiteral("recent_hint")) != nullptr);
        QCOMPARE(card(clickable.get(), "card_active_products")->cursor().shape(), Qt::PointingHandCursor);
    }

    // Spaces count as typing for the status line, but a search of nothing
    // but spaces goes nowhere; an emptied box returns to the hint.
    void search_status_line() {
        Recorder recorder;
        auto page = show_page(recorder.navigate());
        auto* entry = page->findChild<QLineEdit*>(QStringLiteral("search_entry"));
        auto* status = page->findChild<QLabel*>(QStringLiteral("search_status"));
        QCOMPARE(status->text(), QStringLiteral("Search products by name or category"));
        QTest::keyClicks(entry, QStringLiteral("   "));
        QCOMPARE(status->text(), QStringLiteral("Press Enter to search"));
        QCOMPARE(qobject_cast<widgets::RoundedEntry*>(entry)->border_colour(), theme::color(theme::ACCENT));
        QTest::keyClick(entry, Qt::Key_Return);
        // Enter and the button are both tried, because either one could let a blank term through
        // on its own.
        QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("search_button")), Qt::LeftButton);
        settle(page.get());
        QVERIFY(recorder.calls.isEmpty());
        QCOMPARE(status->text(), QStringLiteral("Press Enter to search"));
        // Three backspaces for the three spaces typed above. The status and the border colour
        // follow the box's raw content, so they change back only when the last space is gone.
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(entry, Qt::Key_Backspace);
        }
        QCOMPARE(status->text(), QStringLiteral("Search products by name or category"));
        QCOMPARE(qobject_cast<widgets::RoundedEntry*>(entry)->border_colour(), theme::color(theme::BORDER));
    }

    // The close button's click ends on the panel: no card beneath it fires,
    // and the panel's widgets go only on the next turn of the event loop.
    void closing_the_panel_does_not_navigate() {
        Recorder recorder;
        auto page = show_page(recorder.navigate());
        auto* bell = page->findChild<QPushButton*>(QStringLiteral("bell_button"));
        QTest::mouseClick(bell, Qt::LeftButton);
        // A QPointer turns null when its widget is destroyed, which is how the test tells a closed
        // panel from a deleted one. A plain pointer would be left dangling after settle.
        QPointer<QFrame> panel = page->notification_panel();
        QVERIFY(panel != nullptr);
        auto* flat_bell = qobject_cast<widgets::FlatButton*>(bell);
        QVERIFY(flat_bell != nullptr);
        QCOMPARE(flat_bell->look().background, theme::color(theme::BELL_OPEN));
        QCOMPARE(panel->geometry().right() + 1, page->width() - Dashboard::PANEL_RIGHT_GAP);
        QCOMPARE(panel->geometry().top(), Dashboard::PANEL_TOP);

        QTest::mouseClick(panel->findChild<QPushButton*>(QStringLiteral("notification_close")), Qt::LeftButton);
        // The page forgets the panel at once, although the widget itself lives on until its
        // deferred deletion. The close button is a child of the panel and is still handling its
        // own click at this moment.
        QVERIFY(page->notification_panel() == nullptr);
        QVERIFY(panel != nullptr); // still there until the event loop turns
        QCOMPARE(flat_bell->look().background, theme::color(theme::INPUT));
        settle(page.get());
        QVERIFY(panel == nullptr);
        QVERIFY(recorder.calls.isEmpty());
        for (ClickableStatCard* c : page->findChildren<ClickableStatCard*>()) {
            QVERIFY(c->look() != ClickableStatCard::Look::Pressed);
        }
    }

    // Bell again, Escape, or a click on the page outside the panel close it;
    // a click on the panel itself does not.
    void other_ways_to_close_the_panel() {
        Recorder recorder;
        auto page = show_page(recorder.navigate());
        auto* bell = page->findChild<QPushButton*>(QStringLiteral("bell_button"));
        QTest::mouseClick(bell, Qt::LeftButton);
        QVERIFY(page->notification_panel() != nullptr);
        QTest::mouseClick(bell, Qt::LeftButton);
        QVERIFY(page->notification_panel() == nullptr);

        QTest::mouseClick(bell, Qt::LeftButton);
        QFrame* panel = page->notification_panel();
        // A notice inside the panel is clicked, not its bare background, so the test also covers
        // clicks that arrive through a child widget. Comparing with the earlier pointer rules out
        // a panel that closed and opened again.
        QTest::mouseClick(panel->findChild<QWidget*>(QStringLiteral("notice_backup")), Qt::LeftButton);
        QVERIFY(page->notification_panel() == panel);
        QTest::mouseClick(page->findChild<QWidget*>(QStringLiteral("dashboard_header")), Qt::LeftButton, {},
                          QPoint(300, 10));
        QVERIFY(page->notification_panel() == nullptr);

        QTest::mouseClick(bell, Qt::LeftButton);
        QVERIFY(page->notification_panel() != nullptr);
        // Sent to the page itself, so the result does not depend on which child has the focus.
        QTest::keyClick(page.get(), Qt::Key_Escape);
        QVERIFY(page->notification_panel() == nullptr);
        settle(page.get());
        QVERIFY(recorder.calls.isEmpty());
    }

    // Worked out each time the panel opens, from the backups folder.
    void last_backup_label() {
        // A null array means the variable was not set, while an empty one means it was set to
        // nothing. The difference decides at the end whether it is removed or written back.
        const QByteArray old_tz = qgetenv("TZ");
        // The label shows a local date, so the zone is fixed to make the expected day the same on
        // any machine. tzset makes the C library take up the new value.
        qputenv("TZ", "UTC");
        tzset();
        auto page = show_page({});
        page->toggle_notifications();
        QCOMPARE(detail(page->notification_panel(), "notice_backup"), QStringLiteral("No backups found"));
        page->close_notifications();

        const std::filesystem::path folder = std::filesystem::path(dir_->path().toStdString()) / "Backups";
        std::filesystem::create_directories(folder);
        // The inner braces close the file before its time is set. Closing it afterwards would
        // write out the buffered byte and move the modification time to the present.
        const auto write = [&](const char* name, long long epoch) {
            { std::ofstream(folder / name) << "x"; }
            std::filesystem::last_write_time(
                folder / name, std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(epoch))));
        };
        write("inventory_backup_old.db", 1700000000);            // 2023-11-14
        write("auto_backup_before_restore_new.db", 1741168800); // 2025-03-05 10:00 UTC
        // The page is the one that said "No backups found" earlier, so a label worked out once and
        // kept would fail here. Of the two files the one modified later wins, and a backup made
        // before a restore counts like the other.
        page->toggle_notifications();
        QCOMPARE(detail(page->notification_panel(), "notice_backup"), QStringLiteral("March 05, 2025"));
        old_tz.isNull() ? qunsetenv("TZ") : qputenv("TZ", old_tz);
        tzset();
    }

    // A line whose product row is gone still shows, as "Unknown" with "-";
    // without an invoice a double-click explains instead of navigating.
    void recent_line_of_a_deleted_product() {
        ShopRows shop;
        const long long gone = shop.product("Gone", 10, std::string("Snacks"));
        const long long sale = shop.loose_sale(gone, 3, 7.5);
        // Deleted after the sale is made and before the page is built, so the page reads a sale
        // line whose product can no longer be found.
        shop.delete_product(gone);
        QStringList dialogs_seen;
        // Stands in for the user: it notes the title and message as one string, then presses the
        // button for answer 1. It writes to a local list by reference, which is why cleanup has to
        // remove the hook.
        dialogs::set_open_hook([&](QDialog* d) {
            auto* m = qobject_cast<dialogs::MessageDialog*>(d);
            QVERIFY(m != nullptr);
            dialogs_seen << m->title() + QLatin1Char('|') + m->message();
            QTest::mouseClick(m->button_for(1), Qt::LeftButton);
        });
        Recorder recorder;
        auto page = show_page(recorder.navigate());
        // Themed dialogs need a main window.
        dialogs::set_main_window(page.get());
        auto* row = page->findChild<RecentSaleRow*>(QStringLiteral("recent_row_0"));
        QVERIFY(row != nullptr);
        const QStringList texts = row->texts();
        QCOMPARE(texts.size(), 6);
        QCOMPARE(texts[0], QStringLiteral("#%1").arg(sale));
        QCOMPARE(texts[1], QStringLiteral("Unknown"));
        QCOMPARE(texts[2], QStringLiteral("-"));
        QCOMPARE(texts[3], QStringLiteral("3"));
        // The amount is shown as stored: 7.5, not 3 × 7.5. The sixth text is counted above but not
        // compared.
        QCOMPARE(texts[4], price(7.5));
        // Found in two steps so that the subtitle is the one inside the recent sales section and
        // not that of another section using the same object name.
        auto* subtitle = page->findChild<QWidget*>(QStringLiteral("recent_sales"))
                             ->findChild<QLabel*>(QStringLiteral("section_subtitle"));
        QCOMPARE(subtitle->text(), QStringLiteral("Latest 1 entries"));

        QTest::mouseDClick(row, Qt::LeftButton);
        settle(page.get());
        QCOMPARE(dialogs_seen,
                 QStringList{QStringLiteral("No Invoice Linked|Sale #%1 (Unknown) was not created through an invoice.\n\n"
                                            "Only sales generated from the invoicing workflow are linked to an invoice.")
                                 .arg(sale)});
        QVERIFY(recorder.calls.isEmpty());
    }

    void empty_shop_shows_empty_states() {
        // With no rows at all the labels take the place of the lists: neither a sale row nor a
        // low-stock view is created, so code that looks for them must be ready for null.
        auto page = show_page({});
        QVERIFY(page->findChild<QLabel*>(QStringLiteral("no_sales")) != nullptr);
        QVERIFY(page->findChild<RecentSaleRow*>() == nullptr);
        QCOMPARE(page->findChild<QLabel*>(QStringLiteral("well_stocked"))->text(),
                 QStringLiteral("All products\nare well stocked"));
        QVERIFY(page->findChild<LowStockListView*>() == nullptr);
    }

    // Every low-stock product is listed, lowest first, through a model that
    // reads a page at a time: the page is built from the first page alone and
    // holds no widget per product, and scrolling on reaches every product in
    // the order of the whole list.
    void low_stock_panel_lists_every_product_through_a_model() {
        ShopRows shop;
        // These 3000 and the empty shelf make the 3001 expected below; the well-stocked and the
        // archived product must both stay out. The empty shelf is inserted after the 3000 and
        // still has to come first, which shows the order is by stock and not by insertion.
        shop.products(3000, 4);
        shop.product("Empty shelf", 0);
        shop.product("Plenty", 500);
        shop.product("Shelved", 1, std::nullopt, true);
        auto page = show_page({});
        auto* list = page->findChild<LowStockListView*>();
        QVERIFY(list != nullptr);
        auto* model = static_cast<LowStockItemModel*>(list->model());
        QCOMPARE(model->rowCount(), static_cast<int>(LowStockItemModel::PAGE_SIZE));
        // A loose upper bound. One widget per product would mean over 3000, so the limit leaves
        // room for changes to the page and still catches that.
        QVERIFY(page->findChildren<QWidget*>().size() < 200);
        const QModelIndex first = model->index(0, 0);
        QCOMPARE(first.data().toString(), QStringLiteral("Empty shelf"));
        QCOMPARE(first.data(LowStockItemModel::QUANTITY_ROLE).toString(), QStringLiteral("0 left"));
        QCOMPARE(first.data(LowStockItemModel::BADGE_ROLE).toString(), QStringLiteral("Out of Stock"));
        QCOMPARE(model->index(1, 0).data(LowStockItemModel::BADGE_ROLE).toString(), QStringLiteral("Low"));

        // Scrolled to the end, the view asks for the rest itself.
        list->scrollToBottom();
        // The view fetches in its own time, so the condition is tried repeatedly while events are
        // processed. The remaining pages are then fetched directly, which avoids scrolling through
        // them all.
        QTRY_VERIFY(model->rowCount() > static_cast<int>(LowStockItemModel::PAGE_SIZE));
        while (model->canFetchMore({})) {
            model->fetchMore({});
        }
        // The unpaged query serves as the reference. Comparing ids row by row catches a product
        // skipped or repeated where two pages meet, which the row count alone could miss if both
        // happened.
        const auto whole = core::dashboard_queries::db_get_low_stock_items();
        QCOMPARE(model->rowCount(), static_cast<int>(whole.size()));
        QCOMPARE(model->rowCount(), 3001);
        for (int row = 0; row < model->rowCount(); ++row) {
            QCOMPARE(model->item(row).id, whole[static_cast<std::size_t>(row)].id);
        }
    }

private:
    // Several notices contain a label called "notice_detail", so the notice is found first and the
    // label inside it second. The panel must be open and the notice present, as neither result is
    // checked for null.
    static QString detail(QWidget* panel, const char* entry) {
        return panel->findChild<QWidget*>(QString::fromLatin1(entry))
            ->findChild<QLabel*>(QStringLiteral("notice_detail"))
            ->text();
    }

private:
    // Lives from init to cleanup. The pages are local to the tests, so they are gone before the
    // directory they read from is released.
    std::unique_ptr<DataDir> dir_;
};

TALLYROOK_UI_TEST_MAIN(TestDashboard)
#include "tst_dashboard.moc"
