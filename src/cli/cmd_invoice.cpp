/*
 * Writes one stored invoice to a PDF file. The id and the output path are checked first, then the
 * invoice is read and its company details prepared, and the generator gets these together with the
 * items. Exceptions from that last step, the reading of the items included, come out as one
 * Refusal.
 */
#include "cli.h"

#include "documents/invoice_pdf.h"
#include "records/invoice_queries.h"
#include "storage/output_guard.h"

namespace tallyrook::cli {

namespace invoice_queries = core::invoice_queries;

int cmd_invoice(const std::vector<std::string>& words) {
    Args args = parse_args(words, {});
    // A voided invoice is stamped by itself; --void is still accepted and
    // stamps an active one.
    require_known_options(args, {"--void"});
    if (args.positional.size() != 2) {
        throw UsageError("invoice takes an invoice id and an output file");
    }
    const long long id = parse_positive(args.positional[0], "invoice id");
    // A non-empty text is the reason to refuse, so a bad path ends the command before the invoice
    // is read.
    if (std::string reason = core::output_guard::refusal(args.positional[1]); !reason.empty()) {
        throw Refusal(reason);
    }
    const auto invoice = invoice_queries::db_get_invoice(id);
    if (!invoice) {
        throw Refusal("Invoice " + std::to_string(id) + " not found.");
    }
    core::config::CompanyInfo company = invoice_queries::pdf_company_info(*invoice);
    if (args.flag("--void")) {
        // Changes the local object, so the stamp goes on this PDF alone.
        company.watermark = "VOID";
    }
    try {
        core::invoice_pdf::generate_invoice_pdf(invoice_queries::to_header(*invoice),
                                                invoice_queries::db_get_invoice_items(id), args.positional[1],
                                                company);
    } catch (const std::exception& e) {
        throw Refusal(std::string("Could not write the invoice PDF:\n") + e.what());
    }
    out() << "Invoice " << invoice->invoice_number.value_or(std::to_string(id)) << " written: "
          << args.positional[1] << "\n";
    return 0;
}

} // namespace tallyrook::cli
