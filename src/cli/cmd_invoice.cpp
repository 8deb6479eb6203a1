#include "cli.h"

#include "documents/invoice_pdf.h"
#include "records/sales.h"
#include "storage/config.h"
#include "storage/output_guard.h"

namespace tallyrook::cli {

int cmd_invoice(const std::vector<std::string>& words) {
    Args args = parse_args(words, {});
    require_known_options(args, {"--void"});
    if (args.positional.size() != 2) {
        throw UsageError("invoice takes an invoice id and an output file");
    }
    const long long id = parse_positive(args.positional[0], "invoice id");
    if (std::string reason = core::output_guard::refusal(args.positional[1]); !reason.empty()) {
        throw Refusal(reason);
    }
    const auto preview = core::sales::db_get_invoice_for_preview(id);
    if (!preview) {
        throw Refusal("Invoice " + std::to_string(id) + " not found.");
    }
    try {
        core::invoice_pdf::render_invoice_pdf(*preview, core::config::get_company_info(), args.positional[1],
                                              args.flag("--void"));
    } catch (const std::exception& e) {
        throw Refusal(std::string("Could not write the invoice PDF:\n") + e.what());
    }
    out() << "Invoice " << preview->invoice.invoice_number.value_or(std::to_string(id)) << " written: "
          << args.positional[1] << "\n";
    return 0;
}

} // namespace tallyrook::cli
