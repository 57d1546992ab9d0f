// Modes and the sketch: what changing the map's tool requires, resets and announces; the
// sketch that the map control builds vertex by vertex; what finishing it does in each mode
// (select, add to the editable layer, move features, move, insert or delete vertices); and
// the styles in which the sketch is drawn.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Feature.h"
#include "map/GisLayerImpl.h"
#include "MapModes.h"
#include "map/CGisMap.h"

namespace {

bool KeepsMarks(int mode)
{
    return mode == MODE_PAN || mode == MODE_ZOOM_IN || mode == MODE_ZOOM_OUT;
}

bool RedrawsOnLeave(int mode)
{
    return mode == MODE_MEASURE_LENGTH || mode == MODE_MEASURE_AREA ||
           (mode >= MODE_MOVE && mode <= MODE_DELETE_VERTEX);
}

// Least number of sketch vertices that finishing reads in each mode.
int VerticesNeeded(int mode)
{
    switch (mode) {
    case MODE_PICK:
    case MODE_SELECT_POLYGON:
    case MODE_MEASURE_AREA:
    case MODE_ADD_POINT:
    case MODE_SKETCH_POLYGON:
    case MODE_DELETE_VERTEX:
        return 1;
    case MODE_SELECT_CIRCLE:
    case MODE_SELECT_RECT:
    case MODE_ADD_RECT:
    case MODE_ADD_CIRCLE:
    case MODE_MOVE:
    case MODE_MOVE_VERTEX:
    case MODE_INSERT_VERTEX:
    case MODE_SKETCH_RECT:
    case MODE_SKETCH_CIRCLE:
        return 2;
    default:
        return 0;
    }
}

// A sketch vertex that the map control wrote as a whole number (part or vertex index),
// truncated toward zero; out-of-range values give -1.
int IndexOf(double v)
{
    if (!(v > -1.0 && v < 2147483647.0))
        return -1;
    return static_cast<int>(v);
}

}  // namespace

// ---- Modes ----

void CGisMap::SetMode(int newMode)
{
    ClearSketch();
    // Announced before the checks, so a refused change is announced as well.
    NotifyModeChange(newMode, mode);
    bool redraw = false;
    if (!KeepsMarks(newMode) && (vertexMarks || moveMarks)) {
        vertexMarks = 0;
        moveMarks = 0;
        redraw = true;
    }
    if (newMode == MODE_MOVE) {
        if (selection.GetSelCount() == 0 || selection.GetSelLayer() != GetEditLayer())
            return;
        mode = newMode;
        vertexMarks = 0;
        moveMarks = 1;
        redraw = true;
    } else if (newMode >= MODE_MOVE_VERTEX && newMode <= MODE_DELETE_VERTEX) {
        if (selection.GetSelCount() != 1 || selection.GetSelLayer() != GetEditLayer())
            return;
        CFeature* f = selection.GetSelFeature(0);
        if (!f || f->type == FT_POINT)
            return;
        mode = newMode;
        vertexMarks = 1;
        moveMarks = 0;
        redraw = true;
    }
    if (RedrawsOnLeave(mode))
        redraw = true;
    mode = newMode;
    if (redraw)
        DrawMap(0);
}

int CGisMap::GetMode()
{
    return mode;
}

// ---- The sketch ----

void CGisMap::BeginSketch()
{
    ClearSketch();
    CFeature* record = NewFeatureRecord();
    if (!record)
        return;
    record->partCounts = static_cast<int32_t*>(std::calloc(1, sizeof(int32_t)));
    if (!record->partCounts) {
        geoTools.FreeObject(record);
        return;
    }
    record->partCount = 0;
    record->pointCount = 0;
    record->points = nullptr;
    record->type = FT_SKETCH;
    record->id = 0;
    sketch = record;
    sketchActive = 1;
}

void CGisMap::ClearSketch()
{
    if (!sketch)
        return;
    sketch->partCount = 0;
    sketch->pointCount = 0;
    std::free(sketch->partCounts);
    sketch->partCounts = nullptr;
    std::free(sketch->points);
    sketch->points = nullptr;
    geoTools.FreeObject(sketch);
    sketch = nullptr;
    sketchActive = 0;
}

void CGisMap::AddSketchPoint(const CGeoPoint* point)
{
    if (!point || !sketch)
        return;
    const CGeoPoint p = *point;  // the point may lie in the array that grows
    if (!sketch->partCounts) {
        sketch->partCounts = static_cast<int32_t*>(std::calloc(1, sizeof(int32_t)));
        if (!sketch->partCounts)
            return;
    }
    auto* grown = static_cast<CGeoPoint*>(std::realloc(
        sketch->points, sizeof(CGeoPoint) * static_cast<size_t>(sketch->pointCount + 1)));
    if (!grown)
        return;
    sketch->points = grown;
    sketch->points[sketch->pointCount] = p;
    sketch->pointCount += 1;
    sketch->partCount = 1;
    sketch->partCounts[0] = sketch->pointCount;
    if (sketch->pointCount == 1)
        sketch->type = FT_POINT;
    else if (sketch->pointCount == 2)
        sketch->type = FT_LINE;
}

CGeoPoint* CGisMap::GetLastSketchPoint()
{
    if (!sketch || !sketch->points || sketch->pointCount <= 0)
        return nullptr;
    return &sketch->points[sketch->pointCount - 1];
}

CFeature* CGisMap::GetSketch()
{
    return sketch;
}

int CGisMap::IsSketchActive()
{
    return sketchActive;
}

// ---- Finishing ----

namespace {

// Closes the sketch's ring (adds the first vertex when the last differs) and makes it an area.
void CloseRing(CGisMap& map)
{
    CFeature* s = map.sketch;
    if (!s || !s->points || s->pointCount <= 0)
        return;
    const CGeoPoint first = s->points[0];
    const CGeoPoint& last = s->points[s->pointCount - 1];
    if (first.x != last.x || first.y != last.y)
        map.AddSketchPoint(&first);
    if (map.sketch)
        map.sketch->type = FT_POLYGON;
}

// Adds the sketch to the editable layer, when there is one; the sketch stays the map's.
void AddToEditLayer(CGisMap& map)
{
    if (CGisLayer* layer = map.GetEditLayer())
        layer->AddFeature(map.sketch, nullptr, nullptr);
}

// Rebuilds the sketch as the given closed ring, inactive.
void ReplaceSketch(CGisMap& map, const CGeoPoint* points, int count)
{
    map.BeginSketch();
    map.sketchActive = 0;
    for (int i = 0; i < count; ++i)
        map.AddSketchPoint(&points[i]);
    if (map.sketch)
        map.sketch->type = FT_POLYGON;
}

// The selected feature's picked vertex (or vertex range) moves to the release point. False
// when there is nothing to move.
bool MoveVertex(CGisMap& map)
{
    CGisSelectionImpl& sel = map.selection;
    CFeature* f = sel.GetSelFeature(0);
    CFeature* s = map.sketch;
    if (!f || !s || !s->points || !f->points || !f->partCounts)
        return false;
    int first = sel.vertexFirst;
    int last = sel.vertexLast;
    int part = sel.vertexPart;
    const int p = IndexOf(s->points[0].x);
    const int i = IndexOf(s->points[0].y);
    if (i < 0 || i >= f->pointCount)
        return false;  // the grabbed vertex is not one of the feature's
    const CGeoPoint release = s->points[s->pointCount - 1];
    const double dx = release.x - f->points[i].x;
    const double dy = release.y - f->points[i].y;
    auto move = [&](int v) {
        if (v >= 0 && v < f->pointCount) {
            f->points[v].x += dx;
            f->points[v].y += dy;
        }
    };
    if (first < 0 || last < 0) {
        part = p;
        first = last = i;
    }
    if (f->type == FT_MULTIPOINT) {
        move(part);  // every point of a multipoint is a part of its own
    } else {
        if (part < 0 || part >= f->partCount)
            return false;
        const int start = map.geoTools.GetPartStart(f, part);
        const int end = start + f->partCounts[part] - 1;
        // The range comes from the map control; only vertices of the feature are visited.
        const int lastVertex = f->pointCount - 1;
        if (first <= last) {
            for (int v = std::max(first, 0); v <= std::min(last, lastVertex); ++v)
                move(v);
        } else {
            for (int v = std::max(start, 0); v <= std::min(last, lastVertex); ++v)
                move(v);
            for (int v = std::max(first, 0); v <= std::min(end, lastVertex); ++v)
                move(v);
        }
        const bool wholePart = first == start && last == end;
        if (!wholePart && f->type == FT_POLYGON && start >= 0 && end < f->pointCount) {
            // The closing vertex and the first vertex of a ring stay together.
            if (first == start)
                f->points[end] = f->points[start];
            if (last == end)
                move(start);
        }
    }
    map.geoTools.RecomputeBounds(f);
    if (CGisLayer* layer = sel.GetSelLayer())
        layer->UpdateFeature(f, nullptr, nullptr, 1);
    return true;
}

// The finished shape in the sketch selects with, is added to the edit layer, or stays the sketch.
void UseFinishedShape(CGisMap& map, bool select, bool add)
{
    if (!map.sketch)
        return;
    if (select)
        map.selection.Pick(map.sketch);
    else if (add)
        AddToEditLayer(map);
}

// A circle from the sketch's centre and edge point: selected with, added to the edit layer or
// kept as the sketch, by mode.
void FinishCircle(CGisMap& map, int mode)
{
    const CGeoPoint centre = map.sketch->points[0];
    const CGeoPoint edge = map.sketch->points[1];
    const double radius = std::sqrt((edge.x - centre.x) * (edge.x - centre.x) +
                                    (edge.y - centre.y) * (edge.y - centre.y));
    map.ClearSketch();
    CFeature* circle = map.geoTools.CreateCircle(radius, 1.0, centre.x, centre.y);
    if (!circle)
        return;
    const int n = circle->partCount > 0 && circle->partCounts ? circle->partCounts[0] : 0;
    ReplaceSketch(map, circle->points, n < circle->pointCount ? n : circle->pointCount);
    map.geoTools.FreeObject(circle);
    UseFinishedShape(map, mode == MODE_SELECT_CIRCLE, mode == MODE_ADD_CIRCLE);
}

// A rectangle from the sketch's two corners, used as the circle is.
void FinishRect(CGisMap& map, int mode)
{
    const CGeoPoint p1 = map.sketch->points[0];
    const CGeoPoint p2 = map.sketch->points[1];
    const CGeoPoint ring[5] = {p1, {p1.x, p2.y}, p2, {p2.x, p1.y}, p1};
    ReplaceSketch(map, ring, 5);
    UseFinishedShape(map, mode == MODE_SELECT_RECT, mode == MODE_ADD_RECT);
}

// The selected features moved by the sketch's step (its first point to its second).
void MoveSelection(CGisMap& map)
{
    const CFeature* s = map.sketch;
    const double dx = s->points[1].x - s->points[0].x;
    const double dy = s->points[1].y - s->points[0].y;
    CGisLayer* layer = map.selection.GetSelLayer();
    for (int j = map.selection.GetSelCount() - 1; j >= 0; --j) {
        CFeature* f = map.selection.GetSelFeature(j);
        if (!f)
            continue;
        for (int v = 0; v < f->pointCount && f->points; ++v) {
            f->points[v].x += dx;
            f->points[v].y += dy;
        }
        map.geoTools.RecomputeBounds(f);
        if (layer)
            layer->UpdateFeature(f, nullptr, nullptr, 1);
    }
    map.ClearSketch();
}

// A vertex inserted after, or deleted at, the vertex of the first selected feature whose index
// the sketch's first point holds (in y); the inserted vertex is the sketch's second point.
void EditSketchVertex(CGisMap& map, bool insert)
{
    CFeature* f = map.selection.GetSelFeature(0);
    if (!f)
        return;
    const CFeature* s = map.sketch;
    const int i = IndexOf(s->points[0].y);
    CFeature* g = nullptr;
    if (i >= 0)
        g = insert ? map.geoTools.InsertVertex(f, i + 1, s->points[1].x, s->points[1].y)
                   : map.geoTools.DeleteVertices(f, i, 1);
    if (g) {
        if (CGisLayer* layer = map.selection.GetSelLayer())
            layer->UpdateFeature(g, nullptr, nullptr, 1);
        map.geoTools.FreeObject(g);
    }
    map.ClearSketch();
}

}  // namespace

void CGisMap::FinishSketch(bool shift, bool ctrl)
{
    (void)shift;  // the map control sets the selection mode itself before finishing
    sketchActive = 0;
    if (!sketch)
        return;
    int m = GetMode();
    if (m == MODE_MOVE_VERTEX && ctrl)
        m = MODE_INSERT_VERTEX;
    // Too few vertices for the mode: the sketch is left alone.
    if (sketch->pointCount < VerticesNeeded(m) || (VerticesNeeded(m) > 0 && !sketch->points))
        return;

    switch (m) {
    case MODE_PICK:
        selection.Pick(sketch);
        break;
    case MODE_SELECT_POLYGON:
        CloseRing(*this);
        selection.Pick(sketch);
        break;
    case MODE_MEASURE_AREA:
    case MODE_SKETCH_POLYGON:
        CloseRing(*this);
        break;
    case MODE_SELECT_CIRCLE:
    case MODE_ADD_CIRCLE:
    case MODE_SKETCH_CIRCLE:
        FinishCircle(*this, m);
        break;
    case MODE_SELECT_RECT:
    case MODE_ADD_RECT:
    case MODE_SKETCH_RECT:
        FinishRect(*this, m);
        break;
    case MODE_ADD_POINT:
        AddToEditLayer(*this);
        break;
    case MODE_ADD_LINE:
        if (sketch->pointCount < 2)
            ClearSketch();
        else
            AddToEditLayer(*this);
        break;
    case MODE_ADD_POLYGON:
        if (sketch->pointCount < 3) {
            ClearSketch();
        } else {
            CloseRing(*this);
            AddToEditLayer(*this);
        }
        break;
    case MODE_MOVE:
        MoveSelection(*this);
        break;
    case MODE_MOVE_VERTEX:
        if (MoveVertex(*this))
            ClearSketch();
        break;
    case MODE_INSERT_VERTEX:
    case MODE_DELETE_VERTEX:
        EditSketchVertex(*this, m == MODE_INSERT_VERTEX);
        break;
    default:
        break;
    }
}

// ---- Drawing the sketch ----

void CGisMap::DrawSketch()
{
    if (!sketch)
        return;
    CLayerStyle& s = sketchStyle;
    auto symbolS = [&s] {
        s.symbol.kind = SYMBOL_FONT_GLYPH;
        s.symbol.code = 50;
        s.symbol.colour = 0x000000;
        s.symbol.halo = 1;
        s.symbol.haloColour = 0xFFFFFF;
        s.symbol.size = 8;
    };
    auto blackPen = [&s] {
        s.line.colour = 0x000000;
        s.line.style = PEN_SOLID;
        s.line.width = 1;
    };
    auto whiteDashes = [&s] {
        s.line.colour = 0xFFFFFF;
        s.line.style = 9;
        s.line.width = 1;
    };
    auto hollowArea = [&s] {
        s.area.outlinePen = s.line;
        s.area.mode = BRUSH_TRANSPARENT;
        s.area.hatch = 1;
    };
    auto draw = [this, &s] { DrawFeature(sketch, &s, false); };

    switch (mode) {
    case MODE_POINT_SKETCH:
    case MODE_SKETCH_POINT:
        symbolS();
        s.symbol.colour = 0x0000FF;
        s.symbol.size = 10;
        draw();
        break;
    case MODE_MEASURE_LENGTH:
        symbolS();
        if (sketchActive) {
            blackPen();
            draw();
            whiteDashes();
            hollowArea();
            draw();
        } else {
            s.line.colour = 0xFFFFFF;
            s.line.style = PEN_SOLID;
            s.line.width = 3;
            draw();
            blackPen();
            hollowArea();
            draw();
        }
        break;
    case MODE_MEASURE_AREA:
        symbolS();
        blackPen();
        s.area.outlinePen = s.line;
        s.area.outline = 1;
        s.area.mode = BRUSH_TRANSPARENT;
        s.area.hatch = HATCH_SOLID;
        s.area.fillColour = 0xFFFFFF;
        s.area.transparency = 75;
        draw();
        whiteDashes();
        draw();
        break;
    case MODE_ADD_LINE:
    case MODE_SKETCH_LINE:
        if (!sketchActive)
            break;
        symbolS();
        blackPen();
        draw();
        whiteDashes();
        draw();
        break;
    case MODE_ADD_POLYGON:
    case MODE_SKETCH_POLYGON:
        if (!sketchActive)
            break;
        symbolS();
        blackPen();
        hollowArea();
        draw();
        whiteDashes();
        draw();
        break;
    case MODE_SELECT_POLYGON:
        if (!sketchActive)
            break;
        symbolS();
        blackPen();
        hollowArea();
        s.area.transparency = 30;
        draw();
        whiteDashes();
        draw();
        break;
    default:
        break;
    }
}
