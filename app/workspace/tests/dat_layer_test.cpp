// A ".dat" raster (an ENVI image with its ".hdr", as GDAL writes it) opened through the layer
// panel's open button: it becomes a raster layer where GDAL places it and the map shows its
// pixels there.
#include <QAbstractButton>
#include <QImage>

#include "SourceKinds.h"
#include "layer_fixture.h"
#include "platform/qt/Window.h"
#include "testing/GdalRaster.h"
#include "testing/WindowPictures.h"

namespace {

// The colour of each quarter of the image: north-west, north-east, south-west, south-east.
const QRgb kQuarters[4] = {qRgb(200, 30, 30), qRgb(30, 160, 40), qRgb(40, 50, 190),
                           qRgb(230, 210, 40)};

class DatLayerTest : public LayerFixture {
protected:
    // 40 x 40 pixels of 25 map units from (1000, 2000) at the top left, in L-EST97.
    std::string MakeDat(const char* name)
    {
        const std::string path = testing_raster::MakeRaster(
            Path(name), "ENVI", 40, 40, {1000, 25, 0, 2000, 0, -25}, [](int b, int row, int col) {
                const QRgb c = kQuarters[(row >= 20 ? 2 : 0) + (col >= 20 ? 1 : 0)];
                return static_cast<uint8_t>(b == 1 ? qRed(c) : b == 2 ? qGreen(c) : qBlue(c));
            });
        EXPECT_FALSE(path.empty());
        return path;
    }
};

}  // namespace

TEST_F(DatLayerTest, ADatRasterOpensThroughTheLayerPanelAndShowsWhereGdalPlacesIt)
{
    const std::string dat = MakeDat("ortofoto.dat");
    double gt[6] = {};
    GDALDatasetH gdal = GDALOpen(dat.c_str(), GA_ReadOnly);
    ASSERT_NE(gdal, nullptr);
    ASSERT_EQ(GDALGetGeoTransform(gdal, gt), CE_None);
    GDALClose(gdal);

    CDialogMapLayer* list = List();
    SetLayerOpenFilesHook([&](QWidget*, const QString& filter) {
        EXPECT_TRUE(filter.contains("*.dat"));
        return std::vector<CStrW>{CStrW(dat.c_str())};
    });
    BoxRecorder boxes(IDOK);
    list->GetDlgItem<QAbstractButton>(IDC_LAYER_OPEN)->click();
    Pump();
    EXPECT_TRUE(boxes.boxes.empty());
    CGisLayer* layer = layers->GetLayerByName("ortofoto");
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->GetLayerType(), LAYER_RASTER);
    CGeoRect extent;
    layer->GetLayerExtent(&extent);
    EXPECT_NEAR(extent[0], gt[0], 1e-6);
    EXPECT_NEAR(extent[1], gt[3], 1e-6);
    EXPECT_NEAR(extent[2], gt[0] + 40 * gt[1], 1e-6);
    EXPECT_NEAR(extent[3], gt[3] + 40 * gt[5], 1e-6);

    control->SetView(1600, 1500, 1500);  // the whole image and a margin
    control->Redraw();
    Pump();
    QWidget* map = WidgetFromHwnd(control->GetHwnd());
    ASSERT_NE(map, nullptr);
    const QImage picture = GrabWindowPicture(map, "dat_raster_layer");
    // The middle of each quarter, and points just inside the image's corners.
    struct Probe {
        double x, y;
        int quarter;
    } probes[] = {{1250, 1750, 0}, {1750, 1750, 1}, {1250, 1250, 2}, {1750, 1250, 3},
                  {1010, 1990, 0}, {1990, 1990, 1}, {1010, 1010, 2}, {1990, 1010, 3}};
    for (const Probe& p : probes) {
        int px[2];
        control->MapToScreen(p.x, p.y, px);
        ASSERT_TRUE(picture.rect().contains(px[0], px[1])) << p.x << "," << p.y;
        EXPECT_EQ(picture.pixel(px[0], px[1]), kQuarters[p.quarter])
            << p.x << "," << p.y << " at " << px[0] << "," << px[1];
    }
}
