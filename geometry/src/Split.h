// The crossing search shared by the line and polygon splits.
#pragma once

#include <vector>

#include "Feature.h"

namespace geo {

struct SplitSegment {
    CGeoPoint a, b;
    double minX, maxX;
    int part, segment;
    int source;  // 0 = the feature being cut, 1 = the cutter
};

struct Crossing {
    int seg0;  // position in the sorted table of the cut feature's segment
    int seg1;  // position in the sorted table of the cutter's segment
    double x, y;
    int used;
};

// Segments of ft (source 0) and cutter (source 1), sorted by minX, and their distinct crossing
// points in the order the sweep finds them.
void FindCrossings(const CFeature* ft, const CFeature* cutter, std::vector<SplitSegment>& table,
                   std::vector<Crossing>& crossings);

}  // namespace geo
