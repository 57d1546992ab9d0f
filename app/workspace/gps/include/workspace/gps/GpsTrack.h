// The map work of the GPS: one processed fix moves the current position on the layer
// GPS_LOCATION_LAYER, rings inside the work-area zone, extends the track layer GPS_TRACK_LAYER and
// keeps the map centred on the position.
#pragma once

#include <deque>
#include <string>

#include "platform/writefailure.h"
#include "workspace/gps/GpsFix.h"

class CMapHost;
class CGeoTools;
struct CFeature;

// A segment of the track not written yet: its ends, degrees, and its time stamp ("ID").
struct PendingSegment {
    double fromLon = 0, fromLat = 0, toLon = 0, toLat = 0;
    std::string stamp;
};

// Where the track stands between two fixes.
struct GpsTrackState {
    double x = 0, y = 0;              // the position in map coordinates (0, 0: none yet)
    double lastLat = 0, lastLon = 0;  // the last track point, degrees (0: none yet)
    bool recenter = false;            // centre the map on the position at the next fix
    // The last segment could not be added to the track layer and is lost: refusal holds the
    // file and the reason its writer noted (none noted: an empty file).
    bool trackFailed = false;
    WriteFailure refusal;
    // The segments that found the track's set locked by another process (another instance
    // appending to the same track), in order, with the track file they belong to: each fix
    // writes them first, each tried once, and a new segment waits behind them. The UI thread
    // never waits for the lock. held: the last try found it held.
    std::deque<PendingSegment> pending;
    std::string pendingFile;
    bool held = false;
};

// What one fix did.
enum class GpsFixResult {
    Ignored,          // not valid, south of 35° or west of 5°, or no map
    NoLocationLayer,  // the map has no layer GPS_LOCATION_LAYER
    Seeded,           // the first fix: the track starts here, no redraw
    Jumped,           // more than 110 m from the last track point: the track starts again here
    Moved,            // the position moved (a segment added when the step was long enough)
};

// The longest step the track joins with a segment, metres.
constexpr double GPS_MAX_TRACK_STEP = 110.0;

// True when the position (a point in map coordinates) lies in the zone.
bool IsInWorkZone(CGeoTools* tools, CFeature* zone, CFeature* position);

// The map part of a processed GPS tick with the fix: the point of GPS_LOCATION_LAYER, the zone test
// against zone (null: no work area) with the alarm sound, the track segment of at least gpsSamm
// and at most 110 m with its time stamp (written after the pending ones; kept pending while the
// set's lock is held, state.trackFailed when the track layer refused it), the distance counter
// trackDist, the autocentre and a pending recentre; then one redraw (none for a seed or a jump).
GpsFixResult ProcessGpsFix(CMapHost* host, const GpsFix& fix, CFeature* zone, GpsTrackState& state);
// The same without the final redraw: drawing stays off when the answer is Moved (the caller
// switches it on and redraws).
GpsFixResult UpdateGpsMap(CMapHost* host, const GpsFix& fix, CFeature* zone, GpsTrackState& state);

// Writes the pending segments to the track layer in order, each tried once, until one finds the
// set's lock held by another process (it and those after it stay pending). A segment refused
// otherwise is lost: state.trackFailed and state.refusal tell why. Pending segments of another
// track file than the layer's now (another document opened) are dropped, with a log line.
// Drawing stays as the caller set it.
void WritePendingSegments(CMapHost* host, GpsTrackState& state);

// Centres the view on the position, keeping its width; nothing while the position is (0, 0)
// in either coordinate.
void CenterOnGpsPosition(CMapHost* host, const GpsTrackState& state);

// True when the point lies outside the middle half of the view, given by its extent (left,
// top, right, bottom) and its centre, in either direction; the edge counts as inside.
bool OutsideMiddleHalf(const double extent[4], double cx, double cy, double x, double y);
