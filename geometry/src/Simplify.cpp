// Line simplification: vertex reduction and Douglas-Peucker, part by part.
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "Internal.h"
#include "geometry/GeoToolkit.h"
#include "geometry/PolySimplifier.h"

using namespace geo;

// Marks in mark every point strictly between j and k that Douglas-Peucker keeps, using an explicit
// stack instead of recursion so that long point runs cannot overflow the call stack. The endpoints
// are marked by the caller. Distances are measured to the segment between the range ends, not to
// the infinite line.
void DouglasPeucker(double tolerance, const CSimplifyPoint* v, int j, int k, int* mark)
{
    const double tol2 = tolerance * tolerance;
    // Ranges still to examine. The recursive form marks the farthest point of a range and then
    // examines both halves; the set of marks does not depend on the order of the halves.
    std::vector<std::pair<int, int>> stack;
    stack.emplace_back(j, k);
    while (!stack.empty()) {
        auto [a, b] = stack.back();
        stack.pop_back();
        if (b <= a + 1)
            continue;
        const CSimplifyPoint u = v[b] - v[a];
        const double cu = u.Dot(u);
        double maxd2 = 0.0;
        int maxi = a;
        for (int i = a + 1; i < b; ++i) {
            const CSimplifyPoint w = v[i] - v[a];
            const double cw = w.Dot(u);
            double d2;
            // cw places the point along u: at or before v[a] measures to v[a], at or past v[b]
            // measures to v[b], and otherwise to the perpendicular foot. When v[a] equals v[b], cu
            // and cw are both 0, so the first branch is taken.
            if (cw <= 0.0)
                d2 = SquaredDistance(v[i], v[a]);
            else if (cu <= cw)
                d2 = SquaredDistance(v[i], v[b]);
            else
                d2 = SquaredDistance(v[i], v[a] + u * (cw / cu));
            if (d2 > maxd2) {
                maxd2 = d2;
                maxi = i;
            }
        }
        // Only a point strictly farther than the tolerance splits the range; points at exactly the
        // tolerance are dropped.
        if (maxd2 > tol2) {
            mark[maxi] = 1;
            stack.emplace_back(maxi, b);
            stack.emplace_back(a, maxi);
        }
    }
}

// out must hold n points. Example with tolerance 1 and input (0,0),(0.5,0),(3,0),(3,0.2): vertex
// reduction keeps (0,0),(3,0), then adds the last point; (3,0) lies about 0.2 from the segment,
// which is under 1, so 2 points remain.
int SimplifyPolyline(double tolerance, const CSimplifyPoint* in, int n, CSimplifyPoint* out)
{
    if (n <= 0)
        return 0;
    const double tol2 = tolerance * tolerance;
    // Vertex reduction straight into out (which holds n points): a point closer to the last
    // kept point than the tolerance is dropped; the last input point always stays.
    out[0] = in[0];
    int kept = 1, last = 0;
    for (int i = 1; i < n; ++i) {
        if (SquaredDistance(in[i], in[last]) >= tol2) {
            out[kept++] = in[i];
            last = i;
        }
    }
    // This step keeps the last input point even when it lies within the tolerance of the last kept
    // point.
    if (last < n - 1)
        out[kept++] = in[n - 1];
    // Douglas-Peucker over the reduced points, then the marked ones moved together.
    std::vector<int> mark(static_cast<size_t>(kept), 0);
    mark[0] = 1;
    mark[static_cast<size_t>(kept - 1)] = 1;
    DouglasPeucker(tolerance, out, 0, kept - 1, mark.data());
    int m = 0;
    // Compacting in place is possible because m never exceeds i.
    for (int i = 0; i < kept; ++i)
        if (mark[static_cast<size_t>(i)])
            out[m++] = out[i];
    return m;
}

// Each run first frees the previous output, and the input is only borrowed for the duration of the
// call. Returns -1 when allocation fails; otherwise returns the kept count, whose points stay
// readable through GetOutPoint until the next Run or Clear. A count of 0 leaves output null and
// returns 0.
int CPolySimplifier::Run(const CSimplifyPoint* points, int count, double tolerance)
{
    Clear();
    input = points;
    inputCount = count;
    if (count > 0) {
        output = static_cast<CSimplifyPoint*>(std::malloc(sizeof(CSimplifyPoint) * count));
        if (!output) {
            input = nullptr;
            inputCount = 0;
            return -1;
        }
    }
    outputCount = SimplifyPolyline(tolerance, points, count, output);
    input = nullptr;
    inputCount = 0;
    return outputCount;
}

const CSimplifyPoint* CPolySimplifier::GetOutPoint(int i) const
{
    if (i < 0 || i >= outputCount)
        return nullptr;
    return &output[i];
}

void CPolySimplifier::Clear()
{
    std::free(output);
    output = nullptr;
    input = nullptr;
    inputCount = 0;
    outputCount = 0;
}

// Each part is simplified on its own with the same tolerance, so partCount is preserved even when
// a part ends up with 0 points. A point is returned as a clone, and a result with no vertices at
// all gives null. The label and fields are copied, but the id remains the one the new record was
// given.
CFeature* CGeoToolkit::Simplify(CFeature* ft, double tolerance)
{
    if (!ft)
        return nullptr;
    if (ft->type == FT_POINT)
        return Clone(ft);
    return Guard<CFeature*>(nullptr, [&]() -> CFeature* {
        Builder b;
        std::vector<CSimplifyPoint> pts;
        CPolySimplifier simplifier;
        std::vector<Span> spans = Spans(ft);
        for (int i = 0; i < ft->partCount; ++i) {
            // When the spans cannot cover every part (for example, a missing part-count array),
            // the part is treated as empty.
            const Span s = i < static_cast<int>(spans.size()) ? spans[i] : Span{0, 0};
            pts.resize(static_cast<size_t>(s.count));
            for (int k = 0; k < s.count; ++k)
                pts[k].Set(ft->points[s.start + k].x, ft->points[s.start + k].y, 0.0);
            const int m = simplifier.Run(pts.data(), s.count, tolerance);
            if (m < 0)
                return nullptr;
            for (int k = 0; k < m; ++k) {
                const CSimplifyPoint* p = simplifier.GetOutPoint(k);
                b.points.push_back({p->x, p->y});
            }
            b.counts.push_back(m);
        }
        if (b.points.empty())
            return nullptr;
        CFeature* r = b.Make(ft->type);
        if (!r)
            return nullptr;
        if (ft->label) {
            r->label = strdup(ft->label);
            if (!r->label) {
                FreeObject(r);
                return nullptr;
            }
        }
        ComputeFeatureBounds(r);
        r->fields = CopyFields(ft);
        return r;
    });
}
