#include "storage/clock.h"

#include <atomic>
#include <limits>

namespace tallyrook::core::clock {

namespace {
// Ticks since the epoch; INT64_MIN stands for "not fixed" so reads need no lock.
std::atomic<long long> g_fixed{std::numeric_limits<long long>::min()};
} // namespace

TimePoint now() {
    long long fixed = g_fixed.load(std::memory_order_acquire);
    if (fixed != std::numeric_limits<long long>::min()) {
        return TimePoint(TimePoint::duration(fixed));
    }
    return std::chrono::system_clock::now();
}

void set_fixed(std::optional<TimePoint> moment) {
    g_fixed.store(moment ? moment->time_since_epoch().count() : std::numeric_limits<long long>::min(),
                  std::memory_order_release);
}

} // namespace tallyrook::core::clock
