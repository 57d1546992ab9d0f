/*
 * Gives the local date and time split into fields, unless a replacement clock has been set, and
 * monotonic time in milliseconds or seconds. The replacement lives in one process-wide slot
 * guarded by a mutex, so it may be set and read on different threads. Setting an empty function
 * brings back the system clock.
 */
#include "platform/clock.h"

#include <chrono>
#include <ctime>
#include <mutex>

namespace {
std::mutex g_mutex;
std::function<LocalDateTime()>& overrideSlot()
{
    static auto* f = new std::function<LocalDateTime()>;
    return *f;
}
}  // namespace

LocalDateTime GetLocalDateTime()
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (overrideSlot())
            return overrideSlot()();
    }
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    // Milliseconds are the remainder of the epoch count over 1000, e.g. 1700000000123 gives 123.
    auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm tm{};
    localtime_r(&t, &tm);
    // tm counts years from 1900 and months from 0, hence the additions; the weekday keeps 0 for
    // Sunday.
    return LocalDateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,           tm.tm_hour,
                         tm.tm_min,         tm.tm_sec,     static_cast<int>(ms), tm.tm_wday};
}

void SetLocalClockOverride(std::function<LocalDateTime()> clock)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    overrideSlot() = std::move(clock);
}

uint64_t MonotonicMilliseconds()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

double MonotonicSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
