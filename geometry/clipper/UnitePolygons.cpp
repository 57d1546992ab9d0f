#include "UnitePolygons.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <numeric>
#include <utility>

namespace {

// Position of the cell (x, y) of a 2^16 by 2^16 grid along the Hilbert curve through it.
std::uint64_t HilbertIndex(std::uint32_t x, std::uint32_t y)
{
    constexpr std::uint32_t n = 1u << 16;
    std::uint64_t d = 0;
    for (std::uint32_t s = n / 2; s > 0; s /= 2) {
        const std::uint32_t rx = (x & s) ? 1 : 0;
        const std::uint32_t ry = (y & s) ? 1 : 0;
        d += static_cast<std::uint64_t>(s) * s * ((3 * rx) ^ ry);
        // Turn the quadrant so that the curve inside it starts and ends where it must.
        if (ry == 0) {
            if (rx == 1) {
                x = n - 1 - x;
                y = n - 1 - y;
            }
            std::swap(x, y);
        }
    }
    return d;
}

// The polygons in the order of the Hilbert curve through the centres of their boxes; a polygon
// without usable points keeps its place at the end.
std::vector<std::size_t> CurveOrder(const std::vector<ClipPolygonView>& polygons)
{
    const std::size_t n = polygons.size();
    std::vector<double> cx(n, NAN), cy(n, NAN);
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (std::size_t i = 0; i < n; ++i) {
        const ClipPolygonView& v = polygons[i];
        if (!v.points || v.partCount <= 0 || !v.partCounts)
            continue;
        long long total = 0;
        for (int k = 0; k < v.partCount; ++k)
            total += v.partCounts[k] > 0 ? v.partCounts[k] : 0;
        if (v.pointCount >= 0)
            total = std::min<long long>(total, v.pointCount);
        double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
        for (long long k = 0; k < total; ++k) {
            const CGeoPoint& p = v.points[k];
            x0 = std::min(x0, p.x);
            x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y);
            y1 = std::max(y1, p.y);
        }
        if (!(x0 <= x1 && y0 <= y1) || !std::isfinite(x1 - x0) || !std::isfinite(y1 - y0))
            continue;
        cx[i] = (x0 + x1) / 2;
        cy[i] = (y0 + y1) / 2;
        minX = std::min(minX, cx[i]);
        maxX = std::max(maxX, cx[i]);
        minY = std::min(minY, cy[i]);
        maxY = std::max(maxY, cy[i]);
    }
    std::vector<std::uint64_t> key(n, UINT64_MAX);
    const double w = maxX > minX ? maxX - minX : 1, h = maxY > minY ? maxY - minY : 1;
    for (std::size_t i = 0; i < n; ++i) {
        if (std::isnan(cx[i]))
            continue;
        const auto gx = static_cast<std::uint32_t>(std::min(65535.0, (cx[i] - minX) / w * 65535.0));
        const auto gy = static_cast<std::uint32_t>(std::min(65535.0, (cy[i] - minY) / h * 65535.0));
        key[i] = HilbertIndex(gx, gy);
    }
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return key[a] < key[b]; });
    return order;
}

ClipPolygonView ViewOfResult(const ClipResult& r)
{
    ClipPolygonView v;
    v.points = r.points.data();
    v.partCounts = r.partCounts.data();
    v.partCount = static_cast<int>(r.partCounts.size());
    v.pointCount = static_cast<int>(r.points.size());
    return v;
}

// The union of two polygons. When the clipper refuses the pair, each is tried alone, and the
// one it accepts stands for the pair. False only when memory runs out.
bool UnitePair(const ClipPolygonView& a, const ClipPolygonView& b, ClipResult& out)
{
    if (ClipPolygonViews(CLIP_UNION, a, b, out))
        return true;
    const ClipPolygonView none;
    ClipResult ra, rb;
    const bool okA = ClipPolygonViews(CLIP_UNION, a, none, ra);
    const bool okB = ClipPolygonViews(CLIP_UNION, b, none, rb);
    if (okA && okB)
        return false;  // both accepted alone: the pair failed for want of memory
    out = okA ? std::move(ra) : okB ? std::move(rb) : ClipResult{};
    return true;
}

// Unites the polygons order[lo..hi) into out.
bool UniteRange(const std::vector<ClipPolygonView>& polygons, const std::vector<std::size_t>& order,
                std::size_t lo, std::size_t hi, ClipResult& out)
{
    const std::size_t n = hi - lo;
    if (n == 1)
        return UnitePair(polygons[order[lo]], ClipPolygonView{}, out);
    const std::size_t mid = lo + n / 2;
    ClipResult left, right;
    ClipPolygonView lv = polygons[order[lo]], rv = polygons[order[mid]];
    if (mid - lo > 1) {
        if (!UniteRange(polygons, order, lo, mid, left))
            return false;
        lv = ViewOfResult(left);
    }
    if (hi - mid > 1) {
        if (!UniteRange(polygons, order, mid, hi, right))
            return false;
        rv = ViewOfResult(right);
    }
    return UnitePair(lv, rv, out);
}

}  // namespace

bool UnitePolygonViews(const std::vector<ClipPolygonView>& polygons, ClipResult& result,
                       UniteOrder order)
{
    result.Clear();
    if (polygons.empty())
        return true;
    try {
        std::vector<std::size_t> sequence(polygons.size());
        if (order == UniteOrder::AlongCurve)
            sequence = CurveOrder(polygons);
        else
            std::iota(sequence.begin(), sequence.end(), 0);
        if (UniteRange(polygons, sequence, 0, sequence.size(), result))
            return true;
    } catch (const std::bad_alloc&) {
        ClipLog("Out of memory in ClipPolygons");
    }
    result.Clear();
    return false;
}
