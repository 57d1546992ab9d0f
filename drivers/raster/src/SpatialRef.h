// Coordinate systems named by text, as the map gives them to the driver.
#pragma once

#include <ogr_spatialref.h>

// Fills srs from the map's coordinate system text. Understood forms (letter case ignored):
// "WGS84", "WGS72", "NAD27", "NAD83", "EST97", "EST92" (geographic systems), "EPSG:<code>",
// well-known text ("GEOGCS...", "PROJCS...", "PROJCRS...", "GEOGCRS..."), a MapInfo
// "CoordSys" clause, and PROJ strings ("+proj=..."). False for anything else, for null, and
// for a text of a known form whose content is rejected. Axes are in GIS order (x = easting or
// longitude).
bool ParseSrsText(const char* text, OGRSpatialReference& srs);
