#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// The settings file "config.json", the company profile, the low-stock alert
// level, the currency symbol and where the logo file is. Read afresh at every
// use: no cache. Importing a logo image is documents/logo's work.
namespace tallyrook::core::config {

// Key order matters to the file: the defaults' keys first, then the file's others.
using Settings = nlohmann::ordered_json;

inline constexpr long long LOW_STOCK_MIN = 0;
inline constexpr long long LOW_STOCK_MAX = 999999;
inline constexpr long long DEFAULT_LOW_STOCK = 5;
inline constexpr const char* LOGO_REFERENCE = "company_logo.png";

// A message meant for the user, shown unchanged.
class UserError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

const Settings& defaults();
const std::vector<std::string>& profile_keys();

// The settings merged over the defaults; a missing file, unreadable text or a
// top level that is not an object gives the defaults.
Settings load();

// Writes the whole map (2-space indent, UTF-8 as is), atomically. Throws on failure.
void save(const Settings& settings);

// Reads the settings, lets `change` edit them and writes them back, holding
// the data folder's settings lock throughout: the window and tallyrook-cli
// may change different keys at once, and neither may undo the other's.
// Every setter goes through here. Throws on failure, and when `change` throws
// nothing is written.
void update(const std::function<void(Settings&)>& change);

void apply_to_runtime(const Settings& settings);
void load_and_apply();

// Whole number 0 … 999,999 from text in any script's decimal digits; throws
// UserError("Enter a whole number between 0 and 999,999.").
long long parse_low_stock_threshold(const std::optional<std::string>& raw);
long long parse_low_stock_threshold(const nlohmann::ordered_json& raw);

long long get_low_stock_threshold();
long long set_low_stock_threshold(const std::optional<std::string>& raw);

void set_currency(const std::string& symbol);

std::optional<std::filesystem::path> resolve_logo_path(const std::string& reference);

// Saves the company keys present in profile; other keys are ignored.
void set_company_profile(const Settings& profile);

struct CompanyInfo {
    std::string name;
    std::string address;
    std::string phone;
    std::string email;
    std::string tagline;
    std::string website;
    std::string abn;
    std::optional<std::filesystem::path> logo_path;
    std::optional<std::string> watermark;
};

CompanyInfo get_company_info();

} // namespace tallyrook::core::config
