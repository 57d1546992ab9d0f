// The work clock's counters, trackDist (metres travelled) and trackTime (minutes elapsed): whole
// numbers from 0 to INT_MAX. A step that would carry a counter beyond holds it at the end, and a
// stored value below 0 reads as 0.
#pragma once

#include <algorithm>
#include <climits>

inline int ClampWorkCounter(long long value)
{
    return static_cast<int>(std::clamp<long long>(value, 0, INT_MAX));
}

inline int AddToWorkCounter(int counter, long long step)
{
    return ClampWorkCounter(static_cast<long long>(counter) + step);
}
