#include <gtest/gtest.h>

#include <vector>

#include "Feature.h"
#include "support/FeatureBounds.h"

namespace {

struct Case {
    const char* name;
    std::vector<CGeoPoint> points;
    std::vector<int> parts;
    CGeoRect expected;  // min x, max y, max x, min y
};

// The box covers every vertex of every part; a record without vertices, or with a count but
// no vertex array, has the null box that extents and selection bounds leave out.
TEST(FeatureBounds, CoversEveryPartAndIsNullWithoutVertices)
{
    CGeoRect twoParts;
    twoParts.Set(-5, -7, 30, 40);
    CGeoRect onePoint;
    onePoint.Set(659000.5, 6474000.25, 659000.5, 6474000.25);
    const Case cases[] = {
        {"empty", {}, {}, CGeoRect()},
        {"one point", {{659000.5, 6474000.25}}, {1}, onePoint},
        {"two parts", {{0, 0}, {30, 0}, {30, 40}, {-5, -7}, {2, 3}}, {3, 2}, twoParts},
    };
    for (const Case& c : cases) {
        CFeature f{};
        f.points = c.points.empty() ? nullptr : const_cast<CGeoPoint*>(c.points.data());
        f.pointCount = static_cast<int>(c.points.size());
        f.partCounts = c.parts.empty() ? nullptr : const_cast<int*>(c.parts.data());
        f.partCount = static_cast<int>(c.parts.size());
        f.bbox.Set(1, 2, 3, 4);  // stale box of an earlier shape
        ComputeFeatureBounds(&f);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(f.bbox[i], c.expected[i]) << c.name << " corner " << i;
    }
    CFeature lying{};
    lying.pointCount = 3;  // a count without vertices
    ComputeFeatureBounds(&lying);
    EXPECT_TRUE(lying.bbox.IsNull());
    ComputeFeatureBounds(nullptr);
}

}  // namespace
