// The union of many polygons at once.
//
// Uniting a list one polygon after another sweeps the whole growing result once per polygon, so
// the work grows with the square of the list's length. Here the polygons are put in the order
// of a space-filling curve through the centres of their boxes (neighbours on the map become
// neighbours in the list), or kept in their order, and united as a balanced tree of pairwise
// unions: every level of the tree sweeps each vertex once, and pieces that meet are joined early.
#pragma once

#include <vector>

#include "ClipPolygons.h"

// The order in which the polygons are paired: along the space-filling curve (for polygons that
// lie about the map in any order), or as given (for pieces that follow one another, such as the
// capsules around the segments of a line, where each meets the next).
enum class UniteOrder { AlongCurve, AsGiven };

// The union of the even-odd interiors of all polygons (each polygon's own contours are taken by
// the even-odd rule, as ClipPolygonViews does). A polygon that the clipper refuses (malformed
// counts or points) is left out. Returns false with an empty result only when memory runs out.
// The result's rings follow the orientation and hole-flag rules of ClipPolygonViews; their
// order is that of the last pairwise union.
bool UnitePolygonViews(const std::vector<ClipPolygonView>& polygons, ClipResult& result,
                       UniteOrder order = UniteOrder::AlongCurve);
