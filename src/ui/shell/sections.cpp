#include "shell/sections.h"

#include <vector>

#include "pages/invoices_page.h"
#include "pages/products_page.h"
#include "pages/sales_page.h"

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
        {QStringLiteral("Dashboard"), {}},
        {QStringLiteral("Products"), [](const PageContext& c) -> Page* { return new ProductsPage(c.parent); }},
        {QStringLiteral("Sales"), [](const PageContext& c) -> Page* { return new SalesPage(c.parent); }},
        {QStringLiteral("Invoices"), [](const PageContext& c) -> Page* { return new InvoicesPage(c.parent); }},
        {QStringLiteral("Customers"), {}},
        {QStringLiteral("Reports"), {}},
        {QStringLiteral("History"), {}},
        {QStringLiteral("Backup"), {}},
        {QStringLiteral("Settings"), {}},
        {QStringLiteral("LowStock"), {}},
        {QStringLiteral("BestSellers"), {}},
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
