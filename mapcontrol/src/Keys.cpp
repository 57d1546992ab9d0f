// Key commands, acting on key release: cancel, finish and step back a sketch, pan with the
// arrows, zoom with plus and minus, delete the selection or its picked vertices, copy and paste.
#include "CMapControl.h"
#include "CMapWindow.h"
#include "Feature.h"
#include "GeoTools.h"
#include "GisLayer.h"
#include "GisMap.h"
#include "GisSelection.h"
#include "MapModes.h"
#include "Module.h"
#include "VertexRange.h"
#include "platform/qt/Window.h"

namespace {

bool IsEditingMode(int mode)
{
    return mode >= MODE_MOVE && mode <= MODE_DELETE_VERTEX;
}

// Drops the sketch's last vertex; with none left the sketch goes.
void DropLastSketchVertex(GisMap* map)
{
    CFeature* s = map->GetSketch();
    if (!s || s->pointCount <= 0) {
        map->ClearSketch();
        return;
    }
    --s->pointCount;
    if (s->partCounts && s->partCount > 0 && s->partCounts[0] > 0)
        --s->partCounts[0];
    if (s->pointCount == 0)
        map->ClearSketch();
}

}  // namespace

int CMapControl::OnKeyUp(int virtualKey, LPARAM)
{
    if (virtualKey == VK_ESCAPE && map)
        map->CancelDraw();
    // While the map draws (the drawing lets keys through now and then) nothing else may start.
    if (drawDepth > 0 || !map)
        return 1;
    const bool changed = KeyCommand(virtualKey);
    if (changed && IsEditingMode(map->GetMode())) {
        MapLock lock(map);
        BuildVertexHandles();
    }
    FocusWindow();
    return 1;
}

// The key's action; true when it changed the view, the sketch or the selection.
bool CMapControl::KeyCommand(int virtualKey)
{
    const bool ctrlHeld = ctrlDown || GetKeyState(VK_CONTROL) < 0;
    switch (virtualKey) {
    case VK_BACK: {
        MapLock lock(map);
        if (!map->IsSketchActive())
            return false;
        DropLastSketchVertex(map);
        DoRefresh();
        const int mode = map->GetMode();
        if (mode == MODE_ADD_LINE || mode == MODE_SKETCH_LINE)
            TrackPolyline(0, lastPoint.x, lastPoint.y);
        else if (mode == MODE_ADD_POLYGON || mode == MODE_SKETCH_POLYGON)
            TrackPolygon(0, lastPoint.x, lastPoint.y);
        return false;
    }
    case VK_RETURN: {
        if (!map->IsSketchActive())
            return false;
        FinishOperation((shiftDown ? MK_SHIFT : 0) | (ctrlDown ? MK_CONTROL : 0));
        MapLock lock(map);
        DoRefresh();
        return true;
    }
    case VK_ESCAPE: {
        const int mode = map->GetMode();
        if (IsEditingMode(mode)) {
            {
                MapLock lock(map);
                ResetVertexSelection();
            }
            dragging = 0;
            SetMode(mode);
        }
        if (!map->IsSketchActive())
            return false;
        MapLock lock(map);
        map->ClearSketch();
        DoRefresh();
        return true;
    }
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
        ArrowPan(virtualKey);
        return true;
    case VK_ADD:
    case VK_OEM_PLUS:
    case VK_SUBTRACT:
    case VK_OEM_MINUS: {
        const bool in = virtualKey == VK_ADD || virtualKey == VK_OEM_PLUS;
        {
            MapLock lock(map);
            map->SetViewWidth(in ? map->GetViewWidth() / 2.0 : map->GetViewWidth() * 2.0);
            DoRefresh();
        }
        NotifyViewChanged();
        return true;
    }
    case VK_DELETE:
        return DeleteSelected();
    case 'C':
        if (ctrlHeld)
            CopySelection();
        return false;
    case 'V':
        if (ctrlHeld)
            PasteObjects();
        return false;
    default:
        return false;
    }
}

void CMapControl::ArrowPan(int virtualKey)
{
    {
        MapLock lock(map);
        CGeoRect v;
        map->GetViewExtent(&v);
        double factor = 1.0;
        if (shiftDown)
            factor *= 2.0;
        if (ctrlDown)
            factor *= 4.0;
        const double sx = (v[2] - v[0]) / 4.0 * factor, sy = (v[1] - v[3]) / 4.0 * factor;
        double dx = 0.0, dy = 0.0;
        if (virtualKey == VK_LEFT)
            dx = -sx;
        else if (virtualKey == VK_RIGHT)
            dx = sx;
        else if (virtualKey == VK_UP)
            dy = sy;
        else
            dy = -sy;
        map->SetViewExtent(v[0] + dx, v[1] + dy, v[2] + dx, v[3] + dy);
        DoRefresh();
    }
    NotifyViewChanged();
}

// Deletes the picked vertices of the selected feature, or (outside the vertex-moving tool)
// every selected feature; true when the selection was not empty.
bool CMapControl::DeleteSelected()
{
    MapLock lock(map);
    CGisSelection* sel = map->GetSelection();
    const bool any = sel && sel->GetSelCount() > 0;
    CGisLayer* layer = any ? sel->GetSelLayer() : nullptr;
    if (layer && layer->IsEditable()) {
        CGeoTools* tools = map->GetGeometryTools();
        CFeature* f = sel->GetSelFeature(0);
        if (sel->vertexFirst >= 0) {
            const VertexRange range{sel->vertexFirst, sel->vertexLast, sel->vertexPart};
            int count = RangeVertexCount(range, 0);
            if (range.last >= 0 && range.first > range.last) {
                const int part = f ? tools->GetPartOfVertex(f, range.first) : -1;
                count = part >= 0 && part < f->partCount
                            ? RangeVertexCount(range, f->partCounts[part])
                            : 0;
            }
            CFeature* changed =
                count > 0 && f ? tools->DeleteVertices(f, range.first, count) : nullptr;
            if (changed) {
                layer->UpdateFeature(changed, nullptr, nullptr, 1);
                sel->ReplaceSelFeature(changed);
                tools->FreeObject(changed);
            }
        } else if (map->GetMode() != MODE_MOVE_VERTEX) {
            // Each deletion takes the feature out of the selection as well.
            for (int n = sel->GetSelCount(); n > 0; n = sel->GetSelCount()) {
                if (!layer->DeleteFeature(sel->GetSelFeature(0)) || sel->GetSelCount() >= n)
                    break;
            }
            sel->ClearSelection();
        }
        ResetVertexSelection();
    }
    DoRefresh();
    return any;
}
