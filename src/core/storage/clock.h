#pragma once

#include <chrono>
#include <optional>

// Every "now" of the core comes from here (timestamps, invoice dates, periods,
// backup names), so tests can fix the moment. The local zone is the process's
// (TZ decides it).
namespace tallyrook::core::clock {

using TimePoint = std::chrono::system_clock::time_point;

TimePoint now();

// Fixes now() at `moment` until cleared (absent).
void set_fixed(std::optional<TimePoint> moment);

// A fixed moment restored to the real clock when the guard leaves its scope.
class FixedClock {
public:
    explicit FixedClock(TimePoint moment) { set_fixed(moment); }
    ~FixedClock() { set_fixed(std::nullopt); }
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;
};

} // namespace tallyrook::core::clock
