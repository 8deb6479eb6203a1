/*
 * Lays out an already computed sales and profit report in two forms, a list of CSV records and a
 * PDF of titled tables, and builds the file name proposed for an export. The figures arrive
 * finished in FullReport and are only turned into text here, with the same number, price and local
 * time helpers on both paths. The CSV path gathers its records in memory before handing them to
 * the writer; the PDF path draws section by section down one document and writes it last. The
 * period label is printed, not used to select data, so the caller must pass the one the report was
 * made for.
 */
#include "documents/report_export.h"

#include "storage/clock.h"
#include "storage/currency.h"
#include "storage/time_utils.h"

namespace tallyrook::core::report_export {

namespace {

using currency::format_price;
using currency::two_decimals;
using pdf::Align;
using pdf::Rgb;
using pdf::Style;
using pdf::TableCell;
using Rows = std::vector<std::vector<TableCell>>;

// Joins a CSV section title to the period label, as in "Profit Analysis — This Month"; the PDF
// titles put the label in parentheses instead.
const std::string DASH = " \u2014 ";

constexpr Rgb BRAND_BLUE{26, 58, 107};
constexpr Rgb ORANGE{249, 115, 22};
constexpr Rgb TEAL{20, 184, 166};
constexpr Rgb STRIPE{232, 240, 254};

// The shares fill the whole width: 0.3475 + 3 × 0.2175 = 1. Three PDF tables use them, the
// inventory one included, so a change here moves all three.
const std::vector<double> METRIC_FRACS = {0.3475, 0.2175, 0.2175, 0.2175};
const std::vector<Align> METRIC_ALIGNS = {Align::Left, Align::Right, Align::Right, Align::Right};
// Rank, product and figure, matched by position with the alignments below; 0.08 + 0.72 + 0.2 = 1.
const std::vector<double> RANKING_FRACS = {0.08, 0.72, 0.2};
const std::vector<Align> RANKING_ALIGNS = {Align::Left, Align::Left, Align::Right};

// Local time of writing, "YYYY-MM-DD HH:MM".
std::string local_now() {
    // Goes through the same formatter as the sale dates, so the time of writing and the sales read
    // in the same local form.
    return time_utils::format_local_datetime(time_utils::utc_text(clock::now()));
}

std::string number(long long value) {
    return std::to_string(value);
}

// Takes the alignments by value, so the move empties only the caller's copy and the shared
// constants stay intact for the next table.
pdf::TableOptions table_options(Rgb header, std::vector<Align> aligns) {
    pdf::TableOptions options;
    options.aligns = std::move(aligns);
    options.header_fill = header;
    options.stripe_fill = STRIPE;
    return options;
}

// Stands in for an empty ranking table. The cell is 6 mm high and ln adds 6 more, so the next
// section starts 12 mm below the top of this line.
void no_sales_line(pdf::UnicodePDF& doc) {
    doc.set_font(doc.family, Style::Regular, 10);
    doc.set_text_color(pdf::COL_TEXT);
    doc.cell(0, 6, "No sales data for this period.", Align::Left, pdf::Next::LineStart);
    doc.ln(6);
}

} // namespace

// Makes the period label fit for a file name: spaces become underscores, slashes become hyphens so
// they can't split the path, colons are dropped and the rest is kept. "1/5 to 3/5" gives
// "1-5_to_3-5".
std::string file_label(std::string_view period_label) {
    std::string out;
    out.reserve(period_label.size());
    for (char c : period_label) {
        if (c == ' ') {
            out += '_';
        } else if (c == '/') {
            out += '-';
        } else if (c != ':') {
            out += c;
        }
    }
    return out;
}

// The extension comes without its dot. The date is the local day of the call, not part of the
// period: "This Month" with "csv" gives "Tallyrook_Report_This_Month_", the date, then ".csv".
std::string proposed_file_name(std::string_view period_label, std::string_view extension) {
    return "Tallyrook_Report_" + file_label(period_label) + "_" + time_utils::local_compact_date(clock::now()) + "." +
           std::string(extension);
}

// Records differ in length: one field for a title, two for a metric, up to four for a list row.
// Empty lists still get their title and column names, so the sections keep their order whatever
// the data.
std::vector<csv::Record> report_csv_records(const FullReport& r, const std::string& label, long long threshold) {
    std::vector<csv::Record> lines;
    const auto heading = [&](std::string title, std::vector<std::string> columns) {
        lines.push_back({std::move(title)});
        lines.push_back(std::move(columns));
    };
    const auto metric = [&](const char* name, std::string value) { lines.push_back({name, std::move(value)}); };
    // An empty record separates two sections; none follows the last.
    const auto blank = [&] { lines.push_back({}); };

    lines.push_back({"Tallyrook Sales & Profit Report"});
    lines.push_back({"Period", label});
    lines.push_back({"Generated", local_now()});
    blank();
    heading("Revenue & Volume KPIs", {"Metric", "Value"});
    metric("Revenue Today", format_price(r.revenue_today));
    metric("Revenue This Week", format_price(r.revenue_week));
    metric("Revenue This Month", format_price(r.revenue_month));
    metric("Revenue All Time", format_price(r.revenue_all_time));
    metric("Invoices Today", number(r.invoices_today));
    metric("Invoices This Week", number(r.invoices_week));
    metric("Invoices This Month", number(r.invoices_month));
    metric("Invoices All Time", number(r.invoices_all_time));
    metric("Items Sold Today", number(r.products_today));
    metric("Items Sold This Month", number(r.products_month));
    metric("Low Stock Items", number(r.low_stock_count));
    blank();
    heading("Gross Profit KPIs", {"Metric", "Value"});
    metric("Gross Profit Today", format_price(r.profit_today));
    metric("Gross Profit This Month", format_price(r.profit_month));
    metric("Gross Profit All Time", format_price(r.profit_all_time));
    blank();
    heading("Profit Analysis" + DASH + label, {"Metric", "Value"});
    metric("Revenue", format_price(r.period_profit.revenue));
    metric("COGS", format_price(r.period_profit.cogs));
    metric("Gross Profit", format_price(r.period_profit.gross_profit));
    // The margin is not multiplied by 100 here, so the report must hold it in percent, 25 rather
    // than 0.25.
    metric("Gross Margin", two_decimals(r.period_profit.gross_margin) + "%");
    blank();
    heading("Inventory Value (current stock)", {"Metric", "Value"});
    metric("Inventory Cost Value", format_price(r.inv_cost));
    metric("Potential Sales Value", format_price(r.inv_potential));
    metric("Potential Inventory Profit", format_price(r.inv_profit));
    blank();
    heading("Best Selling Products" + DASH + label, {"Rank", "Product", "Qty Sold"});
    // Ranks are positions in the list as received: index 0 becomes rank 1, nothing is sorted here,
    // and equal quantities still get different ranks.
    for (std::size_t i = 0; i < r.best_sellers.size(); ++i) {
        lines.push_back({number(static_cast<long long>(i + 1)), r.best_sellers[i].product_name,
                         number(r.best_sellers[i].qty_sold)});
    }
    blank();
    heading("Top Revenue Products" + DASH + label, {"Rank", "Product", "Revenue"});
    for (std::size_t i = 0; i < r.top_revenue.size(); ++i) {
        // Row amounts in the CSV lists use two_decimals, while the metrics above and the PDF
        // tables use format_price.
        lines.push_back({number(static_cast<long long>(i + 1)), r.top_revenue[i].product_name,
                         two_decimals(r.top_revenue[i].revenue)});
    }
    blank();
    heading("Low Stock Products (current stock)", {"Product", "Qty in Stock", "Status"});
    // The threshold only words the status; which products appear was settled when the report was
    // made.
    for (const auto& entry : r.low_stock) {
        lines.push_back(
            {entry.product_name, number(entry.quantity), reports_db::stock_status(entry.quantity, threshold)});
    }
    blank();
    heading("Recent Sales" + DASH + label, {"Invoice #", "Customer", "Date", "Amount"});
    for (const auto& sale : r.recent_sales) {
        lines.push_back({sale.invoice_number, sale.customer_name, time_utils::format_local_datetime(sale.created_at),
                         two_decimals(sale.total_amount)});
    }
    return lines;
}

void write_report_csv(const std::filesystem::path& path, const FullReport& report, const std::string& label,
                      long long threshold) {
    // The records are complete before the writer is called, so an exception while formatting them
    // leaves the target file untouched.
    csv::write_file(path, report_csv_records(report, label, threshold));
}

Rows recent_sales_pdf_rows(const std::vector<reports_db::RecentSale>& rows) {
    Rows out;
    out.reserve(rows.size());
    for (const auto& sale : rows) {
        // A sale without an invoice number shows "-" in the PDF; the CSV leaves that field empty.
        out.push_back({sale.invoice_number.empty() ? std::string("-") : sale.invoice_number, sale.customer_name,
                       time_utils::format_local_datetime(sale.created_at), format_price(sale.total_amount)});
    }
    return out;
}

void generate_report_pdf(const FullReport& r, const std::string& label, const std::filesystem::path& output_path,
                         long long threshold) {
    // Read once, so the header band and the closing line show the same minute even if drawing runs
    // past it.
    const std::string now = local_now();
    pdf::UnicodePDF doc(pdf::Orientation::Portrait);
    doc.set_title("Tallyrook Sales & Profit Report");
    doc.set_author("Tallyrook");
    doc.add_page();
    pdf::draw_pdf_header_band(doc, "SALES & PROFIT REPORT", {"Period: " + label, "Generated: " + now});

    const std::vector<std::string> metric_headers = {"Metric", "Today", "This Month", "All Time"};
    pdf::draw_pdf_section_title(doc, "Revenue & Volume");
    // Dashes fill the cells the table has no figure for, keeping four cells to a row. The weekly
    // figures appear only in the CSV.
    pdf::draw_pdf_table(doc, metric_headers,
                        {{"Revenue", format_price(r.revenue_today), format_price(r.revenue_month),
                          format_price(r.revenue_all_time)},
                         {"Invoices", number(r.invoices_today), number(r.invoices_month), number(r.invoices_all_time)},
                         {"Items Sold", number(r.products_today), number(r.products_month), "-"},
                         {"Low Stock Items", number(r.low_stock_count), "-", "-"}},
                        METRIC_FRACS, table_options(BRAND_BLUE, METRIC_ALIGNS));

    pdf::draw_pdf_section_title(doc, "Gross Profit");
    pdf::draw_pdf_table(doc, metric_headers,
                        {{"Gross Profit", format_price(r.profit_today), format_price(r.profit_month),
                          format_price(r.profit_all_time)}},
                        METRIC_FRACS, table_options(BRAND_BLUE, METRIC_ALIGNS));

    pdf::draw_pdf_section_title(doc, "Profit Analysis  (" + label + ")");
    pdf::draw_pdf_table(doc, {"Revenue", "COGS", "Gross Profit", "Gross Margin"},
                        {{format_price(r.period_profit.revenue), format_price(r.period_profit.cogs),
                          format_price(r.period_profit.gross_profit), two_decimals(r.period_profit.gross_margin) + "%"}},
                        {0.25, 0.25, 0.25, 0.25},
                        table_options(ORANGE, {Align::Right, Align::Right, Align::Right, Align::Center}));

    pdf::draw_pdf_section_title(doc, "Inventory Value  (current stock)");
    pdf::draw_pdf_table(doc, {"Metric", "Inventory Cost Value", "Potential Sales Value", "Potential Profit"},
                        {{"Current Stock", format_price(r.inv_cost), format_price(r.inv_potential),
                          format_price(r.inv_profit)}},
                        METRIC_FRACS, table_options(TEAL, METRIC_ALIGNS));

    pdf::draw_pdf_section_title(doc, "Best Selling Products  (" + label + ")");
    // An empty ranking keeps its title and says so in a line, whereas the low stock and recent
    // sales sections further down vanish together with their titles.
    if (r.best_sellers.empty()) {
        no_sales_line(doc);
    } else {
        Rows rows;
        for (std::size_t i = 0; i < r.best_sellers.size(); ++i) {
            rows.push_back({number(static_cast<long long>(i + 1)), r.best_sellers[i].product_name,
                            number(r.best_sellers[i].qty_sold)});
        }
        pdf::draw_pdf_table(doc, {"#", "Product", "Qty Sold"}, rows, RANKING_FRACS,
                            table_options(BRAND_BLUE, RANKING_ALIGNS));
    }

    pdf::draw_pdf_section_title(doc, "Top Revenue Products  (" + label + ")");
    if (r.top_revenue.empty()) {
        no_sales_line(doc);
    } else {
        Rows rows;
        for (std::size_t i = 0; i < r.top_revenue.size(); ++i) {
            rows.push_back({number(static_cast<long long>(i + 1)), r.top_revenue[i].product_name,
                            format_price(r.top_revenue[i].revenue)});
        }
        pdf::draw_pdf_table(doc, {"#", "Product", "Revenue"}, rows, RANKING_FRACS,
                            table_options(BRAND_BLUE, RANKING_ALIGNS));
    }

    if (!r.low_stock.empty()) {
        Rows rows;
        rows.reserve(r.low_stock.size());
        for (const auto& entry : r.low_stock) {
            rows.push_back({entry.product_name, number(entry.quantity),
                            reports_db::stock_status(entry.quantity, threshold)});
        }
        pdf::draw_pdf_section_title(doc, "Low Stock Report  (current stock)");
        pdf::draw_pdf_table(doc, {"Product", "Qty", "Status"}, rows, {0.6, 0.15, 0.25},
                            table_options(BRAND_BLUE, {Align::Left, Align::Right, Align::Center}));
    }

    if (!r.recent_sales.empty()) {
        pdf::draw_pdf_section_title(doc, "Recent Sales  (" + label + ")");
        pdf::draw_pdf_table(doc, {"Invoice #", "Customer", "Date", "Amount"}, recent_sales_pdf_rows(r.recent_sales),
                            {0.27, 0.31, 0.21, 0.21},
                            table_options(BRAND_BLUE, {Align::Left, Align::Left, Align::Left, Align::Right}));
    }

    doc.ln(2);
    // Colour and line width stay set in the document until changed, so without these calls the
    // rule would take whatever earlier drawing left.
    doc.set_draw_color(pdf::COL_BORDER);
    doc.set_line_width(0.2);
    doc.line(doc.l_margin(), doc.y(), doc.l_margin() + doc.usable_w(), doc.y());
    doc.ln(3);
    doc.set_font(doc.family, Style::Regular, 8);
    doc.set_text_color(pdf::COL_MUTED);
    // Width 0 reaches from the left margin, where ln put the position, to the right one, which
    // centres the text between the margins.
    doc.cell(0, 5, "Generated by Tallyrook  |  " + now + "  |  Period: " + label, Align::Center, pdf::Next::LineStart);

    // Must come last: it runs the footer hook on the pages, now that their number is final, and
    // closes the document.
    doc.output(output_path);
}

} // namespace tallyrook::core::report_export
