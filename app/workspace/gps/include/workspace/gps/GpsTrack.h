// The map work of the GPS: one processed fix moves the current position on the layer
// GPS_LOCATION_LAYER, rings inside the work-area zone, extends the track layer GPS_TRACK_LAYER and
// keeps the map centred on the position.
#pragma once

#include "workspace/gps/GpsFix.h"

class CMapHost;
class CGeoTools;
struct CFeature;

// Where the track stands between two fixes.
struct GpsTrackState {
    double x = 0, y = 0;              // the position in map coordinates (0, 0: none yet)
    double lastLat = 0, lastLon = 0;  // the last track point, degrees (0: none yet)
    bool recenter = false;            // centre the map on the position at the next fix
    bool trackFailed = false;         // the last segment could not be added to the track layer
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
// and at most 110 m with its time stamp (state.trackFailed tells whether the track layer took
// it), the distance counter trackDist, the autocentre and a
// pending recentre; then one redraw (none for a seed or a jump).
GpsFixResult ProcessGpsFix(CMapHost* host, const GpsFix& fix, CFeature* zone, GpsTrackState& state);
// The same without the final redraw: drawing stays off when the answer is Moved (the caller
// switches it on and redraws).
GpsFixResult UpdateGpsMap(CMapHost* host, const GpsFix& fix, CFeature* zone, GpsTrackState& state);

// Centres the view on the position, keeping its width; nothing while the position is (0, 0)
// in either coordinate.
void CenterOnGpsPosition(CMapHost* host, const GpsTrackState& state);

// True when the point lies outside the middle half of the view, given by its extent (left,
// top, right, bottom) and its centre, in either direction; the edge counts as inside.
bool OutsideMiddleHalf(const double extent[4], double cx, double cy, double x, double y);
