#include "shell/sections.h"

#include <vector>

#include "pages/backup_page.h"
#include "pages/best_sellers_page.h"
#include "pages/customers_page.h"
#include "pages/dashboard_page.h"
#include "pages/inventory_history_page.h"
#include "pages/invoices_page.h"
#include "pages/low_stock_page.h"
#include "pages/products_page.h"
#include "pages/reports_page.h"
#include "pages/sales_page.h"
#include "pages/settings_page.h"

namespace tallyrook::ui::sections {

namespace {

struct Entry {
    QString name;
    PageFactory factory;
};

// A page plugs in by giving its section a factory, for example
//   {"Products", [](const PageContext& c) -> Page* { return new ProductsPage(c.parent); }},
// Dashboard, History, LowStock and BestSellers also take c.navigate; Reports
// and BestSellers take c.initial_filter.
const std::vector<Entry>& table() {
    // One section a line, so that each page joins the table on its own line.
    // clang-format off
    static const std::vector<Entry> entries = {
        {QStringLiteral("Dashboard"), [](const PageContext& c) -> Page* { return new Dashboard(c.parent, c.navigate); }},
        {QStringLiteral("Products"), [](const PageContext& c) -> Page* { return new ProductsPage(c.parent); }},
        {QStringLiteral("Sales"), [](const PageContext& c) -> Page* { return new SalesPage(c.parent); }},
        {QStringLiteral("Invoices"), [](const PageContext& c) -> Page* { return new InvoicesPage(c.parent); }},
        {QStringLiteral("Customers"), [](const PageContext& c) -> Page* { return new CustomersPage(c.parent); }},
        {QStringLiteral("Reports"), [](const PageContext& c) -> Page* { return new ReportsPage(c.parent, c.initial_filter, c.navigate); }},
        {QStringLiteral("History"), [](const PageContext& c) -> Page* { return new InventoryHistoryPage(c.parent, c.navigate); }},
        {QStringLiteral("Backup"), [](const PageContext& c) -> Page* { return new BackupPage(c.parent); }},
        {QStringLiteral("Settings"), [](const PageContext& c) -> Page* { return new SettingsPage(c.parent); }},
        {QStringLiteral("LowStock"), [](const PageContext& c) -> Page* { return new LowStockPage(c.parent, c.navigate); }},
        {QStringLiteral("BestSellers"), [](const PageContext& c) -> Page* { return new BestSellersPage(c.parent, c.navigate, c.initial_filter); }},
    };
    // clang-format on
    return entries;
}

} // namespace

const QStringList& names() {
    static const QStringList list = [] {
        QStringList out;
        for (const Entry& entry : table()) {
            out << entry.name;
        }
        return out;
    }();
    return list;
}

PageFactory factory(const QString& section) {
    for (const Entry& entry : table()) {
        if (entry.name == section) {
            return entry.factory;
        }
    }
    return {};
}

} // namespace tallyrook::ui::sections
