/*
 * Turns the map's coordinate-system text into an OGRSpatialReference. A few fixed names, EPSG
 * codes, MapInfo CoordSys clauses, WKT and PROJ strings each go to the matching OGR import. Any
 * failure clears srs, so callers get either a full system or an empty one, in traditional GIS axis
 * order.
 */
#include "SpatialRef.h"

#include <strings.h>

#include <cctype>
#include <cstring>
#include <cstdlib>
#include <string>

namespace {

// Case-insensitive prefix test: only strlen(prefix) bytes are compared, so longer text still
// matches.
bool startsNoCase(const std::string& text, const char* prefix)
{
    return strncasecmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

// The national geographic systems: GRS 1980 without datum shift.
bool setEstonianGeog(OGRSpatialReference& srs, const char* name)
{
    // Geographic system on GRS 1980 (the WGS84 semi-major axis, inverse flattening 298.257222101)
    // with a zero shift to WGS84.
    OGRErr err =
        srs.SetGeogCS(name, "Estonia_1997", "GRS 1980", SRS_WGS84_SEMIMAJOR, 298.257222101);
    if (err != OGRERR_NONE)
        return false;
    srs.SetTOWGS84(0, 0, 0);
    return true;
}

}  // namespace

bool ParseSrsText(const char* text, OGRSpatialReference& srs)
{
    // Cleared and set to GIS order before any check, so every false return leaves an empty srs.
    srs.Clear();
    srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    if (!text)
        return false;
    std::string t = text;
    size_t start = t.find_first_not_of(" \t\r\n");
    if (start == std::string::npos)
        return false;
    // Only leading blanks are dropped; trailing blanks stay and take part in the exact name
    // comparisons.
    t = t.substr(start);

    OGRErr err = OGRERR_UNSUPPORTED_SRS;
    if (strcasecmp(t.c_str(), "WGS84") == 0 || strcasecmp(t.c_str(), "WGS72") == 0 ||
        strcasecmp(t.c_str(), "NAD27") == 0 || strcasecmp(t.c_str(), "NAD83") == 0) {
        err = srs.SetWellKnownGeogCS(t.c_str());
    } else if (strcasecmp(t.c_str(), "EST97") == 0 || strcasecmp(t.c_str(), "LEST97") == 0) {
        err = setEstonianGeog(srs, "Est97") ? OGRERR_NONE : OGRERR_FAILURE;
    } else if (strcasecmp(t.c_str(), "EST92") == 0 || strcasecmp(t.c_str(), "LEST92") == 0) {
        err = setEstonianGeog(srs, "Est92") ? OGRERR_NONE : OGRERR_FAILURE;
    } else if (startsNoCase(t, "EPSG:")) {
        // Skips the five characters of "EPSG:". atoi reads the leading digits, so "EPSG:3301abc"
        // imports 3301.
        const char* digits = t.c_str() + 5;
        if (!std::isdigit(static_cast<unsigned char>(*digits)))
            return false;
        err = srs.importFromEPSG(std::atoi(digits));
    } else if (startsNoCase(t, "CoordSys")) {
        err = srs.importFromMICoordSys(t.c_str());
    } else if (startsNoCase(t, "GEOGCS") || startsNoCase(t, "PROJCS") ||
               startsNoCase(t, "GEOGCRS") || startsNoCase(t, "PROJCRS") ||
               startsNoCase(t, "+proj=")) {
        err = srs.SetFromUserInput(t.c_str());
    }
    // err is still OGRERR_UNSUPPORTED_SRS when no form matched.
    if (err != OGRERR_NONE) {
        srs.Clear();
        return false;
    }
    // Set again after the import, so the result is in GIS order whatever the import left.
    srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return true;
}
