#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "storage/clock.h"

// Conversion between the UTC timestamp texts the database stores
// ("YYYY-MM-DD HH:MM:SS") and the shop's local calendar (the process's zone, TZ).
namespace tallyrook::core::time_utils {

struct LocalDate {
    int year;
    int month; // 1..12
    int day;   // 1..31
    bool operator==(const LocalDate&) const = default;
};

// The local calendar date of the clock's now.
LocalDate today();

// UTC text of a moment: "YYYY-MM-DD HH:MM:SS".
std::string utc_text(clock::TimePoint moment);

// The same for a moment counted in whole seconds since 1970 UTC. The clock's
// time points count nanoseconds and end in 2262; calendar work on typed dates
// (years 1 to 9999) uses seconds. Years 0 to 9999 only: absent otherwise.
std::optional<std::string> utc_text_of_seconds(long long seconds);

// Whether the date exists in the Gregorian calendar, in the years 1 to 9999.
bool is_valid_date(const LocalDate& day);

// The calendar day after `day`.
LocalDate next_day(const LocalDate& day);

// The first second, counted from 1970 UTC, whose local date is `day`: local
// midnight, or the end of a daylight-saving gap that swallowed it. Absent
// when the C library cannot convert moments around that day.
std::optional<long long> local_day_start(const LocalDate& day);

// UTC text of the clock's now.
std::string now_utc_text();

// Local "YYYYMMDD" of a moment (invoice numbers), and local "YYYYMMDD_HHMMSS" (backup names).
std::string local_compact_date(clock::TimePoint moment);
std::string local_compact_datetime(clock::TimePoint moment);

// UTC text of the local midnight beginning `day` (default: today).
std::string local_midnight_utc(std::optional<LocalDate> day = std::nullopt);

// Stored UTC timestamp shown as local "YYYY-MM-DD HH:MM"; "-" for absent or empty;
// a text of no known form gives its first 16 characters unconverted.
std::string format_local_datetime(const std::optional<std::string>& ts);
std::string format_local_datetime(std::string_view ts);
// Both overloads above accept a std::string or a literal; these pick one.
inline std::string format_local_datetime(const std::string& ts) {
    return format_local_datetime(std::string_view(ts));
}
inline std::string format_local_datetime(const char* ts) {
    return ts ? format_local_datetime(std::string_view(ts)) : std::string("-");
}

// Only the local date "YYYY-MM-DD" ("-" stays "-").
std::string format_local_date(const std::optional<std::string>& ts);
std::string format_local_date(std::string_view ts);
inline std::string format_local_date(const std::string& ts) {
    return format_local_date(std::string_view(ts));
}
inline std::string format_local_date(const char* ts) {
    return ts ? format_local_date(std::string_view(ts)) : std::string("-");
}

// Parses a stored UTC text in one of the accepted forms
// ("YYYY-MM-DD HH:MM:SS.ffffff", "YYYY-MM-DD HH:MM:SS", "YYYY-MM-DD HH:MM").
std::optional<clock::TimePoint> parse_utc(std::string_view ts);

} // namespace tallyrook::core::time_utils
