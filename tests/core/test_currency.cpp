#include "storage/currency.h"

#include <gtest/gtest.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace currency = tallyrook::core::currency;

namespace {

const std::string TAKA = "\u09F3";

// The symbol is process-wide; every case starts and ends on the default.
class CurrencyTest : public ::testing::Test {
protected:
    void SetUp() override { currency::set_currency_symbol(currency::DEFAULT_CURRENCY_SYMBOL); }
    void TearDown() override { currency::set_currency_symbol(currency::DEFAULT_CURRENCY_SYMBOL); }
};

} // namespace

TEST_F(CurrencyTest, FormatsWithSymbolCommasAndTwoDecimals) {
    struct Case {
        double amount;
        std::string expected;
    };
    const Case cases[] = {
        {1234567.891, TAKA + "1,234,567.89"},
        // Stored just below the half: rounds down, not up as decimal rounding would.
        {2.675, TAKA + "2.67"},
        // Exact binary halves go to the even digit.
        {0.125, TAKA + "0.12"},
        {0.375, TAKA + "0.38"},
        {0.0, TAKA + "0.00"},
        {1250.0, TAKA + "1,250.00"},
        {999.0, TAKA + "999.00"},
        {100000.0, TAKA + "100,000.00"},
        // Rounding carries into a new group, which then needs its comma.
        {999.999, TAKA + "1,000.00"},
        {currency::MAX_PRICE, TAKA + "10,000,000.00"},
        {1e15, TAKA + "1,000,000,000,000,000.00"},
        {-5.0, TAKA + "-5.00"},
        {-1234.5, TAKA + "-1,234.50"},
        // A negative amount too small to show is zero, not "-0.00".
        {-0.001, TAKA + "0.00"},
        {-0.0, TAKA + "0.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        EXPECT_EQ(currency::format_price(c.amount), c.expected);
    }
}

TEST_F(CurrencyTest, AbsentAndNonFiniteAmountsDoNotPretendToBeNumbers) {
    EXPECT_EQ(currency::format_price(std::nullopt), "-");
    EXPECT_EQ(currency::format_price(std::numeric_limits<double>::quiet_NaN()), "-");
    EXPECT_EQ(currency::format_price(std::numeric_limits<double>::infinity()), TAKA + "\u221E");
    EXPECT_EQ(currency::format_price(-std::numeric_limits<double>::infinity()), TAKA + "-\u221E");
}

TEST_F(CurrencyTest, ChangedSymbolIsUsedByLaterFormatting) {
    EXPECT_EQ(currency::currency_symbol(), TAKA);
    currency::set_currency_symbol("$");
    EXPECT_EQ(currency::currency_symbol(), "$");
    EXPECT_EQ(currency::format_price(1250.0), "$1,250.00");
    EXPECT_EQ(currency::format_price(-5.0), "$-5.00");
    // A multi-character symbol is still a plain prefix.
    currency::set_currency_symbol("Rs");
    EXPECT_EQ(currency::format_price(0.5), "Rs0.50");
}

TEST_F(CurrencyTest, ReadersOnOtherThreadsSeeOneWholeSymbol) {
    std::thread writer([] {
        for (int i = 0; i < 2000; ++i) {
            currency::set_currency_symbol(i % 2 == 0 ? "$" : "\u20AC long enough to leave the small buffer");
        }
    });
    int bad = 0;
    for (int i = 0; i < 2000; ++i) {
        std::string shown = currency::format_price(1.0);
        if (shown != "$1.00" && shown != "\u20AC long enough to leave the small buffer1.00" && shown != TAKA + "1.00") {
            ++bad;
        }
    }
    writer.join();
    EXPECT_EQ(bad, 0);
}

TEST(CurrencyThousands, GroupsWholeNumbers) {
    struct Case {
        long long value;
        std::string expected;
    };
    const Case cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {currency::MAX_QUANTITY, "999,999"},
        {1234567, "1,234,567"},
        {-1234, "-1,234"},
        {-999, "-999"},
        {LLONG_MIN, "-9,223,372,036,854,775,808"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(currency::format_thousands(c.value), c.expected);
    }
}

TEST(CurrencyRoundCents, RoundsAsTheAmountIsShown) {
    struct Case {
        double value;
        double expected;
        std::string text;
    };
    const Case cases[] = {
        {2.675, 2.67, "2.67"},          // stored just below the half
        {0.125, 0.12, "0.12"},          // an exact half goes to the even cent
        {0.375, 0.38, "0.38"},
        {19.99 * 5, 99.95, "99.95"},
        {-0.004, 0.0, "-0.00"},         // no negative zero in the number
        {1e15 + 0.5, 1e15 + 0.5, "1000000000000000.50"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(currency::round_cents(c.value), c.expected);
        EXPECT_FALSE(std::signbit(currency::round_cents(c.value)));
        EXPECT_EQ(currency::two_decimals(c.value), c.text);
    }
    EXPECT_TRUE(std::isinf(currency::round_cents(std::numeric_limits<double>::infinity())));
}

TEST(CurrencyRoundCents, AgreesWithReadingTheShownAmountBack) {
    // The amount as shown with two decimals (exact decimal rounding of the
    // stored double), read back: what rounding to the cent means.
    const auto shown_and_read_back = [](double value) {
        char buffer[64];
        const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
        EXPECT_EQ(error, std::errc());
        double read = 0.0;
        std::from_chars(buffer, end, read);
        return read + 0.0;
    };
    std::mt19937_64 random(7);
    std::vector<double> values;
    for (int i = 0; i < 200000; ++i) {
        const long long cents = static_cast<long long>(random() % 2000000000000ULL) - 1000000000000LL;
        values.push_back(static_cast<double>(cents) / 100.0);        // whole cents, as typed
        values.push_back((static_cast<double>(cents) + 0.5) / 100.0); // on or next to a half
        values.push_back(static_cast<double>(cents) * 0.01);          // cents off by an ulp
        values.push_back(std::ldexp(static_cast<double>(random() >> 11), -static_cast<int>(random() % 60)));
    }
    for (const double big : {9.99e12, 1e13 - 0.01, 1e15 / 100.0 - 0.01, 4503599627370.49, 4503599627370.5}) {
        values.push_back(big);
        values.push_back(-big);
    }
    int differences = 0;
    for (const double value : values) {
        const double rounded = currency::round_cents(value);
        const double expected = shown_and_read_back(value);
        // Bit for bit, so a negative zero would count as a difference.
        if (std::memcmp(&rounded, &expected, sizeof rounded) != 0 && ++differences <= 5) {
            ADD_FAILURE() << std::setprecision(17) << value << " rounded to " << rounded << ", shown as " << expected;
        }
    }
    EXPECT_EQ(differences, 0);
}

TEST(CurrencyPriceText, IsTheShortestDecimalThatReadsBack) {
    EXPECT_EQ(currency::price_text(10.0), "10.0");
    EXPECT_EQ(currency::price_text(24.99), "24.99");
    EXPECT_EQ(currency::price_text(0.1 + 0.2), "0.30000000000000004");
    EXPECT_EQ(currency::price_text(10000000.0), "10000000.0");
    EXPECT_EQ(currency::price_text(1e-7), "0.0000001");
    EXPECT_EQ(currency::price_text(std::nullopt), "");
}
