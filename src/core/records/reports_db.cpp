#include "records/reports_db.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <new>
#include <unordered_map>

#include <sqlite3.h>

#include "records/reports_sql.h"
#include "storage/applog.h"
#include "storage/clock.h"
#include "storage/config.h"
#include "storage/currency.h"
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
    // Two decimals as money is rounded, halves to even.
    stats.gross_margin = stats.revenue > 0 ? currency::round_cents(stats.gross_profit / stats.revenue * 100.0) : 0.0;
    return stats;
}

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

// SUM skips nulls and is null over nothing but nulls, which the rankings order
// last and show as 0: the flags keep which sums met a value at all.
constexpr std::uint8_t SEEN = 1;
constexpr std::uint8_t HAS_UNITS = 2;
constexpr std::uint8_t HAS_REVENUE = 4;
constexpr std::uint8_t HAS_COST = 8;

// False when the sum overflows, where SUM fails the statement.
bool add_units(long long& units, sqlite3_value* quantity, std::uint8_t& flags) {
    if (sqlite3_value_type(quantity) == SQLITE_NULL) {
        return true;
    }
    flags |= HAS_UNITS;
    return !__builtin_add_overflow(units, sqlite3_value_int64(quantity), &units);
}

void add_revenue(double& revenue, sqlite3_value* subtotal, std::uint8_t& flags) {
    if (sqlite3_value_type(subtotal) != SQLITE_NULL) {
        revenue += sqlite3_value_double(subtotal);
        flags |= HAS_REVENUE;
    }
}

// What each ranking keeps per product, summed from the item columns its
// aggregate is handed (after the product id, in reports_sql's order): no more
// than it ranks and shows, so the per-product table stays small.
struct UnitSums {
    static constexpr reports_sql::ItemSums KIND = reports_sql::ItemSums::UNITS;
    long long units = 0;

    bool add(sqlite3_value** args, std::uint8_t& flags) { return add_units(units, args[1], flags); }
};

struct RevenueSums {
    static constexpr reports_sql::ItemSums KIND = reports_sql::ItemSums::REVENUE;
    double revenue = 0.0;

    bool add(sqlite3_value** args, std::uint8_t& flags) {
        add_revenue(revenue, args[1], flags);
        return true;
    }
};

struct FullSums {
    static constexpr reports_sql::ItemSums KIND = reports_sql::ItemSums::FULL;
    long long units = 0;
    double revenue = 0.0;
    double cost = 0.0; // sum of quantity × unit_cost

    bool add(sqlite3_value** args, std::uint8_t& flags) {
        if (!add_units(units, args[1], flags)) {
            return false;
        }
        add_revenue(revenue, args[2], flags);
        // The product of a null is null, which SUM skips.
        if (sqlite3_value_type(args[1]) != SQLITE_NULL && sqlite3_value_type(args[3]) != SQLITE_NULL) {
            cost += sqlite3_value_double(args[1]) * sqlite3_value_double(args[3]);
            flags |= HAS_COST;
        }
        return true;
    }
};

// One product's sums over the period's items.
template <typename Sums> struct ProductTotals {
    long long product_id = 0;
    Sums sums;
    std::uint8_t flags = 0;
};

// The sums per product of the items the aggregate is handed. Product ids are
// row ids, so the sums sit in a table indexed by id, sized once for the ids
// the products table spans (no look-up per row, no growth while the rows
// stream by); only a table whose ids are spread too thin for that keeps its
// sums in a map. An id outside the span has no product row and drops out
// here, as the join would drop it.
template <typename Sums> class ProductTable {
public:
    ProductTable(std::optional<long long> lo, std::optional<long long> hi) {
        if (!lo || !hi || *lo > *hi) {
            return;
        }
        lo_ = *lo;
        hi_ = *hi;
        const unsigned long long span = static_cast<unsigned long long>(hi_) - static_cast<unsigned long long>(lo_);
        if (span < DENSE_SPAN) {
            sums_.resize(static_cast<std::size_t>(span) + 1);
            // The flags live apart, in a table small enough to stay in cache.
            flags_.assign(sums_.size(), 0);
        } else {
            sparse_ = true;
        }
    }

    // `args` from the product id on. False when a sum overflows.
    bool add(sqlite3_value** args) {
        // The product id column has integer affinity: a value stored as
        // anything else (a null included) equals no row id.
        if (sqlite3_value_type(args[0]) != SQLITE_INTEGER) {
            return true;
        }
        const long long id = sqlite3_value_int64(args[0]);
        if (id < lo_ || id > hi_) {
            return true;
        }
        if (sparse_) {
            Slot& slot = by_id_[id];
            slot.flags |= SEEN;
            return slot.sums.add(args, slot.flags);
        }
        const std::size_t index = offset(id);
        flags_[index] |= SEEN;
        return sums_[index].add(args, flags_[index]);
    }

    // Calls fn(ProductTotals) for every product that had an item.
    template <typename Fn> void for_each(Fn fn) const {
        if (sparse_) {
            for (const auto& [id, slot] : by_id_) {
                fn(ProductTotals<Sums>{id, slot.sums, slot.flags});
            }
            return;
        }
        for (std::size_t index = 0; index < flags_.size(); ++index) {
            if ((flags_[index] & SEEN) != 0) {
                fn(ProductTotals<Sums>{id_at(index), sums_[index], flags_[index]});
            }
        }
    }

private:
    // Ids a dense table may span (a shop's catalogue is far smaller; ids only
    // spread wider when rows were written with ids of their own).
    static constexpr unsigned long long DENSE_SPAN = 1ULL << 20;

    struct Slot {
        Sums sums;
        std::uint8_t flags = 0;
    };

    std::size_t offset(long long id) const {
        return static_cast<std::size_t>(static_cast<unsigned long long>(id) - static_cast<unsigned long long>(lo_));
    }
    long long id_at(std::size_t index) const {
        return static_cast<long long>(static_cast<unsigned long long>(lo_) + index);
    }

    // An empty span (no products) lets no id in.
    long long lo_ = 0;
    long long hi_ = -1;
    bool sparse_ = false;
    std::vector<Sums> sums_;
    std::vector<std::uint8_t> flags_;
    std::unordered_map<long long, Slot> by_id_;
};

// The period's invoices, as a bit per id from the lowest to the highest, for
// reading their items by invoice id range.
class InvoiceSet {
public:
    InvoiceSet(const std::vector<long long>& ids, long long lo, long long hi)
        : lo_(lo), hi_(hi), bits_(offset(hi) + 1) {
        for (const long long id : ids) {
            bits_[offset(id)] = true;
        }
    }

    // Whether an item with this invoice_id belongs to one of the invoices,
    // as the join's ii.invoice_id = i.id decides: the column has integer
    // affinity, so a value stored as anything else equals no row id.
    bool contains(sqlite3_value* invoice_id) const {
        if (sqlite3_value_type(invoice_id) != SQLITE_INTEGER) {
            return false;
        }
        const long long id = sqlite3_value_int64(invoice_id);
        return id >= lo_ && id <= hi_ && bits_[offset(id)];
    }

private:
    std::size_t offset(long long id) const {
        return static_cast<std::size_t>(static_cast<unsigned long long>(id) - static_cast<unsigned long long>(lo_));
    }

    long long lo_;
    long long hi_;
    std::vector<bool> bits_;
};

// The ids of the period's invoices, as their collecting aggregate hands them
// over (row ids, so always integers).
struct PeriodInvoices {
    std::vector<long long> ids;
    long long lo = std::numeric_limits<long long>::max();
    long long hi = std::numeric_limits<long long>::min();

    // Reading items by invoice id range pays off while the period's invoices
    // are most of the ids between their lowest and highest; otherwise the
    // range would hold mostly other invoices' items.
    bool close_together() const {
        const unsigned long long span = static_cast<unsigned long long>(hi) - static_cast<unsigned long long>(lo);
        return span < ids.size() + ids.size() / 2 + 64;
    }
};

void period_invoices_step(sqlite3_context* context, int /*count*/, sqlite3_value** args) {
    try {
        auto* const invoices = static_cast<PeriodInvoices*>(sqlite3_user_data(context));
        const long long id = sqlite3_value_int64(args[0]);
        invoices->ids.push_back(id);
        invoices->lo = std::min(invoices->lo, id);
        invoices->hi = std::max(invoices->hi, id);
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(context);
    }
}

// Where the item aggregate puts what it is handed (invoice_id, product_id,
// the summed columns): the items of `invoices` only, when given (the range
// holds other invoices' items too), else every item (the join picked them).
template <typename Sums> struct ItemSink {
    ProductTable<Sums>* table;
    const InvoiceSet* invoices;
};

template <typename Sums> void product_sums_step(sqlite3_context* context, int /*count*/, sqlite3_value** args) {
    try {
        const auto* const sink = static_cast<const ItemSink<Sums>*>(sqlite3_user_data(context));
        if (sink->invoices != nullptr && !sink->invoices->contains(args[0])) {
            return;
        }
        if (!sink->table->add(args + 1)) {
            sqlite3_result_error(context, "integer overflow", -1);
        }
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(context);
    }
}

void done_final(sqlite3_context* context) {
    sqlite3_result_null(context);
}

using StepFunction = void (*)(sqlite3_context*, int, sqlite3_value**);

// Runs `sql`, whose one aggregate call is `name` with `arity` arguments,
// with that aggregate registered on the connection for this run only: it
// points at `data`, which the caller owns.
void run_with_aggregate(db::DatabaseManager& db, const char* name, int arity, void* data, StepFunction step,
                        const std::string& sql, const db::Params& params) {
    sqlite3* const connection = db.connection();
    if (sqlite3_create_function_v2(connection, name, arity, SQLITE_UTF8 | SQLITE_DIRECTONLY, data, nullptr, step,
                                   done_final, nullptr) != SQLITE_OK) {
        throw db::DbError(sqlite3_errmsg(connection));
    }
    struct Unregister {
        sqlite3* connection;
        const char* name;
        int arity;
        ~Unregister() {
            sqlite3_create_function_v2(connection, name, arity, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr,
                                       nullptr);
        }
    } const unregister{connection, name, arity};
    logged(sql, params, [&] {
        db::Statement statement(connection, sql);
        statement.bind(params);
        while (statement.step()) {
        }
        return 0;
    });
}

// The period's items summed per product. SQLite hands every item to the
// aggregate inside its own loop: returning tens of thousands of rows to the
// caller one by one costs more than the scan itself. The period's invoices
// are collected first; when their ids lie close together, as invoices
// written in time order do, their items are read in one index range instead
// of one index search per invoice.
template <typename Sums> ProductTable<Sums> period_sums(db::DatabaseManager& db, const Bounds& bounds) {
    const auto span = db.fetch_one(reports_sql::product_id_span());
    ProductTable<Sums> table(span ? span->opt_integer("lo") : std::nullopt,
                             span ? span->opt_integer("hi") : std::nullopt);
    PeriodInvoices invoices;
    run_with_aggregate(db, reports_sql::PERIOD_INVOICES_FUNCTION, 1, &invoices, period_invoices_step,
                       reports_sql::period_invoice_collection(bounds.shape()), bounds.params());
    if (invoices.ids.empty()) {
        return table;
    }
    std::optional<InvoiceSet> set;
    auto source = reports_sql::ItemSource::INVOICE_JOIN;
    db::Params params = bounds.params();
    if (invoices.close_together()) {
        set.emplace(invoices.ids, invoices.lo, invoices.hi);
        source = reports_sql::ItemSource::INVOICE_ID_RANGE;
        params = db::Params(db::Params::Named{{"lo", invoices.lo}, {"hi", invoices.hi}});
    }
    invoices.ids = {};
    ItemSink<Sums> sink{&table, set ? &*set : nullptr};
    run_with_aggregate(db, reports_sql::item_sums_function(Sums::KIND), reports_sql::item_sums_arity(Sums::KIND),
                       &sink, product_sums_step<Sums>,
                       reports_sql::period_item_sums(bounds.shape(), Sums::KIND, source), params);
    return table;
}

// The best `count` products by `better` among those that come after `after`
// (all of them when absent), best first. One pass with a heap of `count`
// entries: only the few the page shows are ever put in order.
template <typename Sums, typename Better>
std::vector<ProductTotals<Sums>> best_after(const ProductTable<Sums>& table, std::size_t count,
                                            const std::optional<ProductTotals<Sums>>& after, Better better) {
    std::vector<ProductTotals<Sums>> heap; // worst of the best on top
    table.for_each([&](const ProductTotals<Sums>& t) {
        if (after && !better(*after, t)) {
            return;
        }
        if (heap.size() < count) {
            heap.push_back(t);
            std::push_heap(heap.begin(), heap.end(), better);
        } else if (better(t, heap.front())) {
            std::pop_heap(heap.begin(), heap.end(), better);
            heap.back() = t;
            std::push_heap(heap.begin(), heap.end(), better);
        }
    });
    std::sort_heap(heap.begin(), heap.end(), better);
    return heap;
}

struct ProductLabel {
    std::optional<std::string> name;
    std::optional<std::string> category;
};

template <typename Sums> struct Ranked {
    ProductTotals<Sums> totals;
    ProductLabel label;
};

// The first `limit` products by `better` (all of them when `limit` is
// negative) whose product row still exists, with its current name and
// category, read for these products only.
template <typename Sums, typename Better>
std::vector<Ranked<Sums>> ranked(db::DatabaseManager& db, const ProductTable<Sums>& table, long long limit,
                                 Better better) {
    const std::size_t wanted = limit < 0 ? std::numeric_limits<std::size_t>::max() : static_cast<std::size_t>(limit);
    std::vector<Ranked<Sums>> winners;
    if (wanted == 0) {
        return winners;
    }
    const std::string sql = reports_sql::product_label();
    return logged(sql, db::Params{}, [&] {
        db::Statement lookup(db.connection(), sql);
        std::optional<ProductTotals<Sums>> after;
        while (winners.size() < wanted) {
            // Room for a few products deleted since their sale.
            const std::size_t missing = wanted - winners.size();
            const std::size_t count = missing > std::numeric_limits<std::size_t>::max() - 8 ? missing : missing + 8;
            const auto candidates = best_after(table, count, after, better);
            for (const ProductTotals<Sums>& candidate : candidates) {
                lookup.reset();
                lookup.bind(1, candidate.product_id);
                if (!lookup.step()) {
                    continue;
                }
                const db::Row row = lookup.row();
                winners.push_back({candidate, {row.opt_text("product_name"), row.opt_text("category")}});
                if (winners.size() == wanted) {
                    break;
                }
            }
            if (candidates.size() < count) {
                break; // every product had its turn
            }
            after = candidates.back();
        }
        return winners;
    });
}

// One read transaction around a ranking's statements (the id span, the scan
// and the name look-ups): outside one, every statement takes and drops the
// file's shared lock and re-reads its header on its own, which costs more
// than reading a product row. It also makes the sums and the names one reading
// of the database. It ends, with nothing to undo, when the ranking returns.
db::Transaction read_snapshot(db::DatabaseManager& db) {
    return db::Transaction(db.connection());
}

// Highest first, nulls last, ties by product id.
template <typename Sums> bool more_units(const ProductTotals<Sums>& a, const ProductTotals<Sums>& b) {
    const bool a_has = (a.flags & HAS_UNITS) != 0;
    const bool b_has = (b.flags & HAS_UNITS) != 0;
    if (a_has != b_has) {
        return a_has;
    }
    if (a.sums.units != b.sums.units) {
        return a.sums.units > b.sums.units;
    }
    return a.product_id < b.product_id;
}

template <typename Sums> bool more_revenue(const ProductTotals<Sums>& a, const ProductTotals<Sums>& b) {
    const bool a_has = (a.flags & HAS_REVENUE) != 0;
    const bool b_has = (b.flags & HAS_REVENUE) != 0;
    if (a_has != b_has) {
        return a_has;
    }
    if (a.sums.revenue != b.sums.revenue) {
        return a.sums.revenue > b.sums.revenue;
    }
    return a.product_id < b.product_id;
}

// Sum of subtotals less sum of costs; null, shown as 0, when either is.
double profit(const ProductTotals<FullSums>& t) {
    return (t.flags & HAS_REVENUE) != 0 && (t.flags & HAS_COST) != 0 ? t.sums.revenue - t.sums.cost : 0.0;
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
    return periods::since_utc(filter_key);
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
    const db::Transaction snapshot = read_snapshot(db);
    const auto table = period_sums<UnitSums>(db, bounds);
    std::vector<BestSeller> list;
    for (const auto& [t, label] : ranked(db, table, limit, more_units<UnitSums>)) {
        list.push_back({label.name.value_or(""), t.sums.units});
    }
    return list;
}

std::vector<TopRevenue> get_top_revenue_products(const std::optional<std::string>& since,
                                                 const std::optional<std::string>& until, long long limit) {
    const Bounds bounds(since, until);
    db::DatabaseManager db;
    const db::Transaction snapshot = read_snapshot(db);
    const auto table = period_sums<RevenueSums>(db, bounds);
    std::vector<TopRevenue> list;
    for (const auto& [t, label] : ranked(db, table, limit, more_revenue<RevenueSums>)) {
        list.push_back({label.name.value_or(""), t.sums.revenue});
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
    const db::Transaction snapshot = read_snapshot(db);
    const auto table = period_sums<FullSums>(db, bounds);
    std::vector<BestSellerFull> list;
    for (const auto& [t, label] : ranked(db, table, limit, more_units<FullSums>)) {
        list.push_back({label.name.value_or(""), category_or_dash(label.category), t.sums.units, t.sums.revenue,
                        profit(t)});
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
