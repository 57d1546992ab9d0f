// The GPX reader: waypoints, routes and track segments of a ".gpx" file become the features of
// an in-memory OGR layer, which the driver then serves like any memory layer.
#pragma once

#include "GeoRect.h"

class OGRLayer;
struct CPLXMLNode;

class CGpxReader {
public:
    CGpxReader() = default;

    // extent all 0.0, update 0, layer null.
    void Reset();
    // Reads the file into the layer: one point per waypoint, one line per route and per track
    // segment, with the fields "Name", "Description", "Source" and "Comment" (made when the
    // layer has no fields). False when update is not 0, the name or the layer is null, the
    // fields cannot be made, or the file is not XML with a top-level "gpx" element.
    bool LoadGpx(const char* fileName, int update, OGRLayer* target);
    void GetExtent(CGeoRect* out) const { *out = extent; }

    int update = 0;
    OGRLayer* layer = nullptr;
    CGeoRect extent;  // of the accepted points, degrees, extent order; all 0.0 until the first

private:
    bool CreateGpxFields();
    void ReadWaypoint(const CPLXMLNode* wpt);
    void ReadRoute(const CPLXMLNode* rte);
    void ReadTrack(const CPLXMLNode* trk);
    void ExtendExtent(double x, double y);
};
