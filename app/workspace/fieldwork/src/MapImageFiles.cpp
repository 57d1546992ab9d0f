/*
 * Formats the registration texts of a map image with CStrW::Format. The raster table ties three
 * image corners to extent corners, taking extent[0], extent[1] as the top-left corner. The world
 * file derives the pixel size from the extent's span over the pixel count.
 */
#include "workspace/fieldwork/MapImageFiles.h"

#include <cmath>

CStrW RasterTableText(const CStrW& imageName, const CGeoRect& extent, int width, int height,
                      const char* projection)
{
    CStrW text;
    text.Format(u"!table\r\n!version 300\r\n!charset WindowsLatin1\r\n\r\nDefinition Table\r\n"
                u"  File \"%s.jpg\"\r\n  Type \"RASTER\"\r\n"
                u"  (%.5f,%.5f) (0,0) Label \"Pt 1\",\r\n"
                u"  (%.5f,%.5f) (%d,0) Label \"Pt 2\",\r\n"
                u"  (%.5f,%.5f) (0,%d) Label \"Pt 3\"\r\n"
                u"  %s\r\n  Units \"m\"\r\n",
                imageName, extent[0], extent[1], extent[2], extent[1], width, extent[0], extent[3],
                height, CStrW(projection ? projection : ""));
    return text;
}

CStrW WorldFileText(const CGeoRect& extent, int width, int height)
{
    // For example, an extent 1000 units wide over 500 pixels gives 2 units per pixel, and a width
    // of zero gives 0 instead of dividing by zero.
    const double pixelWidth = width > 0 ? std::fabs(extent[2] - extent[0]) / width : 0.0;
    const double pixelHeight = height > 0 ? std::fabs(extent[1] - extent[3]) / height : 0.0;
    CStrW text;
    // The last two lines give the centre of the top-left pixel, half a pixel in from extent[0] and
    // half a pixel down from extent[1].
    text.Format(u"%.5f\r\n0\r\n0\r\n-%.5f\r\n%.5f\r\n%.5f\r\n", pixelWidth, pixelHeight,
                extent[0] + pixelWidth / 2, extent[1] - pixelHeight / 2);
    return text;
}
