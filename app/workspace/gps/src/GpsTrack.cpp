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
#include "workspace/gps/Coords.h"
#include "workspace/map/MapHost.h"
#include "workspace/map/Sound.h"
#include "workspace/map/LayerNames.h"

namespace {

// Replaces the point of the location layer by the new one (WGS84, stored in the layer's own
// system); answers the stored feature, or null when the layer took none.
CFeature* ReplaceLocationPoint(CGisLayer* location, CFeature* point)
{
    if (CFeature* old = location->GetFirstFeature())
        location->DeleteFeature(old);
    if (!location->AddFeature(point, nullptr, "EPSG:4326"))
        return nullptr;
    return location->GetFirstFeature();
}

// Adds the segment from the last track point to the fix to GPS_TRACK_LAYER, with the time stamp as
// its "ID", through the track as the edit layer; the edit layer is restored afterwards. False
// when the map has no track layer or the layer did not take the segment.
bool AddTrackSegment(CMapHost* host, MapControl* control, const GpsTrackState& state,
                     const GpsFix& fix)
{
    CGisLayers* layers = control->GetLayers();
    CGisLayer* track = layers ? layers->GetLayerByName(GPS_TRACK_LAYER) : nullptr;
    CGeoTools* tools = control->GetGeometryTools();
    if (!track || !tools)
        return false;
    CFeature* segment =
        tools->CreateSegment(state.lastLon, state.lastLat, fix.longitude, fix.latitude);
    if (!segment)
        return false;
    FieldList* fields = track->NewFieldList();
    if (fields)
        fields->SetValue("ID", GetTimeStamp().Utf8().c_str());
    CGisLayer* edit = control->GetEditLayer();
    const CStrW editName = edit ? CStrW(edit->GetLayerName()) : CStrW();
    host->SetLayerEditable(CStrW(GPS_TRACK_LAYER));
    const bool added = track->AddFeature(segment, fields, "EPSG:4326");
    tools->FreeObject(segment);
    if (editName.IsEmpty())
        track->SetEditable(0);
    else
        host->SetLayerEditable(editName);
    track->Refresh();
    return added;
}

void Redraw(MapControl* control)
{
    CWaitCursor wait;
    control->EnableDrawing(1);
    control->Redraw();
}

}  // namespace

bool IsInWorkZone(CGeoTools* tools, CFeature* zone, CFeature* position)
{
    return tools && zone && position && tools->Relate(zone, position, RELATE_INTERSECTS) == 1;
}

bool OutsideMiddleHalf(const double extent[4], double cx, double cy, double x, double y)
{
    const double mx = std::fabs(extent[2] - extent[0]) * 0.25;
    const double my = std::fabs(extent[1] - extent[3]) * 0.25;
    return x < cx - mx || x > cx + mx || y < cy - my || y > cy + my;
}

void CenterOnGpsPosition(CMapHost* host, const GpsTrackState& state)
{
    MapControl* control = host ? host->GetMapControl() : nullptr;
    if (!control || state.x == 0 || state.y == 0)
        return;
    control->SetView(control->GetExtentWidth(), state.x, state.y);
}

GpsFixResult ProcessGpsFix(CMapHost* host, const GpsFix& fix, CFeature* zone, GpsTrackState& state)
{
    const GpsFixResult result = UpdateGpsMap(host, fix, zone, state);
    if (result == GpsFixResult::Moved)
        Redraw(host->GetMapControl());
    return result;
}

GpsFixResult UpdateGpsMap(CMapHost* host, const GpsFix& fix, CFeature* zone, GpsTrackState& state)
{
    MapControl* control = host ? host->GetMapControl() : nullptr;
    if (!fix.valid || !control || fix.latitude < 35 || fix.longitude < 5)
        return GpsFixResult::Ignored;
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
    if (IsInWorkZone(tools, zone, stored))
        PlayProgramSound(CStrW(SOUND_DING));
    tools->FreeObject(point);
    if (stored && stored->points && stored->pointCount > 0) {
        state.x = stored->points[0].x;
        state.y = stored->points[0].y;
    }

    if (state.lastLat == 0 || state.lastLon == 0) {
        state.lastLat = fix.latitude;
        state.lastLon = fix.longitude;
        control->EnableDrawing(1);
        return GpsFixResult::Seeded;
    }
    CAppData& settings = TheAppData();
    const double d = GeodesicDistance(state.lastLat, state.lastLon, fix.latitude, fix.longitude);
    if (d >= settings.gpsSamm) {
        if (d > GPS_MAX_TRACK_STEP) {
            // The position stays the stored point, in the map's own coordinates.
            state.lastLat = fix.latitude;
            state.lastLon = fix.longitude;
            control->EnableDrawing(1);
            return GpsFixResult::Jumped;
        }
        state.trackFailed = !AddTrackSegment(host, control, state, fix);
        state.lastLat = fix.latitude;
        state.lastLon = fix.longitude;
        settings.trackDist = AddToWorkCounter(settings.trackDist, RoundValue(d));
    }

    if (settings.gpsAutocenter) {
        const CGeoRect view = control->GetViewExtent();
        const double extent[4] = {view[0], view[1], view[2], view[3]};
        const CGeoPoint centre = control->GetCenter();
        if (OutsideMiddleHalf(extent, centre.x, centre.y, state.x, state.y))
            state.recenter = true;
    }
    if (state.recenter) {
        state.recenter = false;
        CenterOnGpsPosition(host, state);
    }
    return GpsFixResult::Moved;
}
