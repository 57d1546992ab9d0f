/*
 * Recomputes a feature's bounding box by accumulating every point's x and y, or resets it when no
 * points exist.
 */
#include "support/FeatureBounds.h"

void ComputeFeatureBounds(CFeature* feature)
{
    if (!feature)
        return;
    if (feature->pointCount <= 0 || !feature->points) {
        // A non-positive count or null point array leaves a default rectangle, never a stale box.
        feature->bbox = CGeoRect();
        return;
    }
    BoundsAccumulator box;
    for (int i = 0; i < feature->pointCount; ++i)
        box.Add(feature->points[i].x, feature->points[i].y);
    feature->bbox = box.Box();
}
