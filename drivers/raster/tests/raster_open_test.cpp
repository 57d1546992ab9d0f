// Opening images, their size, extent, coordinate systems and the library's exports.
#include <gdal.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "raster_fixtures.h"

namespace {

// 100 x 80 pixels of 10 map units from (1000, 2000) at the top left.
const double kGeo[6] = {1000.0, 10.0, 0.0, 2000.0, 0.0, -10.0};

// Red 2c, green 3r and blue c + r, each cut to a byte by the cast, with alpha 255; e.g. (57, 33)
// gives (114, 99, 90).
Rgba Pattern(int c, int r)
{
    return Rgba{static_cast<uint8_t>(c * 2), static_cast<uint8_t>(r * 3),
                static_cast<uint8_t>((c + r) & 255), 255};
}

// Extent order is left, top, right, bottom, with top the larger y for a north-up image.
void ExpectExtent(const CGeoRect& e, double left, double top, double right, double bottom,
                  double tol = 1e-6)
{
    EXPECT_NEAR(e[0], left, tol);
    EXPECT_NEAR(e[1], top, tol);
    EXPECT_NEAR(e[2], right, tol);
    EXPECT_NEAR(e[3], bottom, tol);
}

class RasterOpenTest : public ::testing::Test {
protected:
    RasterObject raster;  // made first: the library registers the GDAL drivers it uses
    // Members are destroyed in reverse order, so the folder and its files are removed before the
    // raster object is freed.
    TempFolder dir;
};

// Checks what creating the fixture's raster object registered: the raster drivers must be present
// and these vector drivers absent.
TEST_F(RasterOpenTest, LibraryRegistersOnlyRasterDrivers)
{
    for (const char* name : {"GTiff", "PNG", "JPEG", "BMP", "GIF", "WMS", "MEM"})
        EXPECT_NE(GDALGetDriverByName(name), nullptr) << name;
    // The process's vector drivers are the vector driver's business.
    for (const char* name : {"ESRI Shapefile", "GPX", "PostgreSQL", "GPKG"})
        EXPECT_EQ(GDALGetDriverByName(name), nullptr) << name;
}

TEST_F(RasterOpenTest, FreshObjectHasNothingOpen)
{
    EXPECT_EQ(raster->GetName(), nullptr);
    EXPECT_EQ(raster->GetSourceKind(), 0);
    EXPECT_TRUE(raster->GetExtent().IsNull());
    EXPECT_EQ(raster->GetImageWidth(), 0);
    EXPECT_EQ(raster->GetBandCount(), 0);
    // Preset to a non-null value so that the check shows GetViewImage clears it when nothing is
    // open.
    uint8_t* planes = reinterpret_cast<uint8_t*>(1);
    int x = 5, y = 5, w = 5, h = 5;
    EXPECT_EQ(raster->GetViewImage(&planes, &x, &y, &w, &h), 0);
    EXPECT_EQ(planes, nullptr);
    EXPECT_EQ(raster->SetImageExtent(0, 0, 10, 10, 10, 10), 0);
    EXPECT_EQ(raster->GetPixelColor(0, 0), 0u);
    uint8_t buf[4];
    EXPECT_EQ(raster->ReadImage(buf, 0, 0, 1, 1, 1, 1), 0);
    EXPECT_EQ(raster->ExportLayer("x.tif"), 0);
    // Freeing a null object is accepted without effect.
    BoundQuintrel().free(nullptr);  // ignored
}

TEST_F(RasterOpenTest, GeoTiffGivesSizeExtentAndPixels)
{
    std::string file = dir.File("ortho.tif");
    ImageSpec spec;
    spec.width = 100;
    spec.height = 80;
    spec.geoTransform = kGeo;
    ASSERT_TRUE(WriteImage(file, spec, Pattern));

    ASSERT_EQ(raster->Open(file.c_str()), 1);
    EXPECT_STREQ(raster->GetName(), file.c_str());
    EXPECT_NE(raster->GetSourceKind(), 0);
    EXPECT_EQ(raster->GetImageWidth(), 100);
    EXPECT_EQ(raster->GetImageHeight(), 80);
    EXPECT_EQ(raster->GetBandCount(), 3);
    // From kGeo: right is 1000 + 100 x 10 = 2000 and bottom is 2000 - 80 x 10 = 1200.
    ExpectExtent(raster->GetExtent(), 1000, 2000, 2000, 1200);
    // Written without spec.srs, so the file carries no system.
    EXPECT_FALSE(raster->HasSRS());
    for (auto [c, r] : {std::pair{0, 0}, {99, 0}, {0, 79}, {57, 33}, {99, 79}}) {
        Rgba p = Pattern(c, r);
        EXPECT_EQ(raster->GetPixelColor(c, r), RGB(p[0], p[1], p[2])) << c << "," << r;
    }
    // Pixels outside the image, on either side, give colour 0.
    EXPECT_EQ(raster->GetPixelColor(100, 0), 0u);
    EXPECT_EQ(raster->GetPixelColor(-1, 5), 0u);

    // Close resets the name, size and extent to the fresh-object values.
    raster->Close();
    EXPECT_EQ(raster->GetName(), nullptr);
    EXPECT_EQ(raster->GetImageWidth(), 0);
    EXPECT_TRUE(raster->GetExtent().IsNull());
}

TEST_F(RasterOpenTest, PngWithWorldFileAndUngeoreferencedPng)
{
    const double geo[6] = {500.0, 2.0, 0.0, 900.0, 0.0, -4.0};
    ImageSpec spec;
    spec.driver = "PNG";
    spec.width = 30;
    spec.height = 20;
    spec.bands = 4;
    spec.geoTransform = geo;
    spec.worldFile = true;
    std::string withWorld = dir.File("map.png");
    ASSERT_TRUE(WriteImage(withWorld, spec, Pattern));
    // The PNG driver's world file may be named .wld or .pgw; either is accepted.
    ASSERT_TRUE(std::ifstream(dir.File("map.wld")) || std::ifstream(dir.File("map.pgw")));
    ASSERT_EQ(raster->Open(withWorld.c_str()), 1);
    // From geo: right is 500 + 30 x 2 = 560 and bottom is 900 - 20 x 4 = 820.
    ExpectExtent(raster->GetExtent(), 500, 900, 560, 820);
    EXPECT_EQ(raster->GetBandCount(), 4);  // its own opacity

    // Without georeferencing an image spans its pixels: x 0..width, y 0..height.
    spec.geoTransform = nullptr;
    spec.worldFile = false;
    spec.bands = 3;
    std::string plain = dir.File("plain.png");
    ASSERT_TRUE(WriteImage(plain, spec, Pattern));
    ASSERT_EQ(raster->Open(plain.c_str()), 1);
    EXPECT_STREQ(raster->GetName(), plain.c_str());
    // Pixel units keep the same order, with top 20 above bottom 0.
    ExpectExtent(raster->GetExtent(), 0, 20, 30, 0);
    EXPECT_EQ(raster->GetBandCount(), 3);
}

// World files whose values place the image nowhere (infinite, absurd or zero pixel sizes) are
// not taken: the image opens in pixel units and every extent stays finite.
TEST_F(RasterOpenTest, UnusableWorldFilesAreNotTaken)
{
    ImageSpec spec;
    spec.driver = "PNG";
    spec.width = 30;
    spec.height = 20;
    std::string image = dir.File("bad.png");
    ASSERT_TRUE(WriteImage(image, spec, Pattern));
    // World file values are in the order x size, two rotations, y size, x and y. The cases give
    // infinite sizes, sizes whose far corner overflows (1e308 x 30), not-a-number, and zero sizes.
    const char* worlds[] = {
        "inf\n0\n0\n-1\n500\n900\n",
        "1e308\n0\n0\n-1e308\n500\n900\n",
        "nan\n0\n0\n-1\n500\n900\n",
        "0\n0\n0\n0\n500\n900\n",
    };
    for (const char* world : worlds) {
        SCOPED_TRACE(world);
        // The same .pgw is rewritten each round and the image reopened, so every case's file is
        // read.
        std::ofstream(dir.File("bad.pgw"), std::ios::trunc) << world;
        ASSERT_EQ(raster->Open(image.c_str()), 1);
        ExpectExtent(raster->GetExtent(), 0, 20, 30, 0);
    }
    // At least one of the refused world files must have left this line in the log.
    EXPECT_NE(ReadLibraryLog().find("georeferencing is not usable"), std::string::npos);
}

TEST_F(RasterOpenTest, NamesFromDocumentsIgnoreCaseAndBackslashes)
{
    std::string file = dir.File("ortho.tif");
    ImageSpec spec;
    spec.width = 10;
    spec.height = 10;
    spec.geoTransform = kGeo;
    ASSERT_TRUE(WriteImage(file, spec, Pattern));
    // A raster table names its image in upper case; the name is kept as given.
    std::string upper = dir.File("ORTHO.TIF");
    // The file exists only in lower case, yet the upper-case name opens it and GetName returns the
    // name as given.
    ASSERT_EQ(raster->Open(upper.c_str()), 1);
    EXPECT_STREQ(raster->GetName(), upper.c_str());
    EXPECT_EQ(raster->GetImageWidth(), 10);
    // Backslash separator and mixed case together; only the open result is checked.
    std::string back = dir.Path() + "\\Ortho.Tif";
    EXPECT_EQ(raster->Open(back.c_str()), 1);
}

TEST_F(RasterOpenTest, FailedOpensAreLoggedAndLeaveNothingOpen)
{
    std::string good = dir.File("good.tif");
    ImageSpec spec;
    spec.width = 4;
    spec.height = 4;
    ASSERT_TRUE(WriteImage(good, spec, Pattern));
    std::string broken = dir.File("broken.tif");
    std::ofstream(broken) << "II*\0 this is not a TIFF at all";
    std::string text = dir.File("notes.png");
    std::ofstream(text) << "plain words";

    // Each case first opens a good file, so a failed open must also close what was open.
    struct Case {
        std::string name;
        const char* logged;
    } cases[] = {
        {dir.File("missing.tif"), "no such file"},
        {broken, "broken.tif failed"},
        {text, "notes.png failed"},
        {"/vsimem/anything.tif", "no such file"},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(raster->Open(good.c_str()), 1);
        EXPECT_EQ(raster->Open(c.name.c_str()), 0) << c.name;
        EXPECT_EQ(raster->GetName(), nullptr) << c.name;
        EXPECT_EQ(raster->GetImageWidth(), 0) << c.name;
        if (c.logged) {
            EXPECT_NE(ReadLibraryLog().find(c.logged), std::string::npos) << c.logged;
        }
    }
    // A null name fails as well.
    EXPECT_EQ(raster->Open(nullptr), 0);
}

TEST_F(RasterOpenTest, MapSystemTurnsTheExtentIntoMapCoordinates)
{
    // A small image in degrees over Estonia; the map is in the national grid.
    const double geo[6] = {24.0, 0.01, 0.0, 59.0, 0.0, -0.005};
    ImageSpec spec;
    spec.width = 100;
    spec.height = 100;
    spec.geoTransform = geo;
    spec.srs = "EPSG:4326";
    std::string file = dir.File("wgs.tif");
    ASSERT_TRUE(WriteImage(file, spec, Pattern));
    ASSERT_EQ(raster->Open(file.c_str()), 1);
    EXPECT_TRUE(raster->HasSRS());
    EXPECT_TRUE(raster->IsGeographic());
    EXPECT_FALSE(raster->IsProjected());
    ExpectExtent(raster->GetExtent(), 24.0, 59.0, 25.0, 58.5);

    // After SetMapSRS the extent is given in the map's system, not the image's.
    ASSERT_TRUE(raster->SetMapSRS("EPSG:3301"));
    CGeoRect e = raster->GetExtent();
    // Corners of the image in L-EST97, by an independent transformation.
    OGRSpatialReferenceH wgs = OSRNewSpatialReference(nullptr);
    OGRSpatialReferenceH lest = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(wgs, 4326);
    OSRImportFromEPSG(lest, 3301);
    OSRSetAxisMappingStrategy(wgs, OAMS_TRADITIONAL_GIS_ORDER);
    OSRSetAxisMappingStrategy(lest, OAMS_TRADITIONAL_GIS_ORDER);
    OGRCoordinateTransformationH ct = OCTNewCoordinateTransformation(wgs, lest);
    double xs[4] = {24.0, 25.0, 24.0, 25.0}, ys[4] = {59.0, 59.0, 58.5, 58.5};
    ASSERT_TRUE(OCTTransform(ct, 4, xs, ys, nullptr));
    OCTDestroyCoordinateTransformation(ct);
    OSRDestroySpatialReference(wgs);
    OSRDestroySpatialReference(lest);
    // Bounding box of the four corners transformed independently through OGR.
    double minX = std::min({xs[0], xs[1], xs[2], xs[3]}),
           maxX = std::max({xs[0], xs[1], xs[2], xs[3]});
    double minY = std::min({ys[0], ys[1], ys[2], ys[3]}),
           maxY = std::max({ys[0], ys[1], ys[2], ys[3]});
    // The tolerance is three pixel widths of that box, its width divided by 100.
    double pixel = (maxX - minX) / 100.0;
    ExpectExtent(e, minX, maxY, maxX, minY, 3 * pixel);

    // The view of the middle of the image shows it; corners outside the warped image stay
    // transparent.
    ASSERT_EQ(raster->SetImageExtent(minX, minY, maxX, maxY, 200, 200), 1);
    uint8_t* planes = nullptr;
    int x, y, w, h;
    ASSERT_EQ(raster->GetViewImage(&planes, &x, &y, &w, &h), 1);
    ASSERT_GT(w * h, 0);
    // The planes lie red, green, blue and opacity one after another, each w x h bytes, so opacity
    // starts at 3wh.
    const uint8_t* opacity = planes + 3 * static_cast<size_t>(w) * h;
    EXPECT_EQ(opacity[(h / 2) * w + w / 2], 255);
    // Counts fully transparent pixels; at least one corner pixel must fall outside the warped
    // image.
    int clear = 0;
    for (int i = 0; i < w * h; ++i)
        clear += opacity[i] == 0;
    EXPECT_GT(clear, 0);

    // A text of no known form is refused and the image is shown in its own system again.
    EXPECT_FALSE(raster->SetMapSRS("no such system"));
    EXPECT_FALSE(raster->SetMapSRS(nullptr));
    // After the refusals the extent is back in degrees, as before SetMapSRS.
    ExpectExtent(raster->GetExtent(), 24.0, 59.0, 25.0, 58.5);
}

TEST_F(RasterOpenTest, SameSystemOrNoImageSystemKeepsTheExtent)
{
    ImageSpec spec;
    spec.width = 100;
    spec.height = 80;
    spec.geoTransform = kGeo;
    spec.srs = "EPSG:3301";
    std::string file = dir.File("lest.tif");
    ASSERT_TRUE(WriteImage(file, spec, Pattern));
    // The map system is named by EPSG code and by a CoordSys clause; both keep the extent within
    // 1e-3 of kGeo, so neither moves the image.
    for (const char* map :
         {"EPSG:3301", "CoordSys Earth Projection 3, 115, \"m\", 24, 57.51755394, 58, "
                       "59.33333333, 500000.000, 6375000.000"}) {
        // The map system is set before Open, so it applies when the image opens.
        ASSERT_TRUE(raster->SetMapSRS(map)) << map;
        ASSERT_EQ(raster->Open(file.c_str()), 1);
        ExpectExtent(raster->GetExtent(), 1000, 2000, 2000, 1200, 1e-3);
        EXPECT_TRUE(raster->IsProjected());
    }
    // An image without a system is taken to be in the map's.
    std::string plain = dir.File("plain.tif");
    spec.srs = nullptr;
    ASSERT_TRUE(WriteImage(plain, spec, Pattern));
    // The image has no system while the map is WGS84; the extent stays in the image's own units.
    ASSERT_TRUE(raster->SetMapSRS("WGS84"));
    ASSERT_EQ(raster->Open(plain.c_str()), 1);
    ExpectExtent(raster->GetExtent(), 1000, 2000, 2000, 1200);
}

TEST_F(RasterOpenTest, OwnerWindowAndDebugLinesReachTheLog)
{
    // A null owner window is accepted.
    BoundQuintrel().setOwnerWnd(nullptr);
    std::string file = dir.File("debugged.tif");
    ImageSpec spec;
    spec.width = 3;
    spec.height = 3;
    ASSERT_TRUE(WriteImage(file, spec, Pattern));
    // Debug logging is on only around this Open.
    raster->SetDebugLog(1);
    ASSERT_EQ(raster->Open(file.c_str()), 1);
    raster->SetDebugLog(0);
    // The debug line names the opened file after "Debug: Open ".
    EXPECT_NE(ReadLibraryLog().find("Debug: Open " + file), std::string::npos);
}

}  // namespace

// Rasters the map model hands over by the name ".dat" (and ".tiff", whose last three letters
// are "iff"): each opens where GDAL places it, with GDAL's pixels.
TEST_F(RasterOpenTest, DatAndTiffRastersOpenWhereGdalPlacesThem)
{
    struct Case {
        const char* file;
        const char* driver;
        int bands;
    } cases[] = {
        {"ortho.dat", "ENVI", 3},    // ENVI image with its .hdr
        {"grey.dat", "ENVI", 1},     // one band
        {"esri.dat", "EHdr", 1},     // ESRI .hdr labelled
        {"photo.tiff", "GTiff", 3},  // ".iff" to the map model
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string file = dir.File(c.file);
        ImageSpec spec;
        spec.driver = c.driver;
        spec.width = 100;
        spec.height = 80;
        spec.bands = c.bands;
        spec.geoTransform = kGeo;
        spec.srs = "EPSG:3301";
        ASSERT_TRUE(WriteImage(file, spec, Pattern));

        // The geotransform as GDAL itself reads it from the written file, used as the reference.
        GDALDatasetH gdal = GDALOpen(file.c_str(), GA_ReadOnly);
        ASSERT_NE(gdal, nullptr);
        double gt[6];
        ASSERT_EQ(GDALGetGeoTransform(gdal, gt), CE_None);
        GDALClose(gdal);
        int width = 0, height = 0;
        std::vector<Rgba> pixels;
        // Reference pixels read straight through GDAL, compared below with what the library shows.
        ASSERT_TRUE(ReadImageWithGdal(file, &width, &height, &pixels));

        ASSERT_EQ(raster->SetMapSRS("EPSG:3301"), TRUE);
        ASSERT_EQ(raster->Open(file.c_str()), 1);
        EXPECT_TRUE(raster->IsProjected());
        EXPECT_EQ(raster->GetImageWidth(), width);
        EXPECT_EQ(raster->GetImageHeight(), height);
        // The extent must match both GDAL's own corners and kGeo, so every driver places the image
        // alike.
        ExpectExtent(raster->GetExtent(), gt[0], gt[3], gt[0] + width * gt[1],
                     gt[3] + height * gt[5]);
        ExpectExtent(raster->GetExtent(), 1000, 2000, 2000, 1200);
        for (auto [col, row] : {std::pair{0, 0}, {99, 0}, {0, 79}, {57, 33}, {99, 79}}) {
            const Rgba p = pixels[static_cast<size_t>(row) * width + col];
            EXPECT_EQ(raster->GetPixelColor(col, row), RGB(p[0], p[1], p[2])) << col << "," << row;
        }
        // A view of the map area (1500, 1600) - (1600, 1700) in 10 x 10 window pixels: one
        // image pixel each, image column 50 + i and row 30 + j.
        ASSERT_EQ(raster->SetImageExtent(1500, 1600, 1600, 1700, 10, 10), 1);
        uint8_t* planes = nullptr;
        int x = -1, y = -1, w = 0, h = 0;
        ASSERT_EQ(raster->GetViewImage(&planes, &x, &y, &w, &h), 1);
        ASSERT_EQ(w, 10);
        ASSERT_EQ(h, 10);
        // Samples every third pixel: i and j take 0, 3, 6 and 9.
        for (int j = 0; j < 10; j += 3)
            for (int i = 0; i < 10; i += 3) {
                const Rgba p = pixels[static_cast<size_t>(30 + j) * width + 50 + i];
                // In a 10 x 10 view, red starts at 0, green at 100 and blue at 200.
                EXPECT_EQ(planes[j * 10 + i], p[0]) << i << "," << j;
                EXPECT_EQ(planes[100 + j * 10 + i], p[1]) << i << "," << j;
                EXPECT_EQ(planes[200 + j * 10 + i], p[2]) << i << "," << j;
            }
        // Closed before the next case writes its file.
        raster->Close();
    }
}

// This GDAL has no ECW driver: the user is told so once per image, and the failure is logged.
TEST_F(RasterOpenTest, EcwImagesWithoutGdalsEcwDriverAreRefusedWithAMessage)
{
    // Only meaningful where GDAL lacks an ECW driver, since with one the file would reach that
    // driver.
    if (GDALGetDriverByName("ECW"))
        GTEST_SKIP() << "this GDAL reads ECW";
    const std::string file = dir.File("kaart.ecw");
    std::ofstream(file) << "not read";
    // Counts every message-box line in today's log.
    auto told = [] {
        const std::string log = ReadLibraryLog();
        size_t n = 0;
        for (size_t at = log.find("MessBox: Pilti "); at != std::string::npos;
             at = log.find("MessBox: Pilti ", at + 1))
            ++n;
        return n;
    };
    // Counted relative to before, since the day's log also holds earlier runs.
    const size_t before = told();
    EXPECT_EQ(raster->Open(file.c_str()), 0);
    EXPECT_EQ(raster->Open(file.c_str()), 0);  // a layer's retry: no second message
    EXPECT_EQ(told(), before + 1);
    const std::string log = ReadLibraryLog();
    EXPECT_NE(log.find("Pilti " + file + " ei saa avada: ECW-vormingus pilte see programm ei loe."),
              std::string::npos);
    EXPECT_NE(log.find("no ECW driver"), std::string::npos);
    // A new object has its own record of messages shown, so it shows the message again.
    RasterObject other;
    EXPECT_EQ(other->Open(file.c_str()), 0);  // another layer tells again
    EXPECT_EQ(told(), before + 2);
}
