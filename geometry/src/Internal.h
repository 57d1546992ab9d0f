// Helpers shared by the toolkit's source files: record assembly, part spans, field-list copies
// and the bridge to the polygon clipper.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "Feature.h"
#include "support/FeatureBounds.h"

class CGeoToolkit;
class FeatureList;
class CFeatureList;

namespace geo {

constexpr double kDegToRad = 0.017453292519943295;
constexpr double kMaxDouble = 1.7976931348623157e308;

// One part of a record: its first vertex and its count. Counts are clamped to the vertex array
// so that a record whose part counts overrun pointCount is never read past its end.
struct Span {
    int start;
    int count;
};

std::vector<Span> Spans(const CFeature* ft);

// Vertices and part counts gathered part by part, turned into a record at the end.
struct Builder {
    std::vector<CGeoPoint> points;
    std::vector<int> counts;

    void AddPart(const CGeoPoint* pts, int n);
    void AddPoint(const CGeoPoint& p) { points.push_back(p); }
    void EndPart(int n) { counts.push_back(n); }
    bool Empty() const { return points.empty(); }
    // A new record of the type with copies of the arrays (id -1, bounds not computed);
    // null when memory runs out.
    CFeature* Make(int32_t type) const;
};

// A new record of the type holding copies of the arrays (null arrays when a count is 0);
// id -1, bounds not computed. Null when memory runs out.
CFeature* MakeRecord(int32_t type, const CGeoPoint* points, int pointCount, const int* partCounts,
                     int partCount);

// Replaces a record's arrays with copies of the builder's.
bool StoreInto(CFeature* ft, const Builder& b);

// A copy of the source's field list when it holds at least one item, else null.
FieldList* CopyFields(const CFeature* src);
void FreeFields(FieldList* fields);

// A new toolkit list (no releaser), and appending to it.
CFeatureList* NewList();
FeatureList* AsInterface(CFeatureList* list);
// Frees an empty list and returns null, or returns a non-empty list.
FeatureList* ListOrNull(CGeoToolkit* tools, CFeatureList* list);

// The polygon clipper on records: result gets the rings (type FT_POLYGON when there are any,
// id -1, bounds not computed); holes (when given) one flag per ring. False when the clipper
// refused the input or memory ran out; result is then empty.
bool ClipRecords(int operation, const CFeature* subject, const CFeature* clip, CFeature* result,
                 std::vector<int>* holes);

// Exact point equality.
inline bool Same(const CGeoPoint& a, const CGeoPoint& b)
{
    return a.x == b.x && a.y == b.y;
}

inline double Dist(const CGeoPoint& a, const CGeoPoint& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
}

// Runs an operation body with every exception turned into the fallback result.
template <typename R, typename F> R Guard(R fallback, F&& body)
{
    try {
        return body();
    } catch (...) {
        return fallback;
    }
}

}  // namespace geo
