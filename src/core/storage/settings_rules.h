#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/config.h"

// What the shop may set and how it is checked, for the Settings page and
// `tallyrook-cli settings` alike: the company profile's checks, the currency
// choices, the appearance mode and the settings that can be set one by one.
// Refusals are config::UserError with the message shown unchanged.
namespace tallyrook::core::settings_rules {

inline constexpr const char* NAME_REQUIRED = "Company Name is required.";
inline constexpr const char* PHONE_INVALID = "Phone number contains invalid characters.";
inline constexpr const char* EMAIL_INVALID = "Email address format is not valid.";
inline constexpr const char* THEME_INVALID = "Appearance must be Light or Dark.";

struct CurrencyOption {
    std::string label;  // "$ Dollar"
    std::string symbol; // "$"
};

// The six currencies offered, in the order they are shown.
const std::vector<CurrencyOption>& currency_options();

// The symbol a typed currency means: one of the symbols, a label ("€ Euro")
// or its name in any case ("euro"); absent for anything else.
std::optional<std::string> currency_for(std::string_view text);

// One or more characters, each a decimal digit of any script, white space or
// one of + - ( ) . /
bool is_valid_phone(std::string_view phone);

// Something without "@" or white space, "@", then a part that holds a full
// stop after its first character with at least two characters after it.
bool is_valid_email(std::string_view email);

struct CompanyProfile {
    std::string name;
    std::string address; // may hold line breaks
    std::string phone;
    std::string email;
    std::string website;
    std::string abn;
    std::string logo_reference; // "company_logo.png", a legacy path, or empty
};

// The profile as it is checked and stored: trimmed, one-line fields without
// control characters, everything in NFC.
CompanyProfile clean(const CompanyProfile& profile);

// The first failed check of the cleaned profile (name, then phone, then
// e-mail); website and trade licence are not checked.
std::optional<std::string> validate_company(const CompanyProfile& profile);

// Checks the profile and stores its seven keys; throws config::UserError with
// the first failed check, and then nothing is stored.
void save_company_profile(const CompanyProfile& profile);

// The stored profile (empty texts for keys that are missing or not texts).
CompanyProfile stored_company_profile();

// "Light" or "Dark" for those words in any case; throws config::UserError otherwise.
std::string parse_theme(std::string_view text);

// The keys `settings set` takes one at a time, in the order `settings show`
// lists them. The logo is imported from an image file, which is the
// documents floor's work, so it is not among them.
const std::vector<std::string>& settable_keys();

// Checks the value with the same rule as the Settings page and stores it;
// returns the value as stored. Throws config::UserError for a refused value
// and std::invalid_argument for a key outside settable_keys().
std::string set_setting(const std::string& key, const std::string& value);

} // namespace tallyrook::core::settings_rules
