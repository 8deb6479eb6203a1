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

std::optional<long> local_date_key(std::time_t moment) {
    std::tm local{};
    if (!to_local(moment, local)) {
        return std::nullopt;
    }
    return date_key(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

// The first second whose local date is the given day. mktime finds local
// 00:00:00, but on a day whose midnight falls in a daylight-saving gap that
// time does not exist, and on a day whose midnight repeats mktime may pick the
// later one; either way a search for the first second of the day is exact.
std::optional<std::time_t> local_day_start(const LocalDate& day) {
    std::tm wanted{};
    wanted.tm_year = day.year - 1900;
    wanted.tm_mon = day.month - 1;
    wanted.tm_mday = day.day;
    wanted.tm_isdst = -1;
    tzset();
    std::time_t guess = mktime(&wanted);
    if (guess == static_cast<std::time_t>(-1)) {
        return std::nullopt;
    }
    const long key = date_key(day.year, day.month, day.day);
    auto at_or_after_day = [key](std::time_t moment) {
        std::optional<long> local = local_date_key(moment);
        return local && *local >= key;
    };
    if (at_or_after_day(guess) && !at_or_after_day(guess - 1)) {
        return guess;
    }
    constexpr std::time_t SPAN = 2 * 24 * 60 * 60;
    std::time_t before = guess - SPAN;
    std::time_t after = guess + SPAN;
    if (at_or_after_day(before) || !at_or_after_day(after)) {
        return guess;
    }
    while (after - before > 1) {
        std::time_t middle = before + (after - before) / 2;
        if (at_or_after_day(middle)) {
            after = middle;
        } else {
            before = middle;
        }
    }
    return after;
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

std::string local_midnight_utc(std::optional<LocalDate> day) {
    LocalDate wanted = day.value_or(today());
    if (std::optional<std::time_t> start = local_day_start(wanted)) {
        return utc_text(std::chrono::system_clock::from_time_t(*start));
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
