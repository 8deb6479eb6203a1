// invoices: the invoice history as the Invoices page lists it, newest first.
#include <algorithm>
#include <iterator>

#include <nlohmann/json.hpp>

#include "cli.h"
#include "records/invoice_queries.h"
#include "storage/currency.h"
#include "storage/time_utils.h"

namespace tallyrook::cli {

namespace {

namespace invoice_queries = core::invoice_queries;

// Turns a missing value into JSON null, so the key stays in the entry. Both branches build a JSON
// value because the conditional operator needs one common type.
nlohmann::ordered_json optional_json(const std::optional<std::string>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

} // namespace

// Checks the whole command line before the one query. Filtering by text, period and voided state
// is left to db_get_invoices, and the rows are printed in the order received.
int cmd_invoices(const std::vector<std::string>& words) {
    const Args args = parse_args(words, {"--period", "--search"});
    require_known_options(args, {"--period", "--search", "--no-voided", "--json"});
    if (!args.positional.empty()) {
        throw UsageError("invoices takes no arguments");
    }
    const std::string period = args.option("--period").value_or("all");
    // DATE_FILTERS decides what is accepted, but the message below spells the words out, so a
    // change to one needs the other.
    if (std::find(std::begin(invoice_queries::DATE_FILTERS), std::end(invoice_queries::DATE_FILTERS), period) ==
        std::end(invoice_queries::DATE_FILTERS)) {
        throw UsageError("--period must be today, week, month or all");
    }
    // The last argument says whether voided invoices are included, hence the negation: without
    // --no-voided it is true.
    const auto invoices =
        invoice_queries::db_get_invoices(args.option("--search").value_or(""), period, !args.flag("--no-voided"));

    if (args.flag("--json")) {
        auto list = nlohmann::ordered_json::array();
        for (const auto& i : invoices) {
            nlohmann::ordered_json entry;
            entry["id"] = i.id;
            entry["invoice_number"] = optional_json(i.invoice_number);
            entry["customer_name"] = optional_json(i.customer_name);
            entry["customer_phone"] = optional_json(i.customer_phone);
            entry["customer_address"] = optional_json(i.customer_address);
            entry["total_amount"] = i.total_amount;
            entry["delivery_charge"] = i.delivery_charge;
            entry["created_at"] = i.created_at;
            // optional_json takes strings alone, so the id is wrapped here; it too becomes null
            // when unset.
            entry["customer_id"] = i.customer_id ? nlohmann::ordered_json(*i.customer_id) : nullptr;
            entry["status"] = i.status;
            entry["voided_at"] = optional_json(i.voided_at);
            entry["void_reason"] = optional_json(i.void_reason);
            list.push_back(std::move(entry));
        }
        // The replace handler puts U+FFFD in place of invalid UTF-8, where the default would throw
        // and lose the whole list.
        out() << list.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
        return 0;
    }
    // Comes after the JSON branch, so JSON readers get [] and not this sentence.
    if (invoices.empty()) {
        out() << "No invoices found.\n";
        return 0;
    }
    out() << "ID\tINVOICE #\tCUSTOMER\tPHONE\tTOTAL\tDATE\tSTATUS\n";
    for (const auto& i : invoices) {
        out() << i.id << "\t" << i.invoice_number.value_or("-") << "\t" << i.customer_name.value_or("Walk-in") << "\t"
              << i.customer_phone.value_or("-") << "\t" << core::currency::format_price(i.total_amount) << "\t"
              << core::time_utils::format_local_datetime(i.created_at) << "\t" << i.status << "\n";
    }
    return 0;
}

} // namespace tallyrook::cli
