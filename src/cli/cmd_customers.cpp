// customers export: the customer list of the Customers page written to a file,
// the same CSV or PDF the page's "Export CSV" and "Export PDF" write for the
// list it shows (active or archived, with the search applied).
#include "cli.h"
#include "documents/customer_export.h"
#include "records/customers_db.h"
#include "storage/config.h"

namespace tallyrook::cli {

namespace {

namespace customers_db = core::customers_db;
namespace customer_export = core::customer_export;

int export_list(const Args& args) {
    require_known_options(args, {"--csv", "--pdf", "--archived", "--search"});
    if (args.positional.size() != 1) {
        throw UsageError("customers export takes no positional arguments");
    }
    const auto csv = args.option("--csv");
    const auto pdf = args.option("--pdf");
    if (csv.has_value() == pdf.has_value()) {
        throw UsageError("customers export needs one of --csv OUT or --pdf OUT");
    }
    const std::string& target = csv ? *csv : *pdf;
    if (target.empty()) {
        throw UsageError("customers export needs a file name");
    }
    const auto customers = customers_db::db_get_customers(args.option("--search"), args.flag("--archived"));
    if (customers.empty()) {
        throw Refusal(customer_export::NO_DATA_TEXT);
    }
    const std::filesystem::path path(target);
    try {
        if (csv) {
            customer_export::write_list_csv(path, customers);
        } else {
            customer_export::write_list_pdf(path, customers);
        }
    } catch (const std::exception& e) {
        throw Refusal(std::string(csv ? "Could not save CSV.\n\n" : "Could not save PDF.\n\n") + e.what());
    }
    out() << "Wrote " << customers.size() << (customers.size() == 1 ? " customer" : " customers") << " to " << target
          << "\n";
    return 0;
}

} // namespace

int cmd_customers(const std::vector<std::string>& words) {
    const Args args = parse_args(words, {"--csv", "--pdf", "--search"});
    if (args.positional.empty() || args.positional[0] != "export") {
        throw UsageError("customers needs: export --csv OUT | --pdf OUT [--archived] [--search TEXT]");
    }
    // The currency symbol of the PDF's revenue column comes from the settings.
    return export_list(args);
}

} // namespace tallyrook::cli
