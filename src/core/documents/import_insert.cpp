#include "documents/import_insert.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include <sqlite3.h>

#include "documents/import_text.h"
#include "storage/db_manager.h"
#include "storage/db_memory_table.h"
#include "storage/text.h"

namespace tallyrook::core::import_manager::detail {

namespace {

// Products per set-based statement: large enough that a statement's own cost
// vanishes, small enough that one failing row costs little to redo.
constexpr std::size_t BATCH = 16384;

const char* const INSERT_ONE = "INSERT INTO products (product_name, category, buying_price, selling_price, quantity) "
                               "VALUES (?, ?, ?, ?, ?)";

// The rows of one batch as a table SQLite reads, so that the whole batch
// goes in with one INSERT ... SELECT.
const char* const TABLE_NAME = "tallyrook_import_rows";
const char* const TABLE_DECLARATION =
    "CREATE TABLE x(product_name, category, buying_price, selling_price, quantity)";
// The creation time is what the column's default would give (the moment is
// fixed for the whole statement), named here so SQLite computes it once
// rather than formatting it again for every row.
const char* const INSERT_BATCH =
    "INSERT INTO products (product_name, category, buying_price, selling_price, quantity, created_at) "
    "SELECT product_name, category, buying_price, selling_price, quantity, CURRENT_TIMESTAMP FROM "
    "tallyrook_import_rows";

// One batch of products as the table gives them to SQLite.
struct Batch {
    std::span<const NewProduct> products;
    std::vector<std::string_view> names;
    std::vector<std::string_view> categories;
    db::StoredTexts texts;

    void set(std::span<const NewProduct> batch) {
        products = batch;
        names.clear();
        categories.clear();
        texts.clear();
        for (const NewProduct& p : batch) {
            names.push_back(texts.stored(p.product_name));
            categories.push_back(texts.stored(p.category));
        }
    }
};

void product_cell(const void* rows, std::size_t row, int column, sqlite3_context* result) {
    const auto& batch = *static_cast<const Batch*>(rows);
    const NewProduct& product = batch.products[row];
    switch (column) {
    case 0:
        db::result_text(result, batch.names[row]);
        break;
    case 1:
        if (product.category.empty()) {
            sqlite3_result_null(result);
        } else {
            db::result_text(result, batch.categories[row]);
        }
        break;
    case 2:
        sqlite3_result_double(result, product.buying_price);
        break;
    case 3:
        sqlite3_result_double(result, product.selling_price);
        break;
    default:
        sqlite3_result_int64(result, product.quantity);
        break;
    }
}

long long single_integer(sqlite3* connection, const char* sql) {
    db::Statement statement(connection, sql);
    if (!statement.step()) {
        return 0;
    }
    return sqlite3_column_int64(statement.handle(), 0);
}

bool has_triggers(sqlite3* connection) {
    return single_integer(connection,
                          "SELECT (SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND "
                          "tbl_name = 'products' COLLATE NOCASE) + (SELECT count(*) FROM sqlite_temp_master "
                          "WHERE type = 'trigger' AND tbl_name = 'products' COLLATE NOCASE)") > 0;
}

// The id below every id the next insert can take: the largest id there is,
// or, with AUTOINCREMENT, the largest there ever was.
long long id_floor(sqlite3* connection) {
    const long long largest = single_integer(connection, "SELECT coalesce(max(id), 0) FROM products");
    const long long sequence = single_integer(
        connection, "SELECT coalesce((SELECT seq FROM sqlite_sequence WHERE name = 'products'), 0) "
                    "WHERE EXISTS (SELECT 1 FROM sqlite_master WHERE name = 'sqlite_sequence')");
    return std::max(largest, sequence);
}

class Inserter {
public:
    Inserter(sqlite3* connection, std::span<const NewProduct> products)
        : connection_(connection), products_(products), one_(connection, INSERT_ONE) {
        outcome_.ids.assign(products.size(), 0);
    }

    InsertOutcome run() {
        // Declared before the statement, so the statement goes first.
        std::optional<db::MemoryTable> table;
        std::optional<db::Statement> batch_statement;
        if (products_.size() > 1 && !has_triggers(connection_)) {
            table.emplace(connection_, TABLE_NAME, TABLE_DECLARATION, product_cell);
            table->set_rows(&batch_, 0);
            batch_statement.emplace(connection_, INSERT_BATCH);
        }
        for (std::size_t first = 0; first < products_.size(); first += BATCH) {
            const std::size_t count = std::min(BATCH, products_.size() - first);
            if (!batch_statement || !insert_batch(*table, *batch_statement, first, count)) {
                for (std::size_t i = first; i < first + count; ++i) {
                    insert_one(i);
                }
            }
        }
        return std::move(outcome_);
    }

private:
    // True when every product of the batch went in; false when the statement
    // failed and left no trace, and the batch must go in one by one.
    bool insert_batch(db::MemoryTable& table, db::Statement& statement, std::size_t first, std::size_t count) {
        const long long floor = id_floor(connection_);
        batch_.set(products_.subspan(first, count));
        table.set_rows(&batch_, count);
        sqlite3_stmt* handle = statement.handle();
        const int rc = sqlite3_step(handle);
        const std::string error = rc == SQLITE_DONE ? std::string() : sqlite3_errmsg(connection_);
        sqlite3_reset(handle);
        if (rc != SQLITE_DONE) {
            require_transaction(connection_, error);
            return false;
        }
        // Without triggers each row takes the next id after the floor, in
        // order; anything else would be a table this code does not know.
        const long long last = sqlite3_last_insert_rowid(connection_);
        if (sqlite3_changes64(connection_) != static_cast<sqlite3_int64>(count) ||
            last != floor + static_cast<long long>(count)) {
            throw db::DbError("The new products did not receive consecutive ids");
        }
        for (std::size_t i = 0; i < count; ++i) {
            outcome_.ids[first + i] = floor + 1 + static_cast<long long>(i);
        }
        return true;
    }

    void insert_one(std::size_t index) {
        const NewProduct& product = products_[index];
        try {
            one_.reset();
            bind_text(1, product.product_name);
            if (product.category.empty()) {
                sqlite3_bind_null(one_.handle(), 2);
            } else {
                bind_text(2, product.category);
            }
            sqlite3_bind_double(one_.handle(), 3, product.buying_price);
            sqlite3_bind_double(one_.handle(), 4, product.selling_price);
            sqlite3_bind_int64(one_.handle(), 5, product.quantity);
            while (one_.step()) {
            }
            sqlite3_reset(one_.handle());
            outcome_.ids[index] = sqlite3_last_insert_rowid(connection_);
        } catch (const db::DbError& e) {
            outcome_.failures.emplace_back(index, e.what());
            require_transaction(connection_, e.what());
        }
    }

    // ASCII (NFC already) is bound in place, as it outlives the step;
    // anything else takes the database layer's way, which normalises it.
    void bind_text(int position, std::string_view text) {
        if (!ascii_only(text)) {
            one_.bind(position, db::Value(text));
            return;
        }
        const char* bytes = text.data() != nullptr ? text.data() : "";
        const int rc = sqlite3_bind_text64(one_.handle(), position, bytes, text.size(), SQLITE_STATIC, SQLITE_UTF8);
        if (rc != SQLITE_OK) {
            throw db::DbError(sqlite3_errstr(rc), rc);
        }
    }

    sqlite3* connection_;
    std::span<const NewProduct> products_;
    db::Statement one_;
    Batch batch_;
    InsertOutcome outcome_;
};

} // namespace

void require_transaction(sqlite3* connection, const std::string& error) {
    if (sqlite3_get_autocommit(connection) != 0) {
        throw db::DbError(error);
    }
}

InsertOutcome insert_products(sqlite3* connection, std::span<const NewProduct> products) {
    return Inserter(connection, products).run();
}

} // namespace tallyrook::core::import_manager::detail
