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

namespace {

// True when the selection's layer is drawn at this view: visible and within its zoom range at
// the view width in map units, as the drawing decides.
bool SelectionLayerShown(CGisMap& map, CGisLayer* layer)
{
    return layer && layer->IsVisible() && WithinZoomRange(layer, map.GetExtentWidth());
}

// The vertex marks of one selected feature: every vertex of a line, every vertex but the
// closing one of a ring. Colours are COLORREF values (0x00BBGGRR). A vertex on the one before it
// is marked blue (0xFF0032); a mark overlapping the one before (or, in a ring, the last but one
// overlapping the first) gets a larger mark under it; the first vertex of a ring its last point
// does not close is marked olive (0x00B4B4); the picked vertices of the selection are marked
// red (0x6432FF).
class VertexMarks {
public:
    VertexMarks(CGisMap& map, CFeature* feature)
        : map_(map), sel_(map.selection), feature_(feature), brush_(map.vertexMarkBrush),
          fill_(brush_.fillColour), transparency_(brush_.transparency)
    {
    }

    void Draw()
    {
        int i = 0;
        for (int k = 0; k < feature_->partCount && i < feature_->pointCount; ++k) {
            int ring = feature_->partCounts[k];
            if (ring > feature_->pointCount - i)
                ring = feature_->pointCount - i;
            DrawPart(k, ring, i);
        }
    }

private:
    // Part k of ring points from point i on; i moves past them.
    void DrawPart(int k, int ring, int& i)
    {
        int first[4] = {0, 0, 0, 0};  // the first vertex's box: x1, y1, x2, y2
        for (int l = 0; l < ring; ++l, ++i) {
            const CGeoPoint& v = feature_->points[i];
            int px[2] = {0, 0};
            map_.MapToScreen(v.x, v.y, px);
            // Far outside the window the pixel is held where its box cannot overflow.
            const int x = Held(px[0]), y = Held(px[1]);
            const int box[4] = {x - 2, y - 2, x + 2, y + 2};
            if (l == 0)
                std::memcpy(first, box, sizeof first);
            if (x <= 0 || x >= map_.windowWidth || y <= 0 || y >= map_.windowHeight)
                continue;
            const bool marked =
                feature_->type == FT_LINE || (feature_->type == FT_POLYGON && l != ring - 1);
            if (marked)
                DrawMark(k, l, ring, i, box, first);
            std::memcpy(prevBox_, box, sizeof prevBox_);
            previous_ = v;
            brush_.fillColour = fill_;
            brush_.transparency = transparency_;
        }
    }

    // The mark of vertex i, the l-th of part k (of ring points), in its box.
    void DrawMark(int k, int l, int ring, int i, const int* box, const int* first)
    {
        const CGeoPoint& v = feature_->points[i];
        const int x = box[0] + 2, y = box[1] + 2;
        auto overlaps = [box](const int* other) {
            return box[0] < other[2] && other[0] < box[2] && box[1] < other[3] && other[1] < box[3];
        };
        const bool polygon = feature_->type == FT_POLYGON;
        if (v.x == previous_.x && v.y == previous_.y) {
            brush_.transparency = 0;
            brush_.fillColour = 0xFF0032;
        } else if (overlaps(prevBox_) || (polygon && l == ring - 2 && overlaps(first))) {
            brush_.transparency = 0;
            map_.engine->FillRect(x - 5, y - 5, x + 5, y + 5, &brush_);
        }
        if (polygon && l == 0) {
            const int last = map_.geoTools.GetPartStart(feature_, k) + ring - 1;
            if (last >= 0 && last < feature_->pointCount &&
                (feature_->points[last].x != v.x || feature_->points[last].y != v.y)) {
                brush_.transparency = 0;
                brush_.fillColour = 0x00B4B4;
            }
        }
        if (Picked(k, i)) {
            brush_.transparency = 30;
            brush_.fillColour = 0x6432FF;
        }
        map_.engine->FillRect(x - 4, y - 4, x + 4, y + 4, &brush_);
    }

    // Vertex i of part k is in the selection's picked range (first..last, wrapping round).
    bool Picked(int k, int i) const
    {
        const int vf = sel_.vertexFirst, vl = sel_.vertexLast;
        if (k != sel_.vertexPart || vf < 0)
            return false;
        if (i == vf)
            return true;
        if (vl < 0)
            return false;
        if (vf < vl)
            return vf <= i && i <= vl;
        return vf > vl && (i >= vf || i <= vl);
    }

    CGisMap& map_;
    CGisSelectionImpl& sel_;
    CFeature* feature_;
    CBrushStyle& brush_;
    const uint32_t fill_;
    const int32_t transparency_;
    CGeoPoint previous_{-1.0, -1.0};
    int prevBox_[4] = {0, 0, 0, 0};  // x1, y1, x2, y2
};

}  // namespace

void CGisMap::DrawSelection(int& count)
{
    CGisSelectionImpl& sel = selection;
    CGisLayer* layer = sel.GetSelLayer();
    if (!SelectionLayerShown(*this, layer) || sel.GetSelCount() == 0)
        return;
    const bool editable = layer->IsEditable() != 0;
    const bool cornerMarks = sel.markCorners && !vertexMarks && !moveMarks &&
                             (sel.markEditableOnly == 0 || (sel.markEditableOnly == 1 && editable));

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
        if (cornerMarks) {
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
        if (vertexMarks && clone->points && clone->partCounts)
            VertexMarks(*this, clone).Draw();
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
