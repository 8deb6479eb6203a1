// customer: the customer register from the command line, with the rules of the
// Customers page (its field checks and messages, the duplicate check before
// saving, archive instead of deleting a customer with invoices).
#include <nlohmann/json.hpp>

#include "cli.h"
#include "records/customer_fields.h"
#include "records/customers_db.h"
#include "storage/config.h"
#include "storage/currency.h"
#include "storage/time_utils.h"

namespace tallyrook::cli {

namespace {

namespace customers_db = core::customers_db;
namespace customer_fields = core::customer_fields;
using Json = nlohmann::ordered_json;

// The options of add and edit that take a value. cmd_customer copies the list and adds --search to
// it for parsing.
const std::vector<std::string> FIELD_OPTIONS = {"--name", "--phone", "--email", "--address", "--notes"};

// A missing value becomes null, so the key stays in the object and can be told from an empty text.
Json opt_json(const std::optional<std::string>& value) {
    return value ? Json(*value) : Json(nullptr);
}

void print_json(const Json& value) {
    out() << value.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
}

// The fields shared by the JSON of add, list and show; list and show append their own keys to the
// result. The ordered JSON type keeps keys in the order they are assigned here, so moving a line
// changes the output.
Json customer_json(const customers_db::Customer& c) {
    Json j;
    j["id"] = c.id;
    j["name"] = c.name;
    j["phone"] = opt_json(c.phone);
    j["email"] = opt_json(c.email);
    j["address"] = opt_json(c.address);
    j["notes"] = opt_json(c.notes);
    j["is_archived"] = c.is_archived ? 1 : 0;
    j["created_at"] = opt_json(c.created_at);
    j["updated_at"] = opt_json(c.updated_at);
    return j;
}

long long customer_id_of(const Args& args, const std::string& verb) {
    // The verb itself is positional 0, so two positionals mean the verb and one id.
    if (args.positional.size() != 2) {
        throw UsageError("customer " + verb + " takes one CUSTOMER_ID");
    }
    return parse_positive(args.positional[1], "CUSTOMER_ID");
}

// Reads a customer or refuses with one common message. The commands that change a customer call it
// before writing, so an unknown id is reported as such and not as a failed save.
customers_db::Customer existing(long long id) {
    auto customer = customers_db::db_get_customer(id);
    if (!customer) {
        throw Refusal("Customer #" + std::to_string(id) + " does not exist.");
    }
    return *customer;
}

// The Customers page's checks, then its duplicate check; the fields as they are to be saved.
customer_fields::Fields checked(const customer_fields::Fields& typed, std::optional<long long> exclude_id) {
    // Exactly one of the two is expected to matter: fields is dereferenced further down on the
    // strength of refused being empty.
    const auto [fields, refused] = customer_fields::validate(typed);
    if (refused) {
        throw Refusal(refused->message);
    }
    // edit passes the customer's own id as exclude_id, so that a record keeping its phone or
    // e-mail is not reported as a duplicate of itself.
    if (const auto other = customers_db::db_check_duplicate(fields->name, fields->phone, fields->email, exclude_id)) {
        const auto customer = customers_db::db_get_customer(*other);
        // The other customer is read again just for its name. If that read finds nothing, the
        // message is built from the id alone.
        throw Refusal(customer_fields::duplicate_message(
            customer ? std::optional<std::string>(customer->name) : std::nullopt, *other));
    }
    return *fields;
}

// Adds a customer by validating the fields and then leaving the duplicate check to the insert. It
// does not go through checked(), whose duplicate check is a separate call before the save.
int add(const Args& args) {
    require_known_options(args, {"--name", "--phone", "--email", "--address", "--notes", "--json"});
    if (args.positional.size() != 1) {
        throw UsageError("customer add takes no positional arguments");
    }
    // This tests whether the option was given, not whether it has text: "--name=" passes here and
    // its empty name goes on to validate.
    if (!args.option("--name")) {
        throw UsageError("customer add needs --name");
    }
    // Options that were not given reach the checks as empty texts. The order must match the
    // members of Fields, since they are filled by position: name, phone, email, address, notes.
    const auto [fields, refused] = customer_fields::validate(
        {args.option("--name").value_or(""), args.option("--phone").value_or(""), args.option("--email").value_or(""),
         args.option("--address").value_or(""), args.option("--notes").value_or("")});
    if (refused) {
        throw Refusal(refused->message);
    }
    // The duplicate check and the insert are one write transaction, so two
    // programs adding the same customer at once make one.
    const auto [id, duplicate_of] = customers_db::db_add_customer_if_unique(fields->name, fields->phone, fields->email,
                                                                            fields->address, fields->notes);
    // The duplicate is looked at before the id, so that a customer already on file gets its own
    // message and not the general one about a failed save.
    if (duplicate_of) {
        const auto customer = customers_db::db_get_customer(*duplicate_of);
        throw Refusal(customer_fields::duplicate_message(
            customer ? std::optional<std::string>(customer->name) : std::nullopt, *duplicate_of));
    }
    if (id <= 0) {
        throw Refusal("The customer could not be saved (see the log).");
    }
    if (args.flag("--json")) {
        // The record is read back because the insert hands over an id but not the stored
        // timestamps, which the JSON includes.
        print_json(customer_json(existing(id)));
    } else {
        out() << "Added customer #" << id << " " << fields->name << "\n";
    }
    return 0;
}

// Options not given keep the customer's values; the whole record is checked again.
int edit(const Args& args) {
    require_known_options(args, {"--name", "--phone", "--email", "--address", "--notes"});
    const long long id = customer_id_of(args, "edit");
    // Read first for two reasons: an unknown id is refused, and the stored values fill in for
    // options not given.
    const customers_db::Customer current = existing(id);
    // Giving an empty option differs from leaving it out. With "--phone=" an empty phone goes to
    // the checks, while without --phone the stored one does. As stored values are checked too,
    // changing just the notes can be refused because of another field.
    const customer_fields::Fields fields = checked(
        {args.option("--name").value_or(current.name), args.option("--phone").value_or(current.phone.value_or("")),
         args.option("--email").value_or(current.email.value_or("")),
         args.option("--address").value_or(current.address.value_or("")),
         args.option("--notes").value_or(current.notes.value_or(""))},
        id);
    // The values saved are those returned by checked(), not the ones typed, so whatever form
    // validate gives them is what is stored.
    if (!customers_db::db_update_customer(id, fields.name, fields.phone, fields.email, fields.address,
                                          fields.notes)) {
        throw Refusal("The customer could not be saved (see the log).");
    }
    out() << "Saved customer #" << id << " " << fields.name << "\n";
    return 0;
}

// Archive and restore share one path; the flag picks the verb in the usage message, the database
// call and the word in the result line.
int set_archived(const Args& args, bool archive) {
    // With an empty list any option is refused, including those like --name that parse_args
    // accepted for the sake of other verbs.
    require_known_options(args, {});
    const long long id = customer_id_of(args, archive ? "archive" : "restore");
    const customers_db::Customer current = existing(id);
    const bool ok = archive ? customers_db::db_archive_customer(id) : customers_db::db_unarchive_customer(id);
    if (!ok) {
        throw Refusal("The customer could not be changed (see the log).");
    }
    out() << (archive ? "Archived" : "Restored") << " customer #" << id << " " << current.name << "\n";
    return 0;
}

int remove(const Args& args) {
    require_known_options(args, {});
    const long long id = customer_id_of(args, "delete");
    // The name has to be read before the row is deleted, because the closing message still shows
    // it.
    const customers_db::Customer current = existing(id);
    // This check comes before the delete call, so a customer with invoices gets the advice to
    // archive and the delete is not attempted.
    if (customers_db::db_has_invoice_history(id)) {
        throw Refusal("Customer #" + std::to_string(id) + " has invoices and cannot be deleted; archive it instead.");
    }
    if (!customers_db::db_delete_customer(id)) {
        throw Refusal("The customer could not be deleted (see the log).");
    }
    out() << "Deleted customer #" << id << " " << current.name << "\n";
    return 0;
}

int list(const Args& args) {
    require_known_options(args, {"--archived", "--search", "--json"});
    // The one positional allowed is the word "list" itself.
    if (args.positional.size() != 1) {
        throw UsageError("customer list takes no positional arguments");
    }
    // Without --search an empty optional is passed, which stays distinct from a search for an
    // empty text. The JSON and the table below are both built from this one result.
    const auto customers = customers_db::db_get_customers(args.option("--search"), args.flag("--archived"));
    // Handled before the empty check, so that no matches print as an empty array.
    if (args.flag("--json")) {
        Json list = Json::array();
        for (const auto& c : customers) {
            Json j = customer_json(c);
            // These totals come with the list query's rows and are not part of customer_json, so
            // the JSON of add has no such keys.
            j["total_orders"] = c.total_orders;
            j["lifetime_spend"] = c.lifetime_spend;
            j["last_purchase"] = opt_json(c.last_purchase);
            list.push_back(std::move(j));
        }
        print_json(list);
        return 0;
    }
    if (customers.empty()) {
        out() << "No customers found.\n";
        return 0;
    }
    out() << "ID\tNAME\tPHONE\tEMAIL\tORDERS\tSPEND\tLAST PURCHASE\n";
    for (const auto& c : customers) {
        // The "-" stands in for a missing phone or e-mail and keeps each row at seven
        // tab-separated columns under the header.
        out() << c.id << "\t" << c.name << "\t" << c.phone.value_or("-") << "\t" << c.email.value_or("-") << "\t"
              << c.total_orders << "\t" << core::currency::format_price(c.lifetime_spend) << "\t"
              << core::time_utils::format_local_date(c.last_purchase) << "\n";
    }
    return 0;
}

int show(const Args& args) {
    require_known_options(args, {"--json"});
    const long long id = customer_id_of(args, "show");
    const customers_db::Customer c = existing(id);
    // The totals and the invoice list come from separate calls; nothing here adds up the invoices
    // to get the totals.
    const auto stats = customers_db::db_get_customer_stats(id);
    const auto invoices = customers_db::db_get_customer_invoices(id);
    if (args.flag("--json")) {
        Json j = customer_json(c);
        j["stats"] = {{"total_orders", stats.total_orders},
                      {"lifetime_spend", stats.lifetime_spend},
                      {"avg_order_value", stats.avg_order_value},
                      {"last_purchase", opt_json(stats.last_purchase)}};
        // Built as an array from the start, so a customer without invoices gets an empty list and
        // not null.
        Json history = Json::array();
        for (const auto& inv : invoices) {
            history.push_back({{"id", inv.id},
                               {"invoice_number", opt_json(inv.invoice_number)},
                               {"total_amount", inv.total_amount},
                               {"created_at", opt_json(inv.created_at)},
                               {"status", inv.status},
                               {"item_count", inv.item_count}});
        }
        j["invoices"] = std::move(history);
        print_json(j);
        return 0;
    }
    // Missing texts print as "-", and amounts and dates are formatted for reading. The JSON above
    // carries the amounts and dates as the database functions returned them.
    out() << "Customer #" << c.id << (c.is_archived ? " (archived)" : "") << "\n"
          << "Name:           " << c.name << "\n"
          << "Phone:          " << c.phone.value_or("-") << "\n"
          << "E-mail:         " << c.email.value_or("-") << "\n"
          << "Address:        " << c.address.value_or("-") << "\n"
          << "Notes:          " << c.notes.value_or("-") << "\n"
          << "Since:          " << core::time_utils::format_local_date(c.created_at) << "\n"
          << "Orders:         " << stats.total_orders << "\n"
          << "Lifetime spend: " << core::currency::format_price(stats.lifetime_spend) << "\n"
          << "Average order:  " << core::currency::format_price(stats.avg_order_value) << "\n"
          << "Last purchase:  " << core::time_utils::format_local_datetime(stats.last_purchase) << "\n";
    if (invoices.empty()) {
        out() << "No purchases.\n";
        return 0;
    }
    out() << "\nINVOICE\tDATE\tITEMS\tTOTAL\tSTATUS\n";
    for (const auto& inv : invoices) {
        // An invoice without a number is shown by its id: id 12 prints as "#12". The JSON gives
        // null for the number there and has the id in its own key.
        out() << inv.invoice_number.value_or("#" + std::to_string(inv.id)) << "\t"
              << core::time_utils::format_local_datetime(inv.created_at) << "\t" << inv.item_count << "\t"
              << core::currency::format_price(inv.total_amount) << "\t" << inv.status << "\n";
    }
    return 0;
}

} // namespace

// Parses once for all verbs and passes the result on. Each verb then narrows the options with
// require_known_options, because parsing has to happen before the verb is known.
int cmd_customer(const std::vector<std::string>& words) {
    std::vector<std::string> valued = FIELD_OPTIONS;
    // parse_args must know that --search takes a value. Otherwise "list --search Ann" would leave
    // "Ann" as a second positional, and list would refuse it.
    valued.push_back("--search");
    const Args args = parse_args(words, valued);
    if (args.positional.empty()) {
        throw UsageError("customer needs one of add, edit, archive, restore, delete, list, show");
    }
    const std::string& verb = args.positional[0];
    if (verb == "add") {
        return add(args);
    }
    if (verb == "edit") {
        return edit(args);
    }
    if (verb == "archive" || verb == "restore") {
        // The comparison gives the archive flag: true for "archive", false for "restore".
        return set_archived(args, verb == "archive");
    }
    if (verb == "delete") {
        return remove(args);
    }
    if (verb == "list") {
        return list(args);
    }
    if (verb == "show") {
        return show(args);
    }
    throw UsageError("unknown customer command '" + verb + "'");
}

} // namespace tallyrook::cli
