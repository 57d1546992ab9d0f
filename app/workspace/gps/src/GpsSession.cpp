#include "workspace/gps/GpsSession.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <strings.h>
#include <vector>

#include "Feature.h"
#include "GeoTools.h"
#include "GisLayer.h"
#include "GisLayers.h"
#include "LayerStyle.h"
#include "MapControl.h"
#include "SourceKinds.h"
#include "VectorSource.h"
#include "platform/writefailure.h"
#include "shell/AppData.h"
#include "shell/AppLog.h"
#include "shell/FileRefusal.h"
#include "shell/FileRoutines.h"
#include "shell/TextTable.h"
#include "support/FileReplacement.h"
#include "support/LayerFileSet.h"
#include "support/ShapefileLock.h"
#include "workspace/gps/TrackFiles.h"
#include "workspace/map/MapHost.h"
#include "workspace/map/LayerNames.h"

namespace {

// A field of the track's table: its name, OGR type code, width and precision.
struct TrackField {
    std::string name;
    int type = 0, width = 0, precision = 0;
};

// Where a new empty track goes: the base path of its shapefile (ending in the dot), its place
// in the layer list, the style of the track it replaces and the fields of its table.
struct TrackPlace {
    std::string file;  // the new track's .shp, as GDAL reads it (ShapefileSetFile)
    int index = 1;
    CLayerStyle style{};
    bool hadLayer = false;
    std::string oldFile;  // of the track layer there was, empty when none or without a file
    std::vector<TrackField> fields;  // of the track layer there was; empty when it had none
};

// The fields of the layer's table as they are.
std::vector<TrackField> FieldsOf(CGisLayer* layer)
{
    std::vector<TrackField> fields;
    char name[FIELD_NAME_BUFFER];
    for (int i = 0; i < layer->GetFieldCount(); ++i) {
        TrackField f;
        name[0] = '\0';
        if (layer->GetFieldInfo(i, name, &f.type, &f.width, &f.precision) && name[0]) {
            f.name = name;
            fields.push_back(f);
        }
    }
    return fields;
}

// The base path of a new shapefile beside a track kept in another format: the track's own
// name, or with "_1", "_2", ... added while a shapefile of that name is there (it is not the
// track's, and is never written over).
std::string FreeShapefileBase(const std::string& stem)
{
    const auto taken = [](const std::string& base) {
        std::error_code ec;
        for (const char* extension : {"shp", "shx", "dbf"})
            if (std::filesystem::exists(ShapefileSetFile(base + "shp", extension), ec))
                return true;
        return false;
    };
    std::string base = stem + ".";
    for (int i = 1; taken(base); ++i)
        base = stem + "_" + std::to_string(i) + ".";
    return base;
}

// The place of the new empty track. A shapefile track is replaced by it; any other track keeps
// its files and gets a shapefile beside them. Without such a layer, or for one without a file,
// the track file is "Maps/GPS-Track.shp" in the program folder (at index 1 when there was no
// layer).
TrackPlace PlaceOfNewTrack(CGisLayers* layers)
{
    TrackPlace place;
    CGisLayer* track = layers->GetLayerByName(GPS_TRACK_LAYER);
    place.hadLayer = track != nullptr;
    std::filesystem::path file =
        track ? std::filesystem::path(track->GetFileName()) : std::filesystem::path();
    if (track) {
        place.index = layers->IndexOfLayer(track);
        place.style = *track->GetStyle();
        place.oldFile = file.string();
        place.fields = FieldsOf(track);
    }
    if (file.empty()) {
        CStrW folder = TheAppData().programFolder;
        place.file = ShapefileSetFile(folder.AppendText(u"Maps/GPS-Track.shp").Utf8(), "shp");
        return place;
    }
    // A shapefile track keeps its names, in the letter case GDAL reads them by; another gets a
    // shapefile named after its file without its own extension, whatever its length.
    if (IsShapefileName(file.string())) {
        place.file = ShapefileSetFile(file.string(), "shp");
        return place;
    }
    file.replace_extension();
    place.file = FreeShapefileBase(file.string()) + "shp";
    return place;
}

// The temporary in-memory layer the empty track is written from, with the fields of the track
// it replaces, as they were (names, types, widths), or the text field "ID" of a new track.
CGisLayer* MakeEmptyTrackLayer(CMapHost* host, CGisLayers* layers, const TrackPlace& place)
{
    if (place.fields.empty()) {
        if (host->CreatePointLayer(CStrW(GPS_TRACK_TEMP_LAYER), place.index) < 0)
            return nullptr;
        return layers->GetLayerByName(GPS_TRACK_TEMP_LAYER);
    }
    const int index = layers->AddTempLayer(GPS_TRACK_TEMP_LAYER, place.index, nullptr);
    CGisLayer* layer = index >= 0 ? layers->GetLayer(index) : nullptr;
    if (!layer)
        return nullptr;
    for (const TrackField& f : place.fields)
        if (!layer->CreateField(f.name.c_str(), f.type, f.width, f.precision)) {
            layers->RemoveLayer(layers->IndexOfLayer(layer));
            return nullptr;
        }
    return layer;
}

// Writes an empty line shapefile through a temporary in-memory layer under temporary names
// beside the place's files; answers the path written, empty when the export failed.
std::string WriteEmptyTrack(CMapHost* host, const TrackPlace& place, FileReplacement* files,
                            FileReplacementError* failure)
{
    MapControl* control = host->GetMapControl();
    CGisLayers* layers = control->GetLayers();
    CGeoTools* tools = control->GetGeometryTools();
    CGisLayer* temporary = layers && tools ? MakeEmptyTrackLayer(host, layers, place) : nullptr;
    if (!temporary) {
        WriteAppLog(&TheAppLog(), 0, u"GPS track %s: the empty track's layer could not be made",
                    CStrW(place.file.c_str()));
        return std::string();
    }
    if (CFeature* line = tools->CreateSegment(0, 0, 1, 1)) {
        temporary->AddFeature(line, nullptr, nullptr);
        temporary->DeleteAllFeatures();
        tools->FreeObject(line);
    }
    const CStrW file(place.file.c_str());
    // The companions under the names GDAL reads them by, so that the set replaced is the one
    // the layer reads ("RADA.SHX" beside "RADA.SHP").
    std::string base, ending;
    SplitLayerFileName(place.file, &base, &ending);
    std::vector<std::string> companions;
    for (const char* companion : LayerFileFamilyOf("shp")->companions)
        companions.push_back(ShapefileSetFile(place.file, companion).substr(base.size()));
    std::string temp = files->AddWritten(place.file, companions, failure);
    std::string error = temp.empty() ? failure->Detail() : std::string();
    if (!temp.empty() && temporary->ExportLayer(temp.c_str()) == 0) {
        error = "the empty track could not be exported";
        // The track's file with the reason the export noted, if any; without one its folder is
        // asked why (TrackFailureReason).
        const WriteFailure noted = TakeWriteFailure();
        *failure = FileReplacementError{place.file, noted.code,     "write",
                                        temp,       noted.heldKind, noted.holder};
        temp.clear();
    }
    layers->RemoveLayer(layers->IndexOfLayer(temporary));
    if (temp.empty())
        WriteAppLog(&TheAppLog(), 0, u"GPS track %s: %s", file, CStrW(error.c_str()));
    return temp;
}

// What the look at the track's files before its layer opens them did.
enum class TrackFiles { Whole, Mended, Unmendable };

// Before the track layer opens its shapefile set: the temporaries that dead processes left
// beside it are swept, and a set whose .shp, .shx and .dbf disagree (a kill between the renames
// of a replacement, or between the files of a write) is mended to the records the three share
// (LookAtTrackSet), so that the track is never opened, nor recorded on, mixed; the log tells
// what was found. kept: the records left.
TrackFiles PrepareTrackFiles(const std::string& file, int* kept)
{
    SweepTrackTemporaries(file);
    const TrackLook look = LookAtTrackSet(file);
    const CStrW name(file.c_str());
    if (look.noLock)
        WriteAppLog(&TheAppLog(), 0,
                    u"GPS track %s: the file system gives no lock (flock) of its files: recorded "
                    u"as their only writer",
                    name);
    const CStrW disagreement(look.state.disagreement.c_str());
    switch (look.outcome) {
    case TrackLook::Outcome::Whole:
        return TrackFiles::Whole;
    case TrackLook::Outcome::LeftToWriter:
        WriteAppLog(&TheAppLog(), 0,
                    u"GPS track %s: its files disagree while another process writes them (%s); "
                    u"left to that write",
                    name, disagreement);
        return TrackFiles::Whole;
    case TrackLook::Outcome::Unmendable:
        WriteAppLog(&TheAppLog(), 0, u"GPS track %s: its files disagree (%s)", name, disagreement);
        WriteAppLog(&TheAppLog(), 0, u"GPS track %s not opened: its files could not be mended: %s",
                    name, CStrW(look.error.c_str()));
        return TrackFiles::Unmendable;
    case TrackLook::Outcome::Mended:
        break;
    }
    WriteAppLog(&TheAppLog(), 0, u"GPS track %s: its files disagree (%s)", name, disagreement);
    WriteAppLog(&TheAppLog(), 0, u"GPS track %s mended: the %d records its files share are kept",
                name, look.kept);
    *kept = look.kept;
    return TrackFiles::Mended;
}

// Tells the operator that the track's files were mended and how many segments it kept (one
// segment in the singular).
void TellTrackMended(HWND owner, int kept)
{
    const CStrW text =
        kept == 1 ? GetUITextStr(TheAppData(), CStrW(u"MSG_GPS_TRACK_MENDED_ONE"),
                                 CStrW(u"GPS raja failid olid pärast katkenud salvestamist "
                                       u"omavahel vastuolus ja parandati: rajale jäi %d lõik."))
                  : GetUITextStr(TheAppData(), CStrW(u"MSG_GPS_TRACK_MENDED"),
                                 CStrW(u"GPS raja failid olid pärast katkenud salvestamist "
                                       u"omavahel vastuolus ja parandati: rajale jäi %d lõiku."));
    MessageWarning(owner, &TheAppLog(),
                   GetUITextStr(TheAppData(), CStrW(u"WN_WARNING"), CStrW(u"Hoiatus")), text.View(),
                   kept);
}

// Replaces the track layer by an empty track: the new files are written under temporary
// names and renamed over the old ones (whose spatial index goes), so the track files are
// never missing; the layer is then added as GPS_TRACK_LAYER at the place's index, with the old
// track's style, as an overlay. A failed write leaves the old track and its layer as they
// were; one that stopped between two renames leaves a mixed set, which is mended to the
// records its files share before it is opened (mended and kept tell so). False when the files
// were not replaced or the new layer was not opened; failure then holds the replacement's
// error when it was the replacement that failed.
bool ReplaceTrack(CMapHost* host, CGisLayers* layers, bool* mended, int* kept,
                  FileReplacementError* failure)
{
    const TrackPlace place = PlaceOfNewTrack(layers);
    FileReplacement files;
    // The track's own files, which its layer holds.
    files.AllowHeld(place.file);
    if (!place.oldFile.empty())
        files.AllowHeld(place.oldFile);
    if (WriteEmptyTrack(host, place, &files, failure).empty())
        return false;
    const CStrW file(place.file.c_str());
    // Every index of the old contents goes, in either letter case (GDAL reads only the small
    // one, but a capital one left beside a new track would name shapes it does not hold).
    std::string base, ending;
    SplitLayerFileName(place.file, &base, &ending);
    for (const char* index : LayerFileFamilyOf("shp")->indexes)
        for (const std::string& name : LayerSetNames(place.file))
            if (name.size() == base.size() + std::strlen(index) &&
                strcasecmp(name.c_str() + base.size(), index) == 0)
                files.AddRemoval(name);
    // The old layer lets go of its files before they are replaced, under the set's lock: a
    // track another process is appending to is not replaced under its write.
    if (place.hadLayer)
        layers->RemoveLayerByName(GPS_TRACK_LAYER);
    bool replaced = false;
    {
        const ShapefileLock lock(place.file);
        if (lock.HeldElsewhere())
            *failure =
                FileReplacementError{place.file, FileReplacementError::kLocked, "lock", place.file};
        else
            replaced = files.Commit(failure);
    }
    if (!replaced)
        WriteAppLog(&TheAppLog(), 0, u"GPS track %s: %s", file, CStrW(failure->Detail().c_str()));
    // Each of the track's files is whole either way: a failure before the first rename keeps the
    // old set; one between two renames leaves the files renamed until then new and the rest old.
    const std::string opened = replaced || place.oldFile.empty() ? file.Utf8() : place.oldFile;
    const TrackFiles set = PrepareTrackFiles(opened, kept);
    *mended = set == TrackFiles::Mended;
    const int added = layers->AddLayer(GPS_TRACK_LAYER, opened.c_str(), place.index, nullptr);
    CGisLayer* track = added >= 0 ? layers->GetLayer(added) : nullptr;
    if (!track)
        return false;
    if (place.hadLayer)
        track->SetStyle(&place.style);
    track->SetOverlay(true);
    // A set left mixed that cannot be mended now stays in the document, not recorded on, as
    // at a start (SetUpTrackLayer).
    if (set == TrackFiles::Unmendable) {
        track->LockEdits();
        return false;
    }
    return replaced;
}

// Why the track's files were not replaced, with the file: "<file>: <reason>"; where the system
// gave no reason, what the export's failure shows (ExportFailureReason).
CStrW TrackFailureReason(const FileReplacementError& failure)
{
    const CStrW reason = failure.code != 0 ? ReplacementReasonText(failure)
                                           : ExportFailureReason(nullptr, failure.file);
    if (failure.file.empty())
        return reason;
    CStrW text(failure.file.c_str());
    return text.AppendText(u": ").Append(reason);
}

// The refusal of a write of the track's files at file: one of them is a file of another open
// layer (by a link or a hard link) or no regular file.
WriteRefusal RefusedTrackWrite(CGisLayers* layers, const std::string& file)
{
    if (file.empty())
        return {};
    return RefusedWrite(layers, LayerSetNames(file), GPS_TRACK_LAYER);
}

}  // namespace

void SetUpTrackLayer(CGisLayers* layers, HWND owner)
{
    CGisLayer* track = layers ? layers->GetLayerByName(GPS_TRACK_LAYER) : nullptr;
    if (!track)
        return;
    // A set one of whose files is another layer's or no regular file is neither mended nor
    // recorded on: the layer stays in the document, read only, and the operator is told why.
    if (const WriteRefusal refusal = RefusedTrackWrite(layers, track->GetFileName())) {
        track->LockEdits();
        track->SetOverlay(true);
        MessageWarning(owner, &TheAppLog(),
                       GetUITextStr(TheAppData(), CStrW(u"WN_WARNING"), CStrW(u"Hoiatus")),
                       GetUITextStr(TheAppData(), CStrW(u"MSG_GPS_TRACK_REFUSED"),
                                    CStrW(u"GPS rada ei salvestata: %s"))
                           .View(),
                       WriteRefusalText(refusal, false));
        return;
    }
    int kept = 0;
    const TrackFiles files = PrepareTrackFiles(track->GetFileName(), &kept);
    // A set that cannot be mended now (a folder that cannot be written, a full disk) is neither
    // opened nor recorded on; the layer stays in the document, so the track is mended at a
    // later start when the folder takes the files again. The GPS tells it is not recorded.
    if (files == TrackFiles::Unmendable) {
        track->LockEdits();
        return;
    }
    // A track the document made the edit layer is open already: it opens the mended files.
    if (files == TrackFiles::Mended && track->IsEditable()) {
        track->SetEditable(0);
        track->SetEditable(1);
    }
    track->SetOverlay(true);
    if (files == TrackFiles::Mended)
        TellTrackMended(owner, kept);
}

GpsSession::GpsSession(MapTarget target) : target(std::move(target))
{
    timer.setInterval(GPS_TIMER_MS);
    QObject::connect(&timer, &QTimer::timeout, &timer, [this] { OnTimer(GPS_TIMER_ID); });
}

GpsSession::~GpsSession()
{
    Stop();
}

void GpsSession::Clear()
{
    std::memset(&fix, 0, sizeof fix);
    GpsTrackState fresh;
    fresh.pending = std::move(track.pending);
    fresh.pendingFile = std::move(track.pendingFile);
    fresh.held = track.held;
    track = std::move(fresh);
    tickCount = 0;
}

GpsStartResult GpsSession::Start()
{
    const CAppData& settings = TheAppData();
    if (running)
        return GpsStartResult::AlreadyRunning;
    Clear();
    if (view.cleared)
        view.cleared();
    int baud = settings.GpsComBaud.ToInt();
    if (baud == 0)
        baud = 4800;
    CStrW port = settings.GpsComPort;
    port.Trim();
    const GpsStartResult result = port.IsEmpty() ? StartLocation() : StartSerial(baud, port);
    if (result == GpsStartResult::Started) {
        timer.start();
        running = true;
        if (runningHook)
            runningHook();
    }
    return result;
}

GpsStartResult GpsSession::StartSerial(int baud, const CStrW& port)
{
    useLocation = false;
    if (serial.Open(port, 0, 0, true) != SERIAL_OK) {
        MessageError(boxOwner, &TheAppLog(), CStrW(ErrorTitle().c_str()),
                     GetUITextStr(TheAppData(), CStrW(u"ERR_GPS_COM_PORT"),
                                  CStrW(u"COM pordi avamine ei õnnestunud! Kontrolli, kas GPS on "
                                        u"arvutiga ühendatud või GPS seaded on õiged!"))
                         .View());
        return GpsStartResult::PortFailed;
    }
    serial.Setup(baud, 8, NOPARITY, ONESTOPBIT);
    serial.SetupReadTimeouts(0);
    parser.Clear();
    lines.Clear();
    return GpsStartResult::Started;
}

GpsStartResult GpsSession::StartLocation()
{
    useLocation = true;
    if (location.Start())
        return GpsStartResult::Started;
    const auto events = location.GetEvents();
    const CStrW status = events ? events->GetStatus() : location.GetStatus();
    MessageError(boxOwner, &TheAppLog(), CStrW(ErrorTitle().c_str()), status.View());
    return GpsStartResult::LocationFailed;
}

void GpsSession::Stop()
{
    timer.stop();
    parser.Clear();
    lines.Clear();
    const bool wasRunning = running;
    running = false;
    if (useLocation)
        location.Stop();
    else if (serial.IsOpen())
        serial.Close();
    if (wasRunning && runningHook)
        runningHook();
}

bool GpsSession::ReadSerial(CStrW& monitor)
{
    if (!serial.IsOpen())
        return false;
    // A tick takes in all the receiver has sent since the last one (the port's reads return at
    // once): read 1020 bytes a tick, a receiver sending more, or ticks coming late on a busy
    // machine, would queue sentences up in the port and the position would fall ever further
    // behind. A port that never runs dry is read in at most 64 parts a tick.
    constexpr DWORD kPart = 1020;
    constexpr int kMostParts = 64;
    std::string input;
    char buffer[1024] = {};
    DWORD read = 0;
    for (int part = 0; part < kMostParts; ++part) {
        if (serial.Read(buffer, kPart, &read) != SERIAL_OK || read == 0)
            break;
        input.append(buffer, read);
        if (read < kPart)
            break;
    }
    if (input.empty())
        return false;
    // The monitor shows the latest part of what came in.
    const size_t shown = std::min<size_t>(input.size(), kPart);
    monitor = CStrW(Utf8ToUtf16(std::string_view(input).substr(input.size() - shown)));
    // Only whole sentences are parsed; a sentence cut by the read waits for its end.
    CStrW sentences = lines.Take(input.data(), input.size());
    if (!sentences.IsEmpty()) {
        parser.Parse(std::move(sentences));
        fix = parser.fix;
    }
    return true;
}

bool GpsSession::ReadLocation(CStrW& monitor)
{
    if (!location.IsActive())
        return false;
    std::memset(&fix, 0, sizeof fix);
    if (const auto events = location.GetEvents()) {
        fix = events->GetFix();
        monitor = events->GetStatus();
    } else {
        monitor = location.GetStatus();
    }
    return true;
}

void GpsSession::OnTimer(int id)
{
    if (id != GPS_TIMER_ID)
        return;
    CStrW monitor;
    if (!(useLocation ? ReadLocation(monitor) : ReadSerial(monitor)))
        return;
    if (view.read)
        view.read(monitor);
    if (++tickCount < 2)
        return;
    tickCount = 0;
    const GpsMapTarget map = target();
    lastResult = ProcessGpsFix(map.host, fix, map.zone, track);
    if (lastResult == GpsFixResult::Ignored)
        WriteKeptSegments(map.host);
    else
        CheckTrackRecorded(map.host);
    static const char16_t* const kResults[] = {u"ignored", u"no location layer", u"seeded",
                                               u"jumped", u"moved"};
    WriteAppLog(&TheAppLog(), 3, u"GPS fix %s: %.2f %.2f", kResults[static_cast<int>(lastResult)],
                track.x, track.y);
}

// The file of the document's track layer when the map left the layer out because its file did
// not open: the unopened table whose layer would have been named GPS_TRACK_LAYER, whatever its
// file is named; empty when there is none.
static std::string UnopenedTrackFile(MapControl* control)
{
    for (int i = 0;; ++i) {
        const char* file = control->GetUnopenedLayerFile(i);
        const char* name = control->GetUnopenedLayerName(i);
        if (!file || !name)
            return std::string();
        if (*file && CStrW(name).EqualsNoCase(CStrW(GPS_TRACK_LAYER)))
            return file;
    }
}

// Why the track is not recorded: the document's track layer could not be opened (the map left
// it out, or holds it without its file open), or the layer is open and a segment could not be
// written (a full disk). A document without a track layer records no track, and that is no
// fault.
GpsSession::TrackCause GpsSession::TrackNotRecordedCause(MapControl* control,
                                                         std::string* file) const
{
    CGisLayer* layer = control->GetLayers()->GetLayerByName(GPS_TRACK_LAYER);
    if (!layer) {
        *file = UnopenedTrackFile(control);
        return file->empty() ? TrackCause::None : TrackCause::NotOpened;
    }
    if (!track.trackFailed)
        return TrackCause::None;
    *file = layer->GetFileName() ? layer->GetFileName() : "";
    return layer->GetSourceKind() == SRC_NONE ? TrackCause::NotOpened : TrackCause::NotWritten;
}

namespace {

// "<file>: <reason>" of a refused segment; where its writer noted no file, the track's file and
// that the reason is in the log.
CStrW SegmentRefusalText(const WriteFailure& refusal, const std::string& trackFile)
{
    if (refusal.file.empty())
        return CStrW(trackFile.c_str())
            .AppendText(u": ")
            .Append(GetUITextStr(TheAppData(), CStrW(u"ERR_MAP_SAVE_LOG"),
                                 CStrW(u"põhjus on kirjas kaardi logis")));
    FileReplacementError failure;
    failure.file = refusal.file;
    failure.code = refusal.code;
    failure.heldKind = refusal.heldKind;
    failure.holder = refusal.holder;
    return CStrW(refusal.file.c_str()).AppendText(u": ").Append(ReplacementReasonText(failure));
}

qint64 NowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// How long a cause told must be gone, with segments going, before it is told again.
constexpr qint64 kCauseForgottenMs = 60 * 1000;

}  // namespace

void GpsSession::CheckTrackRecorded(CMapHost* host)
{
    MapControl* control = host ? host->GetMapControl() : nullptr;
    std::string file;
    const TrackCause cause =
        control && control->GetLayers() ? TrackNotRecordedCause(control, &file) : TrackCause::None;
    const qint64 now = NowMs();
    if (cause == TrackCause::None) {
        // A track lost again is told again once it went a while.
        if (told.cause != TrackCause::None && now - told.lastSeenMs >= kCauseForgottenMs)
            told = ToldCause();
        return;
    }
    const std::string refused =
        cause == TrackCause::NotWritten && !track.refusal.file.empty() ? track.refusal.file : file;
    const int code = cause == TrackCause::NotWritten ? track.refusal.code : 0;
    if (cause == told.cause && refused == told.file && code == told.code) {
        told.lastSeenMs = now;  // told once while it lasts
        return;
    }
    told = ToldCause{cause, refused, code, now};
    const CStrW name(GPS_TRACK_LAYER);
    CStrW text;
    if (cause == TrackCause::NotOpened) {
        WriteAppLog(&TheAppLog(), 0,
                    u"GPS track not recorded: the layer %s could not be opened (file %s)", name,
                    CStrW(file.c_str()));
        text = GetUITextStr(TheAppData(), CStrW(u"MSG_GPS_TRACK_NOT_RECORDED"),
                            CStrW(u"GPS rada ei salvestata: raja kihti ei õnnestunud avada."));
    } else {
        const CStrW why = SegmentRefusalText(track.refusal, file);
        WriteAppLog(&TheAppLog(), 0,
                    u"GPS track not recorded: the layer %s is open but did not take the segment "
                    u"(%s)",
                    name, why);
        text = FormatTextOf(GetUITextStr(TheAppData(), CStrW(u"MSG_GPS_TRACK_NOT_WRITTEN"),
                                         CStrW(u"GPS rada ei salvestata: raja lõiku ei õnnestunud "
                                               u"kirjutada.\r\n%s"))
                                .View(),
                            why);
    }
    // Shown once the tick has ended: Qt fires no timer again while its own call runs, so a box
    // held open from within the tick would stop every fix until the operator answers it.
    QMetaObject::invokeMethod(
        &timer,
        [owner = boxOwner, text] {
            MessageWarning(owner, &TheAppLog(),
                           GetUITextStr(TheAppData(), CStrW(u"WN_WARNING"), CStrW(u"Hoiatus")),
                           u"%s", text);
        },
        Qt::QueuedConnection);
}

void GpsSession::WriteKeptSegments(CMapHost* host)
{
    MapControl* control = host ? host->GetMapControl() : nullptr;
    if (track.pending.empty() || !control)
        return;
    const size_t before = track.pending.size();
    control->EnableDrawing(0);
    WritePendingSegments(host, track);
    control->EnableDrawing(1);
    if (track.pending.size() != before) {
        control->Redraw();
        CheckTrackRecorded(host);
    }
}

void GpsSession::FinishTrack()
{
    CMapHost* host = target().host;
    MapControl* control = host ? host->GetMapControl() : nullptr;
    if (track.pending.empty() || !control)
        return;
    // No fix adds a segment meanwhile, nor while the box is up.
    const bool ticking = timer.isActive();
    timer.stop();
    FinishPending(host, control);
    if (ticking)
        timer.start();
}

void GpsSession::FinishPending(CMapHost* host, MapControl* control)
{
    CWaitCursor wait;
    QElapsedTimer waited;
    waited.start();
    control->EnableDrawing(0);
    for (;;) {
        WritePendingSegments(host, track);
        if (track.pending.empty() || waited.elapsed() >= kFinishWaitMs)
            break;
        QThread::msleep(50);
    }
    control->EnableDrawing(1);
    if (track.pending.empty())
        return;
    const int count = int(track.pending.size());
    const std::string file = track.pendingFile;
    WriteFailure held;
    held.file = file;
    held.code = FileReplacementError::kLocked;
    const CStrW why = SegmentRefusalText(held, file);
    WriteAppLog(&TheAppLog(), 0, u"GPS track: %d segments not written (%s)", count, why);
    track.pending.clear();
    track.held = false;
    const CStrW text = count == 1 ? GetUITextStr(TheAppData(), CStrW(u"MSG_GPS_TRACK_LEFT_ONE"),
                                                 CStrW(u"GPS raja %d lõik jäi kirjutamata: %s"))
                                  : GetUITextStr(TheAppData(), CStrW(u"MSG_GPS_TRACK_LEFT"),
                                                 CStrW(u"GPS raja %d lõiku jäi kirjutamata: %s"));
    MessageWarning(boxOwner, &TheAppLog(),
                   GetUITextStr(TheAppData(), CStrW(u"WN_WARNING"), CStrW(u"Hoiatus")), text.View(),
                   count, why);
}

void GpsSession::DeleteTrack()
{
    CMapHost* host = target().host;
    MapControl* control = host ? host->GetMapControl() : nullptr;
    CGisLayers* layers = control ? control->GetLayers() : nullptr;
    if (!layers)
        return;  // no map: no track to delete, and the GPS goes on as it was
    // The new track's files are refused before anything changes when one of them is another
    // layer's file or no regular file.
    if (const WriteRefusal refusal = RefusedTrackWrite(layers, PlaceOfNewTrack(layers).file)) {
        WarnLayerNotSaved(boxOwner, CStrW(GPS_TRACK_LAYER), WriteRefusalText(refusal, false));
        return;
    }
    CWaitCursor wait;
    const bool wasRunning = running;
    Stop();
    control->EnableDrawing(0);
    CGisLayer* edit = control->GetEditLayer();
    const CStrW editName = edit ? CStrW(edit->GetLayerName()) : CStrW();
    bool mended = false;
    int kept = 0;
    FileReplacementError failure;
    const bool made = ReplaceTrack(host, layers, &mended, &kept, &failure);
    // The segments still waiting for the old track's lock belong to the track deleted.
    if ((made || mended) && !track.pending.empty()) {
        WriteAppLog(&TheAppLog(), 0, u"GPS track deleted: its %d segments not yet written go",
                    int(track.pending.size()));
        track.pending.clear();
        track.held = false;
    }
    if (!editName.IsEmpty())
        host->SetLayerEditable(editName);
    control->EnableDrawing(1);
    control->Redraw();
    // One box: a replacement stopped between its renames is told by what the mend kept.
    if (mended)
        TellTrackMended(boxOwner, kept);
    else if (!made)
        WarnLayerNotSaved(boxOwner, CStrW(GPS_TRACK_LAYER), TrackFailureReason(failure));
    if (wasRunning)
        Start();
}
