/*
 * Works out which bands of a GDAL dataset carry red, green, blue and opacity, then reads a window
 * of them into four separate byte planes. DescribeBands runs first and fills the CBandLayout that
 * ReadPlanes takes. It picks bands labelled with colour interpretations, falls back to the first
 * three bands, or repeats one band, keeping its colour table when it is a palette band. ReadPlanes
 * then either expands palette indices through the table or reads the bands as bytes, and finally
 * lowers opacity with the red band's mask when the layout is masked.
 */
#include "RasterPlanes.h"

#include <cstring>
#include <vector>

namespace {

// Reads one band window into buffer, resampled to bufWidth x bufHeight by nearest neighbour so
// palette indices and mask values are never blended; true only on CE_None. Spacing 0 and 0 asks
// GDAL for a packed buffer of the given type.
bool readBand(GDALRasterBandH band, int xOff, int yOff, int xSize, int ySize, void* buffer,
              int bufWidth, int bufHeight, GDALDataType type)
{
    GDALRasterIOExtraArg extra;
    // The extra argument must be initialised by the GDAL macro before its resampling field is set.
    INIT_RASTERIO_EXTRA_ARG(extra);
    extra.eResampleAlg = GRIORA_NearestNeighbour;
    return GDALRasterIOEx(band, GF_Read, xOff, yOff, xSize, ySize, buffer, bufWidth, bufHeight,
                          type, 0, 0, &extra) == CE_None;
}

}  // namespace

bool DescribeBands(GDALDatasetH dataset, CBandLayout* layout)
{
    *layout = CBandLayout();
    // layout was reset just above, so a dataset without bands returns false with every band number
    // 0.
    int count = GDALGetRasterCount(dataset);
    if (count < 1)
        return false;
    // With three or more bands, the first band labelled red, green and blue each wins; if any of
    // the three is unlabelled, bands 1, 2 and 3 are used whatever their labels. E.g. four bands
    // labelled blue, green, red, alpha give red 3, green 2, blue 1.
    if (count >= 3) {
        for (int i = 1; i <= count; ++i) {
            GDALColorInterp ci = GDALGetRasterColorInterpretation(GDALGetRasterBand(dataset, i));
            if (ci == GCI_RedBand && !layout->red)
                layout->red = i;
            else if (ci == GCI_GreenBand && !layout->green)
                layout->green = i;
            else if (ci == GCI_BlueBand && !layout->blue)
                layout->blue = i;
        }
        if (!layout->red || !layout->green || !layout->blue) {
            layout->red = 1;
            layout->green = 2;
            layout->blue = 3;
        }
    } else {
        // One or two bands: band 1 is repeated in all three colours, and band 2 is never read as
        // colour.
        layout->red = layout->green = layout->blue = 1;
        GDALRasterBandH band = GDALGetRasterBand(dataset, 1);
        if (GDALGetRasterColorInterpretation(band) == GCI_PaletteIndex)
            layout->palette = GDALGetRasterColorTable(band);
    }

    // Mask flags come from the red band only; any flags other than all-valid (alpha, no-data or
    // dataset mask) mark the layout masked.
    GDALRasterBandH first = GDALGetRasterBand(dataset, layout->red);
    int flags = GDALGetMaskFlags(first);
    layout->masked = (flags & GMF_ALL_VALID) == 0;
    layout->hasOpacity = layout->masked;
    // A palette entry with alpha below 255 makes the image transparent even without a mask.
    if (layout->palette) {
        int entries = GDALGetColorEntryCount(layout->palette);
        for (int i = 0; i < entries; ++i) {
            const GDALColorEntry* e = GDALGetColorEntry(layout->palette, i);
            if (e && e->c4 < 255)
                layout->hasOpacity = true;
        }
    }
    return true;
}

bool ReadPlanes(GDALDatasetH dataset, const CBandLayout& layout, int xOff, int yOff, int xSize,
                int ySize, int bufWidth, int bufHeight, uint8_t* red, uint8_t* green, uint8_t* blue,
                uint8_t* opacity)
{
    // Each of the four planes must hold n = bufWidth x bufHeight bytes.
    size_t n = static_cast<size_t>(bufWidth) * static_cast<size_t>(bufHeight);
    GDALRasterBandH redBand = GDALGetRasterBand(dataset, layout.red);
    if (!redBand)
        return false;

    if (layout.palette) {
        // Indices are read as 16-bit so tables beyond 256 entries still map; an index past the
        // table becomes black and fully transparent.
        std::vector<uint16_t> index(n);
        if (!readBand(redBand, xOff, yOff, xSize, ySize, index.data(), bufWidth, bufHeight,
                      GDT_UInt16))
            return false;
        int entries = GDALGetColorEntryCount(layout.palette);
        for (size_t i = 0; i < n; ++i) {
            const GDALColorEntry* e =
                index[i] < entries ? GDALGetColorEntry(layout.palette, index[i]) : nullptr;
            red[i] = e ? static_cast<uint8_t>(e->c1) : 0;
            green[i] = e ? static_cast<uint8_t>(e->c2) : 0;
            blue[i] = e ? static_cast<uint8_t>(e->c3) : 0;
            opacity[i] = e ? static_cast<uint8_t>(e->c4) : 0;
        }
    } else {
        if (!readBand(redBand, xOff, yOff, xSize, ySize, red, bufWidth, bufHeight, GDT_Byte))
            return false;
        // Grey layout: band 1 is read once and copied into green and blue.
        if (layout.green == layout.red) {
            std::memcpy(green, red, n);
            std::memcpy(blue, red, n);
        } else if (!readBand(GDALGetRasterBand(dataset, layout.green), xOff, yOff, xSize, ySize,
                             green, bufWidth, bufHeight, GDT_Byte) ||
                   !readBand(GDALGetRasterBand(dataset, layout.blue), xOff, yOff, xSize, ySize,
                             blue, bufWidth, bufHeight, GDT_Byte)) {
            return false;
        }
        // Fully opaque until the mask step below lowers it.
        std::memset(opacity, 255, n);
    }

    if (layout.masked) {
        std::vector<uint8_t> mask(n);
        // The mask is read with the same window and scale, so mask pixel i lines up with plane
        // pixel i.
        if (!readBand(GDALGetMaskBand(redBand), xOff, yOff, xSize, ySize, mask.data(), bufWidth,
                      bufHeight, GDT_Byte))
            return false;
        // Opacity of a palette entry and of the mask combine: the smaller wins.
        for (size_t i = 0; i < n; ++i)
            if (mask[i] < opacity[i])
                opacity[i] = mask[i];
    }
    return true;
}
