// CMapControl: the map control behind CreateMapControl. It binds the map model and the raster
// driver, owns the map object, the map window and the engine proxy, forwards the map's
// operations (those that move or resize the view or change the tool under the map lock, with a
// full redraw and a notice to the owner), handles the map window's messages and notifies the
// owner window.
//
// The operations are spread over one source file per concern:
//   CMapControl.cpp     fields, set-up, tear-down, debug flag
//   Operations.cpp      the 70 operations of MapControl
//   Refresh.cpp         the full redraw
//   WindowMessages.cpp  the map window's messages, cursors, owner notices
//   MouseTools.cpp      mouse buttons, moves and wheel
//   Keys.cpp            key commands and the editing outline
//   ExportPrint.cpp     map images and printing
//   StyleDialogs.cpp    style dialogs and previews
#pragma once

#include <atomic>
#include <cstdint>

#include "CEngineProxy.h"
#include "Feature.h"
#include "LayerStyle.h"
#include "MapControl.h"
#include "platform/wintypes.h"

class GisMap;
class CMapWindow;
class RasterSource;

class CMapControl final : public MapControl {
public:
    explicit CMapControl(int debugFlag);
    ~CMapControl();
    CMapControl(const CMapControl&) = delete;
    CMapControl& operator=(const CMapControl&) = delete;

    // ---- MapControl, in slot order ----
    void SetViewExtent(double x1, double y1, double x2, double y2) override;
    CGeoRect GetViewExtent() override;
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
    CGeoPoint GetCenter() override;
    void SetCenter(double x, double y) override;
    void SetView(double width, double cx, double cy) override;
    CGisLayer* GetEditLayer() override;
    void ShowScaleBar(int flag) override;
    CGisSelection* GetSelection() override;
    CGeoTools* GetGeometryTools() override;
    void ZoomToSelection() override;
    void SetTitle(const char* text, const CTextStyle* style) override;
    void ShowTitle(int flag) override;
    bool IsTitleShown() override;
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
    // The part of a raster a preview canvas of w x h shows (left, top, right, bottom), from the
    // raster's extent, its zoomed size zw x zh and the scroll offsets in zoomed pixels.
    static CGeoRect GetRasterPreviewWindow(const CGeoRect& extent, int zw, int zh, int sx, int sy,
                                           int w, int h);
    void MapToScreen(double x, double y, int* out) override;
    HWND GetHwnd() override;
    void EnableSnapBuffer(int flag) override;
    bool IsSnapBufferOn() override;
    bool SetProjection(const char* srs) override;
    const char* GetProjection() override;
    void SetSelectionStyle(const CLayerStyle* style) override;
    CLayerStyle* GetSelectionStyle() override;
    void SetDefaultStyle(const CLayerStyle* style) override;
    void EnableDrawing(int flag) override;
    int TransformCoords(double* xy, int count, const char* target, const char* source) override;
    CGisSelection* GetWorkSelection() override;
    void Destroy() override;
    void RestoreView(double width, double cx, double cy) override;
    const char* GetUnopenedLayerFile(int index) override;
    const char* GetUnopenedLayerName(int index) override;
    bool DropUnopenedLayer(int index) override;
    int GetSaveRefusal(const char** layerName) override;
    int ExportMapView(const char* file, int width, int height, int dpiX, int dpiY, int option,
                      double viewWidth, double cx, double cy) override;

    // ---- Members used inside the library ----
    // Binds the libraries, makes the map and the window; true when the control is ready.
    bool Init(HWND ownerWnd, UINT ctrlId);
    void SetDebug(int flag);
    // The map window's messages; nonzero when handled and the default processing is skipped.
    LRESULT OnMapMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // Sets the tool's cursor; 1 when it set one.
    int OnSetCursor();
    // The full redraw; callers hold the map lock. The number of elements drawn.
    int DoRefresh();

    // Mouse tools.
    void OnLButtonDown(UINT flags, int x, int y);
    void OnMouseMove(UINT flags, int x, int y);
    void OnLButtonUp(UINT flags, int x, int y);
    void OnDoubleClick(UINT flags, int x, int y);
    void FinishOperation(UINT flags);
    void OnMouseWheel(WPARAM wParam, int screenX, int screenY);
    // The action of a mode at button up; false when the owner vetoed it.
    bool ButtonUpAction(int mode, UINT flags, POINT up, const double* upMap, bool moved,
                        const CGeoRect& view);
    void ZoomAtButtonUp(int mode, bool moved);
    void ApplyWheel(int delta, int x, int y);
    // DrawMap outside the full redraw (0 quick, 1 full): no wait cursor, mutex or notice.
    int DrawMapDirect(int full);
    // Tool feedback on the window, restored from the engine's picture.
    void TrackFeedback(int mode, UINT flags, int x, int y);
    void TrackZoomRect(UINT flags, int x, int y);
    void TrackPan(UINT flags, int x, int y);
    void TrackPolygon(UINT flags, int x, int y);
    void TrackPolyline(UINT flags, int x, int y);
    void TrackRectangle(UINT flags, int x, int y);
    void TrackCircle(UINT flags, int x, int y);
    void TrackMoveSelection(UINT flags, int x, int y);
    // The view an export draws: its width in map units and its centre.
    struct ExportedView {
        double width;
        double cx;
        double cy;
    };
    // ExportMap's and ExportMapView's work, of the view given or, when null, of the window's;
    // the image written, or 0 with errno holding the writer's reason (0 when nothing was
    // written).
    int ExportAndTell(const char* file, int width, int height, int dpiX, int dpiY, int option,
                      const ExportedView* view);
    // The export; on failure reason gets the writer's errno (0 when nothing was written).
    int ExportMapImage(const char* file, int width, int height, int dpiX, int dpiY, int option,
                       const ExportedView* view, int* reason);
    // Restores the rectangle (both ends included) from the engine's picture.
    void RestoreRect(HDC dc, int left, int top, int right, int bottom);
    int SnapPoint(POINT* pixel, double* out);
    void DrawSnapMarker(bool show);
    // Keys and the editing outline.
    int OnKeyUp(int virtualKey, LPARAM lParam);
    bool KeyCommand(int virtualKey);
    void ArrowPan(int virtualKey);
    bool DeleteSelected();
    void BuildVertexHandles();
    void FreeVertexOutline();
    // Vertex editing.
    void TrackVertexDelete(UINT flags, int x, int y);
    void TrackVertexDrag(UINT flags, int x, int y);
    void TrackVertexInsert(UINT flags, int x, int y);
    void OnVertexClick(int x, int y, bool shift);
    // Button down in the vertex-moving tool; false when the press is not passed on.
    bool VertexPress();
    void ResetVertexSelection();
    void CtrlInVertexTool(bool down);
    // The nearest outline vertex to a pixel (multipoint: on the feature in map units).
    bool FindHoverVertex(int x, int y, int* part, int* index);
    void CopySelection();
    void PasteObjects();

    // The owner gets a message and answers.
    LRESULT SendOwner(UINT message, WPARAM wParam, LPARAM lParam);
    // WM_MAPCTRL_VIEWCHANGED while the notify flag is set.
    void NotifyViewChanged();
    void FocusWindow();
    // Runs fn under the map lock, makes a full redraw, then tells the owner of the view change.
    template <typename Fn> void LockedRedrawNotify(Fn fn);

    // ---- Fields, in order ----
    int32_t notify = 1;  // view-changed notices on
    GisMap* map = nullptr;
    CEngineProxy proxy;
    CMapWindow* window = nullptr;
    HWND hwnd = nullptr;    // the map window
    HWND owner = nullptr;   // gets every notification
    POINT lastPoint{0, 0};  // last mouse-down or mouse-move pixel
    POINT downPoint{0, 0};  // last left-button-down pixel
    uint8_t dragging = 0;
    uint8_t shiftDown = 0;
    uint8_t ctrlDown = 0;
    uint8_t sizeChanged = 1;            // the next full redraw makes the canvas anew
    HDC windowDC = nullptr;             // taken by the first redraw, kept to the end
    CFeature* vertexOutline = nullptr;  // pixels; the editing tools' outline
    CEngineProxy* previewProxy = nullptr;
    CBrushStyle previewBackground{};
    RasterSource* previewRaster = nullptr;
    int32_t lastPreviewZoom = 0;
    int32_t previewScrollX = 0;
    int32_t previewScrollY = 0;
    POINT snapMarker{0, 0};  // 0, 0: no marker shown
    uint8_t snapShown = 0;   // the marker is on the window (also at x = 0 or y = 0)
    int32_t debug = 0;
    int32_t vertexIndex = -1;
    int32_t vertexPart = -1;
    uint8_t leaveArmed = 0;
    int32_t wheelRest = 0;  // wheel delta short of a whole notch
    // Full redraws under way on the UI thread: an Esc that reaches the window while the map
    // draws only cancels the drawing.
    std::atomic<int32_t> drawDepth{0};
};
