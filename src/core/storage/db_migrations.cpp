#include "storage/db_migrations.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <span>
#include <string>

#include <sqlite3.h>

#include "storage/applog.h"

namespace tallyrook::core::db::migrations {

namespace {

const std::string& logger() {
    static const std::string name = "database.db_manager";
    return name;
}

// Columns that earlier releases added one by one. Adding a column that exists
// fails, which is the expected outcome on every start after the first.
constexpr std::array<const char*, 6> ADDED_COLUMNS{
    "ALTER TABLE invoices ADD COLUMN customer_phone TEXT",
    "ALTER TABLE invoices ADD COLUMN customer_address TEXT",
    "ALTER TABLE sales ADD COLUMN invoice_id INTEGER REFERENCES invoices(id)",
    "ALTER TABLE invoices ADD COLUMN customer_id INTEGER REFERENCES customers(id)",
    "ALTER TABLE products ADD COLUMN is_archived INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE invoices ADD COLUMN delivery_charge REAL NOT NULL DEFAULT 0",
};

struct IndexDefinition {
    const char* name;
    const char* sql;
};

constexpr std::array<IndexDefinition, 6> PERFORMANCE_INDEXES{{
    {"idx_sales_sold_at", "CREATE INDEX idx_sales_sold_at ON sales(sold_at)"},
    {"idx_sales_product_id", "CREATE INDEX idx_sales_product_id ON sales(product_id)"},
    {"idx_invoices_created_at", "CREATE INDEX idx_invoices_created_at ON invoices(created_at)"},
    // Covers the per-customer totals, so they never read the invoice rows.
    {"idx_invoices_customer_id",
     "CREATE INDEX idx_invoices_customer_id ON invoices(customer_id, created_at, total_amount)"},
    {"idx_ii_invoice_id", "CREATE INDEX idx_ii_invoice_id ON invoice_items(invoice_id)"},
    {"idx_ii_product_id", "CREATE INDEX idx_ii_product_id ON invoice_items(product_id)"},
}};

// Indexes the report queries read instead of the tables: each holds every
// column its query needs, so a period's figures come from one range of one
// index. Each is made only when its columns exist (an old file gets the
// columns from the steps before, but a step may have failed).
struct ReportIndex {
    const char* name;
    const char* table;
    std::array<const char*, 5> columns; // that must exist (null entries unused)
    const char* sql;
};

constexpr std::array<ReportIndex, 9> REPORT_INDEXES{{
    // Revenue and items sold of a period: the window's lines and their invoice.
    {"rpt_sales_sold_at_cover", "sales", {"sold_at", "invoice_id", "total_price", "quantity_sold", nullptr},
     "CREATE INDEX IF NOT EXISTS rpt_sales_sold_at_cover ON sales(sold_at, invoice_id, total_price, quantity_sold)"},
    // The lines of one (voided) invoice within a period.
    {"rpt_sales_invoice_cover", "sales", {"invoice_id", "sold_at", "total_price", "quantity_sold", nullptr},
     "CREATE INDEX IF NOT EXISTS rpt_sales_invoice_cover ON sales(invoice_id, sold_at, total_price, quantity_sold)"},
    // Active invoices of a period, counted or listed newest first.
    {"rpt_invoices_status_created_at", "invoices", {"status", "created_at", nullptr, nullptr, nullptr},
     "CREATE INDEX IF NOT EXISTS rpt_invoices_status_created_at ON invoices(status, created_at)"},
    // Profit and rankings: the items of an invoice with every summed column.
    {"rpt_ii_invoice_cover", "invoice_items", {"invoice_id", "product_id", "quantity", "subtotal", "unit_cost"},
     "CREATE INDEX IF NOT EXISTS rpt_ii_invoice_cover ON invoice_items(invoice_id, product_id, quantity, subtotal, "
     "unit_cost)"},
    // A customer's figures over its active invoices without reading invoice rows.
    {"rpt_invoices_customer_status", "invoices", {"customer_id", "status", "created_at", "total_amount", nullptr},
     "CREATE INDEX IF NOT EXISTS rpt_invoices_customer_status ON invoices(customer_id, status, created_at, "
     "total_amount)"},
    // Not a report's: the distinct categories (the category clean-up and list
    // the Products page runs each time it opens) found by seeking from one
    // value to the next instead of reading every product.
    {"products_category_archived", "products", {"category", "is_archived", nullptr, nullptr, nullptr},
     "CREATE INDEX IF NOT EXISTS products_category_archived ON products(category, is_archived)"},
    // Not a report's either: the Dashboard's product and low-stock counts and
    // its low-stock list, lowest quantity first, read from one range of a small
    // index instead of every product row, on every start of the program. Only
    // active products are in it, so no query that reads the whole catalogue
    // is tempted to go through it.
    {"products_active_quantity", "products", {"is_archived", "quantity", nullptr, nullptr, nullptr},
     "CREATE INDEX IF NOT EXISTS products_active_quantity ON products(quantity) WHERE is_archived = 0"},
    // The Customers page's list and its search: the ids in the list's order
    // with the searched columns beside them, so a register of 50,000 is
    // listed without sorting it or reading a customer row. The archived flag
    // is not the first column, so no other query of active customers takes
    // this index for a narrow one.
    {"customers_by_name", "customers", {"name", "is_archived", "phone", "email", nullptr},
     "CREATE INDEX IF NOT EXISTS customers_by_name ON customers(name COLLATE NOCASE, id, is_archived, phone, email)"},
    // The Products page's list, newest first, read as ids in that order; the
    // archived flag last for the same reason (the Dashboard's low-stock
    // queries keep their own index).
    {"products_by_created", "products", {"created_at", "is_archived", nullptr, nullptr, nullptr},
     "CREATE INDEX IF NOT EXISTS products_by_created ON products(created_at, id, is_archived)"},
}};

std::set<std::string> index_names(sqlite3* handle) {
    return names_of(handle, "SELECT name FROM sqlite_master WHERE type = 'index'");
}

// Levels up to 6: columns that earlier releases added one by one. Adding a column
// that exists fails, which is the expected outcome on every start after the
// first, so the failure says nothing.
void add_missing_columns(sqlite3* handle, MigrationOutcome&) {
    for (const char* sql : ADDED_COLUMNS) {
        try {
            execute_script(handle, sql);
        } catch (const DbError&) {
            rollback_quietly(handle);
        }
    }
}

// Level 6: unit cost. The back-fill must run only in the start that adds the
// column: later, a cost of 0 is a real cost of 0.
void add_unit_cost(sqlite3* handle, MigrationOutcome&) {
    try {
        Transaction tx(handle);
        bool added = true;
        try {
            execute_script(handle, "ALTER TABLE invoice_items ADD COLUMN unit_cost REAL NOT NULL DEFAULT 0");
        } catch (const DbError&) {
            added = false;
        }
        if (added) {
            execute_script(handle, "UPDATE invoice_items SET unit_cost = COALESCE("
                                   "(SELECT p.buying_price FROM products p WHERE p.id = invoice_items.product_id), 0) "
                                   "WHERE unit_cost = 0");
            tx.commit();
        }
    } catch (const std::exception& e) {
        applog::warning(logger(), std::string("[DB] unit_cost back-fill failed: ") + e.what());
    }
}

// Level 7: unique invoice numbers. Later duplicates get "-{id}" so the unique
// index can be built; the first invoice keeps its number.
void unique_invoice_numbers(sqlite3* handle, MigrationOutcome&) {
    try {
        // With the unique index in place no number repeats. Skipping the
        // update then keeps the start of every process free of a write lock,
        // which another program's long transaction would make it wait for.
        if (index_names(handle).contains("idx_invoices_invoice_number")) {
            return;
        }
        Transaction tx(handle);
        execute_script(handle, "UPDATE invoices SET invoice_number = invoice_number || '-' || id "
                               "WHERE invoice_number IS NOT NULL AND id > ("
                               "SELECT MIN(i2.id) FROM invoices i2 WHERE i2.invoice_number = invoices.invoice_number)");
        execute_script(handle,
                       "CREATE UNIQUE INDEX IF NOT EXISTS idx_invoices_invoice_number ON invoices(invoice_number)");
        tx.commit();
    } catch (const std::exception& e) {
        applog::warning(logger(), std::string("[DB] v7 unique-index migration failed: ") + e.what());
    }
}

// Level 8: performance indexes. Each index is committed on its own, so an
// error keeps the ones already built and the rest follow at the next start.
void performance_indexes(sqlite3* handle, MigrationOutcome&) {
    try {
        const std::set<std::string> existing = index_names(handle);
        int created = 0;
        for (const IndexDefinition& index : PERFORMANCE_INDEXES) {
            if (!existing.contains(index.name)) {
                execute_script(handle, index.sql);
                ++created;
            }
        }
        if (created > 0) {
            execute_script(handle, "ANALYZE");
        }
    } catch (const std::exception& e) {
        rollback_quietly(handle);
        applog::warning(logger(), std::string("[DB] v8 performance-index migration failed: ") + e.what());
    }
}

// Level 10: invoice voiding. The columns are checked rather than attempted, so
// any earlier file (also a restored old backup) gets exactly the ones it lacks.
void invoice_void_columns(sqlite3* handle, MigrationOutcome&) {
    try {
        Transaction tx(handle);
        const std::set<std::string> columns = column_names(handle, "invoices");
        if (!columns.contains("status")) {
            execute_script(handle, "ALTER TABLE invoices ADD COLUMN status TEXT NOT NULL DEFAULT 'ACTIVE' "
                                   "CHECK (status IN ('ACTIVE', 'VOIDED'))");
        }
        if (!columns.contains("voided_at")) {
            execute_script(handle, "ALTER TABLE invoices ADD COLUMN voided_at TEXT");
        }
        if (!columns.contains("void_reason")) {
            execute_script(handle, "ALTER TABLE invoices ADD COLUMN void_reason TEXT");
        }
        execute_script(handle, "CREATE INDEX IF NOT EXISTS idx_invoices_status ON invoices(status)");
        tx.commit();
    } catch (const std::exception& e) {
        applog::error(logger(), std::string("[DB] v10 invoice-void migration failed: ") + e.what());
    }
}

// Runs at every start; creates only what is missing, so an old file (also a
// restored backup) gets the indexes when it is next opened.
void report_indexes(sqlite3* handle, MigrationOutcome&) {
    try {
        const std::set<std::string> existing = index_names(handle);
        std::map<std::string, std::set<std::string>> columns_of;
        std::string created;
        for (const ReportIndex& index : REPORT_INDEXES) {
            if (existing.contains(index.name)) {
                continue;
            }
            auto found = columns_of.find(index.table);
            if (found == columns_of.end()) {
                found = columns_of.emplace(index.table, column_names(handle, index.table)).first;
            }
            const bool complete = std::all_of(index.columns.begin(), index.columns.end(), [&](const char* column) {
                return column == nullptr || found->second.contains(column);
            });
            if (!complete) {
                continue;
            }
            execute_script(handle, index.sql);
            created += (created.empty() ? "" : ", ") + std::string(index.name);
        }
        if (!created.empty()) {
            // The planner must know the new indexes' shape to prefer them;
            // the limit keeps this short on a large file.
            execute_script(handle, "PRAGMA analysis_limit = 400");
            execute_script(handle, "ANALYZE sales; ANALYZE invoices; ANALYZE invoice_items");
            // Like the other index steps, only a failure is worth a record above debug.
            applog::log(logger(), applog::Level::Debug, "[DB] Report indexes created: " + created);
        }
    } catch (const std::exception& e) {
        rollback_quietly(handle);
        applog::warning(logger(), std::string("[DB] report-index migration failed: ") + e.what());
    }
}

// Whether a table kept by triggers is there whole: the table and every one
// of its triggers.
bool has_table_and_triggers(sqlite3* handle, const char* table, std::span<const char* const> triggers) {
    const std::set<std::string> present = names_of(handle, "SELECT name FROM sqlite_master WHERE type = 'trigger'");
    return table_names(handle).contains(table) &&
           std::all_of(triggers.begin(), triggers.end(), [&](const char* name) { return present.contains(name); });
}

// A part left over (a trigger dropped by hand, a half-restored file) is
// dropped with the rest before they are made again, so table and rows agree.
void drop_table_and_triggers(sqlite3* handle, const char* table, std::span<const char* const> triggers) {
    for (const char* name : triggers) {
        execute_script(handle, std::string("DROP TRIGGER IF EXISTS ") + name);
    }
    execute_script(handle, std::string("DROP TABLE IF EXISTS ") + table);
}

// The invoice history's search matches any part of a number, a name or a
// phone. A trigram index over the three (lower-cased, one line each) finds
// the candidates of a search without reading every invoice; triggers keep it
// in step with every writer of this file. Made once, filled from the rows
// already there; a SQLite without FTS5 leaves the search to read the rows.
void invoice_search_index(sqlite3* handle, MigrationOutcome&) {
    try {
        static constexpr const char* TRIGGERS[] = {"invoice_search_insert", "invoice_search_update",
                                                   "invoice_search_delete"};
        if (has_table_and_triggers(handle, "invoice_search", TRIGGERS)) {
            return;
        }
        static constexpr const char* DOC_NEW =
            "lower(coalesce(new.invoice_number, '')) || char(10) || lower(coalesce(new.customer_name, '')) || "
            "char(10) || lower(coalesce(new.customer_phone, ''))";
        Transaction tx(handle, Transaction::Mode::Immediate);
        drop_table_and_triggers(handle, "invoice_search", TRIGGERS);
        execute_script(handle, "CREATE VIRTUAL TABLE invoice_search USING fts5(doc, tokenize = 'trigram', "
                               "detail = 'none')");
        execute_script(handle, std::string("INSERT INTO invoice_search (rowid, doc) SELECT new.id, ") + DOC_NEW +
                                   " FROM invoices AS new");
        // A row that breaks its customer reference is refused at the end of
        // its statement; writing the index for it first would leave the
        // connection holding the write lock after the refusal (SQLite 3.40).
        static constexpr const char* KEEPS_REFERENCE =
            " WHEN new.customer_id IS NULL OR EXISTS (SELECT 1 FROM customers c WHERE c.id = new.customer_id)";
        execute_script(handle, std::string("CREATE TRIGGER invoice_search_insert AFTER INSERT ON invoices") +
                                   KEEPS_REFERENCE +
                                   " BEGIN INSERT INTO invoice_search (rowid, doc) VALUES (new.id, " + DOC_NEW +
                                   "); END");
        execute_script(handle,
                       std::string("CREATE TRIGGER invoice_search_update AFTER UPDATE OF id, invoice_number, "
                                   "customer_name, customer_phone ON invoices" +
                           std::string(KEEPS_REFERENCE) + " BEGIN "
                                   "DELETE FROM invoice_search WHERE rowid = old.id; "
                                   "INSERT INTO invoice_search (rowid, doc) VALUES (new.id, ") +
                           DOC_NEW + "); END");
        execute_script(handle, "CREATE TRIGGER invoice_search_delete AFTER DELETE ON invoices BEGIN "
                               "DELETE FROM invoice_search WHERE rowid = old.id; END");
        tx.commit();
    } catch (const std::exception& e) {
        rollback_quietly(handle);
        applog::warning(logger(), std::string("[DB] invoice search index failed: ") + e.what());
    }
}

// The Dashboard shows how many invoices a shop has made. Counting them reads
// an index of every invoice, the longest part of a large shop's start; a
// count kept per status by triggers, in step with every writer of this file,
// is read at once. Made once, filled from the rows already there.
void invoice_counts(sqlite3* handle, MigrationOutcome&) {
    try {
        static constexpr const char* TRIGGERS[] = {"invoice_counts_insert", "invoice_counts_update",
                                                   "invoice_counts_delete"};
        if (has_table_and_triggers(handle, "invoice_counts", TRIGGERS)) {
            return;
        }
        static constexpr const char* ADD_NEW = "INSERT INTO invoice_counts (status, n) VALUES (new.status, 1) "
                                               "ON CONFLICT (status) DO UPDATE SET n = n + 1";
        static constexpr const char* TAKE_OLD = "UPDATE invoice_counts SET n = n - 1 WHERE status = old.status";
        Transaction tx(handle, Transaction::Mode::Immediate);
        drop_table_and_triggers(handle, "invoice_counts", TRIGGERS);
        execute_script(handle,
                       "CREATE TABLE invoice_counts (status TEXT PRIMARY KEY, n INTEGER NOT NULL) WITHOUT ROWID");
        execute_script(handle,
                       "INSERT INTO invoice_counts (status, n) SELECT status, COUNT(*) FROM invoices GROUP BY status");
        execute_script(handle, std::string("CREATE TRIGGER invoice_counts_insert AFTER INSERT ON invoices BEGIN ") +
                                   ADD_NEW + "; END");
        execute_script(handle, std::string("CREATE TRIGGER invoice_counts_update AFTER UPDATE OF status ON invoices "
                                           "WHEN old.status IS NOT new.status BEGIN ") +
                                   TAKE_OLD + "; " + ADD_NEW + "; END");
        execute_script(handle, std::string("CREATE TRIGGER invoice_counts_delete AFTER DELETE ON invoices BEGIN ") +
                                   TAKE_OLD + "; END");
        tx.commit();
    } catch (const std::exception& e) {
        rollback_quietly(handle);
        applog::warning(logger(), std::string("[DB] invoice counts failed: ") + e.what());
    }
}

// Level 11: stored text in NFC. Runs only below level 11, so a file stamped
// by a later release is left alone.
void nfc_text(sqlite3* handle, MigrationOutcome& outcome) {
    outcome.v11_report = NormalizeReport{};
    try {
        if (user_version(handle) >= SCHEMA_VERSION) {
            return;
        }
        NormalizeReport report;
        {
            Transaction tx(handle);
            report = normalize_stored_text(handle);
            tx.commit();
        }
        outcome.v11_report = std::move(report);
        if (outcome.v11_report.any_changed()) {
            applog::info(logger(), "[DB] v11 NFC normalisation: " + changed_text(outcome.v11_report));
        }
        for (const DuplicateGroup& group : outcome.v11_report.duplicates) {
            applog::warning(logger(),
                            "[DB] v11 NFC: rows now look identical (NOT merged, please review): " + to_string(group));
        }
    } catch (const std::exception& e) {
        outcome.v11_failed = true;
        applog::error(logger(), std::string("[DB] v11 NFC normalisation failed: ") + e.what());
    }
}

struct Step {
    int level; // the schema level whose change the step makes
    void (*run)(sqlite3*, MigrationOutcome&);
};

// Every step runs at every first connection of a process, in this order; each
// creates only what is missing, so a file of any earlier level (also a
// restored old backup) is brought up to date. A failing step is logged and
// retried at the next start; it never stops the others.
constexpr std::array<Step, 9> STEPS{{
    {6, add_missing_columns},
    {6, add_unit_cost},
    {7, unique_invoice_numbers},
    {8, performance_indexes},
    {10, invoice_void_columns},
    // Needs the voiding columns of the step before.
    {10, report_indexes},
    {10, invoice_search_index},
    {10, invoice_counts},
    {11, nfc_text},
}};

static_assert(std::is_sorted(STEPS.begin(), STEPS.end(), [](const Step& a, const Step& b) { return a.level < b.level; }),
              "migration steps run in level order");
static_assert(STEPS.back().level == SCHEMA_VERSION, "the last step brings the file to SCHEMA_VERSION");

} // namespace

MigrationOutcome run_all(sqlite3* handle) {
    MigrationOutcome outcome;
    for (const Step& step : STEPS) {
        step.run(handle, outcome);
    }
    return outcome;
}

int target_version(bool v11_failed) {
    // A failed text normalisation keeps the file below 11 so the next start retries it.
    return v11_failed ? 10 : SCHEMA_VERSION;
}

} // namespace tallyrook::core::db::migrations
