// The raster driver object (libQuintrel, CreateQuintrel): images and WMS sources.
// It begins with the LayerDriver operations; slots 5 and 8 to 10 are not called by anyone.
#pragma once

#include <cstdint>

#include "LayerDriver.h"

class RasterSource : public LayerDriver {
public:
    virtual int GetImageWidth() = 0;   // 11: pixels of the open image
    virtual int GetImageHeight() = 0;  // 12
    // 13: the image prepared by the last SetImageExtent: four driver-owned byte planes
    // (red, green, blue, opacity), each width x height, one after the other, and its place in
    // the window (y counted from the bottom); handed unchanged to RenderEngine::DrawImage.
    // Nonzero when there is an image.
    virtual int GetViewImage(uint8_t** planes, int* x, int* y, int* width, int* height) = 0;
    // 14: prepares the image of that extent for a window of width x height pixels
    virtual int SetImageExtent(double minX, double minY, double maxX, double maxY, int width,
                               int height) = 0;
    // 15: fills the caller's buffer (4 x width x height bytes, four planes, rows top-down) with
    // the window x, y, width, height of the image scaled to bufferWidth x bufferHeight;
    // callers pass (buffer, 0, 0, w, h, w, h). Nonzero when read.
    virtual int ReadImage(uint8_t* buffer, int x, int y, int width, int height, int bufferWidth,
                          int bufferHeight) = 0;
    // 16: writes engine pixels (0xTTRRGGBB, rows bottom-up) as ".png", ".jpg" or ".bmp" by the
    // file's extension into a new file, or an empty one its caller made for it (never through a
    // link, nor over contents: EEXIST); callers pass option 0. 1 when written; on 0 errno holds
    // the system's reason of the write that failed (ENOSPC for a disk that fills partway), or 0.
    virtual int SaveImage(const char* fileName, int width, int height, const uint32_t* pixels,
                          int option) = 0;
    virtual COLORREF GetPixelColor(int x, int y) = 0;  // 17: at full resolution
    virtual int GetBandCount() = 0;                    // 18: 4 when the image has its own opacity

protected:
    ~RasterSource() = default;
};

constexpr int RASTER_SOURCE_SLOTS = 19;
