/*
 * Exercises settings, company details and logo import against real files, comparing return values
 * with what ends up on disk. Most tests create a TempDataDir first, and the config and logo
 * functions then read and write under its path, so that object has to exist before they are
 * called. The currency symbol used for formatting is live state outside the settings file, so
 * tests that change it put the default back at the end. The logo tests draw pictures in memory
 * with canvas and paint, then either measure them directly or pass them through a PNG file and the
 * import.
 */
#include <array>

#include <gtest/gtest.h>

#include "documents/image.h"
#include "documents/logo.h"
#include "storage/config.h"
#include "storage/currency.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace tallyrook;
using core::config::Settings;
using tallyrook::test::TempDataDir;

namespace {

// Keeps iteration order, so comparing the result with a list checks the order of the keys as well
// as which ones exist.
std::vector<std::string> keys_of(const Settings& s) {
    std::vector<std::string> keys;
    for (auto it = s.begin(); it != s.end(); ++it) {
        keys.push_back(it.key());
    }
    return keys;
}

// Compared element by element, so adding, removing or moving a default setting needs the same
// change here.
const std::vector<std::string> DEFAULT_KEYS = {
    "config_version",  "currency_symbol", "company_name",      "company_address", "company_phone",      "company_email",
    "company_website", "company_abn",     "company_logo_path", "theme",           "low_stock_threshold"};

TEST(Settings, MissingFileGivesDefaults) {
    TempDataDir dir;
    Settings s = core::config::load();
    EXPECT_EQ(keys_of(s), DEFAULT_KEYS);
    EXPECT_EQ(s["currency_symbol"], "\u09F3");
    EXPECT_EQ(s["theme"], "Dark");
    EXPECT_EQ(s["low_stock_threshold"], 5);
    EXPECT_FALSE(fs::exists(dir.path() / "config.json")) << "loading writes nothing";
}

TEST(Settings, FileValuesWinAndUnknownKeysFollowTheDefaults) {
    TempDataDir dir;
    // "zeta" comes before "alpha" so that a container sorting its keys would fail the order check.
    // "theme" sits between them in the file, yet must keep its place among the defaults.
    test::write_file(dir.path() / "config.json", R"({"zeta": 1, "theme": "Light", "alpha": "x"})");
    Settings s = core::config::load();
    std::vector<std::string> expected = DEFAULT_KEYS;
    expected.push_back("zeta");
    expected.push_back("alpha");
    EXPECT_EQ(keys_of(s), expected);
    EXPECT_EQ(s["theme"], "Light");
    EXPECT_EQ(s["company_name"], "");

    core::config::save(s);
    // Loading again proves that the unknown keys survive a save, since this result can only come
    // from the rewritten file.
    Settings again = core::config::load();
    EXPECT_EQ(keys_of(again), expected) << "the next save writes every key";
    EXPECT_EQ(again["zeta"], 1);
}

TEST(Settings, UnreadableFilesGiveDefaultsAndAreReplacedWholeOnSave) {
    // The second and third entries are valid JSON but not objects. The fourth has the shape of an
    // object, but its bytes 0xFF and 0xFE can never occur in UTF-8. The last is an empty file.
    const std::vector<std::string> broken = {"hello", "[1, 2, 3]", "\"text\"", std::string("{\"theme\": \"\xff\xfe\"}"),
                                             ""};
    for (const auto& content : broken) {
        SCOPED_TRACE(content);
        // A new folder for each case keeps the file saved by one round from being read in the
        // next.
        TempDataDir dir;
        test::write_file(dir.path() / "config.json", content);
        Settings s = core::config::load();
        EXPECT_EQ(s, core::config::defaults());
        EXPECT_EQ(test::read_file(dir.path() / "config.json"), content) << "untouched until the next save";
        s["theme"] = "Light";
        core::config::save(s);
        EXPECT_EQ(core::config::load()["theme"], "Light");
    }
}

TEST(Settings, SaveWritesTwoSpaceIndentedUtf8) {
    TempDataDir dir;
    core::config::save(core::config::defaults());
    const std::string text = test::read_file(dir.path() / "config.json");
    // The pattern starts at the line break, so it matches only if exactly two spaces stand before
    // the key.
    EXPECT_NE(text.find("\n  \"currency_symbol\": \"\u09F3\""), std::string::npos) << text;
    EXPECT_EQ(text.find("\\u"), std::string::npos) << "non-ASCII characters are written as themselves";
}

TEST(Settings, SettersReadModifyWriteWithoutCache) {
    TempDataDir dir;
    // Each setter has to load the file, change its own keys and save the rest as they were. If one
    // worked from an old copy, the final load would miss a change made by another. The symbol must
    // also take effect at once, because format_price is called without applying the settings
    // again.
    core::config::set_currency("$");
    EXPECT_EQ(core::currency::format_price(1250.0), "$1,250.00");
    Settings profile;
    profile["company_name"] = "Rahim Store";
    profile["company_phone"] = "017";
    profile["theme"] = "Light"; // not a profile key: ignored
    core::config::set_company_profile(profile);
    // Text is accepted with spaces around it, and the parsed number is returned.
    EXPECT_EQ(core::config::set_low_stock_threshold(std::string(" 12 ")), 12);

    Settings s = core::config::load();
    EXPECT_EQ(s["currency_symbol"], "$");
    EXPECT_EQ(s["company_name"], "Rahim Store");
    EXPECT_EQ(s["company_phone"], "017");
    // The profile above has no address, and the missing key reads back as empty text.
    EXPECT_EQ(s["company_address"], "");
    EXPECT_EQ(s["theme"], "Dark");
    EXPECT_EQ(s["low_stock_threshold"], 12);
    // Later tests in the same process would otherwise format prices with "$". A failed EXPECT
    // still reaches this line, but an ASSERT placed above it would return early and skip the
    // reset.
    core::currency::set_currency_symbol(core::currency::DEFAULT_CURRENCY_SYMBOL);
}

TEST(Settings, ApplyToRuntimeSetsTheLiveSymbol) {
    TempDataDir dir;
    test::write_file(dir.path() / "config.json", R"({"currency_symbol": "€"})");
    core::config::load_and_apply();
    EXPECT_EQ(core::currency::format_price(5.0), "€5.00");
    core::currency::set_currency_symbol(core::currency::DEFAULT_CURRENCY_SYMBOL);
}

// An absent raw value means that nothing was given, which is a separate case from an empty string;
// both are refused.
struct ThresholdCase {
    std::optional<std::string> raw;
    std::optional<long long> expected; // absent: refused
};

TEST(LowStockThreshold, ParsesWholeNumbersInAnyScript) {
    // The accepted range is tested at both ends: 0 and 999999 pass, 1000000 is the first number
    // refused. The long run of nines does not fit in a long long, so it must be refused rather
    // than wrap round to some smaller number. Grouped input such as "1,000" is refused even though
    // the error message groups its own digits.
    const ThresholdCase cases[] = {
        {" 12 ", 12},
        {"0", 0},
        {"999999", 999999},
        {"\u09E7\u09E8", 12},        // Bengali one, two
        {"\u0661\u0660", 10},        // Arabic-Indic one, zero
        {"007", 7},
        {"1000000", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {"1.5", std::nullopt},
        {"1,000", std::nullopt},
        {"1 000", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {std::nullopt, std::nullopt},
        {"\u00B2", std::nullopt},     // superscript two is a digit sign, not a decimal digit
        {"12abc", std::nullopt},
        {"99999999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw.value_or("<absent>"));
        if (c.expected) {
            EXPECT_EQ(core::config::parse_low_stock_threshold(c.raw), *c.expected);
        } else {
            // A plain try block gives access to the message text. An exception of another type is
            // not caught here and fails the test through the framework.
            try {
                core::config::parse_low_stock_threshold(c.raw);
                ADD_FAILURE() << "accepted";
            } catch (const core::config::UserError& e) {
                EXPECT_STREQ(e.what(), "Enter a whole number between 0 and 999,999.");
            }
        }
    }
}

TEST(LowStockThreshold, StoredValuesThatDoNotParseReadAsFive) {
    // Reading is lenient where setting is strict: the number 7 and the text "7" both give 7, while
    // negative, null, boolean, non-numeric and missing values give 5 instead of an error.
    const std::pair<std::string, long long> cases[] = {
        {R"({"low_stock_threshold": 7})", 7},     {R"({"low_stock_threshold": "7"})", 7},
        {R"({"low_stock_threshold": 5.5})", 5},   {R"({"low_stock_threshold": "abc"})", 5},
        {R"({"low_stock_threshold": -3})", 5},    {R"({"low_stock_threshold": null})", 5},
        {R"({"low_stock_threshold": true})", 5},  {R"({"theme": "Light"})", 5},
    };
    for (const auto& [file, expected] : cases) {
        SCOPED_TRACE(file);
        TempDataDir dir;
        test::write_file(dir.path() / "config.json", file);
        EXPECT_EQ(core::config::get_low_stock_threshold(), expected);
    }
}

TEST(LowStockThreshold, RefusedValueLeavesTheStoredOne) {
    TempDataDir dir;
    core::config::set_low_stock_threshold(std::string("9"));
    EXPECT_THROW(core::config::set_low_stock_threshold(std::string("ten")), core::config::UserError);
    // Getting 9 and not the default 5 shows that the refused call neither overwrote nor cleared
    // the stored value.
    EXPECT_EQ(core::config::get_low_stock_threshold(), 9);
}

TEST(CompanyInfo, EmptyProfileUsesFallbacks) {
    TempDataDir dir;
    auto info = core::config::get_company_info();
    EXPECT_EQ(info.name, "Tallyrook Co.");
    EXPECT_EQ(info.address, "123 Commerce Street, Business City");
    EXPECT_EQ(info.phone, "+1 (555) 000-0000");
    EXPECT_FALSE(info.email.empty());
    EXPECT_EQ(info.tagline, "Thank you for your business!");
    // Website and ABN have no fallback text and stay empty, unlike the fields above.
    EXPECT_EQ(info.website, "");
    EXPECT_EQ(info.abn, "");
    EXPECT_FALSE(info.logo_path.has_value());
    EXPECT_FALSE(info.watermark.has_value());

    Settings profile;
    profile["company_name"] = "দোকান";
    profile["company_website"] = "shop.example";
    core::config::set_company_profile(profile);
    // The earlier info is a snapshot, so it has to be fetched again after the profile changes.
    info = core::config::get_company_info();
    EXPECT_EQ(info.name, "দোকান");
    EXPECT_EQ(info.website, "shop.example");
}

TEST(CompanyInfo, LegacyLogoReferenceResolvesToTheDataFolder) {
    TempDataDir dir;
    EXPECT_FALSE(core::config::resolve_logo_path("").has_value());
    // The same name resolves further down once the file exists, so a stored reference to a missing
    // logo counts as no logo.
    EXPECT_FALSE(core::config::resolve_logo_path("company_logo.png").has_value());
    // These three letters are not a picture, so resolving depends on the file being there, not on
    // decoding it.
    test::write_file(dir.path() / "company_logo.png", "png");
    EXPECT_EQ(core::config::resolve_logo_path("assets/company_logo.png"), dir.path() / "company_logo.png");
    EXPECT_EQ(core::config::resolve_logo_path("company_logo.png"), dir.path() / "company_logo.png");
}

// --- logo import -----------------------------------------------------------

core::image::Image canvas(int w, int h, std::array<std::uint8_t, 4> fill) {
    core::image::Image img;
    img.width = w;
    img.height = h;
    // Four bytes per pixel, so 200 x 100 takes 80,000 bytes. Casting the width first makes the
    // whole product a size_t calculation instead of an int one. The buffer must have its full size
    // before pixel() is used to write into it.
    img.rgba.resize(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::copy(fill.begin(), fill.end(), img.pixel(x, y));
        }
    }
    return img;
}

// Right and bottom are exclusive: {20, 10, 120, 60} fills 100 x 50 pixels. Colours replace what
// was there, alpha included, with no blending. The loops do not clip, so the box has to lie inside
// the image.
void paint(core::image::Image& img, core::image::Box box, std::array<std::uint8_t, 4> colour) {
    for (int y = box.top; y < box.bottom; ++y) {
        for (int x = box.left; x < box.right; ++x) {
            std::copy(colour.begin(), colour.end(), img.pixel(x, y));
        }
    }
}

TEST(LogoTrim, ContentBoxRules) {
    using core::image::Box;
    struct Case {
        const char* name;
        core::image::Image img;
        // Absent when no crop box should be returned.
        std::optional<Box> expected;
    };
    auto transparent = canvas(200, 100, {0, 0, 0, 0});
    paint(transparent, {20, 10, 120, 60}, {200, 0, 0, 255});
    auto white = canvas(200, 100, {255, 255, 255, 255});
    paint(white, {50, 30, 150, 70}, {0, 0, 0, 255});
    // Each channel differs from the white background by 255 - 240 = 15.
    auto faint = canvas(200, 100, {255, 255, 255, 255});
    paint(faint, {50, 30, 150, 70}, {240, 240, 240, 255}); // within 20 of the background: not content
    // The mark is 80 pixels tall, so being too narrow in one direction is enough to get no box.
    auto thin = canvas(200, 100, {255, 255, 255, 255});
    paint(thin, {50, 10, 56, 90}, {0, 0, 0, 255}); // 6 pixels wide
    auto full_bleed = canvas(100, 100, {255, 255, 255, 255});
    paint(full_bleed, {1, 1, 100, 100}, {0, 0, 255, 255}); // 99 % both ways
    auto empty = canvas(50, 50, {0, 0, 0, 0});

    Case cases[] = {
        {"transparent margin", transparent, Box{20, 10, 120, 60}},
        {"white canvas", white, Box{50, 30, 150, 70}},
        {"faint mark", faint, std::nullopt},
        {"narrower than 8", thin, std::nullopt},
        {"full bleed", full_bleed, std::nullopt},
        {"fully transparent", empty, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(core::logo::logo_trim_box(c.img), c.expected);
    }
}

TEST(LogoImport, CropsThenFitsWithin800) {
    TempDataDir dir;
    auto img = canvas(2000, 1000, {0, 0, 0, 0});
    paint(img, {100, 100, 1900, 700}, {10, 120, 200, 255}); // 1800 x 600 content
    const fs::path src = dir.path() / "upload.png";
    core::image::write_png(img, src);

    // The return value is the bare file name, while the picture itself is written to the data
    // folder.
    EXPECT_EQ(core::logo::copy_logo_to_assets(src), "company_logo.png");
    auto logo = core::image::decode_file(dir.path() / "company_logo.png");
    // The 1800 x 600 content shrinks by 800 / 1800, and 600 x 800 / 1800 = 266.7 rounds to 267.
    // Without the crop, the full 2000 x 1000 canvas would come out 400 high, so the height shows
    // that cropping came first.
    EXPECT_EQ(logo.width, 800);
    EXPECT_EQ(logo.height, 267);
    const auto* centre = logo.pixel(400, 133);
    // The inner parentheses keep the commas in the braces from splitting the macro arguments.
    // Using int makes a failure print numbers instead of characters.
    EXPECT_EQ((std::array<int, 4>{centre[0], centre[1], centre[2], centre[3]}), (std::array<int, 4>{10, 120, 200, 255}));
}

TEST(LogoImport, FullBleedLogoIsOnlyScaled) {
    TempDataDir dir;
    auto img = canvas(1600, 1600, {255, 255, 255, 255});
    // The content covers 1590 of 1600 pixels each way, about 99.4 %, so the margin is too small to
    // crop.
    paint(img, {10, 10, 1600, 1600}, {0, 90, 0, 255});
    const fs::path src = dir.path() / "square.png";
    core::image::write_png(img, src);
    core::logo::copy_logo_to_assets(src);
    auto logo = core::image::decode_file(dir.path() / "company_logo.png");
    EXPECT_EQ(logo.width, 800);
    EXPECT_EQ(logo.height, 800);
}

TEST(LogoImport, NotAnImageLeavesTheStoredLogoUntouched) {
    TempDataDir dir;
    // Only the bytes of this file are compared, so it need not be a real picture. The source has
    // to be opened and decoded before the stored logo is touched, or a failed import would lose
    // it.
    test::write_file(dir.path() / "company_logo.png", "previous logo");
    test::write_file(dir.path() / "notes.txt", "this is not a picture");
    EXPECT_THROW(core::logo::copy_logo_to_assets(dir.path() / "notes.txt"), core::image::ImageError);
    EXPECT_THROW(core::logo::copy_logo_to_assets(dir.path() / "missing.png"), core::image::ImageError);
    EXPECT_EQ(test::read_file(dir.path() / "company_logo.png"), "previous logo");
}

} // namespace
