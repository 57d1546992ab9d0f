// The PNG form of a map image, written without GDAL: 8-bit RGB, no filtering, one zlib stream
// made by libdeflate at its fastest level. A drawn map (flat areas, thin lines) compresses
// about as well unfiltered as filtered, and so it is written in a fraction of the time that
// the general-purpose writer takes with its per-row filter search.
#pragma once

#include <cstdint>
#include <string>

// Opens fileName to write a map image into: a new file made there without following a link, or
// an empty regular file of one name that its maker made for the image (a print's); never a file
// with contents, a link, a pipe or device, nor a file the program holds for the user
// (support/WriteTarget.h). The descriptor, or -1 with errno (EEXIST for a file there that is
// not taken).
int OpenImageFile(const char* fileName);

// Writes pixels (0xTTRRGGBB, rows bottom-up; TT is not stored) as fileName. On failure the
// partial file is removed, error says why, errno holds the system's reason (0 when there is
// none) and the result is false.
bool WritePngFile(const char* fileName, int width, int height, const uint32_t* pixels,
                  std::string& error);
