#include "records/reports_sql.h"

#include "records/invoice_void.h"

namespace tallyrook::core::reports_sql {

namespace {

// " AND {column} >= :since AND {column} <= :until", each part when bound.
std::string bounds(std::string_view column, Shape shape) {
    std::string out;
    if (shape.since) {
        out += " AND " + std::string(column) + " >= :since";
    }
    if (shape.until) {
        out += " AND " + std::string(column) + " <= :until";
    }
    return out;
}

std::string active(std::string_view alias) {
    return invoice_void::ACTIVE_INVOICE_SQL(alias);
}

// Items summed per product and put in order first; the products are then
// joined one by one in that order until `limit` rows are found, so the
// product look-up runs for the first few groups instead of for every product
// sold in the period. Items whose product row is gone drop out with that
// join. The sub-query's LIMIT -1 keeps its ORDER BY, and the CROSS JOIN keeps
// it the outer loop, so rows come out in its order. Ties go by product id.
std::string per_product(Shape shape, const std::string& sums, const std::string& select, const std::string& order) {
    return "SELECT " + select + " FROM (SELECT ii.product_id AS product_id, " + sums +
           " FROM invoices i JOIN invoice_items ii ON ii.invoice_id = i.id WHERE " + active("i") +
           bounds("i.created_at", shape) + " GROUP BY ii.product_id ORDER BY " + order +
           ", ii.product_id LIMIT -1) g CROSS JOIN products p ON p.id = g.product_id LIMIT :limit";
}

} // namespace

std::string sales_line_sum(std::string_view column, Shape shape) {
    // Only the lower bound applies to sales lines.
    const Shape lower{shape.since, false};
    const std::string col(column);
    // The window is summed whole from a covering index and the lines of
    // voided invoices are taken off afterwards: the same lines count, at a
    // fraction of the cost of looking up the owning invoice of every line. A voided invoice can only
    // own a line of the window if its id is at least the smallest invoice id
    // met in the window, which keeps that second part to the period's voids.
    return "WITH w AS (SELECT COALESCE(SUM(" + col + "), 0) AS total, MIN(invoice_id) AS lo FROM sales WHERE 1" +
           bounds("sold_at", lower) + ") SELECT w.total - COALESCE((SELECT SUM(s." + col +
           ") FROM invoices v JOIN sales s ON s.invoice_id = v.id WHERE v.status = 'VOIDED' AND v.id >= w.lo" +
           bounds("s.sold_at", lower) + "), 0) AS total FROM w";
}

std::string invoice_count(Shape shape) {
    return "SELECT COUNT(*) AS n FROM invoices WHERE " + active("invoices") +
           bounds("created_at", {shape.since, false});
}

std::string profit_totals(Shape shape) {
    return "SELECT COALESCE(SUM(ii.subtotal), 0.0) AS revenue, COALESCE(SUM(ii.quantity * ii.unit_cost), 0.0) AS cogs "
           "FROM invoices i JOIN invoice_items ii ON ii.invoice_id = i.id WHERE " +
           active("i") + bounds("i.created_at", shape);
}

std::string best_selling(Shape shape) {
    return per_product(shape, "SUM(ii.quantity) AS qty_sold", "p.product_name, g.qty_sold", "qty_sold DESC");
}

std::string top_revenue(Shape shape) {
    return per_product(shape, "SUM(ii.subtotal) AS revenue", "p.product_name, g.revenue", "revenue DESC");
}

std::string best_sellers_full(Shape shape) {
    return per_product(shape,
                       "SUM(ii.quantity) AS units_sold, SUM(ii.subtotal) AS revenue, "
                       "SUM(ii.subtotal) - SUM(ii.quantity * ii.unit_cost) AS profit",
                       "p.product_name, p.category, g.units_sold, g.revenue, g.profit", "units_sold DESC");
}

std::string recent_sales(Shape shape) {
    return "SELECT invoice_number, customer_name, created_at, total_amount FROM invoices WHERE " + active("invoices") +
           bounds("created_at", shape) + " ORDER BY created_at DESC, id DESC LIMIT :limit";
}

std::vector<NamedQuery> period_queries(Shape shape) {
    return {
        {"revenue", sales_line_sum("total_price", shape)},
        {"products_sold", sales_line_sum("quantity_sold", shape)},
        {"invoice_count", invoice_count(shape)},
        {"profit_stats", profit_totals(shape)},
        {"get_best_selling_products", best_selling(shape)},
        {"get_top_revenue_products", top_revenue(shape)},
        {"get_best_sellers_full", best_sellers_full(shape)},
        {"get_recent_sales", recent_sales(shape)},
    };
}

} // namespace tallyrook::core::reports_sql
