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

// The period's invoices come first and their items after: CROSS JOIN keeps
// SQLite to that order, which statistics gathered while the shop was small
// (an item table of one row) would otherwise turn into a walk over every item.
constexpr const char* PERIOD_ITEMS_JOIN = "FROM invoices i CROSS JOIN invoice_items ii ON ii.invoice_id = i.id WHERE ";

std::string profit_totals(Shape shape) {
    return "SELECT COALESCE(SUM(ii.subtotal), 0.0) AS revenue, COALESCE(SUM(ii.quantity * ii.unit_cost), 0.0) AS cogs " +
           std::string(PERIOD_ITEMS_JOIN) +
           active("i") + bounds("i.created_at", shape);
}

namespace {

// The columns of `sums`, after the invoice id and the product id.
const char* item_columns(ItemSums sums) {
    switch (sums) {
    case ItemSums::UNITS:
        return "ii.invoice_id, ii.product_id, ii.quantity";
    case ItemSums::REVENUE:
        return "ii.invoice_id, ii.product_id, ii.subtotal";
    case ItemSums::FULL:
        break;
    }
    return "ii.invoice_id, ii.product_id, ii.quantity, ii.subtotal, ii.unit_cost";
}

std::string item_rows(Shape shape, ItemSource source, const std::string& select) {
    if (source == ItemSource::INVOICE_ID_RANGE) {
        return "SELECT " + select + " FROM invoice_items ii WHERE ii.invoice_id >= :lo AND ii.invoice_id <= :hi";
    }
    return "SELECT " + select + " " + PERIOD_ITEMS_JOIN + active("i") + bounds("i.created_at", shape);
}

std::string period_invoices(Shape shape, const std::string& select) {
    return "SELECT " + select + " FROM invoices WHERE " + active("invoices") + bounds("created_at", shape);
}

} // namespace

std::string period_items(Shape shape, ItemSums sums, ItemSource source) {
    return item_rows(shape, source, item_columns(sums));
}

const char* item_sums_function(ItemSums sums) {
    switch (sums) {
    case ItemSums::UNITS:
        return "tallyrook_units_by_product";
    case ItemSums::REVENUE:
        return "tallyrook_revenue_by_product";
    case ItemSums::FULL:
        break;
    }
    return "tallyrook_sums_by_product";
}

int item_sums_arity(ItemSums sums) {
    return sums == ItemSums::FULL ? 5 : 3;
}

std::string period_item_sums(Shape shape, ItemSums sums, ItemSource source) {
    return item_rows(shape, source, std::string(item_sums_function(sums)) + "(" + item_columns(sums) + ") AS done");
}

std::string period_invoice_ids(Shape shape) {
    return period_invoices(shape, "id");
}

std::string period_invoice_collection(Shape shape) {
    return period_invoices(shape, std::string(PERIOD_INVOICES_FUNCTION) + "(id) AS done");
}

std::string product_id_span() {
    // Two sub-queries: each is answered from one end of the rowid tree, which
    // a single SELECT MIN(id), MAX(id) would not do.
    return "SELECT (SELECT MIN(id) FROM products) AS lo, (SELECT MAX(id) FROM products) AS hi";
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
        // The rankings collect the period's invoices, then read their items
        // by invoice id range (through their aggregate), or through the join
        // when those invoices lie spread among many others.
        {"rankings.period_invoices", period_invoice_ids(shape)},
        {"get_best_selling_products", period_items(shape, ItemSums::UNITS, ItemSource::INVOICE_ID_RANGE)},
        {"get_top_revenue_products", period_items(shape, ItemSums::REVENUE, ItemSource::INVOICE_ID_RANGE)},
        {"get_best_sellers_full", period_items(shape, ItemSums::FULL, ItemSource::INVOICE_ID_RANGE)},
        {"rankings.spread_invoices", period_items(shape, ItemSums::FULL, ItemSource::INVOICE_JOIN)},
        {"get_recent_sales", recent_sales(shape)},
    };
}

} // namespace tallyrook::core::reports_sql
