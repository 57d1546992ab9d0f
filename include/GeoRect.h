// Map rectangles and points, in map units.
#pragma once

#include <utility>

// A rectangle of four doubles. Two orders are used:
//  extent order: left (min x), top (max y), right (max x), bottom (min y) - feature boxes,
//                layer, view and driver extents; built by Set(minx, miny, maxx, maxy);
//  corner order: min x, min y, max x, max y - built by the corner constructor/SetCorners.
// All four values 0.0 stands for "no extent".
struct CGeoRect {
    double r[4] = {0.0, 0.0, 0.0, 0.0};

    CGeoRect() = default;
    // Corner constructor: any two opposite corners, stored in corner order.
    CGeoRect(double x1, double y1, double x2, double y2) { SetCorners(x1, y1, x2, y2); }

    double& operator[](int i) { return r[i]; }
    double operator[](int i) const { return r[i]; }

    // Stores x1, y2, x2, y1 without sorting: Set(minx, miny, maxx, maxy) gives extent order.
    void Set(double x1, double y1, double x2, double y2)
    {
        r[0] = x1;
        r[1] = y2;
        r[2] = x2;
        r[3] = y1;
    }

    void SetCorners(double x1, double y1, double x2, double y2)
    {
        r[0] = x1 < x2 ? x1 : x2;
        r[1] = y1 < y2 ? y1 : y2;
        r[2] = x1 < x2 ? x2 : x1;
        r[3] = y1 < y2 ? y2 : y1;
    }

    // Brings an extent-order rectangle into shape: left <= right, top >= bottom.
    void Normalize()
    {
        if (r[2] < r[0])
            std::swap(r[0], r[2]);
        if (r[3] > r[1])
            std::swap(r[1], r[3]);
    }

    bool IsNull() const { return r[0] == 0.0 && r[1] == 0.0 && r[2] == 0.0 && r[3] == 0.0; }

    // Normalises both (extent order) rectangles in place; edges count as inside.
    static bool Contains(CGeoRect& outer, CGeoRect& inner)
    {
        outer.Normalize();
        inner.Normalize();
        return inner.r[0] >= outer.r[0] && inner.r[2] <= outer.r[2] && inner.r[1] <= outer.r[1] &&
               inner.r[3] >= outer.r[3];
    }
};

struct CGeoPoint {
    double x = 0.0;
    double y = 0.0;

    void Assign(const CGeoPoint& p)
    {
        x = p.x;
        y = p.y;
    }
};
