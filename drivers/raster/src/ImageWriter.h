// Writing a map image: the drawing engine's pixels (0xTTRRGGBB, TT = transparency, rows
// bottom-up) as a PNG, JPEG or BMP file chosen by the file's extension.
#pragma once

#include <cstdint>

// The GDAL driver for the file's extension (".png", ".jpg", ".jpeg", ".bmp", any letter
// case), null for any other extension.
const char* ImageDriverForFile(const char* fileName);

// Writes the image opaque (the transparency byte is not stored): PNG and BMP as 24-bit RGB,
// the BMP uncompressed without bit-field masks, the PNG by our own writer (PngWriter.h),
// JPEG at quality 90. True when written; a failed write leaves no partial file behind, and
// errno holds the system's reason when the system refused a step of the write (ENOSPC for a
// disk that fills partway through the image), 0 when the failure was none of the system's.
bool WriteMapImage(const char* fileName, int width, int height, const uint32_t* pixels);
