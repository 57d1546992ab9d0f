/*
 * Turns GPS fixes into map updates. Each accepted fix replaces the single point of the location
 * layer, and steps between the last recorded position and the new one are queued in GpsTrackState
 * and written as segments to the track layer. UpdateGpsMap does the work for one fix,
 * ProcessGpsFix adds the redraw, and WritePendingSegments drains the queue. It keeps segments
 * while another process holds the track file's lock and drops them when the track layer or its
 * file changes. GpsTrackState carries the last recorded position, the map-coordinate position, the
 * queue and its file, and the held, failure and recenter flags between calls.
 */
#include "workspace/gps/GpsTrack.h"

#include <cmath>

#include "Feature.h"
#include "FieldList.h"
#include "GeoTools.h"
#include "GisLayer.h"
#include "GisLayers.h"
#include "MapControl.h"
#include "shell/AppData.h"
#include "shell/AppLog.h"
#include "shell/FileRoutines.h"
#include "shell/WorkCounters.h"
#include "support/FileReplacement.h"
#include "workspace/gps/Coords.h"
#include "workspace/map/MapHost.h"
#include "workspace/map/Sound.h"
#include "workspace/map/LayerNames.h"

namespace {

// Replaces the point of the location layer by the new one (WGS84, stored in the layer's own
// system); answers the stored feature, or null when the layer took none.
CFeature* ReplaceLocationPoint(CGisLayer* location, CFeature* point)
{
    // Deleting only the first feature keeps the layer at one point, as long as it held at most one
    // before.
    if (CFeature* old = location->GetFirstFeature())
        location->DeleteFeature(old);
    if (!location->AddFeature(point, nullptr, "EPSG:4326"))
        return nullptr;
    // The answer is the feature the layer now holds, not the caller's point, which UpdateGpsMap
    // frees afterwards.
    return location->GetFirstFeature();
}

// What became of a segment handed to the track layer.
enum class SegmentWrite { Written, Held, Refused };

// Adds the segment to the track layer, with the time stamp as its "ID", through the track as the
// edit layer; the edit layer is restored afterwards. Held when another process holds the set's
// lock (nothing written); Refused when the layer did not take it (*refusal: the file and reason
// its writer noted, if any).
SegmentWrite AddTrackSegment(CMapHost* host, MapControl* control, CGisLayer* track,
                             const PendingSegment& pending, WriteFailure* refusal)
{
    CGeoTools* tools = control->GetGeometryTools();
    CFeature* segment =
        tools ? tools->CreateSegment(pending.fromLon, pending.fromLat, pending.toLon, pending.toLat)
              : nullptr;
    // Without geometry tools or a created segment nothing is attempted, and the refusal is left
    // empty.
    if (!segment) {
        *refusal = WriteFailure();
        return SegmentWrite::Refused;
    }
    FieldList* fields = track->NewFieldList();
    if (fields)
        fields->SetValue("ID", pending.stamp.c_str());
    CGisLayer* edit = control->GetEditLayer();
    const CStrW editName = edit ? CStrW(edit->GetLayerName()) : CStrW();
    // The track is made the edit layer for the write; the name of the former edit layer was taken
    // first so it can be put back afterwards.
    host->SetLayerEditable(CStrW(GPS_TRACK_LAYER));
    // Clearing first makes TakeWriteFailure report only what this AddFeature noted, not a failure
    // from an earlier write.
    ClearWriteFailure();
    const bool added = track->AddFeature(segment, fields, "EPSG:4326");
    *refusal = TakeWriteFailure();
    tools->FreeObject(segment);
    // With no former edit layer, the track is simply made non-editable again.
    if (editName.IsEmpty())
        track->SetEditable(0);
    else
        host->SetLayerEditable(editName);
    track->Refresh();
    if (added)
        return SegmentWrite::Written;
    // A lock held elsewhere is the only failure kept for retry; every other failed write counts as
    // refused.
    return refusal->code == FileReplacementError::kLocked ? SegmentWrite::Held
                                                          : SegmentWrite::Refused;
}

// The file of the map's track layer; empty when there is none.
std::string TrackFileOf(CGisLayers* layers)
{
    CGisLayer* track = layers ? layers->GetLayerByName(GPS_TRACK_LAYER) : nullptr;
    const char* name = track ? track->GetFileName() : nullptr;
    return name ? name : "";
}

void Redraw(MapControl* control)
{
    // The wait cursor shows while drawing, which UpdateGpsMap switched off, is switched on and the
    // map redrawn.
    CWaitCursor wait;
    control->EnableDrawing(1);
    control->Redraw();
}

}  // namespace

void WritePendingSegments(CMapHost* host, GpsTrackState& state)
{
    MapControl* control = host ? host->GetMapControl() : nullptr;
    CGisLayers* layers = control ? control->GetLayers() : nullptr;
    CGisLayer* track = layers ? layers->GetLayerByName(GPS_TRACK_LAYER) : nullptr;
    const std::string file = TrackFileOf(layers);
    // Segments queued for one file are never written into another: if the track layer's file
    // changed, or the layer went, since queueing, they are logged and dropped.
    if (!state.pending.empty() && state.pendingFile != file) {
        WriteAppLog(&TheAppLog(), 0,
                    u"GPS track %s: %d segments not written: the map's track layer is another now",
                    CStrW(state.pendingFile.c_str()), int(state.pending.size()));
        state.pending.clear();
    }
    if (!track) {
        // No track layer records nothing, as the document says.
        state.trackFailed = !state.pending.empty();
        state.refusal = WriteFailure();
        state.pending.clear();
        return;
    }
    // Segments go in queue order and a refused one is still removed, so trackFailed tells whether
    // the last attempted segment was refused, while refusal keeps the latest refusal.
    while (!state.pending.empty()) {
        WriteFailure refusal;
        const SegmentWrite written =
            AddTrackSegment(host, control, track, state.pending.front(), &refusal);
        // On a held lock the front segment and all after it stay queued for the next call; the log
        // line is written only at the start of a held spell.
        if (written == SegmentWrite::Held) {
            if (!state.held)
                WriteAppLog(&TheAppLog(), 0,
                            u"GPS track %s: another process holds its lock: %d segments wait",
                            CStrW(file.c_str()), int(state.pending.size()));
            state.held = true;
            return;
        }
        state.pending.pop_front();
        state.trackFailed = written == SegmentWrite::Refused;
        if (state.trackFailed)
            state.refusal = refusal;
    }
    // Reached only with an empty queue, so a held spell ends here with one log line.
    if (state.held)
        WriteAppLog(&TheAppLog(), 0, u"GPS track %s: its lock is free: the waiting segments went",
                    CStrW(file.c_str()));
    state.held = false;
}

bool IsInWorkZone(CGeoTools* tools, CFeature* zone, CFeature* position)
{
    // True only when all three exist and the relation test answers exactly 1.
    return tools && zone && position && tools->Relate(zone, position, RELATE_INTERSECTS) == 1;
}

bool OutsideMiddleHalf(const double extent[4], double cx, double cy, double x, double y)
{
    // Quarter extents make a box half the view's width and height around the centre. Example:
    // extent {0, 100, 200, 0} and centre (100, 50) give mx 50 and my 25, so a point at (160, 50)
    // is past 150 and lies outside.
    const double mx = std::fabs(extent[2] - extent[0]) * 0.25;
    const double my = std::fabs(extent[1] - extent[3]) * 0.25;
    return x < cx - mx || x > cx + mx || y < cy - my || y > cy + my;
}

void CenterOnGpsPosition(CMapHost* host, const GpsTrackState& state)
{
    MapControl* control = host ? host->GetMapControl() : nullptr;
    // A zero coordinate means no position has been stored yet, so the view is left alone;
    // otherwise the zoom keeps the current extent width.
    if (!control || state.x == 0 || state.y == 0)
        return;
    control->SetView(control->GetExtentWidth(), state.x, state.y);
}

GpsFixResult ProcessGpsFix(CMapHost* host, const GpsFix& fix, CFeature* zone, GpsTrackState& state)
{
    const GpsFixResult result = UpdateGpsMap(host, fix, zone, state);
    // Only Moved leaves drawing disabled, so only then is it switched back on here with a redraw.
    if (result == GpsFixResult::Moved)
        Redraw(host->GetMapControl());
    return result;
}

GpsFixResult UpdateGpsMap(CMapHost* host, const GpsFix& fix, CFeature* zone, GpsTrackState& state)
{
    MapControl* control = host ? host->GetMapControl() : nullptr;
    // Invalid fixes and those with latitude under 35 or longitude under 5 are ignored before
    // drawing is touched.
    if (!fix.valid || !control || fix.latitude < 35 || fix.longitude < 5)
        return GpsFixResult::Ignored;
    // Drawing stays off through the updates below; the early returns switch it back on themselves,
    // and ProcessGpsFix does so after Moved.
    control->EnableDrawing(0);
    CGisLayers* layers = control->GetLayers();
    CGisLayer* location = layers ? layers->GetLayerByName(GPS_LOCATION_LAYER) : nullptr;
    if (!location) {
        control->EnableDrawing(1);
        return GpsFixResult::NoLocationLayer;
    }
    CGeoTools* tools = control->GetGeometryTools();
    CFeature* point = tools ? tools->CreatePoint(fix.longitude, fix.latitude) : nullptr;
    if (!point)
        return GpsFixResult::Moved;
    CFeature* stored = ReplaceLocationPoint(location, point);
    // The zone is tested against the stored feature, so a point the layer did not take never
    // sounds.
    if (IsInWorkZone(tools, zone, stored))
        PlayProgramSound(CStrW(SOUND_DING));
    tools->FreeObject(point);
    if (stored && stored->points && stored->pointCount > 0) {
        state.x = stored->points[0].x;
        state.y = stored->points[0].y;
    }

    // A zero last latitude or longitude means nothing is recorded yet; the first fix only sets the
    // starting position and draws no segment.
    if (state.lastLat == 0 || state.lastLon == 0) {
        state.lastLat = fix.latitude;
        state.lastLon = fix.longitude;
        control->EnableDrawing(1);
        return GpsFixResult::Seeded;
    }
    CAppData& settings = TheAppData();
    const double d = GeodesicDistance(state.lastLat, state.lastLon, fix.latitude, fix.longitude);
    // Moves shorter than gpsSamm leave the last position unchanged, so small steps add up until
    // the straight distance from it reaches gpsSamm. Example: with gpsSamm 10, fixes 4 m apart
    // along a line record a segment at the third fix, 12 m from the start.
    if (d >= settings.gpsSamm) {
        // A step longer than GPS_MAX_TRACK_STEP restarts the track from the new fix, with no
        // segment and no added distance.
        if (d > GPS_MAX_TRACK_STEP) {
            // The position stays the stored point, in the map's own coordinates.
            state.lastLat = fix.latitude;
            state.lastLon = fix.longitude;
            control->EnableDrawing(1);
            return GpsFixResult::Jumped;
        }
        // The file is taken with the first queued segment, so the whole queue is tied to the file
        // that was current then.
        if (state.pending.empty())
            state.pendingFile = TrackFileOf(layers);
        state.pending.push_back(
            {state.lastLon, state.lastLat, fix.longitude, fix.latitude, GetTimeStamp().Utf8()});
        state.lastLat = fix.latitude;
        state.lastLon = fix.longitude;
        settings.trackDist = AddToWorkCounter(settings.trackDist, RoundValue(d));
    }
    // Called on every fix while anything is queued, not only after a new segment, so segments held
    // back by a lock are retried.
    if (!state.pending.empty())
        WritePendingSegments(host, state);

    if (settings.gpsAutocenter) {
        const CGeoRect view = control->GetViewExtent();
        const double extent[4] = {view[0], view[1], view[2], view[3]};
        const CGeoPoint centre = control->GetCenter();
        if (OutsideMiddleHalf(extent, centre.x, centre.y, state.x, state.y))
            state.recenter = true;
    }
    // A request already set in state is honoured too, even with autocentring off.
    if (state.recenter) {
        state.recenter = false;
        CenterOnGpsPosition(host, state);
    }
    return GpsFixResult::Moved;
}
