#include "documents/import_insert.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include <sqlite3.h>

#include "documents/import_text.h"
#include "storage/db_manager.h"
#include "storage/text.h"

namespace tallyrook::core::import_manager::detail {

namespace {

// Products per set-based statement: large enough that a statement's own cost
// vanishes, small enough that one failing row costs little to redo.
constexpr std::size_t BATCH = 4096;

const char* const INSERT_ONE = "INSERT INTO products (product_name, category, buying_price, selling_price, quantity) "
                               "VALUES (?, ?, ?, ?, ?)";

// The rows of one batch as a table SQLite can read, so that the whole batch
// goes in with one INSERT ... SELECT: an eponymous virtual table over the
// products in memory, registered on the import's own connection only.
const char* const MODULE_NAME = "tallyrook_import_rows";
const char* const INSERT_BATCH =
    "INSERT INTO products (product_name, category, buying_price, selling_price, quantity) "
    "SELECT product_name, category, buying_price, selling_price, quantity FROM tallyrook_import_rows";

// The texts as they are stored: ASCII as given (it is NFC already), anything
// else normalised once into `held`.
struct Batch {
    std::span<const NewProduct> products;
    std::vector<std::string_view> names;
    std::vector<std::string_view> categories;
    std::vector<std::string> held;

    void set(std::span<const NewProduct> batch) {
        products = batch;
        names.clear();
        categories.clear();
        held.clear();
        // Views into `held` must not move while it grows.
        std::size_t non_ascii = 0;
        for (const NewProduct& p : batch) {
            non_ascii += (ascii_only(p.product_name) ? 0 : 1) + (ascii_only(p.category) ? 0 : 1);
        }
        held.reserve(non_ascii);
        const auto stored = [&](std::string_view text) -> std::string_view {
            if (ascii_only(text)) {
                return text;
            }
            held.push_back(text::nfc(text));
            return held.back();
        };
        for (const NewProduct& p : batch) {
            names.push_back(stored(p.product_name));
            categories.push_back(stored(p.category));
        }
    }
};

struct Cursor : sqlite3_vtab_cursor {
    const Batch* batch = nullptr;
    std::size_t row = 0;
};

struct Table : sqlite3_vtab {
    const Batch* batch = nullptr;
};

int table_connect(sqlite3* connection, void* aux, int, const char* const*, sqlite3_vtab** out, char**) {
    const int rc = sqlite3_declare_vtab(
        connection, "CREATE TABLE x(product_name, category, buying_price, selling_price, quantity)");
    if (rc != SQLITE_OK) {
        return rc;
    }
    auto* table = new (std::nothrow) Table();
    if (table == nullptr) {
        return SQLITE_NOMEM;
    }
    table->batch = static_cast<const Batch*>(aux);
    *out = table;
    return SQLITE_OK;
}

int table_disconnect(sqlite3_vtab* table) {
    delete static_cast<Table*>(table);
    return SQLITE_OK;
}

int table_best_index(sqlite3_vtab* table, sqlite3_index_info* info) {
    const auto rows = static_cast<double>(static_cast<Table*>(table)->batch->products.size());
    info->estimatedCost = rows;
    info->estimatedRows = static_cast<sqlite3_int64>(rows);
    return SQLITE_OK;
}

int cursor_open(sqlite3_vtab* table, sqlite3_vtab_cursor** out) {
    auto* cursor = new (std::nothrow) Cursor();
    if (cursor == nullptr) {
        return SQLITE_NOMEM;
    }
    cursor->batch = static_cast<Table*>(table)->batch;
    *out = cursor;
    return SQLITE_OK;
}

int cursor_close(sqlite3_vtab_cursor* cursor) {
    delete static_cast<Cursor*>(cursor);
    return SQLITE_OK;
}

int cursor_filter(sqlite3_vtab_cursor* cursor, int, const char*, int, sqlite3_value**) {
    static_cast<Cursor*>(cursor)->row = 0;
    return SQLITE_OK;
}

int cursor_next(sqlite3_vtab_cursor* cursor) {
    ++static_cast<Cursor*>(cursor)->row;
    return SQLITE_OK;
}

int cursor_eof(sqlite3_vtab_cursor* cursor) {
    const auto* c = static_cast<Cursor*>(cursor);
    return c->row >= c->batch->products.size() ? 1 : 0;
}

void result_text(sqlite3_context* context, std::string_view text) {
    // A null pointer would give NULL, not an empty text.
    sqlite3_result_text64(context, text.data() != nullptr ? text.data() : "", text.size(), SQLITE_STATIC,
                          SQLITE_UTF8);
}

int cursor_column(sqlite3_vtab_cursor* cursor, sqlite3_context* context, int column) {
    const auto* c = static_cast<Cursor*>(cursor);
    const NewProduct& product = c->batch->products[c->row];
    switch (column) {
    case 0:
        result_text(context, c->batch->names[c->row]);
        break;
    case 1:
        if (product.category.empty()) {
            sqlite3_result_null(context);
        } else {
            result_text(context, c->batch->categories[c->row]);
        }
        break;
    case 2:
        sqlite3_result_double(context, product.buying_price);
        break;
    case 3:
        sqlite3_result_double(context, product.selling_price);
        break;
    default:
        sqlite3_result_int64(context, product.quantity);
        break;
    }
    return SQLITE_OK;
}

int cursor_rowid(sqlite3_vtab_cursor* cursor, sqlite3_int64* rowid) {
    *rowid = static_cast<sqlite3_int64>(static_cast<Cursor*>(cursor)->row);
    return SQLITE_OK;
}

sqlite3_module rows_module() {
    sqlite3_module module{};
    // No xCreate: the table exists only under the module's own name.
    module.xConnect = table_connect;
    module.xBestIndex = table_best_index;
    module.xDisconnect = table_disconnect;
    module.xOpen = cursor_open;
    module.xClose = cursor_close;
    module.xFilter = cursor_filter;
    module.xNext = cursor_next;
    module.xEof = cursor_eof;
    module.xColumn = cursor_column;
    module.xRowid = cursor_rowid;
    return module;
}

const sqlite3_module ROWS_MODULE = rows_module();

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

// The module is known to the connection only while the inserter that owns
// its rows lives.
class ModuleRegistration {
public:
    ModuleRegistration(sqlite3* connection, Batch* batch) : connection_(connection) {
        const int rc = sqlite3_create_module_v2(connection, MODULE_NAME, &ROWS_MODULE, batch, nullptr);
        if (rc != SQLITE_OK) {
            throw db::DbError(sqlite3_errmsg(connection), rc);
        }
    }
    ~ModuleRegistration() { sqlite3_create_module_v2(connection_, MODULE_NAME, nullptr, nullptr, nullptr); }
    ModuleRegistration(const ModuleRegistration&) = delete;
    ModuleRegistration& operator=(const ModuleRegistration&) = delete;

private:
    sqlite3* connection_;
};

class Inserter {
public:
    Inserter(sqlite3* connection, std::span<const NewProduct> products)
        : connection_(connection), products_(products), one_(connection, INSERT_ONE) {
        outcome_.ids.assign(products.size(), 0);
    }

    InsertOutcome run() {
        // Declared before the statement, so the statement goes first.
        std::optional<ModuleRegistration> registration;
        std::optional<db::Statement> batch_statement;
        if (products_.size() > 1 && !has_triggers(connection_)) {
            registration.emplace(connection_, &batch_);
            batch_statement.emplace(connection_, INSERT_BATCH);
        }
        for (std::size_t first = 0; first < products_.size(); first += BATCH) {
            const std::size_t count = std::min(BATCH, products_.size() - first);
            if (!batch_statement || !insert_batch(*batch_statement, first, count)) {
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
    bool insert_batch(db::Statement& statement, std::size_t first, std::size_t count) {
        const long long floor = id_floor(connection_);
        batch_.set(products_.subspan(first, count));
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
