// A selection set: copies of features chosen from one vector layer, their bounds, the
// highlight style and the selection mode. The map holds two (main and work selection).
//   GisSelection.cpp       the set itself: copies, bounds, highlight style, ids, removal, lock
//   GisSelectionQuery.cpp  selecting by attribute, geometry, extent and picking
#pragma once

#include <cstdint>

#include "GisSelection.h"
#include "LayerStyle.h"
#include "support/CFeatureList.h"

class CGisMap;
class CGisLayerImpl;
class VectorSource;

class CGisSelectionImpl final : public CGisSelection {
public:
    CGisSelectionImpl();
    ~CGisSelectionImpl();
    CGisSelectionImpl(const CGisSelectionImpl&) = delete;
    CGisSelectionImpl& operator=(const CGisSelectionImpl&) = delete;

    int GetSelCount() override;
    CFeature* GetSelFeature(int index) override;
    int SelectWhere(CGisLayer* layer, const char* expression) override;
    int SelectWhereByName(const char* layerName, const char* expression) override;
    int SelectByGeometryAll(CFeature* geometry) override;
    int SelectByGeometry(CGisLayer* layer, CFeature* geometry) override;
    int SelectByGeometryByName(const char* layerName, CFeature* geometry) override;
    void ClearSelection() override;
    CGeoRect* GetSelBounds(CGeoRect* out) override;
    CGisLayer* GetSelLayer() override;
    const char* GetSelLayerName() override;
    int SelectIdInModeByName(const char* layerName, int id) override;
    int SelectIdInMode(CGisLayer* layer, int id) override;
    void SetSelectMode(int mode) override;
    int SelectIdByName(const char* layerName, int id, int add) override;
    int SelectId(CGisLayer* layer, int id, int add) override;
    FeatureList* GetSelList() override;
    int SelectAll(CGisLayer* layer) override;
    int SelectAllByName(const char* layerName) override;
    int GetMarkFlag() override;
    int Pick(CFeature* sketch) override;
    int PickInLayer(CGisLayer* layer, CFeature* sketch) override;
    void SetMarkFlags(int marks, int editableOnly) override;
    int Deselect(int id) override;
    void LockSelection() override;
    void UnlockSelection() override;
    void ReplaceSelFeature(CFeature* feature) override;

    // ---- Members used by the other parts of the library ----
    void SetAutoHighlight(bool flag) { autoHighlight = flag; }
    // Removes the first copy with the feature's id; false when there is none.
    bool RemoveSelFeature(CFeature* feature);
    // The same by id, for callers whose record may be one of the copies being freed.
    bool RemoveSelFeatureId(int id);
    // Takes a feature read from the selection layer: attaches the layer to its attribute list
    // (when attachLayer), appends a copy and widens the bounds. The feature stays the caller's.
    void TakeFeature(CFeature* feature, bool attachLayer);
    // Widens bounds by a rectangle in corner order (all zero: ignored).
    void ExtendSelBounds(const CGeoRect& r);
    void RecomputeSelBounds();
    void RebuildHighlightStyle();
    // Keeps the first-added copy of each id and frees the others.
    void RemoveDuplicateIds();
    // Frees every copy and forgets the layer, without the mode change of ClearSelection
    // (destruction of the map).
    void ReleaseAll();
    // The vector source of a layer given by a caller (opened on demand), or null.
    static VectorSource* SourceOf(CGisLayer* layer);

    // ---- Fields, in declaration order (the vertex range and mark flags are public data of
    // the CGisSelection interface) ----
    CFeatureList items;          // copies, owned; no releaser
    CGisLayer* layer = nullptr;  // not owned
    int32_t cycleIndex = -1;
    bool autoHighlight = true;
    CGisMap* map = nullptr;  // owner map
    CGeoRect bounds;         // left, top, right, bottom; all zero = empty
    CLayerStyle highlightStyle{};
    int32_t selectMode = 0;
};
