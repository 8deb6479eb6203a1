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

// The items of active invoices created within the bounds, one row each,
// straight from the covering index: product_id, quantity, subtotal,
// unit_cost. These are the rows the rankings sum per product themselves
// (letting SQLite group them means sorting the whole window first); they run
// period_item_sums, which reads them the same way.
std::string period_items(Shape shape);

// The same items handed to the application-defined aggregate
// PRODUCT_SUMS_FUNCTION(product_id, quantity, subtotal, unit_cost), which the
// caller registers on its connection; one row, nothing in it. Only a
// connection with the aggregate can prepare it.
inline constexpr const char* PRODUCT_SUMS_FUNCTION = "tallyrook_product_sums";
std::string period_item_sums(Shape shape);

// One row, one column: the highest product id (null without products).
std::string max_product_id();

// The product whose id is bound: product_name, category.
std::string product_label();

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
