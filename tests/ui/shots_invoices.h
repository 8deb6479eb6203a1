/*
 * Writes 24 sales through the normal sale call, spreads them over the past week, voids two, and
 * takes pictures of the Invoices page with the given window and callables. seed_invoices()
 * remembers the two ids it picked, so a second call in another mode reuses them. shoot_invoices()
 * shows the voided invoice before the active one, because the Void button is then pressed for the
 * invoice on show. The dialog is caught by a hook and rejected, which leaves the active invoice
 * active for the next call.
 */
#pragma once

// The Invoices page for page_shots: a small history with an active and a
// voided invoice of a Bengali customer, grabbed with either selected, and the
// Void dialog, in the mode the caller has set.

#include <QDir>
#include <QPushButton>
#include <QString>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "pages/invoice_details.h"
#include "pages/invoices_page.h"
#include "pages/void_invoice_dialog.h"
#include "records/invoice_void.h"
#include "records/products.h"
#include "records/sales.h"
#include "shell/dialogs.h"
#include "shell/main_window.h"
#include "storage/db_manager.h"

namespace tallyrook::shots {

// The history, written once per data folder; returns the ids of the active
// and of the voided invoice to select.
inline std::pair<long long, long long> seed_invoices() {
    namespace core = tallyrook::core;
    // Lives as long as the process, so the ids hold only while the data folder stays the same.
    static std::pair<long long, long long> ids{0, 0};
    if (ids.first != 0) {
        return ids;
    }
    const char* names[] = {"Desk Lamp", "\u09b8\u09b0\u09bf\u09b7\u09be\u09b0 \u09a4\u09c7\u09b2 \u09e7 \u09b2\u09bf\u099f\u09be\u09b0",
                           "Notebook A5 ruled, 200 pages", "Green Tea 100g"};
    std::vector<long long> products;
    for (const char* name : names) {
        core::products::ProductValues values;
        values.product_name = name;
        values.selling_price = 1250.0;
        // Plenty: the loop below writes 48 lines of at most 4 pieces each, so no product can run
        // out.
        values.quantity = 500;
        products.push_back(core::products::db_add_product(values).value_or(0));
    }
    const char* customers[] = {"\u0986\u09ac\u09cd\u09a6\u09c1\u09b2 \u0995\u09b0\u09bf\u09ae \u099f\u09cd\u09b0\u09c7\u09a1\u09be\u09b0\u09cd\u09b8",
                               "Rahim Uddin", "Walk-in Customer", "Nasrin Akter", "Karim Traders"};
    long long last = 0;
    long long bengali_active = 0;
    long long bengali_voided = 0;
    for (int i = 0; i < 24; ++i) {
        const std::string customer = customers[i % 5];
        std::vector<core::sales::LineItem> lines;
        double total = 0.0;
        // One to three lines per sale: i = 20 has three, of 1, 2 and 3 pieces, 7500 in all, and 60
        // for delivery makes 7560.
        for (int n = 0; n <= i % 3; ++n) {
            const long long quantity = 1 + (i + n) % 4;
            lines.push_back({products[static_cast<std::size_t>((i + n) % 4)], names[(i + n) % 4], quantity, 1250.0,
                             1250.0 * static_cast<double>(quantity)});
            total += 1250.0 * static_cast<double>(quantity);
        }
        const double delivery = i % 4 == 0 ? 60.0 : 0.0;
        const auto sale = core::sales::db_complete_sale(
            lines, total + delivery, customer, i % 5 == 2 ? std::nullopt : std::optional<std::string>("01712-34567" + std::to_string(i % 10)),
            i % 5 == 2 ? std::nullopt : std::optional<std::string>("House 12, Road 5, Dhanmondi, Dhaka"), std::nullopt,
            delivery);
        last = sale.first.value_or(0);
        core::db::DatabaseManager db;
        // The sale is moved back in steps of 7 hours: i = 0 lands 168 hours ago, i = 23 only 7.
        db.execute_query("UPDATE invoices SET created_at = datetime('now', ?) WHERE id = ?",
                         {"-" + std::to_string((24 - i) * 7) + " hours", last});
        // Both 15 and 20 are multiples of 5, which picks the first, Bengali customer.
        if (i == 15) {
            bengali_voided = last;
        } else if (i == 20) {
            bengali_active = last;
        }
    }
    core::invoice_void::void_invoice(bengali_voided, "Customer cancelled the order before delivery");
    // The ids run on without gaps in a fresh table, so last - 1 is the sale with i = 22, a walk-in
    // one.
    core::invoice_void::void_invoice(last - 1, "Entered twice");
    ids = {bengali_active, bengali_voided};
    return ids;
}

// Grabs the page with nothing, the active and the voided invoice selected,
// and the Void dialog of the active one.
inline bool shoot_invoices(ui::App& window, const QString& folder, const QString& suffix,
                           const std::function<bool(QWidget*, const QString&, const QString&)>& save,
                           const std::function<void(int)>& settle) {
    const auto [active, voided] = seed_invoices();
    bool ok = true;
    window.show_section(QStringLiteral("Invoices"));
    settle(300);
    ok &= save(&window, folder, QStringLiteral("invoices_") + suffix);
    auto* page = qobject_cast<ui::InvoicesPage*>(window.current_page());
    page->show_invoice(voided);
    settle(300);
    ok &= save(&window, folder, QStringLiteral("invoices_voided_") + suffix);
    page->show_invoice(active);
    settle(300);
    ok &= save(&window, folder, QStringLiteral("invoices_active_") + suffix);

    // Must be set before the click: the hook gets the dialog as it opens, takes the picture and
    // closes it again. It holds references to locals of this call, hence the reset right after.
    ui::dialogs::set_open_hook([&](QDialog* dialog) {
        if (auto* void_dialog = qobject_cast<ui::VoidInvoiceDialog*>(dialog)) {
            settle(200);
            ok &= save(void_dialog, folder, QStringLiteral("void_dialog_") + suffix);
            void_dialog->reject();
        }
    });
    page->details()->void_button()->click();
    ui::dialogs::set_open_hook({});
    return ok;
}

} // namespace tallyrook::shots
