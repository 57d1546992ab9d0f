// The map dialog's work orders (the selected objects as a shapefile and a picture of the view
// packed into one archive), the opening of received work, and the map image with its
// registration file.
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <unistd.h>

#include <algorithm>

#include "FieldList.h"
#include "GisLayer.h"
#include "GisLayers.h"
#include "GisSelection.h"
#include "MapControl.h"
#include "platform/qt/Dialogs.h"
#include "shell/AppData.h"
#include "shell/AppLog.h"
#include "shell/FileRoutines.h"
#include "shell/TextTable.h"
#include "workspace/DialogMap.h"
#include "workspace/MapHost.h"
#include "workspace/MapImageFiles.h"
#include "workspace/WorkArchive.h"
#include "workspace/WorkFiles.h"
#include "shell/QtText.h"

namespace {

// Looks up a UI text with a default, the same way UiText does.
CStrW Ui(const char16_t* key, const char16_t* def)
{
    return GetUITextStr(TheAppData(), CStrW(key), CStrW(def));
}

CStrW W(const QString& s)
{
    return CStrW(s.toStdU16String());
}

// Opens a save or open dialog according to spec; an open dialog accepts only an existing file. The
// default suffix is added to a name typed without one. It returns an empty path on cancel, and the
// callers treat an empty path as cancelled.
CStrW DefaultChooser(QWidget* owner, const WorkFileDialog& spec)
{
    QFileDialog dialog(owner, QString(), QString(), ToQString(spec.filter));
    dialog.setAcceptMode(spec.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(spec.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(ToQString(spec.defaultExtension));
    if (!spec.fileName.IsEmpty())
        dialog.selectFile(ToQString(spec.fileName));
    if (RunModal(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return CStrW();
    return W(dialog.selectedFiles().first());
}

// While this chooser is empty, ChooseFile shows DefaultChooser.
WorkFileChooser& Chooser()
{
    static WorkFileChooser chooser;
    return chooser;
}

// A chooser that has been set receives only the spec, not the owner window.
CStrW ChooseFile(QWidget* owner, const WorkFileDialog& spec)
{
    return Chooser() ? Chooser()(spec) : DefaultChooser(owner, spec);
}

}  // namespace

// Returns the previous chooser so the caller can restore it.
WorkFileChooser SetWorkFileChooser(WorkFileChooser chooser)
{
    WorkFileChooser previous = std::move(Chooser());
    Chooser() = std::move(chooser);
    return previous;
}

CStrW CDialogMap::AskMapImagePath()
{
    return ChooseFile(this, {true, u"jpgw", u"Kaart.jpgw", u"Raster Files (*.jpgw)"});
}

// Exports the current view at window size and 96 dpi as a JPEG beside path, using path's base
// name. It then writes a registration file chosen by path's extension: ".tab" gets a raster table
// and ".jpgw" gets a world file. Example: "/w/Kaart.jpgw" writes "/w/Kaart.jpg" and
// "/w/Kaart.jpgw". With any other extension it returns false after the image has already been
// written. The export counts as successful only when it returns 1.
bool CDialogMap::SaveMapImage(const CStrW& path)
{
    CWaitCursor wait;
    MapControl* control = GetMapControl();
    CGisLayers* layers = control ? control->GetLayers() : nullptr;
    if (path.IsEmpty() || !layers || layers->GetLayerCount() < 3)
        return false;
    const CGeoRect extent = control->GetViewExtent();
    const int width = control->GetWindowWidth();
    const int height = control->GetWindowHeight();
    const FileParts parts = SplitFilePath(path);
    CStrW image = parts.folder;
    image.Append(parts.base).AppendText(u".jpg");
    if (control->ExportMap(image.Utf8().c_str(), width, height, 96, 96, 0) != 1)
        return false;
    CStrW registration = parts.folder;
    registration.Append(parts.base);
    CStrW text;
    if (parts.extension.EqualsNoCase(CStrW(u".tab"))) {
        registration.AppendText(u".tab");
        text = RasterTableText(parts.base, extent, width, height, control->GetProjection());
    } else if (parts.extension.EqualsNoCase(CStrW(u".jpgw"))) {
        registration.AppendText(u".jpgw");
        text = WorldFileText(extent, width, height);
    } else {
        return false;
    }
    return WriteTextFile(registration, text, true);
}

// Adds the selected objects to the temporary layer "work_temp", numbered "1", "2", ... in the
// "ID" field, and exports it as the shapefile; the layer is removed again.
static void ExportSelection(MapControl* control, const CStrW& shapefile)
{
    CGisLayers* layers = control->GetLayers();
    // AddTempLayer's index doubles as the success check, since a negative index leaves layer null.
    const int index = layers ? layers->AddTempLayer("work_temp", 1, nullptr) : -1;
    CGisLayer* layer = index >= 0 ? layers->GetLayer(index) : nullptr;
    if (!layer)
        return;
    layer->CreateField("ID", 4, 256, 0);
    layer->SetEditable(1);
    FieldList* fields = layer->NewFieldList();
    CGisSelection* selection = control->GetSelection();
    const int count = selection ? selection->GetSelCount() : 0;
    // Each selected feature is added with an ID one higher than its position: 1, 2, 3 and so on.
    for (int i = 0; i < count; ++i) {
        if (fields)
            fields->SetValue("ID", std::to_string(i + 1).c_str());
        layer->AddFeature(selection->GetSelFeature(i), fields, nullptr);
    }
    layer->ExportLayer(shapefile.Utf8().c_str());
    // The temporary layer is removed after the export, whatever the export returned.
    layers->RemoveLayer(index);
}

// Builds the archive in steps. It asks for the zip path, turns the base name into a file name and
// joins it with the folder to form the stem; for example, "/w/Kaart.zip" gives "/w/Kaart". The
// selection is exported to stem.shp, then cleared, and the selection panel is hidden. The view is
// saved as stem.jpg and stem.jpgw, and the six files are packed. After packing only the .cpg file
// is deleted, and the member files stay beside the archive.
void CDialogMap::MakeWorkOrder()
{
    MapControl* control = GetMapControl();
    if (!control)
        return;
    const CStrW archive = ChooseFile(this, {true, u"zip", u"Kaart.zip", u"Zip Files (*.zip)"});
    if (archive.IsEmpty())
        return;
    const FileParts parts = SplitFilePath(archive);
    CStrW name = parts.base;
    name.MakeFileName();
    CStrW stem = parts.folder;
    stem.Append(name);
    CStrW shapefile = stem;
    ExportSelection(control, shapefile.AppendText(u".shp"));
    // The selection goes into the order; its bar goes with it.
    if (CGisSelection* selection = control->GetSelection())
        selection->ClearSelection();
    ShowSelectionPanel(false);
    CStrW worldFile = stem;
    worldFile.AppendText(u".jpgw");
    bool done = false;
    // When the image cannot be saved, no archive is made and done stays false.
    if (!SaveMapImage(worldFile)) {
        MessageError(hwnd, &TheAppLog(), CStrW(u"Viga"),
                     u"Kaardifaili  %s salvestamine ei õnnestunud", worldFile);
    } else {
        std::vector<std::string> members;
        for (const char16_t* ext : {u".dbf", u".shp", u".shx", u".prj", u".jpg", u".jpgw"}) {
            CStrW member = stem;
            members.push_back(member.AppendText(ext).Utf8());
        }
        std::string error;
        done = PackArchive(archive.Utf8(), members, &error);
        // The export's code-page file is no member; it goes with the others.
        if (done) {
            CStrW codePage = stem;
            ::unlink(codePage.AppendText(u".cpg").Utf8().c_str());
        }
        if (!done) {
            WriteAppLog(&TheAppLog(), 0, u"Packing failed: %s", CStrW(error.c_str()));
            MessageError(hwnd, &TheAppLog(), CStrW(u"Viga"),
                         u"Failide pakkimine faili %s ei õnnestunud", archive);
        }
    }
    // Whatever the outcome, User-Draw is made editable again and the map is redrawn.
    host->SetLayerEditable(CStrW(u"User-Draw"));
    RedrawAll();
    if (done)
        MessageInfo(hwnd, &TheAppLog(), CStrW(u"Teade"), u"Kaardi salvestamine õnnestus!");
}

// Asks for a file to open and reports a path that does not exist. The file's kind decides what
// happens: an archive is unpacked, a document is opened with the system handler, and anything else
// is opened as a layer and the map redrawn.
void CDialogMap::OpenWork()
{
    const CStrW path = ChooseFile(
        this,
        {false, u"zip", CStrW(),
         u"Files (*.zip *.shp *.tab *.jpg *.tif *.doc *.htm *.html *.pdf *.txt);;All Files (*)"});
    if (path.IsEmpty())
        return;
    WriteAppLog(&TheAppLog(), 3, u"Open zip file: %s", path);
    if (!FileExists(path)) {
        MessageError(hwnd, &TheAppLog(), Ui(u"WN_ERROR", u"Viga"), u"%s : %s", path,
                     Ui(u"ERR_OPEN_FILE", u"Faili ei leitud!"));
        return;
    }
    switch (WorkFileKindOf(path)) {
    case WorkFileKind::Archive:
        OpenWorkArchive(path);
        break;
    case WorkFileKind::Document:
        OpenWithShell(path, hwnd, &TheAppLog());
        break;
    default:
        OpenWorkLayer(path, true);
        RedrawAll();
        break;
    }
}

// Unpacks into a folder derived from the archive path, creating that folder first, and logs any
// skipped entries. If unpacking fails, an error is shown and nothing is opened.
void CDialogMap::OpenWorkArchive(const CStrW& archive)
{
    const CStrW folder = WorkArchiveFolder(archive);
    QDir().mkpath(ToQString(folder));
    WriteAppLog(&TheAppLog(), 3, u"Set temp path: %s", folder);
    WriteAppLog(&TheAppLog(), 3, u"Run command: unpack %s into %s", archive, folder);
    const UnpackResult unpacked = UnpackArchive(archive.Utf8(), folder.Utf8());
    for (const std::string& skipped : unpacked.skipped)
        WriteAppLog(&TheAppLog(), 1, u"Skipped archive entry: %s", CStrW(skipped.c_str()));
    if (!unpacked.ok) {
        WriteAppLog(&TheAppLog(), 0, u"Unpacking failed: %s", CStrW(unpacked.error.c_str()));
        MessageError(hwnd, &TheAppLog(), Ui(u"WN_ERROR", u"Viga"),
                     Ui(u"ERR_UNZIP", u"Zip faili lahtipakkimine ei õnnestunud").View());
        return;
    }
    WorkFolderPlan plan;
    PlanWorkFolder(folder, &plan);
    // Layers open in reverse plan order, and only the last one in the plan, which is opened first,
    // gets true. With three layers the indices run 2, 1, 0, and only 2 gets true.
    for (int i = plan.layers.GetCount() - 1; i >= 0; --i)
        OpenWorkLayer(CStrW(plan.layers.GetAt(i)), i == plan.layers.GetCount() - 1);
    RedrawAll();
    WriteAppLog(&TheAppLog(), 3, u"Unzip OK");
    // Documents of a received archive open one by one, each only when the operator asks for it.
    for (int i = 0; i < plan.documents.GetCount(); ++i) {
        const CStrW document(plan.documents.GetAt(i));
        if (MessageQuestion(
                hwnd, &TheAppLog(), Ui(u"WN_INFO", u"Teade"),
                Ui(u"MSG_OPEN_DOCUMENT", u"Töö sisaldab dokumenti %s. Kas avada see?").View(),
                CStrW(ToQString(document).section(QLatin1Char('/'), -1).toStdU16String())))
            OpenWithShell(document, hwnd, &TheAppLog());
    }
}
