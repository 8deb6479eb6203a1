// history: the stock changes recorded in the inventory history, newest first,
// either of one product or as the Inventory history page lists them (type,
// date range, search, the newest 1000), with the page's CSV and PDF exports.
#include <algorithm>

#include <nlohmann/json.hpp>

#include "cli.h"
#include "documents/history_export.h"
#include "records/history_db.h"
#include "records/inventory_logger.h"
#include "records/periods.h"
#include "storage/text.h"
#include "storage/time_utils.h"

namespace tallyrook::cli {

namespace {

namespace history_db = core::history_db;
using core::inventory_logger::InventoryChange;

// Writes the changes as one JSON array, empty when there are none. created_at is passed on as it
// was read, whereas print_text converts it to local time.
void print_json(const std::vector<InventoryChange>& changes) {
    auto list = nlohmann::ordered_json::array();
    for (const auto& c : changes) {
        nlohmann::ordered_json entry;
        entry["id"] = c.id;
        entry["product_id"] = c.product_id;
        entry["product_name"] = c.product_name;
        entry["old_quantity"] = c.old_quantity;
        entry["new_quantity"] = c.new_quantity;
        entry["change_amount"] = c.change_amount;
        entry["change_type"] = c.change_type;
        // A missing reference or note is written as null, so each entry has the same keys.
        entry["reference_id"] = c.reference_id ? nlohmann::ordered_json(*c.reference_id) : nullptr;
        entry["notes"] = c.notes ? nlohmann::ordered_json(*c.notes) : nullptr;
        entry["created_at"] = c.created_at;
        list.push_back(std::move(entry));
    }
    out() << list.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
}

void print_text(const std::vector<InventoryChange>& changes) {
    if (changes.empty()) {
        out() << "No stock changes recorded.\n";
        return;
    }
    out() << "WHEN\tTYPE\tPRODUCT ID\tPRODUCT\tOLD\tNEW\tCHANGE\tREFERENCE\tNOTES\n";
    for (const auto& c : changes) {
        out() << core::time_utils::format_local_datetime(c.created_at) << "\t" << c.change_type << "\t"
              << c.product_id << "\t" << c.product_name << "\t" << c.old_quantity << "\t" << c.new_quantity << "\t"
              << history_db::change_text(c.change_amount) << "\t" << c.reference_id.value_or("-") << "\t"
              << c.notes.value_or("-") << "\n";
    }
}

// The page's filters: a change type, a custom date range, a search.
history_db::HistoryQuery page_query(const Args& args) {
    // A filter that is not given leaves its field of the query at the default.
    history_db::HistoryQuery query;
    if (const auto type = args.option("--type")) {
        const auto& valid = core::inventory_logger::VALID_CHANGE_TYPES;
        // The match is exact, so "sale" in small letters is refused. The message below spells the
        // types out by hand and has to be kept in step with VALID_CHANGE_TYPES.
        if (std::find(valid.begin(), valid.end(), *type) == valid.end()) {
            throw UsageError("--type must be one of SALE, IMPORT, MANUAL_ADJUSTMENT, PRODUCT_CREATED, "
                             "PRODUCT_DELETED, RESTORE, VOID, OTHER");
        }
        query.change_type = *type;
    }
    const auto from_text = args.option("--from");
    const auto to_text = args.option("--to");
    // One date without the other is refused, because resolve_custom needs both ends.
    if (from_text || to_text) {
        if (!from_text || !to_text) {
            throw UsageError("--from and --to go together");
        }
        auto [period, refused] = core::periods::resolve_custom(*from_text, *to_text);
        // period is dereferenced after this test, so the refusal has to be handled first. Dates it
        // refuses count as bad usage, not as a refused operation.
        if (refused) {
            throw UsageError(*refused);
        }
        query.date_from = period->since;
        query.date_to = period->until;
    }
    if (const auto search = args.option("--search")) {
        // Blanks around the search text are removed, so a search of blanks alone becomes an empty
        // text.
        query.search = core::text::trim(*search);
    }
    return query;
}

} // namespace

// Works in two ways that cannot be mixed: by product and limit, or with the page's filters and
// exports. All combinations of options are checked before the database is read, and both ways end
// in the same list of changes, which is then exported, printed as JSON or printed as a table.
int cmd_history(const std::vector<std::string>& words) {
    const Args args =
        parse_args(words, {"--product", "--limit", "--type", "--from", "--to", "--search", "--csv", "--pdf"});
    require_known_options(args,
                          {"--product", "--limit", "--type", "--from", "--to", "--search", "--csv", "--pdf", "--json"});
    if (!args.positional.empty()) {
        throw UsageError("history takes no arguments");
    }
    const auto csv_path = args.option("--csv");
    const auto pdf_path = args.option("--pdf");
    // Counts the output forms asked for. "--csv a.csv --json" gives 2 and is refused; 0 is fine
    // and means the text table.
    if (static_cast<int>(csv_path.has_value()) + static_cast<int>(pdf_path.has_value()) +
            static_cast<int>(args.flag("--json")) >
        1) {
        throw UsageError("give one of --csv OUT, --pdf OUT and --json");
    }
    // "--csv=" parses as an option with an empty value, so it is caught here before an export
    // tries to use it as a path.
    if ((csv_path && csv_path->empty()) || (pdf_path && pdf_path->empty())) {
        throw UsageError("--csv and --pdf need a file name");
    }
    // flag() tests for presence, so it also works for options that take a value. --json belongs to
    // neither group and goes with both.
    const bool by_product = args.flag("--product") || args.flag("--limit");
    const bool as_page = args.flag("--type") || args.flag("--from") || args.flag("--to") || args.flag("--search") ||
                         csv_path || pdf_path;
    if (by_product && as_page) {
        throw UsageError("--product and --limit do not go with --type, --from, --to, --search, --csv or --pdf");
    }

    std::vector<InventoryChange> changes;
    // With neither group given, as in a plain "history", the other branch runs with no product and
    // no limit.
    if (as_page) {
        changes = history_db::db_fetch_history(page_query(args));
    } else {
        std::optional<long long> product_id;
        // The optional stays empty when the option is missing; a typed 0 is bad usage and does not
        // mean "no limit".
        if (const auto text = args.option("--product")) {
            product_id = parse_positive(*text, "--product");
        }
        std::optional<long long> limit;
        if (const auto text = args.option("--limit")) {
            limit = parse_positive(*text, "--limit");
        }
        changes = core::inventory_logger::db_get_inventory_changes(product_id, limit);
    }

    if (csv_path || pdf_path) {
        // An empty result is refused before the writer is called, so no file is started for it.
        // Printing treats an empty result as a normal answer.
        if (changes.empty()) {
            throw Refusal("No records to export.");
        }
        // The count above lets through at most one output form, so exactly one path is set here
        // and the other optional must not be dereferenced.
        const std::string& path = csv_path ? *csv_path : *pdf_path;
        try {
            if (csv_path) {
                core::history_export::write_history_csv(path, changes);
            } else {
                core::history_export::generate_history_pdf(changes, path);
            }
        } catch (const std::exception& e) {
            throw Refusal(std::string(csv_path ? "Could not write CSV: " : "Could not generate PDF: ") + e.what());
        }
        out() << "Exported " << changes.size() << " records: " << path << "\n";
        return 0;
    }
    if (args.flag("--json")) {
        print_json(changes);
        return 0;
    }
    print_text(changes);
    return 0;
}

} // namespace tallyrook::cli
