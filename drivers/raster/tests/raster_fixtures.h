// Shared helpers of the raster driver tests: binding the real library, temporary folders,
// image fixtures written by GDAL, and the library log.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "Exports.h"
#include "RasterSource.h"
#include "testing/ModuleLibrary.h"

// libQuintrel.so from the program folder; a library that does not bind ends the test program.
const QuintrelLibrary& BoundQuintrel();

// A driver object that is freed through the library's free export.
class RasterObject {
public:
    RasterObject() : source(BoundQuintrel().create()) { }
    ~RasterObject() { BoundQuintrel().free(source); }
    RasterObject(const RasterObject&) = delete;
    RasterObject& operator=(const RasterObject&) = delete;
    RasterSource* operator->() const { return source; }
    RasterSource* get() const { return source; }

private:
    RasterSource* source;
};

// A fresh folder removed with its content at the end.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::string& Path() const { return path; }
    std::string File(const std::string& name) const { return path + "/" + name; }

private:
    std::string path;
};

using Rgba = std::array<uint8_t, 4>;
using PixelFn = std::function<Rgba(int col, int row)>;

struct ImageSpec {
    const char* driver = "GTiff";  // GDAL driver that writes the file
    int width = 0;
    int height = 0;
    int bands = 3;                         // 1 grey, 3 RGB, 4 RGBA
    const double* geoTransform = nullptr;  // null: none
    const char* srs = nullptr;             // e.g. "EPSG:3301", null: none
    bool worldFile = false;                // write the georeferencing as a world file
    bool palette = false;  // one band with a colour table (GIF); pixel value = index
};

// Writes the image through GDAL (a MEM dataset copied by the named driver). True when written.
bool WriteImage(const std::string& path, const ImageSpec& spec, const PixelFn& pixel);

// Reads a whole image back through GDAL, as RGBA per pixel (grey expanded, alpha 255 when none).
bool ReadImageWithGdal(const std::string& path, int* width, int* height, std::vector<Rgba>* pixels);

// The text the library's log has collected today (in the test's log folder, TestLogFolder).
std::string ReadLibraryLog();
