#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

// Writing an import's new products: the largest share of a large import's
// time, kept apart from the rules that decide which rows are new.
namespace tallyrook::core::import_manager::detail {

struct NewProduct {
    std::string_view product_name;
    std::string_view category; // empty: stored as null
    double buying_price = 0.0;
    double selling_price = 0.0;
    long long quantity = 0;
};

struct InsertOutcome {
    // The new id of each product, in the order given; 0 where the insert failed.
    std::vector<long long> ids;
    // The products whose insert failed, by position, with the database's error text.
    std::vector<std::pair<std::size_t, std::string>> failures;
};

// Inserts the products in the order given on a connection inside its write
// transaction, with the same outcome as one insert statement per product:
// the same ids, texts stored in NFC, and a product whose insert fails is left
// out with its error while the others go in. Many products go in through one
// statement, which costs about half as much per row; where that statement
// fails, or the table has triggers (which could act on each row), the
// products are inserted one by one. Throws db::DbError when the transaction
// itself is lost, so that nothing after it is written outside it.
InsertOutcome insert_products(sqlite3* connection, std::span<const NewProduct> products);

// SQLite rolls a whole transaction back on some failures (a full disk, an
// I/O error, a trigger's RAISE(ROLLBACK)). Rows written after that would
// commit one by one, so a batch stops there: throws db::DbError with `error`
// when the connection's transaction is gone.
void require_transaction(sqlite3* connection, const std::string& error);

} // namespace tallyrook::core::import_manager::detail
