// What the second pass draws on top of the layers besides the overlay layers: the highlight of
// the main selection with its corner, move and vertex marks, the map title and the scale bar.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Feature.h"
#include "map/GisLayerImpl.h"
#include "map/CGisMap.h"
#include "RenderEngine.h"

namespace {

// A number as the scale bar writes it, with a decimal point whatever the locale.
void FormatNumber(char* out, size_t size, const char* format, double value)
{
    std::snprintf(out, size, format, value);
    for (char* p = out; *p; ++p)
        if (*p == ',')
            *p = '.';
}

CPenStyle SolidPen(uint32_t colour, int32_t width)
{
    CPenStyle pen{};
    pen.colour = colour;
    pen.width = width;
    pen.style = PEN_SOLID;
    return pen;
}

// The middle of two pixel coordinates without overflow (they may lie at the int range when
// the point is far outside the window).
int Middle(int a, int b)
{
    return static_cast<int>((static_cast<int64_t>(a) + b) / 2);
}

// A pixel coordinate held within +-2^30, so that the few pixels added round it stay in range.
int Held(int v)
{
    constexpr int limit = 1 << 30;
    return v > limit ? limit : (v < -limit ? -limit : v);
}

}  // namespace

void CGisMap::DrawVertexMark(int x, int y)
{
    if (x > 0 && x < windowWidth && y > 0 && y < windowHeight)
        engine->FillRect(x - 4, y - 4, x + 4, y + 4, &vertexMarkBrush);
}

void CGisMap::DrawCornerMark(int x, int y)
{
    if (x > 0 && x < windowWidth && y > 0 && y < windowHeight)
        engine->FillRect(x - 3, y - 3, x + 3, y + 3, &cornerMarkBrush);
}

void CGisMap::DrawSelection(int& count)
{
    CGisSelectionImpl& sel = selection;
    CGisLayer* layer = sel.GetSelLayer();
    if (!layer || !layer->IsVisible())
        return;
    if (layer->IsZoomRangeOn()) {
        // The view width in the distance unit here, not in map units as for the layers.
        const double width = GetViewWidth();
        if (width < layer->GetZoomMin() || width > layer->GetZoomMax())
            return;
    }
    if (sel.GetSelCount() == 0)
        return;
    const bool editable = layer->IsEditable() != 0;
    const uint32_t fill = vertexMarkBrush.fillColour;
    const int32_t transparency = vertexMarkBrush.transparency;

    for (int j = 0; j < sel.GetSelCount() && !drawCancelled; ++j) {
        CFeature* clone = sel.GetSelFeature(j);
        if (!clone)
            continue;
        DrawFeature(clone, &sel.highlightStyle, false);
        const CGeoRect& b = clone->bbox;  // min x, max y, max x, min y
        int p1[2] = {0, 0};
        int p2[2] = {0, 0};
        MapToScreen(b[0], b[3], p1);
        MapToScreen(b[2], b[1], p2);
        const int x1 = p1[0], y1 = p1[1], x2 = p2[0], y2 = p2[1];
        if (sel.markCorners && !vertexMarks && !moveMarks &&
            (sel.markEditableOnly == 0 || (sel.markEditableOnly == 1 && editable))) {
            DrawCornerMark(x1, y1);
            DrawCornerMark(x2, y2);
            DrawCornerMark(x1, y2);
            DrawCornerMark(x2, y1);
        }
        ++count;
        if (count % 10000 == 0)
            engine->Flush();
        if (moveMarks) {
            DrawVertexMark(x1, y1);
            DrawVertexMark(x2, y2);
            DrawVertexMark(x1, y2);
            DrawVertexMark(x2, y1);
            DrawVertexMark(Middle(x1, x2), Middle(y1, y2));
        }
        if (!vertexMarks || !clone->points || !clone->partCounts)
            continue;

        // Vertex marks: every vertex of a line, every vertex but the closing one of a ring.
        int i = 0;
        CGeoPoint previous{-1.0, -1.0};
        int prevBox[4] = {0, 0, 0, 0};  // x1, y1, x2, y2
        for (int k = 0; k < clone->partCount && i < clone->pointCount; ++k) {
            int ring = clone->partCounts[k];
            if (ring > clone->pointCount - i)
                ring = clone->pointCount - i;
            int first[4] = {0, 0, 0, 0};
            for (int l = 0; l < ring; ++l, ++i) {
                const CGeoPoint& v = clone->points[i];
                int px[2] = {0, 0};
                MapToScreen(v.x, v.y, px);
                // Far outside the window the pixel is held where its box cannot overflow.
                const int x = Held(px[0]), y = Held(px[1]);
                if (l == 0) {
                    first[0] = x - 2;
                    first[1] = y - 2;
                    first[2] = x + 2;
                    first[3] = y + 2;
                }
                if (x <= 0 || x >= windowWidth || y <= 0 || y >= windowHeight)
                    continue;
                const int box[4] = {x - 2, y - 2, x + 2, y + 2};
                const bool marked =
                    clone->type == FT_LINE || (clone->type == FT_POLYGON && l != ring - 1);
                if (marked) {
                    auto overlaps = [&box](const int* other) {
                        return box[0] < other[2] && other[0] < box[2] && box[1] < other[3] &&
                               other[1] < box[3];
                    };
                    if (v.x == previous.x && v.y == previous.y) {
                        vertexMarkBrush.transparency = 0;
                        vertexMarkBrush.fillColour = 0xFF0032;
                    } else if (overlaps(prevBox)) {
                        vertexMarkBrush.transparency = 0;
                        engine->FillRect(x - 5, y - 5, x + 5, y + 5, &vertexMarkBrush);
                    } else if (clone->type == FT_POLYGON && l == ring - 2 && overlaps(first)) {
                        vertexMarkBrush.transparency = 0;
                        engine->FillRect(x - 5, y - 5, x + 5, y + 5, &vertexMarkBrush);
                    }
                    if (clone->type == FT_POLYGON && l == 0) {
                        const int last = geoTools.GetPartStart(clone, k) + ring - 1;
                        if (last >= 0 && last < clone->pointCount &&
                            (clone->points[last].x != v.x || clone->points[last].y != v.y)) {
                            vertexMarkBrush.transparency = 0;
                            vertexMarkBrush.fillColour = 0x00B4B4;
                        }
                    }
                    const int vf = sel.vertexFirst, vl = sel.vertexLast;
                    if (k == sel.vertexPart && vf >= 0) {
                        bool picked = i == vf;
                        if (!picked && vl >= 0) {
                            if (vf < vl)
                                picked = vf <= i && i <= vl;
                            else if (vf > vl)
                                picked = i >= vf || i <= vl;
                        }
                        if (picked) {
                            vertexMarkBrush.transparency = 30;
                            vertexMarkBrush.fillColour = 0x6432FF;
                        }
                    }
                    engine->FillRect(x - 4, y - 4, x + 4, y + 4, &vertexMarkBrush);
                }
                std::memcpy(prevBox, box, sizeof prevBox);
                previous = v;
                vertexMarkBrush.fillColour = fill;
                vertexMarkBrush.transparency = transparency;
            }
        }
    }
}

void CGisMap::DrawTitle()
{
    int dpiX = 96, dpiY = 96;
    engine->GetDpi(&dpiX, &dpiY);
    const int m = ((dpiX + dpiY) / 2) * 5 / 96;
    if (!titleShown || !titleText || !*titleText)
        return;
    const int w = windowWidth, h = windowHeight;
    struct Anchor {
        int x, y, placement;
    };
    const Anchor anchors[9] = {
        {w / 2, h / 2, 0}, {m, m, 8},     {w / 2, m, 7},     {w - m, m, 6},     {m, h / 2, 5},
        {w - m, h / 2, 4}, {m, h - m, 3}, {w / 2, h - m, 2}, {w - m, h - m, 1},
    };
    const int p = titleStyle.placement;
    if (p < 0 || p > 8)
        return;  // no position of the window: no title
    titleStyle.placement = anchors[p].placement;
    engine->DrawString(anchors[p].x, anchors[p].y, titleText, &titleStyle, nullptr);
    titleStyle.placement = p;
}

void CGisMap::DrawScaleBar()
{
    int dpiX = 96, dpiY = 96;
    engine->GetDpi(&dpiX, &dpiY);
    const int mx = 30 * dpiX / 96;
    const int my = 20 * dpiY / 96;
    const int w = windowWidth, h = windowHeight;

    int barPx = static_cast<int>(w / 3.5);
    if (barPx <= 0)
        return;  // a window too narrow for a bar
    CGeoRect extent;
    GetViewExtent(&extent);
    double len = std::fabs(extent[2] - extent[0]) / 3.5;
    const double unitsPerPx = len / barPx;
    // A view beyond any map (an extent from a damaged file) has no bar: its length would not
    // fit the integers it is rounded with.
    if (!(unitsPerPx > 0.0) || !(len < 1e15))
        return;

    static const double steps[] = {1000000, 100000, 10000, 1000,  100,   10,
                                   1,       0.1,    0.01,  0.001, 0.0001};
    double step = 1.0;
    for (double s : steps)
        if (len > s) {
            step = s;
            break;
        }
    len = std::trunc(len / step) * step;
    if (len > 5000) {
        const double r = static_cast<double>(static_cast<long long>(len) % 5000);
        const double down = len - r;
        const double up = len + 5000 - r;
        len = std::fabs(len - down) <= std::fabs(len - up) ? down : up;
    } else if (len > 5) {
        len -= static_cast<double>(static_cast<long long>(len) % 5);
    }
    barPx = static_cast<int>(len / unitsPerPx);

    const int y = h - my;
    const int yText = y - 7;
    const int x0 = w - barPx - mx;
    const int x1 = w - barPx * 4 / 5 - mx;
    const int x2 = w - barPx * 3 / 5 - mx;
    const int x3 = w - barPx * 2 / 5 - mx;
    const int x4 = w - barPx / 5 - mx;
    const int x5 = w - mx;

    const CPenStyle outline = SolidPen(0xFFFFFF, 7);
    const CPenStyle dark = SolidPen(0x000000, 5);
    const CPenStyle light = SolidPen(0xDCDCDC, 5);
    CTextStyle text{};
    std::strcpy(text.face, "Arial");
    text.size = 9;
    text.bold = 1;
    text.halo = 1;
    text.haloColour = 0xFFFFFF;
    text.colour = 0x000000;
    text.placement = PLACE_BOTTOM_CENTRE;

    char labels[5][32] = {};
    const char* unit = "m";
    if (len >= 5000) {
        for (int k = 0; k < 4; ++k)
            FormatNumber(labels[k], sizeof labels[k], "%.0f", (k + 1) * len / 5000);
        FormatNumber(labels[4], sizeof labels[4], "%.0f", len / 1000);
        unit = "km";
    } else if (len >= 1) {
        const char* format = len >= 5 ? "%.0f" : "%.1f";
        for (int k = 0; k < 4; ++k)
            FormatNumber(labels[k], sizeof labels[k], format, (k + 1) * len / 5);
        FormatNumber(labels[4], sizeof labels[4], format, len);
    } else {
        FormatNumber(labels[0], sizeof labels[0], len < 0.01 ? "%.2f" : "%.1f", len);
    }

    if (len >= 1) {
        engine->DrawLine(x0, y, x5, y, &outline);
        engine->DrawLine(x0 + 1, y, x1, y, &dark);
        engine->DrawLine(x1, y, x2, y, &light);
        engine->DrawLine(x2, y, x3, y, &dark);
        engine->DrawLine(x3, y, x4, y, &light);
        engine->DrawLine(x4, y, x5 - 1, y, &dark);
        const int xs[6] = {x0, x1, x2, x3, x4, x5};
        for (int k = 0; k < 5; ++k)
            engine->DrawString((xs[k] + xs[k + 1]) / 2, yText, labels[k], &text, nullptr);
    } else {
        engine->DrawLine(x0, y, x5, y, &outline);
        engine->DrawLine(x0 + 1, y, x5 - 1, y, &dark);
        engine->DrawString((x0 + x5) / 2, yText, labels[0], &text, nullptr);
    }
    text.placement = PLACE_LEFT_MIDDLE;
    engine->DrawString(x5 + 7, y, unit, &text, nullptr);
}
