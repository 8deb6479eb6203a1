#pragma once

#include <optional>
#include <string>
#include <vector>

// A stored invoice as read back for its document: the sale read-back produces
// it, the invoice PDF renders it.
namespace tallyrook::core::records {

struct InvoiceHeader {
    long long id = 0;
    std::optional<std::string> invoice_number;
    std::string customer_name;
    std::optional<std::string> customer_phone;
    std::optional<std::string> customer_address;
    double total_amount = 0.0;
    std::string created_at; // UTC "YYYY-MM-DD HH:MM:SS"
    double delivery_charge = 0.0;
};

struct InvoiceLine {
    long long quantity = 0;
    double unit_price = 0.0;
    double subtotal = 0.0;
    std::optional<std::string> product_name; // absent when the product no longer exists
};

struct InvoicePreview {
    InvoiceHeader invoice;
    std::vector<InvoiceLine> lines;
};

} // namespace tallyrook::core::records
