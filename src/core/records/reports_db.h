#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/periods.h"

// The figures of the Reports page and of the Low stock and Best sellers pages:
// revenue, invoice counts, items sold and gross profit for fixed periods, the
// profit of a chosen period, the stock valuation, product rankings, low-stock
// lists and the newest invoices of a period.
//
// What counts, source by source:
// - sales lines (`sales`, not of a voided invoice; rows without an invoice
//   count): revenue and items sold, by `sold_at`, lower bound only;
// - active invoices, by `created_at`: invoice counts and the recent sales;
// - items of active invoices, by the invoice's `created_at`: profit (cost from
//   the item's `unit_cost`, the buying price when sold) and rankings (items
//   whose product row is gone drop out; archived products stay in);
// - products not archived, as they stand: stock valuation and low stock.
// A delivery charge is never a line, so it is in no revenue or profit figure.
//
// Nothing is cached and nothing is caught: a database failure is logged by the
// database layer and thrown to the caller.
namespace tallyrook::core::reports_db {

// The periods and their bounds live in their own module, shared with the
// pages and the command line.
using periods::PERIOD_FILTERS;
using periods::PeriodFilter;

inline constexpr const char* OUT_OF_STOCK = "Out of Stock";
inline constexpr const char* LOW = "Low";
inline constexpr const char* OK = "OK";

// "Out of Stock" at 0 or less, "Low" at or below the threshold, else "OK". No
// threshold: the settings' low-stock level, read now.
std::string stock_status(long long qty, std::optional<long long> threshold = std::nullopt);

// Lower bound of a period as UTC text: local midnight of today for "today";
// now minus 7, 30 or 365 days for "week", "month", "year"; absent for "all";
// now itself for any other key ("custom" included).
std::optional<std::string> since_utc(std::string_view filter_key);

struct ProfitStats {
    double revenue = 0.0;      // sum of item subtotals
    double cogs = 0.0;         // sum of quantity × unit_cost
    double gross_profit = 0.0; // revenue − cogs
    double gross_margin = 0.0; // percent, 2 decimals (halves to even); 0 when revenue is not above 0
};

struct InventoryMetrics {
    double cost_value = 0.0;
    double potential_value = 0.0;
    double potential_profit = 0.0;
};

struct BestSeller {
    std::string product_name;
    long long qty_sold = 0;
};

struct TopRevenue {
    std::string product_name;
    double revenue = 0.0;
};

struct LowStock {
    std::string product_name;
    long long quantity = 0;
};

struct RecentSale {
    std::string invoice_number; // empty when null
    std::string customer_name;  // "Walk-in Customer" when null or empty
    std::string created_at;     // stored UTC text, empty when null
    double total_amount = 0.0;  // delivery charge included
};

struct LowStockFull {
    long long id = 0;
    std::string product_name;
    std::string category; // "—" when null or empty
    long long quantity = 0;
    std::string status;   // "Out of Stock" or "Low"
};

struct BestSellerFull {
    std::string product_name;
    std::string category; // "—" when null or empty
    long long units_sold = 0;
    double revenue = 0.0;
    double profit = 0.0;
};

struct FullReport {
    double revenue_today = 0.0;
    double revenue_week = 0.0;
    double revenue_month = 0.0;
    double revenue_all_time = 0.0;
    long long invoices_today = 0;
    long long invoices_week = 0;
    long long invoices_month = 0;
    long long invoices_all_time = 0;
    long long products_today = 0;
    long long products_month = 0;
    long long low_stock_count = 0;
    double profit_today = 0.0;
    double profit_month = 0.0;
    double profit_all_time = 0.0;
    double inv_cost = 0.0;
    double inv_potential = 0.0;
    double inv_profit = 0.0;
    ProfitStats period_profit;
    std::vector<BestSeller> best_sellers;
    std::vector<TopRevenue> top_revenue;
    std::vector<LowStock> low_stock;
    std::vector<RecentSale> recent_sales;
    std::string filter_key;
    std::optional<std::string> filter_since;
    std::optional<std::string> filter_until;
};

// Bounds are UTC text; absent or empty restricts nothing. `since` is
// inclusive, `until` inclusive.
double get_revenue_today();
double get_revenue_week();
double get_revenue_month();
double get_revenue_all_time();
long long get_invoices_today();
long long get_invoices_week();
long long get_invoices_month();
long long get_invoices_all_time();
long long get_products_sold_today();
long long get_products_sold_month();
ProfitStats get_profit_today();
ProfitStats get_profit_month();
ProfitStats get_profit_all_time();

long long get_low_stock_count(std::optional<long long> threshold = std::nullopt);
InventoryMetrics get_inventory_metrics();

std::vector<BestSeller> get_best_selling_products(const std::optional<std::string>& since,
                                                  const std::optional<std::string>& until = std::nullopt,
                                                  long long limit = 10);
std::vector<TopRevenue> get_top_revenue_products(const std::optional<std::string>& since,
                                                 const std::optional<std::string>& until = std::nullopt,
                                                 long long limit = 10);
// By quantity, then by name in code-point order; no limit.
std::vector<LowStock> get_low_stock_products(std::optional<long long> threshold = std::nullopt);
// Newest first.
std::vector<RecentSale> get_recent_sales(const std::optional<std::string>& since,
                                         const std::optional<std::string>& until = std::nullopt,
                                         long long limit = 50);
std::vector<LowStockFull> get_low_stock_full(std::optional<long long> threshold = std::nullopt);
std::vector<BestSellerFull> get_best_sellers_full(const std::optional<std::string>& since,
                                                  const std::optional<std::string>& until = std::nullopt,
                                                  long long limit = 100);

// Everything the Reports page shows. Only period_profit, best_sellers,
// top_revenue and recent_sales depend on the period; "custom" takes the given
// bounds unchanged.
FullReport get_full_report(std::string_view filter_key, const std::optional<std::string>& custom_since = std::nullopt,
                           const std::optional<std::string>& custom_until = std::nullopt);

} // namespace tallyrook::core::reports_db
