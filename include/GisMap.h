// The map object (libLumbra, CreateGisMap): view, layers, selections, sketch and modes, the
// geometry toolkit, drawing through a RenderEngine, and the map lock.
// Operations 0-68 are the map control's operations 0-68 by name and order; 30-33, 46-56 and 58
// stand for map-control services and do nothing here (they keep the map control's argument
// types). The map is destroyed only by FreeGisMap: no destructor slot.
#pragma once

#include "DeviceContext.h"
#include "GeoRect.h"
#include "platform/wintypes.h"

struct CFeature;
struct CLayerStyle;
struct CSymbolStyle;
struct CPenStyle;
struct CBrushStyle;
struct CTextStyle;
struct CImageStyle;
class CGisLayers;
class CGisLayer;
class CGisSelection;
class CGeoTools;
class RenderEngine;

constexpr int GIS_MAP_VERSION = 26;  // GetVersion; the main program warns below it

class GisMap {
public:
    // 0: two opposite corners; fitted to the window's shape and the full extent
    virtual void SetViewExtent(double x1, double y1, double x2, double y2) = 0;
    virtual CGeoRect* GetViewExtent(CGeoRect* out) = 0;     // 1: view (extent order) into out
    virtual void ZoomToAll() = 0;                           // 2: visible layers with a margin
    virtual void SetWindowSize(int width, int height) = 0;  // 3: pixels
    // 4: MODE_...; sends WM_MAPCTRL_MODECHANGED
    virtual void SetMode(int mode) = 0;
    virtual int GetMode() = 0;  // 5
    virtual int Redraw() = 0;   // 6: DrawMap(1)
    virtual int
    LoadGeoset(const char* path,
               int deferOpen) = 0;  // 7: 1 when read; deferOpen: layers open on first use
    virtual int OpenGeoset(const char* path) = 0;             // 8: LoadGeoset(path, 0)
    virtual int SaveGeoset(const char* path) = 0;             // 9: null = the current document
    virtual CGisLayers* GetLayers() = 0;                      // 10
    virtual void ScreenToMap(int x, int y, double* out) = 0;  // 11: out[2] = map point
    virtual int GetWindowWidth() = 0;                         // 12
    virtual int GetWindowHeight() = 0;                        // 13
    virtual COLORREF GetBackColor() = 0;                      // 14
    virtual void SetViewWidth(double width) = 0;              // 15: distance unit, about the centre
    virtual double GetViewWidth() = 0;                        // 16: distance unit
    virtual CGeoPoint* GetCenter(CGeoPoint* out) = 0;         // 17: view centre into out
    virtual void SetCenter(double x, double y) = 0;           // 18: width kept
    virtual void SetView(double width, double x, double y) = 0;  // 19: width in map units
    virtual CGisLayer* GetEditLayer() = 0;                       // 20: null when none
    virtual void ShowScaleBar(int flag) = 0;                     // 21
    virtual CGisSelection* GetSelection() = 0;                   // 22: the drawn selection
    virtual CGeoTools* GetGeometryTools() = 0;                   // 23
    virtual void ZoomToSelection() = 0;                          // 24
    virtual void SetTitle(const char* text, const CTextStyle* style) = 0;  // 25: null keeps
    virtual void ShowTitle(int flag) = 0;                                  // 26
    virtual int IsTitleShown() = 0;                                        // 27
    virtual CLayerStyle* GetDefaultStyle() = 0;                            // 28: writable
    virtual int GetVersion() = 0;                                          // 29: GIS_MAP_VERSION
    virtual void SetScale(int scale) = 0;                                  // 30: nothing here
    virtual int GetScale() = 0;                                            // 31: 0 here
    virtual int ExportMap(const char* file, int width, int height, int dpiX, int dpiY,
                          int option) = 0;  // 32: 0 here
    virtual int PrintMap(HDC printer, int left, int top, int right, int bottom,
                         int option) = 0;                   // 33: 0 here
    virtual bool LoadSld(const char* path) = 0;             // 34
    virtual void ClearSld() = 0;                            // 35
    virtual void SetBackColor(COLORREF colour) = 0;         // 36
    virtual void SetAreaUnit(int unit) = 0;                 // 37: UNIT_...
    virtual int GetAreaUnit() = 0;                          // 38
    virtual void SetDistanceUnit(int unit) = 0;             // 39
    virtual int GetDistanceUnit() = 0;                      // 40
    virtual int UnitFromName(const char* name) = 0;         // 41: UNIT_NONE when unknown
    virtual bool UnitName(int unit, char* out) = 0;         // 42: out of UNIT_NAME_BUFFER chars
    virtual bool HasLayer(const char* name) = 0;            // 43
    virtual double GetExtentHeight() = 0;                   // 44: map units
    virtual double GetExtentWidth() = 0;                    // 45: map units
    virtual bool EditSymbolStyle(CSymbolStyle* style) = 0;  // 46: 0 here
    virtual bool EditLineStyle(CPenStyle* style) = 0;       // 47: 0 here
    virtual bool EditAreaStyle(CBrushStyle* style) = 0;     // 48: 0 here
    virtual bool EditTextStyle(CTextStyle* style) = 0;      // 49: 0 here
    virtual bool EditRasterStyle(CImageStyle* style, const char* rasterFile) = 0;  // 50: 0 here
    virtual void DrawSymbolPreview(const CSymbolStyle* style, HDC dc, int left, int top, int right,
                                   int bottom) = 0;  // 51: nothing here
    virtual void DrawLinePreview(const CPenStyle* style, HDC dc, int left, int top, int right,
                                 int bottom) = 0;  // 52: nothing here
    virtual void DrawAreaPreview(const CBrushStyle* style, HDC dc, int left, int top, int right,
                                 int bottom) = 0;  // 53: nothing here
    virtual void DrawTextPreview(const CTextStyle* style, HDC dc, int left, int top, int right,
                                 int bottom, const char* text) = 0;  // 54: nothing here
    virtual void DrawRasterPreview(const CImageStyle* style, HDC dc, int left, int top, int right,
                                   int bottom, int scrollX, int scrollY, const char* file,
                                   int zoomPercent,
                                   int* out) = 0;                  // 55: nothing here
    virtual COLORREF GetRasterPixel(int x, int y) = 0;             // 56: 0 here
    virtual void MapToScreen(double x, double y, int* out) = 0;    // 57: out[2] = pixel
    virtual HWND GetHwnd() = 0;                                    // 58: null here
    virtual int EnableSnapBuffer(int flag) = 0;                    // 59
    virtual int IsSnapBufferOn() = 0;                              // 60
    virtual bool SetProjection(const char* srs) = 0;               // 61: re-projects every layer
    virtual const char* GetProjection() = 0;                       // 62: "" when none
    virtual void SetSelectionStyle(const CLayerStyle* style) = 0;  // 63: null ignored
    virtual CLayerStyle* GetSelectionStyle() = 0;                  // 64: writable
    virtual void SetDefaultStyle(const CLayerStyle* style) = 0;    // 65: null ignored
    virtual void EnableDrawing(int flag) = 0;                      // 66: no redraw
    // 67: count interleaved x, y pairs in place; source null = the map's system
    virtual bool TransformCoords(double* xy, int count, const char* target, const char* source) = 0;
    virtual CGisSelection* GetWorkSelection() = 0;  // 68: never drawn

    // The map object's own operations, used by the map control.
    virtual void BeginSketch() = 0;                           // 69: new empty sketch
    virtual void ClearSketch() = 0;                           // 70
    virtual void AddSketchPoint(const CGeoPoint* point) = 0;  // 71: appends a copy
    virtual CGeoPoint* GetLastSketchPoint() = 0;              // 72: null when none
    virtual void FinishSketch(bool shift, bool ctrl) = 0;     // 73: completes it for the mode
    virtual CFeature* GetSketch() = 0;                        // 74: the map's own; null when none
    virtual int DrawMap(int full) = 0;                        // 75: elements drawn
    virtual int IsSketchActive() = 0;                         // 76
    // 77: pixel[2] in and out, out[2] = the snapped map point; nonzero when found
    virtual int FindSnapPoint(int* pixel, double* out) = 0;
    virtual void SetPentrel(RenderEngine* engine) = 0;  // 78: not owned
    virtual void EnableDebug(int flag) = 0;             // 79
    virtual void CancelDraw() = 0;                      // 80
    virtual int Lock() = 0;                             // 81: 0 when obtained; recursive
    virtual int Unlock() = 0;                           // 82: nonzero when released
    // 83: SetView for the view the program restores (the one stored at its last close): kept
    // as given, without the zoom-out limit and the pull towards the data, through window size
    // changes, and at its width through moves, until the next zoom
    virtual void RestoreView(double width, double x, double y) = 0;
    // 84: the file of the index-th table of the document loaded last whose layer did not open
    // (its file missing or unreadable), as the load tried it; "" for a table that named no
    // file, null past the last. A save writes those tables back in their place.
    virtual const char* GetUnopenedLayerFile(int index) = 0;
    // 85: the name the layer of that kept table would have had, as the load names a table's
    // layer (its description, else its file's name without the extension); null past the last.
    virtual const char* GetUnopenedLayerName(int index) = 0;
    // 86: forgets that kept table, so that the next save leaves it out; the tables after it move
    // down by one. False past the last.
    virtual bool DropUnopenedLayer(int index) = 0;
    // 87: why the last SaveGeoset wrote nothing although the file could be written: a layer
    // that the document's form cannot hold (SAVE_REFUSED_...), its name into *layerName
    // (valid until the next save; may be null); 0 when the last save was not refused so.
    virtual int GetSaveRefusal(const char** layerName) = 0;
    // 88: the window size and the view (extent order) exactly as given, for a drawing of a given
    // view (a map image, a print) and to put the window's own back after it: no zoom-out limit,
    // no pull towards the data, no widening to the window's shape, and the restored view stays
    // restored or not as it was; true. A view without width or height as its sides are stored (a
    // width far below the precision of its place counts as none), or with a non-finite side, or a
    // negative size changes nothing: false.
    virtual bool SetWindowView(int width, int height, const CGeoRect* view) = 0;

    // Written directly by the map control right after CreateGisMap: the window that gets
    // WM_MAPCTRL_MODECHANGED.
    HWND ownerWnd = nullptr;

protected:
    GisMap() = default;
    ~GisMap() = default;
    GisMap(const GisMap&) = default;
    GisMap& operator=(const GisMap&) = default;
};

constexpr int GIS_MAP_SLOTS = 89;

// Why a save wrote nothing (GetSaveRefusal).
constexpr int SAVE_REFUSED_LONG_FILE = 1;  // a layer file longer than the binary form holds
constexpr int SAVE_REFUSED_CHARACTER = 2;  // a quotation mark or line break in a layer's text
constexpr int GIS_MAP_SHARED_SLOTS = 69;   // slots 0-68, the same as the map control's
