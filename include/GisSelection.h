// A selection set: copies of features chosen from one vector layer, their common bounds, the
// highlight style and the selection mode of the next selecting operation. The map holds two
// (GetSelection, drawn; GetWorkSelection, never drawn); callers never delete them and never free
// the features or the list they hand out. Geometry arguments are in map coordinates and stay
// the caller's.
#pragma once

#include <cstdint>

#include "GeoRect.h"

struct CFeature;
class CGisLayer;
class FeatureList;

// Selection modes (SetSelectMode), set by the map control from the key state.
constexpr int32_t SELECT_NEW = 0;       // replace the selection
constexpr int32_t SELECT_ADD = 1;       // add or toggle (Shift)
constexpr int32_t SELECT_NEXT = 2;      // next candidate under the point (Ctrl)
constexpr int32_t SELECT_ADD_NEXT = 3;  // add the next candidate (Ctrl and Shift)

class CGisSelection {
public:
    virtual int GetSelCount() = 0;                                          // 0
    virtual CFeature* GetSelFeature(int index) = 0;                         // 1: null out of range
    virtual int SelectWhere(CGisLayer* layer, const char* expression) = 0;  // 2: 1/0
    virtual int SelectWhereByName(const char* layerName, const char* expression) = 0;  // 3
    virtual int SelectByGeometryAll(CFeature* geometry) = 0;                 // 4: selectable layers
    virtual int SelectByGeometry(CGisLayer* layer, CFeature* geometry) = 0;  // 5
    virtual int SelectByGeometryByName(const char* layerName, CFeature* geometry) = 0;  // 6
    virtual void ClearSelection() = 0;                                                  // 7
    // 8: left, top, right, bottom
    virtual CGeoRect* GetSelBounds(CGeoRect* out) = 0;
    virtual CGisLayer* GetSelLayer() = 0;                                 // 9: null when none
    virtual const char* GetSelLayerName() = 0;                            // 10: null when none
    virtual int SelectIdInModeByName(const char* layerName, int id) = 0;  // 11
    virtual int SelectIdInMode(CGisLayer* layer, int id) = 0;             // 12: adds only in mode 1
    virtual void SetSelectMode(int mode) = 0;                             // 13: SELECT_...
    virtual int SelectIdByName(const char* layerName, int id, int add) = 0;  // 14
    virtual int SelectId(CGisLayer* layer, int id, int add) = 0;             // 15: add 0 replaces
    virtual FeatureList* GetSelList() = 0;                            // 16: the selection's own
    virtual int SelectAll(CGisLayer* layer) = 0;                      // 17
    virtual int SelectAllByName(const char* layerName) = 0;           // 18
    virtual int GetMarkFlag() = 0;                                    // 19: markCorners
    virtual int Pick(CFeature* sketch) = 0;                           // 20: by the selection mode
    virtual int PickInLayer(CGisLayer* layer, CFeature* sketch) = 0;  // 21
    virtual void SetMarkFlags(int marks, int editableOnly) = 0;       // 22
    virtual int Deselect(int id) = 0;                                 // 23: first copy of that id
    virtual void LockSelection() = 0;                                 // 24: waits, no time-out
    virtual void UnlockSelection() = 0;                               // 25
    virtual void ReplaceSelFeature(CFeature* feature) = 0;            // 26: same id, fresh copy

    // Public data, read and written directly by the map control and the map's vertex modes:
    // the picked vertex range of the selected feature (-1 = none; vertexLast -1 = one vertex;
    // vertexFirst > vertexLast = a range wrapping over a ring's closing point) and the corner
    // mark flags read by the selection drawing.
    int32_t vertexFirst = -1;
    int32_t vertexLast = -1;
    int32_t vertexPart = -1;
    uint8_t markCorners = 0;       // marks at the corners of each selected feature's box
    uint8_t markEditableOnly = 0;  // ... only while the selection layer is editable

protected:
    CGisSelection() = default;
    ~CGisSelection() = default;
    CGisSelection(const CGisSelection&) = default;
    CGisSelection& operator=(const CGisSelection&) = default;
};

constexpr int GIS_SELECTION_SLOTS = 27;
