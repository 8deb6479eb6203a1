/*
 * Keeps the program's settings in one ordered JSON map on disk and derives the stock alert level,
 * currency symbol, company details and logo path from it. Reads go through load(), which lays the
 * file over defaults(); the setters go through update(), which holds SettingsLock around load,
 * edit and save. load() does not check value types, so the getters do so and fall back. The
 * currency symbol also lives in process-wide state, filled by apply_to_runtime() and changed by
 * set_currency().
 */
#include "storage/config.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/file.h>
#include <unistd.h>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "platform/platform.h"
#include "storage/currency.h"
#include "storage/paths.h"
#include "storage/text.h"

namespace tallyrook::core::config {

namespace fs = std::filesystem;

namespace {

const char* FALLBACK_NAME = "Tallyrook Co.";
const char* FALLBACK_ADDRESS = "123 Commerce Street, Business City";
const char* FALLBACK_PHONE = "+1 (555) 000-0000";
const char* FALLBACK_EMAIL = "sales@example.com";
const char* FALLBACK_TAGLINE = "Thank you for your business!";

// Built from the limits, so the wording follows the constants: 999999 appears as "999,999".
std::string threshold_error() {
    return "Enter a whole number between " + currency::format_thousands(LOW_STOCK_MIN) + " and " +
           currency::format_thousands(LOW_STOCK_MAX) + ".";
}

// A missing key and a value of another type, such as a number or null, both read as empty text.
std::string stored_text(const Settings& settings, const char* key) {
    auto it = settings.find(key);
    if (it == settings.end() || !it->is_string()) {
        return "";
    }
    return it->get<std::string>();
}

// An exclusive advisory lock on a file beside the settings, held for one
// read-modify-write; the lock file itself is never removed, so every process
// locks the same inode.
class SettingsLock {
public:
    // Blocks until the current holder lets go. flock ties the lock to this particular open, so a
    // second SettingsLock in the same process waits too: a `change` passed to update() must not
    // call update() or a setter, or it would wait for itself forever.
    SettingsLock() {
        const fs::path file = paths::data_dir() / ".config.json.lock";
        // O_CLOEXEC keeps a program started meanwhile from inheriting the descriptor and holding
        // the lock after this object is gone.
        fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0) {
            throw std::runtime_error("Cannot lock the settings: " + std::string(std::strerror(errno)));
        }
        // A signal can interrupt the wait; only then is it tried again.
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                // errno is saved first because close() may change it. The close is needed here, as
                // the destructor does not run when a constructor throws.
                const int error = errno;
                ::close(fd_);
                throw std::runtime_error("Cannot lock the settings: " + std::string(std::strerror(error)));
            }
        }
    }
    // Closing the descriptor releases the lock.
    ~SettingsLock() { ::close(fd_); }
    // A copy would close the same descriptor twice.
    SettingsLock(const SettingsLock&) = delete;
    SettingsLock& operator=(const SettingsLock&) = delete;

private:
    int fd_ = -1;
};

} // namespace

// Built once, on first use. Each key set here is present in what load() returns, whatever the file
// holds.
const Settings& defaults() {
    static const Settings d = [] {
        Settings s;
        s["config_version"] = 1;
        s["currency_symbol"] = currency::DEFAULT_CURRENCY_SYMBOL;
        s["company_name"] = "";
        s["company_address"] = "";
        s["company_phone"] = "";
        s["company_email"] = "";
        s["company_website"] = "";
        s["company_abn"] = "";
        s["company_logo_path"] = "";
        s["theme"] = "Dark";
        s["low_stock_threshold"] = DEFAULT_LOW_STOCK;
        return s;
    }();
    return d;
}

// Also the filter of set_company_profile(): a company key missing from this list would not be
// saved by it.
const std::vector<std::string>& profile_keys() {
    static const std::vector<std::string> keys = {"company_name",    "company_address", "company_phone",
                                                  "company_email",   "company_website", "company_abn",
                                                  "company_logo_path"};
    return keys;
}

Settings load() {
    Settings merged = defaults();
    std::ifstream in(paths::config_path(), std::ios::binary);
    if (!in) {
        return merged;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    // Invalid JSON, text that is not UTF-8, or a top level that is not an
    // object all read as the defaults; the file stays until the next save.
    Settings file = Settings::parse(buffer.str(), nullptr, false);
    if (file.is_discarded() || !file.is_object()) {
        return merged;
    }
    // The merge is shallow: a value from the file replaces the default whole, whatever its type. A
    // file with theme "Light" and an unknown key "x" changes the theme in its usual place and puts
    // "x" last, so unknown keys survive the next save.
    for (auto it = file.begin(); it != file.end(); ++it) {
        merged[it.key()] = it.value();
    }
    return merged;
}

void save(const Settings& settings) {
    // With the replace handler, invalid UTF-8 in a value is written as U+FFFD instead of making
    // dump() throw.
    std::string text = settings.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    text += '\n';
    platform::write_file_atomic(paths::config_path(), text);
}

void update(const std::function<void(Settings&)>& change) {
    // Declared first so it is released last, after save() or when anything below throws. Loading
    // before taking the lock could bring back values another process has just changed.
    SettingsLock lock;
    Settings settings = load();
    change(settings);
    save(settings);
}

// A missing or non-string symbol gives the default; stored text is used as it stands, even when
// empty.
void apply_to_runtime(const Settings& settings) {
    std::string symbol = currency::DEFAULT_CURRENCY_SYMBOL;
    auto it = settings.find("currency_symbol");
    if (it != settings.end() && it->is_string()) {
        symbol = it->get<std::string>();
    }
    currency::set_currency_symbol(symbol);
}

void load_and_apply() { apply_to_runtime(load()); }

// Absent and blank text are refused alike, and leading zeros are harmless: " 042 " is trimmed,
// then builds 0, 4, 42.
long long parse_low_stock_threshold(const std::optional<std::string>& raw) {
    const std::string value = text::trim(raw.value_or(""));
    if (value.empty()) {
        throw UserError(threshold_error());
    }
    long long result = 0;
    int32_t i = 0;
    const auto length = static_cast<int32_t>(value.size());
    while (i < length) {
        UChar32 c;
        // U8_NEXT moves i past one code point and sets c negative for malformed UTF-8, which is
        // refused below.
        U8_NEXT(value.data(), i, length, c);
        // Decimal digits of any script count with their value; signs, points,
        // separators and inner spaces are refused.
        if (c < 0 || u_charType(c) != U_DECIMAL_DIGIT_NUMBER) {
            throw UserError(threshold_error());
        }
        result = result * 10 + u_charDigitValue(c);
        // Checked after each digit, so result is at most 999999 before the next multiplication and
        // cannot overflow however long the text is.
        if (result > LOW_STOCK_MAX) {
            throw UserError(threshold_error());
        }
    }
    if (result < LOW_STOCK_MIN) {
        throw UserError(threshold_error());
    }
    return result;
}

// Null counts as absent and is refused. Other values go through the text rules, so 5.0 fails on
// its point and -1 on its sign.
long long parse_low_stock_threshold(const nlohmann::ordered_json& raw) {
    if (raw.is_null()) {
        return parse_low_stock_threshold(std::optional<std::string>());
    }
    if (raw.is_string()) {
        return parse_low_stock_threshold(std::optional<std::string>(raw.get<std::string>()));
    }
    // The text form of any other JSON value: 7 reads as "7", 5.5 as "5.5", true as "true".
    return parse_low_stock_threshold(std::optional<std::string>(raw.dump()));
}

// Never passes a failure on: an unusable stored value gives the default level, as a missing one
// does.
long long get_low_stock_threshold() {
    try {
        Settings settings = load();
        auto it = settings.find("low_stock_threshold");
        if (it == settings.end()) {
            return DEFAULT_LOW_STOCK;
        }
        return parse_low_stock_threshold(*it);
    } catch (const std::exception&) {
        return DEFAULT_LOW_STOCK;
    }
}

// Parsed before update(), so bad input throws before the lock is taken or the file touched. The
// number is stored, not the text: " 12 " is saved as 12.
long long set_low_stock_threshold(const std::optional<std::string>& raw) {
    long long value = parse_low_stock_threshold(raw);
    update([value](Settings& settings) { settings["low_stock_threshold"] = value; });
    return value;
}

// Changes the symbol for this process and stores it for later starts.
void set_currency(const std::string& symbol) {
    currency::set_currency_symbol(symbol);
    update([&symbol](Settings& settings) { settings["currency_symbol"] = symbol; });
}

// Looks in the data folder first, using only the file name: "old/company_logo.png" is sought there
// as "company_logo.png". The whole reference is then tried under the project root. The error_code
// overloads make a file that cannot be examined count as not found.
std::optional<fs::path> resolve_logo_path(const std::string& reference) {
    if (reference.empty()) {
        return std::nullopt;
    }
    std::error_code ec;
    const fs::path ref(reference);
    const fs::path in_data = paths::data_dir() / ref.filename();
    // Without a file name, as in "logos/", in_data would name the folder rather than a file.
    if (!ref.filename().empty() && fs::is_regular_file(in_data, ec)) {
        return in_data;
    }
    if (auto root = paths::project_root()) {
        const fs::path legacy = *root / ref;
        if (fs::is_regular_file(legacy, ec)) {
            return legacy;
        }
    }
    return std::nullopt;
}

// Keys absent from profile keep their stored value. An empty string is stored as such, which
// brings the fallback back in get_company_info().
void set_company_profile(const Settings& profile) {
    update([&profile](Settings& settings) {
        for (const auto& key : profile_keys()) {
            auto it = profile.find(key);
            if (it != profile.end()) {
                settings[key] = *it;
            }
        }
    });
}

// Website, ABN and logo have no fallback and stay empty when unset; watermark is not filled in
// here.
CompanyInfo get_company_info() {
    Settings settings = load();
    auto or_fallback = [&](const char* key, const char* fallback) {
        std::string value = stored_text(settings, key);
        return value.empty() ? std::string(fallback) : value;
    };
    CompanyInfo info;
    info.name = or_fallback("company_name", FALLBACK_NAME);
    info.address = or_fallback("company_address", FALLBACK_ADDRESS);
    info.phone = or_fallback("company_phone", FALLBACK_PHONE);
    info.email = or_fallback("company_email", FALLBACK_EMAIL);
    info.tagline = FALLBACK_TAGLINE;
    info.website = stored_text(settings, "company_website");
    info.abn = stored_text(settings, "company_abn");
    info.logo_path = resolve_logo_path(stored_text(settings, "company_logo_path"));
    return info;
}

} // namespace tallyrook::core::config
