#pragma once

#include <optional>
#include <string_view>

// Numbers typed by people or read from spreadsheets. Digits of any script count
// by their value (Bengali ১২৩ is 123), so a price typed on a Bengali keyboard
// reads the same as one typed in ASCII. Exponents and words such as "inf" or
// "nan" are never numbers here: a shop never means them.
namespace tallyrook::core::numbers {

// A decimal number: an optional "+" or "-", then digits with at most one
// decimal point and digits on at least one side of it ("5", "-0.5", ".5",
// "5."). No spaces, no thousands separators, no exponent. The value is the
// double nearest to the decimal text ("24.99" gives the same double as the
// literal 24.99); a magnitude beyond the double range gives an infinity.
std::optional<double> parse_decimal(std::string_view text);

// A whole number: an optional "+" or "-", then digits. A value beyond the range
// of long long saturates at its limit, so range checks still see it as too
// large rather than as not a number.
std::optional<long long> parse_whole(std::string_view text);

} // namespace tallyrook::core::numbers
