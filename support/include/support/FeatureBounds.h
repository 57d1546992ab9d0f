// A feature record's bounding box, the one rule every library uses for it.
#pragma once

#include "Feature.h"

// Sets feature->bbox to the box of its vertices over all parts, in extent order (min x, max y,
// max x, min y). A record without vertices gets the null box (all zero), which callers read as
// "no box" (CGeoRect::IsNull) and leave out of extents and selection bounds.
void ComputeFeatureBounds(CFeature* feature);

// The box of vertices added one at a time, for code that sees each vertex once anyway (copying or
// transforming them) and so spares a second pass. The same comparisons, in the same order, as
// ComputeFeatureBounds: the boxes agree to the bit.
struct BoundsAccumulator {
    bool any = false;
    double minX = 0, maxX = 0, minY = 0, maxY = 0;

    void Add(double x, double y)
    {
        if (!any) {
            any = true;
            minX = maxX = x;
            minY = maxY = y;
            return;
        }
        if (x < minX)
            minX = x;
        if (x > maxX)
            maxX = x;
        if (y < minY)
            minY = y;
        if (y > maxY)
            maxY = y;
    }
    // The box in extent order; the null box when nothing was added.
    CGeoRect Box() const
    {
        CGeoRect box;
        if (any)
            box.Set(minX, minY, maxX, maxY);
        return box;
    }
};
