// Polygon clipper: intersection, difference, exclusive-or and union of two polygons.
//
// The engine is a scan-beam sweep (Vatti): the edges of both polygons are cut into monotone
// bounds that start at local minima, a sweep visits every distinct vertex y from bottom to top,
// and at each scanbeam boundary and each edge crossing a four-quadrant classification decides
// where result vertices arise and how the partial result contours grow, start and join.
//
// Inside/outside is the even-odd rule over all contours of one polygon: contours need no
// orientation and no hole marking, and may be given closed (first point repeated) or open.
// Every result ring is written closed (its first point repeated at its end); outer rings run
// clockwise, holes counter-clockwise, and each ring carries a hole flag.
//
// The routine keeps no state between calls and never writes into its inputs, so any number of
// threads may clip the same polygons at once. Memory exhaustion and malformed input (negative
// part counts, counts that overrun the point array, non-finite coordinates, an unknown
// operation) make it return false with an empty result; memory exhaustion is also logged.
#pragma once

#include <vector>

#include "GeoRect.h"  // CGeoPoint

enum ClipOperation {
    CLIP_DIFFERENCE = 0,    // subject minus clip
    CLIP_INTERSECTION = 1,  // area inside both
    CLIP_XOR = 2,           // area inside exactly one
    CLIP_UNION = 3          // area inside either
};

// One polygon as the clipper reads it: partCount contours, contour i made of the next
// partCounts[i] points of points. pointCount, when not negative, is the length of the point
// array; the part counts must then not add up to more than it.
struct ClipPolygonView {
    const CGeoPoint* points = nullptr;
    const int* partCounts = nullptr;
    int partCount = 0;
    int pointCount = -1;
};

// The clipper's result: rings one after the other in points, their vertex counts (closing point
// included) in partCounts and one flag per ring in holes (1 hole, 0 outer ring).
struct ClipResult {
    std::vector<CGeoPoint> points;
    std::vector<int> partCounts;
    std::vector<int> holes;

    void Clear()
    {
        points.clear();
        partCounts.clear();
        holes.clear();
    }
};

// Clips subject by clip with the operation (ClipOperation). Returns true with the result (which
// may have no rings) or false with an empty result. The two views may describe the same polygon.
bool ClipPolygonViews(int operation, const ClipPolygonView& subject, const ClipPolygonView& clip,
                      ClipResult& result);

// Writes one line to the library log of the library that links the clipper.
void ClipLog(const char* line);
