// Helpers of the toolkit tests: records built from point lists, owned pointers that give the
// records back to the toolkit, and comparisons.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "Feature.h"
#include "FeatureList.h"
#include "geometry/GeoToolkit.h"

namespace tt {

using Pts = std::vector<CGeoPoint>;

// One toolkit object shared by every test in the program, built on first call. The Ft and List
// deleters below also go through it, so records made here are released by that same object.
inline CGeoToolkit& Tools()
{
    static CGeoToolkit tools;
    return tools;
}

// Deleter for Ft: when an Ft goes out of scope, its record goes back through the toolkit's
// FreeObject rather than through delete.
struct FreeFeature {
    void operator()(CFeature* f) const { Tools().FreeObject(f); }
};
using Ft = std::unique_ptr<CFeature, FreeFeature>;

// Deleter for List: when a List goes out of scope, the list goes back through FreeFeatureList.
struct FreeList {
    void operator()(FeatureList* l) const { Tools().FreeFeatureList(l); }
};
using List = std::unique_ptr<FeatureList, FreeList>;

// A record of the type with the given parts (vertices as given, bounds computed).
inline Ft Make(int type, const std::vector<Pts>& parts)
{
    // Flattens the parts into one vertex array plus one count per part. For example, parts of 3
    // and 2 vertices give pointCount 5 and partCounts {3, 2}.
    std::vector<CGeoPoint> all;
    std::vector<int> counts;
    for (const Pts& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
        counts.push_back(static_cast<int>(p.size()));
    }
    CFeature* f = NewFeatureRecord();
    f->type = type;
    f->id = 0;
    // With no parts, points and partCounts stay as NewFeatureRecord left them; this is how
    // Make(FT_LINE, {}) builds an empty line for the tests.
    if (!all.empty()) {
        f->points = static_cast<CGeoPoint*>(std::malloc(sizeof(CGeoPoint) * all.size()));
        std::copy(all.begin(), all.end(), f->points);
        f->pointCount = static_cast<int>(all.size());
    }
    if (!counts.empty()) {
        f->partCounts = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * counts.size()));
        std::copy(counts.begin(), counts.end(), f->partCounts);
        f->partCount = static_cast<int>(counts.size());
    }
    // Bounds are computed only after the vertices are copied in, so bbox covers exactly the given
    // points.
    Tools().RecomputeBounds(f);
    return Ft(f);
}

inline Ft Line(const Pts& p)
{
    return Make(FT_LINE, {p});
}
inline Ft Poly(const std::vector<Pts>& rings)
{
    return Make(FT_POLYGON, rings);
}

// A closed axis-parallel square ring, counter-clockwise.
inline Pts Square(double x0, double y0, double side)
{
    // Five points, the last repeating the first: Square(0, 0, 10) gives (0,0) (10,0) (10,10)
    // (0,10) (0,0).
    return {{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}, {x0, y0}};
}

// The vertices of part i.
inline Pts Part(const CFeature* f, int i)
{
    // The start offset is the sum of the earlier part counts. With counts {3, 4} and i = 1, start
    // is 3 and the part is vertices 3 to 6. The index i must lie in 0..partCount-1.
    int start = 0;
    for (int k = 0; k < i; ++k)
        start += f->partCounts[k];
    return Pts(f->points + start, f->points + start + f->partCounts[i]);
}

inline Pts AllPoints(const CFeature* f)
{
    // A null record or a missing vertex array gives an empty list, so empty results compare equal
    // to {}.
    if (!f || !f->points)
        return {};
    return Pts(f->points, f->points + f->pointCount);
}

inline std::vector<int> Counts(const CFeature* f)
{
    if (!f || !f->partCounts)
        return {};
    return std::vector<int>(f->partCounts, f->partCounts + f->partCount);
}

inline std::string Str(const Pts& p)
{
    std::string s;
    for (const CGeoPoint& q : p)
        s += "(" + std::to_string(q.x) + "," + std::to_string(q.y) + ")";
    return s;
}

// Compares the two lists in order, allowing eps on each coordinate. A size mismatch is reported
// before any coordinate check, and both lists are printed through Str.
inline ::testing::AssertionResult SamePoints(const Pts& got, const Pts& want, double eps = 1e-9)
{
    if (got.size() != want.size())
        return ::testing::AssertionFailure() << "got " << got.size() << " points " << Str(got)
                                             << ", want " << want.size() << " " << Str(want);
    for (size_t i = 0; i < got.size(); ++i)
        if (std::fabs(got[i].x - want[i].x) > eps || std::fabs(got[i].y - want[i].y) > eps)
            return ::testing::AssertionFailure()
                   << "point " << i << " differs: got " << Str(got) << ", want " << Str(want);
    return ::testing::AssertionSuccess();
}

// The invariants every record keeps: part counts add up to pointCount, finite coordinates.
inline ::testing::AssertionResult WellFormed(const CFeature* f)
{
    if (!f)
        return ::testing::AssertionFailure() << "null record";
    // Each count must be non-negative, and the counts must add up to pointCount. For example,
    // counts {4, 5} with pointCount 9 pass.
    int sum = 0;
    for (int i = 0; i < f->partCount; ++i) {
        if (f->partCounts[i] < 0)
            return ::testing::AssertionFailure() << "negative part count";
        sum += f->partCounts[i];
    }
    if (sum != f->pointCount)
        return ::testing::AssertionFailure()
               << "part counts add up to " << sum << ", pointCount " << f->pointCount;
    for (int i = 0; i < f->pointCount; ++i)
        if (!std::isfinite(f->points[i].x) || !std::isfinite(f->points[i].y))
            return ::testing::AssertionFailure() << "vertex " << i << " is not finite";
    return ::testing::AssertionSuccess();
}

}  // namespace tt
