// The area that a set of contours winds round a positive number of times.
//
// A counter-clockwise contour adds one to the winding number of the points inside it, a
// clockwise contour takes one away; where contours overlap their numbers add up. The zone round
// a line is such a set: the boundaries of the segments' rectangles and of the round joins add
// up to one curve whose winding number counts how many pieces cover a point, so the zone is the
// area with a positive number, found in one pass instead of a union of many pieces.
#pragma once

#include "ClipPolygons.h"

// The area of positive winding number of the contours (closed or open, as ClipPolygonViews
// reads them). Returns true with the result, written as ClipPolygonViews writes its results:
// closed rings, outer rings clockwise, holes counter-clockwise, one hole flag per ring, no
// repeated vertex, spike or ring without area. Returns false with an empty result when the input
// is malformed (as ClipPolygonViews refuses it), memory runs out, or the routine could not build
// a result it can vouch for; the caller then takes another route to the same area.
bool UnitePositiveWinding(const ClipPolygonView& contours, ClipResult& result);
