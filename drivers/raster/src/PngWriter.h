// The PNG form of a map image, written without GDAL: 8-bit RGB, no filtering, one zlib stream
// made by libdeflate at its fastest level. A drawn map (flat areas, thin lines) compresses
// about as well unfiltered as filtered, and so it is written in a fraction of the time that
// the general-purpose writer takes with its per-row filter search.
#pragma once

#include <cstdint>
#include <string>

// Writes pixels (0xTTRRGGBB, rows bottom-up; TT is not stored) as fileName. On failure the
// partial file is removed, error says why, errno holds the system's reason (0 when there is
// none) and the result is false.
bool WritePngFile(const char* fileName, int width, int height, const uint32_t* pixels,
                  std::string& error);
