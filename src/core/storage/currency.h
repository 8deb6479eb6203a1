#pragma once

#include <optional>
#include <string>

// Price and quantity limits and the money formatter.
namespace tallyrook::core::currency {

inline constexpr double MAX_PRICE = 10000000.0;
inline constexpr long long MAX_QUANTITY = 999999;
inline constexpr const char* DEFAULT_CURRENCY_SYMBOL = "\u09F3";

// The live currency symbol placed before every amount.
std::string currency_symbol();
void set_currency_symbol(std::string symbol);

// Symbol, then the amount with thousands commas and two decimals, rounded from
// the binary value as stored (2.675 gives 2.67, 0.125 gives 0.12). Absent gives "-".
std::string format_price(std::optional<double> amount);

// Whole number with thousands commas: 1234567 gives "1,234,567".
std::string format_thousands(long long value);

// An amount rounded to cents the way format_price shows it: two decimals of
// the binary value as stored, an exact half to the even cent (2.675 gives
// 2.67, 0.125 gives 0.12). Never a negative zero; NaN and infinities come back
// as they are.
double round_cents(double value);

// The same rounding as plain text with a decimal point whatever the locale:
// 1234.5 gives "1234.50" (log lines, messages, number cells of exports).
std::string two_decimals(double value);

// A stored price as a form shows it for editing: the shortest decimal text
// that reads back as the same number, a whole value keeping one decimal
// ("10.0", "24.99"), never an exponent. Absent gives the empty text.
std::string price_text(std::optional<double> price);

} // namespace tallyrook::core::currency
