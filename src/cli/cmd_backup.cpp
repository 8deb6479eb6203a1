/*
 * Makes, lists and restores backups from the command line. Each command parses its words, checks
 * the number of positional arguments before touching any backup, and then calls the backup module.
 * Making and restoring give back a success flag and a message: the message is printed on success
 * and thrown as a Refusal on failure.
 */
#include "cli.h"

#include <nlohmann/json.hpp>

#include "documents/backup_manager.h"

namespace tallyrook::cli {

namespace backup = core::backup;

int cmd_backup(const std::vector<std::string>& words) {
    Args args = parse_args(words, {});
    if (!args.positional.empty()) {
        throw UsageError("backup takes no arguments");
    }
    auto [ok, message] = backup::create_backup();
    if (!ok) {
        throw Refusal(message);
    }
    out() << message << "\n";
    return 0;
}

int cmd_backups(const std::vector<std::string>& words) {
    Args args = parse_args(words, {});
    if (!args.positional.empty()) {
        throw UsageError("backups takes no arguments");
    }
    const auto list = backup::get_backup_list();
    // JSON comes before the empty check, so a script gets an empty array and not a sentence.
    if (args.flag("--json")) {
        nlohmann::ordered_json rows = nlohmann::ordered_json::array();
        for (const auto& e : list) {
            rows.push_back({{"filename", e.filename},
                            {"date_created", e.date_created},
                            {"size", e.size},
                            {"path", e.path.string()}});
        }
        out() << rows.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
        return 0;
    }
    if (list.empty()) {
        out() << "No backups yet.\n";
        return 0;
    }
    for (const auto& e : list) {
        // Pads the size to ten characters: "1.5 MB" has six and gets four spaces. A size of ten or
        // more gets one space, which also keeps the unsigned subtraction from wrapping.
        out() << e.date_created << "  " << e.size << std::string(e.size.size() < 10 ? 10 - e.size.size() : 1, ' ')
              << e.filename << "\n";
    }
    return 0;
}

int cmd_restore(const std::vector<std::string>& words) {
    Args args = parse_args(words, {});
    if (args.positional.size() != 1) {
        throw UsageError("restore takes one backup file");
    }
    auto [ok, message] = backup::restore_backup(args.positional[0]);
    if (!ok) {
        throw Refusal(message);
    }
    out() << message << "\n";
    return 0;
}

} // namespace tallyrook::cli
