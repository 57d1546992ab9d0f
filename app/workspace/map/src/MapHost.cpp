/*
 * Hosts a map control made by a library that is loaded at run time, and turns the control's
 * failures into operator texts. Create loads the library from a chosen folder, makes the control
 * through an exported factory, sets up its tool, units and selection style, and may open a
 * document. Free hands the control back through the matching export. The layer and view methods
 * forward to the control and leave a reason in lastError when they fail. The write-refusal helpers
 * first publish the files the open layers hold and then check the planned files against them. The
 * export-failure helpers explain a failed layer write from the writer's note, the layer's
 * geometry, the target folder and the free disk room.
 */
#include "workspace/map/MapHost.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <set>
#include <utility>

#include "Feature.h"
#include "FieldList.h"
#include "GisLayer.h"
#include "GisLayers.h"
#include "GisSelection.h"
#include "LayerStyle.h"
#include "MapControl.h"
#include "MapModes.h"
#include "Units.h"
#include "platform/module.h"
#include "platform/writefailure.h"
#include "shell/AppData.h"
#include "shell/AppLog.h"
#include "shell/FileRefusal.h"
#include "shell/FileRoutines.h"
#include "shell/TextTable.h"
#include "support/FileReplacement.h"
#include "support/LayerFileSet.h"
#include "workspace/map/LayerNames.h"
#include "workspace/map/MapDocumentFile.h"

namespace {

// Colours the selection highlight and the point layers use (COLORREF).
constexpr COLORREF kRed = 0x0000FF;
constexpr COLORREF kWhite = 0xFFFFFF;
// COLORREF packs its bytes as 0x00BBGGRR, which is why kRed is 0x0000FF. Equal bytes give this
// grey background.
constexpr COLORREF kMapBackground = 0xC0C0C0;
// Transparency (%) of the fill of selected areas.
constexpr int kSelectionVeilTransparency = 80;

}  // namespace

CMapHost::CMapHost() = default;

// Free releases only the control; the module handle is left as it is.
CMapHost::~CMapHost()
{
    Free();
}

// Order of choice: a libraryFolder set on the host, then the program folder from the application
// data, then the folder of the running executable.
std::string CMapHost::GetLibraryFolder() const
{
    if (!libraryFolder.empty())
        return libraryFolder;
    const CStrW& programFolder = TheAppData().programFolder;
    if (!programFolder.IsEmpty())
        return programFolder.Utf8();
    return FolderOf(ExecutablePath());
}

// Only the handle is dropped; no unload call is made here. The result tells whether there was a
// handle to drop.
bool CMapHost::ForgetModule()
{
    if (!module)
        return false;
    module = nullptr;
    return true;
}

// Returns null both without a module and when the export is missing. A missing export is also
// shown to the operator in an error box that names the export and libraryName, so callers need
// only test for null.
void* CMapHost::FindExport(const char* exportName)
{
    if (!module)
        return nullptr;
    void* address = GetExportAddress(module, exportName);
    if (!address) {
        MessageError(nullptr, &TheAppLog(), CStrW(ErrorTitle().c_str()),
                     GetUITextStr(TheAppData(), CStrW(u"ERR_MISSING_EXPORT"),
                                  CStrW(u"Function '%s' missing in %s"))
                         .View(),
                     exportName, libraryName);
    }
    return address;
}

// Returns false with lastError set when the library or the control cannot be made. A control that
// is too old only gives a warning: lastError keeps that text, yet the call returns true.
bool CMapHost::Create(HWND parent, const CStrW& openPath)
{
    CWaitCursor wait;
    lastError.Empty();
    // An earlier module handle is forgotten, not freed, before the library is loaded again.
    if (module)
        ForgetModule();

    // The library is bound by its full path in the program folder, never through the
    // system's search order, so no other copy of it can be picked up.
    const std::string fileName = LibraryFileName(LIB_SORVIK);
    libraryName = CStrW(fileName.c_str());
    std::string folder = GetLibraryFolder();
    // The slash is added only when it is missing, so "/opt/app/" and "/opt/app" both give a single
    // separator before the file name.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    module = LoadLibraryFile(folder + fileName);
    if (!module) {
        lastError.Format(u"%s laadimine ei õnnestunud", libraryName);
        return false;
    }
    auto create = reinterpret_cast<CreateMapControlFn>(FindExport(EXPORT_CREATE_MAP_CONTROL));
    // The factory is called only when its export was found. A missing export and a failed make
    // both end with the same lastError.
    mapControl = create ? create(parent, MAP_CONTROL_ID, 0) : nullptr;
    if (!mapControl) {
        lastError = CStrW(u"Kaardi näitamine ei õnnestunud");
        return false;
    }

    const int version = mapControl->GetVersion();
    // A version below MAP_HOST_VERSION does not stop the set-up. The warning is shown and logged,
    // and the map is configured as usual.
    if (version < MAP_HOST_VERSION) {
        const CStrW notice = GetUITextStr(
            TheAppData(), CStrW(u"MSG_MAPCTRL_VERSION"),
            CStrW(u"Kaardikomponendi versioon on %d. Tõrgeteta tööks peaks kasutama versiooni %d"));
        lastError.Format(notice.View(), version, MAP_HOST_VERSION);
        MessageWarning(nullptr, &TheAppLog(), CStrW(u"Tarnavel-Druin"), u"%s", lastError);
    }

    mapControl->EnableDrawing(0);
    // The map's first tool, set on the map itself: no dialog shows the map yet.
    mapControl->SetMode(MODE_PAN);
    mapControl->SetWindowSize(500, 500);
    mapControl->SetBackColor(kMapBackground);

    CLayerStyle selection;
    // The selection style starts from the control's default style when there is one, so any field
    // not set below keeps the control's value.
    if (const CLayerStyle* def = mapControl->GetDefaultStyle())
        selection = *def;
    selection.symbol.code = 33;
    selection.symbol.colour = kRed;
    selection.symbol.size = 4;
    selection.line.colour = kRed;
    selection.line.width = 4;
    selection.line.transparency = 20;
    // The selected areas are marked by their red outline under a light veil of the default
    // fill: a fill of 20 % transparency hid what the area shows, its own label first.
    selection.area.transparency = kSelectionVeilTransparency;
    selection.area.outlinePen.colour = kRed;
    selection.area.outlinePen.width = 2;
    mapControl->SetSelectionStyle(&selection);

    mapControl->EnableDrawing(0);
    // GetDistanceUnitName and GetAreaUnitName read these units back.
    mapControl->SetDistanceUnit(UNIT_METRE);
    mapControl->SetAreaUnit(UNIT_HECTARE);

    // A document that fails to open does not make Create fail; InitGeoset leaves the reason in
    // lastError.
    if (!openPath.IsEmpty())
        InitGeoset(openPath);
    return true;
}

// read tells whether the control read the document. The return value tells whether the map has any
// layers afterwards, which can be true after a failed read when earlier layers remain. Only a
// successful read changes documentPath. On failure, lastError gets the file-system reason, or the
// content message when the file itself looks readable.
bool CMapHost::InitGeoset(const CStrW& path, bool* read)
{
    if (read)
        *read = false;
    if (!mapControl)
        return false;
    if (path.IsEmpty()) {
        lastError = CStrW(u"InitGeoset parameter is null");
        return false;
    }
    if (mapControl->LoadGeoset(path.Utf8().c_str(), 1)) {
        documentPath = path;
        // Records the opened document as the held file of kind Document.
        SetHeldFiles(HeldKind::Document, {{HeldKind::Document, std::string(), path.Utf8()}});
        if (read)
            *read = true;
    } else {
        lastError = UnreadableDocumentReason(path);
        if (lastError.IsEmpty())
            lastError = GetUITextStr(TheAppData(), CStrW(u"ERR_MAP_FILE_CONTENT"),
                                     CStrW(u"fail ei ole loetav kaardifail"));
    }
    CGisLayers* layers = mapControl->GetLayers();
    // The held layer files are published again after every attempt, whether or not it read,
    // because the control's layers may have changed.
    PublishHeldLayers(layers);
    return layers && layers->GetLayerCount() > 0;
}

// Before saving, the document path is checked against the open layers' files and other refusals;
// it is passed both as the file to write and as the caller's own file. When the control's save
// fails, a layer refusal it reports takes precedence. With no refusal code, the reason comes from
// probing the document's folder.
bool CMapHost::SaveDocument()
{
    if (!mapControl)
        return false;
    // The document is never written over a file of an open layer or onto what is no regular
    // file.
    if (const WriteRefusal refusal = RefusedWrite(mapControl->GetLayers(), {documentPath.Utf8()},
                                                  nullptr, {documentPath.Utf8()})) {
        lastError = WriteRefusalText(refusal, false);
        return false;
    }
    if (mapControl->SaveGeoset(nullptr))
        return true;
    const char* layer = nullptr;
    const int refusal = mapControl->GetSaveRefusal(&layer);
    // A refusal without a layer name is formatted with an empty name.
    lastError = refusal ? SaveRefusalReason(refusal, CStrW(layer ? layer : ""))
                        : SaveFailureReason(documentPath);
    return false;
}

// Any exception thrown by the library's free function is swallowed. mapControl is cleared whether
// or not the export was found, so a second call does nothing.
void CMapHost::Free()
{
    if (mapControl) {
        auto freeControl = reinterpret_cast<FreeMapControlFn>(FindExport(EXPORT_FREE_MAP_CONTROL));
        try {
            if (freeControl)
                freeControl(mapControl);
        } catch (const std::exception&) {
            // A failing shutdown of the library must not end the program.
        } catch (...) {
        }
    }
    mapControl = nullptr;
}

// Precondition: mapControl is set; every caller in this file checks it first. Each null return
// leaves a reason in lastError: no name given, no layers open, or no layer of that name.
CGisLayer* CMapHost::FindLayer(const CStrW& layerName)
{
    if (layerName.IsEmpty()) {
        lastError = CStrW(u"Kihi nimi on määratamta!");
        return nullptr;
    }
    CGisLayers* layers = mapControl->GetLayers();
    if (!layers || layers->GetLayerCount() <= 0) {
        lastError = CStrW(u"Ühtegi kihti pole avatud!");
        return nullptr;
    }
    CGisLayer* layer = layers->GetLayerByName(layerName.Utf8().c_str());
    if (!layer)
        lastError.Format(u"Kiht %s pole avatud!", layerName);
    return layer;
}

bool CMapHost::SetLayerEditable(const CStrW& layerName)
{
    if (!mapControl)
        return false;
    CGisLayer* layer = FindLayer(layerName);
    if (!layer)
        return false;
    layer->SetEditable(1);
    return true;
}

bool CMapHost::SetLayerVisible(const CStrW& layerName, bool visible)
{
    if (!mapControl)
        return false;
    CGisLayer* layer = FindLayer(layerName);
    if (!layer)
        return false;
    layer->SetVisible(visible ? 1 : 0);
    return true;
}

bool CMapHost::IsLayerVisible(const CStrW& layerName)
{
    if (!mapControl)
        return false;
    CGisLayer* layer = FindLayer(layerName);
    // Only a visibility value of exactly 1 counts as visible.
    return layer && layer->IsVisible() == 1;
}

// Returns the new layer's index, or -1 when there is no control, no control window, no layer list
// or no layer was made. The temporary layer gets a text field "ID", is neither selectable nor
// editable, and draws a red symbol with a white halo.
int CMapHost::CreatePointLayer(const CStrW& layerName, int position)
{
    if (!mapControl || !mapControl->GetHwnd())
        return -1;
    CGisLayers* layers = mapControl->GetLayers();
    if (!layers)
        return -1;
    const int index = layers->AddTempLayer(layerName.Utf8().c_str(), position, nullptr);
    CGisLayer* layer = index >= 0 ? layers->GetLayer(index) : nullptr;
    if (!layer)
        return -1;
    AddTextField(layer, "ID");
    layer->SetSelectable(0);
    layer->SetEditable(0);
    if (CLayerStyle* style = layer->GetStyle()) {
        style->symbol.code = 35;
        style->symbol.size = 12;
        style->symbol.halo = 1;
        style->symbol.colour = kRed;
        style->symbol.haloColour = kWhite;
        style->line.style = 2;
        style->line.width = 2;
    }
    return index;
}

bool CMapHost::AddToUserDraw(CFeature* feature)
{
    if (!mapControl || !feature)
        return false;
    // The result of SetLayerEditable is not checked; whatever layer GetEditLayer returns is used.
    SetLayerEditable(CStrW(USER_DRAW_LAYER));
    CGisLayer* editLayer = mapControl->GetEditLayer();
    if (!editLayer)
        return false;
    editLayer->AddFeature(feature, nullptr, nullptr);
    int lastId = -1;
    bool any = false;
    // The whole layer is walked just to reach its last feature. That feature's id is the one
    // selected, on the assumption that it is the one just added.
    for (CFeature* f = editLayer->GetFirstFeature(); f; f = editLayer->GetNextFeature()) {
        lastId = f->id;
        any = true;
    }
    if (!any || lastId < 0)
        return false;
    CGisSelection* selection = mapControl->GetSelection();
    if (!selection)
        return false;
    selection->SelectIdInMode(editLayer, lastId);
    return true;
}

void CMapHost::SetView(double width, double centreX, double centreY)
{
    if (mapControl)
        mapControl->SetView(width, centreX, centreY);
}

CGeoRect CMapHost::GetViewExtent()
{
    if (!mapControl)
        return CGeoRect{};
    return mapControl->GetViewExtent();
}

// Precondition: mapControl is set; both callers check it. The control writes the name into a
// zeroed buffer of UNIT_NAME_BUFFER characters, and a unit it refuses gives an empty text.
CStrW CMapHost::UnitName(int unit)
{
    char name[UNIT_NAME_BUFFER] = {};
    if (!mapControl->UnitName(unit, name))
        return CStrW();
    return CStrW(name);
}

CStrW CMapHost::GetDistanceUnitName()
{
    if (!mapControl)
        return CStrW();
    return UnitName(mapControl->GetDistanceUnit());
}

CStrW CMapHost::GetAreaUnitName()
{
    if (!mapControl)
        return CStrW();
    return UnitName(mapControl->GetAreaUnit());
}

void WarnLayerNotSaved(HWND owner, const CStrW& layerName, const CStrW& reason)
{
    const CStrW failed = GetUITextStr(TheAppData(), CStrW(u"ERR_EXPORT_LAYER"),
                                      CStrW(u"kihi salvestamine ei õnnestunud!"));
    // The reason line is added only when there is a reason, after a CR-LF.
    if (reason.IsEmpty())
        MessageWarning(owner, &TheAppLog(), CStrW(ErrorTitle().c_str()), u"%s - %s", layerName,
                       failed);
    else
        MessageWarning(owner, &TheAppLog(), CStrW(ErrorTitle().c_str()), u"%s - %s\r\n%s",
                       layerName, failed, reason);
}

bool AddTextField(CGisLayer* layer, const char* name)
{
    // Text fields are made 256 wide. The control's result is passed on.
    return layer->CreateField(name, FIELD_STRING, 256, 0);
}

// Layers without a file, such as memory layers, are skipped, and so is the layer named except. A
// null layers gives an empty list, and a layer without a name gets an empty name.
std::vector<OpenLayerFile> OpenLayerFilesOf(CGisLayers* layers, const char* except)
{
    std::vector<OpenLayerFile> files;
    for (int i = 0; layers && i < layers->GetLayerCount(); ++i) {
        CGisLayer* layer = layers->GetLayer(i);
        const char* file = layer ? layer->GetFileName() : nullptr;
        const char* name = layer ? layer->GetLayerName() : nullptr;
        if (!file || !*file || (except && name && std::strcmp(name, except) == 0))
            continue;
        files.push_back({name ? name : "", file});
    }
    return files;
}

// Publishes the file of each file-backed layer as held by that layer.
void PublishHeldLayers(CGisLayers* layers)
{
    std::vector<HeldFile> held;
    for (const OpenLayerFile& open : OpenLayerFilesOf(layers))
        held.push_back({HeldKind::Layer, open.layer, open.file});
    SetHeldFiles(HeldKind::Layer, held);
}

// The reason depends on the cause. An open layer file names both the file and the layer. The open
// document and the settings file use the held-file text. Otherwise an ELOOP code gives the
// system's text for it, a link gives the link text, and anything else gives the not-regular-file
// text. chosen adds the request to pick another name, for callers where the operator chose the
// file.
CStrW WriteRefusalText(const WriteRefusal& refusal, bool chosen)
{
    CStrW text;
    const bool held = refusal.cause == WriteRefusal::Cause::OpenDocument ||
                      refusal.cause == WriteRefusal::Cause::SettingsFile;
    if (refusal.cause == WriteRefusal::Cause::OpenLayerFile)
        text = CStrW(FormatTextOf(GetUITextStr(TheAppData(), CStrW(u"ERR_WRITE_OPEN_LAYER"),
                                               CStrW(u"Faili %s ei saa üle kirjutada, sest see on "
                                                     u"kaardil avatud kihi %s fail."))
                                      .View(),
                                  CStrW(refusal.file.c_str()), CStrW(refusal.layer.c_str())));
    else
        text = CStrW(
            FormatTextOf(GetUITextStr(TheAppData(), CStrW(u"ERR_WRITE_REFUSED"),
                                      CStrW(u"Faili %s ei saa kirjutada, sest %s."))
                             .View(),
                         CStrW(refusal.file.c_str()),
                         held ? HeldFileText(refusal.cause == WriteRefusal::Cause::OpenDocument
                                                 ? HeldKind::Document
                                                 : HeldKind::Settings,
                                             std::string())
                         : refusal.code == ELOOP                      ? SystemReasonText(ELOOP)
                         : refusal.cause == WriteRefusal::Cause::Link ? LinkFileText()
                                                                      : NotRegularFileText()));
    if (chosen)
        text.AppendText(u" ").Append(GetUITextStr(TheAppData(), CStrW(u"MSG_CHOOSE_OTHER_FILE"),
                                                  CStrW(u"Vali teine failinimi.")));
    return text;
}

WriteRefusal RefusedWrite(CGisLayers* layers, const std::vector<std::string>& files,
                          const char* exceptLayer, const std::vector<std::string>& own)
{
    // Publishing first keeps the held list in step with the layers open now. The files of
    // exceptLayer are left out of the comparison.
    PublishHeldLayers(layers);
    return RefuseWrite(files, OpenLayerFilesOf(layers, exceptLayer), own);
}

bool RefuseWriteAndTell(HWND owner, CGisLayers* layers, const std::vector<std::string>& files,
                        bool chosen, const char* exceptLayer, const std::vector<std::string>& own)
{
    const WriteRefusal refusal = RefusedWrite(layers, files, exceptLayer, own);
    // false means nothing refused the write and no box was shown.
    if (!refusal)
        return false;
    MessageWarning(owner, &TheAppLog(), CStrW(ErrorTitle().c_str()), u"%s",
                   WriteRefusalText(refusal, chosen));
    return true;
}

namespace {

// The bytes the layer's own files take on the disk; 0 for a layer without a file.
unsigned long long LayerFilesSize(CGisLayer* layer)
{
    const char* file = layer ? layer->GetFileName() : nullptr;
    if (!file || !*file)
        return 0;
    unsigned long long size = 0;
    // Each file is counted once by its device and inode, so two names for the same file add its
    // size only once.
    std::set<std::pair<dev_t, ino_t>> counted;
    for (const std::string& name : FilesOfOpenLayer(file)) {
        struct stat st { };
        // Missing and non-regular files add nothing to the total.
        if (::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            counted.insert({st.st_dev, st.st_ino}).second)
            size += static_cast<unsigned long long>(st.st_size);
    }
    return size;
}

}  // namespace

// Tries the explanations in order and returns the first that applies: the writer's own note, a
// shapefile given more than one kind of geometry, the target folder's probe, too little disk room
// for the layer's current files, and finally a pointer to the map's log.
ExportFailure ExportFailureOf(CGisLayer* layer, const std::string& path)
{
    // The writer's own account, when it had one: the file and the system's reason or refusal
    // (a name too long for the libraries among them, refused before anything was written).
    const WriteFailure noted = TakeWriteFailure();
    if (!noted.file.empty()) {
        FileReplacementError failure;
        failure.file = noted.file;
        failure.code = noted.code;
        failure.heldKind = noted.heldKind;
        failure.holder = noted.holder;
        return {noted.file, noted.code, ReplacementReasonText(failure)};
    }
    // The types the layer's source reports, and those of the features it holds (a memory
    // layer's source reports none).
    int types = layer ? layer->GetGeometryTypes() : 0;
    for (CFeature* f = layer ? layer->GetFirstFeature() : nullptr; f; f = layer->GetNextFeature())
        types |= f->type;
    // Points and multipoints count as one kind. Points plus polygons give 2 kinds, which a
    // shapefile cannot hold; points plus multipoints give 1.
    const int kinds = ((types & (FT_POINT | FT_MULTIPOINT)) != 0) + ((types & FT_LINE) != 0) +
                      ((types & FT_POLYGON) != 0);
    if (IsShapefileName(path) && kinds > 1)
        return {path, 0,
                GetUITextStr(TheAppData(), CStrW(u"ERR_EXPORT_MIXED_TYPES"),
                             CStrW(u"shapefail mahutab ainult üht liiki objekte (punkte, jooni "
                                   u"või pindu), kihis on neid mitut liiki"))};
    const FileReplacementError probed = FileReplacement().ProbeFolder(path);
    if (probed.code != 0)
        return {path, probed.code, ReplacementReasonText(probed)};
    const size_t slash = path.find_last_of('/');
    // The folder keeps its trailing slash, so "maps/a.shp" gives "maps/". A bare name means the
    // working folder.
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    struct statvfs fs { };
    if (::statvfs(folder.c_str(), &fs) == 0 &&
        static_cast<unsigned long long>(geteuid() == 0 ? fs.f_bfree : fs.f_bavail) * fs.f_frsize <
            LayerFilesSize(layer))
        return {path, ENOSPC, SystemReasonText(ENOSPC)};
    return {path, 0,
            GetUITextStr(TheAppData(), CStrW(u"ERR_MAP_SAVE_LOG"),
                         CStrW(u"põhjus on kirjas kaardi logis"))};
}

// For a box that already names path: the file is named only when the failure lies in another file.
CStrW ExportFailureReason(CGisLayer* layer, const std::string& path)
{
    const ExportFailure failure = ExportFailureOf(layer, path);
    // The file the operator chose goes without saying here; another file of its set is named.
    if (failure.file == path)
        return failure.reason;
    return CStrW(failure.file.c_str()).AppendText(u": ").Append(failure.reason);
}

CStrW ExportFailureText(CGisLayer* layer, const std::string& path)
{
    const ExportFailure failure = ExportFailureOf(layer, path);
    // The file is always named, for text shown without the path.
    return CStrW(failure.file.c_str()).AppendText(u": ").Append(failure.reason);
}
