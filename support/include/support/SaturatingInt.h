// A double as an int where the int range may be too small for it: pixel coordinates of points
// far outside a window, settings stored as whole numbers.
#pragma once

#include <climits>

// The double cut toward zero to an int; beyond the int range the nearest end of it, NaN 0.
inline int SaturatingInt(double v)
{
    if (!(v == v))
        return 0;
    if (v >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (v <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(v);
}
