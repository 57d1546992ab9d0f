// Areas: scan-line fill of rings by the even-odd rule, hatch patterns, outlines.
#include <algorithm>
#include <climits>

#include "CRenderEngine.h"
#include "Pixel.h"

namespace pentrel {

// Paints x0..x1 of row y (x0 <= x1; clipped here) with the running fill: solid, or the hatch
// cell anchored at the canvas origin, background cells in the background pixel or left alone.
void CRenderEngine::PaintFillSpan(int y, int x0, int x1)
{
    if (!ClipSpan(y, x0, x1))
        return;
    if (solidFill_) {
        PaintSpan(y, x0, x1, fillPixel_);
        return;
    }
    const uint32_t bits = hatchCell_[y & 31];
    // Runs of equal cells become one span each.
    int runStart = x0;
    bool runFore = (bits >> (x0 & 31)) & 1u;
    for (int x = x0 + 1; x <= x1 + 1; ++x) {
        const bool fore = x <= x1 ? ((bits >> (x & 31)) & 1u) != 0 : !runFore;
        if (fore != runFore) {
            if (runFore)
                PaintSpan(y, runStart, x - 1, fillPixel_);
            else if (!transparentBack_)
                PaintSpan(y, runStart, x - 1, backPixel_);
            runStart = x;
            runFore = fore;
        }
    }
}

void CRenderEngine::FillRings(const int* points, const int* partCounts, int partCount,
                              uint32_t fillPixel, uint32_t backPixel, int hatch,
                              bool transparentBack)
{
    if (hatch == 0 || hatch == 1 || partCount <= 0 || points == nullptr || partCounts == nullptr ||
        !HasCanvas())
        return;
    const int d = hatch - 2;
    if (d < 0 || d > 200)
        return;
    // Ids 176-202 have no pattern of their own; they fill solid rather than read past the table.
    hatchCell_ = HatchCell(hatch);
    solidFill_ = (d == 0) || hatchCell_ == nullptr;
    fillPixel_ = fillPixel;
    backPixel_ = backPixel;
    transparentBack_ = transparentBack || (backPixel >> 24) == 255;
    if ((fillPixel >> 24) == 255 && (solidFill_ || transparentBack_))
        return;
    FlushSpans();

    // Edges: edge i of a ring runs from the ring's previous point (the last for i = 0) to point i.
    edges_.clear();
    std::vector<Horizontal>& horizontals = horizontals_;
    horizontals.clear();
    int minY = INT_MAX, maxY = INT_MIN;
    const int* ring = points;
    for (int r = 0; r < partCount; ++r) {
        const int n = partCounts[r] > 0 ? partCounts[r] : 0;
        // Direction of the nearest earlier non-horizontal edge, starting with the wrap-around.
        int lastDir = 0;
        for (int i = n - 1; i >= 0 && lastDir == 0; --i) {
            const int py = ring[2 * ((i + n - 1) % n) + 1];
            const int cy = ring[2 * i + 1];
            lastDir = (cy > py) - (cy < py);
        }
        for (int i = 0, prev = n - 1; i < n; prev = i++) {
            const int sx = ring[2 * prev], sy = ring[2 * prev + 1];
            const int ex = ring[2 * i], ey = ring[2 * i + 1];
            minY = std::min(minY, ey);
            maxY = std::max(maxY, ey);
            if (sy == ey) {
                horizontals.push_back(Horizontal{ey, sx, ex});
                continue;
            }
            const int dir = ey > sy ? 1 : -1;
            // The start vertex is crossed here only at a local top or bottom; otherwise the edge
            // that ends there has counted it.
            const bool countStart = lastDir != 0 && lastDir != dir;
            lastDir = dir;
            FillEdge e;
            e.sx = sx;
            e.sy = sy;
            e.slope = static_cast<float>(ex - sx) / static_cast<float>(ey - sy);
            if (dir > 0) {
                e.yTop = countStart ? sy : sy + 1;
                e.yBottom = ey;
            } else {
                e.yTop = ey;
                e.yBottom = countStart ? sy : sy - 1;
            }
            edges_.push_back(e);
        }
        ring += 2 * n;
    }

    // Horizontal borders are always covered: they join the spans of their row. Every row's
    // spans are merged before painting, so each pixel of the area is painted exactly once.
    std::sort(horizontals.begin(), horizontals.end(),
              [](const Horizontal& a, const Horizontal& b) { return a.y < b.y; });
    size_t nextHorizontal = 0;
    while (nextHorizontal < horizontals.size() && horizontals[nextHorizontal].y < 0)
        ++nextHorizontal;

    // Rows with an edge crossing, limited to the canvas (rows outside it paint nothing).
    const int firstRow = std::max(minY, 0);
    const int lastRow = std::min(maxY, height_ - 1);
    std::sort(edges_.begin(), edges_.end(),
              [](const FillEdge& a, const FillEdge& b) { return a.yTop < b.yTop; });
    activeEdges_.clear();
    crossings_.resize(edges_.size() + 1);
    int* cross = crossings_.data();
    size_t next = 0;
    for (int y = firstRow; y <= lastRow; ++y) {
        while (next < edges_.size() && edges_[next].yTop <= y) {
            if (edges_[next].yBottom >= y)
                activeEdges_.push_back(edges_[next]);
            ++next;
        }
        size_t count = 0;
        size_t keep = 0;
        FillEdge* act = activeEdges_.data();
        for (size_t k = 0; k < activeEdges_.size(); ++k) {
            const FillEdge e = act[k];
            if (e.yBottom < y)
                continue;
            act[keep++] = e;
            cross[count++] = static_cast<int>(e.sx + e.slope * static_cast<float>(y - e.sy) + 0.5);
        }
        activeEdges_.resize(keep);
        if (count == 2) {
            if (cross[0] > cross[1])
                std::swap(cross[0], cross[1]);
        } else if (count > 16) {
            std::sort(cross, cross + count);
        } else {
            for (size_t a = 1; a < count; ++a) {
                const int v = cross[a];
                size_t b = a;
                while (b > 0 && cross[b - 1] > v) {
                    cross[b] = cross[b - 1];
                    --b;
                }
                cross[b] = v;
            }
        }
        // Pairs of crossings are the spans (an unpaired last crossing starts none); spans that
        // meet are painted as one.
        const size_t pairs = count & ~static_cast<size_t>(1);
        if (nextHorizontal < horizontals.size() && horizontals[nextHorizontal].y == y) {
            rowSpans_.clear();
            for (size_t k = 0; k < pairs; k += 2)
                rowSpans_.push_back({cross[k], cross[k + 1]});
            while (nextHorizontal < horizontals.size() && horizontals[nextHorizontal].y == y) {
                const Horizontal& h = horizontals[nextHorizontal++];
                rowSpans_.push_back({std::min(h.x0, h.x1), std::max(h.x0, h.x1)});
            }
            std::sort(rowSpans_.begin(), rowSpans_.end());
            int a = rowSpans_[0].first, b = rowSpans_[0].second;
            for (size_t k = 1; k < rowSpans_.size(); ++k) {
                if (rowSpans_[k].first <= b + 1) {
                    b = std::max(b, rowSpans_[k].second);
                } else {
                    PaintFillSpan(y, a, b);
                    a = rowSpans_[k].first;
                    b = rowSpans_[k].second;
                }
            }
            PaintFillSpan(y, a, b);
            continue;
        }
        if (pairs == 0) {
            if (next >= edges_.size() && activeEdges_.empty() &&
                nextHorizontal >= horizontals.size())
                break;
            continue;
        }
        int a = cross[0], b = cross[1];
        for (size_t k = 2; k < pairs; k += 2) {
            if (cross[k] <= b + 1) {
                b = std::max(b, cross[k + 1]);
            } else {
                PaintFillSpan(y, a, b);
                a = cross[k];
                b = cross[k + 1];
            }
        }
        PaintFillSpan(y, a, b);
    }
}

void CRenderEngine::FillAndOutline(const ClippedList& list, const CBrushStyle& brush)
{
    const uint32_t fill = MakePixel(brush.fillColour, brush.transparency);
    const uint32_t back = MakePixel(brush.backColour, brush.transparency);
    // Without an outline the fill paints each pixel once, so it may compose in place.
    fillOnce_ = !brush.outline;
    FillRings(list.points, list.partCounts, list.partCount, fill, back, brush.hatch,
              brush.mode == 1);
    fillOnce_ = false;
    if (brush.outline)
        StrokeParts(list, brush.outlinePen);
}

void CRenderEngine::FillArea(const int* points, const int* partCounts, int partCount,
                             const CBrushStyle* brush)
{
    if (!HasCanvas() || brush == nullptr || points == nullptr || partCounts == nullptr ||
        partCount <= 0)
        return;
    const bool bracket = !direct_ && !textMode_;
    if (bracket) {
        const bool opaque = ClampPercent(brush->transparency) == 0 &&
                            (!brush->outline || ClampPercent(brush->outlinePen.transparency) == 0);
        BeginPrimitive(opaque);
    }
    int total = 0;
    for (int i = 0; i < partCount; ++i)
        total += partCounts[i] > 0 ? partCounts[i] : 0;
    const Bounds bounds = GetBounds(points, total);
    ClipToCanvas(points, partCounts, partCount, bounds, true, clip_, clipScratch_);
    FillAndOutline(clipScratch_, *brush);
    FlushSpans();
    if (bracket)
        CommitPixels();
}

void CRenderEngine::FillPolygons(const int* points, const int* partCounts, int partCount,
                                 const CBrushStyle* brush)
{
    FillArea(points, partCounts, partCount, brush);
}

void CRenderEngine::FillPolygon(const int* points, int count, const CBrushStyle* brush)
{
    if (count <= 0)
        return;
    FillArea(points, &count, 1, brush);
}

void CRenderEngine::FillRect(int x1, int y1, int x2, int y2, const CBrushStyle* brush)
{
    const int ring[10] = {x1, y1, x2, y1, x2, y2, x1, y2, x1, y1};
    const int count = 5;
    FillArea(ring, &count, 1, brush);
}

}  // namespace pentrel
