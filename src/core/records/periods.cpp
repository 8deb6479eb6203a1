#include "records/periods.h"

#include <chrono>

#include "storage/clock.h"
#include "storage/text.h"

namespace tallyrook::core::periods {

namespace {

using time_utils::LocalDate;

// The UTC text of a bound, pulled in to the four-digit years when the zone
// pushes it past them (local midnight of 0001-01-01 east of UTC falls in the
// year 0, the end of 9999-12-31 west of UTC in 10000).
std::string bound_text(long long seconds) {
    constexpr long long FIRST_SECOND_OF_YEAR_ONE = -62135596800LL; // 0001-01-01 00:00:00 UTC
    constexpr long long LAST_SECOND_OF_9999 = 253402300799LL;      // 9999-12-31 23:59:59 UTC
    if (seconds < FIRST_SECOND_OF_YEAR_ONE) {
        return EARLIEST_BOUND;
    }
    if (seconds > LAST_SECOND_OF_9999) {
        return LATEST_BOUND;
    }
    return time_utils::utc_text_of_seconds(seconds).value_or(LATEST_BOUND);
}

int digits_value(std::string_view text) {
    int value = 0;
    for (const char c : text) {
        value = value * 10 + (c - '0');
    }
    return value;
}

std::string unplaceable(std::string_view typed) {
    return "The date " + std::string(typed) + " cannot be placed in this computer's time zone.";
}

} // namespace

bool is_period_key(std::string_view key) {
    for (const PeriodFilter& filter : PERIOD_FILTERS) {
        if (filter.key == key) {
            return true;
        }
    }
    return false;
}

std::string period_label(std::string_view key) {
    for (const PeriodFilter& filter : PERIOD_FILTERS) {
        if (filter.key == key) {
            return std::string(filter.label);
        }
    }
    return std::string(key);
}

std::optional<std::string> since_utc(std::string_view key) {
    if (key == "all") {
        return std::nullopt;
    }
    if (key == "today") {
        // Local midnight, not the UTC date: at UTC+6 today starts at 18:00 UTC
        // of the day before, and sales after local midnight belong to it.
        return time_utils::local_midnight_utc();
    }
    int days = 0;
    if (key == "week") {
        days = 7;
    } else if (key == "month") {
        days = 30;
    } else if (key == "year") {
        days = 365;
    }
    return time_utils::utc_text(clock::now() - std::chrono::hours(24 * days));
}

std::optional<Period> resolve(std::string_view key) {
    if (key == "custom" || !is_period_key(key)) {
        return std::nullopt;
    }
    return Period{std::string(key), period_label(key), since_utc(key), std::nullopt};
}

std::optional<LocalDate> parse_date(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return std::nullopt;
    }
    for (const std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
    }
    const LocalDate date{digits_value(text.substr(0, 4)), digits_value(text.substr(5, 2)),
                         digits_value(text.substr(8, 2))};
    if (!time_utils::is_valid_date(date)) {
        return std::nullopt;
    }
    return date;
}

CustomResult resolve_custom(std::string_view from_text, std::string_view to_text) {
    const std::string from_typed = text::trim(from_text);
    const std::string to_typed = text::trim(to_text);
    const std::optional<LocalDate> from = parse_date(from_typed);
    if (!from) {
        return {std::nullopt, INVALID_START};
    }
    const std::optional<LocalDate> to = parse_date(to_typed);
    if (!to) {
        return {std::nullopt, INVALID_END};
    }
    // Fixed-width digits: the texts sort as the dates do.
    if (from_typed > to_typed) {
        return {std::nullopt, START_AFTER_END};
    }
    const std::optional<long long> start = time_utils::local_day_start(*from);
    if (!start) {
        return {std::nullopt, unplaceable(from_typed)};
    }
    // The last second of the end day is the one before the next day begins:
    // 23:59:59 local time, and on a day that repeats its last hour, the later one.
    const std::optional<long long> after_end = time_utils::local_day_start(time_utils::next_day(*to));
    if (!after_end) {
        return {std::nullopt, unplaceable(to_typed)};
    }
    Period period;
    period.key = "custom";
    period.label = "Custom: " + from_typed + " to " + to_typed;
    period.since = bound_text(*start);
    period.until = bound_text(*after_end - 1);
    return {std::move(period), std::nullopt};
}

} // namespace tallyrook::core::periods
