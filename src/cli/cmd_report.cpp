// report: every figure of the Reports page for a period, as text, as the full
// report record in JSON, or as the page's CSV or PDF file.
#include <nlohmann/json.hpp>

#include "cli.h"
#include "documents/report_export.h"
#include "records/periods.h"
#include "records/reports_db.h"
#include "storage/config.h"
#include "storage/currency.h"
#include "storage/time_utils.h"

namespace tallyrook::cli {

namespace {

namespace reports_db = core::reports_db;
namespace periods = core::periods;
using Json = nlohmann::ordered_json;
using core::currency::format_price;

// Gives null for an absent bound, so both filter keys are present in the JSON whatever the period.
Json opt_json(const std::optional<std::string>& value) {
    return value ? Json(*value) : Json(nullptr);
}

// The nested braces become an object because each inner pair starts with a string; otherwise the
// library would build an array.
Json profit_json(const reports_db::ProfitStats& p) {
    return {{"revenue", p.revenue}, {"cogs", p.cogs}, {"gross_profit", p.gross_profit}, {"gross_margin", p.gross_margin}};
}

// Copies the report field by field, so a field added to FullReport reaches the JSON after it is
// added here too. ordered_json keeps keys in the order they are assigned, which makes this
// sequence the output order. Amounts go in unformatted, unlike in the text form.
Json report_json(const reports_db::FullReport& r) {
    Json j;
    j["revenue_today"] = r.revenue_today;
    j["revenue_week"] = r.revenue_week;
    j["revenue_month"] = r.revenue_month;
    j["revenue_all_time"] = r.revenue_all_time;
    j["invoices_today"] = r.invoices_today;
    j["invoices_week"] = r.invoices_week;
    j["invoices_month"] = r.invoices_month;
    j["invoices_all_time"] = r.invoices_all_time;
    j["products_today"] = r.products_today;
    j["products_month"] = r.products_month;
    j["low_stock_count"] = r.low_stock_count;
    j["profit_today"] = r.profit_today;
    j["profit_month"] = r.profit_month;
    j["profit_all_time"] = r.profit_all_time;
    j["inv_cost"] = r.inv_cost;
    j["inv_potential"] = r.inv_potential;
    j["inv_profit"] = r.inv_profit;
    j["period_profit"] = profit_json(r.period_profit);
    // Set to an array first so that an empty list prints as [] and not null; the other three lists
    // do the same.
    j["best_sellers"] = Json::array();
    for (const auto& b : r.best_sellers) {
        j["best_sellers"].push_back({{"product_name", b.product_name}, {"qty_sold", b.qty_sold}});
    }
    j["top_revenue"] = Json::array();
    for (const auto& t : r.top_revenue) {
        j["top_revenue"].push_back({{"product_name", t.product_name}, {"revenue", t.revenue}});
    }
    j["low_stock"] = Json::array();
    for (const auto& l : r.low_stock) {
        j["low_stock"].push_back({{"product_name", l.product_name}, {"quantity", l.quantity}});
    }
    j["recent_sales"] = Json::array();
    for (const auto& s : r.recent_sales) {
        j["recent_sales"].push_back({{"invoice_number", s.invoice_number},
                                     {"customer_name", s.customer_name},
                                     {"created_at", s.created_at},
                                     {"total_amount", s.total_amount}});
    }
    j["filter_key"] = r.filter_key;
    j["filter_since"] = opt_json(r.filter_since);
    j["filter_until"] = opt_json(r.filter_until);
    return j;
}

// Takes the label and threshold from the caller, which gives the CSV and PDF writers the same two
// values, so the three forms agree on them.
void print_text(const reports_db::FullReport& r, const std::string& period_label, long long threshold) {
    auto& o = out();
    o << "Period: " << period_label << "\n";
    // Shown when at least one bound is set; an open side prints as -, so a period with just a
    // start reads start .. -.
    if (r.filter_since || r.filter_until) {
        o << "Bounds (UTC): " << r.filter_since.value_or("-") << " .. " << r.filter_until.value_or("-") << "\n";
    }
    o << "\nRevenue\n"
      << "  Today:      " << format_price(r.revenue_today) << "\n"
      << "  This week:  " << format_price(r.revenue_week) << "\n"
      << "  This month: " << format_price(r.revenue_month) << "\n"
      << "  All time:   " << format_price(r.revenue_all_time) << "\n"
      << "Invoices\n"
      << "  Today:      " << r.invoices_today << "\n"
      << "  This week:  " << r.invoices_week << "\n"
      << "  This month: " << r.invoices_month << "\n"
      << "  All time:   " << r.invoices_all_time << "\n"
      << "Items sold\n"
      << "  Today:      " << r.products_today << "\n"
      << "  This month: " << r.products_month << "\n"
      << "Gross profit\n"
      << "  Today:      " << format_price(r.profit_today) << "\n"
      << "  This month: " << format_price(r.profit_month) << "\n"
      << "  All time:   " << format_price(r.profit_all_time) << "\n"
      << "\nProfit for the period\n"
      << "  Revenue:      " << format_price(r.period_profit.revenue) << "\n"
      << "  Cost of goods: " << format_price(r.period_profit.cogs) << "\n"
      << "  Gross profit: " << format_price(r.period_profit.gross_profit) << "\n"
      << "  Gross margin: " << r.period_profit.gross_margin << "%\n"
      << "\nInventory value\n"
      << "  At cost:          " << format_price(r.inv_cost) << "\n"
      << "  At selling price: " << format_price(r.inv_potential) << "\n"
      << "  Potential profit: " << format_price(r.inv_profit) << "\n";

    o << "\nBest sellers (units)\n";
    if (r.best_sellers.empty()) {
        o << "  No data for this period.\n";
    }
    for (size_t i = 0; i < r.best_sellers.size(); ++i) {
        o << "  " << i + 1 << ". " << r.best_sellers[i].product_name << "\t" << r.best_sellers[i].qty_sold << "\n";
    }
    o << "\nTop revenue\n";
    if (r.top_revenue.empty()) {
        o << "  No data for this period.\n";
    }
    for (size_t i = 0; i < r.top_revenue.size(); ++i) {
        o << "  " << i + 1 << ". " << r.top_revenue[i].product_name << "\t" << format_price(r.top_revenue[i].revenue)
          << "\n";
    }
    // The number after the colon is the report's low_stock_count, not the length of the list
    // below, so the two come from separate fields. An empty list gets no filler line here, unlike
    // the sections around it.
    o << "\nLow stock (quantity <= " << core::currency::format_thousands(threshold) << "): " << r.low_stock_count
      << "\n";
    for (const auto& l : r.low_stock) {
        o << "  " << l.product_name << "\t" << l.quantity << "\t" << reports_db::stock_status(l.quantity, threshold)
          << "\n";
    }
    o << "\nRecent sales\n";
    if (r.recent_sales.empty()) {
        o << "  No data for this period.\n";
    }
    for (const auto& s : r.recent_sales) {
        // The number is a plain string here, not an optional, so a missing one is recognised by
        // being empty.
        o << "  " << (s.invoice_number.empty() ? "-" : s.invoice_number) << "\t" << s.customer_name << "\t"
          << core::time_utils::format_local_datetime(s.created_at) << "\t" << format_price(s.total_amount) << "\n";
    }
}

} // namespace

// Checks the options, resolves the period, reads the report once and gives it to one of four
// outputs. The option checks all come before the report is read, so a call they reject writes no
// file. The text form is used when none of --json, --csv and --pdf is given.
int cmd_report(const std::vector<std::string>& words) {
    const Args args = parse_args(words, {"--period", "--from", "--to", "--csv", "--pdf"});
    require_known_options(args, {"--period", "--from", "--to", "--json", "--csv", "--pdf"});
    if (!args.positional.empty()) {
        throw UsageError("report takes no positional arguments");
    }
    const std::string key = args.option("--period").value_or("all");
    if (!periods::is_period_key(key)) {
        throw UsageError("--period must be one of today, week, month, year, all, custom");
    }
    // Empty until one of the branches below fills it; a branch that cannot do so throws, which is
    // why period-> is used later without a test.
    std::optional<periods::Period> period;
    if (key == "custom") {
        const auto from_text = args.option("--from");
        const auto to_text = args.option("--to");
        if (!from_text || !to_text) {
            throw UsageError("--period custom needs --from YYYY-MM-DD and --to YYYY-MM-DD");
        }
        auto [custom, refused] = periods::resolve_custom(*from_text, *to_text);
        // Tested before custom is used, since a refusal text means the two dates gave no usable
        // period.
        if (refused) {
            throw UsageError(*refused);
        }
        period = std::move(custom);
    } else if (args.option("--from") || args.option("--to")) {
        // Refused rather than ignored: --period month with a --from date would otherwise print the
        // month's figures while the user expects the range.
        throw UsageError("--from and --to go with --period custom");
    } else {
        period = periods::resolve(key);
    }

    const auto csv_path = args.option("--csv");
    const auto pdf_path = args.option("--pdf");
    // Counts the requested outputs as 0 or 1 each: --csv with --json gives 2 and is refused, one
    // alone gives 1, and none gives 0, which selects the text form.
    if (static_cast<int>(csv_path.has_value()) + static_cast<int>(pdf_path.has_value()) +
            static_cast<int>(args.flag("--json")) >
        1) {
        throw UsageError("give one of --csv OUT, --pdf OUT and --json");
    }
    // An empty name still has a value and so passes the count above; it is caught here, before the
    // report is read.
    if ((csv_path && csv_path->empty()) || (pdf_path && pdf_path->empty())) {
        throw UsageError("--csv and --pdf need a file name");
    }

    // Used by the text, CSV and PDF forms; the JSON form carries no threshold.
    const long long threshold = core::config::get_low_stock_threshold();
    reports_db::FullReport report;
    try {
        report = reports_db::get_full_report(period->key, period->since, period->until);
    } catch (const std::exception& e) {
        throw Refusal(std::string("The report could not be read: ") + e.what());
    }
    if (args.flag("--json")) {
        out() << report_json(report).dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
        return 0;
    }
    if (csv_path || pdf_path) {
        // One path is set here, and the count above has ruled out both, so testing csv_path is
        // enough to tell them apart.
        const std::string& path = csv_path ? *csv_path : *pdf_path;
        try {
            if (csv_path) {
                core::report_export::write_report_csv(path, report, period->label, threshold);
            } else {
                core::report_export::generate_report_pdf(report, period->label, path, threshold);
            }
        } catch (const std::exception& e) {
            // csv_path also picks the wording, so the user learns which writer failed. The saved
            // message below is reached just when the writer returned without an exception.
            throw Refusal(std::string(csv_path ? "Could not write CSV: " : "Could not generate PDF: ") + e.what());
        }
        out() << "Report saved: " << path << "\n";
        return 0;
    }
    print_text(report, period->label, threshold);
    return 0;
}

} // namespace tallyrook::cli
