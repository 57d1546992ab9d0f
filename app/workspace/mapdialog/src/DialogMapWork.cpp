// The map dialog's work orders (the selected objects as a shapefile and a picture of the view
// packed into one archive), the opening of received work, and the map image with its
// registration file.
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "Feature.h"
#include "FieldList.h"
#include "GeoTools.h"
#include "GisLayer.h"
#include "GisLayers.h"
#include "GisSelection.h"
#include "MapControl.h"
#include "platform/qt/Dialogs.h"
#include "shell/AppData.h"
#include "shell/AppLog.h"
#include "shell/FileRefusal.h"
#include "shell/FileRoutines.h"
#include "shell/TextTable.h"
#include "support/FileReplacement.h"
#include "workspace/mapdialog/DialogMap.h"
#include "workspace/map/MapHost.h"
#include "workspace/fieldwork/MapImageFiles.h"
#include "workspace/fieldwork/WorkArchive.h"
#include "workspace/fieldwork/WorkFiles.h"
#include "workspace/gps/TrackFiles.h"
#include "workspace/mapdialog/WorkFileChooser.h"
#include "workspace/panels/PanelSupport.h"
#include "shell/QtText.h"
#include "workspace/map/LayerNames.h"

namespace {

CStrW W(const QString& s)
{
    return CStrW(s.toStdU16String());
}

CStrW DefaultChooser(QWidget* owner, const WorkFileDialog& request)
{
    QFileDialog dialog(owner, QString(), QString(), ToQString(request.filter));
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(ToQString(request.defaultExtension));
    if (!request.fileName.IsEmpty())
        dialog.selectFile(ToQString(request.fileName));
    if (RunModal(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return CStrW();
    return W(dialog.selectedFiles().first());
}

WorkFileChooser& Chooser()
{
    static WorkFileChooser chooser;
    return chooser;
}

CStrW ChooseFile(QWidget* owner, const WorkFileDialog& request)
{
    return Chooser() ? Chooser()(request) : DefaultChooser(owner, request);
}

// The operator's answer to the question whether to open a document of a received archive.
enum class DocumentAnswer { Open, Skip, OpenAll, SkipAll };

// Asks whether to open the document. When more documents follow, the box also offers to answer
// for this one and every one after it at once. The buttons' object names are "openDocument",
// "skipDocument", "openAllDocuments" and "skipAllDocuments"; closing the box skips the document.
DocumentAnswer AskOpenDocument(QWidget* owner, const CStrW& name, int following)
{
    const std::u16string text = FormatTextOf(
        UiText(u"MSG_OPEN_DOCUMENT", u"Töö sisaldab dokumenti %s. Kas avada see?").View(), name);
    WriteAppLog(&TheAppLog(), 1, u"%s", text);
    QMessageBox box(QMessageBox::Question, ToQString(UiText(u"WN_INFO", u"Teade")),
                    QString::fromStdU16String(text), QMessageBox::NoButton, owner);
    const struct {
        DocumentAnswer answer;
        const char* object;
        const char16_t* key;
        const char16_t* text;
        QMessageBox::ButtonRole role;
    } buttons[] = {
        {DocumentAnswer::Open, "openDocument", u"BT_YES", u"Jah", QMessageBox::YesRole},
        {DocumentAnswer::Skip, "skipDocument", u"BT_NO", u"Ei", QMessageBox::NoRole},
        {DocumentAnswer::OpenAll, "openAllDocuments", u"BT_YES_ALL", u"Jah kõigile",
         QMessageBox::YesRole},
        {DocumentAnswer::SkipAll, "skipAllDocuments", u"BT_NO_ALL", u"Ei kõigile",
         QMessageBox::NoRole},
    };
    std::map<QAbstractButton*, DocumentAnswer> answers;
    for (const auto& b : buttons) {
        const bool forAll =
            b.answer == DocumentAnswer::OpenAll || b.answer == DocumentAnswer::SkipAll;
        if (forAll && following == 0)
            continue;
        QPushButton* button = box.addButton(ToQString(UiText(b.key, b.text)), b.role);
        button->setObjectName(QLatin1String(b.object));
        answers[button] = b.answer;
        if (b.answer == DocumentAnswer::Open)
            box.setDefaultButton(button);
        if (b.answer == DocumentAnswer::Skip)
            box.setEscapeButton(button);
    }
    if (following > 0)
        box.setInformativeText(QString::fromStdU16String(FormatTextOf(
            UiText(u"MSG_MORE_DOCUMENTS", u"Töös on veel %d dokumenti.").View(), following)));
    RunModal(&box);
    const auto chosen = answers.find(box.clickedButton());
    return chosen == answers.end() ? DocumentAnswer::Skip : chosen->second;
}

// Offers each document of a received archive to the operator, who may answer for all the
// remaining ones at once; the chosen ones open in the programs the desktop gives them.
void OpenWorkDocuments(CDialogMap* owner, const CStrList& documents)
{
    std::optional<bool> forAll;
    for (int i = 0; i < documents.GetCount(); ++i) {
        const CStrW document(documents.GetAt(i));
        bool open = forAll.value_or(false);
        if (!forAll) {
            const CStrW name(ToQString(document).section(QLatin1Char('/'), -1).toStdU16String());
            const DocumentAnswer answer =
                AskOpenDocument(owner, name, documents.GetCount() - i - 1);
            open = answer == DocumentAnswer::Open || answer == DocumentAnswer::OpenAll;
            if (answer == DocumentAnswer::OpenAll || answer == DocumentAnswer::SkipAll)
                forAll = open;
        }
        if (open)
            OpenWithShell(document, owner->GetSafeHwnd(), &TheAppLog());
    }
}

CStrW Text(const char16_t* key, const char16_t* def)
{
    return UiText(key, def);
}

// Why the archive was not unpacked, in the operator's words, with the entry it concerns.
CStrW UnpackFailureText(const UnpackResult& r)
{
    const CStrW entry(r.entry.c_str());
    const CStrW system = SystemReasonText(r.code);
    switch (r.failure) {
    case UnpackFailure::NotAnArchive:
        return Text(u"ERR_UNZIP_NOT_ZIP", u"see ei ole loetav zip-fail");
    case UnpackFailure::Folder:
        return FormatTextOf(Text(u"ERR_UNZIP_FOLDER", u"kausta ei õnnestunud avada: %s").View(),
                            system.IsEmpty() ? CStrW(r.error.c_str()) : system);
    case UnpackFailure::UnsafeName:
        return FormatTextOf(
            Text(u"ERR_UNZIP_UNSAFE", u"kirje %s nimi viiks väljapoole lahtipakkimise kausta")
                .View(),
            entry);
    case UnpackFailure::DuplicateName:
        return FormatTextOf(
            Text(u"ERR_UNZIP_DUPLICATE", u"arhiivis on mitu kirjet nimega %s").View(), entry);
    case UnpackFailure::TooManyEntries:
        return FormatTextOf(
            Text(u"ERR_UNZIP_TOO_MANY", u"arhiivist tuleks üle %d faili ja kausta").View(),
            static_cast<int>(UNPACK_ENTRY_LIMIT));
    case UnpackFailure::TooLarge:
        return FormatTextOf(
            Text(u"ERR_UNZIP_TOO_LARGE", u"lahtipakitud failid oleksid üle %d MB").View(),
            static_cast<int>(UNPACK_SIZE_LIMIT >> 20));
    case UnpackFailure::NoSpace:
        return Text(u"ERR_UNZIP_NO_SPACE", u"kettal pole lahtipakitud failide jaoks ruumi");
    case UnpackFailure::WrongSize:
        return FormatTextOf(
            Text(u"ERR_UNZIP_WRONG_SIZE", u"kirje %s sisu ei vasta tema märgitud suurusele").View(),
            entry);
    case UnpackFailure::Unreadable:
        if (r.entry.empty())
            return Text(u"ERR_UNZIP_DAMAGED", u"arhiivi kirjeid ei õnnestunud lugeda");
        return FormatTextOf(
            Text(u"ERR_UNZIP_ENTRY_UNREADABLE", u"kirjet %s ei õnnestunud lugeda").View(), entry);
    case UnpackFailure::Write:
        return FormatTextOf(
            Text(u"ERR_UNZIP_WRITE", u"kirjet %s ei õnnestunud kirjutada: %s").View(), entry,
            system);
    default:
        return CStrW(r.error.c_str());
    }
}

// The words for a layer file of received work whose files do not agree (a ".shp" cut short:
// GDAL reads the shapes it reaches and tells the rest only in the log); empty for a file that
// is no such shapefile, or whose files agree.
CStrW DamagedWorkLayerText(const CStrW& path)
{
    const TrackSetState state = InspectTrackSet(path.Utf8());
    if (!state.shapefile || state.agree)
        return CStrW();
    WriteAppLog(&TheAppLog(), 0, u"Work layer %s: its files disagree (%s)", path,
                CStrW(state.disagreement.c_str()));
    return FormatTextOf(Text(u"MSG_WORK_LAYER_DAMAGED",
                             u"Kihi %s failid ei ole terved: loetavaid kirjeid on %d, kokku on "
                             u"neid %d.")
                            .View(),
                        path, state.common, std::max({state.entries, state.rows, state.shapes}));
}

// Tells once, in one box, what of received work was left out or cannot be read whole: the
// archive's entries that were not unpacked (links and other special files) and the layer files
// whose files do not agree.
void TellWorkLeftOut(HWND owner, const CStrW& archive, const std::vector<std::string>& skipped,
                     const CStrList& layers)
{
    CStrW text;
    const auto add = [&text](const CStrW& line) {
        if (!text.IsEmpty())
            text.AppendText(u"\r\n");
        text.Append(line);
    };
    if (!skipped.empty()) {
        CStrW names;
        for (const std::string& entry : skipped) {
            if (!names.IsEmpty())
                names.AppendText(u", ");
            names.Append(CStrW(entry.c_str()));
        }
        add(FormatTextOf(Text(u"MSG_UNZIP_SKIPPED",
                              u"Arhiivist %s jäid lahti pakkimata viited ja muud erifailid: %s")
                             .View(),
                         archive, names));
    }
    for (int i = 0; i < layers.GetCount(); ++i) {
        const CStrW damaged = DamagedWorkLayerText(CStrW(layers.GetAt(i)));
        if (!damaged.IsEmpty())
            add(damaged);
    }
    if (!text.IsEmpty())
        MessageWarning(owner, &TheAppLog(), Text(u"WN_WARNING", u"Hoiatus"), u"%s", text);
}

}  // namespace

WorkFileChooser SetWorkFileChooser(WorkFileChooser chooser)
{
    WorkFileChooser previous = std::move(Chooser());
    Chooser() = std::move(chooser);
    return previous;
}

bool CDialogMap::HasMap() const
{
    return GetMapControl() != nullptr;
}

CStrW CDialogMap::AskMapImagePath()
{
    return ChooseFile(this, {true, u"jpgw", u"Kaart.jpgw", u"Raster Files (*.jpgw)"});
}

std::vector<std::string> CDialogMap::MapImageFiles(const CStrW& path)
{
    const FileParts parts = SplitFilePath(path);
    CStrW image = parts.folder;
    image.Append(parts.base).AppendText(u".jpg");
    std::vector<std::string> files{image.Utf8()};
    for (const char16_t* registration : {u".tab", u".jpgw"})
        if (parts.extension.EqualsNoCase(CStrW(registration))) {
            CStrW file = parts.folder;
            files.push_back(file.Append(parts.base).AppendText(registration).Utf8());
        }
    return files;
}

bool CDialogMap::RefuseMapImage(const CStrW& path)
{
    MapControl* control = GetMapControl();
    return RefuseWriteAndTell(GetSafeHwnd(), control ? control->GetLayers() : nullptr,
                              MapImageFiles(path), true);
}

bool CDialogMap::SaveMapImage(const CStrW& path)
{
    if (!path.IsEmpty() && RefuseMapImage(path))
        return false;
    FileReplacementError failure;
    if (WriteMapImage(path, &failure))
        return true;
    if (!failure.file.empty())
        MessageError(
            nullptr, &TheAppLog(), CStrW(ErrorTitle().c_str()), u"%s\r\n%s",
            FormatTextOf(
                UiText(u"ERR_SAVE_MAP_IMAGE", u"Kaardipildi %s salvestamine ei õnnestunud").View(),
                CStrW(failure.file.c_str())),
            MapImageFailureReason(failure));
    return false;
}

CStrW CDialogMap::MapImageFailureReason(const FileReplacementError& failure)
{
    if (failure.code != 0)
        return ReplacementReasonText(failure);
    return UiText(u"ERR_MAP_SAVE_LOG", u"põhjus on kirjas kaardi logis");
}

bool CDialogMap::WriteMapImage(const CStrW& path, FileReplacementError* failure)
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
        registration.Empty();  // the image alone
    }
    // The image and its registration file are both written under temporary names first and
    // then renamed into place, so the old pair stays until the new one is complete.
    FileReplacement files;
    const std::string imageTemp = files.AddWritten(image.Utf8(), {}, failure);
    bool written = !imageTemp.empty();
    if (written && control->ExportMap(imageTemp.c_str(), width, height, 96, 96, 0) != 1) {
        // The writer's reason comes back in errno; without one the folder is asked for it.
        const int code = errno;
        written = false;
        *failure = code != 0 ? FileReplacementError{image.Utf8(), code, "write", imageTemp}
                             : files.ProbeFolder(image.Utf8());
    }
    written =
        written &&
        (registration.IsEmpty() || files.AddContents(registration.Utf8(), text.Utf8(), failure)) &&
        files.Commit(failure);
    if (!written) {
        files.Abandon();
        WriteAppLog(&TheAppLog(), 0, u"Map image %s: %s", CStrW(failure->file.c_str()),
                    CStrW(failure->Detail().c_str()));
    }
    return written && !registration.IsEmpty();
}

namespace {

// Why a step of a work order failed in its private folder, in the temporary folder: a full one
// (no room, the disk quota) is told as that folder, full; any other reason as given.
CStrW WorkFolderReason(int code, const CStrW& reason)
{
    if (code != ENOSPC && code != EDQUOT)
        return reason;
    return FormatTextOf(
        UiText(u"ERR_TEMP_FOLDER_FULL", u"ajutiste failide kaust %s on täis").View(),
        CStrW(QDir::tempPath().toStdU16String()));
}

}  // namespace

// Adds copies of the selected objects to the temporary layer WORK_ORDER_TEMP_LAYER, numbered "1",
// "2", ... in the "ID" field, and exports it as the shapefile; the layer is removed again. False
// when the export failed, with its reason in *reason (ExportFailureReason: a shapefile holds one
// kind of objects only, ..., WorkFolderReason: the temporary folder is full); true also when no
// temporary layer could be made (no shapefile then). A layer's AddFeature gives the record it is
// handed that layer's new id: the selection's own records would then name other objects of their
// own layer.
static bool ExportSelection(MapControl* control, const CStrW& shapefile, CStrW* reason)
{
    CGisLayers* layers = control->GetLayers();
    const int index = layers ? layers->AddTempLayer(WORK_ORDER_TEMP_LAYER, 1, nullptr) : -1;
    CGisLayer* layer = index >= 0 ? layers->GetLayer(index) : nullptr;
    if (!layer)
        return true;
    AddTextField(layer, "ID");
    layer->SetEditable(1);
    FieldList* fields = layer->NewFieldList();
    CGisSelection* selection = control->GetSelection();
    CGeoTools* tools = control->GetGeometryTools();
    const int count = selection && tools ? selection->GetSelCount() : 0;
    for (int i = 0; i < count; ++i) {
        if (fields)
            fields->SetValue("ID", std::to_string(i + 1).c_str());
        if (CFeature* copy = tools->Clone(selection->GetSelFeature(i))) {
            layer->AddFeature(copy, fields, nullptr);
            tools->FreeObject(copy);
        }
    }
    const bool exported = layer->ExportLayer(shapefile.Utf8().c_str()) != 0;
    if (!exported) {
        const ExportFailure failure = ExportFailureOf(layer, shapefile.Utf8());
        *reason = WorkFolderReason(failure.code, failure.reason);
    }
    layers->RemoveLayer(index);
    return exported;
}

namespace {

// The selection's layer and its objects by their ids in that layer, as a work order found them.
struct HeldSelection {
    explicit HeldSelection(CGisSelection* selection)
    {
        layer = selection ? selection->GetSelLayer() : nullptr;
        for (int i = 0; layer && i < selection->GetSelCount(); ++i)
            if (const CFeature* f = selection->GetSelFeature(i))
                ids.push_back(f->id);
    }
    CGisLayer* layer = nullptr;
    std::vector<int> ids;
};

}  // namespace

void CDialogMap::MakeWorkOrder()
{
    MapControl* control = GetMapControl();
    if (!control)
        return;
    const CStrW archive = ChooseFile(this, {true, u"zip", u"Kaart.zip", u"Zip Files (*.zip)"});
    if (archive.IsEmpty())
        return;
    // The archive is never written over a file of an open layer or onto what is no regular file.
    if (RefuseWriteAndTell(GetSafeHwnd(), control->GetLayers(), {archive.Utf8()}, true))
        return;
    // The members are made in a folder of the program's own and packed from there, so no file
    // beside the archive is ever written over or deleted; the folder goes once the order is made
    // or has failed, before it is told (or, after a kill, at the next work order). Only the
    // archive the operator chose is written in the chosen folder.
    std::string error;
    const std::string scratch = MakeWorkOrderFolder(QDir::tempPath().toStdString(), &error);
    const int scratchCode = scratch.empty() ? errno : 0;
    std::unique_ptr<const std::string, void (*)(const std::string*)> removeScratch(
        scratch.empty() ? nullptr : &scratch, [](const std::string* folder) {
            std::error_code ec;
            std::filesystem::remove_all(*folder, ec);
        });
    CStrW stem;
    if (!scratch.empty())
        stem = CStrW((scratch + '/').c_str()).Append(WorkArchiveBaseName(archive));
    else
        WriteAppLog(&TheAppLog(), 0, u"Work order folder: %s", CStrW(error.c_str()));
    CStrW shapefile = stem;
    shapefile.AppendText(u".shp");
    CStrW exportFailure;
    std::function<void()> tell;
    bool done = false;
    // What the operator selected, taken before any step of the order touches the selection; an
    // order that fails gets exactly these objects back, so that it can be made again.
    const HeldSelection held(control->GetSelection());
    if (stem.IsEmpty()) {
        // The temporary folder takes no folder of the order's own: that folder, and why.
        tell = [&] {
            MessageError(hwnd, &TheAppLog(), CStrW(u"Viga"),
                         u"Failide pakkimine faili %s ei õnnestunud\r\n%s", archive,
                         WorkFolderReason(scratchCode, CStrW(QDir::tempPath().toStdU16String())
                                                           .AppendText(u": ")
                                                           .Append(SystemReasonText(scratchCode))));
        };
    } else if (!ExportSelection(control, shapefile, &exportFailure)) {
        // The selection stays, so that the order can be made again of objects of one kind.
        tell = [&] {
            MessageError(hwnd, &TheAppLog(), CStrW(u"Viga"),
                         u"Failide pakkimine faili %s ei õnnestunud\r\n%s", archive, exportFailure);
        };
    } else {
        // The selection goes into the order, and the image is made without its marks.
        ClearSelection();
        CStrW worldFile = stem;
        worldFile.AppendText(u".jpgw");
        FileReplacementError failure;
        if (!WriteMapImage(worldFile, &failure)) {
            // The file that failed (the image or its world file) is told where it failed, in
            // the private folder in the temporary folder, with the reason of that folder's disk;
            // the step and the temporary go to the log.
            const CStrW failed = failure.file.empty() ? worldFile : CStrW(failure.file.c_str());
            tell = [&, failed, failure] {
                MessageError(hwnd, &TheAppLog(), CStrW(u"Viga"),
                             u"Kaardifaili %s salvestamine ei õnnestunud\r\n%s", failed,
                             WorkFolderReason(failure.code, MapImageFailureReason(failure)));
            };
        } else {
            // The shapefile's members by the export's own naming rule, then the image's.
            std::vector<std::string> members = ExportedLayerFiles(shapefile.Utf8());
            for (const char16_t* ext : {u".jpg", u".jpgw"}) {
                CStrW member = stem;
                members.push_back(member.AppendText(ext).Utf8());
            }
            FileReplacementError packed;
            done = PackArchive(archive.Utf8(), members, &error, &packed);
            if (!done) {
                WriteAppLog(&TheAppLog(), 0, u"Packing failed: %s", CStrW(error.c_str()));
                tell = [&, packed] {
                    MessageError(hwnd, &TheAppLog(), CStrW(u"Viga"),
                                 u"Failide pakkimine faili %s ei õnnestunud\r\n%s", archive,
                                 MapImageFailureReason(packed));
                };
            }
        }
    }
    removeScratch.reset();
    host->SetLayerEditable(CStrW(USER_DRAW_LAYER));
    if (!done && !held.ids.empty()) {
        if (CGisSelection* selection = control->GetSelection()) {
            selection->ClearSelection();
            for (int id : held.ids)
                selection->SelectId(held.layer, id, 1);
        }
        OnSelectionChanged();
    }
    RedrawAll();
    if (tell)
        tell();
    else if (done)
        MessageInfo(hwnd, &TheAppLog(), CStrW(u"Teade"), u"Kaardi salvestamine õnnestus!");
}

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
        MessageError(hwnd, &TheAppLog(), UiText(u"WN_ERROR", u"Viga"), u"%s : %s", path,
                     UiText(u"ERR_OPEN_FILE", u"Faili ei leitud!"));
        return;
    }
    switch (WorkFileKindOf(path)) {
    case WorkFileKind::Archive:
        OpenWorkArchive(path);
        break;
    case WorkFileKind::Document:
        OpenWithShell(path, hwnd, &TheAppLog());
        break;
    default: {
        OpenWorkLayer(path, true);
        RedrawAll();
        CStrList layers;
        layers.Add(path);
        TellWorkLeftOut(hwnd, path, {}, layers);
        break;
    }
    }
}

void CDialogMap::OpenWorkArchive(const CStrW& archive)
{
    // A new folder of the program's own: what the archive holds never lands beside other files.
    std::string error;
    const CStrW folder = MakeWorkArchiveFolder(archive, &error);
    UnpackResult unpacked;
    if (folder.IsEmpty()) {
        unpacked.error = error;
        unpacked.failure = UnpackFailure::Folder;
    } else {
        WriteAppLog(&TheAppLog(), 3, u"Set temp path: %s", folder);
        WriteAppLog(&TheAppLog(), 3, u"Run command: unpack %s into %s", archive, folder);
        unpacked = UnpackArchive(archive.Utf8(), folder.Utf8());
    }
    for (const std::string& skipped : unpacked.skipped)
        WriteAppLog(&TheAppLog(), 1, u"Skipped archive entry: %s", CStrW(skipped.c_str()));
    if (!unpacked.ok) {
        // The folder was made for this archive alone; what a failed unpacking left goes with it.
        if (!folder.IsEmpty())
            QDir(ToQString(folder)).removeRecursively();
        WriteAppLog(&TheAppLog(), 0, u"Unpacking failed: %s", CStrW(unpacked.error.c_str()));
        MessageError(hwnd, &TheAppLog(), UiText(u"WN_ERROR", u"Viga"), u"%s\r\n%s: %s",
                     UiText(u"ERR_UNZIP", u"Zip faili lahtipakkimine ei õnnestunud"), archive,
                     UnpackFailureText(unpacked));
        return;
    }
    WorkFolderPlan plan;
    PlanWorkFolder(folder, &plan);
    for (int i = plan.layers.GetCount() - 1; i >= 0; --i)
        OpenWorkLayer(CStrW(plan.layers.GetAt(i)), i == plan.layers.GetCount() - 1);
    RedrawAll();
    WriteAppLog(&TheAppLog(), 3, u"Unzip OK");
    TellWorkLeftOut(hwnd, archive, unpacked.skipped, plan.layers);
    OpenWorkDocuments(this, plan.documents);
}
