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

} // namespace tallyrook::core::currency
