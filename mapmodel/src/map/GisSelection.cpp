// The selection set itself: its copies and bounds, the highlight style, selection by id,
// removal and replacement of copies, and the selection lock.
#include <pthread.h>
#include <strings.h>

#include <cstring>

#include "Feature.h"
#include "map/GisLayerImpl.h"
#include "MapModes.h"
#include "map/CGisMap.h"
#include "SourceKinds.h"
#include "VectorSource.h"

namespace {

// One process-wide lock for every selection set, recursive for its holder.
pthread_mutex_t* SelectionMutex()
{
    // The mutex is created on the first call and never destroyed. Being recursive, the thread that
    // holds it may lock it again, but each lock needs its own unlock.
    static pthread_mutex_t* mutex = [] {
        auto* m = new pthread_mutex_t;  // lives to the end of the process
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
        pthread_mutex_init(m, &attr);
        pthread_mutexattr_destroy(&attr);
        return m;
    }();
    return mutex;
}

// Inverts each of the three low bytes when colour fits in 24 bits: 0x102030 gives 0xEFDFCF. Bits
// above 0xFFFFFF make the subtraction wrap.
uint32_t Complement(uint32_t colour)
{
    return 0xFFFFFFu - colour;
}

CGeoToolkit* ToolsOf(CGisMap* map)
{
    return map ? map->Tools() : nullptr;
}

}  // namespace

CGisSelectionImpl::CGisSelectionImpl()
{
    // Starts with the layer-less branch of the highlight style, since no layer is set yet.
    RebuildHighlightStyle();
}

CGisSelectionImpl::~CGisSelectionImpl()
{
    // ReleaseAll takes the toolkit that frees the copies from map, so map may be cleared only
    // after it.
    ReleaseAll();
    map = nullptr;
}

void CGisSelectionImpl::ReleaseAll()
{
    // Each copy goes back through the owner map's toolkit before the list is emptied.
    CGeoToolkit* tools = ToolsOf(map);
    for (int i = 0; i < items.Count(); ++i)
        if (tools)
            tools->FreeObject(items.GetAt(i));
    items.RemoveAll();
    layer = nullptr;
    bounds = CGeoRect();
    // -1 in all three vertex fields means there is no vertex range.
    vertexFirst = vertexLast = vertexPart = -1;
}

VectorSource* CGisSelectionImpl::SourceOf(CGisLayer* layer_)
{
    if (!layer_)
        return nullptr;
    // The cast is unchecked: callers must pass a layer that really is a CGisLayerImpl.
    return static_cast<CGisLayerImpl*>(layer_)->GetOpenDriver();
}

int CGisSelectionImpl::GetSelCount()
{
    return items.Count();
}

CFeature* CGisSelectionImpl::GetSelFeature(int index)
{
    // The index is passed on unchecked; the valid values are 0 to GetSelCount() - 1.
    return items.GetAt(index);
}

void CGisSelectionImpl::ClearSelection()
{
    ReleaseAll();
    RebuildHighlightStyle();
    if (map) {
        int m = map->GetMode();
        // Map modes numbered MODE_MOVE through MODE_DELETE_VERTEX fall back to MODE_PICK once the
        // set is empty; every other mode stays.
        if (m >= MODE_MOVE && m <= MODE_DELETE_VERTEX)
            map->SetMode(MODE_PICK);
    }
}

CGeoRect* CGisSelectionImpl::GetSelBounds(CGeoRect* out)
{
    if (out)
        *out = bounds;
    return out;
}

CGisLayer* CGisSelectionImpl::GetSelLayer()
{
    return layer;
}

const char* CGisSelectionImpl::GetSelLayerName()
{
    return layer ? layer->GetLayerName() : nullptr;
}

void CGisSelectionImpl::SetSelectMode(int m)
{
    selectMode = m;
}

FeatureList* CGisSelectionImpl::GetSelList()
{
    return &items;
}

int CGisSelectionImpl::GetMarkFlag()
{
    return markCorners;
}

void CGisSelectionImpl::SetMarkFlags(int marks, int editableOnly)
{
    // Any nonzero marks turns corner marks on, but editableOnly counts only when it is exactly 1:
    // a value of 2 gives 0.
    markCorners = marks != 0 ? 1 : 0;
    markEditableOnly = editableOnly == 1 ? 1 : 0;
}

void CGisSelectionImpl::LockSelection()
{
    // One process-wide mutex serves every selection set, so locking one set blocks the others.
    // Each lock needs a matching UnlockSelection on the same thread.
    pthread_mutex_lock(SelectionMutex());
}

void CGisSelectionImpl::UnlockSelection()
{
    pthread_mutex_unlock(SelectionMutex());
}

void CGisSelectionImpl::ExtendSelBounds(const CGeoRect& r)
{
    // An all-zero rectangle is the empty marker and adds nothing.
    if (r.IsNull())
        return;
    // bounds: left, top, right, bottom; r: min x, min y, max x, max y
    if (bounds.IsNull()) {
        bounds.Set(r[0], r[1], r[2], r[3]);
        return;
    }
    // Indexes 0 and 2 of bounds widen with r's min and max x. Index 1 takes r's max y and index 3
    // takes r's min y. Example: bounds (0, 10, 5, 0) and r (2, -1, 8, 4) give (0, 10, 8, -1).
    if (r[0] < bounds[0])
        bounds[0] = r[0];
    if (r[3] > bounds[1])
        bounds[1] = r[3];
    if (r[2] > bounds[2])
        bounds[2] = r[2];
    if (r[1] < bounds[3])
        bounds[3] = r[1];
}

void CGisSelectionImpl::RecomputeSelBounds()
{
    // The bounds are rebuilt from scratch because ExtendSelBounds can only widen them, while a
    // removal may need them to shrink.
    bounds = CGeoRect();
    for (int i = 0; i < items.Count(); ++i) {
        CFeature* f = items.GetAt(i);
        if (f)
            ExtendSelBounds(CGeoRect(f->bbox[0], f->bbox[1], f->bbox[2], f->bbox[3]));
    }
}

void CGisSelectionImpl::TakeFeature(CFeature* feature, bool attachLayer)
{
    CGeoToolkit* tools = ToolsOf(map);
    if (!feature || !tools)
        return;
    // The layer is attached to the caller's record before it is cloned.
    if (attachLayer && feature->fields)
        static_cast<CFieldList*>(feature->fields)->SetLayer(layer);
    CFeature* copy = tools->Clone(feature);
    if (!copy)
        return;
    // When the list refuses the copy, the copy is freed at once and the bounds stay unchanged.
    if (!items.Add(copy)) {
        tools->FreeObject(copy);
        return;
    }
    // The bounds are widened by the caller's feature, not by its copy.
    const CGeoRect& b = feature->bbox;
    ExtendSelBounds(CGeoRect(b[0], b[1], b[2], b[3]));
}

bool CGisSelectionImpl::RemoveSelFeature(CFeature* feature)
{
    if (!feature)
        return false;
    return RemoveSelFeatureId(feature->id);
}

bool CGisSelectionImpl::RemoveSelFeatureId(int id)
{
    // The vertex range is dropped even when no copy matches.
    vertexFirst = vertexLast = vertexPart = -1;
    for (int i = 0; i < items.Count(); ++i) {
        CFeature* f = items.GetAt(i);
        if (f && f->id == id) {
            if (CGeoToolkit* tools = ToolsOf(map))
                tools->FreeObject(f);
            // Only the first copy with the id is removed, and the bounds are then rebuilt from the
            // rest.
            items.RemoveAt(i);
            RecomputeSelBounds();
            return true;
        }
    }
    return false;
}

int CGisSelectionImpl::Deselect(int id)
{
    // Scanning first keeps the vertex range when the id is absent, since RemoveSelFeatureId clears
    // the range unconditionally.
    for (int i = 0; i < items.Count(); ++i) {
        CFeature* f = items.GetAt(i);
        if (f && f->id == id)
            return RemoveSelFeatureId(id) ? 1 : 0;
    }
    return 0;
}

void CGisSelectionImpl::ReplaceSelFeature(CFeature* feature)
{
    CGeoToolkit* tools = ToolsOf(map);
    if (!feature || !tools)
        return;
    for (int i = 0; i < items.Count(); ++i) {
        CFeature* old = items.GetAt(i);
        // A stored copy that is the argument itself is skipped, because freeing it would free the
        // feature being cloned. Every other copy with the same id is replaced, not just the first.
        if (!old || old == feature || old->id != feature->id)
            continue;
        CFeature* copy = tools->Clone(feature);
        // A failed clone leaves the old copy in place.
        if (!copy)
            continue;
        // A different vertex count can leave the stored vertex indexes outside the new geometry,
        // so the range is dropped.
        if (old->pointCount != copy->pointCount)
            vertexFirst = vertexLast = vertexPart = -1;
        tools->FreeObject(old);
        // The copy is written into the underlying array so that it keeps its position.
        items.items.GetAt(i) = copy;
    }
    RecomputeSelBounds();
}

int CGisSelectionImpl::SelectId(CGisLayer* layer_, int id, int add)
{
    // add must be exactly 0 (replace the set) or 1 (add to it). Any other value, a non-vector
    // layer or a missing map returns 0 with the set untouched.
    if (!layer_ || !map || layer_->GetLayerType() != LAYER_VECTOR || (add != 0 && add != 1))
        return 0;
    if (add == 1 && layer) {
        const char* a = layer->GetLayerName();
        const char* b = layer_->GetLayerName();
        // Adding is refused when the layer names differ, ignoring case; a null name counts as
        // empty.
        if (strcasecmp(a ? a : "", b ? b : "") != 0)
            return 0;
        for (int i = 0; i < items.Count(); ++i) {
            CFeature* f = items.GetAt(i);
            // An id that is already selected returns success without reading the source again.
            if (f && f->id == id)
                return 1;
        }
    }
    if (add == 0)
        ClearSelection();
    layer = layer_;
    // With no source or no feature of that id nothing is added, yet the layer is still set and 1
    // is returned.
    if (VectorSource* source = SourceOf(layer_)) {
        if (CFeature* f = source->GetFeature(id, 1)) {
            TakeFeature(f, true);
            source->FreeFeature(f);
        }
    }
    RebuildHighlightStyle();
    return 1;
}

int CGisSelectionImpl::SelectIdByName(const char* layerName, int id, int add)
{
    if (!map)
        return 0;
    return SelectId(map->layers.GetLayerByName(layerName), id, add);
}

int CGisSelectionImpl::SelectIdInMode(CGisLayer* layer_, int id)
{
    if (!map || !layer_)
        return 0;
    VectorSource* source = SourceOf(layer_);
    if (!source)
        return 0;
    vertexFirst = vertexLast = vertexPart = -1;
    // The set is kept only in SELECT_ADD mode on the same layer; any other mode or layer starts
    // over.
    if (!(selectMode == SELECT_ADD && layer_ == layer))
        ClearSelection();
    layer = layer_;
    int result = 0;
    if (CFeature* f = source->GetFeature(id, 1)) {
        TakeFeature(f, true);
        source->FreeFeature(f);
        result = 1;
    }
    RebuildHighlightStyle();
    // The select mode applies to one call only: it is back to SELECT_NEW afterwards.
    selectMode = SELECT_NEW;
    return result;
}

int CGisSelectionImpl::SelectIdInModeByName(const char* layerName, int id)
{
    if (!map)
        return 0;
    return SelectIdInMode(map->layers.GetLayerByName(layerName), id);
}

void CGisSelectionImpl::RebuildHighlightStyle()
{
    // With autoHighlight off, the style stays as the caller left it.
    if (!autoHighlight)
        return;
    CLayerStyle& h = highlightStyle;
    if (layer) {
        const CLayerStyle* s = layer->GetStyle();
        // A layer without a style leaves the previous highlight unchanged.
        if (!s)
            return;
        // The highlight starts as a full copy of the layer's style, and the symbol, line, area and
        // text fields are then overridden.
        h = *s;
        h.symbol.colour = Complement(s->symbol.colour);
        h.symbol.code = 33;
        h.symbol.size = 4;
        h.symbol.halo = 0;
        h.symbol.haloColour = 0xFFFFFF;
        h.symbol.angle = 0;
        h.symbol.kind = SYMBOL_FONT_GLYPH;
        std::memset(h.symbol.name, 0, sizeof h.symbol.name);
        std::strcpy(h.symbol.name, "Brenvolt Map");
        h.line.colour = Complement(s->line.colour);
        h.line.style = 3;
        h.area.outlinePen.colour = 0x0000FF;
        h.area.mode = 1;
        if (s->area.hatch == 1) {
            h.area.fillColour = 0x0000FF;
        } else {
            // Each colour byte is inverted separately, and anything above 24 bits is dropped:
            // 0x00FF8040 gives 0x007FBF.
            uint32_t c = s->area.fillColour;
            uint32_t r = 255 - (c & 0xFF), g = 255 - ((c >> 8) & 0xFF),
                     b = 255 - ((c >> 16) & 0xFF);
            h.area.fillColour = r | (g << 8) | (b << 16);
        }
        h.area.hatch = 8;
        h.area.outline = 0;
        h.area.transparency = 40;
        h.text.colour = Complement(s->text.colour);
        return;
    }
    // Without a layer only these fields are set; every other field keeps its value from the last
    // build.
    h.line.width = 1;
    h.line.style = 4;
    h.line.colour = 0x0000FF;
    h.area.outlinePen.width = 1;
    h.area.outlinePen.style = 4;
    h.area.outlinePen.colour = 0x0000FF;
    h.area.backColour = 0x0000FF;
    h.area.mode = 1;
    h.area.outline = 1;
    h.area.fillColour = 0x0000FF;
    h.area.hatch = 13;
    h.area.transparency = 0;
    h.symbol.colour = 0x0000FF;
    h.symbol.halo = 0;
}
