// Reading a GDAL raster into the four byte planes the callers use: red, green, blue and
// opacity, each a block of width x height bytes with rows top-down.
#pragma once

#include <cstdint>

#include <gdal.h>

// Which bands of a dataset give the colours and the opacity.
struct CBandLayout {
    int red = 0;  // band numbers from 1; all three equal for a grey or palette image
    int green = 0;
    int blue = 0;
    GDALColorTableH palette = nullptr;  // colour table of a palette image, owned by the band
    bool masked = false;                // opacity read from the mask band of the red band
    bool hasOpacity = false;            // alpha band, no-data value, mask or palette transparency
};

// False when the dataset has no band to show.
bool DescribeBands(GDALDatasetH dataset, CBandLayout* layout);

// Reads the source window (xOff, yOff, xSize, ySize) scaled to bufWidth x bufHeight (nearest
// pixel) into the four planes. Without transparency the opacity plane is 255. False when GDAL
// fails to read; the planes are then undefined.
bool ReadPlanes(GDALDatasetH dataset, const CBandLayout& layout, int xOff, int yOff, int xSize,
                int ySize, int bufWidth, int bufHeight, uint8_t* red, uint8_t* green, uint8_t* blue,
                uint8_t* opacity);
