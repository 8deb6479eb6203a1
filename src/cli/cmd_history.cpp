// history: the stock changes recorded in the inventory history, newest first.
#include <nlohmann/json.hpp>

#include "cli.h"
#include "records/inventory_logger.h"
#include "storage/time_utils.h"

namespace tallyrook::cli {

int cmd_history(const std::vector<std::string>& words) {
    const Args args = parse_args(words, {"--product", "--limit"});
    require_known_options(args, {"--product", "--limit", "--json"});
    if (!args.positional.empty()) {
        throw UsageError("history takes no arguments");
    }
    std::optional<long long> product_id;
    if (const auto text = args.option("--product")) {
        product_id = parse_positive(*text, "--product");
    }
    std::optional<long long> limit;
    if (const auto text = args.option("--limit")) {
        limit = parse_positive(*text, "--limit");
    }
    const auto changes = core::inventory_logger::db_get_inventory_changes(product_id, limit);

    if (args.flag("--json")) {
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
            entry["reference_id"] = c.reference_id ? nlohmann::ordered_json(*c.reference_id) : nullptr;
            entry["notes"] = c.notes ? nlohmann::ordered_json(*c.notes) : nullptr;
            entry["created_at"] = c.created_at;
            list.push_back(std::move(entry));
        }
        out() << list.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
        return 0;
    }
    if (changes.empty()) {
        out() << "No stock changes recorded.\n";
        return 0;
    }
    out() << "WHEN\tTYPE\tPRODUCT ID\tPRODUCT\tOLD\tNEW\tCHANGE\tREFERENCE\tNOTES\n";
    for (const auto& c : changes) {
        out() << core::time_utils::format_local_datetime(c.created_at) << "\t" << c.change_type << "\t"
              << c.product_id << "\t" << c.product_name << "\t" << c.old_quantity << "\t" << c.new_quantity << "\t"
              << (c.change_amount > 0 ? "+" : "") << c.change_amount << "\t" << c.reference_id.value_or("-") << "\t"
              << c.notes.value_or("-") << "\n";
    }
    return 0;
}

} // namespace tallyrook::cli
