// The map object behind CreateGisMap: the root of one map. It owns the layer collection, the
// main and the work selection, the geometry toolkit, the label registry, the SLD rules, the
// sketch, the view and the map's styles and title; it holds (without owning) the drawing engine
// and the owner window.
//
// The operations are spread over one source file per concern, in the folders of src/:
//   map/CGisMap.cpp             construction, destruction, version, debug, title, styles, units,
//                               switches, the placeholders (printing, style dialogs and previews),
//                               the mode-change notification
//   map/GisMapLock.cpp          the process-wide map lock (Lock, Unlock)
//   map/GisMapView.cpp          view, window size, coordinate conversion, projection,
//                               transformation
//   map/GisMapUnits.cpp         unit names
//   map/GisLayers.cpp           the layer collection; the map's edit layer and layer search by name
//   map/GisMapModes.cpp         modes and the sketch
//   drawing/GisMapDraw.cpp      map drawing (DrawMap): the passes, the layers, one feature
//   drawing/GisMapLabels.cpp    the layers' labels
//   drawing/GisMapHighlight.cpp the selection's highlight and marks, the title and the scale bar
//   drawing/GisMapSnap.cpp      snap buffer
//   documents/GisMapDocument.cpp geoset documents
//   documents/GisMapSld.cpp     SLD styles
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "GisMap.h"
#include "LayerStyle.h"
#include "documents/DocumentRecord.h"
#include "documents/SldReader.h"
#include "drawing/LabelRegistry.h"
#include "geometry/GeoToolkit.h"
#include "map/GisLayersImpl.h"
#include "map/GisSelectionImpl.h"
#include "support/CStr.h"

class CGeoset;
class CGisLayerImpl;
class FeatureReadAhead;

// The most memory a vector layer keeps of the features its drawing read, by default: tens of
// thousands of features, enough for the pick tools and labels of a field map's layers, while a
// drawing of millions holds no more than its reading window.
constexpr size_t kDrawnFeatureBudget = size_t{16} << 20;

class CGisMap final : public GisMap {
public:
    CGisMap();
    ~CGisMap();
    CGisMap(const CGisMap&) = delete;
    CGisMap& operator=(const CGisMap&) = delete;

    // ---- GisMap operations, in slot order ----
    void SetViewExtent(double x1, double y1, double x2, double y2) override;
    CGeoRect* GetViewExtent(CGeoRect* out) override;
    void ZoomToAll() override;
    void SetWindowSize(int width, int height) override;
    void SetMode(int mode) override;
    int GetMode() override;
    int Redraw() override;
    int LoadGeoset(const char* path, int keepView) override;
    int OpenGeoset(const char* path) override;
    int SaveGeoset(const char* path) override;
    CGisLayers* GetLayers() override;
    void ScreenToMap(int x, int y, double* out) override;
    int GetWindowWidth() override;
    int GetWindowHeight() override;
    COLORREF GetBackColor() override;
    void SetViewWidth(double width) override;
    double GetViewWidth() override;
    CGeoPoint* GetCenter(CGeoPoint* out) override;
    void SetCenter(double x, double y) override;
    void SetView(double width, double x, double y) override;
    CGisLayer* GetEditLayer() override;
    void ShowScaleBar(int flag) override;
    CGisSelection* GetSelection() override;
    CGeoTools* GetGeometryTools() override;
    void ZoomToSelection() override;
    void SetTitle(const char* text, const CTextStyle* style) override;
    void ShowTitle(int flag) override;
    int IsTitleShown() override;
    CLayerStyle* GetDefaultStyle() override;
    int GetVersion() override;
    void SetScale(int scale) override;
    int GetScale() override;
    int ExportMap(const char* file, int width, int height, int dpiX, int dpiY, int option) override;
    int PrintMap(HDC printer, int left, int top, int right, int bottom, int option) override;
    bool LoadSld(const char* path) override;
    void ClearSld() override;
    void SetBackColor(COLORREF colour) override;
    void SetAreaUnit(int unit) override;
    int GetAreaUnit() override;
    void SetDistanceUnit(int unit) override;
    int GetDistanceUnit() override;
    int UnitFromName(const char* name) override;
    bool UnitName(int unit, char* out) override;
    bool HasLayer(const char* name) override;
    double GetExtentHeight() override;
    double GetExtentWidth() override;
    bool EditSymbolStyle(CSymbolStyle* style) override;
    bool EditLineStyle(CPenStyle* style) override;
    bool EditAreaStyle(CBrushStyle* style) override;
    bool EditTextStyle(CTextStyle* style) override;
    bool EditRasterStyle(CImageStyle* style, const char* rasterFile) override;
    void DrawSymbolPreview(const CSymbolStyle* style, HDC dc, int left, int top, int right,
                           int bottom) override;
    void DrawLinePreview(const CPenStyle* style, HDC dc, int left, int top, int right,
                         int bottom) override;
    void DrawAreaPreview(const CBrushStyle* style, HDC dc, int left, int top, int right,
                         int bottom) override;
    void DrawTextPreview(const CTextStyle* style, HDC dc, int left, int top, int right, int bottom,
                         const char* text) override;
    void DrawRasterPreview(const CImageStyle* style, HDC dc, int left, int top, int right,
                           int bottom, int scrollX, int scrollY, const char* file, int zoomPercent,
                           int* out) override;
    COLORREF GetRasterPixel(int x, int y) override;
    void MapToScreen(double x, double y, int* out) override;
    HWND GetHwnd() override;
    int EnableSnapBuffer(int flag) override;
    int IsSnapBufferOn() override;
    bool SetProjection(const char* srs) override;
    const char* GetProjection() override;
    void SetSelectionStyle(const CLayerStyle* style) override;
    CLayerStyle* GetSelectionStyle() override;
    void SetDefaultStyle(const CLayerStyle* style) override;
    void EnableDrawing(int flag) override;
    bool TransformCoords(double* xy, int count, const char* target, const char* source) override;
    CGisSelection* GetWorkSelection() override;
    void BeginSketch() override;
    void ClearSketch() override;
    void AddSketchPoint(const CGeoPoint* point) override;
    CGeoPoint* GetLastSketchPoint() override;
    void FinishSketch(bool shift, bool ctrl) override;
    CFeature* GetSketch() override;
    int DrawMap(int full) override;
    int IsSketchActive() override;
    int FindSnapPoint(int* pixel, double* out) override;
    void SetPentrel(RenderEngine* engine) override;
    void EnableDebug(int flag) override;
    void CancelDraw() override;
    int Lock() override;
    int Unlock() override;
    void RestoreView(double width, double x, double y) override;
    const char* GetUnopenedLayerFile(int index) override;
    const char* GetUnopenedLayerName(int index) override;
    bool DropUnopenedLayer(int index) override;
    int GetSaveRefusal(const char** layerName) override;
    bool SetWindowView(int width, int height, const CGeoRect* view) override;
    // A layer of the map was not opened as the process is out of file descriptors (beyond what
    // it keeps for its log, saves and windows): the operator is told once per document, in a
    // box shown when the drawing or the load that opened the layers ends (never by the
    // thread that opened it while it holds a lock the window may wait for). Each layer is named,
    // with its file when that is not named after the layer (layers sharing one file).
    void TellTooManyOpenFiles(const char* layerName, const char* file);
    void ShowPendingNotices();

    // ---- Members used by the other parts of the library ----
    // Fits a rectangle given in corner order to the window and the data; every view change
    // ends here (GisMapView.cpp). False, and the view unchanged, for a rectangle without width
    // or height or with a non-finite side.
    bool FitExtent(CGeoRect r);
    // FitExtent's fitting, with the zoom-out limit and the pull towards the data (All), the
    // pull alone (Pull) or neither (None).
    enum class ViewLimits { None, Pull, All };
    bool FitRect(CGeoRect r, ViewLimits limits);
    // Twice the width of the layers opened so far (or their height in the window's shape, for
    // data taller than wide); 0 without data or window.
    double ZoomOutLimit() const;
    // The rectangle of SetView (corner order); false for a width of 0 or the centre (0, 0).
    bool ViewAbout(double width, double x, double y, CGeoRect& r);
    // Widens fullExtent by a rectangle in corner order. All zero (no extent) or a non-finite
    // side is ignored; a point or a line (zero width or height) counts as what it is.
    void ExtendFullExtent(const CGeoRect& r);
    // fullExtent made again from what the removed layers left in it and the extents of the open
    // layers: a layer emptied of its features widens it no more.
    void RebuildFullExtent();
    // What a layer about to be removed held stays in fullExtent through a rebuild, kept as its
    // source's (its file) until that source is opened again.
    void KeepRemovedExtent(const CGisLayerImpl& layer);
    // A source opened: what a removed layer of it held goes, as the source holds what it holds
    // now (a file replaced while no layer had it open, as the GPS track emptied by writing an
    // empty set over it); fullExtent is made again when there was such a layer.
    void ForgetRemovedExtent(const std::string& source);
    // The extent a document saved now stores (GisMapDocument.cpp).
    CGeoRect SavedExtent();
    // The tables of the map's file layers appended to doc, paths from the root (the form's
    // writer makes them relative), zoom ranges in doc's unit.
    void AddLayerTables(CGeoset& doc);
    // A kept table of a layer that did not open appended to doc as read: its file from the
    // root, its zoom range in doc's unit.
    void AddUnopenedTable(CGeoset& doc, const UnopenedTable& kept);
    // Whether a layer of the map holds that file (the same file, by whatever name).
    bool LayerHoldsFile(const std::string& file);
    // Makes the given layer the map's only editable layer; null makes none editable.
    void SetEditLayer(CGisLayer* layer);
    // Tells the owner window of a mode change: sent when the caller runs on the owner's thread,
    // posted from any other thread (a worker holding the map lock must not wait for the UI).
    void NotifyModeChange(int newMode, int oldMode);
    // The snap buffer for the current window size (GisMapSnap.cpp).
    void ResetSnapBuffer();
    // The sketch drawing of the second pass (GisMapModes.cpp).
    void DrawSketch();
    CGeoToolkit* Tools() { return &geoTools; }

    // ---- Map drawing: layers and features (GisMapDraw.cpp) ----
    void DrawLayers(int pass, int& count);
    // Starts reading ahead the layers of the pass that DrawLayers will read from their drivers.
    void StartReadAhead(int pass);
    // The layers of the pass that DrawLayers will read and whose labels are not drawn at this
    // view are read without their label text (their drivers' label expression is emptied until
    // RestoreLabelText); a layer whose kept features lack the text that its labels now need is
    // read again.
    void LeaveOutLabelText(int pass);
    void RestoreLabelText();
    void DrawVectorLayer(int layerIndex, int& count, const CLayerStyle* style);
    void DrawRasterLayer(int layerIndex, const CImageStyle* imageStyle);
    void DrawFeature(CFeature* feature, const CLayerStyle* style, bool fillSnapBuffer);
    void ParseMapInfoStyle(CFeature* feature, CLayerStyle* style, const char* fieldName);
    void PumpMessages();
    int DrawOnce(int full);
    // ---- Labels (GisMapLabels.cpp) ----
    void DrawLabels(int pass, int& count);
    // Whether DrawLabels draws the layer's labels at the current view.
    bool LabelsDrawn(CGisLayerImpl* layer);
    void DrawLayerLabels(int layerIndex, int& count, CTextStyle* style);
    // ---- Selection highlight, title and scale bar (GisMapHighlight.cpp) ----
    void DrawSelection(int& count);
    void DrawVertexMark(int x, int y);
    void DrawCornerMark(int x, int y);
    void DrawTitle();
    void DrawScaleBar();
    // ---- Snap buffer (GisMapSnap.cpp) ----
    void PutSnapPoint(int x, int y, const CGeoPoint* vertex);

    // ---- Fields, in declaration order (ownerWnd lives in the GisMap interface) ----
    CLayerStyle sketchStyle{};   // filled by the sketch drawing for the current mode
    CGeoRect fullExtent;         // corner order; union of the layers' extents
    uint8_t reloadAll = 1;       // next drawing re-reads every layer
    CFeature* sketch = nullptr;  // owned
    int32_t sketchActive = 0;
    CStr projection;  // coordinate system text of the map
    int32_t drawCancelled = 0;
    int32_t drawingEnabled = 1;
    int32_t scaleBarShown = 1;
    CLayerStyle defaultStyle{};     // copied into every new layer
    CBrushStyle backgroundBrush{};  // its fill colour is the background colour
    CBrushStyle vertexMarkBrush{};
    CBrushStyle cornerMarkBrush{};
    CGisLayersImpl layers;
    CGeoRect view;  // extent order: left, top, right, bottom
    // The view was restored (RestoreView) and no zoom followed: window size changes keep it,
    // moves keep its width.
    uint8_t viewRestored = 0;
    int32_t windowWidth = 0;
    int32_t windowHeight = 0;
    RenderEngine* engine = nullptr;  // not owned
    int32_t mode = 1003;
    CGisSelectionImpl selection;
    CGisSelectionImpl workSelection;
    FeatureReadAhead* readAhead = nullptr;  // while DrawLayers runs, or null
    std::vector<int> readAheadLayers;       // the layer index of each source read ahead, in order
    std::vector<int> labelTextLeftOut;      // layers read without label text (LeaveOutLabelText)
    int32_t* screenPoints = nullptr;        // x, y pairs (malloc)
    int32_t* screenPartCounts = nullptr;    // (malloc)
    double resolution = 0.0;                // map units per pixel
    int32_t screenPointCapacity = 0;
    int32_t screenPartCapacity = 0;
    CGeoToolkit geoTools;
    char* titleText = nullptr;  // malloc'd copy, or null
    int32_t titleShown = 0;
    CTextStyle titleStyle{};
    CStr documentPath;
    DocumentHeader documentHeader;              // of the document last loaded, for the next save
    std::vector<UnopenedTable> unopenedTables;  // of that document, in document order
    bool tooManyOpenFilesTold = false;          // since the document was loaded
    std::vector<std::string> tooManyOpenFilesLayers;  // not opened, to be told
    int saveRefusal = 0;                              // of the last save (GetSaveRefusal)
    std::string refusedLayer;
    CGeoPoint* snapBuffer = nullptr;  // windowWidth x windowHeight cells (malloc), or null
    int32_t snapBufferOn = 0;
    int32_t debug = 0;
    CGisLayerImpl* transformLayer = nullptr;  // hidden "LayerForTransformation"; owned
    uint8_t vertexMarks = 0;
    uint8_t moveMarks = 0;
    CSldReader sld;
    CLabelRegistry labelRegistry;
    // The first pass of the last drawing was cancelled: the kept base picture is incomplete,
    // so the next drawing must not be a quick one.
    uint8_t firstPassIncomplete = 0;
    // A drawing is running; a drawing asked for meanwhile (from a key handled while the
    // running one pumps the key messages) waits here: -1 none, else its full flag.
    int32_t drawing = 0;
    int32_t deferredDraw = -1;
    // The most memory (bytes) a vector layer keeps of the features its drawing read; a layer
    // whose drawing reads more keeps none of them (see DrawnFeatures.h).
    size_t drawnFeatureBudget = kDrawnFeatureBudget;
    // Corner order, by source ("" for layers of none): the extents the removed layers held,
    // which fullExtent keeps.
    std::map<std::string, CGeoRect> removedExtents;
};
