// The web object layer's own reader of well-known text: two-dimensional points, lines and
// polygons (with their multi forms), the vertices with a coordinate equal to 0 dropped.
#pragma once

#include "Feature.h"

namespace ormidal {

// The record of a WKT text, made with NewFeatureRecord (freed with FreeFeatureRecord); null
// when the text gives no geometry: null text, a type other than POINT, MULTIPOINT,
// LINESTRING, MULTILINESTRING, POLYGON and MULTIPOLYGON (any letter case), or a type not
// followed by "(". The record's box is computed from the kept vertices; without any it keeps
// left 2147483647, top -2147483648, right -2147483648, bottom 2147483647.
CFeature* ReadWebObjectWkt(const char* text);

}  // namespace ormidal
