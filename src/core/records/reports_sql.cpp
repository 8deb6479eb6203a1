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

namespace {

std::string period_item_rows(Shape shape, const std::string& select) {
    return "SELECT " + select + " FROM invoices i JOIN invoice_items ii ON ii.invoice_id = i.id WHERE " + active("i") +
           bounds("i.created_at", shape);
}

} // namespace

std::string period_items(Shape shape) {
    return period_item_rows(shape, "ii.product_id AS product_id, ii.quantity AS quantity, ii.subtotal AS subtotal, "
                                   "ii.unit_cost AS unit_cost");
}

std::string period_item_sums(Shape shape) {
    return period_item_rows(shape, std::string(PRODUCT_SUMS_FUNCTION) +
                                       "(ii.product_id, ii.quantity, ii.subtotal, ii.unit_cost) AS done");
}

std::string max_product_id() {
    return "SELECT MAX(id) FROM products";
}

std::string product_label() {
    return "SELECT product_name, category FROM products WHERE id = ?";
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
        // The three rankings read these rows (through their aggregate).
        {"get_best_selling_products", period_items(shape)},
        {"get_top_revenue_products", period_items(shape)},
        {"get_best_sellers_full", period_items(shape)},
        {"get_recent_sales", recent_sales(shape)},
    };
}

} // namespace tallyrook::core::reports_sql
