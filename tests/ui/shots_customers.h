/*
 * Fills the current database with made-up customers and invoices, then grabs the Customers page,
 * its edit and archived states and the details dialog, first in light and then in dark mode.
 * shoot() calls seed() once, before the loop, so both modes show the same records, and the id
 * seed() returns picks the customer for the dialog and the profile PDF. The PDFs are written after
 * the windows and turned into pictures by an outside program. Failures are gathered in one flag,
 * so that one lost picture does not stop the rest.
 */
#pragma once

// The Customers page for page_shots: the register in add and edit mode, the
// archived list, the details dialog, in both appearance modes, and page 1 of
// the list PDF and of a profile PDF (through pdftoppm when it is installed).

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <string>

#include "documents/customer_export.h"
#include "pages/customer_details_dialog.h"
#include "pages/customers_page.h"
#include "records/customers_db.h"
#include "shell/main_window.h"
#include "shell/theme.h"
#include "storage/db_manager.h"
#include "widgets/row_table.h"

namespace customers_shots {

namespace ui = tallyrook::ui;
namespace cdb = tallyrook::core::customers_db;
namespace cx = tallyrook::core::customer_export;

// Keeps handling events for about `ms` milliseconds, in slices of up to 20 ms; a plain sleep would
// leave the paint events and timers the pictures depend on waiting.
inline void wait(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

inline bool grab(QWidget* widget, const QString& folder, const QString& name) {
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    const bool ok = widget->grab().save(path);
    qInfo("%s %s", ok ? "wrote" : "could not write", qPrintable(path));
    return ok;
}

inline void invoice(long long customer, double total, const char* when, bool voided = false) {
    tallyrook::core::db::DatabaseManager db;
    // The number is built from the row id, which exists only after the insert, so it starts as
    // NULL and is filled in by the update: id 7 gets INV-20260510-7, whatever date `when` holds.
    const long long id = db.execute_query("INSERT INTO invoices (invoice_number, customer_name, customer_id, "
                                          "total_amount, created_at, status) VALUES (NULL, 'x', ?, ?, ?, ?)",
                                          {customer, total, std::string(when), std::string(voided ? "VOIDED" : "ACTIVE")});
    db.execute_query("UPDATE invoices SET invoice_number = ? WHERE id = ?", {"INV-20260510-" + std::to_string(id), id});
}

// Long names and addresses, Bengali and English, with and without figures.
inline long long seed() {
    const char* names[] = {"Green Grocers", "\u09b0\u09b9\u09bf\u09ae \u0989\u09a6\u09cd\u09a6\u09bf\u09a8",
                           "Corner Store & Sons Trading Company", "Ayesha Begum", "Nusrat Jahan",
                           "\u0995\u09b0\u09bf\u09ae \u09ae\u09bf\u09af\u09bc\u09be"};
    long long first = 0;
    for (int i = 0; i < 24; ++i) {
        // Six names serve 24 customers: the first six are used bare, later ones carry their index,
        // so i = 7 gets the first Bengali name followed by 7.
        const std::string name = std::string(names[i % 6]) + (i >= 6 ? " " + std::to_string(i) : std::string());
        const std::string phone = i % 5 == 4 ? std::string() : "+880 17" + std::to_string(10000000 + i * 7919);
        const std::string email = i % 3 == 0 ? "customer.number" + std::to_string(i) + "@example.com" : std::string();
        const long long id = cdb::db_add_customer(name, phone, email, "House 12, Road 5, Dhanmondi, Dhaka 1205",
                                                  i == 0 ? "Prefers delivery after 5 pm; pays cash." : "");
        first = first == 0 ? id : first;
        // Customers 3, 7, 11 and so on stay without invoices; for the others the second invoice is
        // voided when i is even.
        if (i % 4 != 3) {
            invoice(id, 1250.0 + i * 310.5, "2026-05-10 09:00:00");
            invoice(id, 99.95 * (i + 1), "2026-05-19 23:30:00", i % 2 == 0);
        }
        // Archives i = 6, 13 and 20, which gives the archived list its rows; the first customer
        // stays active.
        if (i % 7 == 6) {
            cdb::db_archive_customer(id);
        }
    }
    // Nine more invoices for the first customer, one a day; the leading zero in the text allows
    // for single-digit days only, up to 2026-04-09.
    for (int i = 0; i < 9; ++i) {
        const std::string day = "2026-04-0" + std::to_string(1 + i) + " 10:00:00";
        invoice(first, 480.0 + i, day.c_str());
    }
    return first;
}

inline bool pdf_page_one(const QString& pdf, const QString& png_base) {
    QProcess process;
    process.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-png"),
                                               QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                               QStringLiteral("1"), pdf, png_base});
    // waitForFinished() is false after 30 seconds and also when the program cannot be started, so
    // a machine without pdftoppm counts as a failure here.
    const bool ok = process.waitForFinished(30000) && process.exitCode() == 0;
    qInfo("%s page 1 of %s", ok ? "rendered" : "could not render", qPrintable(pdf));
    return ok;
}

// Returns false when a picture could not be written.
inline bool shoot(const QString& folder) {
    const long long first = seed();
    bool ok = true;
    for (ui::theme::Mode mode : {ui::theme::Mode::Light, ui::theme::Mode::Dark}) {
        const QString suffix = mode == ui::theme::Mode::Light ? QStringLiteral("light") : QStringLiteral("dark");
        ui::theme::save_to_config(mode);
        ui::App window;
        window.show();
        wait(300);
        window.show_section(QStringLiteral("Customers"));
        wait(300);
        auto* page = qobject_cast<ui::CustomersPage*>(window.current_page());
        ok &= grab(&window, folder, QStringLiteral("customers_") + suffix);

        // Edit mode, with the customer's row selected.
        QTest::mouseClick(page->table()->viewport(), Qt::LeftButton, {},
                          page->table()->cell_center(1, ui::CustomerTableModel::NAME));
        page->findChild<QPushButton*>(QStringLiteral("edit_button"))->click();
        wait(200);
        ok &= grab(&window, folder, QStringLiteral("customers_edit_") + suffix);

        page->findChild<QPushButton*>(QStringLiteral("toggle_archived_button"))->click();
        wait(200);
        ok &= grab(&window, folder, QStringLiteral("customers_archived_") + suffix);

        // Shown without exec(), so control comes back here for the grab. As a local declared after
        // the window it is destroyed first, before the page it has as parent.
        ui::CustomerDetailsDialog dialog(page, first, [](long long) {});
        dialog.setModal(false);
        dialog.show();
        wait(300);
        ok &= grab(&dialog, folder, QStringLiteral("customer_details_") + suffix);
        dialog.hide();
    }
    const QString list_pdf = QDir(folder).filePath(QStringLiteral("customers_list.pdf"));
    const QString profile_pdf = QDir(folder).filePath(QStringLiteral("customer_profile.pdf"));
    cx::write_list_pdf(list_pdf.toStdString(), cdb::db_get_customers());
    cx::write_profile_pdf(profile_pdf.toStdString(), *cx::load_profile(first));
    ok &= pdf_page_one(list_pdf, QDir(folder).filePath(QStringLiteral("customers_list_pdf")));
    ok &= pdf_page_one(profile_pdf, QDir(folder).filePath(QStringLiteral("customer_profile_pdf")));
    return ok;
}

} // namespace customers_shots
