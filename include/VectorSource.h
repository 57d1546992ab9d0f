// The vector driver object (libOrmidal, CreateOrmidal): one per vector layer.
// Records and lists it hands out are released only through FreeFeature and FreeFieldList.
// Operations marked "lock" run under the driver lock, which every driver object shares.
#pragma once

#include "LayerDriver.h"

struct CFeature;
class FieldList;

constexpr int FIELD_NAME_BUFFER = 256;  // name buffers handed to GetFieldInfo

class VectorSource : public LayerDriver {
public:
    virtual CFeature* GetFirstFeature(int withFields) = 0;        // 11 lock: null at the end
    virtual CFeature* GetNextFeature(int withFields) = 0;         // 12 lock: null at the end
    virtual CFeature* GetFeature(int id, int withFields) = 0;     // 13 lock: null when absent
    virtual void FreeFieldList(FieldList* list) = 0;              // 14 lock
    virtual void FreeFeature(CFeature* feature) = 0;              // 15 lock: with its field list
    virtual BOOL SelectLayer(const char* layerName) = 0;          // 16: true when it exists
    virtual void SetLabelExpression(const char* expression) = 0;  // 17 lock: null = no labels
    // 18 lock: map coordinates; 1, or 0 when nothing is open
    virtual int SetSpatialFilterRect(double minX, double minY, double maxX, double maxY) = 0;
    virtual BOOL CreateMemoryLayer(const char* layerName) = 0;  // 19 lock
    // 20 lock: OGR field type code; 1 when added
    virtual int CreateField(const char* name, int type, int width, int precision) = 0;
    // 21 lock: fields null = none; srs null = the record is in map coordinates
    virtual BOOL AddFeature(CFeature* feature, FieldList* fields, const char* srs) = 0;
    virtual BOOL DeleteFeature(CFeature* feature) = 0;   // 22 lock: by its id
    virtual int GetFieldCount() = 0;                     // 23 lock
    virtual BOOL ReadAttributes(CFeature* feature) = 0;  // 24 lock: attaches a list
    // 25 lock: name buffer of FIELD_NAME_BUFFER chars or null; each out-pointer may be null;
    // 1 when the field exists
    virtual int GetFieldInfo(int index, char* name, int* type, int* width, int* precision) = 0;
    virtual int OpenEx(const char* name, int update) = 0;          // 26: nonzero when opened
    virtual BOOL SetSpatialFilterGeometry(CFeature* feature) = 0;  // 27 lock: map coordinates
    virtual BOOL SetAttributeFilter(const char* where) = 0;        // 28 lock: null clears
    virtual int GetGeometryTypes() = 0;                            // 29: OR of FT_... handed out
    // 30 lock: like AddFeature, rewriting the feature of the same id; flush writes to disk
    virtual BOOL UpdateFeature(CFeature* feature, FieldList* fields, const char* srs,
                               int flush) = 0;
    virtual int GetFeatureCount() = 0;  // 31 lock: -1 when nothing open
    // 32 lock: count interleaved x, y pairs in place; source null = the map's system;
    // true when both systems exist
    virtual BOOL TransformPoints(double* xy, int count, const char* target, const char* source) = 0;

protected:
    ~VectorSource() = default;
};

constexpr int VECTOR_SOURCE_SLOTS = 33;
