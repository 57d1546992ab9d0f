// The fix record of the GPS input, filled by the NMEA parser and the location service sink and
// copied whole by the GPS panel.
#pragma once

#include <cstdint>

struct GpsFix {
    char16_t time[10];   // "hh:mm:ss" (UTC), terminated
    bool valid;          // the fix is usable
    double latitude;     // degrees, WGS84, north positive
    double longitude;    // degrees, WGS84, east positive
    double course;       // degrees
    double speed;        // km/h
    double altitude;     // metres
    int32_t satellites;  // satellites in use (NMEA only)
    int32_t accuracy;    // NMEA: PDOP truncated; location service: error radius in whole metres
    double x;            // grid easting, metres
    double y;            // grid northing, metres
};
