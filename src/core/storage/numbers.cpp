/*
 * Turns typed text into a double or a long long in two steps. Both parsers first have ascii_form
 * rewrite the text with ASCII digits, then hand that copy to std::from_chars, which ignores the
 * locale. Text of the wrong shape comes back absent, while a value outside the type's range is
 * settled from the rewritten text, so callers can tell the two cases apart.
 */
#include "storage/numbers.h"

#include <charconv>
#include <climits>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace tallyrook::core::numbers {

namespace {

// The text as "[-]digits[.digits]" in ASCII, or absent when it is not of that
// shape. Every decimal digit of every script maps to its value.
std::optional<std::string> ascii_form(std::string_view text, bool allow_point) {
    std::string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    if (text.size() > static_cast<std::size_t>(INT32_MAX)) {
        return std::nullopt;
    }
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t index = 0;
    bool seen_point = false;
    bool seen_digit = false;
    bool first = true;
    while (index < length) {
        UChar32 c = 0;
        // U8_NEXT moves index past the whole sequence, so the loop has no increment of its own.
        // Ill-formed UTF-8 gives a negative value, which refuses the text.
        U8_NEXT(bytes, index, length, c);
        if (c < 0) {
            return std::nullopt;
        }
        if (c >= '0' && c <= '9') {
            // ASCII digits, by far the most common, without the property lookups.
            seen_digit = true;
            out.push_back(static_cast<char>(c));
        } else if (first && (c == '+' || c == '-')) {
            // A plus is accepted but not copied, because std::from_chars takes only a minus. After
            // the first character a sign refuses the text, as in "5-".
            if (c == '-') {
                out.push_back('-');
            }
        } else if (c == '.' && allow_point && !seen_point) {
            seen_point = true;
            out.push_back('.');
        } else if (u_charType(c) == U_DECIMAL_DIGIT_NUMBER) {
            const std::int32_t digit = u_charDigitValue(c);
            if (digit < 0 || digit > 9) {
                return std::nullopt;
            }
            seen_digit = true;
            out.push_back(static_cast<char>('0' + digit));
        } else {
            return std::nullopt;
        }
        first = false;
    }
    // Empty text, a lone sign or a lone point ends here, and so does "-.".
    if (!seen_digit) {
        return std::nullopt;
    }
    return out;
}

} // namespace

std::optional<double> parse_decimal(std::string_view text) {
    const std::optional<std::string> ascii = ascii_form(text, true);
    if (!ascii) {
        return std::nullopt;
    }
    const std::string& s = *ascii;
    double value = 0.0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::fixed);
    if (ec == std::errc::result_out_of_range) {
        // Only a huge integer part can overflow; anything else was too small.
        const bool negative = s.front() == '-';
        // A range error leaves value unchanged, so the digits before the point tell the direction:
        // "1" with 400 zeros after it overflows, while "0." followed by 400 zeros and a 1 becomes
        // 0.0.
        bool overflow = false;
        for (char c : s) {
            if (c == '.') {
                break;
            }
            if (c >= '1' && c <= '9') {
                overflow = true;
                break;
            }
        }
        const double magnitude = overflow ? std::numeric_limits<double>::infinity() : 0.0;
        return negative ? -magnitude : magnitude;
    }
    if (ec != std::errc() || end != s.data() + s.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<long long> parse_whole(std::string_view text) {
    const std::optional<std::string> ascii = ascii_form(text, false);
    if (!ascii) {
        return std::nullopt;
    }
    const std::string& s = *ascii;
    long long value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // "9223372036854775808" is one past the maximum and gives LLONG_MAX.
        return s.front() == '-' ? LLONG_MIN : LLONG_MAX;
    }
    if (ec != std::errc() || end != s.data() + s.size()) {
        return std::nullopt;
    }
    return value;
}

} // namespace tallyrook::core::numbers
