#include "records/sales.h"

#include <exception>
#include <stdexcept>

#include <sqlite3.h>

#include "records/inventory_logger.h"
#include "records/testing_hooks.h"
#include "storage/applog.h"
#include "storage/clock.h"
#include "storage/currency.h"
#include "storage/db_manager.h"
#include "storage/time_utils.h"

namespace tallyrook::core::sales {

namespace {

const std::string LOGGER = "records.sales";

std::string insufficient_stock(const LineItem& line, long long available) {
    return "Insufficient stock for '" + line.product_name + "': need " + std::to_string(line.quantity) + ", only " +
           std::to_string(available) + " available.";
}

// Runs the sale's statements; any exception leaves the transaction
// uncommitted, and the caller's scope rolls it back.
long long store_sale(db::DatabaseManager& db, const std::vector<LineItem>& invoice_items, double total,
                     const std::string& customer_name, const std::optional<std::string>& customer_phone,
                     const std::optional<std::string>& customer_address, std::optional<long long> customer_id,
                     double delivery_charge, std::string& invoice_number) {
    sqlite3* connection = db.connection();
    // The write lock from the first statement on: the stock the guarded
    // updates test cannot change under the sale.
    db::Transaction transaction(connection, db::Transaction::Mode::Immediate);

    const long long invoice_id = db.execute_query(
        "INSERT INTO invoices (invoice_number, customer_name, customer_phone, customer_address, total_amount, "
        "customer_id, delivery_charge) VALUES (NULL, ?, ?, ?, ?, ?, ?)",
        {customer_name, customer_phone, customer_address, total, customer_id, delivery_charge});

    // The shop's calendar date, while created_at stays UTC.
    invoice_number = "INV-" + time_utils::local_compact_date(clock::now()) + "-" + std::to_string(invoice_id);
    db.execute_query("UPDATE invoices SET invoice_number = ? WHERE id = ?", {invoice_number, invoice_id});

    db::Statement read_cost(connection, "SELECT buying_price FROM products WHERE id = ?");
    db::Statement insert_item(connection,
                              "INSERT INTO invoice_items (invoice_id, product_id, quantity, unit_price, unit_cost, "
                              "subtotal) VALUES (?, ?, ?, ?, ?, ?)");
    db::Statement insert_sale(connection,
                              "INSERT INTO sales (invoice_id, product_id, quantity_sold, total_price) VALUES (?, ?, ?, ?)");
    // The stock test and the deduction are one statement, so stock cannot
    // be oversold even when the draft's figures are out of date.
    db::Statement deduct(connection, "UPDATE products SET quantity = quantity - ? WHERE id = ? AND quantity >= ?");
    db::Statement read_stock(connection, "SELECT quantity FROM products WHERE id = ?");

    for (const LineItem& line : invoice_items) {
        if (line.quantity < 1) {
            // A zero or negative line would pass the guard and add stock.
            throw std::invalid_argument("Invalid quantity " + std::to_string(line.quantity) + " for '" +
                                        line.product_name + "'.");
        }
        double unit_cost = 0.0;
        if (const auto row = read_cost.fetch_one({line.product_id})) {
            unit_cost = row->opt_real(0).value_or(0.0);
        }
        // Deducted before the line is written: a product deleted since the
        // draft was made is then refused for its stock, not by the foreign
        // key of the line that names it. Within the transaction the order
        // changes nothing else.
        deduct.execute({line.quantity, line.product_id, line.quantity});
        if (sqlite3_changes(connection) == 0) {
            long long available = 0;
            if (const auto row = read_stock.fetch_one({line.product_id})) {
                available = row->opt_integer(0).value_or(0);
            }
            throw std::runtime_error(insufficient_stock(line, available));
        }
        insert_item.execute({invoice_id, line.product_id, line.quantity, line.unit_price, unit_cost, line.subtotal});
        insert_sale.execute({invoice_id, line.product_id, line.quantity, line.subtotal});
    }

    testing_hooks::run_before_commit("db_complete_sale");
    transaction.commit();
    return invoice_id;
}

} // namespace

std::vector<SellableProduct> db_search_products() {
    try {
        db::DatabaseManager db;
        const auto rows = db.fetch_all(
            "SELECT id, product_name, category, selling_price, quantity FROM products "
            "WHERE quantity > 0 AND is_archived = 0 ORDER BY product_name COLLATE NOCASE");
        std::vector<SellableProduct> list;
        list.reserve(rows.size());
        for (const db::Row& row : rows) {
            list.push_back(SellableProduct{
                row.integer("id"),
                row.opt_text("product_name").value_or(""),
                row.opt_text("category"),
                row.opt_real("selling_price"),
                row.opt_integer("quantity").value_or(0),
            });
        }
        return list;
    } catch (const std::exception& e) {
        applog::error(LOGGER, std::string("[Sales] ERROR in db_search_products: ") + e.what());
        return {};
    }
}

SaleResult db_complete_sale(const std::vector<LineItem>& invoice_items, double total, const std::string& customer_name,
                            const std::optional<std::string>& customer_phone,
                            const std::optional<std::string>& customer_address, std::optional<long long> customer_id,
                            double delivery_charge) {
    long long invoice_id = 0;
    std::string invoice_number;
    std::vector<inventory_logger::HistoryEntry> history;
    try {
        db::DatabaseManager db;
        invoice_id = store_sale(db, invoice_items, total, customer_name, customer_phone, customer_address,
                                customer_id, delivery_charge, invoice_number);

        const std::string count = std::to_string(invoice_items.size());
        applog::info(LOGGER, "[Sales] Invoice " + invoice_number + " (id=" + std::to_string(invoice_id) + ") saved, " +
                                 count + " item(s), total " + currency::two_decimals(total) + ", customer: " + customer_name);
        applog::info(LOGGER, "[SALE] invoice_id " + std::to_string(invoice_id) + " linked to " + count +
                                 " sales row(s)");

        // The stock after the sale, read now: the history shows what the sale
        // left, whatever other writers did before it.
        for (const LineItem& line : invoice_items) {
            try {
                const auto row = db.fetch_one("SELECT quantity FROM products WHERE id = ?", {line.product_id});
                if (!row) {
                    continue;
                }
                const long long after = row->opt_integer(0).value_or(0);
                history.push_back({line.product_id, line.product_name, after + line.quantity, after, "SALE",
                                   invoice_number, std::nullopt});
            } catch (const std::exception&) {
                // The sale stands; only this line's history row is lost.
            }
        }
    } catch (const std::exception& e) {
        if (invoice_id == 0) {
            applog::error(LOGGER, std::string("[Sales] ERROR in db_complete_sale: ") + e.what());
            return {std::nullopt, std::string(e.what())};
        }
        // Committed already (only closing can fail here): the sale stands.
    }
    // The sale's connection is closed: the history rows take one of their
    // own, all in one commit.
    inventory_logger::log_inventory_changes(history);
    return {invoice_id, std::nullopt};
}

std::optional<records::InvoicePreview> db_get_invoice_for_preview(long long invoice_id) {
    try {
        db::DatabaseManager db;
        const auto header = db.fetch_one(
            "SELECT id, invoice_number, customer_name, customer_phone, customer_address, total_amount, created_at, "
            "delivery_charge FROM invoices WHERE id = ?",
            {invoice_id});
        if (!header) {
            return std::nullopt;
        }
        records::InvoicePreview preview;
        preview.invoice = records::InvoiceHeader{
            header->integer("id"),
            header->opt_text("invoice_number"),
            header->opt_text("customer_name").value_or(""),
            header->opt_text("customer_phone"),
            header->opt_text("customer_address"),
            header->opt_real("total_amount").value_or(0.0),
            header->opt_text("created_at").value_or(""),
            header->opt_real("delivery_charge").value_or(0.0),
        };
        const auto lines = db.fetch_all(
            "SELECT ii.quantity, ii.unit_price, ii.subtotal, p.product_name FROM invoice_items ii "
            "LEFT JOIN products p ON p.id = ii.product_id WHERE ii.invoice_id = ? ORDER BY ii.id",
            {invoice_id});
        for (const db::Row& line : lines) {
            preview.lines.push_back(records::InvoiceLine{
                line.opt_integer("quantity").value_or(0),
                line.opt_real("unit_price").value_or(0.0),
                line.opt_real("subtotal").value_or(0.0),
                line.opt_text("product_name"),
            });
        }
        return preview;
    } catch (const std::exception& e) {
        applog::error(LOGGER, std::string("[Sales] db_get_invoice_for_preview error: ") + e.what());
        return std::nullopt;
    }
}

} // namespace tallyrook::core::sales
