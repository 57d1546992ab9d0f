// The area of positive winding number found by noding the contours into a planar graph.
//
// Every contour edge is split where it meets another edge (crossings, touching ends, collinear
// overlaps), the pieces that lie on one another become one edge carrying the sum of their
// winding steps, and the graph's faces get their winding numbers by stepping across edges from
// the unbounded face. The result is the boundary between faces of positive and of non-positive
// winding number. All decisions (sides, order round a node, whether two pieces still meet) are
// exact; only the crossing points are rounded, and the noding is repeated on the pieces made
// until no two pieces meet except at shared ends, so the graph is a true plane graph of the
// rounded points.
#pragma once

#include "ClipPolygons.h"

// Same contract as UnitePositiveWinding (clipper/WindingUnion.h): true with the rings (closed,
// outer rings clockwise, holes counter-clockwise, one hole flag per ring, clean), false with an
// empty result on malformed input, exhausted memory, or when its own checks of the graph fail
// (noding that does not settle, windings that disagree round a face).
bool UnitePositiveByNoding(const ClipPolygonView& contours, ClipResult& result);
