// One layer of the map: a named, styled view of one data source (a vector or raster driver
// object). Layers are made and destroyed only by the map's layer collection; callers hold
// pointers to this interface. Operations that need the data open the source on first use and
// return their failure value when it cannot be opened.
#pragma once

#include "GeoRect.h"

struct CFeature;
struct CLayerStyle;
struct CTextStyle;
class FieldList;

class CGisLayer {
public:
    virtual CGeoRect* GetLayerExtent(CGeoRect* out) = 0;  // 0: opens; left, top, right, bottom
    virtual int GetFeatureCount() = 0;                    // 1
    virtual int IsVisible() = 0;                          // 2
    virtual const char* GetLayerName() = 0;               // 3: "" when none
    virtual void SetLayerName(const char* name) = 0;      // 4
    virtual void SetStyle(const CLayerStyle* style) = 0;  // 5: copies the whole record
    virtual CLayerStyle* GetStyle() = 0;                  // 6: the layer's own, writable
    virtual void SetSelectable(int flag) = 0;             // 7
    virtual void SetEditable(int flag) = 0;               // 8: one editable layer per map
    virtual int IsSelectable() = 0;                       // 9
    virtual bool CanSelect() = 0;                         // 10: selectable, visible, in zoom range
    virtual int IsEditable() = 0;                         // 11
    virtual int GetLayerType() = 0;                       // 12: LAYER_VECTOR, LAYER_RASTER, 0
    virtual void SetZoomRange(double min, double max) = 0;  // 13: on when min != max
    virtual void EnableZoomRange(int flag) = 0;             // 14
    virtual int IsZoomRangeOn() = 0;                        // 15
    virtual double GetZoomMin() = 0;                        // 16
    virtual double GetZoomMax() = 0;                        // 17
    // 18: OGR field type code (4 text)
    virtual bool CreateField(const char* name, int type, int width, int precision) = 0;
    virtual int GetFieldCount() = 0;  // 19
    // 20: name buffer of 256 chars; outputs may be null
    virtual bool GetFieldInfo(int index, char* name, int* type, int* width, int* precision) = 0;
    virtual FieldList* GetAttributes(CFeature* feature) = 0;      // 21: the feature's own list
    virtual bool DeleteFeature(CFeature* feature) = 0;            // 22: by its id
    virtual bool DeleteAllFeatures() = 0;                         // 23
    virtual void Refresh() = 0;                                   // 24: under the map lock
    virtual const char* GetFileName() = 0;                        // 25: "" when none
    virtual int ExportLayer(const char* fileName) = 0;            // 26
    virtual int IsOverlay() = 0;                                  // 27
    virtual void SetOverlay(bool flag) = 0;                       // 28: drawn in the overlay pass
    virtual FieldList* NewFieldList() = 0;                        // 29: owned by the layer
    virtual void SetVisible(int flag) = 0;                        // 30
    virtual int IsAutoLabel() = 0;                                // 31
    virtual void SetAutoLabel(int flag) = 0;                      // 32
    virtual void SetLabelStyle(const CTextStyle* style) = 0;      // 33: copied
    virtual CTextStyle* GetLabelStyle() = 0;                      // 34: the layer's own, writable
    virtual void EnableLabelZoom(int flag) = 0;                   // 35
    virtual int IsLabelZoomOn() = 0;                              // 36
    virtual void SetLabelZoomMin(double value) = 0;               // 37
    virtual void SetLabelZoomMax(double value) = 0;               // 38
    virtual double GetLabelZoomMin() = 0;                         // 39
    virtual double GetLabelZoomMax() = 0;                         // 40
    virtual void SetUserText(const char* text) = 0;               // 41: stored for the host
    virtual const char* GetUserText() = 0;                        // 42: "" when none
    virtual int GetGeometryTypes() = 0;                           // 43: OR of FT_...
    virtual void SetReadOnly(int flag) = 0;                       // 44
    virtual int IsReadOnly() = 0;                                 // 45
    virtual void SetLabelOverlap(int flag) = 0;                   // 46
    virtual int GetLabelOverlap() = 0;                            // 47
    virtual void SetLabelDuplicates(int flag) = 0;                // 48
    virtual int GetLabelDuplicates() = 0;                         // 49
    virtual int GetSourceKind() = 0;                              // 50: SRC_...
    virtual void SetLabelExpression(const char* expression) = 0;  // 51
    virtual const char* GetLabelExpression() = 0;                 // 52: "" when none
    virtual const char* GetFieldName(int index) = 0;              // 53: null when none
    virtual int GetFieldType(int index) = 0;                      // 54
    virtual void LockEdits() = 0;                                 // 55
    virtual void UnlockEdits() = 0;                               // 56
    virtual int IsEditLocked() = 0;                               // 57
    virtual CFeature* GetFirstFeature() = 0;   // 58: kept by the layer; do not free
    virtual CFeature* GetNextFeature() = 0;    // 59: kept by the layer; do not free
    virtual void SetUserValue(int value) = 0;  // 60: INT_MIN unless above 0
    virtual int GetUserValue() = 0;            // 61
    // 62: fields null = the feature's own; srs null = map coordinates
    virtual bool AddFeature(CFeature* feature, FieldList* fields, const char* srs) = 0;
    virtual void SetLabelPartial(int flag) = 0;           // 63
    virtual int GetLabelPartial() = 0;                    // 64
    virtual bool SetKeyField(const char* fieldName) = 0;  // 65: null clears
    virtual const char* GetKeyField() = 0;                // 66: null when none
    // 67: rewrites the feature of the same id; flush writes the source to disk
    virtual bool UpdateFeature(CFeature* feature, FieldList* fields, const char* srs,
                               int flush) = 0;
    // 68: 1 while the layer is not open because its last open was refused for want of
    // descriptors (the process's limit of open files), else 0; asking does not open the layer
    virtual int IsRefusedForOpenFileLimit() = 0;

protected:
    ~CGisLayer() = default;
};

constexpr int GIS_LAYER_SLOTS = 69;

// Whether a layer's zoom range lets it show at a view width given in map units (both ends
// included; a layer without a range shows at every width). The one rule by which the drawing,
// the labels, the selection and its highlight decide.
inline bool WithinZoomRange(CGisLayer* layer, double viewWidthInMapUnits)
{
    return !layer->IsZoomRangeOn() || (layer->GetZoomMin() <= viewWidthInMapUnits &&
                                       viewWidthInMapUnits <= layer->GetZoomMax());
}
