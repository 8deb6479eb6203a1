/*
 * Checks, through tables of text and expected result, how two parsers turn typed digits into
 * numbers. Both give an empty optional for text that is not a plain number from its first
 * character to its last, and decimal digits of other scripts count by their value. Digits too
 * large for the type are not refused: parse_decimal gives infinity and parse_whole stops at the
 * limit of long long.
 */
#include "storage/numbers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <optional>
#include <string>

namespace numbers = tallyrook::core::numbers;

namespace {

struct DecimalCase {
    const char* text;
    std::optional<double> expected;
};

TEST(Numbers, ParseDecimalTable) {
    const DecimalCase cases[] = {
        {"24.99", 24.99},
        {"0.1", 0.1},
        {"5", 5.0},
        {"+5", 5.0},
        {"-0.5", -0.5},
        {".5", 0.5},
        {"5.", 5.0},
        {"007", 7.0},
        {"10000000", 10000000.0},
        {"123456789.123456789", 123456789.123456789},
        // Bengali digits, and Arabic-Indic ones, read by their value.
        {"\u09E7\u09E8\u09E9.\u09EB\u09E6", 123.5},
        {"\u0661\u0662", 12.0},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {".", std::nullopt},
        {"-.", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1e3", std::nullopt},
        {"1E3", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"Infinity", std::nullopt},
        {"0x10", std::nullopt},
        {"1,000", std::nullopt},
        {" 5", std::nullopt},
        {"5 ", std::nullopt},
        {"+-5", std::nullopt},
        {"5-", std::nullopt},
        {"--5", std::nullopt},
        {"12abc", std::nullopt},
        // Roman numeral twelve is a number letter, not a decimal digit.
        {"\u216B", std::nullopt},
        // Superscript two has a digit value but is not a decimal digit.
        {"\u00B2", std::nullopt},
        {"\xff", std::nullopt},
    };
    for (const DecimalCase& c : cases) {
        SCOPED_TRACE(c.text);
        // Compares the doubles exactly, with no tolerance. An empty optional equals only another
        // empty one, so a refusal cannot pass for 0.
        EXPECT_EQ(numbers::parse_decimal(c.text), c.expected);
    }
}

TEST(Numbers, ParseDecimalIsTheNearestDouble) {
    // Summing digit by digit would drift away from the literal's value.
    EXPECT_EQ(numbers::parse_decimal("0.30000000000000004"), 0.30000000000000004);
    // 2^53 + 1 lies halfway between two doubles, 9007199254740992 and 9007199254740994; the tie
    // goes to the one whose last bit is even.
    EXPECT_EQ(numbers::parse_decimal("9007199254740993"), 9007199254740992.0);
    EXPECT_EQ(numbers::parse_decimal("2.675"), 2.675);
}

TEST(Numbers, ParseDecimalOutOfRange) {
    const std::string huge(400, '9');
    EXPECT_EQ(numbers::parse_decimal(huge), HUGE_VAL);
    EXPECT_EQ(numbers::parse_decimal("-" + huge), -HUGE_VAL);
    // This is 1e-401, far below the smallest double above zero (near 4.9e-324). It is still a
    // number, so the result holds 0.0 and is not empty.
    const std::string tiny = "0." + std::string(400, '0') + "1";
    const std::optional<double> small = numbers::parse_decimal(tiny);
    ASSERT_TRUE(small.has_value());
    EXPECT_EQ(*small, 0.0);
}

struct WholeCase {
    const char* text;
    std::optional<long long> expected;
};

TEST(Numbers, ParseWholeTable) {
    // Twenty nines are clamped to LLONG_MAX or LLONG_MIN by their sign, while 1.0 is refused
    // although its value is whole: a decimal point is not accepted here.
    const WholeCase cases[] = {
        {"0", 0},
        {"42", 42},
        {"+42", 42},
        {"-7", -7},
        {"999999", 999999},
        {"\u09E7\u09E6\u09E6", 100},
        {"9223372036854775807", LLONG_MAX},
        {"99999999999999999999", LLONG_MAX},
        {"-99999999999999999999", LLONG_MIN},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"1.0", std::nullopt},
        {"1.", std::nullopt},
        {"1e3", std::nullopt},
        {"12abc", std::nullopt},
        {"1 000", std::nullopt},
    };
    for (const WholeCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(numbers::parse_whole(c.text), c.expected);
    }
}

} // namespace
