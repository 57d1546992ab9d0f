// The limit on the pixel coordinates the map hands to the drawing engine, and the clamp that
// holds a coordinate inside it: features, labels and whatever else is drawn go through these.
#pragma once

#include <cmath>

namespace lumbra {

// Pixel coordinates beyond this are never handed to the engine as they are: a feature that
// reaches past it (a map zoomed far in) is clipped in floating point first, so that no
// conversion to a 32-bit pixel overflows.
constexpr double kPixelLimit = 1073741824.0;  // 2^30

// A pixel coordinate that is safe to hand on: cut towards zero, held inside the pixel limit
// (such a point lies far outside the window either way); NaN goes to the lower limit.
inline int SafePixel(double v)
{
    if (!(v == v))
        return static_cast<int>(-kPixelLimit);
    if (v > kPixelLimit)
        return static_cast<int>(kPixelLimit);
    if (v < -kPixelLimit)
        return static_cast<int>(-kPixelLimit);
    return static_cast<int>(v);
}

// Whether v lies inside the pixel limit; false for NaN as well.
inline bool InPixelLimit(double v)
{
    return std::fabs(v) <= kPixelLimit;
}

}  // namespace lumbra
