// Map drawing through the drawing engine: the two passes over the engine's base and output
// buffers, the layers from the bottom to the top, one feature, raster images, the per-feature
// style text and the key pump that lets a long drawing be cancelled.
//
// The first pass (background, normal layers, their labels) ends up in both of the engine's
// buffers; the second pass (selection highlight, overlay layers with their labels, sketch,
// title, scale bar) is drawn between BeginOverlay and EndOverlay and so only into the output
// buffer, which lets a quick drawing redo the second pass alone over the kept first one.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "Feature.h"
#include "map/DrawnFeatures.h"
#include "map/FeatureReadAhead.h"
#include "map/GisLayerImpl.h"
#include "map/CGisMap.h"
#include "drawing/PixelLimit.h"
#include "RasterSource.h"
#include "RenderEngine.h"
#include "SourceKinds.h"
#include "VectorSource.h"
#include "platform/messages.h"
#include "support/CFieldList.h"
#include "support/CLogger.h"

namespace {

// The clip box lies this far outside the window, beyond any pen width, so that the edges it
// adds never show.
constexpr double kClipMargin = 4096.0;
// Pixel coordinates beyond this are held at it before clipping: a finite map coordinate far
// enough off the view gives an infinite pixel, which the clipping cannot cut.
constexpr double kFarPixel = 1e15;

// Converts map points into pixels of the window: x from the view's left edge, y downwards
// from the top edge, each cut towards zero.
struct PixelFrame {
    double left;
    double bottom;
    double resolution;
    double height;

    double X(double x) const { return (x - left) / resolution; }
    double Y(double y) const { return height - (y - bottom) / resolution; }
};

using lumbra::InPixelLimit;
using lumbra::SafePixel;

struct ClipBox {
    double left, top, right, bottom;  // top < bottom: pixel rows grow downwards

    // A point computed on an edge, held inside against rounding.
    double X(double x) const { return x < left ? left : (x > right ? right : x); }
    double Y(double y) const { return y < top ? top : (y > bottom ? bottom : y); }
};

// Appends a pixel to a part unless it equals the pixel written last for this part; the first
// two pixels of a part are always kept.
void PutPixel(std::vector<int>& pts, int& partCount, int x, int y)
{
    if (partCount >= 2) {
        const size_t n = pts.size();
        if (pts[n - 2] == x && pts[n - 1] == y)
            return;
    }
    pts.push_back(x);
    pts.push_back(y);
    ++partCount;
}

// Liang-Barsky: the part of the segment inside the box as parameters t0 <= t1; false when
// nothing of it lies inside.
bool ClipSegment(double x0, double y0, double x1, double y1, const ClipBox& b, double& t0,
                 double& t1)
{
    t0 = 0.0;
    t1 = 1.0;
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - b.left, b.right - x0, y0 - b.top, b.bottom - y0};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (!(q[i] >= 0.0))
                return false;
            continue;
        }
        const double r = q[i] / p[i];
        if (p[i] < 0.0) {
            if (r > t1)
                return false;
            if (r > t0)
                t0 = r;
        } else {
            if (r < t0)
                return false;
            if (r < t1)
                t1 = r;
        }
    }
    return t0 <= t1;
}

// A polyline in pixels (doubles) cut to the box: the pieces inside, each as a part.
void ClipPolyline(const std::vector<double>& xy, const ClipBox& box, std::vector<int>& pts,
                  std::vector<int>& counts)
{
    const size_t n = xy.size() / 2;
    bool open = false;
    int partCount = 0;
    auto close = [&] {
        if (open && partCount > 0)
            counts.push_back(partCount);
        open = false;
        partCount = 0;
    };
    for (size_t i = 0; i + 1 < n; ++i) {
        const double x0 = xy[2 * i], y0 = xy[2 * i + 1];
        const double x1 = xy[2 * i + 2], y1 = xy[2 * i + 3];
        double t0, t1;
        if (!ClipSegment(x0, y0, x1, y1, box, t0, t1)) {
            close();
            continue;
        }
        if (!open || t0 > 0.0) {
            close();
            open = true;
            PutPixel(pts, partCount, static_cast<int>(box.X(x0 + t0 * (x1 - x0))),
                     static_cast<int>(box.Y(y0 + t0 * (y1 - y0))));
        }
        PutPixel(pts, partCount, static_cast<int>(box.X(x0 + t1 * (x1 - x0))),
                 static_cast<int>(box.Y(y0 + t1 * (y1 - y0))));
        if (t1 < 1.0)
            close();
    }
    close();
}

// Sutherland-Hodgman: a ring (doubles, pixels) cut to the box, closed again. Cutting each ring
// of an area on its own keeps the even-odd filling of the rings inside the box.
void ClipRing(const std::vector<double>& ring, const ClipBox& box, std::vector<double>& out)
{
    std::vector<double> in = ring;
    for (int edge = 0; edge < 4; ++edge) {
        out.clear();
        const size_t n = in.size() / 2;
        if (n == 0)
            break;
        auto inside = [&](double x, double y) {
            switch (edge) {
            case 0:
                return x >= box.left;
            case 1:
                return x <= box.right;
            case 2:
                return y >= box.top;
            default:
                return y <= box.bottom;
            }
        };
        auto cross = [&](double ax, double ay, double bx, double by) {
            double t;
            switch (edge) {
            case 0:
                t = (box.left - ax) / (bx - ax);
                break;
            case 1:
                t = (box.right - ax) / (bx - ax);
                break;
            case 2:
                t = (box.top - ay) / (by - ay);
                break;
            default:
                t = (box.bottom - ay) / (by - ay);
                break;
            }
            out.push_back(box.X(ax + t * (bx - ax)));
            out.push_back(box.Y(ay + t * (by - ay)));
        };
        for (size_t i = 0; i < n; ++i) {
            const double ax = in[2 * ((i + n - 1) % n)], ay = in[2 * ((i + n - 1) % n) + 1];
            const double bx = in[2 * i], by = in[2 * i + 1];
            const bool aIn = inside(ax, ay);
            const bool bIn = inside(bx, by);
            if (bIn) {
                if (!aIn)
                    cross(ax, ay, bx, by);
                out.push_back(bx);
                out.push_back(by);
            } else if (aIn) {
                cross(ax, ay, bx, by);
            }
        }
        in.swap(out);
    }
    out.swap(in);
    if (out.size() >= 2) {
        out.push_back(out[0]);
        out.push_back(out[1]);
    }
}

// Reads a clause parameter as the standard library's atol does.
long long ParamInt(const std::string& text)
{
    return std::strtoll(text.c_str(), nullptr, 10);
}

// The parameters of the clause named by `name` (for instance "Pen("): the text between its
// parenthesis and the first ")" after the name, split at "," and at line feeds. An empty
// parameter at the very end does not count. False when the clause is missing or unclosed.
bool ClauseParams(const char* text, const char* name, std::vector<std::string>& params)
{
    const char* start = std::strstr(text, name);
    if (!start)
        return false;
    start += std::strlen(name);
    const char* end = std::strchr(start, ')');
    if (!end)
        return false;
    params.clear();
    std::string current;
    for (const char* p = start; p < end; ++p) {
        if (*p == ',' || *p == '\n') {
            params.push_back(current);
            current.clear();
        } else {
            current.push_back(*p);
        }
    }
    if (!current.empty())
        params.push_back(current);
    return true;
}

// The list of a layer's drawn features grows by itself in fixed steps, which copies the
// whole list at every step: a layer of a hundred thousand features read in one drawing would
// copy it hundreds of times. Before the list fills up, the drawing reserves room for twice
// what it holds (a list kept from an earlier drawing already has room for that many).
void ReserveAhead(CFeatureList& list)
{
    CPtrArray& items = list.items;
    if (items.count + 1 < items.capacity || items.capacity > INT32_MAX / 2)
        return;
    items.Reserve(std::max(items.capacity * 2, static_cast<int>(CPtrArray::kStep)));
}

// Where the records a layer's drawing is done with go: back to the reading ahead, which frees
// them on its worker between two batches, or to the driver, in batches while the reading ahead
// of other layers rests (so that the two threads do not take turns at the driver per record).
class DoneRecords {
public:
    DoneRecords(FeatureReadAhead* readAhead, int ahead, VectorSource* source)
        : readAhead(readAhead), ahead(ahead), source(source)
    {
    }
    ~DoneRecords() { Flush(); }
    DoneRecords(const DoneRecords&) = delete;
    DoneRecords& operator=(const DoneRecords&) = delete;

    void Release(CFeature* f)
    {
        if (ahead >= 0) {
            readAhead->Recycle(ahead, f);
        } else if (!readAhead) {
            source->FreeFeature(f);
        } else {
            waiting.push_back(f);
            if (waiting.size() >= FeatureReadAhead::kAhead)
                Flush();
        }
    }

    void Flush()
    {
        if (waiting.empty())
            return;
        if (readAhead)
            readAhead->Pause();
        for (CFeature* f : waiting)
            source->FreeFeature(f);
        if (readAhead)
            readAhead->Resume();
        waiting.clear();
    }

private:
    FeatureReadAhead* readAhead;
    int ahead;  // the layer's source among those read ahead, or -1
    VectorSource* source;
    std::vector<CFeature*> waiting;
};

}  // namespace

// Writes the Symbol, Pen and Brush clauses of a style text into the style.
static void ApplyStyleText(const char* text, CLayerStyle* style);

// ---- DrawMap ----

int CGisMap::DrawMap(int full)
{
    if (!drawingEnabled || !engine || windowWidth == 0 || windowHeight == 0)
        return 0;
    if (drawing) {
        // Asked for from inside the running drawing (a key handled while it pumps the key
        // messages, which may also have moved the view): the running drawing stops at its
        // next test and this one follows when it has returned, so that no list or view
        // changes under the running one.
        if (deferredDraw < 0 || full == 1)
            deferredDraw = full;
        drawCancelled = 1;
        return 0;
    }
    drawing = 1;
    int count = 0;
    try {
        count = DrawOnce(full);
        while (deferredDraw >= 0 && drawingEnabled && engine && windowWidth != 0 &&
               windowHeight != 0) {
            const int next = deferredDraw;
            deferredDraw = -1;
            count = DrawOnce(next);
        }
    } catch (...) {
        // Nothing leaves the library; the next drawing is a full one.
        WriteLog(&g_logger, "Error occured in DrawMap");
        firstPassIncomplete = 1;
        count = 0;
    }
    deferredDraw = -1;
    drawing = 0;
    ShowPendingNotices();
    return count;
}

int CGisMap::DrawOnce(int full)
{
    WriteDebugLog(&g_logger, "--- DrawMap ---");
    int count = 0;
    drawCancelled = 0;

    auto secondPass = [this, &count] {
        engine->BeginOverlay();
        DrawSelection(count);
        DrawLayers(1, count);
        DrawLabels(1, count);
        engine->EndOverlay();
        engine->Flush();
    };

    const int layerCount = layers.GetLayerCount();
    if (!reloadAll && !full && layerCount > 0 && !firstPassIncomplete) {
        const double viewWidth = GetExtentWidth();
        bool firstPassChanged = false;
        for (int i = layerCount - 1; i >= 0 && !firstPassChanged; --i) {
            CGisLayerImpl* layer = layers.LayerAt(i);
            if (!layer || layer->IsOverlay())
                continue;
            const int type = layer->GetLayerType();
            if (type != LAYER_VECTOR && type != LAYER_RASTER)
                continue;
            if (!layer->IsVisible() || !WithinZoomRange(layer, viewWidth))
                continue;
            firstPassChanged = layer->redrawPending == 1;
        }
        if (!firstPassChanged) {
            secondPass();
            return 0;
        }
    }

    if (snapBufferOn && snapBuffer)
        std::memset(static_cast<void*>(snapBuffer), 0,
                    sizeof(CGeoPoint) * static_cast<size_t>(windowWidth) *
                        static_cast<size_t>(windowHeight));
    engine->FillRect(0, 0, windowWidth, windowHeight, &backgroundBrush);
    labelRegistry.Clear();
    DrawLayers(0, count);
    DrawLabels(0, count);
    // A cancelled first pass leaves an incomplete base picture behind: the next drawing is
    // then a full one.
    firstPassIncomplete = drawCancelled ? 1 : 0;
    secondPass();
    // Only a drawing that ran to its end has brought every layer up to the view.
    if (full == 1 && !drawCancelled)
        reloadAll = 0;
    WriteDebugLog(&g_logger, "-- DrawMap %d OK --", count);
    return count;
}

// The vector layers of the pass that the drawing reads from their drivers with their view
// filter set, in drawing order, are read ahead on a worker thread from here on. Layers with
// per-feature styles or under an SLD document are read by the drawing itself.
void CGisMap::StartReadAhead(int pass)
{
    readAheadLayers.clear();
    if (sld.GetLayerCount() != 0)
        return;
    const double viewWidth = GetExtentWidth();
    std::vector<FeatureReadAhead::Source> sources;
    for (int i = layers.GetLayerCount() - 1; i >= 0; --i) {
        CGisLayerImpl* layer = layers.LayerAt(i);
        if (!layer || layer->IsOverlay() != pass || !layer->IsVisible())
            continue;
        if (!WithinZoomRange(layer, viewWidth) || !layer->EnsureOpen() ||
            layer->GetLayerType() != LAYER_VECTOR)
            continue;
        const char* keyField = layer->GetKeyField();
        VectorSource* source = layer->GetOpenDriver();
        if (!layer->MustRead(reloadAll) || (keyField && *keyField) || !source)
            continue;
        layer->SetViewFilter(view[0], view[1], view[2], view[3]);
        sources.push_back({source, 0});
        readAheadLayers.push_back(i);
    }
    if (!sources.empty())
        readAhead = new FeatureReadAhead(std::move(sources));
}

// A drawing that draws no labels of a layer needs no label text: making it costs the driver a
// good part of its reading (the label's fields parsed, the text made and copied) for every
// feature in the view.
void CGisMap::LeaveOutLabelText(int pass)
{
    labelTextLeftOut.clear();
    const double viewWidth = GetExtentWidth();
    for (int i = layers.GetLayerCount() - 1; i >= 0; --i) {
        CGisLayerImpl* layer = layers.LayerAt(i);
        if (!layer || layer->IsOverlay() != pass || !layer->IsVisible())
            continue;
        if (!WithinZoomRange(layer, viewWidth) || !layer->EnsureOpen() ||
            layer->GetLayerType() != LAYER_VECTOR)
            continue;
        VectorSource* source = layer->GetOpenDriver();
        if (!source)
            continue;
        if (LabelsDrawn(layer)) {
            if (layer->drawnWithoutLabels)
                layer->redrawPending = 1;
            continue;
        }
        // Only an expression the layer gave can be given back afterwards.
        const std::optional<std::string>& expression = layer->driverLabelExpression;
        if (!layer->MustRead(reloadAll) || !expression || expression->empty())
            continue;
        source->SetLabelExpression("");
        labelTextLeftOut.push_back(i);
    }
}

void CGisMap::RestoreLabelText()
{
    for (int i : labelTextLeftOut)
        if (CGisLayerImpl* layer = layers.LayerAt(i))
            if (VectorSource* source = layer->GetOpenDriver();
                source && layer->driverLabelExpression)
                source->SetLabelExpression(layer->driverLabelExpression->c_str());
    labelTextLeftOut.clear();
}

void CGisMap::DrawLayers(int pass, int& count)
{
    // The reading ahead ends with the layers' drawing, however that ends.
    struct ReadAheadEnd {
        CGisMap* map;
        ~ReadAheadEnd()
        {
            delete map->readAhead;
            map->readAhead = nullptr;
            map->readAheadLayers.clear();
            map->RestoreLabelText();
        }
    } readAheadEnd{this};
    LeaveOutLabelText(pass);
    StartReadAhead(pass);
    const double viewWidth = GetExtentWidth();
    for (int i = layers.GetLayerCount() - 1; i >= 0 && !drawCancelled; --i) {
        CGisLayerImpl* layer = layers.LayerAt(i);
        if (!layer || layer->IsOverlay() != pass || !layer->IsVisible())
            continue;
        if (!WithinZoomRange(layer, viewWidth) || !layer->EnsureOpen())
            continue;
        const int type = layer->GetLayerType();
        if (type == LAYER_VECTOR) {
            if (sld.GetLayerCount() == 0) {
                DrawVectorLayer(i, count, layer->GetStyle());
                continue;
            }
            bool any = false;
            while (const CLayerStyle* s = sld.NextFeatureStyle(layer->GetLayerName())) {
                const CLayerStyle copy = *s;  // the reader's record lasts until its next lookup
                any = true;
                DrawVectorLayer(i, count, &copy);
            }
            if (!any)
                DrawVectorLayer(i, count, layer->GetStyle());
        } else if (type == LAYER_RASTER) {
            CImageStyle image = layer->GetStyle()->image;
            if (sld.GetLayerCount() > 0)
                if (const CLayerStyle* s = sld.RasterStyleFor(layer->GetLayerName()))
                    image = s->image;
            DrawRasterLayer(i, &image);
        }
    }
    if (pass != 1)
        return;
    DrawSketch();
    DrawTitle();
    if (scaleBarShown && GetExtentWidth() != 0.0 && GetExtentHeight() != 0.0)
        DrawScaleBar();
}

// ---- Layers ----

void CGisMap::DrawVectorLayer(int layerIndex, int& count, const CLayerStyle* style)
{
    CGisLayerImpl* layer = layers.LayerAt(layerIndex);
    if (!layer) {
        WriteLog(&g_logger, "Invalid layer ID");
        return;
    }
    // One working copy for the whole layer: what a feature's style text sets stays in force
    // for the following features until another text sets it again.
    CLayerStyle working = style ? *style : layer->style;
    const bool reload = layer->MustRead(reloadAll);
    CFeatureList& drawn = layer->drawnFeatures;
    // The layer's place among the layers read ahead (they have their view filter set).
    const auto placed = std::find(readAheadLayers.begin(), readAheadLayers.end(), layerIndex);
    const int ahead = readAhead && reload && placed != readAheadLayers.end()
                          ? static_cast<int>(placed - readAheadLayers.begin())
                          : -1;
    if (reload) {
        drawn.RemoveAll();
        layer->drawnWhole = true;
        layer->drawnWithoutLabels = std::find(labelTextLeftOut.begin(), labelTextLeftOut.end(),
                                              layerIndex) != labelTextLeftOut.end();
        if (ahead < 0)
            layer->SetViewFilter(view[0], view[1], view[2], view[3]);
    }
    const bool overlay = layer->IsOverlay() != 0;
    if (!overlay)
        engine->BeginDirect();

    VectorSource* source = layer->GetOpenDriver();
    const char* keyField = layer->GetKeyField();
    const bool styled = keyField && *keyField;
    const int withFields = styled ? 1 : 0;
    const bool fillSnap = layer->CanSelect();

    DoneRecords done(readAhead, ahead, source);
    auto release = [&](CFeature* f) { done.Release(f); };
    auto read = [&](bool first) -> CFeature* {
        if (ahead >= 0)
            return readAhead->Next(ahead);
        return first ? source->GetFirstFeature(withFields) : source->GetNextFeature(withFields);
    };
    // The layer keeps what it read while that stays within the budget; past it the layer
    // keeps nothing, and every feature goes back once drawn.
    size_t keptBytes = 0;
    auto keep = [&](CFeature* f) {
        if (!layer->drawnWhole)
            return false;
        keptBytes += KeptRecordBytes(f);
        if (keptBytes > drawnFeatureBudget) {
            for (int i = 0; i < drawn.Count(); ++i)
                release(drawn.GetAt(i));
            drawn.items.RemoveAll();
            layer->drawnWhole = false;
            return false;
        }
        ReserveAhead(drawn);  // a failed reservation leaves the list's own growth
        return true;
    };

    int next = 0;
    CFeature* feature = nullptr;
    if (reload)
        feature = source ? read(true) : nullptr;
    else
        feature = drawn.GetAt(next++);
    while (feature && !drawCancelled) {
        const bool kept = reload && keep(feature);
        if (kept && !drawn.Add(feature)) {
            release(feature);  // no room in the list: not kept, not drawn
            feature = read(false);
            continue;
        }
        ++count;
        if (styled) {
            if (feature->fields)
                static_cast<CFieldList*>(feature->fields)->SetLayer(layer);
            ParseMapInfoStyle(feature, &working, keyField);
        }
        DrawFeature(feature, &working, fillSnap);
        if (reload && !kept)
            release(feature);
        if (count % 10000 == 0) {
            engine->Flush();
            // The pump's handlers may reach the drivers: the reading rests meanwhile.
            if (readAhead)
                readAhead->Pause();
            PumpMessages();
            if (readAhead)
                readAhead->Resume();
        }
        if (reload)
            feature = read(false);
        else
            feature = next < drawn.Count() ? drawn.GetAt(next++) : nullptr;
    }
    bool complete = true;
    if (feature && reload) {
        // Cancelled with a feature read ahead: it goes back to the driver, and the layer must
        // be read again, since its list holds only what was read before the cancel.
        release(feature);
        complete = false;
    }
    if (ahead >= 0 && !readAhead->ReachedEnd(ahead)) {
        // Cancelled: nothing more is read, and what was read ahead goes back.
        readAhead->Stop();
        complete = false;
    }
    done.Flush();
    if (source)
        layer->SetGeometryTypes(source->GetGeometryTypes());
    if (!overlay)
        engine->EndDirect();
    layer->redrawPending = complete ? 0 : 1;
}

void CGisMap::DrawRasterLayer(int layerIndex, const CImageStyle* imageStyle)
{
    CGisLayerImpl* layer = layers.LayerAt(layerIndex);
    if (!layer)
        return;
    if (reloadAll || layer->redrawPending)
        layer->SetViewFilter(view[0], view[1], view[2], view[3]);
    LayerDriver* driver = layer->GetDriver();
    if (!driver || layer->driverLibrary != LAYER_RASTER)
        return;
    auto* raster = static_cast<RasterSource*>(driver);
    uint8_t* planes = nullptr;
    int x = 0, y = 0, width = 0, height = 0;
    if (!raster->GetViewImage(&planes, &x, &y, &width, &height))
        planes = nullptr;
    engine->BeginDirect();
    engine->DrawImage(planes, x, y, width, height, imageStyle);
    engine->EndDirect();
    layer->redrawPending = 0;
}

// The vertices a part takes: its count, none when negative, at most those left.
static int PartLength(int count, int left)
{
    if (count < 0)
        count = 0;
    return count > left ? left : count;
}

// A line or area that reaches beyond the pixel limit: cut in floating point to a box round
// the window, then converted.
static void DrawClipped(CGisMap& map, CFeature* feature, const CLayerStyle* s,
                        const PixelFrame& frame, bool snap)
{
    const int windowWidth = map.windowWidth;
    const int windowHeight = map.windowHeight;
    const int type = feature->type;
    const int pointCount = feature->pointCount;
    const int partCount = feature->partCount;
    const ClipBox box{-kClipMargin, -kClipMargin, windowWidth + kClipMargin,
                      windowHeight + kClipMargin};
    std::vector<int> pts;
    std::vector<int> counts;
    std::vector<double> part;
    std::vector<double> ring;
    int v = 0;
    for (int k = 0; k < partCount; ++k) {
        const int n = PartLength(feature->partCounts[k], pointCount - v);
        part.clear();
        for (int l = 0; l < n; ++l, ++v) {
            const CGeoPoint& p = feature->points[v];
            // A vertex that is no number is left out; one that lies beyond any pixel is held
            // far outside the box, which keeps the direction of its edges inside it.
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                continue;
            const double fx = std::clamp(frame.X(p.x), -kFarPixel, kFarPixel);
            const double fy = std::clamp(frame.Y(p.y), -kFarPixel, kFarPixel);
            if (snap && fx >= 0 && fy >= 0 && fx < windowWidth && fy < windowHeight)
                map.PutSnapPoint(static_cast<int>(fx), static_cast<int>(fy), &p);
            part.push_back(fx);
            part.push_back(fy);
        }
        if (type == FT_LINE) {
            ClipPolyline(part, box, pts, counts);
            continue;
        }
        ClipRing(part, box, ring);
        if (ring.size() < 8)
            continue;  // nothing of the ring lies in the box
        int kept = 0;
        for (size_t i = 0; i + 1 < ring.size(); i += 2)
            PutPixel(pts, kept, static_cast<int>(ring[i]), static_cast<int>(ring[i + 1]));
        counts.push_back(kept);
    }
    if (counts.empty())
        return;
    if (type == FT_LINE)
        map.engine->DrawPolylines(pts.data(), counts.data(), static_cast<int>(counts.size()),
                                  &s->line);
    else
        map.engine->FillPolygons(pts.data(), counts.data(), static_cast<int>(counts.size()),
                                 &s->area);
}

// ---- One feature ----

// Makes room for a feature's pixels in the map's screen buffers; false when memory runs out.
static bool GrowScreenBuffers(CGisMap& map, int pointCount, int partCount)
{
    if (map.screenPointCapacity < pointCount) {
        const int capacity = pointCount + 20;
        void* grown =
            std::realloc(map.screenPoints, sizeof(int32_t) * 2 * static_cast<size_t>(capacity));
        if (!grown) {
            WriteLog(&g_logger, "Memory realloc error");
            return false;
        }
        map.screenPoints = static_cast<int32_t*>(grown);
        map.screenPointCapacity = capacity;
    }
    if (map.screenPartCapacity < partCount) {
        const int capacity = partCount + 5;
        void* grown =
            std::realloc(map.screenPartCounts, sizeof(int32_t) * static_cast<size_t>(capacity));
        if (!grown) {
            WriteLog(&g_logger, "Memory realloc error");
            return false;
        }
        map.screenPartCounts = static_cast<int32_t*>(grown);
        map.screenPartCapacity = capacity;
    }
    return true;
}

// The symbols of a point or multipoint; the record's box grows by the symbols' size.
static void DrawPoints(CGisMap& map, CFeature* feature, const CLayerStyle* s,
                       const PixelFrame& frame, int pointCount, int partCount, bool snap)
{
    const double half = std::trunc((static_cast<double>(s->symbol.size) + 5) / 2);
    const double dx = half * map.GetExtentWidth() / map.windowWidth;
    const double dy = half * map.GetExtentHeight() / map.windowHeight;
    for (int i = 0; i < partCount && i < pointCount; ++i) {
        const CGeoPoint& v = feature->points[i];
        if (!std::isfinite(v.x) || !std::isfinite(v.y))
            continue;  // a point that is no number is not drawn
        const int px = SafePixel(frame.X(v.x));
        const int py = SafePixel(frame.Y(v.y));
        map.engine->DrawSymbol(px, py, &s->symbol, nullptr, true);
        if (snap)
            map.PutSnapPoint(px, py, &v);
        CGeoRect& b = feature->bbox;  // left (min x), top (max y), right, bottom
        if (v.x - dx < b[0])
            b[0] = v.x - dx;
        if (v.x + dx > b[2])
            b[2] = v.x + dx;
        if (v.y - dy < b[3])
            b[3] = v.y - dy;
        if (v.y + dy > b[1])
            b[1] = v.y + dy;
    }
}

// Are all vertices within the pixel limit? Then they are converted into the map's screen
// buffers, repeated pixels of a part dropped, and the answer is true. The test and the
// conversion share one pass over the vertices (one division per coordinate); a vertex beyond
// the limit ends it, and what was converted is dropped.
static bool ConvertInLimit(CGisMap& map, const CFeature* feature, const PixelFrame& frame,
                           int pointCount, int partCount)
{
    int32_t* screenPoints = map.screenPoints;
    bool inLimit = true;
    int v = 0;
    int out = 0;
    for (int k = 0; k < partCount && inLimit; ++k) {
        const int n = PartLength(feature->partCounts[k], pointCount - v);
        int kept = 0;
        for (int l = 0; l < n; ++l, ++v) {
            const CGeoPoint& p = feature->points[v];
            const double fx = frame.X(p.x);
            const double fy = frame.Y(p.y);
            if (!InPixelLimit(fx) || !InPixelLimit(fy)) {
                inLimit = false;
                break;
            }
            const int px = static_cast<int>(fx);
            const int py = static_cast<int>(fy);
            if (kept >= 2 && screenPoints[2 * (out - 1)] == px &&
                screenPoints[2 * (out - 1) + 1] == py)
                continue;
            screenPoints[2 * out] = px;
            screenPoints[2 * out + 1] = py;
            ++out;
            ++kept;
        }
        map.screenPartCounts[k] = kept;
    }
    // Vertices after the last part count the same for the limit.
    for (; v < pointCount && inLimit; ++v)
        inLimit = InPixelLimit(frame.X(feature->points[v].x)) &&
                  InPixelLimit(frame.Y(feature->points[v].y));
    return inLimit;
}

// The snap buffer gets every vertex of the parts, repeated pixels too.
static void SnapParts(CGisMap& map, const CFeature* feature, const PixelFrame& frame,
                      int pointCount, int partCount)
{
    int v = 0;
    for (int k = 0; k < partCount; ++k) {
        const int n = PartLength(feature->partCounts[k], pointCount - v);
        for (int l = 0; l < n; ++l, ++v) {
            const CGeoPoint& p = feature->points[v];
            map.PutSnapPoint(static_cast<int>(frame.X(p.x)), static_cast<int>(frame.Y(p.y)), &p);
        }
    }
}

void CGisMap::DrawFeature(CFeature* feature, const CLayerStyle* style, bool fillSnapBuffer)
{
    // The record is looked at only once it is known to exist.
    if (!feature || !engine)
        return;
    const int pointCount = feature->pointCount > 0 && feature->points ? feature->pointCount : 0;
    const int partCount = feature->partCount > 0 && feature->partCounts ? feature->partCount : 0;
    if (!GrowScreenBuffers(*this, pointCount, partCount))
        return;
    // The map's default style is only read here (a working copy would zero and copy a whole
    // style for every feature).
    const CLayerStyle* s = style ? style : &defaultStyle;
    const double res = resolution > 0.0 ? resolution : GetExtentWidth() / windowWidth;
    if (!(res > 0.0))
        return;
    const PixelFrame frame{view[0], view[3], res, static_cast<double>(windowHeight)};
    const bool snap = fillSnapBuffer && snapBufferOn && snapBuffer;
    const int type = feature->type;

    if (type == FT_POINT || type == FT_MULTIPOINT) {
        DrawPoints(*this, feature, s, frame, pointCount, partCount, snap);
        return;
    }
    if (type != FT_LINE && type != FT_POLYGON)
        return;
    if (pointCount == 0 || partCount == 0)
        return;

    // Within the pixel limit the vertices are converted in place; otherwise the feature is
    // clipped to a box round the window before it is converted.
    if (ConvertInLimit(*this, feature, frame, pointCount, partCount)) {
        if (snap)
            SnapParts(*this, feature, frame, pointCount, partCount);
        if (type == FT_LINE)
            engine->DrawPolylines(screenPoints, screenPartCounts, partCount, &s->line);
        else
            engine->FillPolygons(screenPoints, screenPartCounts, partCount, &s->area);
        return;
    }

    try {
        DrawClipped(*this, feature, s, frame, snap);
    } catch (const std::bad_alloc&) {
        WriteLog(&g_logger, "Memory realloc error");  // this feature is not drawn
    }
}

// ---- Per-feature style text ----

void CGisMap::ParseMapInfoStyle(CFeature* feature, CLayerStyle* style, const char* fieldName)
{
    if (!feature || !style || !feature->fields || !fieldName)
        return;
    const char* text = feature->fields->GetValue(fieldName);
    if (!text)
        return;
    try {
        ApplyStyleText(text, style);
    } catch (const std::bad_alloc&) {
        // no room for the parameters: the clauses not yet applied are left out
    }
}

static void ApplyStyleText(const char* text, CLayerStyle* style)
{
    std::vector<std::string> p;
    if (ClauseParams(text, "Symbol(", p)) {
        CSymbolStyle& sym = style->symbol;
        const size_t n = p.size();
        if (n > 0)
            sym.kind = static_cast<int32_t>(ParamInt(p[0]));
        if (n > 1) {
            std::memset(sym.name, 0, sizeof sym.name);
            std::strncpy(sym.name, p[1].c_str(), sizeof sym.name - 1);
        }
        if (n > 2)
            sym.angle = static_cast<uint32_t>(ParamInt(p[2]));
        if (n > 3)
            sym.size = static_cast<int32_t>(ParamInt(p[3]));
        if (n > 4)
            sym.transparency = static_cast<int32_t>(ParamInt(p[4]));
        if (n > 5)
            sym.shadow = static_cast<int32_t>(ParamInt(p[5]));
        if (n > 6)
            sym.halo = static_cast<int32_t>(ParamInt(p[6]));
        if (n > 7)
            sym.code = static_cast<int32_t>(ParamInt(p[7]));
        if (n > 8)
            sym.colour = static_cast<uint32_t>(ParamInt(p[8]));
        if (n > 9)
            sym.haloColour = static_cast<uint32_t>(ParamInt(p[9]));
    }
    if (ClauseParams(text, "Pen(", p)) {
        CPenStyle& line = style->line;
        CPenStyle& outline = style->area.outlinePen;
        const size_t n = p.size();
        if (n > 0)
            line.colour = outline.colour = static_cast<uint32_t>(ParamInt(p[0]));
        if (n > 1)
            line.width = outline.width = static_cast<int32_t>(ParamInt(p[1]));
        if (n > 2)
            line.style = outline.style = static_cast<int32_t>(ParamInt(p[2]));
        if (n > 3)
            line.transparency = outline.transparency = static_cast<int32_t>(ParamInt(p[3]));
    }
    if (ClauseParams(text, "Brush(", p)) {
        CBrushStyle& area = style->area;
        const size_t n = p.size();
        if (n > 0)
            area.hatch = static_cast<int32_t>(ParamInt(p[0]));
        if (n > 1)
            area.fillColour = static_cast<uint32_t>(ParamInt(p[1]));
        if (n > 2)
            area.backColour = static_cast<uint32_t>(ParamInt(p[2]));
        if (n > 3)
            area.mode = static_cast<int32_t>(ParamInt(p[3]));
        if (n > 4)
            area.transparency = static_cast<int32_t>(ParamInt(p[4]));
    }
}

// ---- Key pump ----

void CGisMap::PumpMessages()
{
    // The GUI's hook removes and dispatches the thread's pending key messages (key-down to
    // character); its Esc handling calls CancelDraw.
    PumpKeyMessages();
}
