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

// Among the candidate crossings not yet used that lie on segment k of one side (side 0: the cut
// feature, 1: the cutter), the one nearest to from; -1 when there is none.
int NearestUnusedCrossing(const std::vector<int>& candidates,
                          const std::vector<Crossing>& crossings,
                          const std::vector<SplitSegment>& table, int side, int k,
                          const CGeoPoint& from);

}  // namespace geo
