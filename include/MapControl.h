// The map control (libSorvik, CreateMapControl): the main program's only way into the map.
// Slots 0-68 are the map's operations 0-68 by name and order; most pass straight through,
// those that move or resize the view or change the tool run under the map lock, redraw and
// notify the owner. Where the map hands a result through a pointer the control returns it by
// value (GetViewExtent, GetCenter).
#pragma once

#include "DeviceContext.h"
#include "GeoRect.h"
#include "platform/wintypes.h"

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

constexpr UINT MAP_CONTROL_ID = 1009;  // control identifier the main program gives the map window

class MapControl {
public:
    // 0: two opposite corners (locked, redraw, view-changed notice)
    virtual void SetViewExtent(double x1, double y1, double x2, double y2) = 0;
    virtual CGeoRect GetViewExtent() = 0;                          // 1: left, top, right, bottom
    virtual void ZoomToAll() = 0;                                  // 2: redraws, no notice
    virtual void SetWindowSize(int width, int height) = 0;         // 3: also sizes the map window
    virtual void SetMode(int mode) = 0;                            // 4: MODE_...
    virtual int GetMode() = 0;                                     // 5
    virtual int Redraw() = 0;                                      // 6: elements drawn
    virtual int LoadGeoset(const char* path, int keepView) = 0;    // 7: does not redraw
    virtual int OpenGeoset(const char* path) = 0;                  // 8
    virtual int SaveGeoset(const char* path) = 0;                  // 9: null = the current document
    virtual CGisLayers* GetLayers() = 0;                           // 10
    virtual void ScreenToMap(int x, int y, double* out) = 0;       // 11: out[2] = map point
    virtual int GetWindowWidth() = 0;                              // 12
    virtual int GetWindowHeight() = 0;                             // 13
    virtual COLORREF GetBackColor() = 0;                           // 14
    virtual void SetViewWidth(double width) = 0;                   // 15: distance unit
    virtual double GetViewWidth() = 0;                             // 16: distance unit
    virtual CGeoPoint GetCenter() = 0;                             // 17
    virtual void SetCenter(double x, double y) = 0;                // 18
    virtual void SetView(double width, double cx, double cy) = 0;  // 19
    virtual CGisLayer* GetEditLayer() = 0;                         // 20
    virtual void ShowScaleBar(int flag) = 0;                       // 21
    virtual CGisSelection* GetSelection() = 0;                     // 22: the drawn selection
    virtual CGeoTools* GetGeometryTools() = 0;                     // 23
    virtual void ZoomToSelection() = 0;                            // 24
    virtual void SetTitle(const char* text, const CTextStyle* style) = 0;  // 25
    virtual void ShowTitle(int flag) = 0;                                  // 26
    virtual bool IsTitleShown() = 0;                                       // 27
    virtual CLayerStyle* GetDefaultStyle() = 0;                            // 28
    virtual int GetVersion() = 0;          // 29: the map's interface version
    virtual void SetScale(int scale) = 0;  // 30: scale denominator; 0 ignored
    virtual int GetScale() = 0;            // 31
    // 32: map image file of width x height pixels at that resolution; 1 when written, and
    // otherwise errno holds the system's reason of the image's write that failed, or 0
    virtual int ExportMap(const char* file, int width, int height, int dpiX, int dpiY,
                          int option) = 0;
    // 33: the map on a printer page, rectangle in millimetres
    virtual int PrintMap(HDC printer, int left, int top, int right, int bottom, int option) = 0;
    virtual bool LoadSld(const char* path) = 0;      // 34
    virtual void ClearSld() = 0;                     // 35
    virtual void SetBackColor(COLORREF colour) = 0;  // 36
    virtual void SetAreaUnit(int unit) = 0;          // 37: UNIT_...
    virtual int GetAreaUnit() = 0;                   // 38
    virtual void SetDistanceUnit(int unit) = 0;      // 39
    virtual int GetDistanceUnit() = 0;               // 40
    virtual int UnitFromName(const char* name) = 0;  // 41
    virtual bool UnitName(int unit, char* out) = 0;  // 42: out of UNIT_NAME_BUFFER chars
    virtual bool HasLayer(const char* name) = 0;     // 43
    virtual double GetExtentHeight() = 0;            // 44: map units
    virtual double GetExtentWidth() = 0;             // 45: map units
    // 46-50: the style dialogs; true when the user accepted the change
    virtual bool EditSymbolStyle(CSymbolStyle* style) = 0;
    virtual bool EditLineStyle(CPenStyle* style) = 0;
    virtual bool EditAreaStyle(CBrushStyle* style) = 0;
    virtual bool EditTextStyle(CTextStyle* style) = 0;
    virtual bool EditRasterStyle(CImageStyle* style, const char* rasterFile) = 0;
    // 51-55: style previews drawn into a device context rectangle
    virtual void DrawSymbolPreview(const CSymbolStyle* style, HDC dc, int left, int top, int right,
                                   int bottom) = 0;
    virtual void DrawLinePreview(const CPenStyle* style, HDC dc, int left, int top, int right,
                                 int bottom) = 0;
    virtual void DrawAreaPreview(const CBrushStyle* style, HDC dc, int left, int top, int right,
                                 int bottom) = 0;
    virtual void DrawTextPreview(const CTextStyle* style, HDC dc, int left, int top, int right,
                                 int bottom, const char* text) = 0;
    // 55: scroll in zoomed pixels; out[2] (or null) receives the zoomed width and height
    virtual void DrawRasterPreview(const CImageStyle* style, HDC dc, int left, int top, int right,
                                   int bottom, int scrollX, int scrollY, const char* file,
                                   int zoomPercent, int* out) = 0;
    virtual COLORREF GetRasterPixel(int x, int y) = 0;           // 56: pixel of the raster preview
    virtual void MapToScreen(double x, double y, int* out) = 0;  // 57: out[2] = pixel
    virtual HWND GetHwnd() = 0;                                  // 58: the map window
    virtual void EnableSnapBuffer(int flag) = 0;                 // 59
    virtual bool IsSnapBufferOn() = 0;                           // 60
    virtual bool SetProjection(const char* srs) = 0;             // 61
    virtual const char* GetProjection() = 0;                     // 62
    virtual void SetSelectionStyle(const CLayerStyle* style) = 0;  // 63
    virtual CLayerStyle* GetSelectionStyle() = 0;                  // 64
    virtual void SetDefaultStyle(const CLayerStyle* style) = 0;    // 65
    virtual void EnableDrawing(int flag) = 0;  // 66: also the view-changed notices
    // 67: count interleaved x, y pairs in place; source null = the map's system
    virtual int TransformCoords(double* xy, int count, const char* target, const char* source) = 0;
    virtual CGisSelection* GetWorkSelection() = 0;  // 68: never drawn
    // 69: destroys the control (FreeMapControl calls it); the place of a virtual destructor
    virtual void Destroy() = 0;
    // 70: the map's RestoreView (locked, redraw, view-changed notice)
    virtual void RestoreView(double width, double cx, double cy) = 0;
    // 71: the map's GetUnopenedLayerFile (the files of the last document's layers that did not
    // open; null past the last)
    virtual const char* GetUnopenedLayerFile(int index) = 0;
    // 72, 73: the map's GetUnopenedLayerName and DropUnopenedLayer
    virtual const char* GetUnopenedLayerName(int index) = 0;
    virtual bool DropUnopenedLayer(int index) = 0;
    // 74: the map's GetSaveRefusal (why the last SaveGeoset wrote nothing: a layer that the
    // document's form cannot hold, SAVE_REFUSED_..., with its name; 0 otherwise)
    virtual int GetSaveRefusal(const char** layerName) = 0;
    // 75: ExportMap of the view of that width in map units about that centre, exactly as given
    // (no zoom-out limit, no pull towards the data); its height follows the image's aspect. The
    // window's size, view and picture stay as they are. A view the map does not take (without
    // width or height at its place, see GisMap::SetWindowView) is not drawn: 0, errno 0.
    virtual int ExportMapView(const char* file, int width, int height, int dpiX, int dpiY,
                              int option, double viewWidth, double cx, double cy) = 0;

protected:
    ~MapControl() = default;
};

constexpr int MAP_CONTROL_SLOTS = 76;
