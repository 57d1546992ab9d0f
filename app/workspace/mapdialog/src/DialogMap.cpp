// The map dialog: creation and start sequence, the in-memory layers, the owner messages of the
// map control, click-to-pick, keys, the tool and the tool panel's checked buttons.
#include "workspace/mapdialog/DialogMap.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QResizeEvent>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "Feature.h"
#include "GeoTools.h"
#include "GisLayer.h"
#include "GisLayers.h"
#include "FieldList.h"
#include "GisSelection.h"
#include "LayerStyle.h"
#include "MapControl.h"
#include "MapMessages.h"
#include "MapModes.h"
#include "SourceKinds.h"
#include "platform/messages.h"
#include "platform/qt/ControlTable.h"
#include "platform/qt/Window.h"
#include "shell/AppData.h"
#include "shell/AppLog.h"
#include "shell/FileRefusal.h"
#include "shell/FileRoutines.h"
#include "shell/gui/DialogInputText.h"
#include "workspace/gps/GpsSession.h"
#include "workspace/panels/DialogMapSkaala.h"
#include "workspace/map/MapDocumentFile.h"
#include "workspace/map/MapHost.h"
#include "workspace/panels/PanelSupport.h"
#include "workspace/fieldwork/WorkFiles.h"
#include "workspace/fieldwork/PrintPdf.h"
#include "shell/QtText.h"
#include "support/RegularFile.h"
#include "workspace/map/LayerNames.h"

namespace {

// Whether a text map document ends without its closing line "end_metadata": a file cut short
// (a copy or a write that stopped). A file the map could not read counts only when it begins
// as a text map document does ("!GEOSET"). The binary form is not looked at; nothing but a
// regular file is opened.
bool DocumentCutShort(const CStrW& path, bool read)
{
    const std::string file = path.Utf8();
    if (file.size() >= 3 && QString::fromStdString(file.substr(file.size() - 3))
                                    .compare(QStringLiteral("bgs"), Qt::CaseInsensitive) == 0)
        return false;
    FILE* in = OpenRegularFile(file);
    if (!in)
        return false;
    constexpr char kHead[] = "!GEOSET";
    char head[sizeof kHead - 1] = {};
    const bool document = read || (std::fread(head, 1, sizeof head, in) == sizeof head &&
                                   std::memcmp(head, kHead, sizeof head) == 0);
    // The closing line stands at the end, after at most a few blanks and line ends.
    constexpr long kTail = 256;
    std::string tail(kTail, '\0');
    size_t got = 0;
    if (document && std::fseek(in, 0, SEEK_END) == 0) {
        const long size = std::ftell(in);
        if (size >= 0 && std::fseek(in, size > kTail ? size - kTail : 0, SEEK_SET) == 0)
            got = std::fread(tail.data(), 1, tail.size(), in);
    }
    std::fclose(in);
    tail.resize(got);
    return document && tail.find("end_metadata") == std::string::npos;
}

// The reason a document cut short before any of its layers opens to nothing.
CStrW CutShortReason()
{
    return UiText(u"ERR_MAP_FILE_CUT",
                  u"kaardifail on poolik, selle lõpp puudub. Kontrolli kaardifaili.");
}

// Adds a layer that cannot be opened to a box text: its line, then the reason on the next.
void AppendLayerProblem(CStrW& text, const char* file, const CStrW& reason)
{
    if (!text.IsEmpty())
        text.AppendText(u"\r\n");
    text.Append(CStrW(FormatTextOf(u"Kihi %s avamine ei õnnestunud", CStrW(file))));
    text.AppendText(u"\r\n");
    text.Append(reason);
}

// The document's layers whose file, or a file beside it that a driver opens with it, is a
// device, pipe or socket: the map refuses to open them. One line pair per layer: the text of
// a layer that cannot be opened, then the special file.
CStrW RefusedLayers(CGisLayers* layers)
{
    CStrW text;
    for (int i = 0; layers && i < layers->GetLayerCount(); ++i) {
        CGisLayer* layer = layers->GetLayer(i);
        const char* file = layer ? layer->GetFileName() : nullptr;
        if (!file || !*file)
            continue;
        const std::string special = SpecialCompanionFile(file);
        if (special.empty())
            continue;
        CStrW reason(special.c_str());
        reason.AppendText(u": ");
        reason.Append(NotRegularFileText());
        AppendLayerProblem(text, file, reason);
    }
    return text;
}

// The document's layers that the map did not add (their file missing, not a regular file or
// unreadable): one line pair per file, the text of a layer that cannot be opened, then why.
// The map keeps their tables, so "Salvesta" writes them back.
CStrW UnaddedLayers(MapControl* control)
{
    CStrW text;
    for (int i = 0; control; ++i) {
        const char* file = control->GetUnopenedLayerFile(i);
        if (!file)
            break;
        if (!*file)
            continue;
        CStrW reason = UnreadableDocumentReason(CStrW(file));
        if (reason.IsEmpty())
            reason = UiText(u"ERR_LAYER_UNREADABLE", u"faili ei õnnestunud lugeda");
        AppendLayerProblem(text, file, reason);
    }
    return text;
}

// Two box texts, one after the other.
CStrW Joined(CStrW first, const CStrW& second)
{
    if (!first.IsEmpty() && !second.IsEmpty())
        first.AppendText(u"\r\n");
    first.Append(second);
    return first;
}

bool EndsWith(const std::string& text, const char* ending)
{
    const size_t n = std::strlen(ending);
    return text.size() >= n &&
           QString::fromStdString(text.substr(text.size() - n))
                   .compare(QString::fromLatin1(ending), Qt::CaseInsensitive) == 0;
}

// Whether a layer's file names a source the map reaches through a service or a database, not
// a file of its own: a query (a WMS, a web object service or a database) or a MapInfo table
// linked to a database, which the map does not open. Their failures are not the file's.
bool ServiceOrDatabaseLayer(const std::string& file)
{
    if (EndsWith(file, ".qry"))
        return true;
    if (!EndsWith(file, ".tab"))
        return false;
    std::ifstream in(file, std::ios::binary);
    std::string head(2047, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(in.gcount()));
    return QString::fromStdString(head).contains(QStringLiteral("type odbc"), Qt::CaseInsensitive);
}

// The document's layers of their own files that the drawing at the view width (in map units, as
// the drawing compares it with the zoom ranges) tried to open (visible, within their zoom range)
// and that have no source: the driver refused the file.
// Those refused for a special file, or for want of descriptors, are left out: the open and the
// map told them already.
CStrW UnopenedLayers(CGisLayers* layers, double viewWidth)
{
    CStrW text;
    for (int i = 0; layers && i < layers->GetLayerCount(); ++i) {
        CGisLayer* layer = layers->GetLayer(i);
        const char* file = layer ? layer->GetFileName() : nullptr;
        if (!file || !*file || !layer->IsVisible())
            continue;
        if (!WithinZoomRange(layer, viewWidth))
            continue;
        if (ServiceOrDatabaseLayer(file) || !SpecialCompanionFile(file).empty())
            continue;
        // Every driver of a layer file names its kind once open; a layer without a source
        // answers SRC_NONE (asking tries the open again, as the next drawing would).
        if (layer->GetSourceKind() != SRC_NONE)
            continue;
        // The map tells those it left unopened for want of descriptors, with that reason.
        if (layer->IsRefusedForOpenFileLimit())
            continue;
        AppendLayerProblem(text, file,
                           UiText(u"ERR_LAYER_UNREADABLE", u"faili ei õnnestunud lugeda"));
    }
    return text;
}

// Whether the map has a layer read from a file (a layer of a document).
bool HasFileLayer(CGisLayers* layers)
{
    for (int i = 0; layers && i < layers->GetLayerCount(); ++i) {
        CGisLayer* layer = layers->GetLayer(i);
        const char* file = layer ? layer->GetFileName() : nullptr;
        if (file && *file)
            return true;
    }
    return false;
}

// The view the settings give when none was ever stored: the whole country.
constexpr double kUnsetViewX = 569700, kUnsetViewY = 6518600, kUnsetViewWidth = 334600;

// The settings' view is restored when all three values are set, but not at a first start:
// then they hold only their defaults, and a map document that sets its own view keeps it.
bool RestoresStoredView(const CAppData& s, bool documentSetView)
{
    if (s.mapX == 0 || s.mapY == 0 || s.mapZ == 0)
        return false;
    const bool unset = s.mapX == kUnsetViewX && s.mapY == kUnsetViewY && s.mapZ == kUnsetViewWidth;
    return !(unset && documentSetView);
}

bool SameRect(const CGeoRect& a, const CGeoRect& b)
{
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}

constexpr COLORREF kRed = 0x0000FF;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr int kPickDistance = 10;  // a press and release closer than this is a pick

void StyleMarkerLayer(CGisLayer* layer, int lineStyle, int lineWidth)
{
    CLayerStyle* style = layer->GetStyle();
    if (!style)
        return;
    style->symbol.code = 35;
    style->symbol.size = 12;
    style->symbol.halo = 1;
    style->symbol.colour = kRed;
    style->symbol.haloColour = kWhite;
    style->line.style = lineStyle;
    style->line.width = lineWidth;
}

// The USER_DRAW_LAYER layer: labels, zoom range and style from the settings.
void SetUpUserDraw(CGisLayer* layer, const CAppData& s)
{
    AddTextField(layer, "ID");
    layer->SetLabelExpression("ID");
    layer->SetSelectable(1);
    layer->SetVisible(1);
    layer->SetLabelDuplicates(s.stTmpLableDupl);
    layer->SetLabelOverlap(s.stTmpOverlap == 1 ? 1 : 0);
    layer->SetLabelPartial(s.stTmpPartial);
    layer->EnableLabelZoom(s.stTmpLabelZoom);
    layer->SetLabelZoomMax(s.stTmpMaxLblZoom);
    layer->SetLabelZoomMin(s.stTmpMinLblZoom);
    layer->SetZoomRange(s.stTmpMinZoom, s.stTmpMaxZoom);
    layer->EnableZoomRange(s.stTmpZoomLayer == 1 ? 1 : 0);
    if (CLayerStyle* style = layer->GetStyle()) {
        style->area.mode = s.stTmpTrans;
        style->area.backColour = static_cast<COLORREF>(s.stTmpBgColor);
        style->area.fillColour = static_cast<COLORREF>(s.stTmpFgColor);
        style->area.transparency = s.stTmpAlpha;
        style->area.hatch = s.stTmpPattern;
        style->area.outlinePen.colour = static_cast<COLORREF>(s.stTmpBorderColor);
        style->area.outlinePen.width = s.stTmpBorderWidth;
        style->area.outlinePen.style = s.stTmpBorderStyle;
        style->line.colour = static_cast<COLORREF>(s.stTmpLnColor);
        style->line.width = s.stTmpLnWidth;
        style->line.style = s.stTmpLnStyle;
        style->line.transparency = s.stTmpLnAlpha;
    }
    if (CTextStyle* label = layer->GetLabelStyle())
        label->size = 16;
    layer->SetAutoLabel(1);
}

CGisLayer* AddMemoryLayer(CGisLayers* layers, const char* name)
{
    const int index = layers->AddTempLayer(name, 0, nullptr);
    return index >= 0 ? layers->GetLayer(index) : nullptr;
}

}  // namespace

CDialogMap::CDialogMap(QWidget* parent)
    : CFormTemplate(113, parent), host(new CMapHost), gps(std::make_unique<GpsSession>([this] {
          return GpsMapTarget{host, workAreaZone};
      }))
{
    setWindowFlags(Qt::Widget);
    setFocusPolicy(Qt::StrongFocus);
    arrangeOnSize = true;
    hwnd = GetSafeHwnd();
    gps->SetBoxOwner(hwnd);
    // An empty dialog whose OK and Cancel buttons are hidden and disabled.
    static const ControlRow kRows[] = {
        {IDOK, ControlKind::DefaultButton, 259, 7, 50, 14, "OK", nullptr, CTL_HIDDEN | WS_DISABLED},
        {IDCANCEL, ControlKind::Button, 259, 24, 50, 14, "Cancel", nullptr,
         CTL_HIDDEN | WS_DISABLED},
    };
    const DialogTemplate dlg{113, nullptr, "MS Sans Serif", 8, 316, 183};
    Create(dlg, kRows);
    // The side tool panel follows the tool state first; panels that follow it come after. The
    // GPS starting or stopping changes the centring button.
    toolState.Follow(nullptr, [this] { UpdateToolbar(); });
    gps->SetRunningHook([this] { toolState.Notice(); });
}

CDialogMap::~CDialogMap()
{
    // The window's destruction: the GPS, the stand requests, the work-area zone, the panels,
    // then the map control, and the print files. Nothing going away tells anybody: the tool
    // panel may be gone already.
    toolState.Silence();
    gps->Stop();
    infoRequests.CancelAll(CInfoRequests::kCloseWaitMs);
    FreeWorkAreaZone();
    DestroyPanels();
    host->Free();
    host->ClearLastError();
    host->ForgetModule();
    delete host;
    host = nullptr;
    RemovePrintFolder();
}

MapControl* CDialogMap::GetMapControl() const
{
    return host ? host->GetMapControl() : nullptr;
}

bool CDialogMap::CreateMap()
{
    if (!host->Create(hwnd, CStrW()))
        return false;
    CAppData& settings = TheAppData();
    const CGeoRect firstView = host->GetViewExtent();
    // A chosen document that cannot be read, or its layers refused, is told once the dialog
    // can be seen.
    OpenMapFile(settings.LastMapFile);
    tellWhenShown = !mapFileProblem.IsEmpty();
    problemUntold = tellWhenShown;
    const bool documentSetView = !SameRect(firstView, host->GetViewExtent());
    // The base layers are hidden at the start only: a document chosen later shows them as it
    // says.
    for (const char* name : BASE_LAYERS)
        host->SetLayerVisible(CStrW(name), false);

    MapControl* control = host->GetMapControl();
    if (RestoresStoredView(settings, documentSetView))
        control->RestoreView(settings.mapZ, settings.mapX, settings.mapY);
    control->SetWindowSize(width(), height());

    MapToolState::Hold hold(toolState);
    control->EnableDrawing(1);
    // The map is drawn once, when it can be seen: a dialog not yet on screen (the main window
    // is made before it is shown) draws when it is shown, at its shown size.
    if (isVisible())
        RedrawAll();
    else
        drawWhenShown = true;
    if (settings.gpsAutostart)
        gps->Start();
    if (tellWhenShown && isVisible()) {
        tellWhenShown = false;
        TellMapFileProblem(hwnd);
    }
    started = true;
    return true;
}

bool CDialogMap::OpenMapFile(const CStrW& path)
{
    MapControl* control = GetMapControl();
    if (!control)
        return false;
    // The segments of the track shown so far that wait for its lock go before its layer does.
    gps->FinishTrack();
    bool read = false;
    host->InitGeoset(path, &read);
    // Opening a document empties the map's selection.
    OnSelectionChanged();
    mapFileProblem.Empty();
    problemUntold = true;
    layersToCheck = false;
    CGisLayers* layers = control->GetLayers();
    if (!read) {
        // No document chosen (an empty setting) is nothing to tell.
        if (!path.IsEmpty())
            mapFileProblem = DocumentProblem(
                path, DocumentCutShort(path, false) ? CutShortReason() : host->GetLastError());
        // A document that was not read leaves a map that has layers as it was.
        if (layers && layers->GetLayerCount() > 0)
            return false;
        shownMapFile.Empty();
    } else if (!HasFileLayer(layers)) {
        // Read, but not one of its layers opens: the map is empty and says why.
        const CStrW reason =
            DocumentCutShort(path, true)
                ? CutShortReason()
                : UiText(u"ERR_MAP_FILE_NO_LAYER", u"ühtegi kaardifaili kihti ei õnnestunud avada");
        mapFileProblem = Joined(DocumentProblem(path, reason), UnaddedLayers(control));
        read = false;
        shownMapFile.Empty();
    } else {
        // A document cut short shows the layers read before the cut, and says it is cut.
        if (DocumentCutShort(path, true))
            mapFileProblem = CStrW(FormatTextOf(
                UiText(u"ERR_MAP_FILE_CUT_READ",
                       u"Kaardifail %s on poolik, selle lõpp puudub: kaardil on see, mis "
                       u"sellest loeti. Kontrolli kaardifaili.")
                    .View(),
                path));
        mapFileProblem =
            Joined(Joined(mapFileProblem, UnaddedLayers(control)), RefusedLayers(layers));
        shownMapFile = path;
        // Its layers open at their first drawing: those that do not are told after it.
        layersToCheck = true;
    }
    // The program's own layers are made for a new document's layers, or for a map that has
    // none yet.
    SetUpOpenedMap();
    const unsigned drawn = drawings;
    RebuildWorkArea();
    // A document opened on the running map (chosen in "Seaded") is drawn now, before its
    // problems are told: nothing else draws the map until the operator moves it. The work
    // area's rebuild has drawn it when there is a work area.
    if (started && drawings == drawn)
        RedrawAll();
    return read;
}

CStrW CDialogMap::DocumentProblem(const CStrW& path, const CStrW& reason)
{
    CStrW text(FormatTextOf(
        UiText(u"ERR_OPEN_MAP_FILE", u"Kaardifaili %s avamine ei õnnestunud").View(), path));
    text.AppendText(u"\r\n");
    text.Append(reason);
    return text;
}

bool CDialogMap::ShowsMapFile(const CStrW& path) const
{
    return !shownMapFile.IsEmpty() && shownMapFile == path;
}

void CDialogMap::TellMapFileProblem(HWND owner)
{
    problemUntold = false;
    if (mapFileProblem.IsEmpty())
        return;
    MessageError(owner, &TheAppLog(), UiText(u"WN_ERROR", u"Viga"), u"%s", mapFileProblem);
}

void CDialogMap::TellUnopenedLayers()
{
    MapControl* control = GetMapControl();
    if (!layersToCheck || !control || !isVisible())
        return;
    layersToCheck = false;
    const CStrW unopened = UnopenedLayers(control->GetLayers(), control->GetExtentWidth());
    if (unopened.IsEmpty())
        return;
    // One box for one open: told with the open's own problem while that waits to be told.
    if (problemUntold) {
        if (!mapFileProblem.IsEmpty())
            mapFileProblem.AppendText(u"\r\n");
        mapFileProblem.Append(unopened);
        return;
    }
    MessageError(hwnd, &TheAppLog(), UiText(u"WN_ERROR", u"Viga"), u"%s", unopened);
}

// What every open of a document leaves, at the start as later: the program's own layers, new
// objects drawn into the new "User-Draw", the settings' units and the pan tool.
void CDialogMap::SetUpOpenedMap()
{
    CreateMemoryLayers();
    host->SetLayerEditable(CStrW(USER_DRAW_LAYER));
    const CAppData& settings = TheAppData();
    if (MapControl* control = GetMapControl()) {
        control->SetAreaUnit(settings.areaUnit);
        control->SetDistanceUnit(settings.distUnit);
    }
    SetTool(MODE_PAN);
}

void CDialogMap::CreateMemoryLayers()
{
    MapControl* control = GetMapControl();
    CGisLayers* layers = control ? control->GetLayers() : nullptr;
    if (!layers)
        return;
    if (CGisLayer* userDraw = AddMemoryLayer(layers, USER_DRAW_LAYER))
        SetUpUserDraw(userDraw, TheAppData());
    if (CGisLayer* location = AddMemoryLayer(layers, GPS_LOCATION_LAYER)) {
        AddTextField(location, "ID");
        location->SetOverlay(true);
        location->SetSelectable(0);
        location->SetEditable(0);
        StyleMarkerLayer(location, 2, 2);
    }
    if (CGisLayer* stands = AddMemoryLayer(layers, STAND_INFO_LAYER)) {
        for (const char* field : {"ID", "KATASTER", "KVARTAL", "ERALDIS_NR"})
            AddTextField(stands, field);
        stands->SetOverlay(false);
        stands->SetSelectable(1);
        stands->SetEditable(0);
        StyleMarkerLayer(stands, 1, 1);
        if (CLayerStyle* style = stands->GetStyle()) {
            style->area.outlinePen.style = 1;
            style->area.outlinePen.width = 1;
            style->area.hatch = 1;
        }
    }
    SetUpTrackLayer(layers, GetSafeHwnd());
}

void CDialogMap::SetTool(int mode)
{
    MapToolState::Hold hold(toolState);
    SetSelectSeveral(false);
    if (MapControl* control = GetMapControl()) {
        settingTool = true;
        control->SetMode(mode);
        settingTool = false;
    }
    if (mode != MODE_MEASURE_LENGTH && mode != MODE_MEASURE_AREA)
        HidePanel(MapPanel::Measure);
    toolState.Notice();
}

// The map's tool set by another route than SetTool (a panel, a finished tool). The map announces
// a tool before it takes it, so the followers look once the call has returned: one notice for
// any number of announcements meanwhile.
void CDialogMap::OnModeChanged()
{
    if (settingTool || modeNoticeQueued)
        return;  // SetTool gives its own notice
    modeNoticeQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            modeNoticeQueued = false;
            toolState.Notice();
        },
        Qt::QueuedConnection);
}

void CDialogMap::SetToolButtonHook(ToolButtonHook hook)
{
    toolButtonHook = std::move(hook);
    toolState.Notice();
}

void CDialogMap::SetLanguageHook(std::function<void()> hook)
{
    languageHook = std::move(hook);
}

void CDialogMap::LanguageChanged()
{
    if (languageHook)
        languageHook();
}

void CDialogMap::SetButton(int id, bool checked)
{
    if (toolButtonHook)
        toolButtonHook(id, checked);
}

void CDialogMap::UpdateToolbar()
{
    if (!host)
        return;
    const CAppData& settings = TheAppData();
    SetButton(IDC_TB_LAYERS, IsPanelVisible(MapPanel::Layers));
    SetButton(IDC_TB_EDITTOOL, IsPanelVisible(MapPanel::Edit));
    SetButton(IDC_TB_SCALE, IsPanelVisible(MapPanel::Scale));
    bool ruler = IsPanelVisible(MapPanel::Measure);
    SetButton(IDC_TB_SEARCH, IsPanelVisible(MapPanel::Search));
    SetButton(IDC_TB_SETTINGS, IsPanelVisible(MapPanel::Settings));
    SetButton(IDC_TB_GPS_CENTER, settings.gpsAutocenter == 1 && gps->IsRunning());
    MapControl* control = GetMapControl();
    const int mode = control ? control->GetMode() : 0;
    SetButton(IDC_TB_ZOOMIN, mode == MODE_ZOOM_IN);
    SetButton(IDC_TB_ZOOMOUT, mode == MODE_ZOOM_OUT);
    bool pan = false;
    if (mode == MODE_PAN || mode == MODE_PICK) {
        pan = true;
        ruler = false;
    } else if (mode == MODE_MEASURE_LENGTH || mode == MODE_MEASURE_AREA) {
        ruler = true;
    }
    SetButton(IDC_TB_RULER, ruler);
    SetButton(IDC_TB_PAN_SEL, pan);
}

bool CDialogMap::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
        for (const CFormTemplate* panel : panels)
            if (panel && panel == watched)
                toolState.Notice();
    return CFormTemplate::eventFilter(watched, event);
}

LRESULT CDialogMap::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    const int x = static_cast<short>(LOWORD(lParam));
    const int y = static_cast<short>(HIWORD(lParam));
    switch (message) {
    case WM_MAPCTRL_SELCHANGED:
        return OnSelectionChanged();
    case WM_MAPCTRL_TOOLDONE:
        return OnToolDone(wParam, reinterpret_cast<CFeature*>(lParam));
    case WM_MAPCTRL_REDRAWN:
        return OnMapRedrawn();
    case WM_MAPCTRL_MODECHANGED:
        OnModeChanged();
        return 0;
    case WM_MAPCTRL_DIGITIZE:
        return OnDigitize(wParam, lParam);
    case WM_MAPDLG_OBJECTADDED:
        OnObjectAdded();
        return 1;
    case WM_LBUTTONDOWN:
        OnLButtonDown(x, y);
        return 0;
    case WM_LBUTTONUP:
        OnLButtonUp(wParam, x, y);
        return 0;
    case WM_LBUTTONDBLCLK: {
        MapControl* control = GetMapControl();
        if (!control || control->GetMode() != MODE_PAN)
            return 0;
        CGisSelection* selection = control->GetSelection();
        if (selection && selection->GetSelCount() > 0)
            ShowInfoPanel();
        return 1;
    }
    case WM_KEYUP:
        return HandleKeyUp(static_cast<UINT>(wParam)) ? 1 : 0;
    default:
        return CFormTemplate::WindowProc(message, wParam, lParam);
    }
}

// The file dialog asks before the registration file the operator named is overwritten; the map
// image is written beside it under the same name with ".jpg", so an image already there is
// overwritten only when the operator agrees.
static bool MayOverwriteImageBeside(HWND owner, const CStrW& path)
{
    const FileParts parts = SplitFilePath(path);
    CStrW image = parts.folder;
    image.Append(parts.base).AppendText(u".jpg");
    if (!QFileInfo::exists(ToQString(image)))
        return true;
    return MessageQuestion(
        owner, &TheAppLog(), UiText(u"WN_WARNING", u"Hoiatus"),
        UiText(u"MSG_OVERWRITE_FILE", u"Fail %s on juba olemas. Kas kirjutada üle?").View(), image);
}

bool CDialogMap::HandleKeyUp(UINT key)
{
    MapControl* control = GetMapControl();
    if (key == 'S') {
        if (control)
            control->EnableSnapBuffer(control->IsSnapBufferOn() ? 0 : 1);
        return true;
    }
    if (key == VK_F5) {
        if (HasMap()) {
            const CStrW path = AskMapImagePath();
            // A refused file is told before the question whether to write over it.
            if (!path.IsEmpty() && !RefuseMapImage(path) &&
                MayOverwriteImageBeside(GetSafeHwnd(), path))
                SaveMapImage(path);
        }
        return true;
    }
    if (key != VK_DELETE || !control)
        return false;
    CGisSelection* selection = control->GetSelection();
    CGisLayer* layer = selection ? selection->GetSelLayer() : nullptr;
    if (!layer)
        return false;
    if (control->GetMode() == MODE_MOVE_VERTEX)
        return false;  // the map control deletes the picked vertices
    if (layer->IsEditable())
        DeleteObjects();
    return true;
}

void CDialogMap::keyPressEvent(QKeyEvent* event)
{
    // Enter and Esc are no commands of this window.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return ||
        event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    CFormTemplate::keyPressEvent(event);
}

void CDialogMap::keyReleaseEvent(QKeyEvent* event)
{
    // Only a key released while the dialog itself has the focus is the dialog's: one typed
    // into a field that does not want it must not act on the map.
    const QWidget* focus = QApplication::focusWidget();
    if (!event->isAutoRepeat() && (!focus || focus == this) && HandleKeyUp(VirtualKeyOf(event)))
        return;
    CFormTemplate::keyReleaseEvent(event);
}

void CDialogMap::OnLButtonDown(int x, int y)
{
    MapControl* control = GetMapControl();
    if (control && control->GetMode() == MODE_PAN) {
        panX = x;
        panY = y;
    }
}

void CDialogMap::OnLButtonUp(WPARAM flags, int x, int y)
{
    MapControl* control = GetMapControl();
    if (!control)
        return;
    // The pick tool for one click and back, set on the map itself: SetTool would clear the
    // select-several that this click uses.
    const int mode = control->GetMode();
    if (mode == MODE_PAN) {
        const double distance = std::hypot(double(x - panX), double(y - panY));
        if (distance < kPickDistance) {
            control->SetMode(MODE_PICK);
            CWaitCursor wait;
            const WPARAM keys = flags | (IsSelectSeveral() ? MK_SHIFT : 0);
            // The click again, now in the pick tool, once this release is done.
            PostMessage(control->GetHwnd(), WM_MAPCTRL_CLICK, keys, MAKELPARAM(x, y));
        }
    } else if (mode == MODE_PICK) {
        control->SetMode(MODE_PAN);
    }
}

LRESULT CDialogMap::OnToolDone(WPARAM mode, CFeature* sketch)
{
    if (mode == static_cast<WPARAM>(MODE_ADD_POINT))
        PostMessage(hwnd, WM_MAPDLG_OBJECTADDED, 0, 0);
    // A pick on empty ground, or one with select-several on, asks for the stand there.
    MapControl* control = GetMapControl();
    if (mode == static_cast<WPARAM>(MODE_PICK) && control && sketch && sketch->pointCount > 0 &&
        sketch->points) {
        CGisSelection* selection = control->GetSelection();
        const bool empty = !selection || selection->GetSelCount() == 0;
        if ((empty || IsSelectSeveral()) && host->IsLayerVisible(CStrW(STANDS_LAYER)))
            StartInfoRequest(sketch->points[0].x, sketch->points[0].y);
    }
    return 0;
}

LRESULT CDialogMap::OnSelectionChanged()
{
    MapControl* control = GetMapControl();
    CGisSelection* selection = control ? control->GetSelection() : nullptr;
    MapToolState::Hold hold(toolState);
    if (!selection || selection->GetSelCount() == 0) {
        HidePanel(MapPanel::Selection);
        SetSelectSeveral(false);
    } else {
        ShowSelectionPanel(true);
    }
    toolState.Notice();
    return 0;
}

void CDialogMap::StoreView()
{
    MapControl* control = GetMapControl();
    if (!control)
        return;
    const CGeoPoint centre = control->GetCenter();
    CAppData& settings = TheAppData();
    settings.mapX = centre.x;
    settings.mapY = centre.y;
    settings.mapZ = control->GetExtentWidth();
}

LRESULT CDialogMap::OnMapRedrawn()
{
    MapControl* control = GetMapControl();
    if (!control)
        return 0;
    CGisLayers* layers = control->GetLayers();
    // The layers drawn are those the writers of every thread keep their hands off.
    PublishHeldLayers(layers);
    if (layers && layers->GetLayerCount() > 0 && control->GetExtentWidth() > 0)
        StoreView();
    if (own.scale && IsPanelVisible(MapPanel::Scale))
        own.scale->Refresh();
    // A drawing asked by a panel or a tool may be the first after a document was chosen.
    TellUnopenedLayers();
    return 0;
}

int CDialogMap::LastEditFeatureId(CGisLayer** layerOut)
{
    MapControl* control = GetMapControl();
    CGisLayer* layer = control ? control->GetEditLayer() : nullptr;
    *layerOut = layer;
    if (!layer)
        return -1;
    int id = -1;
    for (CFeature* f = layer->GetFirstFeature(); f; f = layer->GetNextFeature())
        id = f->id;
    return id;
}

void CDialogMap::OnObjectAdded()
{
    CGisLayer* layer = nullptr;
    const int id = LastEditFeatureId(&layer);
    if (!layer || id < 0)
        return;
    MapControl* control = GetMapControl();
    CGisSelection* work = control->GetWorkSelection();
    if (work)
        work->SelectIdInMode(layer, id);
    if (work && TheAppData().askLabel && work->GetSelCount() > 0)
        AskLabel(layer, work->GetSelFeature(0));
    if (work)
        work->ClearSelection();
    if (CGisSelection* selection = control->GetSelection())
        selection->SelectId(layer, id, 0);
    RedrawAll();
    MapToolState::Hold hold(toolState);
    OnSelectionChanged();
    SetTool(MODE_PAN);
}

// Asks for the new object's text and writes it into the layer's first field.
void CDialogMap::AskLabel(CGisLayer* layer, CFeature* feature)
{
    CDialogInputText input(GetUITextStr(TheAppData(), CStrW(u"WN_LABEL"), CStrW(u"Lipikud")),
                           GetUITextStr(TheAppData(), CStrW(u"LB_LABEL"), CStrW(u"Objekti tekst")),
                           CStrW(), this);
    if (input.DoModal() != IDOK || input.value.IsEmpty() || !feature)
        return;
    FieldList* fields = layer->NewFieldList();
    const char* first = fields && fields->GetItemCount() > 0 ? fields->GetItemName(0) : nullptr;
    if (!first)
        return;
    fields->SetValue(first, input.value.Utf8().c_str());
    layer->UpdateFeature(feature, fields, nullptr, 1);
}

void CDialogMap::RedrawAll()
{
    MapControl* control = GetMapControl();
    if (!control)
        return;
    {
        CWaitCursor wait;
        control->EnableDrawing(1);
        control->Redraw();
    }
    ++drawings;
    // Traced once the picture is in the window, so that the log shows how often and when the
    // map was drawn.
    WriteAppLog(&TheAppLog(), 3, u"Map drawn");
    TellUnopenedLayers();
}

void CDialogMap::OnSize(int width, int height)
{
    CFormTemplate::OnSize(width, height);
    MapControl* control = GetMapControl();
    if (!control || !control->GetHwnd())
        return;
    control->SetWindowSize(width, height);
    QueueRedraw();
}

void CDialogMap::showEvent(QShowEvent* event)
{
    CFormTemplate::showEvent(event);
    if (drawWhenShown) {
        drawWhenShown = false;
        QueueRedraw();
    }
    if (tellWhenShown) {
        // Told from the event loop, over the shown window, not inside its showing.
        tellWhenShown = false;
        QMetaObject::invokeMethod(
            this, [this] { TellMapFileProblem(hwnd); }, Qt::QueuedConnection);
    }
}

// The redraw runs from the event loop right after a size change or the first show, not inside
// it: a long drawing lets pending input through, which must not reach the widget tree while Qt
// is still showing or laying it out. Size changes and the show in a row give one redraw.
void CDialogMap::QueueRedraw()
{
    if (redrawPending)
        return;
    redrawPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            redrawPending = false;
            RedrawAll();
        },
        Qt::QueuedConnection);
}
