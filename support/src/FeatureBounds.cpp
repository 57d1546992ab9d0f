#include "support/FeatureBounds.h"

void ComputeFeatureBounds(CFeature* feature)
{
    if (!feature)
        return;
    if (feature->pointCount <= 0 || !feature->points) {
        feature->bbox = CGeoRect();
        return;
    }
    double minX = feature->points[0].x, maxX = minX;
    double minY = feature->points[0].y, maxY = minY;
    for (int i = 1; i < feature->pointCount; ++i) {
        const CGeoPoint& p = feature->points[i];
        if (p.x < minX)
            minX = p.x;
        if (p.x > maxX)
            maxX = p.x;
        if (p.y < minY)
            minY = p.y;
        if (p.y > maxY)
            maxY = p.y;
    }
    feature->bbox.Set(minX, minY, maxX, maxY);
}
