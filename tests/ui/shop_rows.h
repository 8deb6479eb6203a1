#pragma once

// Rows written straight into the test's database, as the sale and void
// transactions would leave them but with the timestamps, statuses and gaps
// (sales without an invoice, products deleted since) a test needs. The pages
// under test only read them.

#include <optional>
#include <string>
#include <vector>

#include "storage/db_manager.h"
#include "storage/time_utils.h"

namespace tallyrook::ui::testing {

struct ItemRow {
    long long product_id;
    long long quantity;
    double unit_price;
    double unit_cost;
};

class ShopRows {
public:
    long long product(const std::string& name, long long quantity, std::optional<std::string> category = std::nullopt,
                      bool archived = false) {
        core::db::DatabaseManager db;
        return db.execute_query("INSERT INTO products (product_name, category, buying_price, selling_price, quantity, "
                                "is_archived) VALUES (?, ?, 1.0, 2.0, ?, ?)",
                                {name, std::move(category), quantity, archived ? 1 : 0});
    }

    // An invoice with its items and one sales row per item, at `at` (UTC text; default now).
    long long invoice(const std::vector<ItemRow>& items, const std::string& status = "ACTIVE",
                      std::optional<std::string> at = std::nullopt) {
        const std::string when = at.value_or(core::time_utils::now_utc_text());
        core::db::DatabaseManager db;
        double total = 0.0;
        for (const ItemRow& item : items) {
            total += item.quantity * item.unit_price;
        }
        const long long id = db.execute_query(
            "INSERT INTO invoices (invoice_number, customer_name, total_amount, created_at, status) VALUES (?, ?, ?, ?, ?)",
            {"INV-TEST-" + std::to_string(++invoices_), std::string("Walk-in Customer"), total, when, status});
        for (const ItemRow& item : items) {
            const double subtotal = item.quantity * item.unit_price;
            db.execute_query("INSERT INTO invoice_items (invoice_id, product_id, quantity, unit_price, unit_cost, subtotal) "
                             "VALUES (?, ?, ?, ?, ?, ?)",
                             {id, item.product_id, item.quantity, item.unit_price, item.unit_cost, subtotal});
            db.execute_query("INSERT INTO sales (product_id, quantity_sold, total_price, sold_at, invoice_id) "
                             "VALUES (?, ?, ?, ?, ?)",
                             {item.product_id, item.quantity, subtotal, when, id});
        }
        return id;
    }

    // A sales row made without an invoice, as older versions wrote them.
    long long loose_sale(long long product_id, long long quantity, double total,
                         std::optional<std::string> at = std::nullopt) {
        core::db::DatabaseManager db;
        return db.execute_query("INSERT INTO sales (product_id, quantity_sold, total_price, sold_at) VALUES (?, ?, ?, ?)",
                                {product_id, quantity, total, at.value_or(core::time_utils::now_utc_text())});
    }

    // Deletes the product row although sales still name it.
    void delete_product(long long product_id) {
        core::db::DatabaseManager db;
        core::db::execute_script(db.connection(), "PRAGMA foreign_keys = OFF");
        db.execute_query("DELETE FROM products WHERE id = ?", {product_id});
    }

    // Many products in one transaction.
    void products(long long count, long long quantity) {
        core::db::DatabaseManager db;
        core::db::Transaction transaction(db.connection(), core::db::Transaction::Mode::Immediate);
        for (long long i = 0; i < count; ++i) {
            db.execute_query("INSERT INTO products (product_name, buying_price, selling_price, quantity) VALUES (?, 1, 2, ?)",
                             {"Bulk " + std::to_string(i), quantity});
        }
        transaction.commit();
    }

private:
    long long invoices_ = 0;
};

} // namespace tallyrook::ui::testing
