// The pieces every page is built from: the record model, the table panel, the
// period switch and the export flow.
#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/desktop.h"
#include "shell/dialogs.h"
#include "shell/style.h"
#include "shell/theme.h"
#include "ui_test_support.h"
#include "widgets/export_flow.h"
#include "widgets/period_switch.h"
#include "widgets/record_model.h"
#include "widgets/table_panel.h"
#include "widgets/text_helpers.h"

namespace widgets = tallyrook::ui::widgets;
namespace exporting = tallyrook::ui::exporting;
namespace file_dialogs = tallyrook::ui::file_dialogs;
namespace dialogs = tallyrook::ui::dialogs;
namespace theme = tallyrook::ui::theme;
namespace platform = tallyrook::core::platform;
using tallyrook::ui::testing::DataDir;

namespace {

// Because archived comes last and has a default, items() can leave it out for a record that is not
// archived.
struct Item {
    long long id;
    QString name;
    double amount;
    bool archived = false;
};

// The enumerators double as column indexes, so their order must match the list in item_columns().
enum ItemColumn { ID, NAME, AMOUNT };

// The entries run header, width, text, value, alignment, text colour, and the trailing ones may be
// left out. NAME stops after its text function, which lets record_model_roles check the fallback
// for a column without a value.
widgets::RecordColumns<Item> item_columns() {
    return {
        {QStringLiteral("ID"), 40, [](const Item& i) { return QString::number(i.id); },
         [](const Item& i) { return QVariant(i.id); }},
        {QStringLiteral("NAME"), 0, [](const Item& i) { return i.name; }},
        {QStringLiteral("AMOUNT"), 90, [](const Item& i) { return QString::number(i.amount, 'f', 2); },
         [](const Item& i) { return QVariant(i.amount); }, Qt::AlignRight,
         [](const Item& i) { return i.amount < 0 ? QColor(Qt::red) : QColor(); }},
    };
}

// The amounts are picked to tell sorting rules apart. As text, "1000.25" comes before "25.50", so
// a text sort would give ids 2, 4, 1, 3 where the numeric one gives 2, 1, 3, 4. Tea and Salt tie
// on 25.5 to show what happens to equal values, and Rice is both negative and archived, so one row
// carries the colours and the action icon.
std::vector<Item> items() {
    return {{1, QStringLiteral("Tea"), 25.5}, {2, QStringLiteral("Rice"), -3.0, true}, {3, QStringLiteral("Salt"), 25.5},
            {4, QStringLiteral("Oil"), 1000.25}};
}

// The model comes back without records, so a test can attach its tester or panel first and fill it
// later. An empty string from the action function means no icon for that record.
std::unique_ptr<widgets::RecordModel<Item>> item_model() {
    auto model = std::make_unique<widgets::RecordModel<Item>>(item_columns());
    model->set_action(
        NAME, [](const Item& i) { return i.archived ? QStringLiteral("trash") : QString(); },
        QStringLiteral("Delete permanently"));
    // A default-constructed QColor is invalid and means no background; the model then answers
    // ROW_BACKGROUND_ROLE with a null QVariant, as record_model_roles checks for Tea.
    model->set_row_background([](const Item& i) { return i.amount < 0 ? QColor(Qt::yellow) : QColor(); });
    return model;
}

// Reads the ids in the order the model holds its records, so after sort() it shows whether the
// records themselves were rearranged.
QList<long long> ids(const widgets::RecordModel<Item>& model) {
    QList<long long> out;
    for (const Item& item : model.records()) {
        out << item.id;
    }
    return out;
}

// One dialog as the open hook saw it. kind is the dialogs::Kind value as an int, or -1 with empty
// texts when the dialog was not a MessageDialog.
struct Shown {
    int kind;
    QString title;
    QString text;
};

// The "<missing>" marker keeps a file that cannot be opened distinct from an empty one when
// contents are compared.
QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// WriteOnly truncates, so a second call replaces what the first one wrote. The QFile destructor
// closes the file on return, so a later read() finds the bytes on disk. A failed open or a short
// write throws, and an export's write function lets that pass on to its caller.
void write_bytes(const std::filesystem::path& path, const QByteArray& bytes) {
    QFile file(tallyrook::ui::from_path(path));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        throw std::runtime_error("cannot write");
    }
}

} // namespace

// Qt Test runs init() before and cleanup() after every test function and every data row, so a test
// starts with a fresh data folder and window and with empty shown_ and opened_ lists. The hooks
// installed in init() fill those lists, and the export tests compare them with what the user would
// have seen.
class TestScaffold : public QObject {
    Q_OBJECT

    std::unique_ptr<DataDir> data_;
    // Themed messages need a main window; without one the native box stands in.
    std::unique_ptr<QWidget> window_;
    // Filled by the dialog hook from init(), one entry per dialog opened, in order.
    std::vector<Shown> shown_;
    // Paths handed to the platform's open call, in order. A test that installs its own open hook
    // leaves this list empty.
    QStringList opened_;

private Q_SLOTS:
    void init() {
        data_ = std::make_unique<DataDir>();
        window_ = std::make_unique<QWidget>();
        window_->resize(800, 600);
        window_->show();
        // The window is registered as the main window only after it is exposed; if exposure times
        // out, QVERIFY leaves init() before that.
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        dialogs::set_main_window(window_.get());
        shown_.clear();
        opened_.clear();
        // Stands in for the user. The kind and texts are copied first and Escape is sent last, so
        // nothing is read from the dialog once it has been dismissed. A dialog of another class is
        // still recorded, with kind -1, so it cannot slip past the checks on the size of shown_.
        dialogs::set_open_hook([this](QDialog* d) {
            auto* m = qobject_cast<dialogs::MessageDialog*>(d);
            shown_.push_back({m ? static_cast<int>(m->kind()) : -1, m ? m->title() : QString(),
                              m ? m->message() : QString()});
            QTest::keyClick(d, Qt::Key_Escape);
        });
        // Records the path instead of starting a viewer; true reports that the file was opened.
        platform::set_open_hook([this](const std::filesystem::path& file) {
            opened_ << tallyrook::ui::from_path(file);
            return true;
        });
    }
    // Runs after a failed test too. The file dialog hooks set by the export tests capture locals
    // by reference, so they must be gone before another test runs. The main window pointer is
    // cleared before window_ is destroyed, so the dialogs code is not left holding a dangling one.
    void cleanup() {
        file_dialogs::set_hook({});
        platform::set_open_hook({});
        dialogs::set_main_window(nullptr);
        window_.reset();
        data_.reset();
    }

    // ---- the record model ----

    void record_model_roles() {
        auto model = item_model();
        // Attached while the model is still empty, so the tester also watches the change made by
        // set_records(). It is declared after the model and is therefore destroyed before it.
        QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        model->set_records(items());
        QCOMPARE(model->rowCount(), 4);
        QCOMPARE(model->columnCount(), 3);
        QCOMPARE(model->headerData(AMOUNT, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("AMOUNT"));
        // view_columns() is the part of the columns that a TablePanel needs, header and width,
        // without the functions that read a record.
        const std::vector<widgets::Column> view = model->view_columns();
        QCOMPARE(view.size(), std::size_t{3});
        QCOMPARE(view[NAME].header, QStringLiteral("NAME"));
        QCOMPARE(view[NAME].width, 0);
        QCOMPARE(view[AMOUNT].width, 90);

        const QModelIndex amount = model->index(3, AMOUNT);
        QCOMPARE(amount.data(Qt::DisplayRole).toString(), QStringLiteral("1000.25"));
        // The display role gives formatted text and this role the plain number behind it.
        QCOMPARE(amount.data(widgets::RAW_VALUE_ROLE).toDouble(), 1000.25);
        // The mask drops the vertical flags, so a model that adds vertical centring to AlignRight
        // still passes.
        QCOMPARE(amount.data(Qt::TextAlignmentRole).toInt() & static_cast<int>(Qt::AlignHorizontal_Mask),
                 static_cast<int>(Qt::AlignRight));
        // A column without a value reports its text as the value.
        QCOMPARE(model->index(0, NAME).data(widgets::RAW_VALUE_ROLE).toString(), QStringLiteral("Tea"));
        // Row 1 is Rice at -3.0, so its amount is red. The ID cell of the same row has no colour
        // function and answers with a null QVariant.
        QCOMPARE(model->index(1, AMOUNT).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
        QCOMPARE(model->index(1, ID).data(Qt::ForegroundRole), QVariant());
        QCOMPARE(model->index(1, ID).data(widgets::ROW_BACKGROUND_ROLE).value<QColor>(), QColor(Qt::yellow));
        QCOMPARE(model->index(0, ID).data(widgets::ROW_BACKGROUND_ROLE), QVariant());
        // The action icon only on its column, only for the records that get one.
        QCOMPARE(model->index(1, NAME).data(widgets::ACTION_ICON_ROLE).toString(), QStringLiteral("trash"));
        QCOMPARE(model->index(1, NAME).data(Qt::ToolTipRole).toString(), QStringLiteral("Delete permanently"));
        QCOMPARE(model->index(1, ID).data(widgets::ACTION_ICON_ROLE), QVariant());
        QCOMPARE(model->index(0, NAME).data(widgets::ACTION_ICON_ROLE), QVariant());
        // The tooltip goes with the icon: Tea is not archived, so its name cell has neither.
        QCOMPARE(model->index(0, NAME).data(Qt::ToolTipRole), QVariant());
        // find_row() returns a row and not an id: Salt has id 3 but sits in row 2.
        QCOMPARE(model->find_row([](const Item& i) { return i.name == QStringLiteral("Salt"); }), std::optional<int>(2));
        QVERIFY(!model->find_row([](const Item& i) { return i.id == 99; }).has_value());

        model->set_records({});
        QCOMPARE(model->rowCount(), 0);
    }

    void bengali_text_is_shaped_without_a_warning() {
        // Without this face the text would be drawn with some other font and the result would say
        // nothing about it, so the test is skipped and does not fail.
        if (!QFontDatabase::families().contains(QStringLiteral("Noto Sans Bengali UI"))) {
            QSKIP("the Bengali UI face (fonts-noto-ui-core) is not installed");
        }
        // A Qt message handler is a plain function pointer, so the lambda cannot capture, and the
        // list has to be static for it to be reached. Being static it outlives the call, hence the
        // clear().
        static QStringList warnings;
        warnings.clear();
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&,
                                                                    const QString& message) { warnings << message; });
        // Spaces, digits and punctuation inside the Bengali run, as product names have them.
        QLabel label(QStringLiteral("\u09AE\u09BF\u09A8\u09BF\u0995\u09C7\u099F \u099A\u09BE\u09B2, \u09EB "
                                    "\u0995\u09C7\u099C\u09BF (\u09F3 500)"));
        label.setFont(tallyrook::ui::style::font(13, true));
        label.adjustSize();
        // grab() paints the label without showing it, which forces the text to be shaped while the
        // handler is listening.
        const QImage painted = label.grab().toImage();
        // Restored before the first check, because a failing QVERIFY returns at once and would
        // leave the handler swallowing the messages of later tests.
        qInstallMessageHandler(previous);
        QVERIFY(!painted.isNull());
        // Only messages that mention OpenType count; an unrelated warning does not fail the test.
        QCOMPARE(warnings.filter(QStringLiteral("OpenType")), QStringList());
    }

    void record_model_sorts_by_value_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("order");
        QTest::addColumn<QList<long long>>("expected");
        // Equal amounts (Tea, Salt) keep their order; 1000.25 sorts as a number, not as text.
        QTest::newRow("amount ascending") << int(AMOUNT) << int(Qt::AscendingOrder) << QList<long long>{2, 1, 3, 4};
        // The descending order is not the ascending one reversed: that would give 4, 3, 1, 2,
        // while a stable sort keeps Tea (1) ahead of Salt (3) in both directions.
        QTest::newRow("amount descending") << int(AMOUNT) << int(Qt::DescendingOrder) << QList<long long>{4, 1, 3, 2};
        QTest::newRow("name ascending") << int(NAME) << int(Qt::AscendingOrder) << QList<long long>{4, 2, 3, 1};
        QTest::newRow("id descending") << int(ID) << int(Qt::DescendingOrder) << QList<long long>{4, 3, 2, 1};
        // The model has columns 0 to 2, so sorting by 7 must leave the records as they were.
        QTest::newRow("no such column") << 7 << int(Qt::AscendingOrder) << QList<long long>{1, 2, 3, 4};
    }
    void record_model_sorts_by_value() {
        QFETCH(int, column);
        QFETCH(int, order);
        QFETCH(QList<long long>, expected);
        auto model = item_model();
        QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        model->set_records(items());
        // Taken before the sort, since a persistent index is updated only if the model reports its
        // moves. Oil starts in row 3.
        const QPersistentModelIndex oil = model->index(3, NAME);
        model->sort(column, static_cast<Qt::SortOrder>(order));
        QCOMPARE(ids(*model), expected);
        // A held index follows its record.
        QCOMPARE(oil.data().toString(), QStringLiteral("Oil"));
        // The expected row is wherever id 4 ends up: for "amount descending" the list is 4, 1, 3,
        // 2, so Oil must now be in row 0.
        QCOMPARE(oil.row(), static_cast<int>(expected.indexOf(4)));
    }

    // ---- the table panel ----

    void count_text_data() {
        // An empty plural asks for the singular plus "s". Zero takes the plural form, and a count
        // of 1 takes the singular even when a plural is given.
        QTest::addColumn<long long>("count");
        QTest::addColumn<QString>("singular");
        QTest::addColumn<QString>("plural");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << 0LL << "product" << "" << "0 products";
        QTest::newRow("one") << 1LL << "product" << "" << "1 product";
        QTest::newRow("two") << 2LL << "archived product" << "" << "2 archived products";
        QTest::newRow("thousands") << 12345LL << "product" << "" << "12,345 products";
        QTest::newRow("million") << 1000000LL << "product" << "" << "1,000,000 products";
        QTest::newRow("own plural") << 3LL << "entry" << "entries" << "3 entries";
        QTest::newRow("own plural, one") << 1LL << "entry" << "entries" << "1 entry";
    }
    void count_text() {
        QFETCH(long long, count);
        QFETCH(QString, singular);
        QFETCH(QString, plural);
        QFETCH(QString, expected);
        widgets::TablePanelOptions options;
        options.title = QStringLiteral("Things");
        widgets::TablePanel panel(widgets::view_columns(item_columns()), options, nullptr);
        // What the label reads before set_count() is first called.
        QCOMPARE(panel.count_label()->text(), QStringLiteral("0 items"));
        panel.set_count(count, singular, plural);
        QCOMPARE(panel.count_label()->text(), expected);
    }

    void search_is_reported_once_typing_pauses() {
        widgets::TablePanelOptions options;
        options.search_placeholder = QStringLiteral("Search\u2026");
        // Short, to keep the test quick, yet typing the three letters must not use it up.
        options.search_delay_ms = 40;
        widgets::TablePanel panel(widgets::view_columns(item_columns()), options, nullptr);
        // No title was set in the options, so the panel has no title label and the getter returns
        // null.
        QVERIFY(panel.title_label() == nullptr);
        QSignalSpy spy(&panel, &widgets::TablePanel::search_changed);
        QTest::keyClicks(panel.search_entry(), QStringLiteral("tea"));
        // Nothing before the event loop has run the pause out.
        QCOMPARE(spy.count(), 0);
        QVERIFY(panel.search_pending());
        // The 5000 ms are an upper limit; wait() returns as soon as the signal arrives. Three
        // keystrokes give one report, carrying the whole term.
        QVERIFY(spy.wait(5000));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("tea"));
        QCOMPARE(panel.search_term(), QStringLiteral("tea"));

        // Clear reports at once; a term put in by the page cancels the pending report and is not reported.
        QTest::mouseClick(panel.findChild<QPushButton*>(QStringLiteral("clear_search_button")), Qt::LeftButton);
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(1).at(0).toString(), QString());
        QTest::keyClicks(panel.search_entry(), QStringLiteral("ri"));
        // Called while the report for "ri" is still pending, so there is something to cancel.
        panel.set_search_term(QStringLiteral("rice"));
        QVERIFY(!panel.search_pending());
        QCOMPARE(panel.search_term(), QStringLiteral("rice"));
        // Three delays, 120 ms here, are enough for a timer that was not cancelled to fire and
        // raise the count above 2.
        QTest::qWait(options.search_delay_ms * 3);
        QCOMPARE(spy.count(), 2);
    }

    void empty_state_and_rows() {
        auto model = item_model();
        widgets::TablePanelOptions options;
        options.title = QStringLiteral("Things");
        widgets::TablePanel panel(model->view_columns(), options, nullptr);
        // The model is declared before the panel, so it outlives the panel that shows it.
        panel.set_model(model.get());
        // Picks between the table and the given texts by whether the model has rows, so it is
        // called again after the records change.
        panel.show_rows_or({QStringLiteral("NO THINGS YET"), QStringLiteral("Add one.")});
        QVERIFY(panel.showing_empty());
        QCOMPARE(panel.findChild<QLabel*>(QStringLiteral("empty_title"))->text(), QStringLiteral("NO THINGS YET"));
        QCOMPARE(panel.findChild<QLabel*>(QStringLiteral("empty_subtitle"))->text(), QStringLiteral("Add one."));

        model->set_records(items());
        // Selected after set_records(), so it is show_rows_or() that has to drop the selection.
        panel.table()->select_row(2);
        panel.show_rows_or({QStringLiteral("NO THINGS YET"), QStringLiteral("Add one.")});
        QVERIFY(!panel.showing_empty());
        // A refill drops the highlight: it would point at another record now.
        QVERIFY(!panel.table()->selected_row().has_value());
    }

    void select_and_scroll_reaches_a_far_row() {
        auto model = item_model();
        std::vector<Item> many;
        // Ids and names follow the row number, and 500 rows are far more than a panel 400 pixels
        // high can show, so row 400 starts out of sight.
        for (long long i = 0; i < 500; ++i) {
            many.push_back({i, QStringLiteral("Item %1").arg(i), static_cast<double>(i)});
        }
        model->set_records(std::move(many));
        widgets::TablePanel panel(model->view_columns(), widgets::TablePanelOptions{}, nullptr);
        panel.set_model(model.get());
        panel.resize(600, 400);
        panel.show();
        // Scrolling depends on the real size of the table, so the panel must be on screen first.
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QSignalSpy clicks(&panel, &widgets::TablePanel::row_clicked);
        panel.select_and_scroll(400);
        QCOMPARE(panel.table()->selected_row(), std::optional<int>(400));
        // A selection made by code is not reported as a click.
        QCOMPARE(clicks.count(), 0);
        QScrollBar* bar = panel.table()->verticalScrollBar();
        // Retried while events are processed, as the scroll position may settle only after the
        // event loop has run.
        QTRY_VERIFY(bar->value() > 0);
        const QModelIndex top = panel.table()->indexAt(QPoint(5, 5));
        // The topmost visible row tells how far the table moved: it cannot be past 400, or the
        // target would be above the view, and it must be close enough for the target to fit below
        // it. An invalid index has row -1 and fails too.
        QVERIFY2(top.row() > 300 && top.row() <= 400, qPrintable(QString::number(top.row())));
    }

    // ---- the period switch ----

    void period_switch_reports_keys() {
        QWidget host;
        widgets::PeriodSwitch period(widgets::period_tabs(), QStringLiteral("all"), {}, &host);
        host.resize(900, 120);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QSignalSpy chosen(&period, &widgets::PeriodSwitch::period_chosen);
        QSignalSpy ranges(&period, &widgets::PeriodSwitch::custom_range_chosen);
        QCOMPARE(period.current_key(), QStringLiteral("all"));
        QVERIFY(period.tab(QStringLiteral("all"))->property("current").toBool());
        QVERIFY(period.custom_bar()->isHidden());
        QStringList labels;
        // The tabs are looked up by key in the order of period_tabs(), so the comparison fixes
        // both the labels and their order.
        for (const widgets::PeriodTab& tab : widgets::period_tabs()) {
            labels << period.tab(tab.key)->text();
        }
        QCOMPARE(labels, (QStringList{"Today", "This Week", "This Month", "This Year", "All Time", "Custom"}));

        // Starts away from the current key and ends on "all", so the custom step below can check
        // that the mark leaves that tab.
        for (const char* key : {"today", "week", "month", "year", "all"}) {
            QTest::mouseClick(period.tab(QString::fromLatin1(key)), Qt::LeftButton);
            QCOMPARE(chosen.last().at(0).toString(), QString::fromLatin1(key));
            QCOMPARE(period.current_key(), QString::fromLatin1(key));
            QVERIFY(period.custom_bar()->isHidden());
        }
        QTest::mouseClick(period.tab(QStringLiteral("custom")), Qt::LeftButton);
        QCOMPARE(chosen.last().at(0).toString(), QStringLiteral("custom"));
        QVERIFY(!period.custom_bar()->isHidden());
        QVERIFY(!period.tab(QStringLiteral("all"))->property("current").toBool());
        // Choosing "custom" only opens the bar; a range is reported once it is applied.
        QCOMPARE(ranges.count(), 0);

        // Enter in either entry applies, as the Apply button does; the texts come trimmed and unjudged.
        QTest::keyClicks(period.from_entry(), QStringLiteral(" 2026-01-05 "));
        QTest::keyClicks(period.to_entry(), QStringLiteral("not a date"));
        // The padded " 2026-01-05 " arrives without its spaces, while "not a date" passes through.
        // Judging the dates is left to the receiver, which answers through set_custom_error().
        QTest::keyClick(period.from_entry(), Qt::Key_Return);
        QCOMPARE(ranges.count(), 1);
        QCOMPARE(ranges.last(), (QList<QVariant>{QStringLiteral("2026-01-05"), QStringLiteral("not a date")}));
        period.set_custom_error(QStringLiteral("Invalid date format. Use YYYY-MM-DD."));
        QCOMPARE(period.custom_error(), QStringLiteral("Invalid date format. Use YYYY-MM-DD."));
        auto* apply = period.custom_bar()->findChild<QPushButton*>(QStringLiteral("custom_apply"));
        QVERIFY(apply != nullptr);
        // Applying again reports the same texts and clears the old error, although the second text
        // is still no date.
        QTest::mouseClick(apply, Qt::LeftButton);
        QCOMPARE(ranges.count(), 2);
        QVERIFY(period.custom_error().isEmpty());

        // Another period hides the bar and its error; setting a key reports nothing.
        period.set_custom_error(QStringLiteral("x"));
        QTest::mouseClick(period.tab(QStringLiteral("week")), Qt::LeftButton);
        QVERIFY(period.custom_bar()->isHidden());
        QVERIFY(period.custom_error().isEmpty());
        // Noted before the call, to show that set_current_key() switches the tab and the bar
        // without adding a report.
        const int reported = chosen.count();
        period.set_current_key(QStringLiteral("custom"));
        QVERIFY(!period.custom_bar()->isHidden());
        QCOMPARE(chosen.count(), reported);
    }

    // ---- the export flow ----

    void export_flow_data() {
        QTest::addColumn<QString>("answer");   // file name in the data folder; empty: cancelled
        QTest::addColumn<QString>("failure");  // "" writes, "throw" fails, "refuse" refuses
        QTest::addColumn<bool>("open_after");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");     // %1: the path
        QTest::newRow("saved") << "out.csv" << "" << false << int(exporting::Outcome::Saved) << "CSV Exported"
                               << "Report saved:\n%1";
        QTest::newRow("saved and opened") << "out.pdf" << "" << true << int(exporting::Outcome::Saved)
                                          << "PDF Exported" << "Report saved:\n%1";
        // open_after is on here and in the failing rows, to prove that nothing is opened unless
        // the export was saved.
        QTest::newRow("cancelled") << "" << "" << true << int(exporting::Outcome::Cancelled) << "" << "";
        // The text of the thrown exception takes the place of %1 in failure_text.
        QTest::newRow("failed write") << "out.csv" << "throw" << true << int(exporting::Outcome::Failed)
                                      << "Export Failed" << "Could not write CSV:\ndisk full";
        // A Refusal brings its own title and text, which are shown in place of failure_title and
        // failure_text.
        QTest::newRow("refused") << "out.pdf" << "refuse" << true << int(exporting::Outcome::Failed)
                                 << "PDF Library Missing" << "No PDF writer.";
    }
    void export_flow() {
        QFETCH(QString, answer);
        QFETCH(QString, failure);
        QFETCH(bool, open_after);
        QFETCH(int, outcome);
        QFETCH(QString, title);
        QFETCH(QString, text);
        // An empty path from the dialog hook is how a cancelled dialog looks to the export flow.
        const QString target = answer.isEmpty() ? QString() : QDir(data_->path()).filePath(answer);
        // The target exists beforehand, so the test can tell a replaced file from one left
        // untouched after a failure.
        if (!target.isEmpty()) {
            QFile old(target);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old content");
        }
        std::vector<file_dialogs::FileRequest> asked;
        // Answers in place of the file dialog and keeps the request, so its title and proposed
        // name can be checked.
        file_dialogs::set_hook([&](const file_dialogs::FileRequest& request) {
            asked.push_back(request);
            return target;
        });
        std::vector<std::filesystem::path> written_to;
        const exporting::Export request{
            .dialog = {true, QStringLiteral("Export Report as CSV"), QStringLiteral("CSV files (*.csv)"),
                       QStringLiteral("report.csv"), QStringLiteral("csv")},
            .write =
                [&](const std::filesystem::path& path) {
                    written_to.push_back(path);
                    // Something is written before the possible throw, so a failing run has a
                    // half-written file to clear away and cannot pass merely because nothing was
                    // created.
                    write_bytes(path, "partial");
                    if (failure == QStringLiteral("throw")) {
                        throw std::runtime_error("disk full");
                    }
                    if (failure == QStringLiteral("refuse")) {
                        throw exporting::Refusal(QStringLiteral("PDF Library Missing"), QStringLiteral("No PDF writer."));
                    }
                    write_bytes(path, "new content");
                },
            .success_title = open_after ? QStringLiteral("PDF Exported") : QStringLiteral("CSV Exported"),
            .success_text = QStringLiteral("Report saved:\n%1"),
            .failure_title = QStringLiteral("Export Failed"),
            .failure_text = QStringLiteral("Could not write CSV:\n%1"),
            .open_after = open_after};

        const exporting::Result result = exporting::run(request, window_.get());

        QCOMPARE(asked.size(), std::size_t{1});
        QCOMPARE(asked[0].title, QStringLiteral("Export Report as CSV"));
        QCOMPARE(asked[0].proposed_name, QStringLiteral("report.csv"));
        QCOMPARE(int(result.outcome), outcome);
        // After a cancel the writer is not called, no message appears and nothing is opened.
        if (answer.isEmpty()) {
            QVERIFY(written_to.empty());
            QVERIFY(shown_.empty());
            QVERIFY(opened_.isEmpty());
            return;
        }
        // The writer never writes the chosen file itself, and leaves nothing behind.
        QCOMPARE(written_to.size(), std::size_t{1});
        QVERIFY(tallyrook::ui::from_path(written_to[0]) != target);
        // The writer gets a path in the target's own folder, so the listing checked next would
        // show a leftover. Hidden files are included to catch names that start with a dot.
        QCOMPARE(tallyrook::ui::from_path(written_to[0].parent_path()), QFileInfo(target).absolutePath());
        QCOMPARE(QDir(data_->path()).entryList(QDir::Files | QDir::Hidden), QStringList{answer});
        QCOMPARE(shown_.size(), std::size_t{1});
        QCOMPARE(shown_[0].title, title);
        // arg() is applied only to texts with a %1, since QString::arg() prints a warning when
        // there is no marker to replace.
        QCOMPARE(shown_[0].text, text.contains(QStringLiteral("%1")) ? text.arg(target) : text);
        if (outcome == int(exporting::Outcome::Saved)) {
            QCOMPARE(shown_[0].kind, int(dialogs::Kind::Info));
            QCOMPARE(read(target), QByteArray("new content"));
            QCOMPARE(opened_, open_after ? QStringList{target} : QStringList{});
        } else {
            QCOMPARE(shown_[0].kind, int(dialogs::Kind::Error));
            // A failed or refused write must keep the earlier file whole, although "partial" had
            // already been written by then.
            QCOMPARE(read(target), QByteArray("old content"));
            QVERIFY(opened_.isEmpty());
            QVERIFY(!result.reason.isEmpty());
        }
    }

    void export_flow_ignores_a_viewer_that_fails() {
        const QString target = QDir(data_->path()).filePath(QStringLiteral("list.pdf"));
        file_dialogs::set_hook([&](const file_dialogs::FileRequest&) { return target; });
        // Replaces the hook from init() with one that reports failure. The file is already saved
        // by then, so the outcome stays Saved, and the single success message is not joined by an
        // error.
        platform::set_open_hook([](const std::filesystem::path&) { return false; });
        const exporting::Result result = exporting::run(
            {.dialog = {true, QStringLiteral("Export PDF"), QString(), QString(), QStringLiteral("pdf")},
             .write = [](const std::filesystem::path& path) { write_bytes(path, "%PDF"); },
             .success_title = QStringLiteral("Export Complete"),
             .success_text = QStringLiteral("PDF saved:\n%1"),
             .failure_title = QStringLiteral("Export Failed"),
             .failure_text = QStringLiteral("Could not save PDF.\n\n%1"),
             .open_after = true},
            window_.get());
        QCOMPARE(int(result.outcome), int(exporting::Outcome::Saved));
        QCOMPARE(read(target), QByteArray("%PDF"));
        QCOMPARE(shown_.size(), std::size_t{1});
        QCOMPARE(shown_[0].title, QStringLiteral("Export Complete"));
    }
};

// The class with Q_OBJECT is defined in a source file, so its generated code has to be included
// here, after the class, for the test to link.
TALLYROOK_UI_TEST_MAIN(TestScaffold)
#include "tst_scaffold.moc"
