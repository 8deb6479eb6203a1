/*
 * Answers the settings command: cmd_settings picks the work by its first word, and both branches
 * write their answer to out(). Showing gathers the values into one ordered JSON object, which is
 * then either dumped as JSON or laid out as aligned text, so both forms carry the same keys in the
 * same order. Setting takes one key and one value. The logo goes its own way there because its
 * value names a file to import, while the other keys pass through the shared settings rules.
 */
#include "cli.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "documents/image.h"
#include "documents/logo.h"
#include "storage/config.h"
#include "storage/currency.h"
#include "storage/settings_rules.h"

namespace tallyrook::cli {

namespace {

namespace config = core::config;
namespace rules = core::settings_rules;

const char* LOGO_KEY = "company_logo_path";

// What the program goes by, not merely what the file holds: the alert level
// and the mode as they are read, the logo with the file it names.
nlohmann::ordered_json effective_settings() {
    const config::Settings stored = config::load();
    const rules::CompanyProfile profile = rules::stored_company_profile();
    nlohmann::ordered_json shown;
    shown["company_name"] = profile.name;
    shown["company_address"] = profile.address;
    shown["company_phone"] = profile.phone;
    shown["company_email"] = profile.email;
    shown["company_website"] = profile.website;
    shown["company_abn"] = profile.abn;
    shown[LOGO_KEY] = profile.logo_reference;
    const auto logo_file = config::resolve_logo_path(profile.logo_reference);
    // Without a file to name, the value is JSON null, which the plain listing prints as an empty
    // text.
    shown["company_logo_file"] = logo_file ? nlohmann::ordered_json(logo_file->string()) : nlohmann::ordered_json();
    const auto symbol = stored.find("currency_symbol");
    // The type is tested before the read because get<std::string>() throws on a number or any
    // other non-string value.
    shown["currency_symbol"] = symbol != stored.end() && symbol->is_string() ? symbol->get<std::string>()
                                                                              : core::currency::DEFAULT_CURRENCY_SYMBOL;
    shown["low_stock_threshold"] = config::get_low_stock_threshold();
    const auto theme = stored.find("theme");
    std::string mode = "Dark";
    if (theme != stored.end() && theme->is_string()) {
        try {
            mode = rules::parse_theme(theme->get<std::string>());
        } catch (const config::UserError&) {
            // The window reads anything else as Dark as well.
        }
    }
    shown["theme"] = mode;
    return shown;
}

int show(const Args& args) {
    // The word "show" is itself the first positional, so a count of one means that nothing follows
    // it.
    if (args.positional.size() != 1) {
        throw UsageError("settings show takes no arguments");
    }
    require_known_options(args, {"--json"});
    const nlohmann::ordered_json shown = effective_settings();
    if (args.flag("--json")) {
        // The replace handler substitutes U+FFFD for bytes that are not valid UTF-8; the default
        // handler would throw and no setting would be shown.
        out() << shown.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
        return 0;
    }
    for (const auto& [key, value] : shown.items()) {
        std::string text = value.is_string() ? value.get<std::string>() : value.is_null() ? "" : value.dump();
        // A multi-line address keeps its lines under the first.
        const std::string indent(21, ' ');
        // The search resumes behind the inserted spaces: a newline at 10 puts them at 11 to 31,
        // and the next search starts at 32.
        for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1 + indent.size())) {
            text.insert(at + 1, indent);
        }
        // Values line up at column 21, so "theme" is followed by 16 spaces; a key of 21 characters
        // or more still gets one.
        out() << key << std::string(key.size() < 21 ? 21 - key.size() : 1, ' ') << text << "\n";
    }
    return 0;
}

int set(const Args& args) {
    if (args.positional.size() != 3) {
        throw UsageError("settings set takes a KEY and a VALUE");
    }
    require_known_options(args, {});
    const std::string& key = args.positional[1];
    const std::string& value = args.positional[2];
    if (key == LOGO_KEY) {
        // An image file to import as the logo, or an empty text for none.
        std::string reference;
        if (!value.empty()) {
            try {
                // The import runs before the profile is touched, so an image that cannot be loaded
                // leaves the stored reference as it was.
                reference = core::logo::copy_logo_to_assets(value);
            } catch (const std::exception& exc) {
                throw Refusal(std::string("Could not load image:\n") + exc.what());
            }
        }
        config::Settings keys;
        keys[LOGO_KEY] = reference;
        config::set_company_profile(keys);
        out() << LOGO_KEY << " = " << reference << "\n";
        return 0;
    }
    const auto& keys = rules::settable_keys();
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
        std::string known;
        for (const auto& k : keys) {
            known += k + ", ";
        }
        // Each name in the list ends with a comma, so the logo key, handled earlier, closes it.
        throw UsageError("unknown setting '" + key + "' (one of " + known + LOGO_KEY + ")");
    }
    std::string stored;
    try {
        stored = rules::set_setting(key, value);
    } catch (const config::UserError& refusal) {
        throw Refusal(refusal.what());
    }
    // Prints the text set_setting returned, not the text that was typed.
    out() << key << " = " << stored << "\n";
    return 0;
}

} // namespace

int cmd_settings(const std::vector<std::string>& words) {
    Args args = parse_args(words, {});
    const std::string verb = args.positional.empty() ? "" : args.positional[0];
    if (verb == "show") {
        return show(args);
    }
    if (verb == "set") {
        return set(args);
    }
    throw UsageError("settings takes show [--json] or set KEY VALUE");
}

} // namespace tallyrook::cli
