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

// The item columns a ranking sums per product, after the invoice id and the
// product id.
enum class ItemSums {
    UNITS,   // quantity
    REVENUE, // subtotal
    FULL,    // quantity, subtotal, unit_cost
};

// Where a ranking reads the items of active invoices created within the
// bounds. Letting SQLite group them per product means sorting the whole
// window first, so the rankings sum them in an application-defined aggregate.
enum class ItemSource {
    // The period's invoices, each joined to its items: one index search per
    // invoice.
    INVOICE_JOIN,
    // The items whose invoice id lies within :lo and :hi, in one index range;
    // the aggregate keeps those of the period's invoices, which the caller
    // collects first (period_invoice_ids). Cheaper than the join while those
    // ids lie close together, as they do when invoices are written in time
    // order.
    INVOICE_ID_RANGE,
};

// The items one row each, straight from the covering index: invoice_id,
// product_id and the columns of `sums`. (The rows the aggregate is handed;
// for looking at the plan.)
std::string period_items(Shape shape, ItemSums sums, ItemSource source);

// The application-defined aggregate that takes those rows, called as
// {name}(invoice_id, product_id, <the columns of `sums`>): the caller
// registers it on its connection under this name with `item_sums_arity`
// arguments.
const char* item_sums_function(ItemSums sums);
int item_sums_arity(ItemSums sums);

// The same items handed to that aggregate; one row, nothing in it. Only a
// connection with the aggregate can prepare it.
std::string period_item_sums(Shape shape, ItemSums sums, ItemSource source);

// Ids of the active invoices created within the bounds, one row each; and the
// same ids handed to the aggregate PERIOD_INVOICES_FUNCTION(id).
inline constexpr const char* PERIOD_INVOICES_FUNCTION = "tallyrook_period_invoices";
std::string period_invoice_ids(Shape shape);
std::string period_invoice_collection(Shape shape);

// One row, columns "lo" and "hi": the lowest and highest product id (both null
// without products).
std::string product_id_span();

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
