/*
 * Exercises the rules a setting passes before it is stored, first by calling the rule functions in
 * this process and then by running the command-line program as a child. Tests that write start
 * with a TempDataDir, so in-process config calls and a child given dir.path() meet in the same
 * config.json, which is removed with the test. Refusals are checked from two sides: the error or
 * exit status, and the absence of any change to the stored settings.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli_runner.h"
#include "documents/image.h"
#include "storage/config.h"
#include "storage/currency.h"
#include "storage/settings_rules.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace tallyrook;
namespace rules = core::settings_rules;
namespace config = core::config;
using tallyrook::test::run_cli;
using tallyrook::test::TempDataDir;

namespace {

struct PatternCase {
    const char* text;
    bool valid;
};

// Digits are judged by Unicode class, so Bengali digits pass while circled ones fail. An empty
// text is no phone number here, yet an empty phone field is allowed in a profile and in
// set_setting, so optional fields must be recognised outside this check.
TEST(CompanyChecks, PhonePattern) {
    const PatternCase cases[] = {
        {"+880 (17) 000-000/1", true},
        {"01712.345.678", true},
        {"\u09E6\u09E7\u09ED\u09E7\u09E8 \u09E9\u09EA\u09EB", true}, // Bengali digits
        {"+1\t555", true},
        {"017-ABC", false},
        {"", false},
        {"017#345", false},
        {"\u2460\u2461", false}, // circled digits are numbers, not decimal digits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(rules::is_valid_phone(c.text), c.valid);
    }
}

TEST(CompanyChecks, EmailPattern) {
    const PatternCase cases[] = {
        {"sales@shop.com", true},
        {"a@b.cd", true},
        {"first.last@mail.shop.co.uk", true},
        {"x@a.b.c", true},        // the first full stop leaves "b.c" after it
        {"\u09A6@\u09A6\u09BE.\u09AC\u09BE\u0982", true},
        {"sales@shop.c", false},  // one character after the full stop
        {"sales@.com", false},    // nothing before the full stop
        {"sales@shop", false},
        {"sales @shop.com", false},
        {"sales@shop.com\u00A0x", false}, // any white space
        {"sales@sh@op.com", false},
        {"@shop.com", false},
        {"sales@", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(rules::is_valid_email(c.text), c.valid);
    }
}

// The first three rows each hold a fault later in the order than the one expected, so they pin
// name, then phone, then email. The fourth shows that an empty phone and email are accepted and
// that website text is not checked. In the fifth, the email passes only because it is trimmed
// first: the email check itself refuses spaces.
TEST(CompanyChecks, FirstFailureWinsOnTrimmedFields) {
    struct Case {
        rules::CompanyProfile profile;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {{"   ", "", "017-ABC", "bad", "", "", ""}, rules::NAME_REQUIRED},
        {{"Shop", "", "017-ABC", "bad", "", "", ""}, rules::PHONE_INVALID},
        {{"Shop", "", "  +880 17  ", "bad@x", "", "", ""}, rules::EMAIL_INVALID},
        {{"Shop", "", "", "", "not a url at all", "?!", ""}, std::nullopt},
        {{" Shop ", "", "", " sales@shop.com ", "", "", ""}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile.name + "|" + c.profile.phone + "|" + c.profile.email);
        EXPECT_EQ(rules::validate_company(c.profile), c.error);
    }
}

TEST(CompanyChecks, SaveStoresCleanedFieldsOrNothing) {
    TempDataDir dir;
    // Only the name is at fault here; the filled-in address must not be saved on its own.
    EXPECT_THROW(rules::save_company_profile({"", "Road 1", "", "", "", "", ""}), config::UserError);
    EXPECT_FALSE(fs::exists(dir.path() / "config.json")) << "a refused profile writes nothing";

    // "e" + combining acute is stored as its composed form; a tab in a
    // one-line field is a space; the address keeps its line break.
    rules::save_company_profile(
        {"  Cafe\u0301\tNord ", " Road 1\nDhaka ", " +880 17 ", "hi@cafe.com", "cafe.com", "BIN-1", "company_logo.png"});
    // Read back through the stored profile, not the argument, so these lines show what was saved:
    // outer spaces are gone from name, address and phone, while the line break inside the address
    // remains.
    const auto stored = rules::stored_company_profile();
    EXPECT_EQ(stored.name, "Caf\u00E9 Nord");
    EXPECT_EQ(stored.address, "Road 1\nDhaka");
    EXPECT_EQ(stored.phone, "+880 17");
    EXPECT_EQ(stored.email, "hi@cafe.com");
    EXPECT_EQ(stored.website, "cafe.com");
    EXPECT_EQ(stored.abn, "BIN-1");
    EXPECT_EQ(stored.logo_reference, "company_logo.png");
}

// A typed currency may be the symbol, the name in any letter case with spaces around it, or the
// whole label as listed. Other abbreviations are not matched: "Rs" gives no currency even though
// Rupee is on the list. The vector comparison also fixes the order of the options.
TEST(CurrencyChoices, SixInOrderAndTypedForms) {
    std::vector<std::string> labels;
    for (const auto& option : rules::currency_options()) {
        labels.push_back(option.label);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"$ Dollar", "\u00A3 Pound", "\u20AC Euro", "\u09F3 Taka",
                                                "\u20B9 Rupee", "\u00A5 Yen"}));
    EXPECT_EQ(rules::currency_for("\u20AC"), "\u20AC");
    EXPECT_EQ(rules::currency_for(" euro "), "\u20AC");
    EXPECT_EQ(rules::currency_for("TAKA"), "\u09F3");
    EXPECT_EQ(rules::currency_for("\u00A5 Yen"), "\u00A5");
    EXPECT_EQ(rules::currency_for("Rs"), std::nullopt);
    EXPECT_EQ(rules::currency_for(""), std::nullopt);
}

// The rows share one data folder and run in order, so each starts from what the earlier ones
// stored. That gives the refusals something to damage: after "Nord Cafe" is saved, the blank name
// must leave it in place.
TEST(SetSetting, EachKeyUsesItsRule) {
    TempDataDir dir;
    struct Case {
        std::string key;
        std::string value;
        std::optional<std::string> stored; // absent: refused
    };
    const Case cases[] = {
        {"company_name", "  Nord Cafe ", "Nord Cafe"},
        {"company_name", " ", std::nullopt},
        {"company_phone", "017-ABC", std::nullopt},
        {"company_phone", "", ""},
        {"company_email", "a@b.c", std::nullopt},
        {"company_email", "a@b.co", "a@b.co"},
        {"company_address", "Road 1\nDhaka\n", "Road 1\nDhaka"},
        {"currency_symbol", "pound", "\u00A3"},
        {"currency_symbol", "Rs", std::nullopt},
        {"low_stock_threshold", "\u09E7\u09E8", "12"},
        {"low_stock_threshold", "1,000", std::nullopt},
        {"theme", " light ", "Light"},
        {"theme", "lavender", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key + "=" + c.value);
        // The whole settings object is kept, so a refusal that touched some other key would be
        // noticed too.
        const config::Settings before = config::load();
        if (c.stored) {
            EXPECT_EQ(rules::set_setting(c.key, c.value), *c.stored);
            const config::Settings after = config::load();
            // Strings are taken out with get, because dump() would put quotes around them. A value
            // stored as another type is compared through its JSON text, so a number 12 matches
            // "12", the result expected from the Bengali digits.
            EXPECT_EQ(after[c.key].is_string() ? after[c.key].get<std::string>() : after[c.key].dump(), *c.stored);
        } else {
            EXPECT_THROW(rules::set_setting(c.key, c.value), config::UserError);
            EXPECT_EQ(config::load(), before) << "a refused value changes nothing";
        }
    }
    // The pound is expected because "pound" was the last currency accepted; the "Rs" row after it
    // was refused.
    EXPECT_EQ(core::currency::currency_symbol(), "\u00A3") << "the live symbol follows the stored one";
    // A key that cannot be set raises a different exception from a bad value:
    // std::invalid_argument here, UserError in the rows above.
    EXPECT_THROW(rules::set_setting("config_version", "2"), std::invalid_argument);
}

// The window and tallyrook-cli write the one settings file: changes to
// different keys made at the same moment must all survive.
TEST(SettingsLock, ConcurrentWritersLoseNoChange) {
    // Set before the forks, so every child inherits the same data-folder override and all of them
    // write one file.
    TempDataDir dir;
    constexpr int WRITERS = 4;
    constexpr int ROUNDS = 40;
    std::vector<pid_t> children;
    for (int w = 0; w < WRITERS; ++w) {
        const pid_t pid = ::fork();
        // The child must end inside this block. Going on would make it fork further writers, and
        // leaving the test's scope would run the TempDataDir destructor and delete the folder
        // under the others.
        if (pid == 0) {
            for (int r = 1; r <= ROUNDS; ++r) {
                // Reading, changing and saving have to be one locked step. If two writers loaded
                // the same state, the later save would put back an old value of the other's key.
                config::update([w, r](config::Settings& s) { s["writer_" + std::to_string(w)] = r; });
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    // All writers are waited for before the file is read, so the counts below are final.
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const config::Settings settings = config::load();
    for (int w = 0; w < WRITERS; ++w) {
        // Each writer owns one key and raises it from 1 to 40, so 40 is the only right end value.
        // A key that was lost altogether reads as 0 and fails with its writer's number.
        EXPECT_EQ(settings.value("writer_" + std::to_string(w), 0), ROUNDS) << "writer " << w;
    }
}

// ---- tallyrook-cli settings ----

TEST(CliSettings, SetThenShowAsJson) {
    TempDataDir dir;
    const std::vector<std::vector<std::string>> steps = {
        {"settings", "set", "company_name", "Nord Cafe"},
        {"settings", "set", "company_address", "Road 1\nDhaka"},
        {"settings", "set", "company_phone", "+880 (17) 000-000/1"},
        {"settings", "set", "company_email", "hi@nord.cafe"},
        {"settings", "set", "currency_symbol", "\u20AC"},
        {"settings", "set", "low_stock_threshold", "1000"},
        {"settings", "set", "theme", "Light"},
    };
    // Each step is a separate run of the program, so a value can reach the final show only through
    // the data folder.
    for (const auto& step : steps) {
        auto r = run_cli(step, dir.path());
        ASSERT_EQ(r.status, 0) << step[2] << ": " << r.err;
    }
    auto r = run_cli({"settings", "show", "--json"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const auto shown = nlohmann::json::parse(r.out);
    EXPECT_EQ(shown["company_name"], "Nord Cafe");
    EXPECT_EQ(shown["company_address"], "Road 1\nDhaka");
    EXPECT_EQ(shown["company_phone"], "+880 (17) 000-000/1");
    EXPECT_EQ(shown["company_email"], "hi@nord.cafe");
    EXPECT_EQ(shown["currency_symbol"], "\u20AC");
    // The threshold was given as the text "1000" but must come back as a JSON number; a JSON
    // string would not equal this integer.
    EXPECT_EQ(shown["low_stock_threshold"], 1000);
    EXPECT_EQ(shown["theme"], "Light");
    EXPECT_TRUE(shown["company_logo_file"].is_null());

    // What the window reads: the same file, the same keys.
    EXPECT_EQ(config::get_low_stock_threshold(), 1000);
    EXPECT_EQ(config::get_company_info().name, "Nord Cafe");
}

// Exit status 1 means the value was refused, with the rule's own message. Status 2 means the
// command line was wrong: an unknown key, a missing value or an extra argument.
TEST(CliSettings, RefusalsUseThePagesMessages) {
    TempDataDir dir;
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err_part;
    };
    const Case cases[] = {
        {{"settings", "set", "company_name", "  "}, 1, "Company Name is required."},
        {{"settings", "set", "company_phone", "017-ABC"}, 1, "Phone number contains invalid characters."},
        {{"settings", "set", "company_email", "a@b.c"}, 1, "Email address format is not valid."},
        {{"settings", "set", "low_stock_threshold", "abc"}, 1, "Enter a whole number between 0 and 999,999."},
        {{"settings", "set", "currency_symbol", "Rs"}, 1, "Choose one of the currencies: $ Dollar,"},
        {{"settings", "set", "theme", "blue"}, 1, "Appearance must be Light or Dark."},
        {{"settings", "set", "company_logo_path", "missing.png"}, 1, "Could not load image:"},
        {{"settings", "set", "colour", "red"}, 2, "unknown setting 'colour'"},
        {{"settings", "set", "theme"}, 2, "settings set takes a KEY and a VALUE"},
        {{"settings", "show", "extra"}, 2, "settings show takes no arguments"},
        {{"settings"}, 2, "settings takes show [--json] or set KEY VALUE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err_part);
        auto r = run_cli(c.args, dir.path());
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.err_part), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << "a refusal prints no half answer";
    }
    // Checked once after the loop, since every row ran against the same folder.
    EXPECT_FALSE(fs::exists(dir.path() / "config.json")) << "no refused setting wrote the file";
}

TEST(CliSettings, LogoIsImportedAndCleared) {
    TempDataDir dir;
    // Four bytes for each pixel: 40 * 20 * 4 = 3200 bytes.
    core::image::Image img{40, 20, std::vector<std::uint8_t>(40 * 20 * 4, 255)};
    // The source lies outside the data folder and has another name, so a company_logo.png in the
    // data folder can only come from the import.
    const fs::path src = dir.temp() / "mark.png";
    core::image::write_png(img, src);

    auto r = run_cli({"settings", "set", "company_logo_path", src.string()}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_regular_file(dir.path() / "company_logo.png"));
    r = run_cli({"settings", "show"}, dir.path());
    // The plain listing gives both the stored reference, which is just a file name, and the full
    // path it resolves to.
    EXPECT_NE(r.out.find("company_logo_path    company_logo.png"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find((dir.path() / "company_logo.png").string()), std::string::npos) << r.out;

    // An empty value clears the logo. What is checked is that the reference is gone, not what
    // becomes of the image file.
    r = run_cli({"settings", "set", "company_logo_path", ""}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(config::get_company_info().logo_path, std::nullopt);
}

} // namespace
