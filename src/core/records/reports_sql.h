#pragma once

#include <string>
#include <string_view>
#include <vector>

// The statements behind the report figures, for a period's shape: whether a
// lower bound (":since") and an upper bound (":until") are bound. Kept apart
// from the functions that run them so the plan of each can be checked and
// measured on its own. The texts are built from fixed pieces only; values are
// always bound.
namespace tallyrook::core::reports_sql {

struct Shape {
    bool since = false;
    bool until = false;
};

// One row, column "total": the sum of `column` ("total_price" or
// "quantity_sold") over the sales lines at or after :since that no voided
// invoice owns (lines without an invoice count).
std::string sales_line_sum(std::string_view column, Shape shape);

// One row, column "n": active invoices created within the bounds.
std::string invoice_count(Shape shape);

// One row, columns "revenue" and "cogs": items of active invoices created
// within the bounds.
std::string profit_totals(Shape shape);

// Items of active invoices within the bounds, per product that still exists,
// ordered by units (or revenue) and product id, first :limit rows. Columns:
// product_name, qty_sold / product_name, revenue / product_name, category,
// units_sold, revenue, profit.
std::string best_selling(Shape shape);
std::string top_revenue(Shape shape);
std::string best_sellers_full(Shape shape);

// Active invoices within the bounds, newest first, first :limit rows.
std::string recent_sales(Shape shape);

struct NamedQuery {
    std::string name; // the report function that runs it
    std::string sql;
};

// Every statement whose rows depend on a period, named after the report
// function that runs it.
std::vector<NamedQuery> period_queries(Shape shape);

} // namespace tallyrook::core::reports_sql
