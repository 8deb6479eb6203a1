#include "records/reports_db.h"

#include <algorithm>
#include <chrono>
#include <charconv>
#include <cstdint>
#include <limits>
#include <new>
#include <unordered_map>

#include <sqlite3.h>

#include "records/reports_sql.h"
#include "storage/applog.h"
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

// One product's items of a period. SUM skips nulls and is null over nothing
// but nulls, which the rankings order last and show as 0; the flags keep that.
struct ProductTotals {
    long long product_id = 0;
    long long units = 0;
    double revenue = 0.0;
    double cost = 0.0;
    bool has_units = false;
    bool has_revenue = false;
    bool has_cost = false;

    double profit() const { return has_revenue && has_cost ? revenue - cost : 0.0; }
};

// Runs `work` on the database's errors as fetch_all does: the failing
// statement is logged and the error goes on to the caller.
template <typename Work> auto logged(std::string_view sql, const db::Params& params, Work work) {
    try {
        return work();
    } catch (const db::DbError& e) {
        applog::error("database.db_manager", std::string("[DB] fetch_all failed: ") + e.what() + "\n     SQL : " +
                                                 std::string(sql) + "\n     Params: " + db::to_string(params));
        throw;
    }
}

// The sums per product of the items the aggregate is handed. Product ids are
// row ids, so the sums sit in a table indexed by id, sized once for the
// highest id (no look-up per row, no growth while the rows stream by). An id
// above it has no product row and drops out here, as the join would drop it;
// a negative one goes through the map.
class ProductSums {
public:
    explicit ProductSums(long long max_id)
        : by_id_(max_id >= 0 ? static_cast<std::size_t>(max_id) + 1 : 0), flags_by_id_(by_id_.size(), 0) {}

    // False when the units overflow, where SUM fails the statement.
    bool add(sqlite3_value** args) {
        // A null product id joins no product row.
        if (sqlite3_value_type(args[0]) == SQLITE_NULL) {
            return true;
        }
        const long long id = sqlite3_value_int64(args[0]);
        if (id >= 0 && static_cast<unsigned long long>(id) >= by_id_.size()) {
            return true;
        }
        Sums& t = id >= 0 ? by_id_[static_cast<std::size_t>(id)] : other_ids_[id];
        // The flags live apart, in a table small enough to stay in cache.
        std::uint8_t& flags = id >= 0 ? flags_by_id_[static_cast<std::size_t>(id)] : other_flags_[id];
        if ((flags & SEEN) == 0) {
            flags |= SEEN;
            ++distinct_;
        }
        const bool has_quantity = sqlite3_value_type(args[1]) != SQLITE_NULL;
        const long long quantity = sqlite3_value_int64(args[1]);
        if (has_quantity) {
            if (__builtin_add_overflow(t.units, quantity, &t.units)) {
                return false;
            }
            flags |= HAS_UNITS;
        }
        if (sqlite3_value_type(args[2]) != SQLITE_NULL) {
            t.revenue += sqlite3_value_double(args[2]);
            flags |= HAS_REVENUE;
        }
        if (has_quantity && sqlite3_value_type(args[3]) != SQLITE_NULL) {
            t.cost += sqlite3_value_double(args[1]) * sqlite3_value_double(args[3]);
            flags |= HAS_COST;
        }
        return true;
    }

    std::vector<ProductTotals> totals() const {
        std::vector<ProductTotals> list;
        list.reserve(distinct_);
        const auto add = [&list](long long id, const Sums& t, std::uint8_t flags) {
            list.push_back({id, t.units, t.revenue, t.cost, (flags & HAS_UNITS) != 0, (flags & HAS_REVENUE) != 0,
                            (flags & HAS_COST) != 0});
        };
        for (const auto& [id, t] : other_ids_) {
            add(id, t, other_flags_.at(id));
        }
        for (std::size_t index = 0; index < by_id_.size(); ++index) {
            if ((flags_by_id_[index] & SEEN) != 0) {
                add(static_cast<long long>(index), by_id_[index], flags_by_id_[index]);
            }
        }
        return list;
    }

private:
    static constexpr std::uint8_t SEEN = 1;
    static constexpr std::uint8_t HAS_UNITS = 2;
    static constexpr std::uint8_t HAS_REVENUE = 4;
    static constexpr std::uint8_t HAS_COST = 8;

    struct Sums {
        long long units = 0;
        double revenue = 0.0;
        double cost = 0.0;
    };

    std::vector<Sums> by_id_;
    std::vector<std::uint8_t> flags_by_id_;
    std::unordered_map<long long, Sums> other_ids_;
    std::unordered_map<long long, std::uint8_t> other_flags_;
    std::size_t distinct_ = 0;
};

void product_sums_step(sqlite3_context* context, int /*count*/, sqlite3_value** args) {
    try {
        if (!static_cast<ProductSums*>(sqlite3_user_data(context))->add(args)) {
            sqlite3_result_error(context, "integer overflow", -1);
        }
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(context);
    }
}

void product_sums_final(sqlite3_context* context) {
    sqlite3_result_null(context);
}

// The period's items summed per product. SQLite hands every row of the
// window to the aggregate inside its own loop: returning tens of thousands of
// rows to the caller one by one costs more than the scan itself, and a GROUP
// BY would sort them all first.
std::vector<ProductTotals> product_totals(db::DatabaseManager& db, const Bounds& bounds) {
    const std::string sql = reports_sql::period_item_sums(bounds.shape());
    const db::Params params = bounds.params();
    const auto max_row = db.fetch_one(reports_sql::max_product_id());
    ProductSums sums(max_row ? max_row->opt_integer(0).value_or(-1) : -1);
    sqlite3* const connection = db.connection();
    if (sqlite3_create_function_v2(connection, reports_sql::PRODUCT_SUMS_FUNCTION, 4, SQLITE_UTF8 | SQLITE_DIRECTONLY,
                                   &sums, nullptr, product_sums_step, product_sums_final, nullptr) != SQLITE_OK) {
        throw db::DbError(sqlite3_errmsg(connection));
    }
    // The aggregate points at `sums`, which dies with this call.
    struct Unregister {
        sqlite3* connection;
        ~Unregister() {
            sqlite3_create_function_v2(connection, reports_sql::PRODUCT_SUMS_FUNCTION, 4, SQLITE_UTF8, nullptr, nullptr,
                                       nullptr, nullptr, nullptr);
        }
    } unregister{connection};
    logged(sql, params, [&] {
        db::Statement statement(connection, sql);
        statement.bind(params);
        while (statement.step()) {
        }
        return 0;
    });
    return sums.totals();
}

struct ProductLabel {
    std::optional<std::string> name;
    std::optional<std::string> category;
};

// The first `limit` products by `better` (all of them when `limit` is
// negative) whose product row still exists, with its current name and
// category. Only as many groups are put in order as the look-ups reach.
template <typename Better>
std::vector<std::pair<const ProductTotals*, ProductLabel>>
ranked(db::DatabaseManager& db, std::vector<ProductTotals>& totals, long long limit, Better better) {
    const std::size_t wanted = limit < 0 ? std::numeric_limits<std::size_t>::max() : static_cast<std::size_t>(limit);
    std::vector<std::pair<const ProductTotals*, ProductLabel>> winners;
    if (wanted == 0 || totals.empty()) {
        return winners;
    }
    const std::string sql = reports_sql::product_label();
    return logged(sql, db::Params{}, [&] {
        db::Statement lookup(db.connection(), sql);
        std::size_t sorted = 0;
        for (std::size_t next = 0; next < totals.size() && winners.size() < wanted; ++next) {
            if (next == sorted) {
                // Room for a few deleted products before sorting again.
                const std::size_t more = std::min(wanted - winners.size(), totals.size()) + 8;
                const auto end = totals.begin() + static_cast<std::ptrdiff_t>(std::min(totals.size(), sorted + more));
                std::partial_sort(totals.begin() + static_cast<std::ptrdiff_t>(sorted), end, totals.end(), better);
                sorted = static_cast<std::size_t>(end - totals.begin());
            }
            lookup.reset();
            lookup.bind(1, totals[next].product_id);
            if (!lookup.step()) {
                continue;
            }
            const db::Row row = lookup.row();
            winners.push_back({&totals[next], {row.opt_text("product_name"), row.opt_text("category")}});
        }
        return winners;
    });
}

// Highest first, nulls last, ties by product id.
bool more_units(const ProductTotals& a, const ProductTotals& b) {
    if (a.has_units != b.has_units) {
        return a.has_units;
    }
    if (a.units != b.units) {
        return a.units > b.units;
    }
    return a.product_id < b.product_id;
}

bool more_revenue(const ProductTotals& a, const ProductTotals& b) {
    if (a.has_revenue != b.has_revenue) {
        return a.has_revenue;
    }
    if (a.revenue != b.revenue) {
        return a.revenue > b.revenue;
    }
    return a.product_id < b.product_id;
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
    std::vector<ProductTotals> totals = product_totals(db, bounds);
    std::vector<BestSeller> list;
    for (const auto& [t, label] : ranked(db, totals, limit, more_units)) {
        list.push_back({label.name.value_or(""), t->units});
    }
    return list;
}

std::vector<TopRevenue> get_top_revenue_products(const std::optional<std::string>& since,
                                                 const std::optional<std::string>& until, long long limit) {
    const Bounds bounds(since, until);
    db::DatabaseManager db;
    std::vector<ProductTotals> totals = product_totals(db, bounds);
    std::vector<TopRevenue> list;
    for (const auto& [t, label] : ranked(db, totals, limit, more_revenue)) {
        list.push_back({label.name.value_or(""), t->revenue});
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
    std::vector<ProductTotals> totals = product_totals(db, bounds);
    std::vector<BestSellerFull> list;
    for (const auto& [t, label] : ranked(db, totals, limit, more_units)) {
        list.push_back({label.name.value_or(""), category_or_dash(label.category), t->units, t->revenue, t->profit()});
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
