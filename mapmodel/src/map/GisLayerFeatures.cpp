// The layer's data operations on vector layers: reading features for the host, adding,
// rewriting and deleting them (keeping the layer's extent, the redraw mark and the selection
// sets in step), fields, attribute lists, the feature count and the export.
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "Feature.h"
#include "map/GisLayerImpl.h"
#include "map/CGisMap.h"
#include "SourceKinds.h"
#include "VectorSource.h"
#include "platform/writefailure.h"
#include "support/FeatureBounds.h"

namespace {

// A copy of any attribute list (the driver's own class stays with the driver).
CFieldList* CopyFieldList(FieldList* list)
{
    // A null list gives a null copy, so a feature without attributes stays without them.
    if (!list)
        return nullptr;
    int n = list->GetItemCount();
    // A negative count from the driver becomes an empty copy, and the loop runs over the copy's
    // own count.
    auto* copy = new CFieldList(n > 0 ? n : 0);
    for (int i = 0; i < copy->GetItemCount(); ++i)
        copy->SetItem(i, list->GetValueAt(i), list->GetTypeAt(i));
    return copy;
}

// A null name counts as empty, so two null systems, or a null and an empty one, are the same;
// otherwise the names are compared without regard to case.
bool SameSystem(const char* a, const char* b)
{
    return strcasecmp(a ? a : "", b ? b : "") == 0;
}

}  // namespace

// Opens the layer on first need. Null unless both the layer and its driver are of the vector
// library; the writing and field methods below use it as their gate.
VectorSource* CGisLayerImpl::VectorGuard()
{
    if (!EnsureOpen() || layerType != LAYER_VECTOR || !driver || driverLibrary != LAYER_VECTOR)
        return nullptr;
    return static_cast<VectorSource*>(driver);
}

// ---- Reading ----

CFeature* CGisLayerImpl::GetFirstFeature()
{
    if (!EnsureOpen())
        return nullptr;
    // Only one clone is kept: the pointer handed out by the previous call is freed here, so the
    // host must not hold it across calls.
    if (currentFeature)
        Tools()->FreeObject(currentFeature);
    currentFeature = nullptr;
    if (GetLayerType() != LAYER_VECTOR || !driver || driverLibrary != LAYER_VECTOR)
        return nullptr;
    auto* source = static_cast<VectorSource*>(driver);
    // The walk is started with the all-zero rectangle in place of whatever view filter
    // SetViewFilter last gave the driver.
    source->SetSpatialFilterRect(0.0, 0.0, 0.0, 0.0);
    // The driver's record is cloned by the toolkit and handed straight back to the driver. The
    // layer owns the clone until the next read or its destructor.
    if (CFeature* f = source->GetFirstFeature(1)) {
        currentFeature = Tools()->Clone(f);
        source->FreeFeature(f);
    }
    return currentFeature;
}

CFeature* CGisLayerImpl::GetNextFeature()
{
    if (!EnsureOpen())
        return nullptr;
    if (currentFeature)
        Tools()->FreeObject(currentFeature);
    currentFeature = nullptr;
    if (GetLayerType() != LAYER_VECTOR || !driver || driverLibrary != LAYER_VECTOR)
        return nullptr;
    auto* source = static_cast<VectorSource*>(driver);
    // Continues the walk begun by GetFirstFeature; the filter is left as that call set it.
    if (CFeature* f = source->GetNextFeature(1)) {
        currentFeature = Tools()->Clone(f);
        source->FreeFeature(f);
    }
    return currentFeature;
}

int CGisLayerImpl::GetFeatureCount()
{
    if (!EnsureOpen() || GetLayerType() != LAYER_VECTOR || !driver || driverLibrary != LAYER_VECTOR)
        return 0;
    auto* source = static_cast<VectorSource*>(driver);
    // The count is taken under the same all-zero filter as the walk, not under the current view.
    source->SetSpatialFilterRect(0.0, 0.0, 0.0, 0.0);
    return source->GetFeatureCount();
}

// ---- Writing ----

CGeoRect CGisLayerImpl::MapBoxOf(CFeature* feature, const char* srs)
{
    // The caller has already recomputed bbox. It is returned unchanged when no system is given,
    // there is no map, the systems match, or there are no vertices.
    CGeoRect box = feature->bbox;
    if (!srs || !*srs || !map || SameSystem(srs, map->GetProjection()) ||
        feature->pointCount <= 0 || !feature->points)
        return box;
    // The record's vertices are in another system: the extent is kept in map coordinates.
    std::vector<double> xy(static_cast<size_t>(feature->pointCount) * 2);
    for (int i = 0; i < feature->pointCount; ++i) {
        xy[2 * i] = feature->points[i].x;
        xy[2 * i + 1] = feature->points[i].y;
    }
    auto* source = static_cast<VectorSource*>(driver);
    // If the driver cannot transform the points, the box in the record's own system is kept.
    if (!source->TransformPoints(xy.data(), feature->pointCount, map->GetProjection(), srs))
        return box;
    // The box is rebuilt from the transformed vertices, since a transformed bbox need not bound
    // the transformed shape.
    BoundsAccumulator transformed;
    for (int i = 0; i < feature->pointCount; ++i)
        transformed.Add(xy[2 * i], xy[2 * i + 1]);
    return transformed.Box();
}

void CGisLayerImpl::ExtendExtent(double left, double top, double right, double bottom)
{
    // An empty extent takes the box as it is.
    if (extent.IsNull()) {
        extent[0] = left;
        extent[1] = top;
        extent[2] = right;
        extent[3] = bottom;
    } else {
        // Here index 1 is the top, which only grows, and index 3 is the bottom, which only
        // shrinks. For example, extent (0,10,10,0) joined with (5,20,15,5) gives (0,20,15,0).
        if (left < extent[0])
            extent[0] = left;
        if (top > extent[1])
            extent[1] = top;
        if (right > extent[2])
            extent[2] = right;
        if (bottom < extent[3])
            extent[3] = bottom;
    }
    if (map)
        map->ExtendFullExtent(CGeoRect(extent[0], extent[3], extent[2], extent[1]));
}

bool CGisLayerImpl::AddFeature(CFeature* feature, FieldList* fields, const char* srs)
{
    if (editLocked)
        return false;
    if (!EnsureOpen() || !feature)
        return false;
    VectorSource* source = VectorGuard();
    if (!source)
        return false;
    // The redraw mark is set before the write, so a refused write still redraws.
    redrawPending = 1;
    // The bounds are recomputed so that bbox matches the vertices both for the driver and for
    // MapBoxOf.
    Tools()->RecomputeBounds(feature);
    // An explicit list takes precedence over the feature's own attributes.
    FieldList* list = fields ? fields : feature->fields;
    BOOL result = source->AddFeature(feature, list, srs);
    if (result) {
        // The extent grows only after the driver has accepted the record.
        CGeoRect b = MapBoxOf(feature, srs);
        ExtendExtent(b[0], b[1], b[2], b[3]);
    }
    return result != 0;
}

// Acts only when the record is, by pointer, one of the map selection's entries on this layer.
void CGisLayerImpl::RestoreSelectionCopy(CFeature* feature)
{
    if (!map)
        return;
    CGisSelectionImpl& sel = map->selection;
    if (sel.GetSelLayer() != this)
        return;
    bool isCopy = false;
    for (int i = 0; i < sel.GetSelCount() && !isCopy; ++i)
        isCopy = sel.GetSelFeature(i) == feature;
    if (!isCopy)
        return;
    // The caller changed the selection's own copy and the source refused it: the copy goes
    // back to what the source holds, in place, so that the caller's pointer stays valid.
    auto* source = static_cast<VectorSource*>(driver);
    CFeature* stored = source->GetFeature(feature->id, 1);
    if (!stored)
        return;
    CFeature* fresh = Tools()->Clone(stored);
    source->FreeFeature(stored);
    if (!fresh)
        return;
    if (fresh->fields)
        static_cast<CFieldList*>(fresh->fields)->SetLayer(this);
    // The contents are swapped so that the selection's record keeps its address; the refused
    // contents leave with fresh.
    std::swap(*fresh, *feature);
    Tools()->FreeObject(fresh);
    // The vertex markers refer to the refused geometry, so they are cleared to -1.
    sel.vertexFirst = sel.vertexLast = sel.vertexPart = -1;
    sel.RecomputeSelBounds();
}

bool CGisLayerImpl::UpdateFeature(CFeature* feature, FieldList* fields, const char* srs, int flush)
{
    if (!feature)
        return false;
    VectorSource* source = VectorGuard();
    if (!source)
        return false;
    redrawPending = 1;
    Tools()->RecomputeBounds(feature);
    // If the feature has no list, GetAttributes reads one from the driver and attaches it to the
    // feature.
    FieldList* list = fields ? fields : GetAttributes(feature);
    BOOL result = source->UpdateFeature(feature, list, srs, flush);
    if (!result) {
        RestoreSelectionCopy(feature);
        return false;
    }
    CGeoRect b = MapBoxOf(feature, srs);
    ExtendExtent(b[0], b[1], b[2], b[3]);
    // The selection takes the rewritten record, so its bounds follow the new geometry.
    if (map && map->selection.GetSelLayer() == this)
        map->selection.ReplaceSelFeature(feature);
    return true;
}

bool CGisLayerImpl::DeleteFeature(CFeature* feature)
{
    if (editLocked)
        return false;
    if (!EnsureOpen() || !feature)
        return false;
    VectorSource* source = VectorGuard();
    if (!source)
        return false;
    redrawPending = 1;
    // The record may be one of the selections' own copies, freed by the first removal below:
    // its id is taken now.
    const int id = feature->id;
    // The ids are removed from both selections whether or not the driver deleted the record.
    BOOL deleted = source->DeleteFeature(feature);
    if (map) {
        if (map->selection.GetSelLayer() == this)
            map->selection.RemoveSelFeatureId(id);
        if (map->workSelection.GetSelLayer() == this)
            map->workSelection.RemoveSelFeatureId(id);
    }
    // Only a result of exactly 1 counts. The count is taken again under the all-zero filter, and a
    // layer left empty loses its extent.
    if (deleted == 1 && GetFeatureCount() == 0)
        Emptied();
    return deleted == 1;
}

void CGisLayerImpl::Emptied()
{
    // A layer without features has no extent, and widens the map's extent (and with it the
    // zoom-out limit) no more.
    extent = CGeoRect();
    if (map)
        map->RebuildFullExtent();
}

bool CGisLayerImpl::DeleteAllFeatures()
{
    if (editLocked)
        return false;
    VectorSource* source = VectorGuard();
    if (!source)
        return false;
    redrawPending = 1;
    // Before the walk, the driver's filter is set to the layer's whole extent.
    SetViewFilter(extent[0], extent[1], extent[2], extent[3]);
    if (map) {
        // Both selections are emptied before the records go, so neither keeps a deleted record.
        if (map->selection.GetSelLayer() == this)
            map->selection.ClearSelection();
        if (map->workSelection.GetSelLayer() == this)
            map->workSelection.ClearSelection();
    }
    bool allDeleted = true;
    // A failed deletion is noted but does not stop the walk. Each record is returned to the driver
    // either way.
    for (CFeature* f = source->GetFirstFeature(1); f; f = source->GetNextFeature(1)) {
        if (!source->DeleteFeature(f))
            allDeleted = false;
        source->FreeFeature(f);
    }
    // The extent is dropped even when some deletions failed.
    Emptied();
    return allDeleted;
}

// ---- Fields and attribute lists ----

int CGisLayerImpl::GetFieldCount()
{
    VectorSource* source = VectorGuard();
    return source ? source->GetFieldCount() : 0;
}

bool CGisLayerImpl::GetFieldInfo(int index, char* fieldName, int* type, int* width, int* precision)
{
    VectorSource* source = VectorGuard();
    // The index is checked against the driver's current count, not the cached names.
    if (!source || index < 0 || index >= source->GetFieldCount())
        return false;
    // Only a driver result of exactly 1 counts as found.
    return source->GetFieldInfo(index, fieldName, type, width, precision) == 1;
}

const char* CGisLayerImpl::GetFieldName(int index)
{
    // Names come from the list built at the open or by CreateField, not from the driver.
    if (!EnsureOpen() || !fieldNames)
        return nullptr;
    if (index < 0 || index >= fieldNames->GetItemCount())
        return nullptr;
    return fieldNames->GetValueAt(index);
}

int CGisLayerImpl::GetFieldType(int index)
{
    if (!EnsureOpen())
        return 0;
    // Returns 0 when the layer cannot open and -1 when it is open but has no name list.
    if (!fieldNames)
        return -1;
    return fieldNames->GetTypeAt(index);
}

bool CGisLayerImpl::CreateField(const char* fieldName, int type, int width, int precision)
{
    if (editLocked)
        return false;
    VectorSource* source = VectorGuard();
    if (!source || !fieldName || !*fieldName)
        return false;
    if (!source->CreateField(fieldName, type, width, precision))
        return false;
    // The cached names are rebuilt to show the new field. The label expression is reset to the
    // first field's name; the old text is retired, so it stays valid.
    RebuildFieldNames();
    PutLabelExpression(FirstFieldName(), false);
    return true;
}

FieldList* CGisLayerImpl::GetAttributes(CFeature* feature)
{
    if (!EnsureOpen() || !feature)
        return nullptr;
    // A list already on the feature is returned as it is, attached to this layer if it has no
    // layer yet.
    if (feature->fields) {
        auto* list = static_cast<CFieldList*>(feature->fields);
        if (!list->GetLayer())
            list->SetLayer(this);
        return feature->fields;
    }
    VectorSource* source = (layerType == LAYER_VECTOR && driverLibrary == LAYER_VECTOR)
                               ? static_cast<VectorSource*>(driver)
                               : nullptr;
    if (!source)
        return nullptr;
    if (!source->ReadAttributes(feature))
        return nullptr;
    // The driver's list is replaced by a copy in the layer's own class. The original goes back to
    // the driver, so the feature's list is no longer the driver's.
    FieldList* driverList = feature->fields;
    CFieldList* copy = CopyFieldList(driverList);
    if (copy)
        copy->SetLayer(this);
    feature->fields = copy;
    if (driverList)
        source->FreeFieldList(driverList);
    return feature->fields;
}

FieldList* CGisLayerImpl::NewFieldList()
{
    // The template is sized by the field count at its first use and reused afterwards. Every call
    // returns the same object with its values cleared.
    if (!fieldTemplate) {
        int n = GetFieldCount();
        fieldTemplate = new CFieldList(n > 0 ? n : 0);
    }
    fieldTemplate->ClearValues();
    fieldTemplate->SetLayer(this);
    for (int i = 0; i < fieldTemplate->GetItemCount(); ++i) {
        char fieldName[FIELD_NAME_BUFFER] = {0};
        int type = 0;
        GetFieldInfo(i, fieldName, &type, nullptr, nullptr);
        // Only the types are filled in; the values stay empty for the caller to set.
        fieldTemplate->SetItem(i, nullptr, type);
    }
    return fieldTemplate;
}

int CGisLayerImpl::ExportLayer(const char* fileName)
{
    VectorSource* source = VectorGuard();
    if (!source || !map)
        return 0;
    // The failure the driver notes is this export's (platform/writefailure.h).
    ClearWriteFailure();
    int result = source->ExportLayer(fileName);
    CGeoRect v;
    map->GetViewExtent(&v);
    // After the export, the driver's filter is set back to the map's current view.
    SetViewFilter(v[0], v[1], v[2], v[3]);
    return result;
}
