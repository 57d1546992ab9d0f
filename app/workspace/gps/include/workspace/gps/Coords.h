// Conversions between WGS84 and the national grid L-EST97, the WGS84 Mercator, and the
// distance on the ellipsoid. Stateless; any thread.
#pragma once

#include <string_view>

// Converts the pair in place from the system named source to the one named target ("WGS84",
// "WGS-84"; "EST92", "EST97", "L-EST97", "LEST92", "L-EST92"; "MERCWGS"; case and surrounding
// blanks do not matter). True when the names are equal or the pair is supported; false with the
// pair unchanged otherwise. Geographic pairs are longitude, latitude in degrees.
bool ConvertCoords(double& x, double& y, std::string_view source, std::string_view target);

// Longitude, latitude (degrees) -> easting, northing (metres) of L-EST97.
void GeoToLest97(double& x, double& y);
// Easting, northing -> longitude, latitude.
void Lest97ToGeo(double& x, double& y);
// Longitude, latitude -> x, y of the ellipsoidal Mercator on WGS84 (metres).
void GeoToMercator(double& x, double& y);

// Metres along the WGS84 ellipsoid (Vincenty's inverse formula); 0 for coincident points, -1
// when the iteration does not converge (nearly antipodal points). Latitude before longitude.
double GeodesicDistance(double lat1, double lon1, double lat2, double lon2);
