// GpsSession: the running GPS of the map dialog, without a window. It owns the position source
// (a receiver on a serial port speaking NMEA, or the desktop's location service), reads it once
// a second, hands every second usable fix to the map (GpsTrack.h) and keeps the track state and
// the track layer GPS_TRACK_LAYER with its file. The GPS panel only shows what it reads.
#pragma once

#include <QTimer>
#include <functional>
#include <string>

#include "platform/wintypes.h"
#include "shell/StrW.h"
#include "workspace/gps/GpsFix.h"
#include "workspace/gps/GpsTrack.h"
#include "workspace/gps/LocationSource.h"
#include "workspace/gps/NmeaParser.h"
#include "workspace/gps/Serial.h"

class CGisLayers;
class CMapHost;
class MapControl;
struct CFeature;

// The session's timer.
constexpr int GPS_TIMER_ID = 1;
constexpr int GPS_TIMER_MS = 1000;

// Where the processed fixes go: the map-control host and the work-area zone of the moment
// (either may be null).
struct GpsMapTarget {
    CMapHost* host = nullptr;
    CFeature* zone = nullptr;
};

// What a start did.
enum class GpsStartResult {
    Started,         // the source runs and the timer ticks
    AlreadyRunning,  // nothing changed
    PortFailed,      // the serial port did not open: the error box, still stopped
    LocationFailed,  // the location service did not start: the error box, still stopped
};

// What the session tells the one view that watches it.
struct GpsSessionView {
    // A start cleared the fix: the view empties its fields.
    std::function<void()> cleared;
    // A tick read the source: the monitor text of what came in; the fix is GetFix().
    std::function<void(const CStrW& monitor)> read;
};

class GpsSession {
public:
    using MapTarget = std::function<GpsMapTarget()>;
    explicit GpsSession(MapTarget target);
    ~GpsSession();
    GpsSession(const GpsSession&) = delete;
    GpsSession& operator=(const GpsSession&) = delete;

    // The window the error boxes belong to.
    void SetBoxOwner(HWND owner) { boxOwner = owner; }
    // The view told of every clear and reading tick (an empty one: none).
    void SetView(GpsSessionView newView) { view = std::move(newView); }
    // Called after every start and every stop of a running session (an empty one: nobody).
    void SetRunningHook(std::function<void()> hook) { runningHook = std::move(hook); }

    // Opens the port of GpsComPort at GpsComBaud (the location service when the port is
    // empty) and starts the timer; the error box when that fails. Nothing while running.
    GpsStartResult Start();
    // Stops the timer and the source; the fix stays what it was.
    void Stop();
    bool IsRunning() const { return running; }
    // The timer: read the source, tell the view, and every second tick that read something
    // hand a usable fix to the map (a tick without a usable fix still writes the segments kept
    // pending). A fix the map takes while the track is not recorded tells the operator so,
    // with the cause (the document's track layer could not be opened, or a segment was refused:
    // the file and the reason), and logs which: one box while the same cause lasts, told again
    // once segments went for a minute without it, or for another cause. A segment that finds
    // the set locked by another process waits (GpsTrack.h) and is told only if it never goes
    // (FinishTrack). A document without a track layer records no track and is told nothing.
    void OnTimer(int id);
    // Forgets the fix, the tick count and the track state (the track starts anew); the segments
    // still pending stay, to be written.
    void Clear();
    // Before the program ends or another document replaces the map: the pending segments are
    // written, waiting for the set's lock at most kFinishWaitMs (a try every 50 ms); those that
    // could not be written are told in one box with their count, the file and why, and
    // dropped. The timer does not tick meanwhile, the box's time included.
    void FinishTrack();
    static constexpr int kFinishWaitMs = 5000;
    // Centre the map on the position at the next processed tick.
    void RequestRecenter() { track.recenter = true; }

    // Replaces the track layer by an empty track with the same place and style: the GPS stops
    // meanwhile and starts again when it ran. A shapefile track's files are replaced by the new
    // ones (written under temporary names, then renamed over them, so they are never missing;
    // the old spatial index goes); any other track keeps its files and gets a shapefile beside
    // them (under a name of its own when a shapefile of the track's name is there); a track
    // layer without a file, or none, becomes "Maps/GPS-Track.shp" in the program folder (at
    // position 1 when there was none). A failed write keeps the old track's files and shows the
    // layer's save error; one between two renames leaves a mixed set, which is mended to the
    // records its files share (the new empty track's none) and told as a mend. Without a map
    // nothing happens and the GPS goes on as it was.
    void DeleteTrack();

    const GpsFix& GetFix() const { return fix; }
    const GpsTrackState& GetTrack() const { return track; }
    int GetTickCounter() const { return tickCount; }
    bool UsesLocationService() const { return useLocation; }
    bool IsTimerActive() const { return timer.isActive(); }
    // What the last processed tick did on the map.
    GpsFixResult GetLastResult() const { return lastResult; }

private:
    GpsStartResult StartSerial(int baud, const CStrW& port);
    GpsStartResult StartLocation();
    // Reads the source into the fix and the monitor text; false when the tick ends here.
    bool ReadSerial(CStrW& monitor);
    bool ReadLocation(CStrW& monitor);
    enum class TrackCause { None, NotOpened, NotWritten };
    // The cause, and in file the track layer's file that it concerns.
    TrackCause TrackNotRecordedCause(MapControl* control, std::string* file) const;
    void CheckTrackRecorded(CMapHost* host);
    // Writes the pending segments outside a processed fix, drawing once when any went.
    void WriteKeptSegments(CMapHost* host);
    // FinishTrack's wait and box, with the timer stopped.
    void FinishPending(CMapHost* host, MapControl* control);
    // What the last notice told: its cause, the file and reason code, and when the cause was
    // last seen (forgotten a minute after that, once segments go again).
    struct ToldCause {
        TrackCause cause = TrackCause::None;
        std::string file;
        int code = 0;
        qint64 lastSeenMs = 0;
    };

    MapTarget target;
    HWND boxOwner = nullptr;
    GpsSessionView view;
    std::function<void()> runningHook;
    GpsFix fix{};
    CSerial serial;
    CNmeaParser parser;
    CNmeaLineBuffer lines;
    CLocationSource location;
    int tickCount = 0;
    GpsTrackState track;
    bool useLocation = false;
    bool running = false;
    ToldCause told;  // of the last track notice
    QTimer timer;
    GpsFixResult lastResult = GpsFixResult::Ignored;
};

// The track layer of a newly opened map document, before anything opens it: the temporaries
// that dead processes left beside its files are swept; a shapefile set whose .shp, .shx and .dbf
// disagree is mended to the records they share and the operator told so once (owner: the box's
// window), or, when it cannot be mended, the layer is taken out of the map and the log says
// why; the track is then drawn above the others.
void SetUpTrackLayer(CGisLayers* layers, HWND owner = nullptr);
