#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/invoice_record.h"
#include "storage/config.h"

// The invoice history's own reads: the list of invoices (filtered by a date
// tab, a search over number, customer and phone, and whether voided ones
// show), an invoice's lines, and the company record its PDF is printed with.
// The window's Invoices page and the command line's "invoices" list the same
// invoices in the same order through these.
namespace tallyrook::core::invoice_queries {

// Date tabs of the history: "all" (no bound), "today" (since local midnight),
// "week" (since local midnight six days ago: seven calendar days with today),
// "month" (since local midnight of the month's first day).
inline constexpr const char* DATE_FILTERS[] = {"all", "today", "week", "month"};

struct InvoiceListEntry {
    long long id = 0;
    std::optional<std::string> invoice_number;
    std::optional<std::string> customer_name;
    std::optional<std::string> customer_phone;
    std::optional<std::string> customer_address;
    double total_amount = 0.0;
    std::string created_at; // UTC "YYYY-MM-DD HH:MM:SS"
    std::optional<long long> customer_id;
    double delivery_charge = 0.0;
    std::string status; // "ACTIVE" or "VOIDED"
    std::optional<std::string> voided_at;
    std::optional<std::string> void_reason;

    bool voided() const;
};

struct InvoiceFilter {
    std::string search;              // trimmed by the reader; empty: everything
    std::string date_filter = "all"; // one of DATE_FILTERS; any other key: no bound
    bool include_voided = true;
};

// Inclusive UTC lower bound of a date tab; absent for "all" and unknown keys.
std::optional<std::string> date_bound(std::string_view date_filter);

// The LIKE pattern of a search: "%" + lower-cased text + "%" ("%" for an
// empty one). A "%" or "_" the user typed stays a wildcard.
std::string search_pattern(std::string_view search);

// Ids of the listed invoices, newest first (ties: the higher id first). A
// search with three or more characters between its wildcards is answered
// from the search index; the invoice rows are then read for those candidates
// only. Empty list on failure (logged "[Invoices] db_get_invoices error: …").
std::vector<long long> db_find_invoice_ids(const InvoiceFilter& filter);

// The entries of the given invoices, in the order given; ids not found are left out.
std::vector<InvoiceListEntry> db_get_invoices_by_ids(const std::vector<long long>& ids);

// The whole list at once: db_find_invoice_ids, then every entry.
std::vector<InvoiceListEntry> db_get_invoices(std::string_view search = "", std::string_view date_filter = "all",
                                              bool include_voided = true);

// One invoice by id; absent when it does not exist or cannot be read.
std::optional<InvoiceListEntry> db_get_invoice(long long invoice_id);

// The invoice's lines by line id, each with the product's current name
// (absent once the product is gone). Empty list on failure (logged).
std::vector<records::InvoiceLine> db_get_invoice_items(long long invoice_id);

// What the invoice PDF prints of the entry.
records::InvoiceHeader to_header(const InvoiceListEntry& invoice);

// The company profile of the settings, stamped "VOID" when the invoice is voided.
config::CompanyInfo pdf_company_info(const InvoiceListEntry& invoice);

} // namespace tallyrook::core::invoice_queries
