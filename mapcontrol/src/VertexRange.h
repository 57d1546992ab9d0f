// The rules of the picked vertex range of the vertex-moving tool, as pure functions: what a
// click (with or without Shift) does to the range, whether a press keeps it, and how many
// vertices a Delete removes.
#pragma once

struct VertexRange {
    int first = -1;  // -1: no range
    int last = -1;   // -1: the single vertex first; first > last: wraps over a ring's closing point
    int part = -1;
};

// A click on vertex index of the range's part, whose vertices run from start to end (a ring's
// end repeats its start). isArea: the feature is a polygon; isPoint: a point or multipoint.
VertexRange ClickVertexRange(VertexRange range, int index, int start, int end, bool isArea,
                             bool isPoint, bool shift);
// A press on the hovered vertex keeps the range when it lies on it.
bool RangeHoldsVertex(const VertexRange& range, int part, int index);
// Vertices that a Delete of the range removes; partVertices is the vertex count of the
// range's part (only used for a wrapping range).
int RangeVertexCount(const VertexRange& range, int partVertices);
