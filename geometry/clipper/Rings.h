// Ring orientation, grouping of rings into outer rings with their holes, and the canonical form
// of polygon rings: every outer ring followed directly by its holes, outer rings
// counter-clockwise (positive area, y pointing up) and holes clockwise.
//
// A ring is count consecutive points; rings may be given closed (first point repeated at the
// end): the repetition adds nothing to the area and its zero-length edge adds no turn.
// The routines keep no state and allocate only scratch memory.
#pragma once

#include <vector>

#include "GeoRect.h"  // CGeoPoint

// -1 when left turns outnumber right turns (counter-clockwise), 1 when right turns outnumber
// left turns (clockwise), 0 when they are equal or count < 3.
int RingTurnDirection(const CGeoPoint* points, int count);

// -1 when the ring turns both ways (concave), 1 when it turns one way only (convex), 0 when it
// has no turns or count < 3.
int RingConvexity(const CGeoPoint* points, int count);

// Shoelace sum / 2: positive for a counter-clockwise ring.
double RingSignedArea(const CGeoPoint* points, int count);

// Reverses the order of the points in place.
void ReverseRing(CGeoPoint* points, int count);

// Reverse the ring when it runs the other way. A concave ring is judged by its signed area, a
// convex one by its turns; a ring of area 0 or balanced turns is left as it is.
void OrientClockwise(CGeoPoint* points, int count);
void OrientCounterClockwise(CGeoPoint* points, int count);

// The crossing-number test with a ray towards +x, half-open in y: 1 when p is inside the ring.
int RingContainsPoint(const CGeoPoint* points, int count, const CGeoPoint& p);

// Groups n rings (part counts partCounts, points one ring after the other) into outer rings and
// holes. A ring is a hole when an odd number of other rings contain both its first and second
// point; its parent is its only container, or the innermost of its containers that is not a
// hole (a hole without one counts as an outer ring). outers and holes (n entries each) receive
// the pairs (outer ring, hole) outer ring by outer ring in ring order, each outer ring's holes
// in ring order, (outer ring, -1) for an outer ring without holes; the entries after the last
// pair are -1. Does nothing when either list is null. Returns false (and logs) only when its
// scratch memory cannot be had; the lists are then all -1.
bool GroupRings(const CGeoPoint* points, const int* partCounts, int n, int* outers, int* holes);

// Cleans an open ring (first point not repeated at the end) in place, taken as a cycle:
// consecutive equal vertices become one, and a vertex where the ring turns straight back on
// itself (a spike of zero width: the next edge runs back along the one before) is removed,
// until neither remains. A ring that touches itself at a vertex keeps that vertex both times.
// The even-odd area is unchanged. Returns false when fewer than three vertices remain or the
// ring has no area left.
bool CleanRing(std::vector<CGeoPoint>& ring);
// The same on count points in place: returns the number of points kept at the front (0 when the
// ring is left out); area, when given, receives the kept ring's signed area (RingSignedArea).
int CleanRingPoints(CGeoPoint* ring, int count, double* area = nullptr);
