// The two full-page lists reached by navigation: the low-stock list with its
// severity counts, and the best sellers of a period with their ranks.
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <memory>

#include "pages/best_sellers_page.h"
#include "pages/low_stock_page.h"
#include "shop_rows.h"
#include "storage/config.h"
#include "storage/db_manager.h"
#include "widgets/period_switch.h"
#include "widgets/row_table.h"
#include "widgets/table_panel.h"
#include "widgets/text_helpers.h"
#include "ui_test_support.h"

using namespace tallyrook;
using namespace tallyrook::ui;
using tallyrook::ui::testing::DataDir;
using tallyrook::ui::testing::ShopRows;

namespace {

// Takes ownership, shows the page at a fixed size and hands it back, so a case can build and show
// a page in one expression.
template <typename P> std::unique_ptr<P> shown(std::unique_ptr<P> page) {
    page->resize(1180, 760);
    page->show();
    return page;
}

// Finds the label by object name at any depth; a label of that name must exist, as the result is
// used directly.
QString label_text(QWidget* page, const char* name) {
    return page->findChild<QLabel*>(QString::fromLatin1(name))->text();
}

// Reads the text colour unless another role is given. A cell without a colour yields an invalid
// QColor, which equals no theme colour, so a missing colour fails the comparison.
QColor cell_color(const QAbstractItemModel* model, int row, int column, int role = Qt::ForegroundRole) {
    return model->index(row, column).data(role).value<QColor>();
}

// Keeps the row order, so one comparison checks both the content and the sorting.
QStringList column_texts(const QAbstractItemModel* model, int column) {
    QStringList out;
    for (int row = 0; row < model->rowCount(); ++row) {
        out << model->index(row, column).data().toString();
    }
    return out;
}

} // namespace

// The cases write rows straight into the database through ShopRows, then build a page and read its
// model and labels. A page reads its data when it is built, so rows and settings have to be in
// place before that.
class TestStockLists : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The cache is reset after the directory changes, here and in cleanup(), so nothing remembered
    // about one case's database is applied to the next.
    void init() {
        dir_ = std::make_unique<DataDir>();
        core::db::reset_schema_cache();
    }
    void cleanup() {
        dir_.reset();
        core::db::reset_schema_cache();
    }

    // Most urgent first, then by name in code-point order; archived products
    // never; a quantity below zero is out of stock.
    void low_stock_rows_and_counts() {
        // With the default level of 5, Plenty at 6 is left out by its quantity and Archived low by
        // its flag. The order is -2, 0, 3, 3, and the tie puts "Zebra biscuits" before "apple"
        // because capital letters have lower code points than small ones.
        ShopRows shop;
        shop.product("apple", 3, std::string("Fruit"));
        shop.product("Zebra biscuits", 3);
        shop.product("Overdrawn", -2, std::string("Misc"));
        shop.product("Empty", 0, std::string("Misc"));
        shop.product("Plenty", 6);
        shop.product("Archived low", 1, std::nullopt, true);
        // Declared before the page, whose callback refers to it, so that it outlives the page.
        QStringList calls;
        auto page = shown(std::make_unique<LowStockPage>(
            nullptr, [&](const QString& section, const NavigateOptions&) { calls << section; }));
        const auto* model = page->model();
        QCOMPARE(column_texts(model, LowStockTableModel::PRODUCT),
                 (QStringList{"Overdrawn", "Empty", "Zebra biscuits", "apple"}));
        // A product without a category shows a dash, not an empty cell.
        QCOMPARE(column_texts(model, LowStockTableModel::CATEGORY), (QStringList{"Misc", "Misc", "\u2014", "Fruit"}));
        QCOMPARE(column_texts(model, LowStockTableModel::CURRENT_STOCK), (QStringList{"-2", "0", "3", "3"}));
        QCOMPARE(column_texts(model, LowStockTableModel::STATUS),
                 (QStringList{"Out of Stock", "Out of Stock", "Low", "Low"}));
        QCOMPARE(cell_color(model, 0, LowStockTableModel::STATUS), theme::color(theme::DANGER));
        // The strip colour belongs to the row and is read from column 0 under its own role.
        QCOMPARE(cell_color(model, 0, 0, widgets::ROW_STRIP_ROLE), theme::color(theme::DANGER));
        QCOMPARE(cell_color(model, 2, LowStockTableModel::CURRENT_STOCK), theme::color(theme::WARNING));
        QCOMPARE(cell_color(model, 3, 0, widgets::ROW_STRIP_ROLE), theme::color(theme::WARNING));
        // -2 and 0 count as out of stock and the two products at 3 as low; no product is counted
        // in both chips.
        QCOMPARE(label_text(page.get(), "out_of_stock_chip"), QStringLiteral("  Out of Stock: 2  "));
        QCOMPARE(label_text(page.get(), "low_stock_chip"), QStringLiteral("  Low Stock: 2  "));
        QCOMPARE(label_text(page.get(), "list_subtitle"),
                 QStringLiteral("Products with 5 or fewer in stock (change the level in Settings)"));
        QVERIFY(!page->table_panel()->showing_empty());

        QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("back_button")), Qt::LeftButton);
        QCOMPARE(calls, QStringList{QStringLiteral("Dashboard")});
    }

    // At level 0 only what is gone is listed, and all of it is out of stock.
    void low_stock_level_zero() {
        // Set before the page is built, which reads the level then. At 0 the quantities 0 and -1
        // are listed and 1 is not.
        core::config::set_low_stock_threshold(std::string("0"));
        ShopRows shop;
        shop.product("Empty", 0);
        shop.product("Overdrawn", -1);
        shop.product("One left", 1);
        auto page = shown(std::make_unique<LowStockPage>(nullptr));
        QCOMPARE(page->model()->rowCount(), 2);
        QCOMPARE(label_text(page.get(), "out_of_stock_chip"), QStringLiteral("  Out of Stock: 2  "));
        QCOMPARE(label_text(page.get(), "low_stock_chip"), QStringLiteral("  Low Stock: 0  "));
        // No navigation callback was given, so the page offers no back button.
        QVERIFY(page->findChild<QPushButton*>(QStringLiteral("back_button")) == nullptr);
    }

    void low_stock_empty_and_large_level() {
        // 1200 also brings out the thousands separator in the subtitle. The shop does hold a
        // product, at 5000, so the empty list here means well stocked and not an empty shop.
        core::config::set_low_stock_threshold(std::string("1200"));
        ShopRows shop;
        shop.product("Warehouse", 5000);
        auto page = shown(std::make_unique<LowStockPage>(nullptr));
        QCOMPARE(label_text(page.get(), "list_subtitle"),
                 QStringLiteral("Products with 1,200 or fewer in stock (change the level in Settings)"));
        QVERIFY(page->table_panel()->showing_empty());
        QCOMPARE(label_text(page.get(), "empty_title"), QStringLiteral("ALL PRODUCTS WELL STOCKED"));
        QCOMPARE(label_text(page.get(), "empty_subtitle"),
                 QStringLiteral("No products are at or below the low-stock alert level."));
    }

    // The period handed over from the Reports page; anything but the five
    // tabs shows all time.
    void best_sellers_initial_period_data() {
        // Columns are the period handed over, the key that must become current and the subtitle
        // shown for it.
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("custom") << "custom" << "all" << "All Time";
        QTest::newRow("unknown") << "fortnight" << "all" << "All Time";
        QTest::newRow("today") << "today" << "today" << "Today";
        QTest::newRow("month") << "month" << "month" << "This Month";
    }
    void best_sellers_initial_period() {
        QFETCH(QString, given);
        QFETCH(QString, key);
        QFETCH(QString, subtitle);
        auto page = shown(std::make_unique<BestSellersPage>(nullptr, Navigate{}, given));
        QCOMPARE(page->current_filter(), key);
        QCOMPARE(page->period_switch()->current_key(), key);
        QCOMPARE(label_text(page.get(), "list_subtitle"), subtitle);
        // There is no tab for a custom range, which is why that key cannot be kept as the current
        // one.
        QVERIFY(page->period_switch()->tab(QStringLiteral("custom")) == nullptr);
    }

    // Units rank; voided invoices and loose sales count nowhere; archived
    // products stay; profit below cost is red and exactly at cost green.
    void best_sellers_rows_and_colours() {
        ShopRows shop;
        const long long tea = shop.product("Tea", 100, std::string("Drinks"));
        const long long rice = shop.product("Rice", 100);
        const long long lamp = shop.product("Lamp", 100, std::string("Home"), true);
        // Each item is product, quantity, price and cost. Tea brings 5 x 10 = 50 with a profit of
        // 5 x (10 - 6) = 20, and Rice 12 with a profit of 0.
        shop.invoice({{tea, 5, 10.0, 6.0}, {rice, 3, 4.0, 4.0}});
        // Sold below cost: revenue 2 x 5 = 10 and profit 2 x (5 - 8) = -6.
        shop.invoice({{lamp, 2, 5.0, 8.0}});
        // If this voided invoice and the loose sale below counted, Rice would reach 3 + 50 + 40 =
        // 93 units and take first place from Tea.
        shop.invoice({{rice, 50, 4.0, 4.0}}, "VOIDED");
        shop.loose_sale(rice, 40, 160.0);
        QStringList calls;
        auto page = shown(std::make_unique<BestSellersPage>(
            nullptr, [&](const QString& section, const NavigateOptions&) { calls << section; }, QStringLiteral("all")));
        const auto* model = page->model();
        QCOMPARE(column_texts(model, BestSellersTableModel::RANK), (QStringList{"#1", "#2", "#3"}));
        QCOMPARE(column_texts(model, BestSellersTableModel::PRODUCT), (QStringList{"Tea", "Rice", "Lamp"}));
        QCOMPARE(column_texts(model, BestSellersTableModel::CATEGORY), (QStringList{"Drinks", "\u2014", "Home"}));
        QCOMPARE(column_texts(model, BestSellersTableModel::UNITS_SOLD), (QStringList{"5", "3", "2"}));
        // The expected amounts go through price() too, so the case does not depend on the currency
        // symbol in use.
        QCOMPARE(column_texts(model, BestSellersTableModel::REVENUE), (QStringList{price(50.0), price(12.0), price(10.0)}));
        QCOMPARE(column_texts(model, BestSellersTableModel::PROFIT), (QStringList{price(20.0), price(0.0), price(-6.0)}));
        QCOMPARE(cell_color(model, 0, BestSellersTableModel::PROFIT), theme::color(theme::SUCCESS));
        QCOMPARE(cell_color(model, 1, BestSellersTableModel::PROFIT), theme::color(theme::SUCCESS));
        QCOMPARE(cell_color(model, 2, BestSellersTableModel::PROFIT), theme::color(theme::DANGER));
        QCOMPARE(cell_color(model, 0, 0, widgets::ROW_STRIP_ROLE), theme::color(theme::ACCENT));

        // This list is reached from Reports, so back leads there, unlike the low-stock list, which
        // returns to the Dashboard.
        QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("back_button")), Qt::LeftButton);
        QCOMPARE(calls, QStringList{QStringLiteral("Reports")});
    }

    // At most 200 lines; the first three ranks stand out.
    void best_sellers_limit_and_rank_colours() {
        ShopRows shop;
        std::vector<testing::ItemRow> items;
        // Quantities run from 300 down to 96 without a tie, so the ranks are fixed and the limit
        // cuts off the last five products, P200 to P204.
        for (int i = 0; i < 205; ++i) {
            items.push_back({shop.product("P" + std::to_string(i), 1000), 300 - i, 1.0, 0.5});
        }
        shop.invoice(items);
        auto page = shown(std::make_unique<BestSellersPage>(nullptr));
        const auto* model = page->model();
        QCOMPARE(model->rowCount(), 200);
        QCOMPARE(model->index(199, BestSellersTableModel::RANK).data().toString(), QStringLiteral("#200"));
        // Rows count from 0, so row 2 is the third rank, the last one highlighted, and row 3 is
        // the first in the muted colour.
        QCOMPARE(cell_color(model, 2, BestSellersTableModel::RANK), theme::color(theme::WARNING));
        QCOMPARE(cell_color(model, 3, BestSellersTableModel::RANK), theme::color(theme::TEXT_MUTED));
    }

    // A tab (also the current one) makes its period current and reads again.
    void best_sellers_tabs_refill_the_list() {
        ShopRows shop;
        const long long tea = shop.product("Tea", 100);
        const long long rice = shop.product("Rice", 100);
        shop.invoice({{tea, 1, 2.0, 1.0}});
        // Rice sells more, but in 2020, so it leads over all time and is missing from this week.
        shop.invoice({{rice, 9, 2.0, 1.0}}, "ACTIVE", std::string("2020-01-01 10:00:00"));
        auto page = shown(std::make_unique<BestSellersPage>(nullptr));
        QCOMPARE(column_texts(page->model(), BestSellersTableModel::PRODUCT), (QStringList{"Rice", "Tea"}));

        // Only the sale of Tea, which was given no date of its own, falls in the current week.
        QTest::mouseClick(page->period_switch()->tab(QStringLiteral("week")), Qt::LeftButton);
        QCOMPARE(page->current_filter(), QStringLiteral("week"));
        QCOMPARE(label_text(page.get(), "list_subtitle"), QStringLiteral("This Week"));
        QCOMPARE(column_texts(page->model(), BestSellersTableModel::PRODUCT), QStringList{"Tea"});

        // A sale made since: the current tab again shows it.
        shop.invoice({{rice, 3, 2.0, 1.0}});
        QTest::mouseClick(page->period_switch()->tab(QStringLiteral("week")), Qt::LeftButton);
        QCOMPARE(column_texts(page->model(), BestSellersTableModel::PRODUCT), (QStringList{"Rice", "Tea"}));
    }

    void best_sellers_without_sales() {
        ShopRows shop;
        const long long tea = shop.product("Tea", 100);
        // An invoice exists but is voided, so the page must show its empty state and not a row
        // with zero units.
        shop.invoice({{tea, 1, 2.0, 1.0}}, "VOIDED");
        auto page = shown(std::make_unique<BestSellersPage>(nullptr, Navigate{}, QStringLiteral("today")));
        QVERIFY(page->table_panel()->showing_empty());
        QCOMPARE(label_text(page.get(), "empty_title"), QStringLiteral("NO SALES DATA"));
        QCOMPARE(label_text(page.get(), "empty_subtitle"), QStringLiteral("No invoice sales recorded for this period."));
    }

private:
    // Held only while a case runs: created in init() and removed in cleanup().
    std::unique_ptr<DataDir> dir_;
};

TALLYROOK_UI_TEST_MAIN(TestStockLists)
#include "tst_stock_lists.moc"
