#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "records/invoice_record.h"

// Completing a sale: the invoice, its lines, its sales rows and the stock
// deduction in one transaction, then one SALE history row per line. Also the
// two reads of the point of sale: the sellable products and the stored invoice
// read back for its document.
namespace tallyrook::core::sales {

inline constexpr const char* WALK_IN_CUSTOMER = "Walk-in Customer";

// One line of the draft; a product occurs at most once in a sale.
struct LineItem {
    long long product_id = 0;
    std::string product_name; // as shown in the draft: used in messages and the history row
    long long quantity = 0;   // at least 1
    double unit_price = 0.0;  // the selling price taken when the product was chosen
    double subtotal = 0.0;    // unit_price × quantity, rounded to cents by the caller
};

// A product that can be sold now (in stock, not archived).
struct SellableProduct {
    long long id = 0;
    std::string product_name;
    std::optional<std::string> category;
    std::optional<double> selling_price;
    long long quantity = 0;
};

// (new invoice id, absent) on success; (absent, message) on failure.
using SaleResult = std::pair<std::optional<long long>, std::optional<std::string>>;

// Every product with stock that is not archived, by name with A-Z folded.
// Empty list on failure (logged).
std::vector<SellableProduct> db_search_products();

// Stores the sale. `total` (line subtotals plus delivery charge) is stored as
// given; `customer_name` is never empty (WALK_IN_CUSTOMER for anonymous
// sales). The invoice is numbered "INV-{local YYYYMMDD}-{id}". Each line's
// stock is deducted only when enough is present: one line short refuses the
// whole sale with "Insufficient stock for '{product_name}': need {quantity},
// only {available} available." and nothing is stored. The SALE history rows
// are written after the commit, once the sale's connection is closed; a
// failure there does not undo the sale.
SaleResult db_complete_sale(const std::vector<LineItem>& invoice_items, double total, const std::string& customer_name,
                            const std::optional<std::string>& customer_phone,
                            const std::optional<std::string>& customer_address,
                            std::optional<long long> customer_id = std::nullopt, double delivery_charge = 0.0);

// The stored invoice and its lines (by line id) for its document; absent when
// there is no such invoice or the read fails (logged).
std::optional<records::InvoicePreview> db_get_invoice_for_preview(long long invoice_id);

} // namespace tallyrook::core::sales
