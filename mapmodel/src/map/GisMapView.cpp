// The view: the map rectangle shown in a window of a given pixel size, kept in the window's
// shape and near the data; conversion between map points and pixels; the map's coordinate
// system and the transformation of arbitrary coordinates.
#include <cmath>
#include <climits>
#include <new>

#include "map/GisLayerImpl.h"
#include "map/CGisMap.h"
#include "VectorSource.h"
#include "support/CLogger.h"
#include "support/SaturatingInt.h"

namespace {

double RectWidth(const CGeoRect& r)
{
    return std::fabs(r[2] - r[0]);
}

double RectHeight(const CGeoRect& r)
{
    return std::fabs(r[3] - r[1]);
}

// A rectangle in corner order about a centre.
CGeoRect AboutCentre(double cx, double cy, double width, double height)
{
    CGeoRect r;
    r[0] = cx - width / 2;
    r[1] = cy - height / 2;
    r[2] = cx + width / 2;
    r[3] = cy + height / 2;
    return r;
}

// An extent-order rectangle (left, top, right, bottom) in corner order.
CGeoRect CornersOf(const CGeoRect& e)
{
    return CGeoRect(e[0], e[1], e[2], e[3]);
}

// Widens a corner-order rectangle (all zero: none yet) by r. A rectangle all zero (no extent) or
// with a non-finite side widens nothing; a point or a line widens it as what it is.
void WidenBy(CGeoRect& wide, const CGeoRect& r)
{
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(r[i]))
            return;
    if (r.IsNull())
        return;
    if (wide.IsNull()) {
        wide = r;
        return;
    }
    if (r[0] < wide[0])
        wide[0] = r[0];
    if (r[1] < wide[1])
        wide[1] = r[1];
    if (r[2] > wide[2])
        wide[2] = r[2];
    if (r[3] > wide[3])
        wide[3] = r[3];
}

}  // namespace

double CGisMap::ZoomOutLimit() const
{
    const CGeoRect& data = fullExtent;
    if (data.IsNull() || windowWidth <= 0 || windowHeight <= 0)
        return 0.0;
    if (RectHeight(data) > RectWidth(data))
        return 2 * RectHeight(data) * (static_cast<double>(windowWidth) / windowHeight);
    return 2 * RectWidth(data);
}

bool CGisMap::FitExtent(CGeoRect r)
{
    // A restored view keeps its width through moves (a pan, the program following the GPS
    // position), which the pull towards the data still holds, until the next zoom.
    const double viewWidth = RectWidth(view);
    const bool move = viewRestored && std::fabs(RectWidth(r) - viewWidth) <= 1e-9 * viewWidth;
    // A zoom out never narrows the view: one already wider than the zoom-out limit (restored
    // so, or wide before the layers opened so far were known) keeps its width and, as a move
    // does, its centre while that lies within the data.
    const double limit = ZoomOutLimit();
    if (!move && limit != 0.0 && viewWidth > limit && RectWidth(r) > viewWidth &&
        std::isfinite(RectWidth(r)) && RectHeight(r) != 0.0)
        return FitRect(CornersOf(view), ViewLimits::Pull);
    if (!FitRect(r, move ? ViewLimits::Pull : ViewLimits::All))
        return false;
    viewRestored = move ? 1 : 0;
    return true;
}

bool CGisMap::FitRect(CGeoRect r, ViewLimits limits)
{
    // A rectangle with a non-finite side (from a layer with non-finite points) would leave a
    // view that nothing can leave again.
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(r[i]))
            return false;
    double w = RectWidth(r);
    double h = RectHeight(r);
    if (w == 0.0 || h == 0.0)
        return false;
    r = CGeoRect(r[0], r[1], r[2], r[3]);
    if (windowWidth <= 0 || windowHeight <= 0) {
        // No window yet: keep the rectangle as asked; the first SetWindowSize fits it.
        view.Set(r[0], r[1], r[2], r[3]);
        reloadAll = 1;
        return true;
    }
    const double ww = windowWidth;
    const double wh = windowHeight;
    const double aspect = ww / wh;

    // The zoom-out limit and the pull towards the data, from the layers opened so far.
    const CGeoRect& data = fullExtent;
    const double limit = limits == ViewLimits::None ? 0.0 : ZoomOutLimit();
    const double cx = (r[0] + r[2]) / 2;
    const double cy = (r[1] + r[3]) / 2;
    if (limits == ViewLimits::All && limit != 0.0 && w > limit)
        r = AboutCentre(cx, cy, limit, limit / aspect);
    if (RectWidth(r) < 0.1)
        r = AboutCentre(cx, cy, 0.1, 0.1 / aspect);

    w = RectWidth(r);
    h = RectHeight(r);
    double u = w / ww;
    if (h / wh > u)
        u = h / wh;
    const double dx = ((ww - w / u) / 2) * u;
    const double dy = ((wh - h / u) / 2) * u;
    r[0] -= dx;
    r[2] += dx;
    r[1] -= dy;
    r[3] += dy;

    if (limit != 0.0) {
        const double halfW = (ww / 2) * u;
        const double halfH = (wh / 2) * u;
        double shift;
        if (r[2] > data[2] + halfW) {
            shift = r[2] - (data[2] + halfW);
            r[0] -= shift;
            r[2] -= shift;
        }
        if (r[1] < data[1] - halfH) {
            shift = (data[1] - halfH) - r[1];
            r[1] += shift;
            r[3] += shift;
        }
        if (r[3] > data[3] + halfH) {
            shift = r[3] - (data[3] + halfH);
            r[1] -= shift;
            r[3] -= shift;
        }
        if (r[0] < data[0] - halfW) {
            shift = (data[0] - halfW) - r[0];
            r[0] += shift;
            r[2] += shift;
        }
    }
    view.Set(r[0], r[1], r[2], r[3]);
    reloadAll = 1;
    resolution = RectWidth(r) / GetWindowWidth();
    return true;
}

void CGisMap::ExtendFullExtent(const CGeoRect& r)
{
    WidenBy(fullExtent, r);
}

void CGisMap::KeepRemovedExtent(const CGisLayerImpl& layer)
{
    if (layer.isOpen)
        WidenBy(removedExtents[layer.SourceKey()], CornersOf(layer.extent));
}

void CGisMap::ForgetRemovedExtent(const std::string& source)
{
    if (!source.empty() && removedExtents.erase(source) > 0)
        RebuildFullExtent();
}

void CGisMap::RebuildFullExtent()
{
    fullExtent = CGeoRect();
    for (const auto& [source, removed] : removedExtents)
        WidenBy(fullExtent, removed);
    // Layers not opened yet have widened nothing so far.
    for (int i = 0; i < layers.GetLayerCount(); ++i)
        if (const CGisLayerImpl* layer = layers.LayerAt(i); layer->isOpen)
            ExtendFullExtent(CornersOf(layer->extent));
}

void CGisMap::SetViewExtent(double x1, double y1, double x2, double y2)
{
    FitExtent(CGeoRect(x1, y1, x2, y2));
}

CGeoRect* CGisMap::GetViewExtent(CGeoRect* out)
{
    if (out)
        *out = view;
    return out;
}

void CGisMap::SetWindowSize(int width, int height)
{
    if (width < 1 || height < 1)
        return;
    windowWidth = width;
    windowHeight = height;
    const double u = RectWidth(view) / width;
    if (u > 0.0) {
        const double e = ((height - RectHeight(view) / u) / 2) * u;
        view[3] -= e;
        view[1] += e;
    }
    // A restored view keeps its width and centre in the new window shape.
    FitRect(CGeoRect(view[0], view[1], view[2], view[3]),
            viewRestored ? ViewLimits::None : ViewLimits::All);
    ResetSnapBuffer();
}

int CGisMap::GetWindowWidth()
{
    return windowWidth;
}

int CGisMap::GetWindowHeight()
{
    return windowHeight;
}

bool CGisMap::ViewAbout(double width, double x, double y, CGeoRect& r)
{
    if (width == 0.0)
        return false;
    if (x == 0.0 && y == 0.0)
        return false;
    double half = width / 2;
    if (windowWidth > 0 && windowHeight > 0)
        half = width * (static_cast<double>(windowHeight) / windowWidth) / 2;
    r[0] = x - width / 2;
    r[2] = x + width / 2;
    r[1] = y - half;
    r[3] = y + half;
    return true;
}

void CGisMap::SetView(double width, double x, double y)
{
    CGeoRect r;
    if (ViewAbout(width, x, y, r))
        FitExtent(r);
}

void CGisMap::RestoreView(double width, double x, double y)
{
    // The extents of the layers of a document loaded without opening are not known yet: from
    // the few opened so far the limits would cut the view or pull it off the rest of the data.
    CGeoRect r;
    if (ViewAbout(width, x, y, r) && FitRect(r, ViewLimits::None))
        viewRestored = 1;
}

bool CGisMap::SetWindowView(int width, int height, const CGeoRect* shown)
{
    if (!shown || width < 0 || height < 0)
        return false;
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite((*shown)[i]))
            return false;
    if (RectWidth(*shown) == 0.0 || RectHeight(*shown) == 0.0)
        return false;
    const bool resized = width != windowWidth || height != windowHeight;
    windowWidth = width;
    windowHeight = height;
    view = *shown;
    view.Normalize();
    reloadAll = 1;
    resolution = width > 0 ? RectWidth(view) / width : 0.0;
    if (resized)
        ResetSnapBuffer();
    return true;
}

CGeoPoint* CGisMap::GetCenter(CGeoPoint* out)
{
    if (!out)
        return out;
    out->x = (view[0] + view[2]) / 2;
    out->y = (view[3] + view[1]) / 2;
    return out;
}

void CGisMap::SetCenter(double x, double y)
{
    if (x == 0.0 && y == 0.0)
        return;
    SetView(GetExtentWidth(), x, y);
}

double CGisMap::GetViewWidth()
{
    double w = std::fabs(view[0] - view[2]);
    ConvertLength(w, UNIT_METRE, geoTools.GetLengthUnit());
    return w;
}

void CGisMap::SetViewWidth(double width)
{
    if (width == 0.0)
        return;
    ConvertLength(width, geoTools.GetLengthUnit(), UNIT_METRE);
    CGeoPoint c;
    GetCenter(&c);
    SetView(width, c.x, c.y);
}

double CGisMap::GetExtentWidth()
{
    return std::fabs(view[0] - view[2]);
}

double CGisMap::GetExtentHeight()
{
    return std::fabs(view[1] - view[3]);
}

void CGisMap::MapToScreen(double x, double y, int* out)
{
    if (!out)
        return;
    if (windowWidth <= 0) {
        out[0] = out[1] = 0;
        return;
    }
    const double u = std::fabs(view[2] - view[0]) / windowWidth;
    if (u == 0.0) {
        out[0] = out[1] = 0;
        return;
    }
    // Cut towards zero; points far outside the window stay at the int range.
    out[0] = SaturatingInt((x - view[0]) / u);
    out[1] = SaturatingInt(windowHeight - (y - view[3]) / u);
}

void CGisMap::ScreenToMap(int x, int y, double* out)
{
    if (!out)
        return;
    if (windowWidth <= 0 || windowHeight <= 0) {
        out[0] = view[0];
        out[1] = view[3];
        return;
    }
    const double ux = std::fabs(view[2] - view[0]) / windowWidth;
    const double uy = std::fabs(view[1] - view[3]) / windowHeight;
    out[0] = x * ux + view[0];
    out[1] = (static_cast<double>(windowHeight) - y) * uy + view[3];
}

void CGisMap::ZoomToAll()
{
    CGeoRect t;
    for (int i = 0; i < layers.GetLayerCount(); ++i) {
        CGisLayerImpl* layer = layers.LayerAt(i);
        if (!layer->IsVisible())
            continue;
        CGeoRect e;
        layer->GetLayerExtent(&e);
        if (e.IsNull() || !std::isfinite(e[0]) || !std::isfinite(e[1]) || !std::isfinite(e[2]) ||
            !std::isfinite(e[3]))
            continue;
        CGeoRect c = CornersOf(e);
        if (t.IsNull()) {
            t = c;
            continue;
        }
        if (c[0] < t[0])
            t[0] = c[0];
        if (c[1] < t[1])
            t[1] = c[1];
        if (c[2] > t[2])
            t[2] = c[2];
        if (c[3] > t[3])
            t[3] = c[3];
    }
    // The margin is taken side after side on the rectangle as it grows.
    t[0] -= 0.1 * RectWidth(t);
    t[2] += 0.1 * RectWidth(t);
    t[3] += 0.1 * RectHeight(t);
    t[1] -= 0.1 * RectHeight(t);
    FitExtent(t);
}

void CGisMap::ZoomToSelection()
{
    if (selection.GetSelCount() == 0)
        return;
    CGeoRect e;
    selection.GetSelBounds(&e);
    CGeoRect b = CornersOf(e);
    double s = RectWidth(b) > RectHeight(b) ? RectWidth(b) : RectHeight(b);
    if (s < 0.01)
        s = 500;
    const double m = 0.1 * s;
    b[0] -= m;
    b[2] += m;
    b[1] -= m;
    b[3] += m;
    FitExtent(b);
}

bool CGisMap::SetProjection(const char* srs)
{
    const char* text = srs ? srs : "";
    projection = text;
    fullExtent = CGeoRect();
    removedExtents.clear();
    // The extent of the document read is in the system before: a save takes the layers' new one.
    documentHeader.mbr = CGeoRect();
    documentHeader.center = CGeoPoint{};
    bool result = true;
    for (int i = 0; i < layers.GetLayerCount(); ++i) {
        CGisLayerImpl* layer = layers.LayerAt(i);
        if (layer->SetMapProjection(text)) {
            CGeoRect e;
            layer->GetLayerExtent(&e);
            ExtendFullExtent(CornersOf(e));
        } else {
            result = false;
        }
    }
    if (transformLayer)
        transformLayer->SetMapProjection(projection.GetText());
    return result;
}

const char* CGisMap::GetProjection()
{
    return projection.GetText();
}

bool CGisMap::TransformCoords(double* xy, int count, const char* target, const char* source)
{
    if (!xy || count < 0)
        return false;
    if (!transformLayer) {
        auto* layer = new (std::nothrow) CGisLayerImpl;
        if (!layer)
            return false;
        layer->map = this;
        layer->SetDebug(debug);
        layer->SetLayerName("LayerForTransformation");
        if (!layer->CreateTempLayer("LayerForTransformation")) {
            // Not kept: the next call tries again.
            delete layer;
            return false;
        }
        transformLayer = layer;
    }
    VectorSource* source_ = transformLayer->GetOpenDriver();
    if (!source_)
        return false;
    return source_->TransformPoints(xy, count, target, source) != 0;
}
