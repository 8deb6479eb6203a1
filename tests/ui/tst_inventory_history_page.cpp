/*
 * Drives the inventory history page through real key presses and mouse clicks and checks the list,
 * the cards for today, the navigation callback, the message dialogs and the exported files. Before
 * a test runs, init gives it a new data folder, a fixed time and the shop's time zone, and cleanup
 * takes them down again. A test usually writes rows to the database first, then opens the page,
 * because the page reads rows when it opens and again on a reload. Dialogs are answered by a hook
 * that records their title and text in shown_, which the tests then compare. The last test runs
 * the command line program on the same data and compares its files with the page's byte for byte.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <filesystem>
#include <memory>
#include <vector>

#include "pages/inventory_history_page.h"
#include "platform/desktop.h"
#include "report_pages_support.h"
#include "shell/dialogs.h"
#include "storage/clock.h"
#include "storage/time_utils.h"
#include "ui_test_support.h"
#include "widgets/file_dialogs.h"
#include "widgets/period_switch.h"
#include "widgets/row_table.h"

using tallyrook::ui::HistoryTableModel;
using tallyrook::ui::InventoryHistoryPage;
using tallyrook::ui::NavigateOptions;
using namespace tallyrook::ui::testing;
namespace dialogs = tallyrook::ui::dialogs;
namespace file_dialogs = tallyrook::ui::file_dialogs;
namespace theme = tallyrook::ui::theme;
namespace core = tallyrook::core;

namespace {

// 00:30 on 20 May 2026 in the shop's zone: today began at 18:00 UTC on 19 May.
const char* const NOW_UTC = "2026-05-19 18:30:00";

} // namespace

// Qt Test runs the private slots as tests, with init before and cleanup after each one, and once
// per row for a test with data rows. A slot whose name ends in _data supplies rows to the slot of
// the same name without that ending. The helpers further down are in a plain private section so
// that they are not run as tests.
class TestInventoryHistoryPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        data_ = std::make_unique<DataDir>(true);
        zone_ = std::make_unique<ZoneScope>(SHOP_ZONE);
        // The time is fixed because the start of today, the card values and the time in proposed
        // file names all depend on it.
        core::clock::set_fixed(core::time_utils::parse_utc(NOW_UTC));
        shown_.clear();
        // Every dialog must be a MessageDialog; another kind fails the test. The text is stored
        // before the click, since the click may end the dialog.
        dialogs::set_open_hook([this](QDialog* dialog) {
            auto* message = qobject_cast<dialogs::MessageDialog*>(dialog);
            QVERIFY(message != nullptr);
            shown_.append({message->title(), message->message()});
            message->button_for(1)->click();
        });
        core::platform::set_open_hook([](const std::filesystem::path&) { return true; });
    }
    // The page goes before the zone and the data folder it works with, so nothing is removed under
    // a live page.
    void cleanup() {
        // open_page registered the page as main window by plain pointer, so this has to be cleared
        // before the page is destroyed.
        dialogs::set_main_window(nullptr);
        page_.reset();
        // The hooks set by the tests capture local variables by reference, which are gone by now,
        // so the hook must not outlive its test.
        file_dialogs::set_hook({});
        core::platform::set_open_hook({});
        core::clock::set_fixed(std::nullopt);
        zone_.reset();
        data_.reset();
    }

    // With the rows of fill_trail, index 0 is the deletion, 1 ADJUST, 2 the manual edit, 3 the
    // void, 4 the sale and 5 the creation.
    void lists_newest_first_in_the_colours_of_the_types() {
        fill_trail();
        open_page();
        QCOMPARE(count(), QStringLiteral("6 records"));
        const auto* m = page_->model();
        // Times are stored in UTC and shown in the shop's zone: 18:20 on 19 May becomes 00:20 on
        // 20 May.
        QCOMPARE(text(0, HistoryTableModel::DATE), QStringLiteral("2026-05-20 00:20"));
        QCOMPARE(text(0, HistoryTableModel::TYPE), QStringLiteral("Deleted"));
        // Equal times: the later-written row first.
        QCOMPARE(text(1, HistoryTableModel::TYPE), QStringLiteral("ADJUST"));
        // ADJUST is shown as stored, while the other types checked here get a readable label.
        QCOMPARE(color(1, HistoryTableModel::TYPE), QColor("#8892a4"));
        QCOMPARE(text(2, HistoryTableModel::TYPE), QStringLiteral("Manual Edit"));
        QCOMPARE(color(2, HistoryTableModel::TYPE), QColor("#f59e0b"));
        // The colour of a change follows its sign: 5 to 5 gives a muted 0, 47 to 50 a green-side
        // +3 in the success colour, and 50 to 47 a -3 in the danger colour.
        QCOMPARE(text(2, HistoryTableModel::CHANGE), QStringLiteral("0"));
        QCOMPARE(color(2, HistoryTableModel::CHANGE), theme::color(theme::TEXT_MUTED));
        QCOMPARE(text(3, HistoryTableModel::CHANGE), QStringLiteral("+3"));
        QCOMPARE(color(3, HistoryTableModel::CHANGE), theme::color(theme::SUCCESS));
        QCOMPARE(color(3, HistoryTableModel::TYPE), QColor("#dc2626"));
        QCOMPARE(text(4, HistoryTableModel::CHANGE), QStringLiteral("-3"));
        QCOMPARE(color(4, HistoryTableModel::CHANGE), theme::color(theme::DANGER));
        QCOMPARE(text(4, HistoryTableModel::TYPE), QStringLiteral("Sale"));
        QCOMPARE(color(4, HistoryTableModel::TYPE), QColor("#3b82f6"));
        QVERIFY(m->index(4, HistoryTableModel::CHANGE).data(Qt::FontRole).value<QFont>().bold());
        QVERIFY(m->index(4, HistoryTableModel::TYPE).data(Qt::FontRole).value<QFont>().bold());
        // Long texts are shortened on the page only.
        QCOMPARE(text(5, HistoryTableModel::PRODUCT), QStringLiteral("Basmati Rice Premium..."));
        // The reference keeps 15 characters before the dots, and the product name above keeps 20.
        QCOMPARE(text(4, HistoryTableModel::REFERENCE), QStringLiteral("INV-20260519-77..."));
        QCOMPARE(text(5, HistoryTableModel::OLD_QTY), QStringLiteral("0"));
        QCOMPARE(text(5, HistoryTableModel::NEW_QTY), QStringLiteral("50"));
    }

    void tabs_filter_by_type_and_reload_when_clicked_again() {
        fill_trail();
        open_page();
        click_tab("SALE");
        QCOMPARE(count(), QStringLiteral("1 record"));
        QCOMPARE(text(0, HistoryTableModel::TYPE), QStringLiteral("Sale"));
        click_tab("VOID");
        QCOMPARE(count(), QStringLiteral("1 record"));
        click_tab("IMPORT");
        QVERIFY(page_->list()->showing_empty());
        QCOMPARE(page_->list()->empty_label()->text(),
                 QStringLiteral("No inventory changes found for the selected filter."));
        QCOMPARE(count(), QStringLiteral("0 records"));
        click_tab("all");
        QCOMPARE(count(), QStringLiteral("6 records"));
        // This goes straight into the database, so the open page shows it only after the tab is
        // clicked again. At 18:25 it is later than the deletion at 18:20 and takes row 0.
        insert_history("2026-05-19 18:25:00", 9, "Ghee", 0, 4, "RESTORE");
        click_tab("all");
        QCOMPARE(count(), QStringLiteral("7 records"));
        QCOMPARE(text(0, HistoryTableModel::TYPE), QStringLiteral("Restore"));
    }

    // The count is read right after each key with no waiting, so a search that started after a
    // delay would fail here.
    void search_narrows_at_every_keystroke() {
        fill_trail();
        open_page();
        QStringList counts;
        for (const QChar c : QStringLiteral("inv-20260519-77")) {
            QTest::keyClick(page_->search_entry(), c.toLatin1());
            counts << count();
        }
        // "i" matches every Basmati Rice row; the number only the sale and its void.
        QCOMPARE(counts.first(), QStringLiteral("3 records"));
        // The typed text is in lower case and the stored reference in upper case, so the match
        // ignores case.
        QCOMPARE(counts.last(), QStringLiteral("2 records"));
        QCOMPARE(text(0, HistoryTableModel::TYPE), QStringLiteral("Void"));
        QCOMPARE(text(1, HistoryTableModel::TYPE), QStringLiteral("Sale"));
        // The spaces around the text are dropped. Both "Sugar 1kg" and "Sugar_1kg" are found, so
        // the underscore stands for any one character, as in an SQL LIKE pattern.
        page_->search_entry()->setText(QStringLiteral("  Sugar_1  "));
        QCOMPARE(count(), QStringLiteral("2 records"));
        QTest::mouseClick(page_->clear_button(), Qt::LeftButton);
        QCOMPARE(page_->search_entry()->text(), QString());
        QCOMPARE(count(), QStringLiteral("6 records"));
    }

    // Goes through the states of the custom tab in order: no range yet, a range applied, a range
    // refused, and the range dropped by another tab.
    void custom_waits_for_a_range_and_applies_it() {
        fill_trail();
        open_page();
        auto* tabs = page_->tabs();
        click_tab("SALE");
        click_tab("custom");
        QVERIFY(!tabs->custom_bar()->isHidden());
        // Still the one sale from the tab before: choosing custom shows the date bar but leaves
        // the list alone until a range is applied.
        QCOMPARE(count(), QStringLiteral("1 record"));
        // Without a range, a search refreshes today's cards and nothing else.
        insert_history("2026-05-19 18:26:00", 1, "Basmati Rice", 50, 40, "SALE", "INV-20260520-90");
        page_->search_entry()->setText(QStringLiteral("x"));
        QCOMPARE(count(), QStringLiteral("1 record"));
        // The new sale takes 10 more from stock, so the 9 removed today become 19. The list count
        // stays at 1 even though "x" was typed.
        QCOMPARE(page_->card_value("removed")->text(), QStringLiteral("-19"));
        page_->search_entry()->clear();

        // 19 May local: 18:00 UTC on the 18th to 17:59:59 UTC on the 19th.
        tabs->from_entry()->setText(QStringLiteral("2026-05-19"));
        tabs->to_entry()->setText(QStringLiteral("2026-05-19"));
        // Enter in a date field applies the range, as the button does further down.
        QTest::keyClick(tabs->from_entry(), Qt::Key_Enter);
        QCOMPARE(page_->custom_range()->since, std::optional<std::string>("2026-05-18 18:00:00"));
        // The last second belongs to the range. The sale at 17:59:00 is inside it, and the void at
        // 18:00:00 is one second too late.
        QCOMPARE(page_->custom_range()->until, std::optional<std::string>("2026-05-19 17:59:59"));
        QCOMPARE(count(), QStringLiteral("1 record"));
        QCOMPARE(text(0, HistoryTableModel::DATE), QStringLiteral("2026-05-19 23:59"));

        tabs->from_entry()->setText(QStringLiteral("2026-05-20"));
        QTest::mouseClick(tabs->custom_bar()->findChild<QPushButton*>("custom_apply"), Qt::LeftButton);
        // The start is now 20 May and the end still 19 May. The refusal leaves the list of the
        // earlier range in place.
        QCOMPARE(tabs->custom_error(), QStringLiteral("Start date must be on or before end date."));
        QCOMPARE(count(), QStringLiteral("1 record"));
        // Another tab forgets the range and clears the message; the dates stay typed.
        click_tab("all");
        QVERIFY(tabs->custom_bar()->isHidden());
        QVERIFY(!page_->custom_range().has_value());
        QCOMPARE(tabs->custom_error(), QString());
        QCOMPARE(tabs->from_entry()->text(), QStringLiteral("2026-05-20"));
        // The six rows of fill_trail and the sale added above, with neither type nor range
        // applied.
        QCOMPARE(count(), QStringLiteral("7 records"));
    }

    void refused_ranges_say_why_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("message");
        QTest::newRow("start") << "19-05-2026" << "2026-05-19" << "Invalid start date. Use YYYY-MM-DD.";
        // An empty field is refused like a badly written date; it does not mean an open end.
        QTest::newRow("end") << "2026-05-19" << "" << "Invalid end date. Use YYYY-MM-DD.";
        QTest::newRow("order") << "2026-05-19" << "2026-05-18" << "Start date must be on or before end date.";
    }
    // Return is pressed in the end field here, so both date fields are covered between this test
    // and the one above. A refused range is not stored, and the full list from opening stays.
    void refused_ranges_say_why() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, message);
        fill_trail();
        open_page();
        click_tab("custom");
        page_->tabs()->from_entry()->setText(from);
        page_->tabs()->to_entry()->setText(to);
        QTest::keyClick(page_->tabs()->to_entry(), Qt::Key_Return);
        QCOMPARE(page_->tabs()->custom_error(), message);
        QVERIFY(!page_->custom_range().has_value());
        QCOMPARE(count(), QStringLiteral("6 records"));
    }

    // Four rows lie at or after 18:00 UTC. The void adds 3; ADJUST removes 5 and the deletion 4,
    // which gives 9. The sale at 17:59 belongs to yesterday and is left out.
    void todays_cards_ignore_the_filter() {
        fill_trail();
        open_page();
        QCOMPARE(page_->card_value("total")->text(), QStringLiteral("4"));
        QCOMPARE(page_->card_value("added")->text(), QStringLiteral("+3"));
        QCOMPARE(page_->card_value("removed")->text(), QStringLiteral("-9"));
        QCOMPARE(page_->card_value("adjustments")->text(), QStringLiteral("1"));
        click_tab("IMPORT");
        // This search and the IMPORT tab match no row, so cards computed from the listed rows
        // would change here.
        page_->search_entry()->setText(QStringLiteral("nothing like this"));
        QCOMPARE(page_->card_value("total")->text(), QStringLiteral("4"));
        QCOMPARE(page_->card_value("removed")->text(), QStringLiteral("-9"));
    }

    // What counts is whether the product row still exists: an archived product opens like an
    // active one, while id 99 was never inserted and leads to the message.
    void double_click_opens_the_product_or_says_it_is_gone() {
        const long long kept = insert_product("Tea", 10, 20, 5);
        const long long archived = insert_product("Milk", 10, 20, 5, true);
        insert_history("2026-05-19 10:00:00", kept, "Tea", 0, 5, "PRODUCT_CREATED");
        insert_history("2026-05-19 11:00:00", archived, "Milk", 0, 5, "PRODUCT_CREATED");
        insert_history("2026-05-19 12:00:00", 99, "\u0998\u09BF", 4, 0, "PRODUCT_DELETED");
        std::vector<std::pair<QString, std::optional<long long>>> went;
        open_page([&](const QString& s, const NavigateOptions& o) { went.emplace_back(s, o.product_id); });
        auto* table = page_->list()->table();
        // Rows are newest first, so Tea, the oldest, is row 2 and Milk is row 1. Different columns
        // are clicked to show that the whole row reacts.
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, table->cell_center(2, HistoryTableModel::PRODUCT));
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, table->cell_center(1, HistoryTableModel::TYPE));
        QCOMPARE(went.size(), std::size_t(2));
        QCOMPARE(went[0], std::make_pair(QStringLiteral("Products"), std::optional<long long>(kept)));
        QCOMPARE(went[1], std::make_pair(QStringLiteral("Products"), std::optional<long long>(archived)));
        QVERIFY(shown_.isEmpty());

        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, table->cell_center(0, HistoryTableModel::DATE));
        // Still two entries: for a missing product the message replaces the navigation.
        QCOMPARE(went.size(), std::size_t(2));
        QCOMPARE(shown_.size(), 1);
        QCOMPARE(shown_[0].first, QStringLiteral("Product Deleted"));
        QCOMPARE(shown_[0].second,
                 QStringLiteral("'\u0998\u09BF' has been permanently deleted from the inventory.\n\n"
                                "The history record is preserved for audit purposes,\n"
                                "but the product can no longer be viewed or edited."));
    }

    void lists_at_most_1000_and_exports_exactly_those() {
        {
            // The inner block closes the transaction and the connection object before the page
            // opens. One transaction for all 1005 rows also spares a commit per row.
            core::db::DatabaseManager db;
            core::db::Transaction tx(db.connection());
            for (int i = 0; i < 1005; ++i) {
                db.execute_query("INSERT INTO inventory_history (product_id, product_name, old_quantity, new_quantity, "
                                 "change_amount, change_type, created_at) VALUES (1, 'Tea', ?, ?, 1, 'IMPORT', "
                                 "'2026-05-01 10:00:00')",
                                 {i, i + 1});
            }
            tx.commit();
        }
        open_page();
        QCOMPARE(count(), QStringLiteral("1000 records"));
        // All rows share one time, so the later-written ones come first: old quantities 1004 down
        // to 5 are listed, and 4 to 0 fall outside the limit.
        QCOMPARE(text(0, HistoryTableModel::OLD_QTY), QStringLiteral("1004"));
        const QString path = data_->path() + QStringLiteral("/all.csv");
        file_dialogs::set_hook([&](const file_dialogs::FileRequest&) { return path; });
        QTest::mouseClick(page_->findChild<QPushButton*>("export_csv"), Qt::LeftButton);
        // One line end for each of the 1000 records and one for a line that is not a record.
        QCOMPARE(file_bytes(path).count("\r\n"), 1001);
        QCOMPARE(shown_.size(), 1);
        QCOMPARE(shown_[0].first, QStringLiteral("CSV Exported"));
        QCOMPARE(shown_[0].second, QStringLiteral("Exported 1000 records:\n") + path);
    }

    // The check for records comes before the file dialog, so the user is not asked for a name in
    // vain. Both buttons give the message.
    void nothing_listed_nothing_to_export() {
        open_page();
        QVERIFY(page_->list()->showing_empty());
        bool asked = false;
        file_dialogs::set_hook([&](const file_dialogs::FileRequest&) {
            asked = true;
            return QString();
        });
        QTest::mouseClick(page_->findChild<QPushButton*>("export_csv"), Qt::LeftButton);
        QTest::mouseClick(page_->findChild<QPushButton*>("export_pdf"), Qt::LeftButton);
        QVERIFY(!asked);
        QCOMPARE(shown_.size(), 2);
        QCOMPARE(shown_[1], qMakePair(QStringLiteral("No Data"), QStringLiteral("No records to export.")));
    }

    void exports_are_the_files_the_cli_writes() {
        fill_trail();
        open_page();
        click_tab("SALE");
        page_->search_entry()->setText(QStringLiteral("inv"));
        // Changing the tab keeps the search text, so the void and the sale remain, both found by
        // their reference.
        click_tab("all");
        QCOMPARE(count(), QStringLiteral("2 records"));
        const QString folder = data_->path() + QStringLiteral("/exports");
        QVERIFY(QDir().mkpath(folder));
        std::vector<file_dialogs::FileRequest> asked;
        // The page gets a fixed name per format, page.csv or page.pdf, so that the loop below can
        // find the files by their suffix.
        file_dialogs::set_hook([&](const file_dialogs::FileRequest& request) {
            asked.push_back(request);
            return folder + QStringLiteral("/page.") + request.default_suffix;
        });
        QTest::mouseClick(page_->findChild<QPushButton*>("export_csv"), Qt::LeftButton);
        QTest::mouseClick(page_->findChild<QPushButton*>("export_pdf"), Qt::LeftButton);
        QCOMPARE(asked.size(), std::size_t(2));
        QCOMPARE(asked[0].title, QStringLiteral("Export Inventory History as CSV"));
        // The time in the name is the fixed time in the shop's zone, 00:30:00 on 20 May, not the
        // UTC time.
        QCOMPARE(asked[0].proposed_name, QStringLiteral("Tallyrook_InventoryHistory_20260520_003000.csv"));
        QCOMPARE(asked[1].title, QStringLiteral("Export Inventory History as PDF"));
        QCOMPARE(asked[1].proposed_name, QStringLiteral("Tallyrook_InventoryHistory_20260520_003000.pdf"));
        QCOMPARE(shown_.size(), 2);
        QCOMPARE(shown_[1].first, QStringLiteral("PDF Exported"));

        for (const QString& kind : {QStringLiteral("csv"), QStringLiteral("pdf")}) {
            const QString cli_file = folder + QStringLiteral("/cli.") + kind;
            // The program runs with the same data folder, time and zone as the page. With a
            // different time or zone, contents that depend on them could differ and the byte
            // comparison would fail.
            const CliRun run = run_cli({"history", "--search", "inv", "--" + kind, cli_file}, data_->path(), NOW_UTC,
                                       SHOP_ZONE);
            QCOMPARE(run.exit_code, 0);
            const QByteArray page_bytes = file_bytes(folder + QStringLiteral("/page.") + kind);
            QVERIFY(!page_bytes.isEmpty());
            // The message names the format that differs.
            QVERIFY2(file_bytes(cli_file) == page_bytes, qPrintable(kind));
        }
        // The tab and the range go the same way through the options.
        click_tab("SALE");
        page_->search_entry()->clear();
        file_dialogs::set_hook([&](const file_dialogs::FileRequest&) { return folder + QStringLiteral("/sales.csv"); });
        QTest::mouseClick(page_->findChild<QPushButton*>("export_csv"), Qt::LeftButton);
        // The page lists sales without a range here. The files can still agree because the only
        // sale was at 23:59 local time on 19 May, inside the one-day range given to the program.
        const CliRun run = run_cli({"history", "--type", "SALE", "--from", "2026-05-19", "--to", "2026-05-19", "--csv",
                                    folder + QStringLiteral("/sales-cli.csv")},
                                   data_->path(), NOW_UTC, SHOP_ZONE);
        QCOMPARE(run.exit_code, 0);
        QCOMPARE(file_bytes(folder + QStringLiteral("/sales-cli.csv")), file_bytes(folder + QStringLiteral("/sales.csv")));
    }

private:
    // Six rows: two of them before today's local midnight, four after.
    void fill_trail() {
        // Many expected counts and row numbers rest on these rows, so a change here reaches most
        // tests. This name is longer than the page shows, to exercise the shortening.
        insert_history("2026-05-01 08:00:00", 1, "Basmati Rice Premium Long Grain", 0, 50, "PRODUCT_CREATED");
        // One minute before local midnight, so it counts as 19 May.
        insert_history("2026-05-19 17:59:00", 1, "Basmati Rice", 50, 47, "SALE", "INV-20260519-7777777");
        // Exactly local midnight, the first moment that counts as today.
        insert_history("2026-05-19 18:00:00", 1, "Basmati Rice", 47, 50, "VOID", "INV-20260519-7777777",
                       "Invoice voided: wrong item");
        insert_history("2026-05-19 18:10:00", 2, "Sugar 1kg", 5, 5, "MANUAL_ADJUSTMENT", std::nullopt,
                       "Quantity updated via product edit");
        // Same time as the row before it and written after it, so the order of these two calls
        // decides which is listed first.
        insert_history("2026-05-19 18:10:00", 3, "Sugar_1kg", 9, 4, "ADJUST");
        insert_history("2026-05-19 18:20:00", 4, "Salt", 4, 0, "PRODUCT_DELETED");
    }

    // Rows that should be listed at once must be inserted before this call. The wait matters
    // because later clicks need a window that is really on screen. A QVERIFY failing in here marks
    // the test as failed but returns only from this helper.
    void open_page(tallyrook::ui::Navigate navigate = {}) {
        page_ = std::make_unique<InventoryHistoryPage>(nullptr, std::move(navigate));
        page_->resize(1100, 700);
        page_->show();
        dialogs::set_main_window(page_.get());
        QVERIFY(QTest::qWaitForWindowExposed(page_.get()));
    }

    void click_tab(const char* key) { QTest::mouseClick(page_->tabs()->tab(QString::fromLatin1(key)), Qt::LeftButton); }

    QString count() const { return page_->count_label()->text(); }

    // Reads the display text from the model, so shortened texts and labels are seen as the page
    // gives them.
    QString text(int row, int column) const { return page_->model()->index(row, column).data().toString(); }

    QColor color(int row, int column) const {
        return page_->model()->index(row, column).data(Qt::ForegroundRole).value<QColor>();
    }

    std::unique_ptr<DataDir> data_;
    std::unique_ptr<ZoneScope> zone_;
    std::unique_ptr<InventoryHistoryPage> page_;
    // Title and text of the dialogs in the order they opened; emptied by init.
    QList<QPair<QString, QString>> shown_;
};

TALLYROOK_UI_TEST_MAIN(TestInventoryHistoryPage)
#include "tst_inventory_history_page.moc"
