// The map object: construction with its defaults, destruction, and the operations that belong
// to no other concern (version, debug, title, styles, units, switches, placeholders).
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "map/GisLayerImpl.h"
#include "map/GisLayersImpl.h"
#include "MapMessages.h"
#include "map/CGisMap.h"
#include "platform/messages.h"
#include "support/CLogger.h"

namespace {

void SetName(char (&target)[STYLE_NAME_SIZE], const char* text)
{
    // Zero-fills the field and copies at most size minus 1 bytes, so the name always ends in NUL
    // and longer text is cut.
    std::memset(target, 0, sizeof target);
    std::strncpy(target, text, sizeof target - 1);
}

// The style every new layer gets unless the caller sets another one.
void InitDefaultStyle(CLayerStyle& s)
{
    // Starts from a value-initialised style, so every field not set below stays zero.
    s = CLayerStyle{};
    s.symbol.kind = SYMBOL_FONT_GLYPH;
    s.symbol.code = 36;
    SetName(s.symbol.name, "Brenvolt Map");
    s.symbol.colour = 0x000000;
    s.symbol.halo = 0;
    s.symbol.haloColour = 0xFFFFFF;
    s.symbol.angle = 0;
    s.symbol.size = 8;
    s.symbol.shadow = 0;
    s.symbol.transparency = 0;

    s.line.colour = 0x010101;
    s.line.width = 1;
    s.line.style = PEN_SOLID;
    s.line.transparency = 0;
    s.line.dashText = nullptr;

    s.area.mode = 0;
    s.area.backColour = 0x7F7F7F;
    s.area.fillColour = 0xFFFFFF;
    s.area.transparency = 0;
    s.area.hatch = HATCH_SOLID;
    s.area.outline = 1;
    // The outline pen copies the line style set just above, so the line must be set first.
    s.area.outlinePen = s.line;

    SetName(s.text.face, "Arial");
    s.text.size = 10;
    s.text.halo = 1;
    s.text.haloColour = 0xFFFFFF;
    s.text.colour = 0x000000;
    s.text.angle = 0.0;
    s.text.placement = 0;

    s.image.colourKey = 0;
    s.image.keyColour = 0xFFFFFF;
}

CBrushStyle MakeBrush(uint32_t fill, int32_t transparency, int32_t outline, uint32_t penColour,
                      int32_t penWidth, int32_t penStyle)
{
    // Fields not set here stay zero; the hatch is always solid and the pen always opaque.
    CBrushStyle b{};
    b.fillColour = fill;
    b.transparency = transparency;
    b.hatch = HATCH_SOLID;
    b.outline = outline;
    b.outlinePen.colour = penColour;
    b.outlinePen.width = penWidth;
    b.outlinePen.style = penStyle;
    b.outlinePen.transparency = 0;
    return b;
}

}  // namespace

CGisMap::CGisMap()
{
    view.Set(0.0, 0.0, 1.0, 1.0);  // the unit square: left 0, top 1, right 1, bottom 0
    projection = "EPSG:3301";
    InitDefaultStyle(defaultStyle);
    // White fill without an outline; GetBackColor and SetBackColor read and write only this fill
    // colour.
    backgroundBrush = MakeBrush(0xFFFFFF, 0, 0, 0, 0, 0);
    vertexMarkBrush = MakeBrush(0x000000, 50, 1, 0xFFFFFF, 1, PEN_SOLID);
    cornerMarkBrush = MakeBrush(0x286928, 20, 1, 0x64FF64, 1, PEN_SOLID);
    titleStyle.placement = PLACE_BOTTOM_CENTRE;
    // The layer collection and both selections keep a pointer back to this map.
    layers.map = this;
    selection.map = this;
    workSelection.map = this;
}

CGisMap::~CGisMap()
{
    // Each freed pointer is set to null and each capacity to 0, so nothing left behind points at
    // freed memory.
    ClearSketch();
    std::free(screenPoints);
    std::free(screenPartCounts);
    screenPoints = nullptr;
    screenPartCounts = nullptr;
    screenPointCapacity = 0;
    screenPartCapacity = 0;
    std::free(titleText);
    titleText = nullptr;
    std::free(snapBuffer);
    snapBuffer = nullptr;
    vertexMarks = 0;
    moveMarks = 0;
    delete transformLayer;
    transformLayer = nullptr;
    // Clear resets only the count; the registry frees the texts in its own destructor.
    labelRegistry.Clear();
    sld.Clear();
    documentPath.Empty();
    // The selections and the layers free their records through the toolkit, so they go while
    // it still exists (members are destroyed in reverse order, the toolkit before them).
    selection.ReleaseAll();
    workSelection.ReleaseAll();
    layers.RemoveAllLayers();
    layers.items.Free();
}

int CGisMap::GetVersion()
{
    return GIS_MAP_VERSION;
}

void CGisMap::EnableDebug(int flag)
{
    // The flag reaches the map, the global logger, every current layer and the collection itself.
    debug = flag;
    g_logger.SetDebug(flag);
    for (int i = 0; i < layers.GetLayerCount(); ++i)
        layers.LayerAt(i)->SetDebug(flag);
    layers.debug = flag;
}

void CGisMap::CancelDraw()
{
    // Only sets the flag; a drawing in progress reads it.
    drawCancelled = 1;
}

void CGisMap::SetPentrel(RenderEngine* e)
{
    engine = e;
}

int CGisMap::Redraw()
{
    return DrawMap(1);
}

void CGisMap::EnableDrawing(int flag)
{
    drawingEnabled = flag;
}

void CGisMap::ShowScaleBar(int flag)
{
    // Setting the value the bar already has returns without drawing; a change draws the full map.
    if (flag == scaleBarShown)
        return;
    scaleBarShown = flag;
    Redraw();
}

void CGisMap::SetTitle(const char* text, const CTextStyle* style)
{
    // The old title is freed first. A null or empty text leaves no title, and a null style keeps
    // the current one.
    std::free(titleText);
    titleText = nullptr;
    if (text && *text)
        titleText = strdup(text);
    if (style)
        titleStyle = *style;
}

void CGisMap::ShowTitle(int flag)
{
    titleShown = flag;
}

int CGisMap::IsTitleShown()
{
    return titleShown;
}

COLORREF CGisMap::GetBackColor()
{
    return backgroundBrush.fillColour;
}

void CGisMap::SetBackColor(COLORREF colour)
{
    backgroundBrush.fillColour = colour;
}

CLayerStyle* CGisMap::GetDefaultStyle()
{
    return &defaultStyle;
}

void CGisMap::SetDefaultStyle(const CLayerStyle* style)
{
    if (style)
        defaultStyle = *style;
}

void CGisMap::SetSelectionStyle(const CLayerStyle* style)
{
    if (!style)
        return;
    selection.highlightStyle = *style;
    // A style set here also switches the selection's automatic highlight off.
    selection.SetAutoHighlight(false);
}

CLayerStyle* CGisMap::GetSelectionStyle()
{
    return &selection.highlightStyle;
}

void CGisMap::SetAreaUnit(int unit)
{
    geoTools.SetAreaUnit(unit);
}

int CGisMap::GetAreaUnit()
{
    return geoTools.GetAreaUnit();
}

void CGisMap::SetDistanceUnit(int unit)
{
    geoTools.SetLengthUnit(unit);
}

int CGisMap::GetDistanceUnit()
{
    return geoTools.GetLengthUnit();
}

CGisLayers* CGisMap::GetLayers()
{
    return &layers;
}

CGisSelection* CGisMap::GetSelection()
{
    return &selection;
}

CGisSelection* CGisMap::GetWorkSelection()
{
    return &workSelection;
}

CGeoTools* CGisMap::GetGeometryTools()
{
    return &geoTools;
}

void CGisMap::NotifyModeChange(int newMode, int oldMode)
{
    // Without an owner window there is no one to tell.
    if (!ownerWnd)
        return;
    // Both the new and the old mode travel packed in wParam, and lParam is 0.
    WPARAM wParam = MakeModeChangedParam(newMode, oldMode);
    if (IsWindowThread(ownerWnd))
        SendMessage(ownerWnd, WM_MAPCTRL_MODECHANGED, wParam, 0);
    else
        PostMessage(ownerWnd, WM_MAPCTRL_MODECHANGED, wParam, 0);
}

// ---- Map control services that the map object does not provide ----

void CGisMap::SetScale(int) { }

int CGisMap::GetScale()
{
    return 0;
}

int CGisMap::ExportMap(const char*, int, int, int, int, int)
{
    return 0;
}

int CGisMap::PrintMap(HDC, int, int, int, int, int)
{
    return 0;
}

bool CGisMap::EditSymbolStyle(CSymbolStyle*)
{
    return false;
}

bool CGisMap::EditLineStyle(CPenStyle*)
{
    return false;
}

bool CGisMap::EditAreaStyle(CBrushStyle*)
{
    return false;
}

bool CGisMap::EditTextStyle(CTextStyle*)
{
    return false;
}

bool CGisMap::EditRasterStyle(CImageStyle*, const char*)
{
    return false;
}

void CGisMap::DrawSymbolPreview(const CSymbolStyle*, HDC, int, int, int, int) { }

void CGisMap::DrawLinePreview(const CPenStyle*, HDC, int, int, int, int) { }

void CGisMap::DrawAreaPreview(const CBrushStyle*, HDC, int, int, int, int) { }

void CGisMap::DrawTextPreview(const CTextStyle*, HDC, int, int, int, int, const char*) { }

void CGisMap::DrawRasterPreview(const CImageStyle*, HDC, int, int, int, int, int, int, const char*,
                                int, int*)
{
}

COLORREF CGisMap::GetRasterPixel(int, int)
{
    return 0;
}

HWND CGisMap::GetHwnd()
{
    return nullptr;
}

void CGisMap::TellTooManyOpenFiles(const char* layerName, const char* file)
{
    // Once the operator has been told for this document, later layers are not even collected. Null
    // names count as empty strings.
    if (tooManyOpenFilesTold)
        return;
    const std::string name = layerName ? layerName : "";
    const std::string path = file ? file : "";
    // A layer named after its file is named by the file; another by its name and its file.
    if (name.empty() || name == LayerNameOfFile(path))
        tooManyOpenFilesLayers.push_back(path);
    else
        tooManyOpenFilesLayers.push_back(name + " (" + path + ")");
}

void CGisMap::ShowPendingNotices()
{
    if (tooManyOpenFilesLayers.empty())
        return;
    // Swapping the list out empties it even when the box was already shown, so names do not pile
    // up.
    std::vector<std::string> files;
    files.swap(tooManyOpenFilesLayers);
    if (tooManyOpenFilesTold)
        return;
    // Set before the box is shown, so a second call made meanwhile shows nothing.
    tooManyOpenFilesTold = true;
    rlimit limit{};
    // The soft limit (rlim_cur) is the number shown; limit starts zeroed.
    getrlimit(RLIMIT_NOFILE, &limit);
    // A box fits a few names; the log has every one.
    constexpr size_t kNamed = 10;
    std::string named;
    // At most 10 names are listed and the rest are counted: 13 layers show 10 names and a line
    // with 3.
    for (size_t i = 0; i < files.size() && i < kNamed; ++i)
        named += "\n" + files[i];
    if (files.size() > kNamed)
        named += "\n... ja veel " + std::to_string(files.size() - kNamed) + " kihti";
    // One layer takes the singular word; more take their count and the plural.
    const std::string count =
        files.size() == 1 ? std::string("kiht") : std::to_string(files.size()) + " kihti";
    ErrorBox(&g_logger,
             "Kõiki kaardi kihte ei saa avada: liiga palju avatud faile (süsteem lubab programmil "
             "avada korraga kuni %llu faili). Avamata jäi %s:%s",
             static_cast<unsigned long long>(limit.rlim_cur), count.c_str(), named.c_str());
}
