// An image whose file or a companion of it (world file, ".aux.xml", ".ovr"...) is a named pipe
// fails to open with a log line naming that file, without waiting on it.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "raster_fixtures.h"
#include "testing/ChildRun.h"

namespace {

Rgba Grey(int c, int r)
{
    const auto v = static_cast<uint8_t>((c + r) & 255);
    return Rgba{v, v, v, 255};
}

struct Row {
    const char* image;   // written by GDAL without georeferencing
    const char* driver;  // GDAL driver of the image
    const char* pipe;    // the file made a named pipe
};

// Each image is written without georeferencing, so that GDAL looks for a world file.
TEST(RasterSpecialFiles, ImageWithAPipeForItselfOrACompanionFailsToOpenWithoutWaiting)
{
    RasterObject made;  // the library registers GDAL's drivers before the fixtures are written
    const Row rows[] = {
        {"ortho.tif", "GTiff", "ortho.tif"},         {"ortho.tif", "GTiff", "ortho.tfw"},
        {"ortho.tif", "GTiff", "ortho.TFW"},         {"ortho.tif", "GTiff", "ortho.wld"},
        {"ortho.tif", "GTiff", "ortho.tif.aux.xml"}, {"scan.png", "PNG", "scan.pgw"},
        {"scan.png", "PNG", "scan.png.aux.xml"},     {"photo.jpg", "JPEG", "photo.jgw"},
        {"photo.jpg", "JPEG", "photo.jpgw"},         {"photo.jpg", "JPEG", "photo.wld"},
        {"photo.jpg", "JPEG", "photo.tab"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pipe);
        TempFolder dir;
        ImageSpec spec;
        spec.driver = row.driver;
        spec.width = 40;
        spec.height = 30;
        spec.bands = 1;
        ASSERT_TRUE(WriteImage(dir.File(row.image), spec, Grey));
        std::filesystem::remove(dir.File(row.pipe));
        ASSERT_EQ(mkfifo(dir.File(row.pipe).c_str(), 0600), 0);
        const std::string image = dir.File(row.image);
        const int opened = RunInChild(30, [&] {
            RasterObject raster;
            return raster->Open(image.c_str());
        });
        EXPECT_EQ(opened, 0) << "(1: opened, -1: waited on the pipe)";
        EXPECT_NE(ReadLibraryLog().find(dir.File(row.pipe) + " is not a regular file"),
                  std::string::npos);
    }
}

// A pipe beside the image that GDAL never opens with it (another base name) changes nothing.
TEST(RasterSpecialFiles, PipeOfAnotherNameBesideAnImageIsNoConcern)
{
    RasterObject raster;
    TempFolder dir;
    ImageSpec spec;
    spec.width = 40;
    spec.height = 30;
    spec.bands = 1;
    ASSERT_TRUE(WriteImage(dir.File("ortho.tif"), spec, Grey));
    ASSERT_EQ(mkfifo(dir.File("ortho2.tfw").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(dir.File("ortho").c_str(), 0600), 0);
    EXPECT_EQ(raster->Open(dir.File("ortho.tif").c_str()), 1);
    EXPECT_EQ(raster->GetImageWidth(), 40);
}

}  // namespace
