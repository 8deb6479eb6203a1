/*
 * Drives a ReportsPage against a scratch data folder and checks its figures, tables, period
 * switch, exports and messages. Tests add products and invoices, build the page, act on it by
 * mouse, keyboard or direct call, and compare what it shows with sums worked out by hand. Figures
 * can be read as soon as a load returns, but the tables fill over later turns of the event loop,
 * so table checks after the first fill wait until the page settles. Clock, zone and currency
 * symbol are fixed before each test, and hooks stand in for dialogs and for opening files. Data
 * must be inserted before the load that should see it.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <filesystem>
#include <memory>
#include <vector>

#include "pages/reports_page.h"
#include "platform/desktop.h"
#include "report_pages_support.h"
#include "shell/busy.h"
#include "shell/dialogs.h"
#include "storage/clock.h"
#include "storage/currency.h"
#include "storage/time_utils.h"
#include "ui_test_support.h"
#include "widgets/file_dialogs.h"
#include "widgets/period_switch.h"
#include "widgets/row_table.h"

using tallyrook::ui::NavigateOptions;
using tallyrook::ui::ReportsPage;
using namespace tallyrook::ui::testing;
namespace dialogs = tallyrook::ui::dialogs;
namespace file_dialogs = tallyrook::ui::file_dialogs;
namespace busy = tallyrook::ui::busy;
namespace core = tallyrook::core;

namespace {

// 00:30 on 20 May 2026 in the shop's zone.
const char* const NOW_UTC = "2026-05-19 18:30:00";

// Expected amounts pass through the application's own formatter, so they carry the symbol set in
// init(); call this only inside a test. It checks amounts, not the format itself.
QString price(double amount) {
    return QString::fromStdString(core::currency::format_price(amount));
}

// A label draws its text in the palette's WindowText role, so this is the colour to hold against
// the theme.
QColor color_of(const QLabel* label) {
    return label->palette().color(QPalette::WindowText);
}

// Reads the display role through the model, so the text is checked as formatted for the user, not
// as a raw value.
QString cell(const tallyrook::ui::report_widgets::ListTable* table, int row, int column) {
    return table->table()->model()->index(row, column).data().toString();
}

int rows_of(const tallyrook::ui::report_widgets::ListTable* table) {
    return table->table()->model()->rowCount();
}

} // namespace

// Qt Test runs each private slot as a test, except init(), cleanup() and the functions ending in
// _data, which supply rows. The helpers open() and fill_shop() sit under plain private so that
// they are not run as tests. One object serves all tests, so whatever a test leaves in the members
// must be reset in init() or cleanup().
class TestReportsPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before every test and before every data row, so each row starts with its own data
    // folder and no page.
    void init() {
        data_ = std::make_unique<DataDir>(true);
        zone_ = std::make_unique<ZoneScope>(SHOP_ZONE);
        // At this moment the shop's 20 May is half an hour old: it began at 18:00 UTC on the 19th.
        // An invoice from earlier on 19 May UTC therefore belongs to the month but not to "today".
        core::clock::set_fixed(core::time_utils::parse_utc(NOW_UTC));
        core::currency::set_currency_symbol("\u09F3");
        shown_.clear();
        opened_.clear();
        // Each dialog is recorded and answered on the spot, so no test needs a user. One that is
        // not a MessageDialog fails the test.
        dialogs::set_open_hook([this](QDialog* dialog) {
            auto* message = qobject_cast<dialogs::MessageDialog*>(dialog);
            QVERIFY(message != nullptr);
            // The texts are copied before the click, after which the dialog may be gone.
            shown_.append({message->title(), message->message()});
            message->button_for(1)->click();
        });
        // Keeps the paths the page asks the desktop to open, so the export test can tell which
        // files were opened.
        core::platform::set_open_hook([this](const std::filesystem::path& file) {
            opened_.push_back(file);
            return true;
        });
    }
    void cleanup() {
        // The dialogs were given a raw pointer to the page in open(), so it is withdrawn before
        // the page is destroyed.
        dialogs::set_main_window(nullptr);
        // The page goes while its data folder, zone and fixed clock are still in place; those are
        // undone after it.
        page_.reset();
        // Tests install hooks that capture their local variables by reference, which must not be
        // called once the test has returned.
        file_dialogs::set_hook({});
        core::platform::set_open_hook({});
        core::clock::set_fixed(std::nullopt);
        zone_.reset();
        data_.reset();
    }

    void shows_every_figure_and_fills_the_tables_one_per_turn() {
        fill_shop();
        // Before any turn of the event loop: the figures are there, only the first table is.
        page_ = std::make_unique<ReportsPage>(nullptr);
        // Rice 3 × 400 and oil 2 × 200 make 1600, five more oil make 1000, and the 2025 salt adds
        // 6 × 35 = 210: 2810 in all. Without the salt, the month has 2600.
        QCOMPARE(page_->figure("revenue_all_time")->text(), price(2810.0));
        QCOMPARE(page_->figure("revenue_month")->text(), price(2600.0));
        QCOMPARE(page_->figure("invoices_all_time")->text(), QStringLiteral("3"));
        // Units, not distinct products: 3 + 2 + 5 = 10.
        QCOMPARE(page_->figure("products_month")->text(), QStringLiteral("10"));
        QCOMPARE(page_->figure("low_stock_count")->text(), QStringLiteral("2"));
        QCOMPARE(color_of(page_->figure("low_stock_count")), tallyrook::ui::theme::color(tallyrook::ui::theme::DANGER));
        // Stock valued at cost: 40 rice and 3 oil give 12,450, while salt has none left and adds
        // nothing.
        QCOMPARE(page_->figure("inv_cost")->text(), price(40 * 300.0 + 3 * 150.0));
        QCOMPARE(page_->profit_period_label()->text(), QStringLiteral("\u2014 All Time"));
        QCOMPARE(rows_of(page_->best_sellers_table()), 3);
        QVERIFY(busy::has_pending_steps(page_.get()));
        // The shop has three sales to list, so the empty state here proves that this table has not
        // been filled yet.
        QVERIFY(page_->recent_sales_table()->showing_empty());
        page_->show();

        QVERIFY(wait_until_settled(page_.get()));
        QVERIFY(!busy::has_pending_steps(page_.get()));
        // Ranked by units: oil 2 + 5 = 7, salt 6, rice 3. Were the voided invoice counted, rice
        // would lead with 12. The escaped text is the oil's name from fill_shop().
        QCOMPARE(cell(page_->best_sellers_table(), 0, 0), QString::fromUtf8("\u09B8\u09B0\u09BF\u09B7\u09BE\u09B0 \u09A4\u09C7\u09B2"));
        QCOMPARE(cell(page_->best_sellers_table(), 0, 1), QStringLiteral("7"));
        // Ranked by revenue, oil leads again with 7 × 200 = 1400, ahead of rice with 1200.
        QCOMPARE(cell(page_->top_revenue_table(), 0, 1), price(1400.0));
        QCOMPARE(rows_of(page_->low_stock_table()), 2);
        // Lowest stock first: salt with 0 is out of stock, oil with 3 is only low, being within
        // the limit of 5.
        QCOMPARE(cell(page_->low_stock_table(), 0, 2), QStringLiteral("Out of Stock"));
        QCOMPARE(cell(page_->low_stock_table(), 1, 2), QStringLiteral("Low"));
        const auto* low_model = page_->low_stock_table()->table()->model();
        QCOMPARE(low_model->index(0, 1).data(Qt::ForegroundRole).value<QColor>(),
                 tallyrook::ui::theme::color(tallyrook::ui::theme::DANGER));
        QCOMPARE(low_model->index(1, 2).data(Qt::ForegroundRole).value<QColor>(),
                 tallyrook::ui::theme::color(tallyrook::ui::theme::WARNING));
        // Recent sales: newest first, local time, "-" for an invoice without a number.
        QCOMPARE(rows_of(page_->recent_sales_table()), 3);
        QCOMPARE(cell(page_->recent_sales_table(), 0, 0), QStringLiteral("-"));
        QCOMPARE(cell(page_->recent_sales_table(), 0, 1), QStringLiteral("Walk-in Customer"));
        // Stored as 10:00 UTC and shown six hours later, in the shop's zone.
        QCOMPARE(cell(page_->recent_sales_table(), 0, 2), QStringLiteral("2026-05-19 16:00"));
        QCOMPARE(cell(page_->recent_sales_table(), 1, 2), QStringLiteral("2026-05-19 10:00"));
        QCOMPARE(cell(page_->recent_sales_table(), 1, 3), price(1600.0));
        QVERIFY(!page_->recent_sales_table()->showing_empty());
        QCOMPARE(page_->findChild<QLabel*>("low_stock_caption")->text(),
                 QStringLiteral("Products with quantity <= 5  (low-stock alert level from Settings; 0 = out of stock)"));

        // A period without sales: both rankings and the recent sales say so.
        QTest::mouseClick(page_->period_switch()->tab("today"), Qt::LeftButton);
        QVERIFY(wait_until_settled(page_.get()));
        for (auto* table : {page_->best_sellers_table(), page_->top_revenue_table(), page_->recent_sales_table()}) {
            QVERIFY(table->showing_empty());
            QCOMPARE(table->empty_label()->text(), QStringLiteral("No data for this period."));
        }
        // Stock levels and all-time figures do not depend on the period, so they survive the
        // switch.
        QVERIFY(!page_->low_stock_table()->showing_empty());
        QCOMPARE(page_->figure("revenue_all_time")->text(), price(2810.0));
        // With no revenue to divide by, the margin reads as zero.
        QCOMPARE(page_->figure("gross_margin")->text(), QStringLiteral("0.0%"));
    }

    // Uses its own two products instead of fill_shop(), because it needs goods that cost more than
    // they sell for and stock above the alert level.
    void colours_follow_the_sign_of_profit_and_the_low_stock_count() {
        const long long tea = insert_product("Tea", 115, 100, 50);
        const long long salt = insert_product("Salt", 400, 100, 20);
        insert_invoice("2026-05-19 04:00:00", {{tea, 2, 100, 57.5}}); // 200 − 115: 42.5%
        insert_invoice("2024-01-02 04:00:00", {{salt, 1, 100, 400}}); // −300
        open(nullptr, QStringLiteral("month"));
        using tallyrook::ui::theme::color;
        namespace theme = tallyrook::ui::theme;
        QCOMPARE(page_->figure("gross_margin")->text(), QStringLiteral("42.5%"));
        QCOMPARE(page_->figure("gross_profit")->text(), price(85.0));
        QCOMPARE(color_of(page_->figure("gross_profit")), color(theme::TEXT));
        // The month's 85 less the old invoice's loss of 300 gives −215, so the all-time profit is
        // red while the month's is not.
        QCOMPARE(page_->figure("profit_all_time")->text(), price(-215.0));
        QCOMPARE(color_of(page_->figure("profit_all_time")), color(theme::DANGER));
        // Both products cost more than their price, so the stock would sell at a loss: tea 50 ×
        // −15 = −750, salt 20 × −300 = −6000.
        QCOMPARE(color_of(page_->figure("inv_profit")), color(theme::DANGER));
        // Stocks of 50 and 20 are both above the limit, and a count of zero turns the figure
        // green.
        QCOMPARE(page_->figure("low_stock_count")->text(), QStringLiteral("0"));
        QCOMPARE(color_of(page_->figure("low_stock_count")), color(theme::SUCCESS));
        QVERIFY(wait_until_settled(page_.get()));
        QCOMPARE(page_->low_stock_table()->empty_label()->text(),
                 QStringLiteral("No products below the low-stock threshold."));
        QVERIFY(page_->low_stock_table()->showing_empty());
    }

    // Breaks the database after a good load, then switches period: the error is logged, and the
    // old report, its figures, its period label and its rows all stay.
    void a_failed_load_keeps_what_the_page_showed() {
        fill_shop();
        open(nullptr);
        QVERIFY(wait_until_settled(page_.get()));
        exec_sql("DROP TABLE invoice_items");
        QTest::mouseClick(page_->period_switch()->tab("today"), Qt::LeftButton);
        QVERIFY(wait_until_settled(page_.get()));
        QVERIFY(data_->log_text().contains(QStringLiteral("[Reports] DB error: ")));
        // The report still describes "all" although the "today" tab was clicked, so the report's
        // key and the chosen tab can differ after a failure.
        QCOMPARE(page_->report()->filter_key, std::string("all"));
        QCOMPARE(page_->figure("revenue_all_time")->text(), price(2810.0));
        QCOMPARE(page_->profit_period_label()->text(), QStringLiteral("\u2014 All Time"));
        QCOMPARE(rows_of(page_->recent_sales_table()), 3);
        // The export still writes the last report, under the label chosen now.
        const QString path = data_->path() + QStringLiteral("/kept.csv");
        page_->write_csv(std::filesystem::path(path.toStdString()));
        QVERIFY(file_bytes(path).contains("Period,Today\r\n"));
        QVERIFY(file_bytes(path).contains("\u09F32,810.00"));
    }

    void a_first_load_that_fails_leaves_dashes_and_nothing_to_export() {
        fill_shop();
        exec_sql("DROP TABLE invoice_items");
        open(nullptr);
        QVERIFY(wait_until_settled(page_.get()));
        QVERIFY(!page_->report().has_value());
        // A sample from different groups of figures: sales, counts, stock and profit.
        for (const char* field : {"revenue_today", "invoices_all_time", "low_stock_count", "gross_margin", "inv_profit"}) {
            QCOMPARE(page_->figure(field)->text(), QStringLiteral("-"));
        }
        bool asked = false;
        // The flag shows that both exports stop before asking for a file name when there is no
        // report.
        file_dialogs::set_hook([&](const file_dialogs::FileRequest&) {
            asked = true;
            return QString();
        });
        page_->export_csv();
        page_->export_pdf();
        QVERIFY(!asked);
        QCOMPARE(shown_.size(), 2);
        for (const auto& [title, text] : shown_) {
            QCOMPARE(title, QStringLiteral("No Data"));
            QCOMPARE(text, QStringLiteral("No report data to export."));
        }
    }

    // The invoice added behind the page's back works as a detector: all-time revenue moves from
    // 2810 to 2830 only when the page really loads again.
    void the_current_tab_reloads_nothing_and_custom_waits_for_a_range() {
        fill_shop();
        open(nullptr);
        QVERIFY(wait_until_settled(page_.get()));
        const long long tea = insert_product("Tea", 10, 20, 50);
        // 18:20 UTC is 00:20 on 20 May in the shop, so this sale counts as today's.
        insert_invoice("2026-05-19 18:20:00", {{tea, 1, 20, 10}});
        QTest::mouseClick(page_->period_switch()->tab("all"), Qt::LeftButton);
        QCOMPARE(page_->figure("revenue_all_time")->text(), price(2810.0));
        QTest::mouseClick(page_->period_switch()->tab("custom"), Qt::LeftButton);
        // The second click lands on the tab already chosen; the range bar must stay open and
        // nothing may load.
        QTest::mouseClick(page_->period_switch()->tab("custom"), Qt::LeftButton);
        QVERIFY(!page_->period_switch()->custom_bar()->isHidden());
        QCOMPARE(page_->figure("revenue_all_time")->text(), price(2810.0));
        QCOMPARE(page_->filter_label(), QStringLiteral("Custom (no range set)"));
        QTest::mouseClick(page_->period_switch()->tab("today"), Qt::LeftButton);
        QVERIFY(page_->period_switch()->custom_bar()->isHidden());
        // Leaving for "today" does load: 2810 + 20.
        QCOMPARE(page_->figure("revenue_all_time")->text(), price(2830.0));
        QCOMPARE(page_->figure("revenue_today")->text(), price(20.0));
        QCOMPARE(page_->profit_period_label()->text(), QStringLiteral("\u2014 Today"));
    }

    void a_custom_range_runs_from_local_midnight_to_the_last_second() {
        fill_shop();
        open(nullptr);
        QTest::mouseClick(page_->period_switch()->tab("custom"), Qt::LeftButton);
        // The stray spaces, leading here and trailing below, must not make the dates invalid.
        QTest::keyClicks(page_->period_switch()->from_entry(), QStringLiteral(" 2026-05-19"));
        QTest::keyClicks(page_->period_switch()->to_entry(), QStringLiteral("2026-05-19 "));
        // Return in the end field applies the range without the Apply button.
        QTest::keyClick(page_->period_switch()->to_entry(), Qt::Key_Return);
        QVERIFY(page_->custom_range().has_value());
        // Local midnight on the 19th is 18:00 UTC the day before, and 23:59:59 local is 17:59:59
        // UTC. Both bounds are UTC text, like the stored invoice times.
        QCOMPARE(page_->report()->filter_since, std::optional<std::string>("2026-05-18 18:00:00"));
        QCOMPARE(page_->report()->filter_until, std::optional<std::string>("2026-05-19 17:59:59"));
        QCOMPARE(page_->filter_label(), QStringLiteral("Custom: 2026-05-19 to 2026-05-19"));
        QCOMPARE(page_->profit_period_label()->text(), QStringLiteral("\u2014 Custom: 2026-05-19 to 2026-05-19"));
        // Both of the day's invoices, the 16:00 one included; the voided one in no figure.
        QCOMPARE(page_->figure("revenue")->text(), price(2600.0));
        QVERIFY(wait_until_settled(page_.get()));
        QCOMPARE(rows_of(page_->recent_sales_table()), 2);
        QCOMPARE(page_->period_switch()->custom_error(), QString());
    }

    void a_refused_custom_range_keeps_the_figures_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("message");
        // Each row breaks one rule: a month and day without leading zeros, a day February does not
        // have, and two valid dates in the wrong order.
        QTest::newRow("start") << "2026-5-1" << "2026-05-19" << "Invalid start date. Use YYYY-MM-DD.";
        QTest::newRow("end") << "2026-05-01" << "2026-02-30" << "Invalid end date. Use YYYY-MM-DD.";
        QTest::newRow("order") << "2026-05-20" << "2026-05-19" << "Start date must be on or before end date.";
    }
    // Applies a good range first, then a bad one, and expects the report and label of the good one
    // to remain beside the error.
    void a_refused_custom_range_keeps_the_figures() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, message);
        fill_shop();
        open(nullptr);
        auto* periods = page_->period_switch();
        QTest::mouseClick(periods->tab("custom"), Qt::LeftButton);
        QTest::keyClicks(periods->from_entry(), QStringLiteral("2026-05-01"));
        QTest::keyClicks(periods->to_entry(), QStringLiteral("2026-05-19"));
        QTest::mouseClick(periods->custom_bar()->findChild<QPushButton*>("custom_apply"), Qt::LeftButton);
        const auto since = page_->report()->filter_since;
        QVERIFY(since.has_value());

        // setText() replaces the earlier dates; typed keys would be added to them.
        periods->from_entry()->setText(from);
        periods->to_entry()->setText(to);
        QTest::mouseClick(periods->custom_bar()->findChild<QPushButton*>("custom_apply"), Qt::LeftButton);
        QCOMPARE(periods->custom_error(), message);
        QCOMPARE(page_->report()->filter_since, since);
        QCOMPARE(page_->filter_label(), QStringLiteral("Custom: 2026-05-01 to 2026-05-19"));
        // On this page the message stays until the next Apply, even across tabs.
        QTest::mouseClick(periods->tab("week"), Qt::LeftButton);
        QCOMPARE(periods->custom_error(), message);
        // Leaving the custom tab drops the range, though the error text stays.
        QVERIFY(!page_->custom_range().has_value());
        QCOMPARE(page_->filter_label(), QStringLiteral("This Week"));
    }

    void a_new_refresh_drops_the_unfinished_fills_of_the_old_one() {
        fill_shop();
        page_ = std::make_unique<ReportsPage>(nullptr);
        // The constructor has already filled the best sellers once, so the spies, attached after
        // it, count only later fills.
        QSignalSpy best(page_->best_sellers_table()->table()->model(), &QAbstractItemModel::modelReset);
        QSignalSpy recent(page_->recent_sales_table()->table()->model(), &QAbstractItemModel::modelReset);
        QVERIFY(busy::has_pending_steps(page_.get()));
        // Called before the event loop has turned, while the first chain still has steps waiting.
        page_->on_filter(QStringLiteral("today"));
        QVERIFY(wait_until_settled(page_.get()));
        // The second chain's first fill ran at once; the first chain's recent
        // sales never ran, the second's did.
        QCOMPARE(best.count(), 1);
        // Had the old chain gone on, this table would have been reset twice.
        QCOMPARE(recent.count(), 1);
        QVERIFY(page_->recent_sales_table()->showing_empty());
    }

    // The button must hand over the section and the period chosen at that moment, here "week", not
    // the "all" the page was opened with.
    void view_full_list_opens_best_sellers_on_the_period() {
        QString section;
        std::optional<QString> key;
        open(nullptr, QStringLiteral("all"), [&](const QString& s, const NavigateOptions& o) {
            section = s;
            key = o.filter_key;
        });
        QTest::mouseClick(page_->period_switch()->tab("week"), Qt::LeftButton);
        QTest::mouseClick(page_->view_full_list_button(), Qt::LeftButton);
        QCOMPARE(section, QStringLiteral("BestSellers"));
        QCOMPARE(key, std::optional<QString>(QStringLiteral("week")));

        // Without a navigation callback there is nowhere to go, so the button is not created,
        // while the export buttons are.
        auto alone = std::make_unique<ReportsPage>(nullptr);
        QVERIFY(alone->findChild<QPushButton*>("export_csv") != nullptr);
        QVERIFY(alone->view_full_list_button() == nullptr);
        QVERIFY(alone->findChild<QPushButton*>("view_full_list") == nullptr);
    }

    // For each period: the key the page opens with, the matching command-line arguments, and the
    // part of the proposed file name that describes it.
    void exports_are_the_files_the_cli_writes_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("cli_period");
        QTest::addColumn<QString>("name_part");
        QTest::newRow("all time") << "all" << QStringList{"--period", "all"} << "All_Time";
        QTest::newRow("custom") << "custom" << QStringList{"--period", "custom", "--from", "2026-05-01", "--to", "2026-05-19"}
                                << "Custom_2026-05-01_to_2026-05-19";
    }
    // Exports through the page's buttons, then has the command line write the same report, and
    // compares the files byte for byte.
    void exports_are_the_files_the_cli_writes() {
        QFETCH(QString, key);
        QFETCH(QStringList, cli_period);
        QFETCH(QString, name_part);
        fill_shop();
        open(nullptr, key);
        if (key == QStringLiteral("custom")) {
            // The "custom" key alone carries no dates, so the range is applied separately.
            page_->apply_custom_range(QStringLiteral("2026-05-01"), QStringLiteral("2026-05-19"));
        }
        QVERIFY(wait_until_settled(page_.get()));
        const QString folder = data_->path() + QStringLiteral("/exports");
        QVERIFY(QDir().mkpath(folder));
        std::vector<file_dialogs::FileRequest> asked;
        // Answers each request with a fixed name, page.csv or page.pdf, and keeps the request so
        // its title and proposed name can be checked.
        file_dialogs::set_hook([&](const file_dialogs::FileRequest& request) {
            asked.push_back(request);
            return folder + QStringLiteral("/page.") + request.default_suffix;
        });
        QTest::mouseClick(page_->findChild<QPushButton*>("export_csv"), Qt::LeftButton);
        QTest::mouseClick(page_->findChild<QPushButton*>("export_pdf"), Qt::LeftButton);

        QCOMPARE(asked.size(), std::size_t(2));
        QCOMPARE(asked[0].title, QStringLiteral("Export Report as CSV"));
        // The date in the name is the shop's: already 20 May, though it is still the 19th in UTC.
        QCOMPARE(asked[0].proposed_name, QStringLiteral("Tallyrook_Report_%1_20260520.csv").arg(name_part));
        QCOMPARE(asked[1].title, QStringLiteral("Export Report as PDF"));
        QCOMPARE(asked[1].proposed_name, QStringLiteral("Tallyrook_Report_%1_20260520.pdf").arg(name_part));
        QCOMPARE(shown_.size(), 2);
        QCOMPARE(shown_[0].first, QStringLiteral("CSV Exported"));
        QCOMPARE(shown_[0].second, QStringLiteral("Report saved:\n") + folder + QStringLiteral("/page.csv"));
        QCOMPARE(shown_[1].first, QStringLiteral("PDF Exported"));
        // Two exports but one opened file: the PDF is opened once saved, the CSV is not.
        QCOMPARE(opened_.size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(opened_[0].string()), folder + QStringLiteral("/page.pdf"));

        for (const QString& kind : {QStringLiteral("csv"), QStringLiteral("pdf")}) {
            const QString cli_file = folder + QStringLiteral("/cli.") + kind;
            // The run gets the page's data folder, moment and zone; a different time or zone could
            // change the report and the bytes would no longer match.
            const CliRun run = run_cli(QStringList{"report"} + cli_period + QStringList{"--" + kind, cli_file},
                                       data_->path(), NOW_UTC, SHOP_ZONE);
            QCOMPARE(run.exit_code, 0);
            const QByteArray page_bytes = file_bytes(folder + QStringLiteral("/page.") + kind);
            QVERIFY(!page_bytes.isEmpty());
            QVERIFY2(file_bytes(cli_file) == page_bytes, qPrintable(kind));
        }
    }

private:
    // The page as the window shows it, in front, owning the themed dialogs.
    template <typename... Args> void open(Args&&... args) {
        // The arguments go straight to the constructor: parent, then optionally the starting
        // period and the navigation callback.
        page_ = std::make_unique<ReportsPage>(std::forward<Args>(args)...);
        page_->resize(1180, 760);
        page_->show();
        dialogs::set_main_window(page_.get());
        QVERIFY(QTest::qWaitForWindowExposed(page_.get()));
    }

    // Three active invoices (two of them today in the shop's zone, one a year
    // old), one voided; two products low on stock.
    void fill_shop() {
        // Numbers are cost, price and stock; each invoice item below gives product, units, price
        // and cost.
        const long long rice = insert_product("Rice, Miniket 5kg", 300, 400, 40);
        const long long oil = insert_product("\u09B8\u09B0\u09BF\u09B7\u09BE\u09B0 \u09A4\u09C7\u09B2", 150, 200, 3);
        const long long salt = insert_product("Salt", 20, 30, 0);
        insert_invoice("2026-05-19 04:00:00", {{rice, 3, 400, 300}, {oil, 2, 200, 150}});
        // The final false leaves this invoice without a number, which the recent sales show as
        // "-".
        insert_invoice("2026-05-19 10:00:00", {{oil, 5, 200, 150}}, "ACTIVE", "", false);
        // Nine rice would add 3600 to revenue, so a voided invoice that slipped into a sum could
        // not go unnoticed.
        insert_invoice("2026-05-19 11:00:00", {{rice, 9, 400, 300}}, "VOIDED");
        // Sold at 35 although salt is now priced at 30, so the total of 2810 also proves that
        // revenue uses the price on the invoice; at 30 it would be 2780.
        insert_invoice("2025-01-02 10:00:00", {{salt, 6, 35, 20}});
    }

    // Members are destroyed in reverse order, so the page would still go before the zone and the
    // data folder if cleanup() had not released them.
    std::unique_ptr<DataDir> data_;
    std::unique_ptr<ZoneScope> zone_;
    std::unique_ptr<ReportsPage> page_;
    // Title and text of each message dialog, in the order shown.
    QList<QPair<QString, QString>> shown_;
    std::vector<std::filesystem::path> opened_;
};

// The class with Q_OBJECT lives in a .cpp file, so the generated .moc has to be included after it.
TALLYROOK_UI_TEST_MAIN(TestReportsPage)
#include "tst_reports_page.moc"
