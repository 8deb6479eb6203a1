// Grabs the Products page (filled, with a selection, archived and empty
// views), the import dialog's preview step and the Sales page with its product
// list open as PNG files, so a person can compare the look before and after a
// change: page_shots [output folder]
// Run it under xvfb-run with a 1366x768 screen; it uses a throw-away data folder.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <string>

#include "pages/import_dialog.h"
#include "pages/products_page.h"
#include "pages/sales_page.h"
#include "records/products.h"
#include "shell/application.h"
#include "shell/main_window.h"
#include "shell/theme.h"
#include "storage/paths.h"
#include "shots_reports.h"
#include "shots_dashboard.h"
#include "shots_customers.h"

#include "shots_backup.h"
#include "shots_settings.h"
#include "shots_invoices.h"

namespace {

namespace ui = tallyrook::ui;
namespace products = tallyrook::core::products;

// Keeps the event loop turning instead of sleeping, so timers, layout and painting go on while the
// time passes. Each pass is limited to 20 ms, which keeps the wait close to ms.
void settle(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// Renders the widget itself and not the screen, so a separate window lying over it does not appear
// in the picture. The target folder must exist already; main creates it first.
bool save(QWidget* widget, const QString& folder, const QString& name) {
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    const bool ok = widget->grab().save(path);
    qInfo("%s %s", ok ? "wrote" : "could not write", qPrintable(path));
    return ok;
}

void seed() {
    const char* names[] = {"Wireless Mouse", "USB-C Cable 2m",
                           "\u09b8\u09b0\u09bf\u09b7\u09be\u09b0 \u09a4\u09c7\u09b2, \u0996\u09be\u0981\u099f\u09bf "
                           "\u0998\u09be\u09a8\u09bf\u09b0 \u09aa\u09be\u0981\u099a \u09b2\u09bf\u099f\u09be\u09b0",
                           "Notebook A5 ruled, 200 pages, hard cover", "Desk Lamp", "Green Tea 100g"};
    for (int i = 0; i < 30; ++i) {
        products::ProductValues values;
        // Six names serve 30 products, so the number at the end is what keeps the names apart.
        values.product_name = std::string(names[i % 6]) + " " + std::to_string(i);
        // Every third product has no category and every fourth no buying price, so the table also
        // shows missing values; products 0, 12 and 24 lack both.
        if (i % 3 != 0) {
            values.category = i % 2 == 0 ? "Electronics" : "Groceries";
        }
        if (i % 4 != 0) {
            values.buying_price = 10.5 * i;
        }
        values.selling_price = 1234.5 * (i + 1);
        // One very large quantity tests the width of its column, and product 0 has none in stock.
        values.quantity = i == 7 ? 999999 : i * 3;
        const auto id = products::db_add_product(values);
        // Archives products 9, 19 and 29, which gives the archived view something to show.
        if (id && i % 10 == 9) {
            products::db_archive_product(*id);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    ui::Application app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/shots");
    QDir().mkpath(folder);
    QTemporaryDir data;
    // Has to come before seed(), which writes its products to the current data folder.
    tallyrook::core::paths::set_data_dir(std::filesystem::path(data.path().toStdString()));
    seed();
    const QString csv = QDir(data.path()).filePath(QStringLiteral("import.csv"));
    {
        // The inner block closes the file, and so flushes it, before the import dialog reads it.
        QFile file(csv);
        file.open(QIODevice::WriteOnly);
        // Among ordinary rows, one has no name, one sells for 20 what costs 30, and one has a
        // quantity of -4.
        file.write("Product Name,Category,Buying Price,Selling Price,Quantity\n"
                   "Wireless Mouse 1,Electronics,10,24.99,50\n"
                   ",Electronics,10,24.99,50\n"
                   "Cheap Thing,Misc,30,20,5\n"
                   "New Lamp,Home,12,30,-4\n"
                   "Kettle,Home,15,35.5,12\n");
    }

    // Results are joined with &=, which does not short-circuit: after a failed picture the later
    // ones are still taken.
    bool ok = true;
    for (ui::theme::Mode mode : {ui::theme::Mode::Light, ui::theme::Mode::Dark}) {
        const QString suffix = mode == ui::theme::Mode::Light ? QStringLiteral("light") : QStringLiteral("dark");
        // Saved before the window is constructed, so each round builds its window with its own
        // mode already in the configuration.
        ui::theme::save_to_config(mode);
        ui::App window;
        window.show();
        settle(300);
        window.show_section(QStringLiteral("Products"));
        settle(300);
        ok &= save(&window, folder, QStringLiteral("products_") + suffix);
        auto* page = qobject_cast<ui::ProductsPage*>(window.current_page());
        page->findChild<QPushButton*>(QStringLiteral("toggle_archived_button"))->click();
        settle(200);
        ok &= save(&window, folder, QStringLiteral("products_archived_") + suffix);
        // A second click undoes the first, so the next pictures do not start from the archived
        // view.
        page->findChild<QPushButton*>(QStringLiteral("toggle_archived_button"))->click();
        settle(100);
        ui::NavigateOptions options;
        options.product_id = 20;
        window.navigate_to(QStringLiteral("Products"), options);
        settle(400);
        ok &= save(&window, folder, QStringLiteral("products_selected_") + suffix);
        // Clears product_id, so the next navigation carries the search term alone. No seeded name
        // contains that term, which gives the empty view.
        options = {};
        options.search_term = QStringLiteral("no such thing");
        window.navigate_to(QStringLiteral("Products"), options);
        settle(300);
        ok &= save(&window, folder, QStringLiteral("products_empty_") + suffix);
        ok &= tallyrook::shots::shoot_invoices(window, folder, suffix, save, settle);

        ui::ImportProductsDialog dialog(&window);
        dialog.show();
        settle(200);
        auto* entry = dialog.findChild<QLineEdit*>(QStringLiteral("import_path_entry"));
        entry->setText(csv);
        dialog.findChild<QPushButton*>(QStringLiteral("import_forward"))->click();
        settle(300);
        ok &= save(&dialog, folder, QStringLiteral("import_preview_") + suffix);
        // The dialog object lives until the end of the round, so it is hidden here to keep it out
        // of the screen picture below.
        dialog.hide();

        // The product list is a window of its own: the screen shows it with the page.
        window.show_section(QStringLiteral("Sales"));
        settle(300);
        auto* search = window.current_page()->findChild<QLineEdit*>(QStringLiteral("product_search"));
        search->setFocus();
        // The page filters as a key is let go; testlib types ASCII only.
        search->setText(QStringLiteral("\u09b8"));
        // Only the release is sent, without a press, so no "a" is typed into the field.
        QTest::keyRelease(search, Qt::Key_A);
        settle(300);
        const QString path = QDir(folder).filePath(QStringLiteral("sales_popup_") + suffix + QStringLiteral(".png"));
        // Window 0 means the whole screen, so anything else visible there ends up in the picture
        // too.
        const bool grabbed = window.screen()->grabWindow(0).save(path);
        qInfo("%s %s", grabbed ? "wrote" : "could not write", qPrintable(path));
        ok &= grabbed;
    }
    ok &= shots::shots_reports(folder, settle, save);
    ok &= customers_shots::shoot(folder);
    ok &= shots::backup_page_shots(folder, settle, save);
    ok &= shots::settings_page_shots(folder, settle, save);
    // Drops the override while the temporary folder still exists; the folder itself is removed
    // when data goes out of scope at the end of main.
    tallyrook::core::paths::set_data_dir(std::nullopt);
    ok &= tallyrook::shots::shoot_dashboard(folder);
    // A single picture that could not be written makes the exit status 1.
    return ok ? 0 : 1;
}
