// demo-data: fills an empty data folder with a realistic shop.
#include <chrono>
#include <charconv>
#include <cstdio>

#include "cli.h"
#include "records/demo_data.h"

namespace tallyrook::cli {

namespace {

// Reads an optional count by the same strict rules as parse_positive, except that zero is allowed:
// "0" gives 0, while "-1", "12x" and an empty text are bad usage. An option that was not given
// returns the fallback unparsed.
long long whole_number(const Args& args, const std::string& option, long long fallback) {
    const auto text = args.option(option);
    if (!text) {
        return fallback;
    }
    long long value = 0;
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (text->empty() || ec != std::errc() || end != text->data() + text->size() || value < 0) {
        throw UsageError(option + " must be a whole number, not '" + *text + "'");
    }
    return value;
}

} // namespace

int cmd_demo_data(const std::vector<std::string>& words) {
    const std::vector<std::string> valued = {"--products", "--customers", "--invoices", "--days", "--seed"};
    const Args args = parse_args(words, valued);
    require_known_options(args, valued);
    if (!args.positional.empty()) {
        throw UsageError("demo-data takes no positional arguments");
    }
    core::demo_data::DemoOptions options;
    // Each field is its own fallback, so the defaults live in DemoOptions alone and an option left
    // out does not change them.
    options.products = whole_number(args, "--products", options.products);
    options.customers = whole_number(args, "--customers", options.customers);
    options.invoices = whole_number(args, "--invoices", options.invoices);
    options.days = whole_number(args, "--days", options.days);
    // The seed is read as a signed number, so the largest that can be typed is 2^63 - 1, though
    // the field is unsigned.
    options.seed = static_cast<std::uint64_t>(whole_number(args, "--seed", static_cast<long long>(options.seed)));

    // A steady clock is used so that a change of the system time during the run cannot distort the
    // duration.
    const auto started = std::chrono::steady_clock::now();
    core::demo_data::DemoSummary summary;
    try {
        summary = core::demo_data::generate(options);
    } catch (const core::demo_data::DemoError& e) {
        throw Refusal(e.what());
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    out() << "Products:          " << summary.products << " (" << summary.archived_products << " archived)\n"
          << "Customers:         " << summary.customers << "\n"
          << "Invoices:          " << summary.invoices << " (" << summary.voided_invoices << " voided)\n"
          << "Invoice items:     " << summary.invoice_items << "\n"
          << "Sales rows:        " << summary.sales << "\n"
          << "History rows:      " << summary.inventory_history << "\n";
    // Without invoices there is no first or last sale to show, so the line is left out.
    if (summary.invoices > 0) {
        out() << "Sales from (UTC):  " << summary.first_sale << " to " << summary.last_sale << "\n";
    }
    char elapsed[32];
    // One decimal is kept, so 3.14159 prints as "3.1"; snprintf cuts the text to the buffer if it
    // is ever longer.
    std::snprintf(elapsed, sizeof elapsed, "%.1f", seconds);
    out() << "Done in " << elapsed << " s\n";
    return 0;
}

} // namespace tallyrook::cli
