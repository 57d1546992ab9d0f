// Clipping of point lists against the clip box (25 pixels outside the canvas).
//
// Liang-Barsky polygon clipping: each edge is cut to the box, and where the list runs outside,
// the box corners it passes round are emitted, so a ring stays a closed ring and the parts
// outside become runs along the box edge, which lies outside the visible canvas.
#include <climits>

#include "CRenderEngine.h"

namespace pentrel {

Bounds GetBounds(const int* points, int count)
{
    Bounds b{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (int i = 0; i < count; ++i) {
        const int x = points[2 * i];
        const int y = points[2 * i + 1];
        if (x < b.minX)
            b.minX = x;
        if (x > b.maxX)
            b.maxX = x;
        if (y < b.minY)
            b.minY = y;
        if (y > b.maxY)
            b.maxY = y;
    }
    return b;
}

namespace {

struct Emitter {
    std::vector<int>& pts;
    void Put(double x, double y)
    {
        pts.push_back(static_cast<int>(x));
        pts.push_back(static_cast<int>(y));
    }
};

// Clips the edge (x1, y1) -> (x2, y2) and emits what of it shows, ending with its end point or
// the point where it leaves the box; corners for the stretches outside. At most 3 points.
void ClipEdge(double x1, double y1, double x2, double y2, const ClipBox& box, Emitter& out)
{
    const double left = box.left, top = box.top, right = box.right, bottom = box.bottom;
    double dx = x2 - x1;
    double dy = y2 - y1;
    if (dx == 0.0)
        dx = (x1 <= left) ? 1e-30 : -1e-30;
    if (dy == 0.0)
        dy = (y1 < bottom) ? -1e-30 : 1e-30;

    double xIn, xOut, yIn, yOut;
    if (dx > 0) {
        xIn = left;
        xOut = right;
    } else {
        xIn = right;
        xOut = left;
    }
    if (dy >= 0) {
        yIn = top;
        yOut = bottom;
    } else {
        yIn = bottom;
        yOut = top;
    }
    const double txIn = (xIn - x1) / dx;
    const double tyIn = (yIn - y1) / dy;
    double tIn1, tIn2;
    if (txIn < tyIn) {
        tIn1 = txIn;
        tIn2 = tyIn;
    } else {
        tIn1 = tyIn;
        tIn2 = txIn;
    }
    if (tIn1 > 1.0)
        return;
    if (tIn1 > 0.0)
        out.Put(xIn, yIn);  // the corner the list turns round outside the box
    if (tIn2 > 1.0)
        return;
    const double txOut = (xOut - x1) / dx;
    const double tyOut = (yOut - y1) / dy;
    const double tOut1 = txOut < tyOut ? txOut : tyOut;
    if (tIn2 <= 0.0 && tOut1 <= 0.0)
        return;
    if (tIn2 > tOut1) {
        // The edge passes outside a corner of the box: only the corner is kept.
        if (txIn <= tyIn)
            out.Put(xOut, yIn);
        else
            out.Put(xIn, yOut);
        return;
    }
    if (tIn2 > 0.0) {
        if (txIn <= tyIn)
            out.Put(x1 + tyIn * dx, yIn);
        else
            out.Put(xIn, y1 + txIn * dy);
    }
    if (tOut1 >= 1.0) {
        out.Put(x2, y2);
    } else if (txOut >= tyOut) {
        out.Put(x1 + tyOut * dx, yOut);
    } else {
        out.Put(xOut, y1 + txOut * dy);
    }
}

}  // namespace

void ClipToCanvas(const int* points, const int* partCounts, int partCount, const Bounds& bounds,
                  bool closed, const ClipBox& box, ClippedList& out)
{
    out.copied = false;
    out.points = nullptr;
    out.partCounts = nullptr;
    out.partCount = 0;
    if (partCount <= 0 || points == nullptr || partCounts == nullptr)
        return;
    if (box.left <= bounds.minX && bounds.maxX <= box.right && box.top <= bounds.minY &&
        bounds.maxY <= box.bottom) {
        out.points = points;
        out.partCounts = partCounts;
        out.partCount = partCount;
        return;
    }

    // Each edge gives at most 3 points, each part one more (the first point of a line or the
    // closing point of a ring): room for 3 per point and 2 per part always suffices.
    long long total = 0;
    for (int p = 0; p < partCount; ++p)
        total += partCounts[p] > 0 ? partCounts[p] : 0;
    out.copied = true;
    out.ownPoints.clear();
    out.ownCounts.clear();
    out.ownPoints.reserve(static_cast<size_t>(2 * (3 * total + 2 * partCount)));
    out.ownCounts.reserve(static_cast<size_t>(partCount));

    Emitter emit{out.ownPoints};
    const int* part = points;
    for (int p = 0; p < partCount; ++p) {
        const int n = partCounts[p] > 0 ? partCounts[p] : 0;
        const size_t startSize = out.ownPoints.size();
        if (!closed && n > 0) {
            const int x = part[0], y = part[1];
            if (x >= box.left && x <= box.right && y >= box.top && y <= box.bottom)
                emit.Put(x, y);
        }
        for (int j = 0; j + 1 < n; ++j)
            ClipEdge(part[2 * j], part[2 * j + 1], part[2 * j + 2], part[2 * j + 3], box, emit);
        const size_t produced = (out.ownPoints.size() - startSize) / 2;
        if (produced > 0) {
            if (closed) {
                const int fx = out.ownPoints[startSize];
                const int fy = out.ownPoints[startSize + 1];
                out.ownPoints.push_back(fx);
                out.ownPoints.push_back(fy);
                out.ownCounts.push_back(static_cast<int>(produced + 1));
            } else {
                out.ownCounts.push_back(static_cast<int>(produced));
            }
        }
        part += 2 * n;
    }
    out.points = out.ownPoints.data();
    out.partCounts = out.ownCounts.data();
    out.partCount = static_cast<int>(out.ownCounts.size());
}

}  // namespace pentrel
