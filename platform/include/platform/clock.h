// Clocks. Tests may set the local clock to fixed moments (midnight, dates).
#pragma once

#include <cstdint>
#include <functional>

#include "platform/export.h"

struct LocalDateTime {
    int year, month, day;      // month 1-12
    int hour, minute, second;  // 0-23, 0-59, 0-59
    int millisecond;           // 0-999
    int dayOfWeek;             // 0 Sunday
};

TV_EXPORT LocalDateTime GetLocalDateTime();
// Installs a replacement for the local clock (empty restores the system clock).
TV_EXPORT void SetLocalClockOverride(std::function<LocalDateTime()> clock);
// Milliseconds of a steady clock; never goes back.
TV_EXPORT uint64_t MonotonicMilliseconds();
TV_EXPORT double MonotonicSeconds();
