/*
 * Checks and cleans settings before they go to config, which does the storing. A whole profile and
 * a single key pass through the same cleaning steps and field_error, so both routes accept the
 * same values. Cleaning comes first and the cleaned value is what gets checked and stored; a
 * refused value throws before config is asked to store it. Currency and theme input is matched
 * without regard to case and stored in one fixed spelling.
 */
#include "storage/settings_rules.h"

#include <stdexcept>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "storage/text.h"

namespace tallyrook::core::settings_rules {

namespace {

// U8_NEXT moves i past at least one byte even when the input is broken, so the loop ends.
std::vector<UChar32> code_points(std::string_view value) {
    std::vector<UChar32> out;
    int32_t i = 0;
    const auto length = static_cast<int32_t>(value.size());
    while (i < length) {
        UChar32 c;
        U8_NEXT(value.data(), i, length, c);
        out.push_back(c); // an ill-formed sequence is negative: matches no allowed class
    }
    return out;
}

// White space as the checks of the form understand it: Unicode white space
// and the four information separators.
bool is_space(UChar32 c) {
    return c >= 0 && (u_isUWhiteSpace(c) || (c >= 0x1C && c <= 0x1F));
}

std::string one_line(std::string_view value) {
    // Trimming must follow single_line: in "Shop" plus a space and a control character, dropping
    // the control character leaves the space at the end, where trim can remove it.
    return text::nfc(text::trim(text::single_line(value)));
}

// The type is checked before get, so a number or null stored under the key reads as empty text and
// does not throw.
std::string stored_text(const config::Settings& settings, const char* key) {
    auto it = settings.find(key);
    return it != settings.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The check of one company field, on its cleaned value.
std::optional<std::string> field_error(const std::string& key, const std::string& value) {
    // Only the name is required. An empty phone or e-mail skips its check, since both validators
    // refuse empty text, and keys without a rule pass.
    if (key == "company_name" && value.empty()) {
        return NAME_REQUIRED;
    }
    if (key == "company_phone" && !value.empty() && !is_valid_phone(value)) {
        return PHONE_INVALID;
    }
    if (key == "company_email" && !value.empty() && !is_valid_email(value)) {
        return EMAIL_INVALID;
    }
    return std::nullopt;
}

// Built from currency_options(), so the message follows any change to the list. It begins "Choose
// one of the currencies: $ Dollar, ".
std::string currency_choices_message() {
    std::string message = "Choose one of the currencies:";
    const auto& options = currency_options();
    for (std::size_t i = 0; i < options.size(); ++i) {
        message += (i == 0 ? " " : ", ") + options[i].label;
    }
    return message + ".";
}

// company_logo_path is left out, so set_setting refuses it as an unknown key.
bool is_company_key(const std::string& key) {
    return key == "company_name" || key == "company_address" || key == "company_phone" || key == "company_email" ||
           key == "company_website" || key == "company_abn";
}

} // namespace

const std::vector<CurrencyOption>& currency_options() {
    static const std::vector<CurrencyOption> options = {
        {"$ Dollar", "$"},           {"\u00A3 Pound", "\u00A3"}, {"\u20AC Euro", "\u20AC"},
        {"\u09F3 Taka", "\u09F3"},   {"\u20B9 Rupee", "\u20B9"}, {"\u00A5 Yen", "\u00A5"},
    };
    return options;
}

std::optional<std::string> currency_for(std::string_view typed) {
    const std::string key = text::fold(text::trim(typed));
    if (key.empty()) {
        return std::nullopt;
    }
    for (const CurrencyOption& option : currency_options()) {
        // The name is what follows the label's first space. Typed " EURO " becomes the key "euro",
        // which equals the folded "Euro" from "€ Euro", so "€" is returned. A new label needs its
        // space in the same place.
        const std::string name = option.label.substr(option.label.find(' ') + 1);
        if (key == option.symbol || key == text::fold(option.label) || key == text::fold(name)) {
            return option.symbol;
        }
    }
    return std::nullopt;
}

bool is_valid_phone(std::string_view phone) {
    const std::vector<UChar32> chars = code_points(phone);
    if (chars.empty()) {
        return false;
    }
    for (UChar32 c : chars) {
        const bool allowed = (c >= 0 && u_charType(c) == U_DECIMAL_DIGIT_NUMBER) || is_space(c) || c == '+' ||
                             c == '-' || c == '(' || c == ')' || c == '.' || c == '/';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

bool is_valid_email(std::string_view email) {
    const std::vector<UChar32> chars = code_points(email);
    // The length stands for "no @ found yet", as no index can equal it.
    std::size_t at = chars.size();
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const UChar32 c = chars[i];
        if (c < 0 || is_space(c)) {
            return false;
        }
        if (c == '@') {
            if (at != chars.size()) {
                return false; // a second "@"
            }
            at = i;
        }
    }
    // Refuses text that starts with "@" or has none, which includes empty text.
    if (at == 0 || at == chars.size()) {
        return false;
    }
    // The domain needs a full stop after its first character; the earliest
    // such stop leaves the most characters after it, and two are needed.
    for (std::size_t i = at + 2; i < chars.size(); ++i) {
        if (chars[i] == '.') {
            return chars.size() - i - 1 >= 2;
        }
    }
    return false;
}

CompanyProfile clean(const CompanyProfile& profile) {
    CompanyProfile out;
    out.name = one_line(profile.name);
    // The address skips single_line because its line breaks are part of it.
    out.address = text::nfc(text::trim(profile.address));
    out.phone = one_line(profile.phone);
    out.email = one_line(profile.email);
    out.website = one_line(profile.website);
    out.abn = one_line(profile.abn);
    // Passed on untouched, since it refers to a file and changing its characters could make it
    // name another.
    out.logo_reference = profile.logo_reference;
    return out;
}

std::optional<std::string> validate_company(const CompanyProfile& profile) {
    const CompanyProfile p = clean(profile);
    if (auto error = field_error("company_name", p.name)) {
        return error;
    }
    if (auto error = field_error("company_phone", p.phone)) {
        return error;
    }
    return field_error("company_email", p.email);
}

void save_company_profile(const CompanyProfile& profile) {
    if (auto error = validate_company(profile)) {
        throw config::UserError(*error);
    }
    // validate_company returns only the error, so the profile is cleaned again here; storing the
    // raw one would save text that was never checked.
    const CompanyProfile p = clean(profile);
    config::Settings keys;
    keys["company_name"] = p.name;
    keys["company_address"] = p.address;
    keys["company_phone"] = p.phone;
    keys["company_email"] = p.email;
    keys["company_website"] = p.website;
    keys["company_abn"] = p.abn;
    keys["company_logo_path"] = p.logo_reference;
    config::set_company_profile(keys);
}

CompanyProfile stored_company_profile() {
    const config::Settings settings = config::load();
    // The values are matched to CompanyProfile by position, and all are strings, so a swapped pair
    // would still compile. Keep this order in step with the struct.
    return {stored_text(settings, "company_name"),    stored_text(settings, "company_address"),
            stored_text(settings, "company_phone"),   stored_text(settings, "company_email"),
            stored_text(settings, "company_website"), stored_text(settings, "company_abn"),
            stored_text(settings, "company_logo_path")};
}

std::string parse_theme(std::string_view typed) {
    const std::string key = text::fold(text::trim(typed));
    if (key == "light") {
        return "Light";
    }
    if (key == "dark") {
        return "Dark";
    }
    throw config::UserError(THEME_INVALID);
}

// Each key here needs a branch in set_setting, or setting it ends in invalid_argument.
const std::vector<std::string>& settable_keys() {
    static const std::vector<std::string> keys = {
        "company_name",    "company_address", "company_phone",       "company_email", "company_website",
        "company_abn",     "currency_symbol", "low_stock_threshold", "theme",
    };
    return keys;
}

std::string set_setting(const std::string& key, const std::string& value) {
    if (is_company_key(key)) {
        // Must stay the same cleaning as in clean(), or a field set alone would be stored
        // differently from one saved with the whole profile.
        const std::string cleaned = key == "company_address" ? text::nfc(text::trim(value)) : one_line(value);
        if (auto error = field_error(key, cleaned)) {
            throw config::UserError(*error);
        }
        config::Settings keys;
        // The map holds just this one key, unlike the full set of seven that save_company_profile
        // passes.
        keys[key] = cleaned;
        config::set_company_profile(keys);
        return cleaned;
    }
    if (key == "currency_symbol") {
        const auto symbol = currency_for(value);
        if (!symbol) {
            throw config::UserError(currency_choices_message());
        }
        // The symbol is stored, not the typed text: "euro" is saved and returned as "€".
        config::set_currency(*symbol);
        return *symbol;
    }
    if (key == "low_stock_threshold") {
        // The text goes to config as typed, and the number it returns is what the caller sees.
        return std::to_string(config::set_low_stock_threshold(value));
    }
    if (key == "theme") {
        // Parsed before the update begins, so a refused word throws without touching the settings.
        const std::string mode = parse_theme(value);
        config::update([&mode](config::Settings& settings) { settings["theme"] = mode; });
        return mode;
    }
    throw std::invalid_argument("unknown setting '" + key + "'");
}

} // namespace tallyrook::core::settings_rules
