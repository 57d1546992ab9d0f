// Selecting by attribute, by geometry, by extent and by picking among the features of the
// last drawing, with the selection modes (new, add, next, add next) and the cycle through
// overlapping features under a repeated click.
#include <algorithm>
#include <new>
#include <vector>

#include "Feature.h"
#include "map/DrawnFeatures.h"
#include "map/GisLayerImpl.h"
#include "map/CGisMap.h"
#include "map/GisSelectionImpl.h"
#include "SourceKinds.h"
#include "VectorSource.h"

namespace {

bool IsVectorLayer(CGisLayer* layer)
{
    return layer && layer->GetLayerType() == LAYER_VECTOR;
}

}  // namespace

// ---- By attribute ----

int CGisSelectionImpl::SelectWhere(CGisLayer* layer_, const char* expression)
{
    // The set is cleared before the arguments are checked, so a failing call in SELECT_NEW or
    // SELECT_NEXT mode still empties it.
    if (selectMode == SELECT_NEW || selectMode == SELECT_NEXT)
        ClearSelection();
    if (!layer_ || !map || !IsVectorLayer(layer_))
        return 0;
    VectorSource* source = SourceOf(layer_);
    if (!source)
        return 0;
    // The layer is recorded before the filter is tried, so a refused expression returns 0 with the
    // layer already changed.
    layer = layer_;
    if (!source->SetAttributeFilter(expression))
        return 0;
    // Every record that passes the filter is copied in read order, and each read record is handed
    // back to the source after TakeFeature.
    for (CFeature* f = source->GetFirstFeature(1); f; f = source->GetNextFeature(1)) {
        TakeFeature(f, true);
        source->FreeFeature(f);
    }
    RebuildHighlightStyle();
    selectMode = SELECT_NEW;
    // The filter is cleared so that later reads of the source see all its features. The call
    // returns 1 even when nothing matched.
    source->SetAttributeFilter("");
    return 1;
}

int CGisSelectionImpl::SelectWhereByName(const char* layerName, const char* expression)
{
    if (!map)
        return 0;
    CGisLayer* found = map->layers.GetLayerByName(layerName);
    return found ? SelectWhere(found, expression) : 0;
}

// ---- By geometry ----

int CGisSelectionImpl::SelectByGeometry(CGisLayer* layer_, CFeature* geometry)
{
    vertexFirst = vertexLast = vertexPart = -1;
    if (selectMode == SELECT_NEW || selectMode == SELECT_NEXT)
        ClearSelection();
    // The mode is reset up front, so it is SELECT_NEW even when a check below fails.
    selectMode = SELECT_NEW;
    if (!layer_ || !map || !geometry || !IsVectorLayer(layer_))
        return 0;
    VectorSource* source = SourceOf(layer_);
    if (!source)
        return 0;
    layer = layer_;
    CGeoToolkit* tools = map->Tools();
    // A point searches a square of 3 pixels to each side.
    CFeature* square = nullptr;
    if (geometry->type == FT_POINT && geometry->points && geometry->pointCount > 0 &&
        map->GetWindowWidth() > 0) {
        // This is three pixels in map units. An extent 400 wide in a 400-pixel window gives d = 3,
        // a square from (x-3, y-3) to (x+3, y+3). With no window width, the point itself is
        // searched.
        const double d = 3.0 * map->GetExtentWidth() / map->GetWindowWidth();
        const CGeoPoint& p = geometry->points[0];
        square = tools->CreateRectangle(p.x - d, p.y - d, p.x + d, p.y + d);
    }
    CFeature* search = square ? square : geometry;
    // The spatial filter narrows what the source reads; Relate below keeps only the features that
    // intersect the search shape.
    if (!source->SetSpatialFilterGeometry(search)) {
        tools->FreeObject(square);
        return 0;
    }
    for (CFeature* f = source->GetFirstFeature(1); f; f = source->GetNextFeature(1)) {
        if (tools->Relate(search, f, RELATE_INTERSECTS))
            TakeFeature(f, true);
        source->FreeFeature(f);
    }
    tools->FreeObject(square);
    // In SELECT_ADD mode, features already in the set can be taken again, so only the first copy
    // of each id is kept.
    RemoveDuplicateIds();
    RebuildHighlightStyle();
    selectMode = SELECT_NEW;
    return 1;
}

int CGisSelectionImpl::SelectByGeometryByName(const char* layerName, CFeature* geometry)
{
    if (!map)
        return 0;
    CGisLayer* found = map->layers.GetLayerByName(layerName);
    return found ? SelectByGeometry(found, geometry) : 0;
}

int CGisSelectionImpl::SelectAll(CGisLayer* layer_)
{
    if (!layer_)
        return 0;
    vertexFirst = vertexLast = vertexPart = -1;
    if (!map)
        return 0;
    CGeoRect e;
    layer_->GetLayerExtent(&e);  // left, top, right, bottom
    // Sorting the corners makes the rectangle independent of the extent's corner order.
    const double minX = std::min(e[0], e[2]), maxX = std::max(e[0], e[2]);
    const double minY = std::min(e[1], e[3]), maxY = std::max(e[1], e[3]);
    // A zero width or height, as a layer holding a single point gives, selects nothing and returns
    // 0.
    if (maxX - minX == 0.0 || maxY - minY == 0.0)
        return 0;
    CFeature* rect = map->Tools()->CreateRectangle(minX, minY, maxX, maxY);
    if (!rect)
        return 0;
    // This call follows the current select mode like any other geometry selection.
    const int r = SelectByGeometry(layer_, rect);
    map->Tools()->FreeObject(rect);
    return r == 1 ? 1 : 0;
}

int CGisSelectionImpl::SelectAllByName(const char* layerName)
{
    if (!map)
        return 0;
    CGisLayer* found = map->layers.GetLayerByName(layerName);
    return found ? SelectAll(found) : 0;
}

int CGisSelectionImpl::SelectByGeometryAll(CFeature* geometry)
{
    if (!map || !geometry)
        return 0;
    // The caller's mode is saved because SelectByGeometry resets selectMode to SELECT_NEW.
    const int m = selectMode;
    CGisLayersImpl& all = map->layers;
    for (;;) {
        int start = 0;
        // SELECT_NEXT continues at the current layer with the next cycle position. cycleIndex -1
        // marks a layer whose candidates ran out, so the search moves one layer down and the
        // position becomes 0.
        if (layer && selectMode == SELECT_NEXT) {
            start = all.IndexOfLayer(layer);
            if (start < 0)
                start = 0;
            if (cycleIndex < 0)
                ++start;
            ++cycleIndex;
        } else if (layer && selectMode == SELECT_ADD) {
            cycleIndex = -1;
            start = all.IndexOfLayer(layer);
            if (start < 0)
                start = 0;
        } else {
            // Any other mode starts afresh at the top layer with cycle position 0.
            cycleIndex = 0;
            ClearSelection();
        }
        CGisLayer* target = nullptr;
        // Finds the first selectable layer from start onwards; null means no layer is left to try.
        for (int i = start; i < all.GetLayerCount() && !target; ++i) {
            CGisLayerImpl* candidate = all.LayerAt(i);
            if (candidate && candidate->CanSelect())
                target = candidate;
        }
        if (!target) {
            ClearSelection();
            selectMode = SELECT_NEW;
            return 1;
        }
        const int r = SelectByGeometry(target, geometry);
        if (r == 1 && GetSelCount() > 0) {
            // Only a point click cycles; an area selection, or SELECT_ADD with cycleIndex -1,
            // keeps every hit.
            if (geometry->type != FT_POINT || cycleIndex < 0)
                return r;
            if (cycleIndex < GetSelCount()) {
                // Only the candidate at the cycle position stays.
                CGeoToolkit* tools = map->Tools();
                // The copy is cloned before ClearSelection, which frees all copies and forgets the
                // layer, so the layer is set again below. Example: three hits with cycleIndex 1
                // keep the second.
                CFeature* keep = tools->Clone(GetSelFeature(cycleIndex));
                ClearSelection();
                layer = target;
                if (keep) {
                    if (items.Add(keep)) {
                        const CGeoRect& b = keep->bbox;
                        ExtendSelBounds(CGeoRect(b[0], b[1], b[2], b[3]));
                    } else {
                        tools->FreeObject(keep);
                    }
                }
                RebuildHighlightStyle();
                return r;
            }
            // Past the last candidate of this layer: on to the layers below.
            selectMode = SELECT_NEXT;
            cycleIndex = -1;
            continue;
        }
        // No hit in this layer: outside SELECT_ADD, the search moves on to the next layer.
        if (GetSelCount() == 0 && r == 1 && m != SELECT_ADD) {
            selectMode = SELECT_NEXT;
            cycleIndex = -1;
            continue;
        }
        return r;
    }
}

// ---- Picking among the drawn features ----

int CGisSelectionImpl::PickInLayer(CGisLayer* layer_, CFeature* sketch)
{
    vertexFirst = vertexLast = vertexPart = -1;
    if (!layer_ || !map || !sketch || !IsVectorLayer(layer_))
        return 0;
    layer = layer_;
    auto* own = static_cast<CGisLayerImpl*>(layer_);
    CGeoToolkit* tools = map->Tools();
    const bool pointSketch = sketch->type == FT_POINT;

    CFeature* test = nullptr;
    CFeature* click = nullptr;
    if (pointSketch) {
        if (!sketch->points || sketch->pointCount <= 0)
            return 0;
        const CGeoPoint p = sketch->points[0];
        // For a point, the test box is the symbol size plus 2 pixels, half on each side, in map
        // units. Size 4 with 400 map units over 400 pixels gives dx = 3. A zero window size gives
        // a zero half side.
        const double s = own->GetStyle()->symbol.size + 2;
        const int ww = map->GetWindowWidth();
        const int wh = map->GetWindowHeight();
        const double dx = ww > 0 ? s * (map->GetExtentWidth() / ww) / 2 : 0.0;
        const double dy = wh > 0 ? s * (map->GetExtentHeight() / wh) / 2 : 0.0;
        test = tools->CreateRectangle(p.x - dx, p.y - dy, p.x + dx, p.y + dy);
        // Polygons are tested against this click point instead of the box, so a polygon is picked
        // only when the click lies on it.
        click = tools->CreatePoint(p.x, p.y);
    } else {
        // Other sketches are tested as a copy with recomputed bounds, since the reader below works
        // from test->bbox.
        test = tools->Clone(sketch);
        if (test)
            tools->RecomputeBounds(test);
    }
    if (!test) {
        tools->FreeObject(click);
        return 0;
    }

    const int mode = selectMode;
    int c = -1;
    // The layer's features as its last drawing read them, the last drawn first: kept, or read
    // again over the test's box and handed back to the source afterwards.
    std::vector<CFeature*> drawn;
    std::vector<CFeature*> reread;
    DrawnFeatureReader reader(own, test->bbox);
    // Records returned by Take were read again and must go back to the source. drawn holds
    // pointers to them, so they are freed only after the loop below.
    for (CFeature* f = reader.Next(); f; f = reader.Next()) {
        drawn.push_back(f);
        if (CFeature* taken = reader.Take())
            reread.push_back(taken);
    }
    // The loop runs backwards, so the last drawn, topmost feature is tried first.
    for (auto it = drawn.rbegin(); it != drawn.rend(); ++it) {
        CFeature* candidate = *it;
        CFeature* against = pointSketch && candidate->type == FT_POLYGON && click ? click : test;
        if (!tools->Relate(candidate, against, RELATE_INTERSECTS))
            continue;
        bool stop = false;
        // SELECT_ADD toggles: a hit that is already selected is removed, any other hit is added.
        if (mode == SELECT_ADD) {
            bool selected = false;
            for (int k = 0; k < items.Count() && !selected; ++k)
                selected = items.GetAt(k) && items.GetAt(k)->id == candidate->id;
            if (selected)
                RemoveSelFeature(candidate);
            else
                TakeFeature(candidate, false);
            // A point click handles only the topmost hit; an area sketch goes through all of them.
            stop = pointSketch;
        } else if (mode == SELECT_NEXT) {
            // c counts hits from the top. Hits before cycleIndex are removed and the one at
            // cycleIndex is taken: after a click at position 0, a repeat at position 1 drops the
            // first hit and takes the second.
            ++c;
            if (c < cycleIndex) {
                RemoveSelFeature(candidate);
            } else if (c == cycleIndex) {
                TakeFeature(candidate, false);
                stop = pointSketch;
            }
        } else if (mode == SELECT_ADD_NEXT) {
            ++c;
            bool selected = false;
            for (int k = 0; k < items.Count() && !selected; ++k)
                selected = items.GetAt(k) && items.GetAt(k)->id == candidate->id;
            // Hits that are already selected still advance c but are not taken again.
            if (!selected && c == cycleIndex) {
                TakeFeature(candidate, false);
                stop = pointSketch;
            }
        } else {
            // SELECT_NEW takes every hit; here the layer is not attached to the records' fields.
            TakeFeature(candidate, false);
            stop = pointSketch;
        }
        if (stop)
            break;
    }
    for (CFeature* f : reread)
        reader.Source()->FreeFeature(f);
    // The vertex range goes with every change of the selection made here.
    vertexFirst = vertexLast = vertexPart = -1;
    tools->FreeObject(test);
    tools->FreeObject(click);
    RebuildHighlightStyle();
    // Returns 1 whenever the sketch was usable, even with nothing selected; Pick tells the two
    // cases apart by GetSelCount.
    return 1;
}

int CGisSelectionImpl::Pick(CFeature* sketch)
{
    if (!map)
        return 0;
    CGisLayersImpl& all = map->layers;
    int m = selectMode;
    // Any unknown mode counts as SELECT_NEW.
    if (m != SELECT_ADD && m != SELECT_NEXT && m != SELECT_ADD_NEXT)
        m = SELECT_NEW;
    int start = 0;
    // SELECT_NEW, or having no current layer, starts at the top layer with an empty set.
    if (m == SELECT_NEW || !layer) {
        cycleIndex = 0;
        ClearSelection();
        start = 0;
    } else {
        start = all.IndexOfLayer(layer);
        if (start < 0)
            start = 0;
        if (m == SELECT_ADD) {
            cycleIndex = -1;
        } else if (m == SELECT_NEXT) {
            // A -1 position means the previous layer ran out: its last hit is dropped and the
            // search starts one layer down.
            if (cycleIndex < 0) {
                if (GetSelCount() > 0)
                    ClearSelection();
                ++start;
            }
            ++cycleIndex;
        } else {
            ++cycleIndex;
        }
    }
    bool wrapped = false;
    for (;;) {
        CGisLayerImpl* target = nullptr;
        int index = start;
        for (; index < all.GetLayerCount(); ++index) {
            CGisLayerImpl* candidate = all.LayerAt(index);
            if (candidate && candidate->CanSelect()) {
                target = candidate;
                break;
            }
        }
        // The search wraps only once, so a full round without a hit ends it.
        if (!target && m == SELECT_NEXT && !wrapped) {
            // Ctrl-clicks go round: past the bottom layer the search starts again at the top.
            wrapped = true;
            start = 0;
            continue;
        }
        if (!target) {
            // With no selectable layer left, the set is emptied and the cycle reset, and the call
            // still returns 1.
            ClearSelection();
            selectMode = SELECT_NEW;
            cycleIndex = -1;
            return 1;
        }
        const int r = PickInLayer(target, sketch);
        if (GetSelCount() > 0)
            return r;
        // The adding modes stop at the first layer tried, even when it gave nothing.
        if (m == SELECT_ADD || m == SELECT_ADD_NEXT)
            return r;
        // A 0 from PickInLayer ends the search at once.
        if (r == 0)
            return 0;
        // This layer gave no hit, so the next layer below is tried from its first hit.
        cycleIndex = 0;
        start = index + 1;
    }
}

// ---- Duplicates ----

void CGisSelectionImpl::RemoveDuplicateIds()
{
    struct Entry {
        uint32_t id;
        CFeature* clone;
        bool duplicate;
        uint32_t position;
    };
    std::vector<Entry> entries;
    try {
        // Reserving first means the push_back calls below never reallocate; when there is no room,
        // the set is left as it is.
        entries.reserve(static_cast<size_t>(items.Count()));
    } catch (const std::bad_alloc&) {
        return;  // no room: the duplicates stay
    }
    for (int i = 0; i < items.Count(); ++i) {
        CFeature* f = items.GetAt(i);
        // A null slot gets the largest possible key.
        entries.push_back(Entry{f ? static_cast<uint32_t>(f->id) : 0xFFFFFFFFu, f, false,
                                static_cast<uint32_t>(i)});
    }
    // Position breaks ties, so within each id the first-added copy comes first and is the one
    // kept.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.id != b.id ? a.id < b.id : a.position < b.position;
    });
    for (size_t i = 1; i < entries.size(); ++i)
        if (entries[i].id == entries[i - 1].id)
            entries[i].duplicate = true;
    // Entries go back to list order so that the marked positions can be removed from the end.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.position < b.position; });
    CGeoToolkit* tools = map ? map->Tools() : nullptr;
    // Removing from the back keeps the stored positions of earlier entries valid.
    for (size_t i = entries.size(); i-- > 0;) {
        if (!entries[i].duplicate)
            continue;
        if (tools)
            tools->FreeObject(entries[i].clone);
        items.RemoveAt(static_cast<int>(entries[i].position));
    }
}
