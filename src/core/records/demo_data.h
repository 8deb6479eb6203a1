#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

// A realistic shop written into an empty database, for trying the program and
// for measuring the queries at scale: English and Bengali products and
// customers, invoices spread over the last days with their items, sales rows
// and SALE history, some delivery charges and some voided invoices with their
// VOID history. The rows keep every rule the sale and void transactions keep:
// stock never goes below zero and ends where the history says, unit_cost is the
// buying price at the sale, each invoice is numbered "INV-{local date}-{id}",
// each item has its sales row, a void returns the stock.
namespace tallyrook::core::demo_data {

// Refused: the database already holds shop data, or the options are out of range.
class DemoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct DemoOptions {
    long long products = 200;
    long long customers = 50;
    long long invoices = 1000;
    long long days = 90; // invoices fall between now minus this many days and now
    std::uint64_t seed = 1;
    // Share of invoices voided after the sale.
    double void_rate = 0.005;
};

struct DemoSummary {
    long long products = 0;
    long long archived_products = 0;
    long long customers = 0;
    long long invoices = 0;
    long long voided_invoices = 0;
    long long invoice_items = 0;
    long long sales = 0;
    long long inventory_history = 0;
    std::string first_sale; // UTC text
    std::string last_sale;
};

// Writes the shop in one transaction on one connection (the database at the
// data folder, brought up to date first). Throws DemoError when any of the
// shop's tables holds rows or an option is out of range; any other failure is
// rolled back and thrown.
DemoSummary generate(const DemoOptions& options);

} // namespace tallyrook::core::demo_data
