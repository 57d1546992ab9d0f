// The picked vertex range of the vertex-moving tool: clicks with and without Shift on rings,
// lines and points, the press that keeps a range, and the count that a Delete removes.
#include <gtest/gtest.h>

#include "VertexRange.h"

namespace {

struct ClickCase {
    const char* name;
    VertexRange before;
    int index;
    bool area, point, shift;
    int first, last;
};

// Part 0 runs from vertex 0 to 10 (a ring's 10 repeats its 0).
TEST(VertexRange, AClickSetsMovesOrExtendsTheRange)
{
    const ClickCase cases[] = {
        {"plain click", {4, 6, 0}, 3, true, false, false, 3, -1},
        {"Shift without a range starts one", {-1, -1, -1}, 3, true, false, true, 3, -1},
        {"Shift on a point feature", {3, -1, 0}, 5, false, true, true, 5, -1},
        {"the same ring vertex twice: the whole ring", {3, -1, 0}, 3, true, false, true, 0, 10},
        {"ring, the direct way is shorter", {2, -1, 0}, 5, true, false, true, 2, 5},
        {"ring, direct, clicked backwards", {5, -1, 0}, 2, true, false, true, 2, 5},
        {"ring, round the closing point is shorter", {1, -1, 0}, 9, true, false, true, 9, 1},
        {"ring, round the closing point, backwards", {9, -1, 0}, 1, true, false, true, 9, 1},
        {"ring, a tie goes the direct way", {2, -1, 0}, 7, true, false, true, 2, 7},
        {"line, backwards is turned round", {7, -1, 0}, 2, false, false, true, 2, 7},
        {"line, the same vertex twice", {4, -1, 0}, 4, false, false, true, 4, 4},
        {"line range, the first end is nearer", {2, 7, 0}, 3, false, false, true, 3, 7},
        {"line range, the last end is nearer", {2, 7, 0}, 6, false, false, true, 2, 6},
        {"line range, a tie moves the first end", {2, 6, 0}, 4, false, false, true, 4, 6},
        {"ring range, nearer round the closing point", {2, 5, 0}, 9, true, false, true, 9, 5},
        {"wrapping ring range, a tie moves the first end", {9, 1, 0}, 0, true, false, true, 0, 1},
        {"wrapping ring range, the last end is nearer", {8, 1, 0}, 3, true, false, true, 8, 3},
    };
    for (const ClickCase& c : cases) {
        const VertexRange r = ClickVertexRange(c.before, c.index, 0, 10, c.area, c.point, c.shift);
        EXPECT_EQ(r.first, c.first) << c.name;
        EXPECT_EQ(r.last, c.last) << c.name;
    }
}

TEST(VertexRange, APressKeepsTheRangeOnlyOnIt)
{
    const struct {
        VertexRange range;
        int part, index;
        bool holds;
    } cases[] = {
        {{2, 5, 0}, 0, 2, true},  {{2, 5, 0}, 0, 5, true},  {{2, 5, 0}, 0, 6, false},
        {{2, 5, 0}, 1, 3, false}, {{9, 1, 0}, 0, 10, true}, {{9, 1, 0}, 0, 0, true},
        {{9, 1, 0}, 0, 5, false}, {{4, 4, 1}, 1, 4, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RangeHoldsVertex(c.range, c.part, c.index), c.holds)
            << c.range.first << ".." << c.range.last << " at " << c.index;
}

TEST(VertexRange, TheVerticesThatADeleteRemoves)
{
    const struct {
        VertexRange range;
        int partVertices;
        int count;
    } cases[] = {
        {{-1, -1, -1}, 11, 0}, {{3, -1, 0}, 11, 1}, {{2, 5, 0}, 11, 4},
        {{9, 1, 0}, 11, 4},   // 9, 10 (= 0) and 1 of a ring of 11 stored vertices
        {{4, 4, 0}, 11, 1},   // the same vertex twice is one vertex, not the whole part and more
        {{13, 12, 1}, 6, 6},  // a wrapping range in a later part
    };
    for (const auto& c : cases)
        EXPECT_EQ(RangeVertexCount(c.range, c.partVertices), c.count)
            << c.range.first << ".." << c.range.last;
}

}  // namespace
