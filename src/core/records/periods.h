#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "storage/time_utils.h"

// The report periods every front end offers: their keys, labels and the UTC
// bounds their figures are counted between. A fixed period starts at a
// moment counted back from now ("today" at local midnight); a custom period
// runs from local midnight of its first day to the last second of its last
// day. Bounds are UTC timestamp texts, compared as text with stored columns.
namespace tallyrook::core::periods {

// Period keys with their labels, in the order pages offer them.
struct PeriodFilter {
    std::string_view key;
    std::string_view label;
};
inline constexpr PeriodFilter PERIOD_FILTERS[] = {
    {"today", "Today"}, {"week", "This Week"}, {"month", "This Month"},
    {"year", "This Year"}, {"all", "All Time"}, {"custom", "Custom"},
};

inline constexpr const char* INVALID_START = "Invalid start date. Use YYYY-MM-DD.";
inline constexpr const char* INVALID_END = "Invalid end date. Use YYYY-MM-DD.";
inline constexpr const char* START_AFTER_END = "Start date must be on or before end date.";
inline constexpr const char* CUSTOM_WITHOUT_RANGE = "Custom (no range set)";

// Stored timestamps have four-digit years; a bound beyond them is pulled in
// to these, which every stored value lies between.
inline constexpr const char* EARLIEST_BOUND = "0001-01-01 00:00:00";
inline constexpr const char* LATEST_BOUND = "9999-12-31 23:59:59";

bool is_period_key(std::string_view key);

// "This Week" for "week"; an unknown key is its own label.
std::string period_label(std::string_view key);

// Lower bound of a fixed period: local midnight of today for "today"; now
// minus 7, 30 or 365 days for "week", "month", "year"; absent for "all"; now
// itself for any other key ("custom" included: a window nothing falls in yet).
std::optional<std::string> since_utc(std::string_view key);

struct Period {
    std::string key;
    std::string label;                // "This Month", "Custom: 2026-01-01 to 2026-01-31"
    std::optional<std::string> since; // inclusive lower bound; absent: no bound
    std::optional<std::string> until; // inclusive upper bound; absent: no bound
};

// A fixed period by its key; absent for "custom" and for an unknown key.
std::optional<Period> resolve(std::string_view key);

// A date typed as "YYYY-MM-DD" (four, two and two digits) that exists in the
// calendar, years 0001 to 9999; absent otherwise.
std::optional<time_utils::LocalDate> parse_date(std::string_view text);

// A custom period from the two typed dates (each trimmed first), or the
// message for the user: INVALID_START, INVALID_END, START_AFTER_END, or, for
// a day the computer's zone cannot place, a message naming that date. The
// label is "Custom: {from} to {to}" with the dates as typed.
using CustomResult = std::pair<std::optional<Period>, std::optional<std::string>>;
CustomResult resolve_custom(std::string_view from_text, std::string_view to_text);

} // namespace tallyrook::core::periods
