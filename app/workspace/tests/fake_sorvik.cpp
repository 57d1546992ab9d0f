// A stand-in map-control library for the host's tests: every operation records its name (and
// the one argument the host's set-up is judged by); the interface version and the exports it
// offers are chosen when it is built (FAKE_VERSION, FAKE_WITHOUT_FREE).
#include <set>
#include <string>
#include <vector>

#include "LayerStyle.h"
#include "MapControl.h"

// Records every call made on the map controls it creates, for the host's tests to read back.
// CreateMapControl logs its control id and debug flag and adds the new control to a live set. Each
// method logs its name, and a few log one int argument too; most return a value-initialised
// result, while GetVersion returns FAKE_VERSION and GetDefaultStyle returns the control's own
// style. FreeMapControl, built only without FAKE_WITHOUT_FREE, calls Destroy, which logs, leaves
// the live set and deletes the control. Controls never destroyed are deleted with the live set
// when statics are torn down. FakeCallLog joins the whole log, one call per line.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// One log shared by every control and by CreateMapControl; it is built on first use and never
// cleared, so FakeCallLog always shows every call since the library loaded.
std::vector<std::string>& Calls()
{
    static std::vector<std::string> calls;
    return calls;
}

class CFakeMapControl;

// The controls alive; a library without FreeMapControl cannot free its own, so they go when the
// library does.
struct LiveControls {
    // Holds each control from CreateMapControl until Destroy removes it.
    std::set<CFakeMapControl*> controls;
    ~LiveControls();
};
// A function-local static, so the set is built on first use and destroyed at static teardown,
// running ~LiveControls on whatever is left.
LiveControls& Live()
{
    static LiveControls live;
    return live;
}

class CFakeMapControl final : public MapControl {
public:
    // Reported by GetVersion; FAKE_VERSION is chosen when the library is built.
    int version = FAKE_VERSION;
    // GetDefaultStyle hands out a pointer to this member, valid as long as the control lives.
    CLayerStyle defaultStyle;

    void Record(const char* name) { Calls().push_back(name); }
    // Logs the name with its argument in brackets, such as "SetMode(3)".
    void Record(const char* name, int value)
    {
        Calls().push_back(std::string(name) + "(" + std::to_string(value) + ")");
    }

    void SetViewExtent(double x1, double y1, double x2, double y2) override
    {
        Record("SetViewExtent");
    }
    CGeoRect GetViewExtent() override
    {
        Record("GetViewExtent");
        return {};
    }
    void ZoomToAll() override { Record("ZoomToAll"); }
    void SetWindowSize(int width, int height) override
    {
        // Packs both sizes into one number: 800 x 600 is logged as 8000600. This reads back
        // without ambiguity only while the height stays below 10000.
        Record("SetWindowSize", width * 10000 + height);
    }
    void SetMode(int mode) override { Record("SetMode", mode); }
    int GetMode() override
    {
        Record("GetMode");
        return {};
    }
    int Redraw() override
    {
        Record("Redraw");
        return {};
    }
    int LoadGeoset(const char* path, int keepView) override
    {
        Record("LoadGeoset");
        return {};
    }
    int OpenGeoset(const char* path) override
    {
        Record("OpenGeoset");
        return {};
    }
    int SaveGeoset(const char* path) override
    {
        Record("SaveGeoset");
        return {};
    }
    CGisLayers* GetLayers() override
    {
        Record("GetLayers");
        return {};
    }
    void ScreenToMap(int x, int y, double* out) override { Record("ScreenToMap"); }
    int GetWindowWidth() override
    {
        Record("GetWindowWidth");
        return {};
    }
    int GetWindowHeight() override
    {
        Record("GetWindowHeight");
        return {};
    }
    COLORREF GetBackColor() override
    {
        Record("GetBackColor");
        return {};
    }
    void SetViewWidth(double width) override { Record("SetViewWidth"); }
    double GetViewWidth() override
    {
        Record("GetViewWidth");
        return {};
    }
    CGeoPoint GetCenter() override
    {
        Record("GetCenter");
        return {};
    }
    void SetCenter(double x, double y) override { Record("SetCenter"); }
    void SetView(double width, double cx, double cy) override { Record("SetView"); }
    void RestoreView(double width, double cx, double cy) override { Record("RestoreView"); }
    // The four unopened-layer and save-refusal queries log nothing, so they never show in
    // FakeCallLog.
    const char* GetUnopenedLayerFile(int) override { return nullptr; }
    const char* GetUnopenedLayerName(int) override { return nullptr; }
    bool DropUnopenedLayer(int) override { return false; }
    int GetSaveRefusal(const char**) override { return 0; }
    int ExportMapView(const char*, int, int, int, int, int, double, double, double) override
    {
        Record("ExportMapView");
        return {};
    }
    CGisLayer* GetEditLayer() override
    {
        Record("GetEditLayer");
        return {};
    }
    void ShowScaleBar(int flag) override { Record("ShowScaleBar"); }
    CGisSelection* GetSelection() override
    {
        Record("GetSelection");
        return {};
    }
    CGeoTools* GetGeometryTools() override
    {
        Record("GetGeometryTools");
        return {};
    }
    void ZoomToSelection() override { Record("ZoomToSelection"); }
    void SetTitle(const char* text, const CTextStyle* style) override { Record("SetTitle"); }
    void ShowTitle(int flag) override { Record("ShowTitle"); }
    bool IsTitleShown() override
    {
        Record("IsTitleShown");
        return {};
    }
    CLayerStyle* GetDefaultStyle() override
    {
        Record("GetDefaultStyle");
        return &defaultStyle;
    }
    int GetVersion() override
    {
        Record("GetVersion");
        return version;
    }
    void SetScale(int scale) override { Record("SetScale"); }
    int GetScale() override
    {
        Record("GetScale");
        return {};
    }
    int ExportMap(const char* file, int width, int height, int dpiX, int dpiY, int option) override
    {
        Record("ExportMap");
        return {};
    }
    int PrintMap(HDC printer, int left, int top, int right, int bottom, int option) override
    {
        Record("PrintMap");
        return {};
    }
    bool LoadSld(const char* path) override
    {
        Record("LoadSld");
        return {};
    }
    void ClearSld() override { Record("ClearSld"); }
    void SetBackColor(COLORREF colour) override
    {
        // COLORREF is logged as its int value.
        Record("SetBackColor", static_cast<int>(colour));
    }
    void SetAreaUnit(int unit) override { Record("SetAreaUnit", unit); }
    int GetAreaUnit() override
    {
        Record("GetAreaUnit");
        return {};
    }
    void SetDistanceUnit(int unit) override { Record("SetDistanceUnit", unit); }
    int GetDistanceUnit() override
    {
        Record("GetDistanceUnit");
        return {};
    }
    int UnitFromName(const char* name) override
    {
        Record("UnitFromName");
        return {};
    }
    bool UnitName(int unit, char* out) override
    {
        Record("UnitName");
        return {};
    }
    bool HasLayer(const char* name) override
    {
        Record("HasLayer");
        return {};
    }
    double GetExtentHeight() override
    {
        Record("GetExtentHeight");
        return {};
    }
    double GetExtentWidth() override
    {
        Record("GetExtentWidth");
        return {};
    }
    bool EditSymbolStyle(CSymbolStyle* style) override
    {
        Record("EditSymbolStyle");
        return {};
    }
    bool EditLineStyle(CPenStyle* style) override
    {
        Record("EditLineStyle");
        return {};
    }
    bool EditAreaStyle(CBrushStyle* style) override
    {
        Record("EditAreaStyle");
        return {};
    }
    bool EditTextStyle(CTextStyle* style) override
    {
        Record("EditTextStyle");
        return {};
    }
    bool EditRasterStyle(CImageStyle* style, const char* rasterFile) override
    {
        Record("EditRasterStyle");
        return {};
    }
    void DrawSymbolPreview(const CSymbolStyle* style, HDC dc, int left, int top, int right,
                           int bottom) override
    {
        Record("DrawSymbolPreview");
    }
    void DrawLinePreview(const CPenStyle* style, HDC dc, int left, int top, int right,
                         int bottom) override
    {
        Record("DrawLinePreview");
    }
    void DrawAreaPreview(const CBrushStyle* style, HDC dc, int left, int top, int right,
                         int bottom) override
    {
        Record("DrawAreaPreview");
    }
    void DrawTextPreview(const CTextStyle* style, HDC dc, int left, int top, int right, int bottom,
                         const char* text) override
    {
        Record("DrawTextPreview");
    }
    void DrawRasterPreview(const CImageStyle* style, HDC dc, int left, int top, int right,
                           int bottom, int scrollX, int scrollY, const char* file, int zoomPercent,
                           int* out) override
    {
        Record("DrawRasterPreview");
    }
    COLORREF GetRasterPixel(int x, int y) override
    {
        Record("GetRasterPixel");
        return {};
    }
    void MapToScreen(double x, double y, int* out) override { Record("MapToScreen"); }
    HWND GetHwnd() override
    {
        Record("GetHwnd");
        return nullptr;
    }
    void EnableSnapBuffer(int flag) override { Record("EnableSnapBuffer"); }
    bool IsSnapBufferOn() override
    {
        Record("IsSnapBufferOn");
        return {};
    }
    bool SetProjection(const char* srs) override
    {
        Record("SetProjection");
        return {};
    }
    const char* GetProjection() override
    {
        Record("GetProjection");
        return {};
    }
    void SetSelectionStyle(const CLayerStyle* style) override
    {
        // Logs the style's symbol code, or -1 when the style is null.
        Record("SetSelectionStyle", style ? style->symbol.code : -1);
    }
    CLayerStyle* GetSelectionStyle() override
    {
        Record("GetSelectionStyle");
        return {};
    }
    void SetDefaultStyle(const CLayerStyle* style) override { Record("SetDefaultStyle"); }
    void EnableDrawing(int flag) override { Record("EnableDrawing", flag); }
    int TransformCoords(double* xy, int count, const char* target, const char* source) override
    {
        Record("TransformCoords");
        return {};
    }
    CGisSelection* GetWorkSelection() override
    {
        Record("GetWorkSelection");
        return {};
    }
    void Destroy() override
    {
        Record("Destroy");
        // The control leaves the live set before it is deleted, so ~LiveControls never deletes it
        // a second time.
        Live().controls.erase(this);
        delete this;
    }
};

LiveControls::~LiveControls()
{
    // Deletes only the controls still alive when the library's statics go, those never passed to
    // Destroy.
    for (CFakeMapControl* c : controls)
        delete c;
}

}  // namespace

// The calls made so far, one per line.
FAKE_EXPORT const char* FakeCallLog()
{
    // The text is rebuilt from the whole log on each call, and the returned pointer stays valid
    // until the next FakeCallLog call.
    static std::string text;
    text.clear();
    for (const std::string& c : Calls())
        text += c + "\n";
    return text.c_str();
}

// The window handle is ignored; the log line looks like "CreateMapControl(1001,0)".
FAKE_EXPORT MapControl* CreateMapControl(HWND, UINT ctrlId, int debug)
{
    Calls().push_back("CreateMapControl(" + std::to_string(ctrlId) + "," + std::to_string(debug) +
                      ")");
    auto* control = new CFakeMapControl;
    Live().controls.insert(control);
    return control;
}

#ifndef FAKE_WITHOUT_FREE
FAKE_EXPORT void FreeMapControl(MapControl* control)
{
    // A null control is accepted and does nothing.
    if (control)
        control->Destroy();
}
#endif
