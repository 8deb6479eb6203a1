#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The Dashboard's own reads: its four figures, its low-stock panel and the
// newest sales lines. Each catches every failure, logs "[Dashboard] ERROR in
// {function}: {error}" and returns its empty result.
namespace tallyrook::core::dashboard_queries {

struct DashboardStats {
    long long total_products = 0;  // products not archived
    long long low_stock_count = 0; // of those, at or below the settings' level
    long long total_invoices = 0;  // active invoices
    double sales_today = 0.0;      // sales lines since local midnight, voided ones out

    bool operator==(const DashboardStats&) const = default;
};

struct LowStockItem {
    long long id = 0;
    std::string product_name;
    std::optional<std::string> category;
    long long quantity = 0;
};

// A sales line with its product (name and category absent when the product row
// is gone; invoice_id absent for lines sold without an invoice).
struct RecentSaleLine {
    long long id = 0;
    std::optional<long long> invoice_id;
    std::optional<std::string> product_name;
    std::optional<std::string> category;
    long long quantity_sold = 0;
    std::optional<double> total_price;
    std::optional<std::string> sold_at;
};

// The same figures as revenue_today, invoices_all_time and low_stock_count of
// the reports, on one connection.
DashboardStats db_get_dashboard_stats();

// Products not archived at or below the threshold (default: the settings'
// level), lowest quantity first.
std::vector<LowStockItem> db_get_low_stock_items(std::optional<long long> threshold = std::nullopt);

// The same list a page at a time, for a view that reads as it scrolls: at
// most `limit` items following `after` (the last item of the previous page;
// absent: from the first) in the same order, quantity then id.
std::vector<LowStockItem> db_get_low_stock_page(long long threshold, const std::optional<LowStockItem>& after,
                                                long long limit);

// Sales lines not of a voided invoice, newest first.
std::vector<RecentSaleLine> db_get_recent_sales(long long limit = 6);

// What the Dashboard shows when it is built: its figures, the first
// `low_stock_limit` low-stock items at the settings' level (which it carries
// for reading the rest), and the newest `recent_limit` sales lines, read on
// one connection. Each part fails, and logs, as its own function above would,
// and leaves its part empty.
struct DashboardReading {
    DashboardStats stats;
    long long low_stock_threshold = 0;
    std::vector<LowStockItem> low_stock;
    std::vector<RecentSaleLine> recent;
};
DashboardReading db_read_dashboard(long long low_stock_limit, long long recent_limit);

inline constexpr const char* NO_BACKUPS = "No backups found";

// The day of the newest backup (safety copies count) as "March 05, 2025";
// "No backups found" when there is none or its date cannot be read.
std::string get_last_backup_label();

// "March 05, 2025" from a text that begins with "YYYY-MM-DD" after trimming;
// absent when those ten characters are not a date.
std::optional<std::string> long_date_label(std::string_view created);

} // namespace tallyrook::core::dashboard_queries
