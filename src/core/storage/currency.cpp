#include "storage/currency.h"

#include <charconv>
#include <cmath>
#include <mutex>
#include <string>
#include <utility>

namespace tallyrook::core::currency {

namespace {

// Room for the largest double in fixed notation: 309 whole digits, the point and decimals.
constexpr std::size_t FIXED_BUFFER = 400;

// Written by start-up and the Settings page, read by every formatter; a lock
// keeps a reader on another thread from seeing a half-written string. Built on
// first use so a formatter running during static initialisation still finds it.
struct LiveSymbol {
    std::mutex mutex;
    std::string symbol = DEFAULT_CURRENCY_SYMBOL;
};

LiveSymbol& live_symbol() {
    static LiveSymbol instance;
    return instance;
}

// Inserts a comma between groups of three in a run of digits.
std::string group_digits(const std::string& digits) {
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && (digits.size() - i) % 3 == 0) {
            out += ',';
        }
        out += digits[i];
    }
    return out;
}

} // namespace

std::string currency_symbol() {
    LiveSymbol& live = live_symbol();
    std::lock_guard lock(live.mutex);
    return live.symbol;
}

void set_currency_symbol(std::string symbol) {
    LiveSymbol& live = live_symbol();
    std::lock_guard lock(live.mutex);
    live.symbol = std::move(symbol);
}

std::string format_price(std::optional<double> amount) {
    // NaN carries no amount at all, so it reads like an absent one. Infinity
    // cannot come from a validated price but may from a broken division; it is
    // shown as the symbol and an infinity sign rather than a wall of digits.
    if (!amount || std::isnan(*amount)) {
        return "-";
    }
    double value = *amount;
    if (std::isinf(value)) {
        return currency_symbol() + (value < 0 ? "-\u221E" : "\u221E");
    }

    // Exact binary value, ties to even: 2.675 is stored just below the half and
    // shows 2.67. to_chars rather than printf, because the window toolkit sets
    // the user's locale and printf would then write a decimal comma.
    char buffer[FIXED_BUFFER];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    if (error != std::errc()) {
        return "-";
    }
    std::string text(buffer, end);

    bool negative = !text.empty() && text.front() == '-';
    if (negative) {
        text.erase(0, 1);
    }
    size_t point = text.find('.');
    std::string whole = text.substr(0, point);
    std::string fraction = point == std::string::npos ? "00" : text.substr(point + 1);
    // A tiny negative amount (or -0.0 from arithmetic) rounds to zero; a signed
    // zero would only puzzle the reader.
    if (negative && whole.find_first_not_of('0') == std::string::npos &&
        fraction.find_first_not_of('0') == std::string::npos) {
        negative = false;
    }
    return currency_symbol() + (negative ? "-" : "") + group_digits(whole) + "." + fraction;
}

std::string format_thousands(long long value) {
    // Through unsigned so the most negative value has a magnitude too.
    unsigned long long magnitude =
        value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    return (value < 0 ? "-" : "") + group_digits(std::to_string(magnitude));
}

double round_cents(double value) {
    if (!std::isfinite(value)) {
        return value;
    }
    // Most amounts are whole cents already. When the value in cents lies this
    // close to a whole number r, far from any half, the shown amount is r
    // cents, and r / 100 (r exact below 2^53, the division correctly rounded)
    // is the very double that reading the shown amount back gives; a large
    // import spends most of its number work here without this.
    const double cents = value * 100.0;
    if (std::abs(cents) < 1e15) {
        const double whole = std::nearbyint(cents);
        if (std::abs(cents - whole) < 1e-6) {
            return whole / 100.0 + 0.0;
        }
    }
    char buffer[FIXED_BUFFER];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    if (error != std::errc()) {
        return value;
    }
    double rounded = value;
    std::from_chars(buffer, end, rounded);
    return rounded + 0.0; // -0.004 rounds to -0.00; the sum makes it a plain zero
}

std::string two_decimals(double value) {
    char buffer[FIXED_BUFFER];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    return error == std::errc() ? std::string(buffer, end) : std::string();
}

std::string price_text(std::optional<double> price) {
    if (!price || !std::isfinite(*price)) {
        return {};
    }
    char buffer[FIXED_BUFFER];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, *price, std::chars_format::fixed);
    if (error != std::errc()) {
        return {};
    }
    std::string text(buffer, end);
    if (text.find('.') == std::string::npos) {
        text += ".0";
    }
    return text;
}

} // namespace tallyrook::core::currency
