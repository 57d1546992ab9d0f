// The zone within a distance of the segments of a line or of a polygon's rings: the union of
// the capsules round the segments (a capsule is the segment with half circles of 12 steps of 15
// degrees at both ends, counter-clockwise from the left side of the segment's first end).
#pragma once

#include "Feature.h"
#include "clipper/ClipPolygons.h"

namespace geo {

// The 27 vertices (the last repeating the first) of the capsule round the segment p-q.
void CapsuleRing(const CGeoPoint& p, const CGeoPoint& q, double r, CGeoPoint ring[27]);

// The zone within r of the segments of every part of ft, as the clipper writes polygons (outer
// rings clockwise, holes counter-clockwise, closed rings, one hole flag per ring). A feature
// with a single segment gives its capsule as built. Consecutive segments are walked in runs:
// out along the right side and back along the left with round joins on the outer side of each
// turn and the two sides' lines cut where they meet on the inner side; the runs' curves (each
// checked to be simple, else cut further) are united in one or two passes. The round joins'
// vertices lie at the capsules' 15-degree steps but only one capsule's, so the covered area
// differs from the union of the capsules by a few parts in ten thousand of the zone's area.
// Returns false with an empty zone when memory runs out or the clipper refuses the input
// (coordinates that are not finite); true with an empty zone when ft has no segment.
bool SegmentZone(const CFeature* ft, double r, ClipResult& zone);

}  // namespace geo
