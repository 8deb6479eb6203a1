// Times every report query, the customer figures and the Dashboard's reads on
// a shop of 20,000 products, 5,000 customers, 300,000 invoices and about a
// million sales rows, for each period. Each report query of the "month"
// period is then set against a bare indexed count of the same window's rows,
// measured alternately in the same run, so the ratio holds on any machine.
//
// The shop is generated once into a cache folder named after its parameters
// and reused; the clock is fixed at the moment it was generated, so the
// periods always cover the same rows.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <string>
#include <vector>

#include "bench_shop.h"
#include "records/customers_db.h"
#include "records/dashboard_queries.h"
#include "records/demo_data.h"
#include "records/reports_db.h"
#include "records/reports_sql.h"
#include "storage/clock.h"
#include "storage/db_manager.h"
#include "storage/paths.h"

namespace fs = std::filesystem;
namespace core = tallyrook::core;
namespace reports = tallyrook::core::reports_db;

namespace {

constexpr double RATIO_GOAL = 3.0;
constexpr int RATIO_ROUNDS = 15;

// A bare indexed count of the window's rows, through a connection of its own
// like every report function.
long long count_since(const char* sql, const std::string& since) {
    core::db::DatabaseManager db;
    return db.fetch_one(sql, {since})->integer(0);
}

const char* const SALES_WINDOW_COUNT = "SELECT COUNT(*) FROM sales WHERE sold_at >= ?";
const char* const INVOICE_WINDOW_COUNT = "SELECT COUNT(*) FROM invoices WHERE created_at >= ?";
// Items have no time of their own: their window is their invoices'.
const char* const ITEM_WINDOW_COUNT =
    "SELECT COUNT(*) FROM invoices i JOIN invoice_items ii ON ii.invoice_id = i.id WHERE i.created_at >= ?";

const std::vector<std::string> PERIODS = {"today", "week", "month", "year", "all"};

std::optional<std::string> since_of(const std::string& period) {
    return reports::since_utc(period);
}

template <typename Fn> void register_bench(const std::string& name, Fn fn) {
    benchmark::RegisterBenchmark(name.c_str(), [fn](benchmark::State& state) {
        for (auto _ : state) {
            benchmark::DoNotOptimize(fn());
        }
    })->Unit(benchmark::kMillisecond);
}

long long busiest_customer() {
    core::db::DatabaseManager db;
    const auto row = db.fetch_one("SELECT customer_id FROM invoices WHERE customer_id IS NOT NULL "
                                  "GROUP BY customer_id ORDER BY COUNT(*) DESC LIMIT 1");
    return row ? row->integer(0) : 1;
}

void register_all() {
    // Fixed-period figures.
    register_bench("baseline.count_sales/month", [] { return count_since(SALES_WINDOW_COUNT, *since_of("month")); });
    register_bench("baseline.count_invoices/month",
                   [] { return count_since(INVOICE_WINDOW_COUNT, *since_of("month")); });
    register_bench("get_revenue_today", [] { return reports::get_revenue_today(); });
    register_bench("get_revenue_week", [] { return reports::get_revenue_week(); });
    register_bench("get_revenue_month", [] { return reports::get_revenue_month(); });
    register_bench("get_revenue_all_time", [] { return reports::get_revenue_all_time(); });
    register_bench("get_invoices_today", [] { return reports::get_invoices_today(); });
    register_bench("get_invoices_week", [] { return reports::get_invoices_week(); });
    register_bench("get_invoices_month", [] { return reports::get_invoices_month(); });
    register_bench("get_invoices_all_time", [] { return reports::get_invoices_all_time(); });
    register_bench("get_products_sold_today", [] { return reports::get_products_sold_today(); });
    register_bench("get_products_sold_month", [] { return reports::get_products_sold_month(); });
    register_bench("get_profit_today", [] { return reports::get_profit_today().revenue; });
    register_bench("get_profit_month", [] { return reports::get_profit_month().revenue; });
    register_bench("get_profit_all_time", [] { return reports::get_profit_all_time().revenue; });
    // Current stock.
    register_bench("get_low_stock_count", [] { return reports::get_low_stock_count(); });
    register_bench("get_inventory_metrics", [] { return reports::get_inventory_metrics().cost_value; });
    register_bench("get_low_stock_products", [] { return reports::get_low_stock_products().size(); });
    register_bench("get_low_stock_full", [] { return reports::get_low_stock_full().size(); });
    // Period figures, for every period.
    for (const std::string& period : PERIODS) {
        register_bench("get_best_selling_products/" + period,
                       [period] { return reports::get_best_selling_products(since_of(period)).size(); });
        register_bench("get_top_revenue_products/" + period,
                       [period] { return reports::get_top_revenue_products(since_of(period)).size(); });
        register_bench("get_recent_sales/" + period,
                       [period] { return reports::get_recent_sales(since_of(period)).size(); });
        register_bench("get_best_sellers_full/" + period,
                       [period] { return reports::get_best_sellers_full(since_of(period), std::nullopt, 200).size(); });
        register_bench("get_full_report/" + period,
                       [period] { return reports::get_full_report(period).recent_sales.size(); });
    }
    // Customers.
    const long long customer = busiest_customer();
    register_bench("db_get_customer_stats", [customer] { return core::customers_db::db_get_customer_stats(customer).total_orders; });
    register_bench("db_get_customer_invoices",
                   [customer] { return core::customers_db::db_get_customer_invoices(customer).size(); });
    register_bench("db_get_customers", [] { return core::customers_db::db_get_customers().size(); });
    // Dashboard.
    register_bench("db_get_dashboard_stats", [] { return core::dashboard_queries::db_get_dashboard_stats().total_invoices; });
    register_bench("db_get_low_stock_items", [] { return core::dashboard_queries::db_get_low_stock_items().size(); });
    register_bench("db_get_recent_sales", [] { return core::dashboard_queries::db_get_recent_sales(6).size(); });
}

// CPU time of this thread: on a shared machine other programs' load does not
// enter it, while the database's reads from the file (system time) do.
double seconds_of(const std::function<void()>& fn) {
    timespec start{};
    timespec end{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    fn();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    return static_cast<double>(end.tv_sec - start.tv_sec) + static_cast<double>(end.tv_nsec - start.tv_nsec) * 1e-9;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The function and the baselines run alternately, so a load that comes and
// goes on the machine weighs on all alike. The first baseline makes the ratio;
// a second one, when given, is shown beside it.
// The comparison lines, printed together at the very end of the output.
std::vector<std::string>& ratio_lines() {
    static std::vector<std::string> lines;
    return lines;
}

void print_ratio(const std::string& name, const std::function<void()>& fn, const std::function<void()>& baseline,
                 const std::function<void()>& other = nullptr, const char* other_label = "") {
    fn();
    baseline();
    std::vector<double> a;
    std::vector<double> b;
    std::vector<double> c;
    for (int i = 0; i < RATIO_ROUNDS; ++i) {
        a.push_back(seconds_of(fn));
        b.push_back(seconds_of(baseline));
        if (other) {
            c.push_back(seconds_of(other));
        }
    }
    const double ratio = median(a) / median(b);
    std::printf("queries.%s: %.2f ms against %.2f ms CPU", name.c_str(), median(a) * 1e3, median(b) * 1e3);
    if (other) {
        std::printf("; %.2f against %s", median(a) / median(c), other_label);
    }
    std::printf("\n");
    char line[256];
    std::snprintf(line, sizeof line, "ratio queries.%s = %.2f (goal <= %g)", name.c_str(), ratio, RATIO_GOAL);
    ratio_lines().push_back(line);
}

void print_ratios() {
    const std::string month = *since_of("month");
    const auto sales_count = [month] { count_since(SALES_WINDOW_COUNT, month); };
    const auto invoice_count = [month] { count_since(INVOICE_WINDOW_COUNT, month); };
    const auto item_count = [month] { count_since(ITEM_WINDOW_COUNT, month); };
    std::printf("\nmonth window: %lld sales rows, %lld invoices, %lld invoice items since %s\n",
                count_since(SALES_WINDOW_COUNT, month), count_since(INVOICE_WINDOW_COUNT, month),
                count_since(ITEM_WINDOW_COUNT, month), month.c_str());
    // Sales-line figures against the window's sales rows.
    print_ratio("get_revenue_month", [] { reports::get_revenue_month(); }, sales_count);
    print_ratio("get_products_sold_month", [] { reports::get_products_sold_month(); }, sales_count);
    // Invoice figures against the window's invoices.
    print_ratio("get_invoices_month", [] { reports::get_invoices_month(); }, invoice_count);
    print_ratio("get_recent_sales", [month] { reports::get_recent_sales(month); }, invoice_count);
    // Item figures against the window's items, and beside it against the
    // window's sales rows (one per item, with a time of their own).
    const char* lines = "the sales-row count";
    print_ratio("get_profit_month", [] { reports::get_profit_month(); }, item_count, sales_count, lines);
    print_ratio("get_best_selling_products", [month] { reports::get_best_selling_products(month); }, item_count,
                sales_count, lines);
    print_ratio("get_top_revenue_products", [month] { reports::get_top_revenue_products(month); }, item_count,
                sales_count, lines);
    print_ratio("get_best_sellers_full", [month] { reports::get_best_sellers_full(month, std::nullopt, 200); },
                item_count, sales_count, lines);
}

// The plan of every period statement on the full-size shop, as a record of
// which index serves it.
void print_plans() {
    core::db::DatabaseManager db;
    std::printf("\nquery plans (month):\n");
    for (const auto& query : core::reports_sql::period_queries({true, false})) {
        const auto rows = db.fetch_all("EXPLAIN QUERY PLAN " + query.sql,
                                       core::db::Params::Named{{"since", std::string("2000-01-01 00:00:00")},
                                                               {"limit", 10},
                                                               {"lo", 1},
                                                               {"hi", 1000}});
        std::printf("plan queries.%s:", query.name.c_str());
        for (const auto& row : rows) {
            std::printf(" | %s", row.text("detail").c_str());
        }
        std::printf("\n");
    }
}

} // namespace

int main(int argc, char** argv) {
    // The allocator setting the program runs with once it has written a PDF.
    // Left to glibc's sliding threshold, whether a connection's page cache is
    // handed back to the system on close (and faulted in again by the next
    // connection) depends on what the code measured just before: the same
    // bare count cost 9 ms after one report function and 18 ms after
    // another, which skewed each ratio by the function it was paired with.
    mallopt(M_TRIM_THRESHOLD, 32 * 1024 * 1024);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    tallyrook::bench::open_full_shop();
    register_all();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    print_plans();
    print_ratios();
    std::printf("\n");
    for (const auto& line : ratio_lines()) {
        std::printf("%s\n", line.c_str());
    }
    return 0;
}
