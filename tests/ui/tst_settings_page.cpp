/*
 * Drives the settings page through its own widgets and checks what then reaches the screen, the
 * config file, the printed invoice and the pages that depend on a setting. Before each case init()
 * provides a new data directory, hooks the message dialogs and file choosers so that no case waits
 * for a user, and resets theme and currency, which are shared by the whole process. Cases about a
 * single card open the page alone through open_page(); those about rebuilding or leaving it build
 * the whole window. Invoices are rendered to real PDFs and read back with pdfimages and pdftotext,
 * so both programs must be installed.
 */
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QtTest>

#include <deque>
#include <filesystem>
#include <memory>

#include "documents/image.h"
#include "documents/invoice_pdf.h"
#include "pages/low_stock_page.h"
#include "pages/products_page.h"
#include "pages/settings_page.h"
#include "records/products.h"
#include "records/reports_db.h"
#include "records/sales.h"
#include "shell/dialogs.h"
#include "shell/main_window.h"
#include "shell/sidebar.h"
#include "shell/theme.h"
#include "storage/config.h"
#include "storage/currency.h"
#include "storage/settings_rules.h"
#include "ui_test_support.h"
#include "widgets/file_dialogs.h"

namespace fs = std::filesystem;
namespace ui = tallyrook::ui;
namespace theme = tallyrook::ui::theme;
namespace dialogs = tallyrook::ui::dialogs;
namespace file_dialogs = tallyrook::ui::file_dialogs;
namespace config = tallyrook::core::config;
namespace products = tallyrook::core::products;
namespace sales = tallyrook::core::sales;
namespace image = tallyrook::core::image;
namespace rules = tallyrook::core::settings_rules;

namespace {

// Copies of what a dialog said, since the dialog itself may be gone by the time a case checks it.
struct Message {
    QString title;
    QString text;
};

// Writes down every message dialog and answers it: questions from the queue
// (no when it is empty), the others with OK.
class MessageSpy {
public:
    // The hook tells a question from a notice by whether button 0 exists. With answers = {true}, a
    // question gets button 1 and the queue is then empty, so the next question gets button 0; a
    // notice gets button 1 and leaves the queue alone.
    MessageSpy() {
        dialogs::set_open_hook([this](QDialog* d) {
            auto* m = qobject_cast<dialogs::MessageDialog*>(d);
            QVERIFY(m != nullptr);
            // Recorded before the click below, which may close the dialog.
            messages.push_back({m->title(), m->message()});
            int answer = 1;
            if (m->button_for(0) != nullptr) {
                answer = !answers.empty() && answers.front() ? 1 : 0;
                if (!answers.empty()) {
                    answers.pop_front();
                }
            }
            QTest::mouseClick(m->button_for(answer), Qt::LeftButton);
        });
    }
    // The hook holds a pointer to this spy, so it has to go when the spy does.
    ~MessageSpy() { dialogs::set_open_hook({}); }
    // A copy would not be the object the hook writes to, and destroying it would take the hook
    // away from the original.
    MessageSpy(const MessageSpy&) = delete;
    MessageSpy& operator=(const MessageSpy&) = delete;

    std::vector<Message> messages;
    // Front first, one entry used up per question; true presses button 1, false button 0.
    std::deque<bool> answers;
};

// Runs a tool to its end and returns its standard output. A tool that cannot start, takes longer
// than 60 seconds or reports an error ends the whole test program, because a function that returns
// a value cannot use QVERIFY.
QString run(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        qFatal("%s failed", qPrintable(program));
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Pixel sizes of the images a PDF holds, as poppler lists them.
QStringList pdf_image_sizes(const fs::path& pdf) {
    // Stays empty when the PDF holds no image, which is how a case proves that no logo was
    // printed.
    QStringList sizes;
    const QStringList lines = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"),
                                                                QString::fromStdString(pdf.string())})
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Two header lines, then: page num type width height ...
    for (qsizetype i = 2; i < lines.size(); ++i) {
        // The columns are padded with runs of spaces; simplified() reduces each run to one, so a
        // cell can be found by its index. A row starting "1 0 image 300 100" gives "300x100".
        const QStringList cells = lines[i].simplified().split(QLatin1Char(' '));
        // Other row types are skipped, such as smask, the transparency mask stored beside an
        // image, so a logo with alpha is counted once.
        if (cells.size() > 4 && cells[2] == QStringLiteral("image")) {
            sizes << cells[3] + QLatin1Char('x') + cells[4];
        }
    }
    return sizes;
}

// The final "-" sends the text to standard output, where run() picks it up. The UTF-8 option
// matches the decoding in run() and keeps currency signs intact.
QString pdf_text(const fs::path& pdf) {
    return run(QStringLiteral("pdftotext"),
               {QStringLiteral("-enc"), QStringLiteral("UTF-8"), QString::fromStdString(pdf.string()),
                QStringLiteral("-")});
}

// A sale of one product, and its invoice as the next PDF would print it now.
fs::path next_invoice_pdf(const fs::path& folder, const std::string& name) {
    // A price of 1234.5 makes both the thousands separator and the second decimal visible in the
    // printed amount.
    const long long id = products::db_add_product({"Tea " + name, std::nullopt, 1.0, 1234.5, 10}).value();
    // The result is a pair: an invoice id when the sale went through, otherwise an error text.
    const auto [invoice_id, error] =
        sales::db_complete_sale({{id, "Tea " + name, 1, 1234.5, 1234.5}}, 1234.5, "Walk-in Customer", {}, {});
    if (!invoice_id) {
        qFatal("%s", error.value_or("sale refused").c_str());
    }
    const fs::path out = folder / (name + ".pdf");
    // The company details are read at this moment, so a case must save its settings before calling
    // this helper.
    tallyrook::core::invoice_pdf::render_invoice_pdf(*sales::db_get_invoice_for_preview(*invoice_id),
                                                     config::get_company_info(), out);
    return out;
}

// The dark value of every palette colour whose light value differs and that
// no light colour shares: a widget showing one of these is still dark.
QSet<QString> dark_only_colours() {
    // Each name must exist in the palette; an unknown one stops the program instead of quietly
    // shrinking the search.
    const char* names[] = {"APP_BG",     "PANEL",      "CARD",          "CARD_ALT",      "INPUT",     "HOVER_NEUTRAL",
                           "TABLE_HDR",  "ROW_ODD",    "ROW_EVEN",      "ROW_SELECT",    "ROW_HOVER", "TEXT",
                           "TEXT_MUTED", "TEXT_NAV",   "TEXT_FAINT",    "BORDER",        "SUCCESS",   "DANGER",
                           "WARNING",    "SIDEBAR_ACTIVE", "ICON_BLUE", "ROW_SELECT_ALT", "BORDER_SOFT"};
    QSet<QString> light;
    QSet<QString> dark;
    for (const char* name : names) {
        const theme::Pair* pair = theme::find(name);
        if (pair == nullptr) {
            qFatal("no palette colour %s", name);
        }
        // Lower case throughout, to match QColor::name() and the lowered style sheets in
        // dark_traces().
        light.insert(QString::fromLatin1(pair->light).toLower());
        dark.insert(QString::fromLatin1(pair->dark).toLower());
    }
    // Removes every value that is also a light one, even of a different colour. If one colour were
    // #ffffff in dark and another #ffffff in light, finding #ffffff would prove nothing.
    return dark - light;
}

// Every place under `root` (itself included) that still shows a dark colour:
// style sheets and the palette roles widgets paint with.
QStringList dark_traces(QWidget* root) {
    // Worked out once: each pair carries both its values, so the set does not depend on the mode
    // in force.
    static const QSet<QString> dark = dark_only_colours();
    // findChildren() searches all levels below the root but leaves out the root itself, which is
    // why it is put in front.
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    QStringList traces;
    for (QWidget* w : widgets) {
        const QString sheet = w->styleSheet().toLower();
        for (const QString& colour : dark) {
            // A plain substring search, so a colour is found in whichever rule of the sheet it
            // stands.
            if (sheet.contains(colour)) {
                traces << w->metaObject()->className() + QStringLiteral(" ") + w->objectName() +
                              QStringLiteral(" sheet ") + colour;
            }
        }
        // Catches widgets coloured through their palette, which a search of the style sheets alone
        // would miss.
        for (QPalette::ColorRole role : {QPalette::Window, QPalette::WindowText, QPalette::Base, QPalette::Text,
                                         QPalette::Button, QPalette::ButtonText, QPalette::PlaceholderText}) {
            const QString colour = w->palette().color(role).name();
            if (dark.contains(colour)) {
                traces << w->metaObject()->className() + QStringLiteral(" ") + w->objectName() +
                              QStringLiteral(" palette ") + colour;
            }
        }
    }
    return traces;
}

} // namespace

// Qt Test runs each private slot as a case on this one object, with init() before and cleanup()
// after it, and once per row where a matching _data slot supplies rows. Members therefore survive
// from case to case unless init() resets them.
class TestSettingsPage : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ui::testing::DataDir> data_;
    // Set only by open_page(); the cases that build the whole window leave it null.
    std::unique_ptr<ui::SettingsPage> page_;
    std::unique_ptr<MessageSpy> spy_;
    // What the file chooser hook returns. It is read at the time of the call, so a case sets it
    // before clicking the button that opens the chooser.
    QString file_answer_;
    // Each request in order, so a case can check the title and filter the chooser was given.
    std::vector<file_dialogs::FileRequest> file_requests_;

    // Holds config.json and the imported logo. Cases put their own input and output files in its
    // parent, so nothing they write there can be mistaken for something the page stored.
    fs::path data_path() const { return fs::path(data_->path().toStdString()); }

    // Shows the page alone, in place of the main window for dialogs, and waits until it is on
    // screen. A failed wait marks the case as failed but returns only from this helper.
    void open_page() {
        page_ = std::make_unique<ui::SettingsPage>();
        page_->resize(1100, 740);
        dialogs::set_main_window(page_.get());
        page_->show();
        QVERIFY(QTest::qWaitForWindowExposed(page_.get()));
    }
    // Ends the program when the widget is missing or of another type, so callers can use the
    // result without a null check.
    template <class T> T* find(ui::Page* page, const char* name) const {
        T* widget = page->findChild<T*>(QString::fromLatin1(name));
        if (widget == nullptr) {
            qFatal("no widget named %s", name);
        }
        return widget;
    }
    QLineEdit* entry(const char* name) const { return find<QLineEdit>(page_.get(), name); }
    QPushButton* button(const char* name) const { return find<QPushButton>(page_.get(), name); }
    QLabel* label(const char* name) const { return find<QLabel>(page_.get(), name); }

    fs::path write_logo(int width, int height) const {
        // A red mark on a transparent canvas with a wide empty margin.
        image::Image img{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4, 0)};
        // The mark covers the middle three quarters of the width and half of the height. For 400 x
        // 200 that is x from 50 to 349 and y from 50 to 149, so 300 x 100 remain once the margin
        // is trimmed.
        for (int y = height / 4; y < height * 3 / 4; ++y) {
            for (int x = width / 8; x < width * 7 / 8; ++x) {
                std::uint8_t* p = img.pixel(x, y);
                // Four bytes per pixel, red first and alpha last. The rest stays zero, which
                // leaves the mark pure red and opaque and the margin fully transparent.
                p[0] = 220;
                p[3] = 255;
            }
        }
        // Lies outside the data directory, so a logo found inside must have been copied there by
        // the page.
        const fs::path path = data_path().parent_path() / "upload.png";
        image::write_png(img, path);
        return path;
    }

private Q_SLOTS:
    // The data directory comes first, so that whatever follows already works on the empty one.
    // Theme and currency are reset here as well as in cleanup(), so the first case starts from the
    // same state as the others.
    void init() {
        data_ = std::make_unique<ui::testing::DataDir>();
        spy_ = std::make_unique<MessageSpy>();
        // Left over from the case before, since the test object is the same.
        file_answer_.clear();
        file_requests_.clear();
        file_dialogs::set_hook([this](const file_dialogs::FileRequest& r) {
            file_requests_.push_back(r);
            return file_answer_;
        });
        theme::apply(theme::Mode::Dark);
        tallyrook::core::currency::set_currency_symbol(tallyrook::core::currency::DEFAULT_CURRENCY_SYMBOL);
    }
    // Qt Test calls this after a failed case too. The page goes first, while the hooks and the
    // data directory it may use are still there; after that the hooks, the main window pointer and
    // the directory can be dropped.
    void cleanup() {
        page_.reset();
        spy_.reset();
        file_dialogs::set_hook({});
        dialogs::set_main_window(nullptr);
        data_.reset();
        theme::apply(theme::Mode::Dark);
        tallyrook::core::currency::set_currency_symbol(tallyrook::core::currency::DEFAULT_CURRENCY_SYMBOL);
    }

    // An empty error column means the save must succeed. The rules run in the order name, phone,
    // email and only the first failure is shown, which the rows with several bad fields pin down.
    void company_card_validates_before_saving_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("error");
        const QString name_required = QString::fromLatin1(rules::NAME_REQUIRED);
        const QString bad_phone = QString::fromLatin1(rules::PHONE_INVALID);
        const QString bad_email = QString::fromLatin1(rules::EMAIL_INVALID);
        QTest::newRow("empty name") << "" << "" << "" << name_required;
        QTest::newRow("blank name") << "   " << "" << "" << name_required;
        // All three fields are wrong here, yet only the name is reported.
        QTest::newRow("name first of three") << "" << "017-ABC" << "x" << name_required;
        // The spaces around the name also check that it is stored trimmed, as "Nord".
        QTest::newRow("phone with brackets and slash") << " Nord " << "+880 (17) 000-000/1" << "" << "";
        QTest::newRow("phone with letters") << "Nord" << "017-ABC" << "" << bad_phone;
        QTest::newRow("phone before email") << "Nord" << "017-ABC" << "x" << bad_phone;
        QTest::newRow("email") << "Nord" << "" << " sales@nord.cafe " << "";
        QTest::newRow("email one letter after stop") << "Nord" << "" << "sales@nord.c" << bad_email;
        QTest::newRow("email with space") << "Nord" << "" << "sales @nord.cafe" << bad_email;
        QTest::newRow("email with second at") << "Nord" << "" << "sales@nord@cafe.com" << bad_email;
    }
    void company_card_validates_before_saving() {
        QFETCH(QString, name);
        QFETCH(QString, phone);
        QFETCH(QString, email);
        QFETCH(QString, error);
        open_page();
        // A failed save first, so a good one has an error line to clear.
        button("save_company_button")->click();
        // Holds because the data directory is new and so the name field starts empty.
        QCOMPARE(label("company_error")->text(), QString::fromLatin1(rules::NAME_REQUIRED));

        entry("company_name")->setText(name);
        entry("company_phone")->setText(phone);
        entry("company_email")->setText(email);
        // Outer blanks and the last line break must go while the break between the two lines
        // stays, giving "Road 1" and "Dhaka" on separate lines.
        find<QPlainTextEdit>(page_.get(), "company_address")->setPlainText(QStringLiteral("  Road 1\nDhaka \n"));
        button("save_company_button")->click();
        QCOMPARE(label("company_error")->text(), error);
        // Read back from storage and not from the page, so the checks below cover what was really
        // saved.
        const auto stored = rules::stored_company_profile();
        if (!error.isEmpty()) {
            // Neither this save nor the failed one before it may write anything. The new directory
            // starts without the file, so its absence proves both.
            QVERIFY(!fs::exists(data_path() / "config.json"));
            QCOMPARE(label("company_status")->text(), QString());
            // A refused save must keep the edits marked as unsaved, or leaving the page would lose
            // them without a question.
            QVERIFY(page_->has_unsaved_changes());
            return;
        }
        QCOMPARE(label("company_status")->text(), QStringLiteral("Company profile saved."));
        QCOMPARE(QString::fromStdString(stored.name), name.trimmed());
        QCOMPARE(QString::fromStdString(stored.phone), phone.trimmed());
        QCOMPARE(QString::fromStdString(stored.email), email.trimmed());
        QCOMPARE(QString::fromStdString(stored.address), QStringLiteral("Road 1\nDhaka"));
        QVERIFY(!page_->has_unsaved_changes());
    }

    void a_chosen_logo_is_shown_and_printed_on_the_next_invoice() {
        const fs::path upload = write_logo(400, 200);
        open_page();
        QCOMPARE(label("logo_name")->text(), QStringLiteral("No logo selected"));
        QCOMPARE(label("logo_box")->text(), QStringLiteral("No\nlogo"));

        file_answer_ = QString::fromStdString(upload.string());
        button("choose_logo_button")->click();
        QCOMPARE(file_requests_.back().title, QStringLiteral("Select Company Logo"));
        QVERIFY(file_requests_.back().filter.startsWith(
            QStringLiteral("Image files (*.png *.jpg *.jpeg *.bmp *.gif *.tiff *.webp)")));
        // Imported at once, trimmed to its 300 x 100 mark, before any save.
        const image::Image stored = image::decode_file(data_path() / "company_logo.png");
        QCOMPARE(stored.width, 300);
        QCOMPARE(stored.height, 100);
        QCOMPARE(label("logo_name")->text(), QStringLiteral("company_logo.png"));
        const QPixmap thumb = label("logo_box")->pixmap();
        // 300 x 100 scaled to a width of 72 keeps its 3:1 shape and becomes 24 high.
        QCOMPARE(thumb.size(), QSize(72, 24));
        // The middle of the 72 x 24 thumbnail, well inside the mark. Scaling may shift a channel
        // slightly, hence the tolerance of 2 on the colours; alpha has to be exact.
        const QColor centre = thumb.toImage().pixelColor(36, 12);
        QVERIFY2(std::abs(centre.red() - 220) <= 2 && centre.green() <= 2 && centre.blue() <= 2 &&
                     centre.alpha() == 255,
                 qPrintable(centre.name(QColor::HexArgb)));

        entry("company_name")->setText(QStringLiteral("Nord Cafe"));
        button("save_company_button")->click();
        // The config holds the bare file name and not the path of the upload.
        QCOMPARE(config::load()["company_logo_path"].get<std::string>(), std::string("company_logo.png"));
        const fs::path with_logo = next_invoice_pdf(data_path().parent_path(), "with_logo");
        // The invoice embeds the trimmed image at its full size, not the thumbnail.
        QCOMPARE(pdf_image_sizes(with_logo), QStringList{QStringLiteral("300x100")});
        QVERIFY(pdf_text(with_logo).contains(QStringLiteral("Nord Cafe")));

        // A page built later shows the stored logo; removing it and saving
        // stores an empty reference, and invoices print without a logo.
        page_.reset();
        open_page();
        QCOMPARE(label("logo_box")->pixmap().size(), QSize(72, 24));
        button("remove_logo_button")->click();
        QCOMPARE(label("logo_name")->text(), QStringLiteral("No logo selected"));
        // Removing is an edit like any other: it waits for the save, and until then leaving would
        // ask.
        QVERIFY(page_->has_unsaved_changes());
        button("save_company_button")->click();
        QCOMPARE(config::load()["company_logo_path"].get<std::string>(), std::string());
        // Only the reference is cleared; the image file itself stays.
        QVERIFY(fs::exists(data_path() / "company_logo.png"));
        QCOMPARE(pdf_image_sizes(next_invoice_pdf(data_path().parent_path(), "without_logo")), QStringList());
    }

    void an_unreadable_image_is_refused_and_changes_nothing() {
        // A good logo comes first, so that the refusal has something it could damage.
        const fs::path upload = write_logo(100, 100);
        open_page();
        file_answer_ = QString::fromStdString(upload.string());
        button("choose_logo_button")->click();
        const auto before = image::decode_file(data_path() / "company_logo.png").rgba;

        // The name ends in .png but the content is text, so the refusal has to come from decoding
        // and not from the extension.
        const fs::path text = data_path().parent_path() / "notes.png";
        QFile file(QString::fromStdString(text.string()));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
        // Closing flushes the bytes to disk before the page reads the file.
        file.close();
        file_answer_ = QString::fromStdString(text.string());
        button("choose_logo_button")->click();
        // Exactly one message, which also shows that the first, valid import raised none.
        QCOMPARE(spy_->messages.size(), std::size_t(1));
        QCOMPARE(spy_->messages[0].title, QStringLiteral("Logo Error"));
        QVERIFY(spy_->messages[0].text.startsWith(QStringLiteral("Could not load image:\n")));
        QVERIFY(spy_->messages[0].text.endsWith(
            QStringLiteral("\n\nMake sure the file is a valid image (PNG, JPG, BMP).")));
        // Compares the decoded pixels, so a partly overwritten file would be noticed as well.
        QCOMPARE(image::decode_file(data_path() / "company_logo.png").rgba, before);
        QCOMPARE(page_->pending_logo_reference(), std::string("company_logo.png"));
        QVERIFY(!label("logo_box")->pixmap().isNull());
    }

    void the_applied_currency_shows_on_the_next_page_and_pdf() {
        products::db_add_product({"Lamp", std::nullopt, 1.0, 1234.5, 4});
        open_page();
        // Currency buttons are named by their position in the list: 2 is Euro and 3 is Taka.
        auto* euro = find<QPushButton>(page_.get(), "currency_2");
        QCOMPARE(euro->text(), QStringLiteral("\u20AC Euro"));
        QVERIFY(find<QPushButton>(page_.get(), "currency_3")->property("selected").toBool()); // Taka, the default
        euro->click();
        QVERIFY(euro->property("selected").toBool());
        QVERIFY(!find<QPushButton>(page_.get(), "currency_3")->property("selected").toBool());
        // Chosen, not applied: nothing changed yet, and leaving would ask.
        QCOMPARE(tallyrook::core::currency::currency_symbol(), std::string("\u09F3"));
        QVERIFY(page_->has_unsaved_changes());

        // Applying updates the symbol in use and the config together and clears the unsaved mark.
        button("apply_currency_button")->click();
        QCOMPARE(label("currency_status")->text(), QStringLiteral("Currency updated."));
        QCOMPARE(config::load()["currency_symbol"].get<std::string>(), std::string("\u20AC"));
        QVERIFY(!page_->has_unsaved_changes());

        // Built after the change, as a page opened later would be. Lamp is the only product so
        // far, so it is row 0, and its 1234.5 must appear with the new sign.
        ui::ProductsPage products_page;
        const QString cell = products_page.model()
                                 ->index(0, ui::ProductTableModel::SELLING_PRICE)
                                 .data()
                                 .toString();
        QCOMPARE(cell, QStringLiteral("\u20AC1,234.50"));
        const QString text = pdf_text(next_invoice_pdf(data_path().parent_path(), "euro"));
        QVERIFY2(text.contains(QStringLiteral("\u20AC1,234.50")), qPrintable(text));
        // An amount still formatted with the old symbol would leave a Taka sign somewhere in the
        // text.
        QVERIFY(!text.contains(QStringLiteral("\u09F3")));
    }

    void the_alert_level_changes_what_counts_as_low_stock() {
        // Chosen around the levels used below: level 5 lists one product, level 10 two and level
        // 1000 all three.
        const std::pair<const char*, int> stock[] = {{"Three", 3}, {"Eight", 8}, {"Twenty", 20}};
        for (const auto& [name, quantity] : stock) {
            products::db_add_product({name, std::nullopt, 1.0, 2.0, quantity});
        }
        // What the Low stock page lists, built afresh as the window does.
        const auto low_names = [] {
            // A new page on each call, so the result follows the stored level and not one read
            // earlier.
            QStringList names;
            ui::LowStockPage page(nullptr);
            for (int row = 0; row < page.model()->rowCount(); ++row) {
                names << QString::fromStdString(page.model()->record(row).product_name);
            }
            return names;
        };
        QCOMPARE(low_names(), QStringList{QStringLiteral("Three")});
        open_page();
        QLineEdit* level = entry("threshold_entry");
        QCOMPARE(level->text(), QStringLiteral("5"));

        // Refused input leaves the level at 5, which the unchanged list confirms at the end of
        // this step.
        level->setText(QStringLiteral("abc"));
        button("save_threshold_button")->click();
        QLabel* status = label("threshold_status");
        QCOMPARE(status->text(), QStringLiteral("Enter a whole number between 0 and 999,999."));
        QCOMPARE(status->palette().color(QPalette::WindowText), theme::color(theme::DANGER));
        // The timer belongs to the status label and serves errors and successes alike, with a
        // different interval for each. The same pointer is checked again after the successful
        // save.
        auto* clear = status->findChild<QTimer*>(QStringLiteral("status_clear"));
        QVERIFY(clear != nullptr && clear->isActive());
        QCOMPARE(clear->interval(), ui::SettingsPage::ERROR_CLEAR_MS);
        QCOMPARE(low_names(), QStringList{QStringLiteral("Three")});

        // Enter saves too; the entry shows the number as stored.
        level->setText(QStringLiteral(" 10 "));
        QTest::keyClick(level, Qt::Key_Return);
        QCOMPARE(status->text(), QStringLiteral("Saved. Low stock = 10 or fewer."));
        QCOMPARE(status->palette().color(QPalette::WindowText), theme::color(theme::SUCCESS));
        QCOMPARE(clear->interval(), ui::SettingsPage::STATUS_CLEAR_MS);
        // The surrounding spaces are gone, because the entry is refilled with the saved number.
        QCOMPARE(level->text(), QStringLiteral("10"));
        // 3 and 8 are at or below 10, while 20 is not.
        QCOMPARE(low_names(), (QStringList{QStringLiteral("Three"), QStringLiteral("Eight")}));

        level->setText(QStringLiteral("1000"));
        button("save_threshold_button")->click();
        QCOMPARE(status->text(), QStringLiteral("Saved. Low stock = 1,000 or fewer."));
        QCOMPARE(low_names().size(), 3);
        // The success text vanishes after STATUS_CLEAR_MS; twice that time leaves room for the
        // timer to fire.
        QVERIFY(ui::testing::wait_until_settled(page_.get(), 2 * ui::SettingsPage::STATUS_CLEAR_MS));
        QCOMPARE(status->text(), QString());
    }

    // The whole window: picking Light recolours every widget it shows, the
    // page is rebuilt with the switch on Light, and the choice is saved.
    void the_appearance_mode_recolours_every_open_widget() {
        ui::App window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.show_section(QStringLiteral("Settings")));
        // A QPointer turns null when its page is deleted, which is how the case notices the
        // rebuild below.
        QPointer<ui::Page> before = window.current_page();
        // Without this check, a search that finds nothing in any mode would let the later test for
        // no traces pass.
        QVERIFY2(!dark_traces(&window).isEmpty(), "the check must see the dark colours it looks for");
        QVERIFY(find<QPushButton>(before, "mode_dark")->property("current").toBool());

        find<QPushButton>(before, "mode_light")->click();
        // The rebuild comes some time after the click, so this keeps the event loop running until
        // the old page is gone.
        QTRY_VERIFY(before.isNull());
        QCOMPARE(theme::current_mode(), theme::Mode::Light);
        QCOMPARE(config::load()["theme"].get<std::string>(), std::string("Light"));
        QCOMPARE(window.current_section(), QStringLiteral("Settings"));
        ui::Page* after = window.current_page();
        QVERIFY(find<QPushButton>(after, "mode_light")->property("current").toBool());
        QVERIFY(!find<QPushButton>(after, "mode_dark")->property("current").toBool());
        const QStringList traces = dark_traces(&window);
        QVERIFY2(traces.isEmpty(), qPrintable(traces.join(QLatin1Char('\n'))));
        // Looks at painted pixels as well, since a widget can draw a colour that neither its sheet
        // nor its palette shows.
        const QImage shot = window.grab().toImage();
        // Three pixels in from the page's lower right corner, where the bare background shows,
        // translated to the window because the picture is of the whole window.
        const QPoint page_corner = after->mapTo(&window, QPoint(after->width() - 3, after->height() - 3));
        QCOMPARE(QColor(shot.pixel(page_corner)).name(), QString::fromLatin1(theme::APP_BG.light));
    }

    // Leaving with unsaved edits asks the page's own question; staying keeps
    // them, discarding leaves without saving anything.
    void leaving_with_unsaved_settings_asks_first() {
        ui::App window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.show_section(QStringLiteral("Settings"));
        ui::Page* page = window.current_page();
        QVERIFY(!page->has_unsaved_changes());
        // Two cards are edited and the third is left alone, so the question has to name exactly
        // these two.
        find<QLineEdit>(page, "company_name")->setText(QStringLiteral("Nord"));
        find<QPushButton>(page, "currency_2")->click();

        // The one answer is no, meaning stay: show_section() reports failure and the same page
        // object remains, with the sidebar still on Settings.
        spy_->answers = {false};
        QVERIFY(!window.show_section(QStringLiteral("Products")));
        QCOMPARE(window.current_page(), page);
        QCOMPARE(window.sidebar()->active_section(), QStringLiteral("Settings"));
        QCOMPARE(spy_->messages.size(), std::size_t(1));
        QCOMPARE(spy_->messages[0].title, QStringLiteral("Unsaved Settings"));
        QCOMPARE(spy_->messages[0].text,
                 QStringLiteral("Some settings have not been saved.\n\nLeaving this page will discard the changes "
                                "to:\n  \u2022  Company Profile\n  \u2022  Currency"));
        const ui::DiscardQuestion question = page->discard_question();
        QCOMPARE(question.discard_text, QStringLiteral("Discard Changes"));
        QCOMPARE(question.stay_text, QStringLiteral("Stay on Settings"));

        // A change of mode would rebuild the page: it asks the same question,
        // and staying keeps the mode.
        find<QPushButton>(page, "mode_light")->click();
        // The queue was used up by the first question, so the spy answers this one with no as
        // well.
        QCOMPARE(spy_->messages.size(), std::size_t(2));
        QCOMPARE(spy_->messages[1].title, QStringLiteral("Unsaved Settings"));
        QCOMPARE(theme::current_mode(), theme::Mode::Dark);
        // Runs the timers due within the refresh delay, so a rebuild wrongly scheduled by the
        // click would take place now and replace the page.
        QVERIFY(ui::testing::run_timers_due_within(ui::SettingsPage::THEME_REFRESH_DELAY_MS));
        QCOMPARE(window.current_page(), page);

        spy_->answers = {true};
        QVERIFY(window.show_section(QStringLiteral("Products")));
        QCOMPARE(window.current_section(), QStringLiteral("Products"));
        // Euro was selected but not applied, so discarding leaves Taka in use.
        QCOMPARE(tallyrook::core::currency::currency_symbol(), std::string("\u09F3"));
        // No file at all means that neither the profile, the currency nor the refused mode change
        // was written.
        QVERIFY(!fs::exists(data_path() / "config.json"));
    }
};

// Supplies main(). The moc include after it is needed because the Q_OBJECT class is defined in a
// .cpp and not in a header.
TALLYROOK_UI_TEST_MAIN(TestSettingsPage)
#include "tst_settings_page.moc"
