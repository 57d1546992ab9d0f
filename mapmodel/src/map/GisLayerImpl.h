// One layer of the map: a named, styled view of one data source, read through a vector driver
// object (Ormidal) or a raster driver object (Quintrel). Layers are made and destroyed only by
// the layer collection (and the map's hidden transformation layer).
//   GisLayer.cpp          opening and closing, driver binding, flags, projection, view filter
//   GisLayerFeatures.cpp  feature reading and writing, fields and attribute lists
#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GisLayer.h"
#include "LayerStyle.h"
#include "support/CFeatureList.h"
#include "support/CFieldList.h"
#include "support/CStr.h"

struct DocumentRecord;
class CGisMap;
class CGeoToolkit;
class LayerDriver;
class VectorSource;
class RasterSource;

class CGisLayerImpl final : public CGisLayer {
public:
    CGisLayerImpl() = default;
    ~CGisLayerImpl();
    CGisLayerImpl(const CGisLayerImpl&) = delete;
    CGisLayerImpl& operator=(const CGisLayerImpl&) = delete;

    // ---- CGisLayer operations, in slot order ----
    CGeoRect* GetLayerExtent(CGeoRect* out) override;
    int GetFeatureCount() override;
    int IsVisible() override;
    const char* GetLayerName() override;
    void SetLayerName(const char* name) override;
    void SetStyle(const CLayerStyle* style) override;
    CLayerStyle* GetStyle() override;
    void SetSelectable(int flag) override;
    void SetEditable(int flag) override;
    int IsSelectable() override;
    bool CanSelect() override;
    int IsEditable() override;
    int GetLayerType() override;
    void SetZoomRange(double min, double max) override;
    void EnableZoomRange(int flag) override;
    int IsZoomRangeOn() override;
    double GetZoomMin() override;
    double GetZoomMax() override;
    bool CreateField(const char* name, int type, int width, int precision) override;
    int GetFieldCount() override;
    bool GetFieldInfo(int index, char* name, int* type, int* width, int* precision) override;
    FieldList* GetAttributes(CFeature* feature) override;
    bool DeleteFeature(CFeature* feature) override;
    bool DeleteAllFeatures() override;
    void Refresh() override;
    const char* GetFileName() override;
    int ExportLayer(const char* fileName) override;
    int IsOverlay() override;
    void SetOverlay(bool flag) override;
    FieldList* NewFieldList() override;
    void SetVisible(int flag) override;
    int IsAutoLabel() override;
    void SetAutoLabel(int flag) override;
    void SetLabelStyle(const CTextStyle* style) override;
    CTextStyle* GetLabelStyle() override;
    void EnableLabelZoom(int flag) override;
    int IsLabelZoomOn() override;
    void SetLabelZoomMin(double value) override;
    void SetLabelZoomMax(double value) override;
    double GetLabelZoomMin() override;
    double GetLabelZoomMax() override;
    void SetUserText(const char* text) override;
    const char* GetUserText() override;
    int GetGeometryTypes() override;
    void SetReadOnly(int flag) override;
    int IsReadOnly() override;
    void SetLabelOverlap(int flag) override;
    int GetLabelOverlap() override;
    void SetLabelDuplicates(int flag) override;
    int GetLabelDuplicates() override;
    int GetSourceKind() override;
    void SetLabelExpression(const char* expression) override;
    const char* GetLabelExpression() override;
    const char* GetFieldName(int index) override;
    int GetFieldType(int index) override;
    void LockEdits() override;
    void UnlockEdits() override;
    int IsEditLocked() override;
    CFeature* GetFirstFeature() override;
    CFeature* GetNextFeature() override;
    void SetUserValue(int value) override;
    int GetUserValue() override;
    bool AddFeature(CFeature* feature, FieldList* fields, const char* srs) override;
    void SetLabelPartial(int flag) override;
    int GetLabelPartial() override;
    bool SetKeyField(const char* fieldName) override;
    const char* GetKeyField() override;
    bool UpdateFeature(CFeature* feature, FieldList* fields, const char* srs, int flush) override;
    int IsRefusedForOpenFileLimit() override;

    // ---- Members used by the other parts of the library ----
    bool EnsureOpen();                              // opens the recorded file on first use
    bool SetPath(const char* path, int deferOpen);  // records (and opens) a file
    bool OpenLayerFile();                           // opens the file named by filePath
    bool OpenVectorLayer(const char* source);       // a vector source text (AddVectorLayer)
    bool OpenRasterLayer(const char* source);       // an image or WMS text (AddRasterLayer)
    bool CreateTempLayer(const char* name);         // a new in-memory vector layer
    bool SetMapProjection(const char* srs);         // hands the map's system to the driver
    // The label expression of a layer that opens later (a document's, loaded without
    // opening): reported at once, handed to the driver when the source opens. An open layer
    // takes it as SetLabelExpression does.
    void SetLabelExpressionWhenOpen(const char* expression);
    // Spatial filter of the driver for the next reading (vector) or the image to prepare
    // (raster), as left, top, right, bottom.
    void SetViewFilter(double left, double top, double right, double bottom);
    LayerDriver* GetDriver();       // after EnsureOpen; null when none
    VectorSource* GetOpenDriver();  // the vector source, or null
    void SetGeometryTypes(int mask) { geometryTypes = mask; }
    CFeatureList* GetDrawnFeatures() { return &drawnFeatures; }
    void ExtendExtent(double left, double top, double right, double bottom);
    // The layer holds no feature any more: no extent, none in the map's.
    void Emptied();
    // The source the layer reads, as the map keeps a removed layer's extent by it: its file,
    // else its source text (a database's), "" for a layer in memory.
    std::string SourceKey() const;
    void ClearFeatureCache();  // nothing while edit-locked
    void Close();              // releases the driver
    void SetDebug(int flag) { debug = flag; }
    // The geometry toolkit of the layer's map (a library-wide one for a layer without map).
    CGeoToolkit* Tools();

    // ---- Fields, in declaration order ----
    bool isOpen = false;  // opened successfully (stays set after Close)
    CLayerStyle style{};
    int32_t layerType = 0;  // LAYER_VECTOR, LAYER_RASTER or 0
    int32_t sourceKind = 0;
    CStr name;
    CStr labelExpression;
    std::vector<CStr> retiredLabelExpressions;          // handed out, kept until the next setting
    bool tooManyOpenFilesLogged = false;                // an open refused for want of descriptors
    bool openFileLimitRefused = false;                  // so was the last open
    std::optional<std::string> pendingLabelExpression;  // SetLabelExpressionWhenOpen
    // The label expression last given to the vector driver; none while the driver keeps the
    // one it started with.
    std::optional<std::string> driverLabelExpression;
    CStr filePath;
    CStr keyField;
    LayerDriver* driver = nullptr;  // VectorSource or RasterSource, see driverLibrary
    CFeatureList drawnFeatures;     // releaser: the vector driver
    int32_t visible = 1;
    int32_t editable = 0;
    int32_t selectable = 0;
    int32_t readOnly = 0;
    CGeoRect extent;  // extent order, map coordinates
    double zoomMin = 0.0;
    double zoomMax = 0.0;
    int32_t zoomRangeOn = 0;
    int32_t overlay = 0;
    CFieldList* fieldTemplate = nullptr;  // NewFieldList; owned
    CStr userText;
    CTextStyle labelStyle{};
    int32_t autoLabel = 0;
    int32_t labelOverlap = 0;
    int32_t labelDuplicates = 0;
    int32_t labelPartial = 0;
    int32_t labelZoomOn = 0;
    double labelZoomMin = 0.0;
    double labelZoomMax = 0.0;
    int32_t geometryTypes = 0;
    char* sourceText = nullptr;        // malloc'd; freed at Close
    CFieldList* fieldNames = nullptr;  // one item per field: name and type; owned
    int32_t debug = 0;
    int32_t editLocked = 0;
    CFeature* currentFeature = nullptr;  // last GetFirst/NextFeature copy; owned
    int32_t userValue = INT_MIN;
    int32_t redrawPending = 0;
    CGisMap* map = nullptr;  // back pointer, not owned
    // Which library made `driver` (LAYER_VECTOR: Ormidal, LAYER_RASTER: Quintrel), so that it
    // goes back to the same library's free export whatever happened to layerType.
    int32_t driverLibrary = 0;
    // drawnFeatures holds every feature of the layer's last read; false when that read held
    // more than a drawing keeps (the list is then empty, DrawnFeatureReader reads them again).
    bool drawnWhole = true;
    // The features of the last drawing were read without their label text (their labels were
    // not drawn): drawnFeatures holds records without labels.
    bool drawnWithoutLabels = false;
    // The layer's table in the document it was loaded from, for the next save; null for a
    // layer that came from no document.
    std::unique_ptr<DocumentRecord> documentRecord;
    // Must the next drawing read the layer from its source (not from drawnFeatures)?
    bool MustRead(bool reloadAll) const { return reloadAll || redrawPending || !drawnWhole; }

private:
    // Makes sure `driver` is an object of the wanted library, creating one when there is none
    // (or one of the other library). Logs createError when it cannot be made.
    bool EnsureDriver(int32_t library, const char* createError, bool forceNew);
    void FreeDriver();
    // sourceKind, the feature releaser, the normalised extent and isOpen after an open.
    void TakeSourceState();
    // fieldNames from the driver's fields.
    void RebuildFieldNames();
    const char* FirstFieldName();  // "" without fields
    // labelExpression := text (null: empty). set: the expression is set (by the host or the
    // document), which ends the texts retired before; otherwise the layer changes it itself
    // (the first field's name at an open or after a new field) and the text handed out before
    // is retired, not freed: a caller holding it across any other call still reads it.
    void PutLabelExpression(const char* text, bool set);
    // After a vector source opened: the fields, and the label expression (a pending one goes
    // to the driver; otherwise the first field's name, the driver keeping its own).
    void TakeFields();
    // The steps of OpenLayerFile: the ".tab" and ".qry" files that name the source to open,
    // and the open through the driver.
    bool ReadTabFile(std::string& ext, std::string& openName);
    void ApplyRasterStyle(const std::string& upper);
    bool ReadQueryFile(std::string& openName, std::string& selector, bool& wms);
    bool OpenWithDriver(int32_t library, const std::string& openName, const std::string& selector);
    // Open, vector layer and driver present: the guard of the feature operations.
    VectorSource* VectorGuard();
    // The record's box in map coordinates when it was given in another system.
    CGeoRect MapBoxOf(CFeature* feature, const char* srs);
    // After a refused rewrite of one of the main selection's own copies, brings that copy
    // back to what the source holds.
    void RestoreSelectionCopy(CFeature* feature);
};
