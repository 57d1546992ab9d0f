// The zone within a distance of the segments of a line or of a polygon's rings: the union of
// the capsules round the segments (a capsule is the segment with half circles of 12 steps of 15
// degrees at both ends, counter-clockwise from the left side of the segment's first end).
//
// Two constructions: closed curves whose area of positive winding number is the zone (one pass
// of the union by winding number), and, where that union cannot vouch for its result, offset
// curves of runs of segments united by the even-odd clipper.
#pragma once

#include "Feature.h"
#include "clipper/ClipPolygons.h"

namespace geo {

// The angle in radians of k steps of 15 degrees, as the capsules compute it.
inline double ZoneStep(int k)
{
    return k * 15 * 0.017453292519943295;
}

// The number of segments of all parts of ft (repeated vertices included).
int SegmentCount(const CFeature* ft);

// The closed curves (last point repeating the first) whose winding number at a point counts the
// pieces of the zone within r of the segments of ft that cover it: segments' rectangles, round
// joins (the outline of both neighbouring capsules' circles), end half circles and the circles
// round vertices next to a segment much shorter than r. Their area of positive winding number is
// the union of the capsules. A feature with a single segment gives its capsule as built. Appends
// the curves to curves.points and curves.partCounts (holes untouched); false when a coordinate
// is not finite.
bool AddZoneCurves(const CFeature* ft, double r, ClipResult& curves);

// The contours whose area of positive winding number is the buffer of ft at the distance, simple
// being ft simplified (by at most a tenth of the distance, or ft itself): for a line the zone's
// curves round simple; for a polygon whose simplified rings lie apart, one loop per simplified
// ring, turned with the inside on its left: the loop outside it (grown) or the one inside it,
// reversed (shrunk); for any other polygon its even-odd interior (outer rings counter-clockwise,
// holes clockwise, winding number 1 inside) and the zone's curves, reversed for a negative
// distance (inside less cover: the polygon less the zone). False, with the contours empty, when a
// coordinate is not finite, memory runs out or the polygon's rings cannot be normalised. No
// contour when simple has no segment.
bool BufferContours(const CFeature* ft, const CFeature* simple, double distance,
                    ClipResult& contours);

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
