/*
 * Exercises the products page against a database in a fresh data directory: the form, the list and
 * its search, archiving, deleting and navigation from elsewhere. Products a test wants listed are
 * stored first; open_page() then builds the page, shows it and installs MessageSpy. From there the
 * tests click and type on widgets found by object name, and compare the page's labels, its model
 * and the stored records. MessageSpy answers message dialogs as they open, so a click that leads
 * to a question returns with the question settled. The layout test works on a whole App window
 * instead.
 */
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "pages/products_page.h"
#include "records/products.h"
#include "shell/dialogs.h"
#include "shell/main_window.h"
#include "storage/db_manager.h"
#include "ui_test_support.h"
#include "widgets/row_table.h"
#include "widgets/suggestion_popup.h"

namespace ui = tallyrook::ui;
namespace dialogs = tallyrook::ui::dialogs;
namespace products = tallyrook::core::products;
namespace db = tallyrook::core::db;
using ui::ProductTableModel;

namespace {

struct Message {
    QString title;
    QString text;
    // The form title at the moment the dialog opened.
    QString form_title;
};

// Writes down every message dialog and answers it: questions from the queue
// (no when it is empty), the others with OK.
class MessageSpy {
public:
    // Installs itself as the open hook, so it must be created after the page exists and destroyed
    // before it: the hook reads a label of the page each time a dialog opens.
    explicit MessageSpy(QWidget* page) : page_(page) {
        dialogs::set_open_hook([this](QDialog* d) {
            auto* m = qobject_cast<dialogs::MessageDialog*>(d);
            QVERIFY(m != nullptr);
            const auto* title = page_->findChild<QLabel*>(QStringLiteral("form_title"));
            messages.push_back({m->title(), m->message(), title ? title->text() : QString()});
            // A dialog without button 0 is a plain notice, and button 1 is its OK. Notices take
            // nothing from the queue, so the answers line up with the questions alone.
            const bool question = m->button_for(0) != nullptr;
            int answer = 1;
            if (question) {
                // An empty queue means no. With answers = {true}, the first question gets button 1
                // and a second one gets button 0.
                answer = !answers.empty() && answers.front() ? 1 : 0;
                if (!answers.empty()) {
                    answers.pop_front();
                }
            }
            QTest::mouseClick(m->button_for(answer), Qt::LeftButton);
        });
    }
    // The hook holds this object's address, which is also why copying is ruled out below.
    ~MessageSpy() { dialogs::set_open_hook({}); }
    MessageSpy(const MessageSpy&) = delete;
    MessageSpy& operator=(const MessageSpy&) = delete;

    std::vector<Message> messages;
    std::deque<bool> answers;

private:
    QWidget* page_;
};

products::ProductValues values(const std::string& name, std::optional<std::string> category, long long quantity,
                               std::optional<double> buying = 10.0, double selling = 24.99) {
    // The initializer follows the field order of ProductValues, where the prices come before the
    // quantity; the parameters here have the quantity first, so that callers can leave the prices
    // out.
    return {name, std::move(category), buying, selling, quantity};
}

long long add(const std::string& name, std::optional<std::string> category = std::nullopt, long long quantity = 5,
              std::optional<double> buying = 10.0, double selling = 24.99) {
    // value() insists on a result, so a product the database refuses stops the test here instead
    // of leaving it without an id.
    return products::db_add_product(values(name, std::move(category), quantity, buying, selling)).value();
}

long long add_archived(const std::string& name) {
    const long long id = add(name);
    products::db_archive_product(id);
    return id;
}

void record_sale(long long product_id) {
    db::DatabaseManager manager;
    // Writes the sales row directly, without going through any sales page. One row linked to the
    // product is what trash_refuses_a_product_that_was_sold() needs to see the deletion refused.
    manager.execute_query("INSERT INTO sales (product_id, quantity_sold, total_price) VALUES (?, 1, 1)", {product_id});
}

} // namespace

// The members are built by init() and open_page() and torn down by cleanup(). A test that does not
// call open_page() has no page_, spy_ or tester_ and cannot use the helpers that read them.
class TestProductsPage : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ui::testing::DataDir> data_;
    std::unique_ptr<ui::ProductsPage> page_;
    std::unique_ptr<MessageSpy> spy_;
    std::unique_ptr<QAbstractItemModelTester> tester_;

    // Looks up a child of the page by type and object name. A missing widget ends the whole
    // program with qFatal, so callers can use the pointer without checking it; an object renamed
    // in the page shows up here by its old name.
    template <class T> T* find(const char* name) const {
        T* widget = page_->findChild<T*>(QString::fromLatin1(name));
        if (widget == nullptr) {
            qFatal("no widget named %s", name);
        }
        return widget;
    }
    QLineEdit* entry(const char* name) const { return find<QLineEdit>(name); }
    QPushButton* button(const char* name) const { return find<QPushButton>(name); }
    QString label(const char* name) const { return find<QLabel>(name)->text(); }
    const ProductTableModel& model() const { return *page_->model(); }

    // Builds the page over the products stored so far and shows it, focused.
    void open_page() {
        page_ = std::make_unique<ui::ProductsPage>();
        page_->resize(1180, 760);
        // The page takes the role of the main window for the dialogs; cleanup() takes it back
        // before the page is deleted.
        dialogs::set_main_window(page_.get());
        page_->show();
        page_->activateWindow();
        // Focus and key tests depend on an active window, so this waits for activation and not
        // just for the window to be exposed.
        QVERIFY(QTest::qWaitForWindowActive(page_.get()));
        spy_ = std::make_unique<MessageSpy>(page_.get());
        // The tester watches the model through the resets and changes that the test triggers and
        // reports a broken model rule as a failure of the running test.
        tester_ = std::make_unique<QAbstractItemModelTester>(page_->table()->model(),
                                                             QAbstractItemModelTester::FailureReportingMode::QtTest);
    }

    void fill_form(const QString& name, const QString& category, const QString& buying, const QString& selling,
                   const QString& quantity) {
        const std::pair<const char*, QString> fields[] = {{"name_entry", name},
                                                          {"category_entry", category},
                                                          {"buying_entry", buying},
                                                          {"selling_entry", selling},
                                                          {"quantity_entry", quantity}};
        for (const auto& [name_of, text] : fields) {
            // setText() replaces what was there, so passing QString() empties a field. It does not
            // emit textEdited, unlike the keystrokes that the suggestion tests send.
            entry(name_of)->setText(text);
        }
    }

    // Searches the rows currently listed, by exact name including case; -1 means the product
    // belongs to the other view, is filtered out by the search or does not exist. A refresh can
    // move rows, so the number should be asked for again after one.
    int row_of(const QString& name) const {
        for (int row = 0; row < model().rowCount(); ++row) {
            if (QString::fromStdString(model().product(row)->product_name) == name) {
                return row;
            }
        }
        return -1;
    }

    void click_row(const QString& name) {
        const int row = row_of(name);
        QVERIFY2(row >= 0, qPrintable(name));
        // The view's viewport is what receives mouse events, and cell_center() supplies the point
        // to click, in column 1. The row has to be in the visible part for the click to land.
        QTest::mouseClick(page_->table()->viewport(), Qt::LeftButton, {}, page_->table()->cell_center(row, 1));
    }

    // Names in row order, so a comparison checks the sorting as well as the contents.
    QStringList listed_names() const {
        QStringList names;
        for (int row = 0; row < model().rowCount(); ++row) {
            names << QString::fromStdString(model().product(row)->product_name);
        }
        return names;
    }

    QString cell(int row, int column) const {
        return model().data(model().index(row, column), Qt::DisplayRole).toString();
    }

    QStringList message_titles() const {
        QStringList titles;
        for (const Message& m : spy_->messages) {
            titles << m.title;
        }
        return titles;
    }

private Q_SLOTS:
    void init() { data_ = std::make_unique<ui::testing::DataDir>(true); }

    void cleanup() {
        // The order matters. The tester goes before the model it watches, the spy before the page
        // its hook reads, and the main window pointer is cleared before the page it points to is
        // deleted. The page goes before the data directory it was working on. reset() does nothing
        // on a pointer that is still null, as in a test without open_page().
        tester_.reset();
        spy_.reset();
        dialogs::set_main_window(nullptr);
        page_.reset();
        data_.reset();
    }

    void adding_a_product_lists_it_and_clears_the_form() {
        open_page();
        QCOMPARE(label("count_label"), QStringLiteral("0 products"));
        QCOMPARE(label("empty_title"), QStringLiteral("NO PRODUCTS YET"));
        QCOMPARE(label("empty_subtitle"), QStringLiteral("Add your first product using the form on the left."));

        // Typed with stray spaces and a lower-case category, to be trimmed and capitalised on the
        // way in: the row below shows Wireless Mouse and Electronics.
        fill_form(QStringLiteral("  Wireless Mouse "), QStringLiteral("electronics"), QStringLiteral("10"),
                  QStringLiteral("24.99"), QStringLiteral("7"));
        QTest::mouseClick(button("submit_button"), Qt::LeftButton);

        QCOMPARE(message_titles(), QStringList{QStringLiteral("Success")});
        QCOMPARE(spy_->messages[0].text, QStringLiteral("Product added successfully."));
        QCOMPARE(label("count_label"), QStringLiteral("1 product"));
        QCOMPARE(cell(0, ProductTableModel::NAME), QStringLiteral("Wireless Mouse"));
        QCOMPARE(cell(0, ProductTableModel::CATEGORY), QStringLiteral("Electronics"));
        // The price cells put the taka sign, U+09F3, in front and show two decimals, so an entered
        // 10 becomes 10.00.
        QCOMPARE(cell(0, ProductTableModel::BUYING_PRICE), QStringLiteral("\u09F310.00"));
        QCOMPARE(cell(0, ProductTableModel::SELLING_PRICE), QStringLiteral("\u09F324.99"));
        QCOMPARE(cell(0, ProductTableModel::QUANTITY), QStringLiteral("7"));
        for (const char* name : {"name_entry", "category_entry", "buying_entry", "selling_entry", "quantity_entry"}) {
            QVERIFY2(entry(name)->text().isEmpty(), name);
        }
        QCOMPARE(page_->focusWidget(), entry("name_entry"));
        // The suggestions were read again: the new category is offered.
        QCOMPARE(page_->category_autocomplete()->popup()->is_shown(), false);
        entry("category_entry")->setFocus();
        QTest::keyClicks(entry("category_entry"), QStringLiteral("ele"));
        QVERIFY(page_->category_autocomplete()->popup()->is_shown());
        QCOMPARE(page_->category_autocomplete()->popup()->row_text(0), QStringLiteral("  Electronics"));
    }

    void a_duplicate_is_a_warning_and_keeps_the_form_data_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("warning"); // empty: the product is added
        const QString tail =
            QStringLiteral(" already exists.\n\nPlease use a different name or edit the existing product.");
        // A product counts as a duplicate when both name and category agree, ignoring case and
        // surrounding spaces. The warning quotes the text as typed apart from the trimmed spaces,
        // hence 'ELECTRONICS' and not the capitalised form.
        QTest::newRow("case and spaces aside")
            << QStringLiteral("  wireless MOUSE ") << QStringLiteral(" ELECTRONICS")
            << QStringLiteral("A product named 'wireless MOUSE' in category 'ELECTRONICS'") + tail;
        // Having no category is compared like a category: cable collides with the stored Cable,
        // which has none, while the last row's Wireless Mouse without one does not collide with
        // the one in Electronics.
        QTest::newRow("no category matches no category")
            << QStringLiteral("cable") << QString() << QStringLiteral("A product named 'cable'") + tail;
        QTest::newRow("same name, other category")
            << QStringLiteral("Wireless Mouse") << QStringLiteral("Office") << QString();
        QTest::newRow("same name, without category") << QStringLiteral("Wireless Mouse") << QString() << QString();
    }
    void a_duplicate_is_a_warning_and_keeps_the_form_data() {
        QFETCH(QString, name);
        QFETCH(QString, category);
        QFETCH(QString, warning);
        add("Wireless Mouse", "Electronics");
        add("Cable");
        open_page();
        fill_form(name, category, QString(), QStringLiteral("5"), QStringLiteral("1"));
        QTest::mouseClick(button("submit_button"), Qt::LeftButton);
        if (warning.isEmpty()) {
            QCOMPARE(message_titles(), QStringList{QStringLiteral("Success")});
            QCOMPARE(model().rowCount(), 3);
            return;
        }
        QCOMPARE(message_titles(), QStringList{QStringLiteral("Duplicate Product")});
        QCOMPARE(spy_->messages[0].text, warning);
        QCOMPARE(model().rowCount(), 2);
        QCOMPARE(products::db_get_active_products().size(), std::size_t{2});
        // The field keeps the raw text, spaces included; trimming applies to what is checked and
        // quoted, not to the entry.
        QCOMPARE(entry("name_entry")->text(), name);
        QCOMPARE(entry("selling_entry")->text(), QStringLiteral("5"));
        QCOMPARE(page_->focusWidget(), entry("name_entry"));
    }

    void validators_speak_in_the_error_line_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("buying");
        QTest::addColumn<QString>("selling");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        // Two fields are wrong in this row; the message about the name shows that checking starts
        // there and stops at the first error.
        QTest::newRow("name missing, price bad too")
            << QStringLiteral("  ") << QStringLiteral("abc") << QStringLiteral("5") << QString()
            << QStringLiteral("Product name is required.") << QStringLiteral("name_entry");
        // Many number parsers would accept 1e5 as 100000, so the exponent form has a rule and a
        // message of its own.
        QTest::newRow("buying in exponent form")
            << QStringLiteral("Pen") << QStringLiteral("1e5") << QStringLiteral("5") << QString()
            << QStringLiteral("Buying price must be a plain number, not scientific notation.")
            << QStringLiteral("buying_entry");
        QTest::newRow("buying not a number")
            << QStringLiteral("Pen") << QStringLiteral("abc") << QStringLiteral("5") << QString()
            << QStringLiteral("Buying price must be a number (e.g. 24.99).") << QStringLiteral("buying_entry");
        QTest::newRow("buying negative") << QStringLiteral("Pen") << QStringLiteral("-1") << QStringLiteral("5")
                                         << QString() << QStringLiteral("Buying price cannot be negative.")
                                         << QStringLiteral("buying_entry");
        QTest::newRow("selling missing") << QStringLiteral("Pen") << QString() << QStringLiteral("   ") << QString()
                                         << QStringLiteral("Selling price is required.")
                                         << QStringLiteral("selling_entry");
        // One hundredth above 10000000, the price that edited_prices_read_back_as_stored() saves
        // as the limit.
        QTest::newRow("selling above the limit")
            << QStringLiteral("Pen") << QString() << QStringLiteral("10000000.01") << QString()
            << QStringLiteral("Selling price exceeds the maximum allowed value.") << QStringLiteral("selling_entry");
        // Whole means written without a point: 1.0 is refused although its value is integral.
        QTest::newRow("quantity with a point")
            << QStringLiteral("Pen") << QString() << QStringLiteral("5") << QStringLiteral("1.0")
            << QStringLiteral("Quantity must be a whole number (e.g. 100).") << QStringLiteral("quantity_entry");
        QTest::newRow("quantity negative")
            << QStringLiteral("Pen") << QString() << QStringLiteral("5") << QStringLiteral("-3")
            << QStringLiteral("Quantity cannot be negative.") << QStringLiteral("quantity_entry");
        QTest::newRow("quantity above the limit")
            << QStringLiteral("Pen") << QString() << QStringLiteral("5") << QStringLiteral("1000000")
            << QStringLiteral("Quantity exceeds the maximum allowed value (999,999).")
            << QStringLiteral("quantity_entry");
    }
    void validators_speak_in_the_error_line() {
        QFETCH(QString, name);
        QFETCH(QString, buying);
        QFETCH(QString, selling);
        QFETCH(QString, quantity);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        open_page();
        fill_form(name, QString(), buying, selling, quantity);
        QTest::mouseClick(button("submit_button"), Qt::LeftButton);
        QCOMPARE(label("form_error"), message);
        QCOMPARE(page_->focusWidget(), entry(focus.toLatin1().constData()));
        QVERIFY(spy_->messages.empty());
        QVERIFY(products::db_get_active_products().empty());
        QCOMPARE(entry("name_entry")->text(), name);

        // Putting it right clears the line.
        fill_form(QStringLiteral("Pen"), QString(), QStringLiteral("\u09E7\u09E8.\u09EB"), QStringLiteral("5"),
                  QString());
        QTest::mouseClick(button("submit_button"), Qt::LeftButton);
        // The second attempt runs on the same page, so this also shows that an old error does not
        // outlive a successful save.
        QCOMPARE(label("form_error"), QString());
        QCOMPARE(message_titles(), QStringList{QStringLiteral("Success")});
        const auto stored = products::db_get_active_products();
        QCOMPARE(stored.size(), std::size_t{1});
        // The buying price was typed in Bengali digits, U+09E7 and U+09E8, a point, then U+09EB,
        // and is stored as 12.5. The quantity was left empty and is stored as 0.
        QCOMPARE(stored[0].buying_price, std::optional<double>(12.5));
        QCOMPARE(stored[0].quantity, 0LL);
    }

    void editing_without_change_is_no_duplicate_but_another_name_is() {
        const long long mouse = add("Mouse", "Electronics", 4);
        add("Keyboard", "Electronics", 2);
        open_page();

        click_row(QStringLiteral("Mouse"));
        QTest::mouseClick(button("edit_button"), Qt::LeftButton);
        QCOMPARE(label("form_title"), QStringLiteral("Edit Product"));
        QCOMPARE(button("submit_button")->text(), QStringLiteral("Save Changes"));
        QCOMPARE(button("secondary_button")->text(), QStringLiteral("Cancel Edit"));
        QCOMPARE(entry("name_entry")->text(), QStringLiteral("Mouse"));
        QCOMPARE(entry("buying_entry")->text(), QStringLiteral("10.0"));
        QCOMPARE(entry("selling_entry")->text(), QStringLiteral("24.99"));
        QVERIFY(data_->log_text().contains(QStringLiteral("[Products] Edit mode: product ID %1").arg(mouse)));
        // Saving without a change would collide with the product's own name and category unless
        // the check left out the product being edited.
        QTest::mouseClick(button("submit_button"), Qt::LeftButton);
        QCOMPARE(message_titles(), QStringList{QStringLiteral("Success")});
        QCOMPARE(spy_->messages[0].text, QStringLiteral("Product updated successfully."));
        QCOMPARE(label("form_title"), QStringLiteral("Add Product"));

        click_row(QStringLiteral("Keyboard"));
        QTest::mouseClick(button("edit_button"), Qt::LeftButton);
        // Differs from the stored Mouse by case alone, and both products are in Electronics, so
        // this is a duplicate of another product.
        entry("name_entry")->setText(QStringLiteral("mouse"));
        QTest::mouseClick(button("submit_button"), Qt::LeftButton);
        QCOMPARE(spy_->messages.back().title, QStringLiteral("Duplicate Product"));
        QCOMPARE(spy_->messages.back().text,
                 QStringLiteral("Another product named 'mouse' in category 'Electronics' already exists."));
        QCOMPARE(label("form_title"), QStringLiteral("Edit Product"));
        QCOMPARE(entry("name_entry")->text(), QStringLiteral("mouse"));
        QCOMPARE(QString::fromStdString(products::db_get_product(mouse)->product_name), QStringLiteral("Mouse"));
        // Newest first: Keyboard was added after Mouse, and the refused rename left its old name
        // in the list.
        QCOMPARE(listed_names(), (QStringList{QStringLiteral("Keyboard"), QStringLiteral("Mouse")}));
    }

    void edited_prices_read_back_as_stored_data() {
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("shown");
        // The form shows the stored number in full, as its shortest decimal form with at least one
        // decimal. Rounding to two places would turn 24.999 into 25.00 on the next save.
        QTest::newRow("whole value keeps one decimal") << 10.0 << QStringLiteral("10.0");
        QTest::newRow("shortest form") << 24.99 << QStringLiteral("24.99");
        QTest::newRow("more decimals than money") << 24.999 << QStringLiteral("24.999");
        // Scientific notation would be refused by the form's own price check, so an unchanged save
        // of this product would fail.
        QTest::newRow("the limit, not in exponent form") << 10000000.0 << QStringLiteral("10000000.0");
        QTest::newRow("small") << 0.05 << QStringLiteral("0.05");
    }
    void edited_prices_read_back_as_stored() {
        QFETCH(double, stored);
        QFETCH(QString, shown);
        const long long id = add("Lamp", std::nullopt, 3, stored, stored);
        // A product without a buying price, for the last check: its field must be empty, not 0.0.
        add("Plug", std::nullopt, 1, std::nullopt, 2.0);
        open_page();
        click_row(QStringLiteral("Lamp"));
        QTest::mouseClick(button("edit_button"), Qt::LeftButton);
        QCOMPARE(entry("buying_entry")->text(), shown);
        QCOMPARE(entry("selling_entry")->text(), shown);
        QCOMPARE(entry("category_entry")->text(), QString());
        // Saved unchanged, the numbers are the same.
        QTest::mouseClick(button("submit_button"), Qt::LeftButton);
        QCOMPARE(products::db_get_product(id)->buying_price, std::optional<double>(stored));

        click_row(QStringLiteral("Plug"));
        QTest::mouseClick(button("edit_button"), Qt::LeftButton);
        QCOMPARE(entry("buying_entry")->text(), QString());
    }

    void five_quick_keystrokes_refresh_once() {
        add("Electric Kettle", "Kitchen");
        add("Mouse", "ELECTRONICS");
        add("Desk");
        open_page();
        // A rebuild of the list appears as one model reset, which makes the signal count a count
        // of refreshes.
        QSignalSpy resets(page_->table()->model(), &QAbstractItemModel::modelReset);
        entry("search_entry")->setFocus();
        QTest::keyClicks(entry("search_entry"), QStringLiteral("ElEcT"));
        // All five keys are in, but the refresh is put off while typing goes on: the three rows
        // are still the old ones.
        QCOMPARE(resets.count(), 0);
        QCOMPARE(listed_names().size(), 3);
        QTRY_COMPARE(resets.count(), 1);
        // Once the page has nothing left scheduled, it has refreshed only once.
        QVERIFY(tallyrook::ui::testing::wait_until_settled(page_.get()));
        QCOMPARE(resets.count(), 1);
        // The term ElEcT matches Electric Kettle by name and Mouse by its category ELECTRONICS,
        // whatever the case; Desk drops out. Mouse comes first as the newer one.
        QCOMPARE(listed_names(), (QStringList{QStringLiteral("Mouse"), QStringLiteral("Electric Kettle")}));
        QCOMPARE(label("count_label"), QStringLiteral("2 products"));

        QTest::mouseClick(button("clear_search_button"), Qt::LeftButton);
        QCOMPARE(entry("search_entry")->text(), QString());
        // Clearing by button refreshes at once, without the typing delay: the count is already 2
        // with no wait in between.
        QCOMPARE(resets.count(), 2);
        QCOMPARE(listed_names().size(), 3);
    }

    void empty_states_name_the_reason_data() {
        QTest::addColumn<bool>("archived_view");
        QTest::addColumn<QString>("term");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        const QString none = QStringLiteral("NO ARCHIVED PRODUCTS");
        const QString none_text = QStringLiteral("Products you archive will appear here.");
        // With a product stored but none matching, the text blames the search; an empty database
        // gives NO PRODUCTS YET instead, as adding_a_product_lists_it_and_clears_the_form() shows.
        QTest::newRow("active, no hit") << false << QStringLiteral("zebra") << QStringLiteral("NO MATCHING PRODUCTS")
                                        << QStringLiteral("Try a different name or category.");
        QTest::newRow("archived, none") << true << QString() << none << none_text;
        // The stored Lamp is active, so the term finds nothing among the archived products. The
        // archived view gives the same text with and without a search term.
        QTest::newRow("archived, with a search") << true << QStringLiteral("lamp") << none << none_text;
    }
    void empty_states_name_the_reason() {
        QFETCH(bool, archived_view);
        QFETCH(QString, term);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        add("Lamp", "Home");
        open_page();
        if (archived_view) {
            QTest::mouseClick(button("toggle_archived_button"), Qt::LeftButton);
        }
        // apply_search() fills the entry and refreshes before it returns, unlike typing, so the
        // checks need no wait.
        page_->apply_search(term);
        QCOMPARE(entry("search_entry")->text(), term);
        QCOMPARE(model().rowCount(), 0);
        QVERIFY(!page_->table()->isVisible());
        QCOMPARE(label("empty_title"), title);
        QCOMPARE(label("empty_subtitle"), subtitle);
        QCOMPARE(label("count_label"),
                 archived_view ? QStringLiteral("0 archived products") : QStringLiteral("0 products"));
    }

    void counts_name_the_view_data() {
        QTest::addColumn<int>("active");
        QTest::addColumn<int>("archived");
        QTest::addColumn<bool>("archived_view");
        QTest::addColumn<QString>("count");
        QTest::newRow("one") << 1 << 0 << false << QStringLiteral("1 product");
        // Archived products do not count in the active view: two are stored and the label still
        // says 0.
        QTest::newRow("none") << 0 << 2 << false << QStringLiteral("0 products");
        QTest::newRow("two archived") << 1 << 2 << true << QStringLiteral("2 archived products");
        QTest::newRow("one archived") << 3 << 1 << true << QStringLiteral("1 archived product");
    }
    void counts_name_the_view() {
        QFETCH(int, active);
        QFETCH(int, archived);
        QFETCH(bool, archived_view);
        QFETCH(QString, count);
        for (int i = 0; i < active; ++i) {
            add("Active " + std::to_string(i));
        }
        for (int i = 0; i < archived; ++i) {
            add_archived("Archived " + std::to_string(i));
        }
        open_page();
        if (archived_view) {
            QTest::mouseClick(button("toggle_archived_button"), Qt::LeftButton);
            QCOMPARE(label("table_title"), QStringLiteral("Archived Products"));
        }
        QCOMPARE(label("count_label"), count);
    }

    void archive_then_restore_from_the_archived_view() {
        add("Globe", "Home", 4);
        open_page();
        QVERIFY(!button("edit_button")->isEnabled());
        QVERIFY(!button("archive_button")->isEnabled());

        click_row(QStringLiteral("Globe"));
        QVERIFY(button("edit_button")->isEnabled());
        QCOMPARE(button("archive_button")->text(), QStringLiteral("Archive Product"));
        // No first: nothing happens.
        QTest::mouseClick(button("archive_button"), Qt::LeftButton);
        // The answer queue is empty, so MessageSpy says no; a single title in the list means that
        // no notice followed the question.
        QCOMPARE(message_titles(), QStringList{QStringLiteral("Archive Product")});
        QCOMPARE(spy_->messages[0].text,
                 QStringLiteral("Archive 'Globe'?\n\nThe product will be hidden from sales and new invoices.\n"
                                "All historical data is preserved and can be restored later."));
        QCOMPARE(listed_names(), QStringList{QStringLiteral("Globe")});

        spy_->answers = {true};
        QTest::mouseClick(button("archive_button"), Qt::LeftButton);
        QCOMPARE(spy_->messages.back().title, QStringLiteral("Archived"));
        QCOMPARE(spy_->messages.back().text, QStringLiteral("'Globe' has been archived."));
        QCOMPARE(listed_names(), QStringList{});
        // The archived product was the selected one; once it leaves the list, nothing is selected
        // and the button is disabled again.
        QVERIFY(!button("archive_button")->isEnabled());

        QTest::mouseClick(button("toggle_archived_button"), Qt::LeftButton);
        QCOMPARE(button("toggle_archived_button")->text(), QStringLiteral("Show Active"));
        QCOMPARE(listed_names(), QStringList{QStringLiteral("Globe")});
        // The delete icon has no column of its own: the model offers it through ACTION_ICON_ROLE
        // on the CREATED cell while archived products are shown. Back in the active view, the last
        // check of this test gets an empty QVariant for the same role.
        const QModelIndex last = model().index(0, ProductTableModel::CREATED);
        QCOMPARE(model().data(last, ui::widgets::ACTION_ICON_ROLE).toString(), QStringLiteral("trash"));
        QCOMPARE(model().data(last, Qt::ToolTipRole).toString(), QStringLiteral("Delete permanently"));

        click_row(QStringLiteral("Globe"));
        // An archived product can be restored but not edited, and the archive button changes its
        // meaning with the view.
        QVERIFY(!button("edit_button")->isEnabled());
        QCOMPARE(button("archive_button")->text(), QStringLiteral("Restore Product"));
        spy_->answers = {true};
        QTest::mouseClick(button("archive_button"), Qt::LeftButton);
        // The list has grown over the whole test, so the last two entries are picked out: the
        // question and the notice that follows it.
        const std::size_t n = spy_->messages.size();
        QCOMPARE(spy_->messages[n - 2].title, QStringLiteral("Restore Product"));
        QCOMPARE(spy_->messages[n - 2].text,
                 QStringLiteral("Restore 'Globe'?\n\nThe product will become active again and appear in sales."));
        QCOMPARE(spy_->messages[n - 1].title, QStringLiteral("Restored"));
        QCOMPARE(spy_->messages[n - 1].text, QStringLiteral("'Globe' has been restored."));
        QCOMPARE(label("empty_title"), QStringLiteral("NO ARCHIVED PRODUCTS"));
        QCOMPARE(products::db_get_active_products().at(0).quantity, 4LL);

        QTest::mouseClick(button("toggle_archived_button"), Qt::LeftButton);
        QCOMPARE(button("toggle_archived_button")->text(), QStringLiteral("Show Archived"));
        QCOMPARE(label("table_title"), QStringLiteral("Active Products"));
        QCOMPARE(listed_names(), QStringList{QStringLiteral("Globe")});
        QCOMPARE(model().data(model().index(0, ProductTableModel::CREATED), ui::widgets::ACTION_ICON_ROLE), QVariant());
    }

    void trash_refuses_a_product_that_was_sold() {
        const long long sold = add_archived("Sold Lamp");
        // The linked sale decides the outcome: the same click without it leads to the question in
        // trash_asks_and_deletes_for_good().
        record_sale(sold);
        open_page();
        QTest::mouseClick(button("toggle_archived_button"), Qt::LeftButton);
        const int row = row_of(QStringLiteral("Sold Lamp"));
        QTest::mouseClick(page_->table()->viewport(), Qt::LeftButton, {},
                          page_->table()->action_center(row, ProductTableModel::CREATED));
        QCOMPARE(message_titles(), QStringList{QStringLiteral("Cannot Delete")});
        QCOMPARE(spy_->messages[0].text,
                 QStringLiteral("'Sold Lamp' has linked sales/invoice history and cannot be permanently deleted.\n\n"
                                "You can restore it to make it active again."));
        QVERIFY(products::db_get_product(sold).has_value());
        QCOMPARE(listed_names(), QStringList{QStringLiteral("Sold Lamp")});
    }

    void trash_asks_and_deletes_for_good() {
        const long long id = add_archived("Old Lamp");
        open_page();
        QTest::mouseClick(button("toggle_archived_button"), Qt::LeftButton);
        // The point is worked out once and used for both clicks. That holds because the declined
        // deletion leaves the single row where it is.
        const QPoint trash =
            page_->table()->action_center(row_of(QStringLiteral("Old Lamp")), ProductTableModel::CREATED);

        QTest::mouseClick(page_->table()->viewport(), Qt::LeftButton, {}, trash);
        QCOMPARE(message_titles(), QStringList{QStringLiteral("Delete Permanently")});
        QCOMPARE(spy_->messages[0].text,
                 QStringLiteral("Permanently delete 'Old Lamp'?\n\nThis action cannot be undone."));
        QVERIFY(products::db_get_product(id).has_value());
        // The click on the icon does not select the row.
        QVERIFY(!button("archive_button")->isEnabled());

        spy_->answers = {true};
        QTest::mouseClick(page_->table()->viewport(), Qt::LeftButton, {}, trash);
        QCOMPARE(spy_->messages.size(), std::size_t{2});
        QVERIFY(!products::db_get_product(id).has_value());
        QCOMPARE(label("empty_title"), QStringLiteral("NO ARCHIVED PRODUCTS"));
    }

    void enter_on_delete_permanently_deletes_nothing() {
        const long long id = add_archived("Old Lamp");
        open_page();
        QTest::mouseClick(button("toggle_archived_button"), Qt::LeftButton);
        bool danger = false;
        bool asked = false;
        // A user who presses Enter out of habit.
        dialogs::set_open_hook([&](QDialog* d) {
            // This hook replaces the one MessageSpy installed, so spy_ records nothing more in
            // this test. MessageSpy's destructor removes it in cleanup().
            auto* m = qobject_cast<dialogs::MessageDialog*>(d);
            QVERIFY(m != nullptr);
            asked = true;
            danger = m->button_for(1)->property("button_style").toInt() ==
                     static_cast<int>(dialogs::ButtonStyle::Danger);
            QTest::keyClick(m->focusWidget() ? m->focusWidget() : m, Qt::Key_Return);
        });
        QTest::mouseClick(page_->table()->viewport(), Qt::LeftButton, {},
                          page_->table()->action_center(row_of(QStringLiteral("Old Lamp")), ProductTableModel::CREATED));
        // asked is checked first, since the product would also survive if no dialog had opened at
        // all.
        QVERIFY(asked);
        QVERIFY(danger);
        QVERIFY(products::db_get_product(id).has_value());
        QCOMPARE(listed_names(), QStringList{QStringLiteral("Old Lamp")});
    }

    void refresh_keeps_edit_mode_and_saving_updates_the_edited_product() {
        const long long id = add("Mouse", "Electronics", 10);
        add("Keyboard", "Electronics", 3);
        open_page();
        click_row(QStringLiteral("Mouse"));
        QTest::mouseClick(button("edit_button"), Qt::LeftButton);

        // The refresh drops the selection but not the edited id, which the page keeps separately:
        // the form stays in edit mode while the buttons that need a selected row are disabled.
        QTest::mouseClick(button("refresh_button"), Qt::LeftButton);
        QCOMPARE(label("form_title"), QStringLiteral("Edit Product"));
        QCOMPARE(button("submit_button")->text(), QStringLiteral("Save Changes"));
        QVERIFY(!page_->table()->selected_row().has_value());
        QVERIFY(!button("edit_button")->isEnabled());

        entry("quantity_entry")->setText(QStringLiteral("4"));
        QTest::mouseClick(button("submit_button"), Qt::LeftButton);
        QCOMPARE(message_titles(), QStringList{QStringLiteral("Success")});
        // The save goes to the product whose editing began before the refresh; with no row
        // selected, the selection could not tell which one is meant.
        QCOMPARE(products::db_get_product(id)->quantity, 4LL);
        QCOMPARE(label("form_title"), QStringLiteral("Add Product"));
        QCOMPARE(button("secondary_button")->text(), QStringLiteral("Clear Form"));
        QCOMPARE(cell(row_of(QStringLiteral("Mouse")), ProductTableModel::QUANTITY), QStringLiteral("4"));
    }

    void archiving_the_edited_product_clears_the_form_first() {
        add("Mouse", "Electronics", 10);
        open_page();
        click_row(QStringLiteral("Mouse"));
        QTest::mouseClick(button("edit_button"), Qt::LeftButton);
        click_row(QStringLiteral("Mouse"));
        spy_->answers = {true};
        QTest::mouseClick(button("archive_button"), Qt::LeftButton);
        QCOMPARE(message_titles(), (QStringList{QStringLiteral("Archive Product"), QStringLiteral("Archived")}));
        // The form title recorded with each message gives the order of events: still editing while
        // the question is open, already cleared when the notice appears.
        QCOMPARE(spy_->messages[0].form_title, QStringLiteral("Edit Product"));
        QCOMPARE(spy_->messages[1].form_title, QStringLiteral("Add Product"));
        QCOMPARE(entry("name_entry")->text(), QString());
        QVERIFY(!page_->editing_id().has_value());
    }

    void switching_views_leaves_edit_mode_and_keeps_the_search() {
        add("Mouse", "Electronics");
        add_archived("Old Mouse");
        open_page();
        page_->apply_search(QStringLiteral("mouse"));
        click_row(QStringLiteral("Mouse"));
        QTest::mouseClick(button("edit_button"), Qt::LeftButton);
        QCOMPARE(label("form_title"), QStringLiteral("Edit Product"));

        QTest::mouseClick(button("toggle_archived_button"), Qt::LeftButton);
        QCOMPARE(label("form_title"), QStringLiteral("Add Product"));
        QCOMPARE(entry("name_entry")->text(), QString());
        QVERIFY(!page_->editing_id().has_value());
        QCOMPARE(entry("search_entry")->text(), QStringLiteral("mouse"));
        // Both products match mouse; the view decides which of them is listed, and the search term
        // carries over from the active one.
        QCOMPARE(listed_names(), QStringList{QStringLiteral("Old Mouse")});
    }

    void navigation_selects_listed_products_only() {
        const long long archived = add_archived("Archived Lamp");
        for (int i = 0; i < 45; ++i) {
            // Stocks run from 100 to 144, well above the level of 5 used below, so Low One is the
            // single active product at or below it.
            add("Product " + std::to_string(i), std::nullopt, 100 + i);
        }
        // At the level exactly: "at or below".
        const long long low = add("Low One", std::nullopt, 5);
        // Make "Low One" the oldest product, the last row.
        {
            db::DatabaseManager manager;
            // Rows run from newest to oldest, so a creation date in 2000 puts the product at the
            // bottom, where the table has to scroll to show it.
            manager.execute_query("UPDATE products SET created_at = '2000-01-01 00:00:00' WHERE id = ?", {low});
        }
        open_page();

        page_->select_product(archived);
        QVERIFY(!page_->table()->selected_row().has_value());
        QVERIFY(data_->log_text().contains(
            QStringLiteral("[Products] select_product: ID %1 not found in table").arg(archived)));

        QScrollBar* bar = page_->table()->verticalScrollBar();
        QCOMPARE(bar->value(), 0);
        // Despite its name this call removes no rows: it selects the low-stock product, and 46
        // rows, 45 plus Low One, stay listed.
        page_->filter_low_stock(5);
        const int last = model().rowCount() - 1;
        QCOMPARE(page_->table()->selected_row(), std::optional<int>(last));
        QCOMPARE(model().product(last)->id, low);
        QVERIFY(button("edit_button")->isEnabled());
        QCOMPARE(model().rowCount(), 46);
        // The selection is there at once, but the scrolling may follow later through the event
        // loop, hence the wait.
        QTRY_VERIFY(bar->value() > 0);

        // Near the top nothing needs to be above the view.
        page_->select_product(model().product(1)->id);
        QCOMPARE(page_->table()->selected_row(), std::optional<int>(1));
        QTRY_COMPARE(bar->value(), 0);

        // Leaves Product 1 and Product 10 to 19, eleven rows with stocks of 101 and 110 to 119.
        // Low One still exists but is not listed, so the next call finds nothing to select.
        page_->apply_search(QStringLiteral("Product 1"));
        page_->filter_low_stock(5);
        QVERIFY(!page_->table()->selected_row().has_value());
        QVERIFY(data_->log_text().contains(QStringLiteral("[Products] filter_low_stock: no low-stock products found")));
    }

    void navigation_options_apply_in_order() {
        const long long mouse = add("Mouse", std::nullopt, 50);
        add("Lamp", std::nullopt, 2);
        open_page();
        ui::NavigateOptions search;
        search.search_term = QStringLiteral("mouse");
        page_->apply_navigation(search);
        QCOMPARE(listed_names(), QStringList{QStringLiteral("Mouse")});

        // No low-stock product among those listed: the selection stays.
        ui::NavigateOptions select;
        select.product_id = mouse;
        // Lamp has 2 in stock, but the earlier search for mouse keeps it off the list, and Mouse
        // has 50.
        select.show_low_stock = true;
        page_->apply_navigation(select);
        QCOMPARE(page_->table()->selected_row(), std::optional<int>(0));

        // The search comes after the selection, and its refresh drops it (an empty term counts).
        ui::NavigateOptions both;
        both.product_id = mouse;
        // emplace() sets the option to an empty string, which is different from leaving it unset:
        // the old search is cleared and both products are listed again.
        both.search_term.emplace();
        page_->apply_navigation(both);
        QCOMPARE(listed_names().size(), 2);
        QVERIFY(!page_->table()->selected_row().has_value());
        QCOMPARE(entry("search_entry")->text(), QString());
    }

    void category_suggestions_fill_and_move_on() {
        add("Mouse", "Electronics");
        add("Kettle", "Kitchen");
        add("Shirt", "Apparel");
        open_page();
        QLineEdit* category = entry("category_entry");
        ui::widgets::SuggestionPopup* popup = page_->category_autocomplete()->popup();
        category->setFocus();

        QTest::keyClicks(category, QStringLiteral("EL"));
        QVERIFY(popup->is_shown());
        // Suggestions match from the start of the word, ignoring case: Apparel contains el as well
        // but is not offered.
        QCOMPARE(popup->count(), 1);
        QCOMPARE(popup->row_text(0), QStringLiteral("  Electronics"));
        // The first suggestion is current without an arrow key, which is what lets Enter accept
        // it.
        QCOMPARE(popup->current_row(), 0);
        QTest::keyClick(category, Qt::Key_Return);
        QCOMPARE(category->text(), QStringLiteral("Electronics"));
        QVERIFY(!popup->is_shown());
        QCOMPARE(page_->focusWidget(), entry("buying_entry"));

        // Escape hides the list and keeps the typed text; a second one clears the form.
        category->clear();
        category->setFocus();
        QTest::keyClicks(category, QStringLiteral("k"));
        QVERIFY(popup->is_shown());
        QTest::keyClick(category, Qt::Key_Escape);
        QVERIFY(!popup->is_shown());
        QCOMPARE(category->text(), QStringLiteral("k"));
        // A second field is filled in, so that the next Escape can be seen to clear the whole form
        // and not just the category.
        entry("name_entry")->setText(QStringLiteral("Typed"));
        QTest::keyClick(category, Qt::Key_Escape);
        QCOMPARE(category->text(), QString());
        QCOMPARE(entry("name_entry")->text(), QString());
        QCOMPARE(page_->focusWidget(), entry("name_entry"));

        // No match hides the list; Enter on an empty entry moves on.
        category->setFocus();
        QTest::keyClicks(category, QStringLiteral("zz"));
        QVERIFY(!popup->is_shown());
        category->clear();
        QTest::keyClick(category, Qt::Key_Return);
        QCOMPARE(page_->focusWidget(), entry("buying_entry"));
    }

    void enter_walks_the_form_and_submits() {
        open_page();
        entry("name_entry")->setFocus();
        QTest::keyClicks(entry("name_entry"), QStringLiteral("Pen"));
        // Enter moves the focus through name, category, buying, selling and quantity, and submits
        // from the last. The category, buying price and quantity stay empty on the way and do not
        // stop it.
        QTest::keyClick(entry("name_entry"), Qt::Key_Return);
        QCOMPARE(page_->focusWidget(), entry("category_entry"));
        QTest::keyClick(entry("category_entry"), Qt::Key_Return);
        QCOMPARE(page_->focusWidget(), entry("buying_entry"));
        QTest::keyClick(entry("buying_entry"), Qt::Key_Return);
        QCOMPARE(page_->focusWidget(), entry("selling_entry"));
        QTest::keyClicks(entry("selling_entry"), QStringLiteral("2.5"));
        // Key_Enter is the key on the numeric pad and Key_Return the main one; both have to work.
        QTest::keyClick(entry("selling_entry"), Qt::Key_Enter);
        QCOMPARE(page_->focusWidget(), entry("quantity_entry"));
        QTest::keyClick(entry("quantity_entry"), Qt::Key_Return);
        QCOMPARE(message_titles(), QStringList{QStringLiteral("Success")});
        QCOMPARE(listed_names(), QStringList{QStringLiteral("Pen")});

        entry("quantity_entry")->setText(QStringLiteral("12"));
        QTest::keyClick(entry("quantity_entry"), Qt::Key_Escape);
        QCOMPARE(entry("quantity_entry")->text(), QString());
    }

    void import_button_opens_the_import_dialog() {
        open_page();
        QString opened;
        QWidget* owner = nullptr;
        // The timer is set before the click because the click does not return while the modal
        // dialog is open. It fires in the dialog's own event loop, notes the class and parent, and
        // rejects the dialog so that the test can go on. If no dialog is open, opened stays empty
        // and the comparison fails.
        QTimer::singleShot(0, page_.get(), [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                opened = QString::fromLatin1(modal->metaObject()->className());
                owner = modal->parentWidget();
                qobject_cast<QDialog*>(modal)->reject();
            }
        });
        QTest::mouseClick(button("import_button"), Qt::LeftButton);
        QCOMPARE(opened, QStringLiteral("tallyrook::ui::ImportProductsDialog"));
        QCOMPARE(owner, page_.get());
    }

    void missing_values_show_dashes() {
        add("Loose Item", std::nullopt, 1, std::nullopt, 3.0);
        open_page();
        // A missing category shows an em dash, a missing buying price a plain hyphen.
        QCOMPARE(cell(0, ProductTableModel::CATEGORY), QStringLiteral("\u2014"));
        QCOMPARE(cell(0, ProductTableModel::BUYING_PRICE), QStringLiteral("-"));
        QCOMPARE(cell(0, ProductTableModel::SELLING_PRICE), QStringLiteral("\u09F33.00"));
    }

    // The window the program opens on a 1280 or a 1366 pixel wide screen.
    void the_table_fits_the_window_the_program_opens_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("archived");
        // The widths are 90 percent of 1280 and 1366, rounded down, the same values that the main
        // window test expects from geometry_for_screen(). With the two views that makes four rows.
        for (const int width : {1152, 1229}) {
            QTest::addRow("%d px, active", width) << width << false;
            QTest::addRow("%d px, archived", width) << width << true;
        }
    }

    void the_table_fits_the_window_the_program_opens() {
        QFETCH(int, width);
        QFETCH(bool, archived);
        // The widest values the id, price and quantity columns are made for.
        const long long id = add("A product name far longer than its column can show", "Household and Kitchen",
                                 999999, 999999.99, 999999.99);
        if (archived) {
            products::db_archive_product(id);
        }
        // A real App takes the place of open_page() here, since its sidebar shares the width with
        // the page. page_ stays null, so the find helpers cannot be used and the page's own
        // findChild() is called.
        ui::App window;
        window.resize(width, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.show_section(QStringLiteral("Products")));
        auto* page = qobject_cast<ui::ProductsPage*>(window.current_page());
        QVERIFY(page != nullptr);
        if (archived) {
            QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("toggle_archived_button")), Qt::LeftButton);
        }
        QCoreApplication::processEvents();
        const ui::widgets::RowTableView* table = page->table();
        QCOMPARE(table->model()->rowCount(), 1);
        // A maximum of 0 means that the columns fit and nothing is left to scroll sideways.
        QCOMPARE(table->horizontalScrollBar()->maximum(), 0);

        const std::vector<int> widths = table->column_widths();
        const QList<QWidget*> labels = page->findChild<ui::widgets::HeaderBar*>()->labels();
        QCOMPARE(labels.size(), int(ProductTableModel::COLUMN_COUNT));
        const QFontMetrics cells(table->look().font);
        // These four columns must show their value whole. Name and category are left out, as their
        // long texts may be cut.
        for (const int column : {ProductTableModel::ID, ProductTableModel::BUYING_PRICE,
                                 ProductTableModel::SELLING_PRICE, ProductTableModel::QUANTITY}) {
            const auto* label = qobject_cast<const QLabel*>(labels[column]);
            QCOMPARE(label->text(), table->columns()[column].header);
            QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->width());
            const QString text = page->model()->index(0, column).data().toString();
            // The model shortens a long text itself and ends it with three dots, so a shortened
            // value could pass the width check that follows.
            QVERIFY2(!text.endsWith(QStringLiteral("...")), qPrintable(text));
            QVERIFY2(cells.horizontalAdvance(text) <= widths[column], qPrintable(text));
        }
        // Every header stands over its own cells.
        for (int column = 0; column < labels.size(); ++column) {
            QCOMPARE(labels[column]->width(), widths[column]);
        }
        if (archived) {
            QVERIFY(table->viewport()->rect().contains(table->action_center(0, ProductTableModel::CREATED)));
        }
    }

    void a_new_view_starts_at_the_top_left() {
        for (int i = 0; i < 60; ++i) {
            const long long id = add("Product " + std::to_string(i), "Things", i);
            // Even numbers are archived, which leaves 30 products in each view, so there is a list
            // to scroll after either switch.
            if (i % 2 == 0) {
                products::db_archive_product(id);
            }
        }
        open_page();
        // Narrower than even the narrowest columns: the table scrolls sideways.
        page_->resize(760, 500);
        QCoreApplication::processEvents();
        QScrollBar* sideways = page_->table()->horizontalScrollBar();
        QScrollBar* down = page_->table()->verticalScrollBar();
        QVERIFY(sideways->maximum() > 0);
        QVERIFY(down->maximum() > 0);
        // The steps build on each other: the first click shows the archived products, the second
        // returns to the active ones, and the refresh then runs there.
        for (const char* step : {"to archived", "back to active", "refresh"}) {
            // Both bars are pushed to the end before each step, so that a value of 0 afterwards is
            // the work of the step itself.
            sideways->setValue(sideways->maximum());
            down->setValue(down->maximum());
            if (QByteArray(step) == "refresh") {
                page_->refresh_table();
            } else {
                QTest::mouseClick(button("toggle_archived_button"), Qt::LeftButton);
            }
            QVERIFY2(sideways->value() == 0 && down->value() == 0, step);
        }
    }

    void long_cells_are_cut_between_letters() {
        // 23 Bengali code points in 14 letters; the category holds 16 code points.
        add("\u09AA\u09BE\u099E\u09CD\u099C\u09BE\u09AC\u09BF \u0995\u09C1\u09B0\u09CD\u09A4\u09BE \u09B8\u09C7\u099F "
            "\u09AC\u09A1\u09BC",
            "Home And Garden Tools", 1);
        open_page();
        const QString name = cell(0, ProductTableModel::NAME);
        QVERIFY(name.endsWith(QStringLiteral("...")));
        // Counted in code points, the unit of toStdU32String(), with the three dots included in
        // the limit of 20.
        QVERIFY(name.toStdU32String().size() <= 20);
        QCOMPARE(cell(0, ProductTableModel::CATEGORY), QStringLiteral("Home And Ga..."));
        // Sixteen characters is the length of a time without seconds, such as 2000-01-01 00:00.
        QCOMPARE(cell(0, ProductTableModel::CREATED).size(), 16);
    }
};

TALLYROOK_UI_TEST_MAIN(TestProductsPage)
#include "tst_products_page.moc"
