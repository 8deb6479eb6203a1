#include "storage/time_utils.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "storage/text.h"

namespace tallyrook::core::time_utils {

namespace {

using std::chrono::floor;
using std::chrono::seconds;

// Shown when a stored value is of no known form: enough for "YYYY-MM-DD HH:MM".
constexpr size_t RAW_PREFIX_CHARS = 16;
constexpr size_t DATE_CHARS = 10;

std::time_t to_seconds(clock::TimePoint moment) {
    return static_cast<std::time_t>(floor<seconds>(moment.time_since_epoch()).count());
}

// The zone can change while the process runs (tests, or a user changing it);
// glibc's localtime_r only reads TZ once unless asked again.
bool to_local(std::time_t moment, std::tm& out) {
    tzset();
    return localtime_r(&moment, &out) != nullptr;
}

bool read_digits(std::string_view text, size_t pos, size_t count, int& out) {
    int value = 0;
    for (size_t i = pos; i < pos + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        value = value * 10 + (text[i] - '0');
    }
    out = value;
    return true;
}

long date_key(int year, int month, int day) {
    return static_cast<long>(year) * 10000 + month * 100 + day;
}

// The calendar date of a moment as the local zone sees it, as a sortable key.
std::optional<long> local_date_key(long long moment) {
    std::tm local{};
    const auto when = static_cast<std::time_t>(moment);
    if (localtime_r(&when, &local) == nullptr) {
        return std::nullopt;
    }
    return date_key(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

std::chrono::sys_days days_of(const LocalDate& day) {
    return std::chrono::sys_days(std::chrono::year_month_day(std::chrono::year(day.year),
                                                             std::chrono::month(static_cast<unsigned>(day.month)),
                                                             std::chrono::day(static_cast<unsigned>(day.day))));
}

} // namespace

LocalDate today() {
    clock::TimePoint now = clock::now();
    std::tm local{};
    if (!to_local(to_seconds(now), local)) {
        // Only a clock beyond the years the C library converts gets here.
        auto day = std::chrono::year_month_day(floor<std::chrono::days>(now));
        return {static_cast<int>(day.year()), static_cast<int>(static_cast<unsigned>(day.month())),
                static_cast<int>(static_cast<unsigned>(day.day()))};
    }
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

std::string utc_text(clock::TimePoint moment) {
    std::time_t secs = to_seconds(moment);
    std::tm utc{};
    if (gmtime_r(&secs, &utc) == nullptr) {
        return {};
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return buffer;
}

std::string now_utc_text() {
    return utc_text(clock::now());
}

std::string local_compact_date(clock::TimePoint moment) {
    std::tm local{};
    if (!to_local(to_seconds(moment), local)) {
        return {};
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return buffer;
}

std::string local_compact_datetime(clock::TimePoint moment) {
    std::tm local{};
    if (!to_local(to_seconds(moment), local)) {
        return {};
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02d_%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return buffer;
}

std::optional<std::string> utc_text_of_seconds(long long seconds) {
    // 10,000 years either side of 1970 keep every step below in range.
    constexpr long long SPAN = 10000LL * 366 * 86400;
    if (seconds < -SPAN || seconds > SPAN) {
        return std::nullopt;
    }
    const std::chrono::sys_seconds moment{std::chrono::seconds(seconds)};
    const auto day = floor<std::chrono::days>(moment);
    const std::chrono::year_month_day date(day);
    const std::chrono::hh_mm_ss time(moment - day);
    const int year = static_cast<int>(date.year());
    if (year < 0 || year > 9999) {
        return std::nullopt;
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u %02d:%02d:%02d", year, static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                  static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()));
    return std::string(buffer);
}

bool is_valid_date(const LocalDate& day) {
    return day.year >= 1 && day.year <= 9999 && day.month >= 1 && day.month <= 12 && day.day >= 1 && day.day <= 31 &&
           std::chrono::year_month_day(std::chrono::year(day.year), std::chrono::month(static_cast<unsigned>(day.month)),
                                       std::chrono::day(static_cast<unsigned>(day.day)))
               .ok();
}

LocalDate next_day(const LocalDate& day) {
    const std::chrono::year_month_day next(days_of(day) + std::chrono::days(1));
    return {static_cast<int>(next.year()), static_cast<int>(static_cast<unsigned>(next.month())),
            static_cast<int>(static_cast<unsigned>(next.day()))};
}

// No mktime: it answers -1 both for failure and for one real second, guesses
// at a midnight that a daylight-saving change skips or repeats, and is bounded
// by the years the C library supports. A search over localtime_r finds the
// first second of the day exactly, with all arithmetic in 64-bit seconds.
std::optional<long long> local_day_start(const LocalDate& day) {
    if (day.year < 0 || day.year > 10000 || day.month < 1 || day.month > 12 || day.day < 1 || day.day > 31) {
        return std::nullopt;
    }
    tzset(); // the zone may have changed since the last conversion (see to_local)
    const long key = date_key(day.year, day.month, day.day);
    auto at_or_after_day = [key](long long moment) -> std::optional<bool> {
        const std::optional<long> local = local_date_key(moment);
        if (!local) {
            return std::nullopt;
        }
        return *local >= key;
    };
    // The same wall-clock time in UTC is within a day of local midnight in any
    // zone (offsets stay within -12 and +14 hours), so two days either side
    // bracket it.
    constexpr long long TWO_DAYS = 2LL * 24 * 60 * 60;
    const long long naive = static_cast<long long>(days_of(day).time_since_epoch().count()) * 86400;
    long long before = naive - TWO_DAYS;
    long long after = naive + TWO_DAYS;
    const std::optional<bool> low = at_or_after_day(before);
    const std::optional<bool> high = at_or_after_day(after);
    if (!low || !high || *low || !*high) {
        return std::nullopt;
    }
    while (after - before > 1) {
        const long long middle = before + (after - before) / 2;
        const std::optional<bool> reached = at_or_after_day(middle);
        if (!reached) {
            return std::nullopt;
        }
        if (*reached) {
            after = middle;
        } else {
            before = middle;
        }
    }
    return after;
}

std::string local_midnight_utc(std::optional<LocalDate> day) {
    LocalDate wanted = day.value_or(today());
    if (std::optional<long long> start = local_day_start(wanted)) {
        if (std::optional<std::string> text = utc_text_of_seconds(*start)) {
            return *text;
        }
    }
    // Outside what the C library can convert; the UTC midnight is the nearest sane bound.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d 00:00:00", wanted.year, wanted.month, wanted.day);
    return buffer;
}

std::optional<clock::TimePoint> parse_utc(std::string_view ts) {
    // "YYYY-MM-DD HH:MM", optionally ":SS", then optionally "." and 1-6 digits.
    constexpr size_t MINUTES_LENGTH = 16;
    constexpr size_t SECONDS_LENGTH = 19;
    constexpr size_t MAX_FRACTION_DIGITS = 6;
    if (ts.size() != MINUTES_LENGTH && ts.size() != SECONDS_LENGTH &&
        (ts.size() < SECONDS_LENGTH + 2 || ts.size() > SECONDS_LENGTH + 1 + MAX_FRACTION_DIGITS)) {
        return std::nullopt;
    }
    if (ts[4] != '-' || ts[7] != '-' || ts[10] != ' ' || ts[13] != ':') {
        return std::nullopt;
    }
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    if (!read_digits(ts, 0, 4, year) || !read_digits(ts, 5, 2, month) || !read_digits(ts, 8, 2, day) ||
        !read_digits(ts, 11, 2, hour) || !read_digits(ts, 14, 2, minute)) {
        return std::nullopt;
    }
    long long micros = 0;
    if (ts.size() >= SECONDS_LENGTH) {
        if (ts[16] != ':' || !read_digits(ts, 17, 2, second)) {
            return std::nullopt;
        }
    }
    if (ts.size() > SECONDS_LENGTH) {
        size_t digits = ts.size() - SECONDS_LENGTH - 1;
        int fraction = 0;
        if (ts[SECONDS_LENGTH] != '.' || !read_digits(ts, SECONDS_LENGTH + 1, digits, fraction)) {
            return std::nullopt;
        }
        micros = fraction;
        for (size_t i = digits; i < MAX_FRACTION_DIGITS; ++i) {
            micros *= 10;
        }
    }

    std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                     std::chrono::day(static_cast<unsigned>(day))};
    if (year < 1 || !date.ok() || hour > 23 || minute > 59 || second > 59) {
        return std::nullopt;
    }
    // The clock counts nanoseconds, which covers only about 1678 to 2262;
    // a year outside that is not a real timestamp of this shop.
    long long total = std::chrono::sys_seconds(std::chrono::sys_days(date)).time_since_epoch().count() + hour * 3600LL +
                      minute * 60LL + second;
    constexpr long long LATEST = floor<seconds>(clock::TimePoint::max().time_since_epoch()).count() - 1;
    constexpr long long EARLIEST = floor<seconds>(clock::TimePoint::min().time_since_epoch()).count() + 1;
    if (total < EARLIEST || total > LATEST) {
        return std::nullopt;
    }
    return clock::TimePoint(seconds(total)) + std::chrono::microseconds(micros);
}

std::string format_local_datetime(std::string_view ts) {
    if (ts.empty()) {
        return "-";
    }
    std::optional<clock::TimePoint> moment = parse_utc(text::trim(ts));
    std::tm local{};
    if (!moment || !to_local(to_seconds(*moment), local)) {
        return text::first_code_points(ts, RAW_PREFIX_CHARS);
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min);
    return buffer;
}

std::string format_local_datetime(const std::optional<std::string>& ts) {
    return ts ? format_local_datetime(std::string_view(*ts)) : "-";
}

std::string format_local_date(std::string_view ts) {
    std::string shown = format_local_datetime(ts);
    return shown == "-" ? shown : text::first_code_points(shown, DATE_CHARS);
}

std::string format_local_date(const std::optional<std::string>& ts) {
    return ts ? format_local_date(std::string_view(*ts)) : "-";
}

} // namespace tallyrook::core::time_utils
