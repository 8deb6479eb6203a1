/*
 * Reports where the program keeps its files and what state its database is in, as aligned text or
 * as JSON. Both forms draw on one ordered JSON object, filled first with the version and paths,
 * then with what the database reads return. The report is printed before a damaged or unreadable
 * database ends the command with a Refusal, so the paths still reach the user.
 */
#include "cli.h"

#include <nlohmann/json.hpp>

#include "storage/app_info.h"
#include "storage/paths.h"
#include "storage/db_manager.h"
#include "storage/resources.h"

namespace tallyrook::cli {

int cmd_info(const std::vector<std::string>& words) {
    namespace paths = core::paths;
    Args args = parse_args(words, {});
    if (!args.positional.empty()) {
        throw UsageError("info takes no arguments");
    }
    nlohmann::ordered_json info;
    info["version"] = core::APP_VERSION;
    info["data_dir"] = paths::data_dir().string();
    info["database"] = paths::db_path().string();
    info["settings_file"] = paths::config_path().string();
    info["logs_dir"] = paths::logs_dir().string();
    info["resource_dir"] = core::resources::resource_root().string();

    auto [schema, message] = core::db::db_schema_info();
    // Without a schema both keys stay absent from the JSON, and the reason held in message is
    // thrown at the end.
    if (schema) {
        info["schema_version"] = schema->schema_version;
        info["rows"] = {{"products", schema->products},   {"invoices", schema->invoices},
                        {"invoice_items", schema->invoice_items}, {"sales", schema->sales},
                        {"customers", schema->customers}, {"inventory_history", schema->inventory_history}};
    }
    // Shown in every case, so a damaged file is named as such rather than by
    // whichever read failed first.
    const std::string integrity = core::db::db_check_integrity();
    info["integrity"] = integrity;
    // A busy database stops the command before anything is printed; other kinds of trouble go on
    // to the report and the checks after it.
    if (const auto failure = core::db::take_failure(); failure && failure->trouble == core::db::Trouble::Busy) {
        throw Refusal(core::db::failure_message(*failure));
    }

    if (args.flag("--json")) {
        out() << info.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
    } else {
        out() << core::APP_NAME << " " << core::APP_VERSION << "\n"
              << "Data folder:     " << info["data_dir"].get<std::string>() << "\n"
              << "Database:        " << info["database"].get<std::string>() << "\n"
              << "Settings file:   " << info["settings_file"].get<std::string>() << "\n"
              << "Logs folder:     " << info["logs_dir"].get<std::string>() << "\n"
              << "Resource folder: " << info["resource_dir"].get<std::string>() << "\n"
              << "Integrity:       " << integrity << "\n";
        if (schema) {
            out() << "Schema level:    " << schema->schema_version << "\n"
                  << "Rows:\n";
            for (const auto& [table, count] : info["rows"].items()) {
                // Pads names to 19 characters: products (8) gets 11 spaces, inventory_history (17)
                // gets 2. A name longer than 19 would wrap the unsigned subtraction to a huge
                // count.
                out() << "  " << table << std::string(19 - table.size(), ' ') << count.get<long long>() << "\n";
            }
        }
    }
    if (integrity != "ok") {
        throw Refusal(core::db::damaged_message(integrity));
    }
    if (!schema) {
        throw Refusal("Cannot read the database: " + message);
    }
    return 0;
}

} // namespace tallyrook::cli
