/*
 * Collects the figures, low-stock products and recent sales of the Dashboard, and words the date
 * of the last backup. The readers at the top take an open connection and let exceptions pass. The
 * public functions open the connection, call a reader or run their own query, and turn a failure
 * into a log line and an empty result. db_read_dashboard runs three readers on one connection and
 * catches each one's failure separately, so one broken part does not blank the others.
 */
#include "records/dashboard_queries.h"

#include <exception>
#include <optional>

#include "documents/backup_manager.h"
#include "records/invoice_void.h"
#include "records/reports_sql.h"
#include "storage/applog.h"
#include "storage/config.h"
#include "storage/db_manager.h"
#include "storage/text.h"
#include "storage/time_utils.h"

namespace tallyrook::core::dashboard_queries {

namespace {

const std::string LOGGER = "records.dashboard_queries";

// The names the failures are logged under, which are the public functions'.
constexpr const char* STATS = "db_get_dashboard_stats";
constexpr const char* LOW_STOCK = "db_get_low_stock_items";
constexpr const char* RECENT = "db_get_recent_sales";

void log_failure(const char* function, const std::exception& e) {
    applog::error(LOGGER, std::string("[Dashboard] ERROR in ") + function + ": " + e.what());
}

// On the slower path, 1000 invoices of which 12 are voided give 988.
long long active_invoice_count(db::DatabaseManager& db) {
    // Kept by triggers as invoices are written; a file where that count could
    // not be set up is counted from its rows.
    if (db.fetch_one("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'invoice_counts'")) {
        // The inner SELECT is null when the table has no line for the status, and COALESCE turns
        // that into 0. The outer SELECT always returns one row, so the result can be read without
        // testing for it.
        return db
            .fetch_one("SELECT COALESCE((SELECT n FROM invoice_counts WHERE status = ?), 0)",
                       {std::string(invoice_void::ACTIVE)})
            ->integer(0);
    }
    // Every invoice is active or voided: the whole count, which SQLite reads
    // from the table's pages without visiting rows, less the few voided.
    return db.fetch_one("SELECT COUNT(*) FROM invoices")->integer(0) -
           db.fetch_one("SELECT COUNT(*) FROM invoices WHERE status = ?", {std::string(invoice_void::VOIDED)})
               ->integer(0);
}

DashboardStats read_stats(db::DatabaseManager& db, long long threshold) {
    // The day starts at local midnight, expressed in UTC: for a clock at UTC+6 the bound is 18:00
    // UTC of the day before.
    const std::string today = time_utils::local_midnight_utc();
    DashboardStats stats;
    // The Dashboard is the first page of the program: on a large shop these
    // four figures are most of its start, so each is read the cheapest way.
    // The active products are counted from the product list's index and
    // the low ones from the low-stock index: two small reads in place of
    // one pass over every product row.
    stats.total_products = db.fetch_one("SELECT COUNT(*) FROM products WHERE is_archived = 0")->integer(0);
    // The threshold itself counts as low, so with 5 a product holding exactly 5 is included.
    // read_low_stock_page uses the same condition, which keeps this count in step with the list; a
    // product with a null quantity meets neither.
    stats.low_stock_count =
        db.fetch_one("SELECT COUNT(*) FROM products WHERE is_archived = 0 AND quantity <= ?", {threshold})->integer(0);
    stats.total_invoices = active_invoice_count(db);
    // The reports' own statement for the revenue since a bound.
    stats.sales_today = db.fetch_one(reports_sql::sales_line_sum("total_price", {.since = true, .until = false}),
                                     db::Params(db::Params::Named{{"since", today}}))
                            ->real(0);
    return stats;
}

// Pages by the last entry seen instead of by an offset, so stock changes among earlier rows do not
// shift the next page. Of that entry only the quantity and id are used.
std::vector<LowStockItem> read_low_stock_page(db::DatabaseManager& db, long long threshold,
                                              const std::optional<LowStockItem>& after, long long limit) {
    const std::string select = "SELECT id, product_name, category, quantity FROM products "
                               "WHERE is_archived = 0 AND quantity <= ?";
    const std::string order = " ORDER BY quantity ASC, id ASC LIMIT ?";
    // The condition must mirror the sort order. After an entry with quantity 2 and id 14 come the
    // rows with quantity 2 and an id above 14, then those with a larger quantity; the quantity is
    // therefore bound twice.
    const auto rows = after ? db.fetch_all(select + " AND (quantity > ? OR (quantity = ? AND id > ?))" + order,
                                           {threshold, after->quantity, after->quantity, after->id, limit})
                            : db.fetch_all(select + order, {threshold, limit});
    std::vector<LowStockItem> list;
    list.reserve(rows.size());
    for (const db::Row& row : rows) {
        // Columns are read by position, so these indexes must follow the order of the SELECT
        // above.
        list.push_back({row.integer(0), row.opt_text(1).value_or(""), row.opt_text(2), row.opt_integer(3).value_or(0)});
    }
    return list;
}

std::vector<RecentSaleLine> read_recent_sales(db::DatabaseManager& db, long long limit) {
    // The left join keeps a sale whose product row is missing, with its name and category absent.
    // The limit counts sale lines, not invoices, so one invoice with three lines can take three
    // places.
    const auto rows =
        db.fetch_all("SELECT s.id, s.invoice_id, p.product_name, p.category, s.quantity_sold, s.total_price, s.sold_at "
                     "FROM sales s LEFT JOIN products p ON p.id = s.product_id WHERE " +
                         invoice_void::SALE_NOT_VOIDED_SQL("s") + " ORDER BY s.sold_at DESC, s.id DESC LIMIT ?",
                     {limit});
    std::vector<RecentSaleLine> list;
    list.reserve(rows.size());
    for (const db::Row& row : rows) {
        list.push_back({row.integer("id"), row.opt_integer("invoice_id"), row.opt_text("product_name"),
                        row.opt_text("category"), row.opt_integer("quantity_sold").value_or(0),
                        row.opt_real("total_price"), row.opt_text("sold_at")});
    }
    return list;
}

} // namespace

DashboardStats db_get_dashboard_stats() {
    try {
        const long long threshold = config::get_low_stock_threshold();
        db::DatabaseManager db;
        return read_stats(db, threshold);
    } catch (const std::exception& e) {
        log_failure(STATS, e);
        return {};
    }
}

std::vector<LowStockItem> db_get_low_stock_items(std::optional<long long> threshold) {
    try {
        // An explicit 0 is a real threshold and lists products at zero or below; only an absent
        // value falls back to the setting.
        const long long level = threshold ? *threshold : config::get_low_stock_threshold();
        db::DatabaseManager db;
        const auto rows = db.fetch_all("SELECT id, product_name, category, quantity FROM products "
                                       "WHERE is_archived = 0 AND quantity <= ? ORDER BY quantity ASC, id ASC",
                                       {level});
        std::vector<LowStockItem> list;
        list.reserve(rows.size());
        for (const db::Row& row : rows) {
            list.push_back({row.integer("id"), row.opt_text("product_name").value_or(""), row.opt_text("category"),
                            row.opt_integer("quantity").value_or(0)});
        }
        return list;
    } catch (const std::exception& e) {
        log_failure(LOW_STOCK, e);
        return {};
    }
}

std::vector<LowStockItem> db_get_low_stock_page(long long threshold, const std::optional<LowStockItem>& after,
                                                long long limit) {
    try {
        db::DatabaseManager db;
        return read_low_stock_page(db, threshold, after, limit);
    } catch (const std::exception& e) {
        // Logged under the name of the full low-stock list, not under this function's own.
        log_failure(LOW_STOCK, e);
        return {};
    }
}

std::vector<RecentSaleLine> db_get_recent_sales(long long limit) {
    try {
        db::DatabaseManager db;
        return read_recent_sales(db, limit);
    } catch (const std::exception& e) {
        log_failure(RECENT, e);
        return {};
    }
}

DashboardReading db_read_dashboard(long long low_stock_limit, long long recent_limit) {
    DashboardReading reading;
    // Read once, so the low-stock count, the low-stock list and the value handed back all rest on
    // the same threshold.
    reading.low_stock_threshold = config::get_low_stock_threshold();
    // Every connection parses the schema again with its first statement, and
    // this is read while the program starts: one connection serves all three
    // parts. Each part still fails alone.
    std::optional<db::DatabaseManager> db;
    try {
        // The optional lets the connection be opened inside this try block and still live on for
        // the three parts below.
        db.emplace();
    } catch (const std::exception& e) {
        // Without a connection all three parts fail, so each gets its own log line. The reading
        // returned still carries the threshold.
        for (const char* function : {STATS, LOW_STOCK, RECENT}) {
            log_failure(function, e);
        }
        return reading;
    }
    try {
        reading.stats = read_stats(*db, reading.low_stock_threshold);
    } catch (const std::exception& e) {
        log_failure(STATS, e);
    }
    try {
        // An absent starting entry asks for the first page; db_get_low_stock_page can continue
        // from its last entry.
        reading.low_stock = read_low_stock_page(*db, reading.low_stock_threshold, std::nullopt, low_stock_limit);
    } catch (const std::exception& e) {
        log_failure(LOW_STOCK, e);
    }
    try {
        reading.recent = read_recent_sales(*db, recent_limit);
    } catch (const std::exception& e) {
        log_failure(RECENT, e);
    }
    return reading;
}

// Turns "YYYY-03-07 18:20:00" into "March 07, YYYY". Only the first ten characters after trimming
// matter, so a time behind them is ignored.
std::optional<std::string> long_date_label(std::string_view created) {
    static const char* const MONTHS[] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};
    const std::string trimmed = text::trim(created);
    if (trimmed.size() < 10) {
        return std::nullopt;
    }
    const std::string_view day = std::string_view(trimmed).substr(0, 10);
    for (std::size_t i = 0; i < day.size(); ++i) {
        // Positions 4 and 7 must hold dashes and the other eight ASCII digits, which also means
        // std::stoi below cannot fail.
        const bool dash = i == 4 || i == 7;
        if (dash ? day[i] != '-' : (day[i] < '0' || day[i] > '9')) {
            return std::nullopt;
        }
    }
    const auto number = [&](std::size_t from, std::size_t length) {
        return std::stoi(std::string(day.substr(from, length)));
    };
    const time_utils::LocalDate date{number(0, 4), number(5, 2), number(8, 2)};
    // Digits alone would let month 13 or day 30 of February through. This must come before the
    // month is used as an index, since month 00 would read ahead of the table.
    if (!time_utils::is_valid_date(date)) {
        return std::nullopt;
    }
    // The day and year are cut from the text rather than printed from the numbers, which keeps the
    // leading zero in "07".
    return std::string(MONTHS[date.month - 1]) + " " + std::string(day.substr(8, 2)) + ", " +
           std::string(day.substr(0, 4));
}

std::string get_last_backup_label() {
    try {
        const std::vector<backup::BackupEntry> backups = backup::get_backup_list();
        if (backups.empty()) {
            return NO_BACKUPS;
        }
        // The label comes from the first entry of the list as it is returned. A date that cannot
        // be read gives the same label as having no backups.
        return long_date_label(backups.front().date_created).value_or(NO_BACKUPS);
    } catch (const std::exception&) {
        return NO_BACKUPS;
    }
}

} // namespace tallyrook::core::dashboard_queries
