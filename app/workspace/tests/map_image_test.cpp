// The map image with its world file or raster table: the texts byte for byte and what GDAL
// reads from the files the map dialog writes.
#include <gdal.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <clocale>

#include "map_fixture.h"
#include "workspace/fieldwork/MapImageFiles.h"

namespace {

std::string ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll().toStdString();
}

}  // namespace

// A view 200 x 100 map units with its top-left corner at (10, 120) in a 100 x 50 window: the
// world file names the centre of the top-left pixel.
TEST(MapImageFiles, WorldFileLines)
{
    CGeoRect extent;
    extent.Set(10, 20, 210, 120);
    EXPECT_EQ(WorldFileText(extent, 100, 50).Utf8(),
              "2.00000\r\n0\r\n0\r\n-2.00000\r\n11.00000\r\n119.00000\r\n");
    // Numbers keep their full stop whatever the locale says.
    const char* previous = std::setlocale(LC_NUMERIC, "et_EE.UTF-8");
    EXPECT_EQ(WorldFileText(extent, 100, 50).Utf8(),
              "2.00000\r\n0\r\n0\r\n-2.00000\r\n11.00000\r\n119.00000\r\n");
    if (previous)
        std::setlocale(LC_NUMERIC, "C");
}

TEST(MapImageFiles, RasterTableText)
{
    CGeoRect extent;
    extent.Set(10, 20, 210, 120);
    EXPECT_EQ(RasterTableText(CStrW(u"Kaart"), extent, 100, 50, "CoordSys Earth Projection 3, 115")
                  .Utf8(),
              "!table\r\n!version 300\r\n!charset WindowsLatin1\r\n\r\nDefinition Table\r\n"
              "  File \"Kaart.jpg\"\r\n  Type \"RASTER\"\r\n"
              "  (10.00000,120.00000) (0,0) Label \"Pt 1\",\r\n"
              "  (210.00000,120.00000) (100,0) Label \"Pt 2\",\r\n"
              "  (10.00000,20.00000) (0,50) Label \"Pt 3\"\r\n"
              "  CoordSys Earth Projection 3, 115\r\n  Units \"m\"\r\n");
}

// GDAL places the written image exactly on the view, from the world file and from the table.
TEST_F(MapFixture, SavedMapImageLiesOnTheView)
{
    GDALAllRegister();
    control->SetView(1000, 1500, 1500);
    const CGeoRect view = control->GetViewExtent();
    const int w = control->GetWindowWidth();
    const int h = control->GetWindowHeight();
    ASSERT_GT(w, 0);
    QTemporaryDir dir;
    for (const char* registration : {"world/Kaart.JPGW", "table/Kaart.tab"}) {
        const QString path = dir.path() + QLatin1Char('/') + QLatin1String(registration);
        QDir().mkpath(QFileInfo(path).path());
        ASSERT_TRUE(dialog->SaveMapImage(CStrW(path.toStdU16String()))) << registration;
        const QString image = QFileInfo(path).path() + QStringLiteral("/Kaart.jpg");
        EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files).size(), 2) << registration;
        GDALDatasetH ds = GDALOpen(image.toUtf8().constData(), GA_ReadOnly);
        ASSERT_NE(ds, nullptr);
        EXPECT_EQ(GDALGetRasterXSize(ds), w);
        EXPECT_EQ(GDALGetRasterYSize(ds), h);
        double gt[6] = {};
        ASSERT_EQ(GDALGetGeoTransform(ds, gt), CE_None) << registration;
        const double pixel = (view[2] - view[0]) / w;
        EXPECT_NEAR(gt[0], view[0], 1e-4) << registration;
        EXPECT_NEAR(gt[3], view[1], 1e-4) << registration;
        EXPECT_NEAR(gt[1], pixel, 1e-5) << registration;
        EXPECT_NEAR(gt[5], -(view[1] - view[3]) / h, 1e-5) << registration;
        EXPECT_NEAR(gt[0] + gt[1] * w, view[2], pixel / 100) << registration;
        GDALClose(ds);
    }
    EXPECT_EQ(ReadAll(dir.path() + QStringLiteral("/world/Kaart.jpgw")).substr(0, 1).size(), 1u);
}

TEST_F(MapFixture, MapImageIsRefusedWithoutEnoughLayersOrAPath)
{
    QTemporaryDir dir;
    const CStrW path((dir.path() + QStringLiteral("/Kaart.jpgw")).toStdU16String());
    EXPECT_FALSE(dialog->SaveMapImage(CStrW()));
    // Another extension writes the image but no registration file.
    EXPECT_FALSE(
        dialog->SaveMapImage(CStrW((dir.path() + QStringLiteral("/x.png")).toStdU16String())));
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/x.png")));
    while (layers->GetLayerCount() > 2)
        layers->RemoveLayer(0);
    EXPECT_FALSE(dialog->SaveMapImage(path));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).contains(QStringLiteral("x.jpg")));
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/Kaart.jpg")));
}
