#include "records/reports_db.h"

#include <chrono>
#include <charconv>

#include "records/reports_sql.h"
#include "storage/clock.h"
#include "storage/config.h"
#include "storage/db_manager.h"
#include "storage/time_utils.h"

namespace tallyrook::core::reports_db {

namespace {

const char* const WALK_IN_CUSTOMER = "Walk-in Customer";
const char* const NO_CATEGORY = "\u2014";

// A period's bounds as the queries bind them: empty text restricts nothing.
struct Bounds {
    std::optional<std::string> since;
    std::optional<std::string> until;

    Bounds(const std::optional<std::string>& s, const std::optional<std::string>& u) {
        if (s && !s->empty()) {
            since = s;
        }
        if (u && !u->empty()) {
            until = u;
        }
    }

    reports_sql::Shape shape() const { return {since.has_value(), until.has_value()}; }

    db::Params params(db::Params::Named extra = {}) const {
        if (since) {
            extra.emplace("since", *since);
        }
        if (until) {
            extra.emplace("until", *until);
        }
        return db::Params(std::move(extra));
    }
};

double round_half_even_2(double value) {
    // Two decimals of the exact binary value, ties to even (printf's rule), as
    // the margin is shown.
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    double rounded = 0.0;
    std::from_chars(buffer, written.ptr, rounded);
    return rounded;
}

double real_of(const std::optional<db::Row>& row, const char* column) {
    return row ? row->opt_real(column).value_or(0.0) : 0.0;
}

long long integer_of(const std::optional<db::Row>& row, const char* column) {
    return row ? row->opt_integer(column).value_or(0) : 0;
}

std::string category_or_dash(const std::optional<std::string>& category) {
    return category && !category->empty() ? *category : std::string(NO_CATEGORY);
}

long long threshold_or_settings(std::optional<long long> threshold) {
    return threshold ? *threshold : config::get_low_stock_threshold();
}

std::optional<db::Row> sales_line_sum(const std::optional<std::string>& since, std::string_view column) {
    const Bounds bounds(since, std::nullopt);
    db::DatabaseManager db;
    return db.fetch_one(reports_sql::sales_line_sum(column, bounds.shape()), bounds.params());
}

double revenue(const std::optional<std::string>& since) {
    return real_of(sales_line_sum(since, "total_price"), "total");
}

long long products_sold(const std::optional<std::string>& since) {
    return integer_of(sales_line_sum(since, "quantity_sold"), "total");
}

long long invoice_count(const std::optional<std::string>& since) {
    const Bounds bounds(since, std::nullopt);
    db::DatabaseManager db;
    const auto row = db.fetch_one(reports_sql::invoice_count(bounds.shape()), bounds.params());
    return integer_of(row, "n");
}

ProfitStats profit_stats(const std::optional<std::string>& since, const std::optional<std::string>& until) {
    const Bounds bounds(since, until);
    db::DatabaseManager db;
    const auto row = db.fetch_one(reports_sql::profit_totals(bounds.shape()), bounds.params());
    ProfitStats stats;
    stats.revenue = real_of(row, "revenue");
    stats.cogs = real_of(row, "cogs");
    stats.gross_profit = stats.revenue - stats.cogs;
    stats.gross_margin = stats.revenue > 0 ? round_half_even_2(stats.gross_profit / stats.revenue * 100.0) : 0.0;
    return stats;
}

} // namespace

std::string stock_status(long long qty, std::optional<long long> threshold) {
    if (qty <= 0) {
        return OUT_OF_STOCK;
    }
    if (qty <= threshold_or_settings(threshold)) {
        return LOW;
    }
    return OK;
}

std::optional<std::string> since_utc(std::string_view filter_key) {
    if (filter_key == "all") {
        return std::nullopt;
    }
    if (filter_key == "today") {
        // Local midnight, not the UTC date: at UTC+6 today starts at 18:00 UTC
        // of the day before, and sales after local midnight belong to it.
        return time_utils::local_midnight_utc();
    }
    int days = 0;
    if (filter_key == "week") {
        days = 7;
    } else if (filter_key == "month") {
        days = 30;
    } else if (filter_key == "year") {
        days = 365;
    }
    return time_utils::utc_text(clock::now() - std::chrono::hours(24 * days));
}

double get_revenue_today() { return revenue(since_utc("today")); }
double get_revenue_week() { return revenue(since_utc("week")); }
double get_revenue_month() { return revenue(since_utc("month")); }
double get_revenue_all_time() { return revenue(std::nullopt); }
long long get_invoices_today() { return invoice_count(since_utc("today")); }
long long get_invoices_week() { return invoice_count(since_utc("week")); }
long long get_invoices_month() { return invoice_count(since_utc("month")); }
long long get_invoices_all_time() { return invoice_count(std::nullopt); }
long long get_products_sold_today() { return products_sold(since_utc("today")); }
long long get_products_sold_month() { return products_sold(since_utc("month")); }
ProfitStats get_profit_today() { return profit_stats(since_utc("today"), std::nullopt); }
ProfitStats get_profit_month() { return profit_stats(since_utc("month"), std::nullopt); }
ProfitStats get_profit_all_time() { return profit_stats(std::nullopt, std::nullopt); }

long long get_low_stock_count(std::optional<long long> threshold) {
    const long long level = threshold_or_settings(threshold);
    db::DatabaseManager db;
    const auto row =
        db.fetch_one("SELECT COUNT(*) AS n FROM products WHERE is_archived = 0 AND quantity <= ?", {level});
    return integer_of(row, "n");
}

InventoryMetrics get_inventory_metrics() {
    db::DatabaseManager db;
    const auto row = db.fetch_one("SELECT COALESCE(SUM(quantity * buying_price), 0.0) AS cost_value, "
                                  "COALESCE(SUM(quantity * selling_price), 0.0) AS potential_value "
                                  "FROM products WHERE is_archived = 0");
    InventoryMetrics metrics;
    metrics.cost_value = real_of(row, "cost_value");
    metrics.potential_value = real_of(row, "potential_value");
    metrics.potential_profit = metrics.potential_value - metrics.cost_value;
    return metrics;
}

std::vector<BestSeller> get_best_selling_products(const std::optional<std::string>& since,
                                                  const std::optional<std::string>& until, long long limit) {
    const Bounds bounds(since, until);
    db::DatabaseManager db;
    const auto rows = db.fetch_all(reports_sql::best_selling(bounds.shape()), bounds.params({{"limit", limit}}));
    std::vector<BestSeller> list;
    list.reserve(rows.size());
    for (const db::Row& row : rows) {
        list.push_back({row.opt_text("product_name").value_or(""), row.opt_integer("qty_sold").value_or(0)});
    }
    return list;
}

std::vector<TopRevenue> get_top_revenue_products(const std::optional<std::string>& since,
                                                 const std::optional<std::string>& until, long long limit) {
    const Bounds bounds(since, until);
    db::DatabaseManager db;
    const auto rows = db.fetch_all(reports_sql::top_revenue(bounds.shape()), bounds.params({{"limit", limit}}));
    std::vector<TopRevenue> list;
    list.reserve(rows.size());
    for (const db::Row& row : rows) {
        list.push_back({row.opt_text("product_name").value_or(""), row.opt_real("revenue").value_or(0.0)});
    }
    return list;
}

std::vector<LowStock> get_low_stock_products(std::optional<long long> threshold) {
    const long long level = threshold_or_settings(threshold);
    db::DatabaseManager db;
    // BINARY collation: capitals sort before small letters.
    const auto rows = db.fetch_all("SELECT product_name, quantity FROM products "
                                   "WHERE is_archived = 0 AND quantity <= ? "
                                   "ORDER BY quantity ASC, product_name COLLATE BINARY ASC",
                                   {level});
    std::vector<LowStock> list;
    list.reserve(rows.size());
    for (const db::Row& row : rows) {
        list.push_back({row.opt_text("product_name").value_or(""), row.opt_integer("quantity").value_or(0)});
    }
    return list;
}

std::vector<RecentSale> get_recent_sales(const std::optional<std::string>& since,
                                         const std::optional<std::string>& until, long long limit) {
    const Bounds bounds(since, until);
    db::DatabaseManager db;
    const auto rows = db.fetch_all(reports_sql::recent_sales(bounds.shape()), bounds.params({{"limit", limit}}));
    std::vector<RecentSale> list;
    list.reserve(rows.size());
    for (const db::Row& row : rows) {
        std::string customer = row.opt_text("customer_name").value_or("");
        list.push_back({row.opt_text("invoice_number").value_or(""),
                        customer.empty() ? std::string(WALK_IN_CUSTOMER) : customer,
                        row.opt_text("created_at").value_or(""), row.opt_real("total_amount").value_or(0.0)});
    }
    return list;
}

std::vector<LowStockFull> get_low_stock_full(std::optional<long long> threshold) {
    const long long level = threshold_or_settings(threshold);
    db::DatabaseManager db;
    const auto rows = db.fetch_all("SELECT id, product_name, category, quantity, "
                                   "CASE WHEN quantity <= 0 THEN 'Out of Stock' ELSE 'Low' END AS status "
                                   "FROM products WHERE is_archived = 0 AND quantity <= ? "
                                   "ORDER BY quantity ASC, product_name COLLATE BINARY ASC",
                                   {level});
    std::vector<LowStockFull> list;
    list.reserve(rows.size());
    for (const db::Row& row : rows) {
        list.push_back({row.integer("id"), row.opt_text("product_name").value_or(""),
                        category_or_dash(row.opt_text("category")), row.opt_integer("quantity").value_or(0),
                        row.text("status")});
    }
    return list;
}

std::vector<BestSellerFull> get_best_sellers_full(const std::optional<std::string>& since,
                                                  const std::optional<std::string>& until, long long limit) {
    const Bounds bounds(since, until);
    db::DatabaseManager db;
    const auto rows =
        db.fetch_all(reports_sql::best_sellers_full(bounds.shape()), bounds.params({{"limit", limit}}));
    std::vector<BestSellerFull> list;
    list.reserve(rows.size());
    for (const db::Row& row : rows) {
        list.push_back({row.opt_text("product_name").value_or(""), category_or_dash(row.opt_text("category")),
                        row.opt_integer("units_sold").value_or(0), row.opt_real("revenue").value_or(0.0),
                        row.opt_real("profit").value_or(0.0)});
    }
    return list;
}

FullReport get_full_report(std::string_view filter_key, const std::optional<std::string>& custom_since,
                           const std::optional<std::string>& custom_until) {
    std::optional<std::string> since;
    std::optional<std::string> until;
    if (filter_key == "custom") {
        since = custom_since;
        until = custom_until;
    } else {
        since = since_utc(filter_key);
    }

    FullReport report;
    report.profit_today = get_profit_today().gross_profit;
    report.profit_month = get_profit_month().gross_profit;
    report.profit_all_time = get_profit_all_time().gross_profit;
    const InventoryMetrics metrics = get_inventory_metrics();
    report.inv_cost = metrics.cost_value;
    report.inv_potential = metrics.potential_value;
    report.inv_profit = metrics.potential_profit;
    report.period_profit = profit_stats(since, until);

    report.revenue_today = get_revenue_today();
    report.revenue_week = get_revenue_week();
    report.revenue_month = get_revenue_month();
    report.revenue_all_time = get_revenue_all_time();
    report.invoices_today = get_invoices_today();
    report.invoices_week = get_invoices_week();
    report.invoices_month = get_invoices_month();
    report.invoices_all_time = get_invoices_all_time();
    report.products_today = get_products_sold_today();
    report.products_month = get_products_sold_month();
    const long long threshold = config::get_low_stock_threshold();
    report.low_stock_count = get_low_stock_count(threshold);
    report.best_sellers = get_best_selling_products(since, until, 10);
    report.top_revenue = get_top_revenue_products(since, until, 10);
    report.recent_sales = get_recent_sales(since, until, 50);
    report.low_stock = get_low_stock_products(threshold);

    report.filter_key = std::string(filter_key);
    report.filter_since = since;
    report.filter_until = until;
    return report;
}

} // namespace tallyrook::core::reports_db
