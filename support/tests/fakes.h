// Do-nothing implementations of the driver and layer interfaces; tests override what they need.
#pragma once

#include "GisLayer.h"
#include "VectorSource.h"

class FakeVectorSource : public VectorSource {
public:
    int GetSourceKind() override { return {}; }
    const char* GetName() override { return {}; }
    int Open(const char* name) override { return {}; }
    void Close() override { }
    CGeoRect GetExtent() override { return {}; }
    int ExportLayer(const char* fileName) override { return {}; }
    void SetDebugLog(int flag) override { }
    BOOL SetMapSRS(const char* srs) override { return {}; }
    BOOL HasSRS() override { return {}; }
    BOOL IsGeographic() override { return {}; }
    BOOL IsProjected() override { return {}; }
    CFeature* GetFirstFeature(int withFields) override { return {}; }
    CFeature* GetNextFeature(int withFields) override { return {}; }
    CFeature* GetFeature(int id, int withFields) override { return {}; }
    void FreeFieldList(FieldList* list) override { }
    void FreeFeature(CFeature* feature) override { }
    BOOL SelectLayer(const char* layerName) override { return {}; }
    void SetLabelExpression(const char* expression) override { }
    int SetSpatialFilterRect(double minX, double minY, double maxX, double maxY) override
    {
        return {};
    }
    BOOL CreateMemoryLayer(const char* layerName) override { return {}; }
    int CreateField(const char* name, int type, int width, int precision) override { return {}; }
    BOOL AddFeature(CFeature* feature, FieldList* fields, const char* srs) override { return {}; }
    BOOL DeleteFeature(CFeature* feature) override { return {}; }
    int GetFieldCount() override { return {}; }
    BOOL ReadAttributes(CFeature* feature) override { return {}; }
    int GetFieldInfo(int index, char* name, int* type, int* width, int* precision) override
    {
        return {};
    }
    int OpenEx(const char* name, int update) override { return {}; }
    BOOL SetSpatialFilterGeometry(CFeature* feature) override { return {}; }
    BOOL SetAttributeFilter(const char* where) override { return {}; }
    int GetGeometryTypes() override { return {}; }
    BOOL UpdateFeature(CFeature* feature, FieldList* fields, const char* srs, int flush) override
    {
        return {};
    }
    int GetFeatureCount() override { return {}; }
    BOOL TransformPoints(double* xy, int count, const char* target, const char* source) override
    {
        return {};
    }
};

class FakeGisLayer : public CGisLayer {
public:
    CGeoRect* GetLayerExtent(CGeoRect* out) override { return {}; }
    int GetFeatureCount() override { return {}; }
    int IsVisible() override { return {}; }
    const char* GetLayerName() override { return {}; }
    void SetLayerName(const char* name) override { }
    void SetStyle(const CLayerStyle* style) override { }
    CLayerStyle* GetStyle() override { return {}; }
    void SetSelectable(int flag) override { }
    void SetEditable(int flag) override { }
    int IsSelectable() override { return {}; }
    bool CanSelect() override { return {}; }
    int IsEditable() override { return {}; }
    int GetLayerType() override { return {}; }
    void SetZoomRange(double min, double max) override { }
    void EnableZoomRange(int flag) override { }
    int IsZoomRangeOn() override { return {}; }
    double GetZoomMin() override { return {}; }
    double GetZoomMax() override { return {}; }
    bool CreateField(const char* name, int type, int width, int precision) override { return {}; }
    int GetFieldCount() override { return {}; }
    bool GetFieldInfo(int index, char* name, int* type, int* width, int* precision) override
    {
        return {};
    }
    FieldList* GetAttributes(CFeature* feature) override { return {}; }
    bool DeleteFeature(CFeature* feature) override { return {}; }
    bool DeleteAllFeatures() override { return {}; }
    void Refresh() override { }
    const char* GetFileName() override { return {}; }
    int ExportLayer(const char* fileName) override { return {}; }
    int IsOverlay() override { return {}; }
    void SetOverlay(bool flag) override { }
    FieldList* NewFieldList() override { return {}; }
    void SetVisible(int flag) override { }
    int IsAutoLabel() override { return {}; }
    void SetAutoLabel(int flag) override { }
    void SetLabelStyle(const CTextStyle* style) override { }
    CTextStyle* GetLabelStyle() override { return {}; }
    void EnableLabelZoom(int flag) override { }
    int IsLabelZoomOn() override { return {}; }
    void SetLabelZoomMin(double value) override { }
    void SetLabelZoomMax(double value) override { }
    double GetLabelZoomMin() override { return {}; }
    double GetLabelZoomMax() override { return {}; }
    void SetUserText(const char* text) override { }
    const char* GetUserText() override { return {}; }
    int GetGeometryTypes() override { return {}; }
    void SetReadOnly(int flag) override { }
    int IsReadOnly() override { return {}; }
    void SetLabelOverlap(int flag) override { }
    int GetLabelOverlap() override { return {}; }
    void SetLabelDuplicates(int flag) override { }
    int GetLabelDuplicates() override { return {}; }
    int GetSourceKind() override { return {}; }
    void SetLabelExpression(const char* expression) override { }
    const char* GetLabelExpression() override { return {}; }
    const char* GetFieldName(int index) override { return {}; }
    int GetFieldType(int index) override { return {}; }
    void LockEdits() override { }
    void UnlockEdits() override { }
    int IsEditLocked() override { return {}; }
    CFeature* GetFirstFeature() override { return {}; }
    CFeature* GetNextFeature() override { return {}; }
    void SetUserValue(int value) override { }
    int GetUserValue() override { return {}; }
    bool AddFeature(CFeature* feature, FieldList* fields, const char* srs) override { return {}; }
    void SetLabelPartial(int flag) override { }
    int GetLabelPartial() override { return {}; }
    bool SetKeyField(const char* fieldName) override { return {}; }
    const char* GetKeyField() override { return {}; }
    bool UpdateFeature(CFeature* feature, FieldList* fields, const char* srs, int flush) override
    {
        return {};
    }
    int IsRefusedForOpenFileLimit() override { return {}; }
};
