// void: the void dialog from the command line, with its preview (--dry-run)
// and its messages.
#include "cli.h"
#include "records/invoice_void.h"
#include "storage/config.h"
#include "storage/currency.h"

namespace tallyrook::cli {

namespace {

namespace invoice_void = core::invoice_void;

int preview(long long invoice_id) {
    invoice_void::VoidPreview preview;
    try {
        // The dry run asks only for the preview and never calls void_invoice; any failure becomes
        // a refusal with its own text.
        preview = invoice_void::get_void_preview(invoice_id);
    } catch (const std::exception& e) {
        throw Refusal(e.what());
    }
    out() << "Void invoice " << preview.invoice_number << "?\n"
          << "Total " << core::currency::format_price(preview.total_amount)
          << ". The invoice stays in your records marked VOID and is removed from sales, profit and customer "
             "totals. This cannot be undone.\n"
          << "Status: " << preview.status << "\n"
          << "Stock that will be returned:\n";
    if (preview.items.empty()) {
        out() << "  This invoice has no line items.\n";
    }
    for (const auto& item : preview.items) {
        // Existence is tested first, so a deleted product gets the deleted note whatever its
        // archived flag says.
        const char* note = !item.exists ? "  (deleted \u2014 cannot return)" : item.archived ? "  (archived)" : "";
        out() << "  " << item.product_name << note << "  +" << item.quantity << "\n";
    }
    return 0;
}

} // namespace

int cmd_void(const std::vector<std::string>& words) {
    // Only --reason is declared as taking a value; --dry-run is read as a plain flag.
    const Args args = parse_args(words, {"--reason"});
    require_known_options(args, {"--reason", "--dry-run"});
    if (args.positional.size() != 1) {
        throw UsageError("void takes one INVOICE_ID");
    }
    const long long invoice_id = parse_positive(args.positional.front(), "INVOICE_ID");
    // Returns before the reason is looked at, so a preview needs none.
    if (args.flag("--dry-run")) {
        return preview(invoice_id);
    }

    invoice_void::VoidResult result;
    try {
        // A missing reason is passed on as an empty text, which leaves the decision to
        // void_invoice. A VoidError is shown in its own words, while other exceptions get the
        // sentence that nothing was changed put before them.
        result = invoice_void::void_invoice(invoice_id, args.option("--reason").value_or(""));
    } catch (const invoice_void::VoidError& e) {
        throw Refusal(e.what());
    } catch (const std::exception& e) {
        throw Refusal(std::string("Could not void the invoice; nothing was changed.\n") + e.what());
    }
    // Counts the restored lines only: quantities 2 and 3 give "5 unit(s)", and skipped products
    // add nothing.
    long long units = 0;
    for (const auto& item : result.restored) {
        units += item.quantity;
    }
    out() << "Invoice " << result.invoice_number << " was voided.\n" << units << " unit(s) returned to stock.\n";
    if (!result.skipped.empty()) {
        out() << "Stock not returned for deleted product id(s):";
        for (std::size_t i = 0; i < result.skipped.size(); ++i) {
            // The first id follows the colon after a space and later ones after a comma, so ids 4
            // and 9 read ": 4, 9".
            out() << (i == 0 ? " " : ", ") << result.skipped[i];
        }
        out() << "\n";
    }
    return 0;
}

} // namespace tallyrook::cli
