/*
 * Drives the product import dialog as a user would, through key presses and clicks, and checks its
 * labels, preview model, messages and stored products. A run goes from choosing a file, through
 * column mapping when a required column is not detected, to the preview and then the summary. Each
 * test starts on a fresh dialog with its own data folder, and hooks stand in for the file dialogs
 * and the screen size. Message dialogs are caught by a spy that a test creates before the step
 * that may open one. Widgets are found by object name, so those names are part of what the tests
 * rely on.
 */
#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "pages/import_dialog.h"
#include "records/products.h"
#include "records/testing_hooks.h"
#include "shell/dialogs.h"
#include "shell/theme.h"
#include "storage/db_manager.h"
#include "ui_test_support.h"
#include "widgets/file_dialogs.h"
#include "widgets/row_table.h"

using tallyrook::ui::ImportProductsDialog;
using tallyrook::ui::testing::DataDir;
namespace dialogs = tallyrook::ui::dialogs;
namespace theme = tallyrook::ui::theme;
namespace products = tallyrook::core::products;
namespace widgets = tallyrook::ui::widgets;
namespace file_dialogs = tallyrook::ui::file_dialogs;

namespace {

using Step = ImportProductsDialog::Step;

// The indicator text of the three numbered steps. The summary has no number and shows "Done"
// instead.
const QString STEP1 = QStringLiteral("Step 1 of 3  \u2014  Select File");
const QString STEP2 = QStringLiteral("Step 2 of 3  \u2014  Map Columns");
const QString STEP3 = QStringLiteral("Step 3 of 3  \u2014  Preview & Import");
// Ends in a line break so that data rows can be appended directly. Rows in the tests follow this
// order: name, category, buying price, selling price, quantity.
const QString FULL_HEADER = QStringLiteral("Product Name,Category,Buying Price,Selling Price,Quantity\n");

// The kind is kept as a plain int so that -1 can mark a dialog that is not a MessageDialog.
struct Message {
    int kind;
    QString title;
    QString text;
};

// Writes down every message dialog and closes it as a user would.
class MessageSpy {
public:
    MessageSpy() {
        // The hook is a single global slot, so one spy at a time can listen. It captures this,
        // which ties it to the spy's lifetime.
        dialogs::set_open_hook([this](QDialog* d) {
            if (auto* m = qobject_cast<dialogs::MessageDialog*>(d)) {
                messages.push_back({static_cast<int>(m->kind()), m->title(), m->message()});
            } else {
                // Other dialogs are recorded too, by window title, so an unexpected one still
                // changes the message count a test compares.
                messages.push_back({-1, d->windowTitle(), QString()});
            }
            QTest::keyClick(d, Qt::Key_Escape);
        });
    }
    // Removes the hook before the captured pointer goes stale; later dialogs would otherwise write
    // into a destroyed spy.
    ~MessageSpy() { dialogs::set_open_hook({}); }
    // A copy would not be the object the hook writes to, and its destructor would remove the hook
    // while the first spy is still in use.
    MessageSpy(const MessageSpy&) = delete;
    MessageSpy& operator=(const MessageSpy&) = delete;

    std::vector<Message> messages;
};

// Answers the file dialogs and keeps what they were asked.
struct FileAnswers {
    // Returned as the chosen path for each request. An empty string plays a cancelled file dialog.
    QString answer;
    std::vector<file_dialogs::FileRequest> requests;
};

// Stops the whole test program if the file cannot be opened, as a test without its input would
// report misleading failures. The QFile closes when it goes out of scope, so the content is
// flushed before the caller uses the path.
QString write_file(const QString& folder, const QString& name, const QByteArray& content) {
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qFatal("cannot write %s", qPrintable(path));
    }
    file.write(content);
    return path;
}

// Turns the enum into the int that Message and the file_problems table store, so the two can be
// compared directly.
int kind(dialogs::Kind k) {
    return static_cast<int>(k);
}

// Stores a product so that an imported row of the same name becomes a duplicate. QVERIFY in a
// helper returns from the helper only: the test is marked failed, but its function goes on.
void add_product(const std::string& name, long long quantity) {
    products::ProductValues values;
    values.product_name = name;
    values.selling_price = 10.0;
    values.quantity = quantity;
    QVERIFY(products::db_add_product(values).has_value());
}

// Compares names exactly, including case, among the active products and returns a copy of the
// first match, or nullopt when none fits.
std::optional<products::Product> find_product(const std::string& name) {
    for (const products::Product& p : products::db_get_active_products()) {
        if (p.product_name == name) {
            return p;
        }
    }
    return std::nullopt;
}

// Plugged into the before_commit hook. It throws for the import alone, so other operations that
// reach the hook still commit.
void throw_before_import_commit(std::string_view operation) {
    if (operation == "import_products") {
        throw std::runtime_error("disk I/O error");
    }
}

} // namespace

// Qt Test uses one object for all test functions, so the members below outlive a single test.
// init() gives them fresh values before each function and each data row, and cleanup() takes them
// down again.
class TestImportDialog : public QObject {
    Q_OBJECT

    std::unique_ptr<DataDir> data_;
    // Parent of the dialog and, as the registered main window, set up before the dialog opens.
    std::unique_ptr<QWidget> window_;
    // Turns null by itself when the dialog is destroyed, so deleting through it in cleanup()
    // cannot free the same dialog twice.
    QPointer<ImportProductsDialog> dialog_;
    // Counts calls of the completion callback handed to the dialog: one after a successful import,
    // none after a cancelled or failed one.
    int completions_ = 0;
    FileAnswers files_;

    // Searches all descendants of the dialog. A missing widget gives null and a warning with its
    // name, which makes a renamed object easy to spot in the log. Tests that expect a widget to be
    // absent call findChild themselves and so leave no warning.
    template <class T> T* find(const QString& name) const {
        T* widget = dialog_->findChild<T*>(name);
        if (widget == nullptr) {
            qWarning("no widget %s", qPrintable(name));
        }
        return widget;
    }
    // One button serves each step: it reads "Load File", "Apply Mapping", "Import N Row(s)" and
    // finally "Close". Clicking it therefore does whatever the current step offers.
    QPushButton* forward() const { return find<QPushButton>(QStringLiteral("import_forward")); }
    QPushButton* back() const { return find<QPushButton>(QStringLiteral("import_back")); }
    QString indicator() const { return find<QLabel>(QStringLiteral("import_indicator"))->text(); }
    QString text_of(const QString& name) const { return find<QLabel>(name)->text(); }
    // Use it only once the preview is reached, as the table's model is read without a null check.
    QAbstractItemModel* preview_model() const {
        return find<widgets::RowTableView>(QStringLiteral("import_preview_table"))->model();
    }

    // The dialog is shown rather than run with exec(), so control comes back to the test. The
    // callback captures this, and the test object outlives the dialog.
    void open_dialog() {
        dialog_ = new ImportProductsDialog(window_.get(), [this] { ++completions_; });
        dialog_->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog_));
    }

    // Types the path into the entry and presses the forward button.
    void load(const QString& path) {
        auto* entry = find<QLineEdit>(QStringLiteral("import_path_entry"));
        QVERIFY(entry != nullptr);
        // Typed keys are added to what the entry already holds, so an earlier path has to go
        // first.
        entry->clear();
        QTest::keyClicks(entry, path);
        QTest::mouseClick(forward(), Qt::LeftButton);
    }

    // Writes UTF-8 without a byte order mark into the data folder of the current test and returns
    // the full path, ready for load().
    QString csv(const QString& name, const QString& text) { return write_file(data_->path(), name, text.toUtf8()); }

    void choose_mode(const char* mode) {
        auto* radio = find<QRadioButton>(QStringLiteral("import_mode_") + QString::fromLatin1(mode));
        // Clicks near the left edge, on the indicator. A radio button may be stretched wider than
        // its label, and a click in the empty part at its centre would then not check it.
        QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(10, radio->height() / 2));
        QVERIFY(radio->isChecked());
    }

private Q_SLOTS:
    void init() {
        // The data folder has to exist before the database manager is created in the next
        // statement, and both come before the dialog, which reads stored products to find
        // duplicates.
        data_ = std::make_unique<DataDir>();
        { tallyrook::core::db::DatabaseManager create; }
        window_ = std::make_unique<QWidget>();
        window_->setGeometry(0, 0, 1300, 740);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        dialogs::set_main_window(window_.get());
        // Fixes the screen size the dialog works with, so the sizes expected in
        // window_follows_the_steps() hold on whatever display runs the tests. It must be set
        // before the dialog is opened.
        ImportProductsDialog::set_screen_size_override(QSize(1366, 768));
        // Forgets the answer and requests of the previous test; the exact request counts below
        // depend on starting at zero. The hook reads files_ at each call, so a test can change the
        // answer at any time.
        files_ = {};
        file_dialogs::set_hook([this](const file_dialogs::FileRequest& request) {
            files_.requests.push_back(request);
            return files_.answer;
        });
        completions_ = 0;
        open_dialog();
    }
    // Runs after a failed test as well, so a hook set by one test cannot leak into the next. The
    // dialog goes before the window that owns it, and the data folder goes last, once nothing that
    // uses it is left.
    void cleanup() {
        delete dialog_;
        tallyrook::core::testing_hooks::before_commit = nullptr;
        file_dialogs::set_hook({});
        ImportProductsDialog::set_screen_size_override(std::nullopt);
        dialogs::set_main_window(nullptr);
        window_.reset();
        data_.reset();
    }

    // The checked radio button and duplicate_mode() are tested apart, as the first is what the
    // user sees and the second what the import acts on.
    void opens_on_the_file_step() {
        QCOMPARE(dialog_->windowTitle(), QStringLiteral("Import Products"));
        QCOMPARE(indicator(), STEP1);
        QVERIFY(!back()->isEnabled());
        QCOMPARE(forward()->text(), QStringLiteral("Load File  \u2192"));
        QVERIFY(find<QRadioButton>(QStringLiteral("import_mode_skip"))->isChecked());
        QCOMPARE(dialog_->duplicate_mode(), tallyrook::core::import_manager::DuplicateMode::Skip);
    }

    void recognised_headers_go_straight_to_the_preview() {
        // Four rows: two are fine, the cable has no category and sells at 4 below its buying price
        // of 5, and the last has no name. Warnings do not stop a row, so 4 - 1 = 3 are offered for
        // import.
        const QString path =
            csv("all.csv", FULL_HEADER + "Wireless Mouse,electronics,10,24.99,50\n"
                                         "\u099A\u09BE\u09B2 \u09AE\u09BF\u09A8\u09BF\u0995\u09C7\u099F,"
                                         "grocery,60,75,100\n"
                                         "Cable,,5,4,3\n"
                                         ",misc,1,2,3\n");
        // Created before the load so that any message it opened would be both closed and noticed.
        MessageSpy spy;
        // Spaces around a pasted path are not part of it.
        load(QStringLiteral("  ") + path + QStringLiteral("  "));
        QVERIFY(spy.messages.empty());
        QCOMPARE(dialog_->current_step(), Step::Preview);
        QCOMPARE(indicator(), STEP3);
        QVERIFY(back()->isEnabled());
        QCOMPARE(forward()->text(), QStringLiteral("Import 3 Row(s)  \u2192"));
        QVERIFY(forward()->isEnabled());
        const std::pair<const char*, const char*> tiles[] = {{"total", "4"},  {"ok", "2"},       {"warnings", "1"},
                                                             {"errors", "1"}, {"db_dupes", "0"}, {"file_dupes", "0"}};
        for (const auto& [key, value] : tiles) {
            QCOMPARE(text_of(QStringLiteral("import_stat_") + key), QString::fromLatin1(value));
        }
        QCOMPARE(preview_model()->rowCount(), 4);
        // With all four rows on show there must be no label about hidden ones, not even an
        // invisible one.
        QVERIFY(dialog_->findChild<QLabel*>(QStringLiteral("import_more_rows")) == nullptr);
    }

    // How each kind of validated row is painted in the preview.
    void preview_rows_data() {
        // Each line is a whole data row, and the cells are what the eight preview columns show:
        // status, row number, name, category, buying price, selling price, quantity and the joined
        // messages. Colours are given by theme name and an empty background means no fill.
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QString>("status_color");
        QTest::addColumn<QString>("background");
        QTest::newRow("ok") << "Wireless Mouse,electronics,10,24.99,50"
                            << QStringList{"OK", "1", "Wireless Mouse", "Electronics", "10.00", "24.99", "50", ""}
                            << "SUCCESS"
                            << "";
        // The 32-character name keeps 23 characters and the 21-character category keeps 13, each
        // followed by three dots. The category is also shown capitalised, and prices always get
        // two decimals here: 1.5 becomes 1.50.
        QTest::newRow("long name and category cut with an ellipsis")
            << "Extra Long Product Name Number 1,home and garden tools,1.5,2,7"
            << QStringList{"OK", "1", "Extra Long Product Name...", "Home And Gard...", "1.50", "2.00", "7", ""}
            << "SUCCESS"
            << "";
        QTest::newRow("bengali name kept whole")
            << QString::fromUtf8("চাল মিনিকেট,চাল,60,75,100")
            << QStringList{"OK",  "1", QString::fromUtf8("চাল মিনিকেট"), QString::fromUtf8("চাল"), "60.00", "75.00",
                           "100", ""}
            << "SUCCESS"
            << "";
        // A missing category and a selling price below the buying price each give a warning; the
        // second one is cut off in the cell.
        QTest::newRow("warnings joined and cut to 70")
            << "Cable,,5,4,3"
            << QStringList{"WARNING",
                           "1",
                           "Cable",
                           "Uncategorized",
                           "5.00",
                           "4.00",
                           "3",
                           QString::fromUtf8("No category — assigned 'Uncategorized'.; Selling price (4.00) is less")}
            << "WARNING"
            << "WARN_ROW";
        // The first error takes 25 characters, the second 39, and the two separators 4, which
        // makes 68. Of the category warning only "No" fits into the 70. The unreadable buying
        // price is shown as 0.00.
        QTest::newRow("errors before warnings, blank name as a dash")
            << ",,x,2,3"
            << QStringList{"ERROR",
                           "1",
                           QString::fromUtf8("\u2014"),
                           "Uncategorized",
                           "0.00",
                           "2.00",
                           "3",
                           "Product name is required.; Buying price 'x' is not a valid number.; No"}
            << "DANGER"
            << "ERROR_ROW";
    }
    void preview_rows() {
        QFETCH(QString, line);
        QFETCH(QStringList, cells);
        QFETCH(QString, status_color);
        QFETCH(QString, background);
        load(csv("row.csv", FULL_HEADER + line + "\n"));
        QCOMPARE(dialog_->current_step(), Step::Preview);
        QAbstractItemModel* model = preview_model();
        // Watches the model for broken indexes, parents and signals, and reports them as failures
        // of this test.
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(model->columnCount(), cells.size());
        for (int c = 0; c < cells.size(); ++c) {
            QCOMPARE(model->index(0, c).data().toString(), cells[c]);
        }
        // The colour is looked up by name here, at run time, so it is taken from the theme in
        // force when the row is checked.
        const QColor status = theme::color(std::string_view(status_color.toStdString()));
        // Status and messages share the status colour, while the name keeps the ordinary text
        // colour even on a row in error.
        QCOMPARE(model->index(0, 0).data(Qt::ForegroundRole).value<QColor>(), status);
        QCOMPARE(model->index(0, 7).data(Qt::ForegroundRole).value<QColor>(), status);
        QCOMPARE(model->index(0, 2).data(Qt::ForegroundRole).value<QColor>(), theme::color(theme::TEXT));
        const QVariant fill = model->index(0, 3).data(widgets::ROW_BACKGROUND_ROLE);
        if (background.isEmpty()) {
            // No fill means an invalid value, not a transparent colour or a colour equal to the
            // table's own.
            QVERIFY(!fill.isValid());
        } else {
            QCOMPARE(fill.value<QColor>(), theme::color(std::string_view(background.toStdString())));
        }
    }

    void unknown_price_column_is_mapped_by_hand() {
        // "Product", "Cost" and "Stock" are recognised as name, buying price and quantity. Nothing
        // stands for the required selling price, so the dialog stops at the mapping instead of
        // going on to the preview.
        const QString path = csv("mapping.csv", QString::fromUtf8("Product,Cost,Stock\nপেঁয়াজ,45,20\nSoap,30,12\n"));
        MessageSpy spy;
        load(path);
        QCOMPARE(dialog_->current_step(), Step::Mapping);
        QCOMPARE(indicator(), STEP2);
        QVERIFY(back()->isEnabled());
        QCOMPARE(forward()->text(), QStringLiteral("Apply Mapping  \u2192"));
        QCOMPARE(text_of("import_mapping_warning"),
                 QStringLiteral("These required columns could not be detected automatically:\nSelling Price\n\n"
                                "Select which column in your file corresponds to each field."));
        QCOMPARE(text_of("import_preview_headers"), QStringLiteral("Product  |  Cost  |  Stock"));
        QCOMPARE(text_of("import_preview_row_0"), QString::fromUtf8("পেঁয়াজ  |  45  |  20"));

        // Detected columns are preselected and the others start on "(not in file)".
        const std::pair<const char*, const char*> presets[] = {{"product_name", "Product"},
                                                               {"selling_price", "(not in file)"},
                                                               {"quantity", "Stock"},
                                                               {"buying_price", "Cost"},
                                                               {"category", "(not in file)"}};
        for (const auto& [field, header] : presets) {
            auto* combo = find<QComboBox>(QStringLiteral("import_map_") + field);
            QCOMPARE(combo->currentText(), QString::fromLatin1(header));
            // Three headers of the file plus the "(not in file)" entry.
            QCOMPARE(combo->count(), 4);
        }

        auto* selling = find<QComboBox>(QStringLiteral("import_map_selling_price"));
        auto* name = find<QComboBox>(QStringLiteral("import_map_product_name"));
        // First try with only the selling price missing. The name is then set to index 0, "(not in
        // file)", and a second try must list both fields, in a fixed order.
        QTest::mouseClick(forward(), Qt::LeftButton);
        name->setCurrentIndex(0);
        QTest::mouseClick(forward(), Qt::LeftButton);
        QCOMPARE(spy.messages.size(), std::size_t(2));
        QCOMPARE(spy.messages[0].kind, kind(dialogs::Kind::Warning));
        QCOMPARE(spy.messages[0].title, QStringLiteral("Required Fields Missing"));
        QCOMPARE(spy.messages[0].text,
                 QStringLiteral("The following required fields have not been mapped:\n\n  \u2022  Selling Price"));
        QCOMPARE(spy.messages[1].text, QStringLiteral("The following required fields have not been mapped:\n\n"
                                                      "  \u2022  Product Name\n  \u2022  Selling Price"));
        // A refused mapping leaves the user on the same step with the choices intact, so the test
        // can go on from there.
        QCOMPARE(dialog_->current_step(), Step::Mapping);

        // One column may feed two fields.
        name->setCurrentIndex(name->findText(QStringLiteral("Product")));
        selling->setCurrentIndex(selling->findText(QStringLiteral("Cost")));
        QTest::mouseClick(forward(), Qt::LeftButton);
        // Still the two messages from before: the accepted mapping adds none.
        QCOMPARE(spy.messages.size(), std::size_t(2));
        QCOMPARE(indicator(), STEP3);
        QCOMPARE(forward()->text(), QStringLiteral("Import 2 Row(s)  \u2192"));
        // Reaching the preview must not count as completion; the callback belongs to the import
        // itself.
        QCOMPARE(completions_, 0);

        QTest::mouseClick(forward(), Qt::LeftButton);
        QCOMPARE(completions_, 1);
        QCOMPARE(dialog_->current_step(), Step::Summary);
        QCOMPARE(indicator(), QStringLiteral("Done"));
        QVERIFY(!back()->isEnabled());
        QCOMPARE(text_of("import_count_imported"), QStringLiteral("2"));
        QCOMPARE(text_of("import_count_failed"), QStringLiteral("0"));
        const auto onion = find_product("পেঁয়াজ");
        QVERIFY(onion.has_value());
        // Both prices come from the Cost column, hence 45 twice. The category was left unmapped
        // and is stored as "Uncategorized".
        QCOMPARE(onion->selling_price.value_or(-1), 45.0);
        QCOMPARE(onion->buying_price.value_or(-1), 45.0);
        QCOMPARE(onion->quantity, 20LL);
        QCOMPARE(QString::fromStdString(onion->category.value_or("")), QStringLiteral("Uncategorized"));
        QVERIFY(find_product("Soap").has_value());

        QCOMPARE(forward()->text(), QStringLiteral("Close"));
        QTest::mouseClick(forward(), Qt::LeftButton);
        QVERIFY(!dialog_->isVisible());
        QCOMPARE(dialog_->result(), int(QDialog::Accepted));
        // Closing the summary must not run the callback a second time.
        QCOMPARE(completions_, 1);
    }

    // Of 1250 rows, 1250 / 25 = 50 are in error and 1200 can be imported. The preview stops at 300
    // and names the other 1250 - 300 = 950, but the import covers them all. Numbers in labels are
    // grouped by thousands.
    void long_file_shows_only_the_first_rows() {
        QString text = FULL_HEADER;
        for (int i = 1; i <= 1250; ++i) {
            // Every 25th row lacks its selling price: 50 rows in error.
            text += QStringLiteral("Item %1,Tools,1,%2,5\n").arg(i).arg(i % 25 == 0 ? QString() : QStringLiteral("2"));
        }
        load(csv("long.csv", text));
        QCOMPARE(preview_model()->rowCount(), 300);
        // The preview numbers rows from 1, so index 299 carries number 300.
        QCOMPARE(preview_model()->index(299, 1).data().toString(), QStringLiteral("300"));
        QCOMPARE(text_of("import_more_rows"),
                 QStringLiteral("...  950 additional rows not shown \u2014 they will all be processed on import."));
        QCOMPARE(forward()->text(), QStringLiteral("Import 1,200 Row(s)  \u2192"));
        QCOMPARE(text_of("import_stat_total"), QStringLiteral("1,250"));
        QCOMPARE(text_of("import_stat_errors"), QStringLiteral("50"));

        QTest::mouseClick(forward(), Qt::LeftButton);
        QCOMPARE(text_of("import_count_imported"), QStringLiteral("1,200"));
        QCOMPARE(products::db_get_active_products().size(), std::size_t(1200));
    }

    // The same two stored products are skipped in one mode and created again in another, which
    // shows that the count depends on the duplicate mode and not only on errors.
    void nothing_importable_disables_import_data() {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("expected");
        QTest::newRow("every row in error") << "Rice,,1,,5\n,,1,2,3\n"
                                            << "skip"
                                            << "Import";
        QTest::newRow("every row already stored, skip") << "Rice,,1,2,5\nSalt,,1,2,3\n"
                                                        << "skip"
                                                        << "Import";
        QTest::newRow("every row already stored, create") << "Rice,,1,2,5\nSalt,,1,2,3\n"
                                                          << "create"
                                                          << "Import 2 Row(s)  \u2192";
    }
    void nothing_importable_disables_import() {
        QFETCH(QString, rows);
        QFETCH(QString, mode);
        QFETCH(QString, expected);
        // Both products are stored before the file is loaded, so its validation already sees them
        // as duplicates.
        add_product("Rice", 1);
        add_product("Salt", 1);
        choose_mode(qPrintable(mode));
        load(csv("rows.csv", FULL_HEADER + rows));
        QCOMPARE(indicator(), STEP3);
        QCOMPARE(forward()->text(), expected);
        // The bare label "Import", without a count, goes together with a disabled button, so one
        // expected value covers both checks.
        QCOMPARE(forward()->isEnabled(), expected != QStringLiteral("Import"));
    }

    void back_and_another_mode_change_the_count() {
        add_product("Rice", 10);
        add_product("Lentils", 5);
        // "rice" matches the stored "Rice" despite its case. Skipping leaves 3 - 2 = 1 row to
        // import; with updating, the same file gives all 3.
        const QString path = csv("stock.csv", FULL_HEADER + "rice,Grains,50,60,4\nLentils,Grains,80,95,7\n"
                                                            "Sugar,Grains,70,85,9\n");
        load(path);
        QCOMPARE(forward()->text(), QStringLiteral("Import 1 Row(s)  \u2192"));
        QCOMPARE(text_of("import_stat_db_dupes"), QStringLiteral("2"));

        QTest::mouseClick(back(), Qt::LeftButton);
        QCOMPARE(dialog_->current_step(), Step::FileSelect);
        QCOMPARE(indicator(), STEP1);
        QVERIFY(!back()->isEnabled());
        // Going back keeps the path and the mode, so only the mode has to be changed before
        // loading again.
        QCOMPARE(find<QLineEdit>(QStringLiteral("import_path_entry"))->text(), path);
        QVERIFY(find<QRadioButton>(QStringLiteral("import_mode_skip"))->isChecked());

        choose_mode("update");
        QTest::mouseClick(forward(), Qt::LeftButton);
        QCOMPARE(forward()->text(), QStringLiteral("Import 3 Row(s)  \u2192"));
        QTest::mouseClick(forward(), Qt::LeftButton);
        QCOMPARE(text_of("import_count_updated"), QStringLiteral("2"));
        QCOMPARE(text_of("import_count_imported"), QStringLiteral("1"));
        // The quantity in the file replaces the stored one: 10 becomes 4, not 14. The product is
        // also still found under its stored spelling, "Rice".
        QCOMPARE(find_product("Rice")->quantity, 4LL);
        QCOMPARE(find_product("Lentils")->quantity, 7LL);
    }

    void summary_without_failures_offers_no_report() {
        load(csv("fine.csv", FULL_HEADER + "Rice,Grains,50,60,4\n"));
        QTest::mouseClick(forward(), Qt::LeftButton);
        QCOMPARE(dialog_->current_step(), Step::Summary);
        // Both widgets must be missing altogether, not just hidden, when no row failed.
        QVERIFY(dialog_->findChild<QPushButton*>(QStringLiteral("import_export_errors")) == nullptr);
        QVERIFY(dialog_->findChild<QLabel*>(QStringLiteral("import_failed_line")) == nullptr);
    }

    void error_report_export_data() {
        QTest::addColumn<QString>("target"); // relative to the data folder; empty: cancelled
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text"); // {path} stands for the chosen path
        QTest::newRow("saved") << "errors.csv"
                               << "Report Saved"
                               << "Error report saved:\n{path}";
        QTest::newRow("cancelled") << ""
                                   << ""
                                   << "";
        // The folder "missing" is not created, so opening the file for writing fails.
        QTest::newRow("unwritable") << "missing/errors.csv"
                                    << "Save Failed"
                                    << "Could not write the error report.";
    }
    void error_report_export() {
        QFETCH(QString, target);
        QFETCH(QString, title);
        QFETCH(QString, text);
        // One good row and one without a name: the import goes through with one row stored and one
        // reported as failed.
        load(csv("mixed.csv", FULL_HEADER + "Rice,Grains,50,60,4\n,Grains,1,2,3\n"));
        QTest::mouseClick(forward(), Qt::LeftButton);
        QCOMPARE(text_of("import_failed_line"), QStringLiteral("1 row(s) could not be imported."));
        QCOMPARE(text_of("import_count_failed"), QStringLiteral("1"));

        const QString path = target.isEmpty() ? QString() : QDir(data_->path()).filePath(target);
        // Set before the click, since the hook answers while the click is still being handled.
        files_.answer = path;
        MessageSpy spy;
        QTest::mouseClick(find<QPushButton>(QStringLiteral("import_export_errors")), Qt::LeftButton);
        QCOMPARE(files_.requests.size(), std::size_t(1));
        const auto& request = files_.requests.front();
        QVERIFY(request.save);
        QCOMPARE(request.title, QStringLiteral("Save Error Report"));
        QCOMPARE(request.proposed_name, QStringLiteral("import_errors.csv"));
        QCOMPARE(request.default_suffix, QStringLiteral("csv"));
        QVERIFY(request.filter.startsWith(QStringLiteral("CSV files")));
        // A cancelled file dialog still counts as one request, but leads to no message.
        if (title.isEmpty()) {
            QVERIFY(spy.messages.empty());
            return;
        }
        QCOMPARE(spy.messages.size(), std::size_t(1));
        QCOMPARE(spy.messages[0].title, title);
        QCOMPARE(spy.messages[0].text, QString(text).replace(QStringLiteral("{path}"), path));
        if (title == QStringLiteral("Report Saved")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // The report starts with the UTF-8 byte order mark and uses CRLF line ends. Row 2 is
            // the second data row, the header not counted, and an empty name is written as
            // "(blank)".
            QCOMPARE(file.readAll(), QByteArray("\xEF\xBB\xBFRow Number,Product Name,Error\r\n"
                                                "2,(blank),Product name is required.\r\n"));
        }
    }

    // Cancelling at the last step before the import must leave the database and the callback
    // untouched, and the dialog reports Rejected where the summary's Close gives Accepted.
    void cancel_in_the_preview_imports_nothing() {
        load(csv("cancel.csv", FULL_HEADER + "Rice,Grains,50,60,4\n"));
        QCOMPARE(dialog_->current_step(), Step::Preview);
        QTest::mouseClick(find<QPushButton>(QStringLiteral("import_cancel")), Qt::LeftButton);
        QVERIFY(!dialog_->isVisible());
        QCOMPARE(dialog_->result(), int(QDialog::Rejected));
        QVERIFY(products::db_get_active_products().empty());
        QCOMPARE(completions_, 0);
    }

    void failed_import_stays_on_the_preview() {
        // The exception comes just before the commit, when the rows have already been handled, so
        // the empty product list below shows that the rollback really took them out.
        tallyrook::core::testing_hooks::before_commit = &throw_before_import_commit;
        load(csv("fail.csv", FULL_HEADER + "Rice,Grains,50,60,4\n"));
        MessageSpy spy;
        QTest::mouseClick(forward(), Qt::LeftButton);
        QCOMPARE(spy.messages.size(), std::size_t(1));
        QCOMPARE(spy.messages[0].kind, kind(dialogs::Kind::Error));
        QCOMPARE(spy.messages[0].title, QStringLiteral("Import Failed"));
        QCOMPARE(spy.messages[0].text, QStringLiteral("Import transaction failed and was rolled back.\n"
                                                      "The database has not been changed.\n\n"
                                                      "Detail: disk I/O error"));
        QCOMPARE(dialog_->current_step(), Step::Preview);
        // The same import is still on offer, so the user can try again without loading the file
        // anew.
        QCOMPARE(forward()->text(), QStringLiteral("Import 1 Row(s)  \u2192"));
        QVERIFY(products::db_get_active_products().empty());
        QCOMPARE(completions_, 0);
    }

    void file_problems_data() {
        QTest::addColumn<QString>("name"); // file created in the data folder; empty: none
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("typed"); // {dir} stands for the data folder
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text"); // {path} stands for the trimmed typed text
        // Problems the user can mend by choosing something else are warnings; files that cannot be
        // found or read are errors.
        const int warning = kind(dialogs::Kind::Warning);
        const int error = kind(dialogs::Kind::Error);
        QTest::newRow("nothing typed") << "" << QByteArray() << "   " << warning << "No File Selected"
                                       << "Please browse to a .xlsx or .csv file before continuing.";
        QTest::newRow("missing file") << "" << QByteArray() << "{dir}/gone.csv" << error << "File Not Found"
                                      << "The file was not found:\n{path}";
        // A path that exists but is a folder gets the same answer as a missing file.
        QTest::newRow("a folder") << "" << QByteArray() << "{dir}" << error << "File Not Found"
                                  << "The file was not found:\n{path}";
        QTest::newRow("empty csv") << "empty.csv" << QByteArray() << "{dir}/empty.csv" << error << "File Error"
                                   << "The CSV file is empty.";
        QTest::newRow("header only") << "header.csv" << FULL_HEADER.toUtf8() << "{dir}/header.csv" << warning
                                     << "Empty File"
                                     << "No data rows were found in the file.\n"
                                        "Make sure the file has a header row and at least one data row.";
        QTest::newRow("unsupported type")
            << "list.txt" << QByteArray("a,b\n1,2\n") << "{dir}/list.txt" << error << "File Error"
            << "Unsupported file type: '.txt'.\nPlease use .xlsx (Excel) or .csv files.";
    }
    void file_problems() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, typed);
        // This hides the helper kind() inside the function; the table already holds plain ints.
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(QString, text);
        if (!name.isEmpty()) {
            write_file(data_->path(), name, content);
        }
        // Filled in here because the folder differs for each row and does not exist yet when the
        // table is built.
        const QString path = QString(typed).replace(QStringLiteral("{dir}"), data_->path());
        MessageSpy spy;
        load(path);
        QCOMPARE(spy.messages.size(), std::size_t(1));
        QCOMPARE(spy.messages[0].kind, kind);
        QCOMPARE(spy.messages[0].title, title);
        // Messages quote the path without the spaces around it, as the dialog trims what was
        // typed.
        QCOMPARE(spy.messages[0].text, QString(text).replace(QStringLiteral("{path}"), path.trimmed()));
        QCOMPARE(dialog_->current_step(), Step::FileSelect);
        QCOMPARE(indicator(), STEP1);
    }

    void browse_fills_the_entry() {
        const QString path = csv("browsed.csv", FULL_HEADER + "Rice,Grains,50,60,4\n");
        auto* browse = find<QPushButton>(QStringLiteral("import_browse"));
        auto* entry = find<QLineEdit>(QStringLiteral("import_path_entry"));
        QTest::mouseClick(browse, Qt::LeftButton);
        // The answer is still empty at this point, so this first click plays a cancelled dialog
        // and must leave the entry alone.
        QCOMPARE(entry->text(), QString());
        files_.answer = path;
        QTest::mouseClick(browse, Qt::LeftButton);
        QCOMPARE(entry->text(), path);
        QCOMPARE(files_.requests.size(), std::size_t(2));
        // Browsing asks for a file to open, while the report and the template ask for one to save.
        QVERIFY(!files_.requests[0].save);
        QCOMPARE(files_.requests[0].title, QStringLiteral("Select Import File"));
        QCOMPARE(files_.requests[0].filter, QStringLiteral("Supported files (*.xlsx *.csv);;Excel files (*.xlsx);;"
                                                           "CSV files (*.csv);;All files (*.*)"));
        QTest::mouseClick(forward(), Qt::LeftButton);
        QCOMPARE(indicator(), STEP3);
    }

    void template_download_data() {
        QTest::addColumn<QString>("target"); // relative to the data folder; empty: cancelled
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text_start");
        QTest::newRow("saved") << "template.xlsx"
                               << "Template Saved"
                               << "Template saved successfully:\n";
        QTest::newRow("cancelled") << ""
                                   << ""
                                   << "";
        QTest::newRow("unwritable") << "missing/template.xlsx"
                                    << "Save Failed"
                                    << "Could not save template:\n";
    }
    void template_download() {
        QFETCH(QString, target);
        QFETCH(QString, title);
        QFETCH(QString, text_start);
        const QString path = target.isEmpty() ? QString() : QDir(data_->path()).filePath(target);
        files_.answer = path;
        MessageSpy spy;
        QTest::mouseClick(find<QPushButton>(QStringLiteral("import_template")), Qt::LeftButton);
        QCOMPARE(files_.requests.size(), std::size_t(1));
        QCOMPARE(files_.requests[0].title, QStringLiteral("Save Import Template"));
        QCOMPARE(files_.requests[0].proposed_name, QStringLiteral("product_import_template.xlsx"));
        QCOMPARE(files_.requests[0].default_suffix, QStringLiteral("xlsx"));
        QVERIFY(files_.requests[0].filter.startsWith(QStringLiteral("Excel files")));
        // Saving the template is a side action and must not move the dialog on, whether it was
        // saved, cancelled or failed.
        QCOMPARE(dialog_->current_step(), Step::FileSelect);
        if (title.isEmpty()) {
            QVERIFY(spy.messages.empty());
            return;
        }
        QCOMPARE(spy.messages.size(), std::size_t(1));
        QCOMPARE(spy.messages[0].title, title);
        // Only the start is compared for all rows; the success text is checked in full below, with
        // its path.
        QVERIFY2(spy.messages[0].text.startsWith(text_start), qPrintable(spy.messages[0].text));
        if (title == QStringLiteral("Template Saved")) {
            QCOMPARE(spy.messages[0].text, text_start + path);
            // The template itself imports: its example row comes through.
            load(path);
            QCOMPARE(indicator(), STEP3);
            QCOMPARE(preview_model()->index(0, 2).data().toString(), QStringLiteral("Wireless Mouse"));
            QCOMPARE(forward()->text(), QStringLiteral("Import 1 Row(s)  \u2192"));
        }
    }

    void geometry_for_screens_data() {
        QTest::addColumn<int>("sw");
        QTest::addColumn<int>("sh");
        QTest::addColumn<QRect>("expected"); // x, y, w, h
        // Centred at full width: (1366 - 1100) / 2 = 133. The height leaves 90 pixels free, 768 -
        // 90 = 678, half of them above, which gives y = 45.
        QTest::newRow("1366x768") << 1366 << 768 << QRect(133, 45, 1100, 678);
        QTest::newRow("1920x1080") << 1920 << 1080 << QRect(410, 165, 1100, 750);
        // Here the minimum of 820 x 540 wins although the screen is only 800 wide, and x stays at
        // 0 instead of turning negative.
        QTest::newRow("small screen keeps the minimum") << 800 << 600 << QRect(0, 15, 820, 540);
        // Too narrow for 1100, so the width is nine tenths of the screen: 921.6 is cut to 921, and
        // (1024 - 921) / 2 = 51.5 to 51.
        QTest::newRow("1024x768") << 1024 << 768 << QRect(51, 45, 921, 678);
    }
    void geometry_for_screens() {
        QFETCH(int, sw);
        QFETCH(int, sh);
        QFETCH(QRect, expected);
        const auto g = ImportProductsDialog::initial_geometry(sw, sh);
        QCOMPARE(QRect(g.x, g.y, g.w, g.h), expected);
    }

    void step_heights_data() {
        QTest::addColumn<int>("target");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("y");
        // Each y centres the new height on a screen 768 high: (768 - 600) / 2 = 84, (768 - 678) /
        // 2 = 45 and (768 - 540) / 2 = 114.
        QTest::newRow("file") << ImportProductsDialog::FILE_STEP_HEIGHT << 600 << 84;
        QTest::newRow("mapping") << ImportProductsDialog::MAPPING_STEP_HEIGHT << 678 << 45;
        QTest::newRow("preview") << ImportProductsDialog::PREVIEW_STEP_HEIGHT << 678 << 45;
        QTest::newRow("summary") << ImportProductsDialog::SUMMARY_STEP_HEIGHT << 540 << 114;
    }
    void step_heights() {
        QFETCH(int, target);
        QFETCH(int, height);
        QFETCH(int, y);
        // The members are width, height, x and y. Width and x must come through unchanged, while
        // the old height of 700 and y of 3 leave no trace in the result, so a user's own width and
        // sideways position survive a change of step.
        const ImportProductsDialog::Geometry current{1000, 700, 17, 3};
        const auto g = ImportProductsDialog::step_geometry(current, target, 768);
        QCOMPARE(g, (ImportProductsDialog::Geometry{1000, height, 17, y}));
    }

    void window_follows_the_steps() {
        // The first layout pass, and the geometry the dialog settles on a
        // moment after it opens, must not leave their own size behind.
        QVERIFY(tallyrook::ui::testing::wait_until_settled(dialog_));
        // Lets the short timers of the opening run out before the first size is read.
        QVERIFY(tallyrook::ui::testing::run_timers_due_within(1));
        QCOMPARE(dialog_->size(), QSize(1100, 600));
        QCOMPARE(dialog_->minimumSize(), QSize(820, 540));
        load(csv("g.csv", QStringLiteral("Product,Cost,Stock\nRice,1,2\n")));
        QCOMPARE(dialog_->size(), QSize(1100, 678));
        // Index 0 is "(not in file)" and 1 is "Product", so 2 picks "Cost", which is enough to get
        // past the mapping.
        find<QComboBox>(QStringLiteral("import_map_selling_price"))->setCurrentIndex(2);
        QTest::mouseClick(forward(), Qt::LeftButton);
        QCOMPARE(indicator(), STEP3);
        QCOMPARE(dialog_->size(), QSize(1100, 678));
        QTest::mouseClick(forward(), Qt::LeftButton);
        // The summary shrinks to 540, which is also the minimum height checked above.
        QCOMPARE(dialog_->size(), QSize(1100, 540));
    }
};

// Supplies main() for this program. The moc output is included after it because the Q_OBJECT class
// is defined in a source file and not in a header.
TALLYROOK_UI_TEST_MAIN(TestImportDialog)
#include "tst_import_dialog.moc"
