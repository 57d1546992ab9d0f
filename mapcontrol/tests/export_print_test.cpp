// Map export and printing through the library as the main program binds it: image files read
// back by GDAL, PDF pages rendered by pdftoppm, and pages of a device with set capabilities.
#include <gtest/gtest.h>

#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QProcess>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <tuple>

#include "Feature.h"
#include "GeoTools.h"
#include "GisLayer.h"
#include "GisLayers.h"
#include "LayerStyle.h"
#include "MapControl.h"
#include "MapFixture.h"
#include "MapMessages.h"
#include "Units.h"
#include "platform/qt/DeviceContext.h"
#include "platform/qt/Window.h"

namespace {

constexpr QRgb kBlue = 0x0000FF;
constexpr QRgb kRed = 0xFF0000;
constexpr QRgb kMagenta = 0xFF00FF;

QRgb Rgb(const QImage& img, int x, int y)
{
    return img.pixel(x, y) & 0xFFFFFF;
}

// The colour within a few steps per channel: a rendered PDF page may round colours.
::testing::AssertionResult Near(QRgb got, QRgb want)
{
    if (std::abs(qRed(got) - qRed(want)) <= 3 && std::abs(qGreen(got) - qGreen(want)) <= 3 &&
        std::abs(qBlue(got) - qBlue(want)) <= 3)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << std::hex << "0x" << (got & 0xFFFFFF) << " is not near 0x" << (want & 0xFFFFFF);
}

// An image file read back through GDAL as RGB; a null image when GDAL cannot read it.
QImage ReadWithGdal(const std::string& path)
{
    GDALAllRegister();
    GDALDatasetH ds = GDALOpen(path.c_str(), GA_ReadOnly);
    if (!ds)
        return QImage();
    const int w = GDALGetRasterXSize(ds), h = GDALGetRasterYSize(ds);
    QImage img(w, h, QImage::Format_RGB888);
    int bands[3] = {1, 2, 3};
    const CPLErr err = GDALDatasetRasterIO(ds, GF_Read, 0, 0, w, h, img.bits(), w, h, GDT_Byte, 3,
                                           bands, 3, img.bytesPerLine(), 1);
    GDALClose(ds);
    return err == CE_None ? img.convertToFormat(QImage::Format_RGB32) : QImage();
}

// Mean absolute difference per channel of two images of one size.
double MeanDifference(const QImage& a, const QImage& b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

// A large owner window, so that the map window may be 3000 x 2000.
class ExportPrint : public ControlFixture {
protected:
    ExportPrint() : ControlFixture("sorvik-export-", 3000, 2000) { }

    void OpenSampleMap(int w, int h)
    {
        ASSERT_EQ(control->OpenGeoset((TestProgramFolder() + "Maps/default.gst").c_str()), 1);
        control->ShowScaleBar(0);
        control->SetWindowSize(w, h);
        control->Redraw();
        Settle();
    }
    // pdftoppm's picture of the first page at dpi; a null image when it could not render.
    QImage RenderPdf(const std::string& pdf, int dpi)
    {
        const std::string prefix = (dir / "page").string();
        QProcess p;
        p.start("pdftoppm", {"-r", QString::number(dpi), "-png", "-singlefile",
                             QString::fromStdString(pdf), QString::fromStdString(prefix)});
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            return QImage();
        return QImage(QString::fromStdString(prefix + ".png"))
            .convertToFormat(QImage::Format_RGB32);
    }
    // The map printed into the box (x, y, w, h in millimetres) of a page of a 600 dpi device,
    // 23.622 pixels per millimetre, drawn onto paper; the print's result.
    int PrintOnPaper(QImage& paper, int x, int y, int w, int h)
    {
        HDC dc = CreateImageDC(&paper);
        SetDeviceCaps(dc, HORZRES, 23622);
        SetDeviceCaps(dc, HORZSIZE, 1000);
        SetDeviceCaps(dc, VERTRES, 23622);
        SetDeviceCaps(dc, VERTSIZE, 1000);
        SetDeviceCaps(dc, LOGPIXELSX, 600);
        SetDeviceCaps(dc, LOGPIXELSY, 600);
        const int result = control->PrintMap(dc, x, y, w, h, 0);
        DeleteDC(dc);
        return result;
    }
};

}  // namespace

TEST_F(ExportPrint, ExportOfTheSampleMapMatchesTheWindowAndLeavesItAsItWas)
{
    OpenSampleMap(3000, 2000);
    const QImage before = Shown();
    ASSERT_EQ(before.size(), QSize(3000, 2000));
    const CGeoPoint centre = control->GetCenter();
    const double viewWidth = control->GetViewWidth();
    owner.Take();

    for (const char* name : {"kaart.png", "kaart.jpg"}) {
        SCOPED_TRACE(name);
        const std::string file = (dir / name).string();
        ASSERT_EQ(control->ExportMap(file.c_str(), 3000, 2000, 96, 96, 0), 1);
        const QImage written = ReadWithGdal(file);
        ASSERT_EQ(written.size(), QSize(3000, 2000));
        const QImage window = before.convertToFormat(QImage::Format_RGB32);
        if (std::string(name).ends_with(".png"))
            EXPECT_EQ(MeanDifference(written, window), 0.0) << "the same pixels as the window";
        else
            EXPECT_LT(MeanDifference(written, window), 3.0) << "JPEG: close to the window";
    }
    EXPECT_EQ(control->GetWindowWidth(), 3000);
    EXPECT_EQ(control->GetWindowHeight(), 2000);
    EXPECT_DOUBLE_EQ(control->GetCenter().x, centre.x);
    EXPECT_DOUBLE_EQ(control->GetCenter().y, centre.y);
    EXPECT_DOUBLE_EQ(control->GetViewWidth(), viewWidth);
    EXPECT_TRUE(Shown() == before) << "the window's image is untouched";
    Settle();
    EXPECT_EQ(owner.Count(WM_MAPCTRL_REDRAWN), 0u);
    EXPECT_EQ(owner.Count(WM_MAPCTRL_VIEWCHANGED), 0u);
    EXPECT_TRUE(MapLockFree());
}

TEST_F(ExportPrint, ExportOfAnotherAspectShowsTheWindowsViewWidth)
{
    OpenSquareMap(300, 300);
    control->Redraw();
    const double viewWidth = control->GetViewWidth();
    ASSERT_GT(viewWidth, 1000.0);
    // The 1000 m square in the window and across an export three times as wide as high.
    const int inWindow = static_cast<int>(300 * 1000 / viewWidth);
    const QImage window = Shown();
    EXPECT_EQ(Rgb(window, 150 - inWindow / 2 + 3, 150), kRed);
    EXPECT_EQ(Rgb(window, 150 - inWindow / 2 - 3, 150), kBlue);
    const std::string file = (dir / "lai.png").string();
    ASSERT_EQ(control->ExportMap(file.c_str(), 600, 200, 0, 96, 0), 1);
    const QImage img = ReadWithGdal(file);
    ASSERT_EQ(img.size(), QSize(600, 200));
    const int half = static_cast<int>(600 * 1000 / viewWidth) / 2;
    EXPECT_EQ(Rgb(img, 300, 100), kRed);
    EXPECT_EQ(Rgb(img, 300 - half - 3, 100), kBlue);
    EXPECT_EQ(Rgb(img, 300 - half + 3, 100), kRed);
    EXPECT_EQ(Rgb(img, 300 + half + 3, 100), kBlue);
    EXPECT_EQ(Rgb(img, 300 + half - 3, 100), kRed);
    // The view's height follows the export's aspect: a third of its width, inside the square.
    EXPECT_EQ(Rgb(img, 300, 2), kRed);
    EXPECT_EQ(Rgb(img, 300, 197), kRed);
}

// An export shows exactly the view it is given, and the window's view comes back exactly, however
// far the view lies from the data: a restored view centred west of the data, and a view wider
// than the zoom-out limit of what is left once a layer was emptied. ExportMap gives the window's
// picture; ExportMapView a view of its own, with the square where that view has it.
TEST_F(ExportPrint, AnExportShowsExactlyTheViewItIsGiven)
{
    OpenSquareMap(300, 300);
    CGisLayers* layers = control->GetLayers();
    const int far = layers->AddTempLayer("kauge", 0, nullptr);
    ASSERT_GE(far, 0);
    CGeoTools* tools = control->GetGeometryTools();
    const struct {
        const char* what;
        std::function<void()> set;
    } views[] = {
        {"restored west of the data", [&] { control->RestoreView(3000, 539000, 6580500); }},
        {"wider than the zoom-out limit",
         [&] {
             CFeature* f = tools->FeatureFromWkt(
                 "POLYGON ((548000 6580000,548100 6580000,548100 6580100,548000 6580000))");
             ASSERT_NE(f, nullptr);
             layers->GetLayer(far)->AddFeature(f, nullptr, nullptr);
             tools->FreeObject(f);
             control->SetViewExtent(534000, 6574500, 546000, 6586500);
             ASSERT_NEAR(control->GetExtentWidth(), 12000, 1e-6);
             layers->GetLayer(far)->DeleteAllFeatures();
         }},
    };
    for (const auto& v : views) {
        SCOPED_TRACE(v.what);
        v.set();
        control->Redraw();
        const QImage window = Shown().convertToFormat(QImage::Format_RGB32);
        const CGeoRect view = control->GetViewExtent();
        const std::string file = (dir / (std::string(v.what) + ".png")).string();
        ASSERT_EQ(control->ExportMap(file.c_str(), 300, 300, 96, 96, 0), 1);
        EXPECT_EQ(MeanDifference(ReadWithGdal(file), window), 0.0) << "the window's picture";
        // 8000 m about 538500 across 600 pixels: the square from x 412.5 to 487.5, y 112.5 to
        // 187.5.
        const std::string given = (dir / (std::string(v.what) + " antud.png")).string();
        ASSERT_EQ(control->ExportMapView(given.c_str(), 600, 300, 96, 96, 0, 8000, 538500, 6580500),
                  1);
        const QImage img = ReadWithGdal(given);
        ASSERT_EQ(img.size(), QSize(600, 300));
        for (const auto& [x, y, colour] :
             std::initializer_list<std::tuple<int, int, QRgb>>{{410, 150, kBlue},
                                                               {415, 150, kRed},
                                                               {485, 150, kRed},
                                                               {490, 150, kBlue},
                                                               {450, 110, kBlue},
                                                               {450, 115, kRed},
                                                               {450, 185, kRed},
                                                               {450, 190, kBlue}})
            EXPECT_EQ(Rgb(img, x, y), colour) << "at " << x << ", " << y;
        const CGeoRect after = control->GetViewExtent();
        for (int i = 0; i < 4; ++i)
            EXPECT_DOUBLE_EQ(after[i], view[i]) << "the window's view, side " << i;
        EXPECT_EQ(control->GetWindowWidth(), 300);
        EXPECT_EQ(control->GetWindowHeight(), 300);
    }
}

// A view the map refuses (no width at its place: 1e-12 m about the national grid's 676800, or no
// height: 1e-7 m wide in an image of one row of pixels) is no export: it fails, no file is written,
// nothing is drawn, and the window keeps its view, size and picture.
TEST_F(ExportPrint, AViewTheMapRefusesIsNotExported)
{
    OpenSquareMap(300, 300);
    control->Redraw();
    const QImage window = Shown();
    const CGeoRect view = control->GetViewExtent();
    owner.Take();
    const struct {
        const char* what;
        double width, cx, cy;
        int imageHeight;
    } cases[] = {
        {"1e-12 wide", 1e-12, 676800, 6456300, 300},
        {"1e-7 wide, one pixel high", 1e-7, 540500, 6580500, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = (dir / (std::string(c.what) + ".png")).string();
        EXPECT_EQ(control->ExportMapView(file.c_str(), 300, c.imageHeight, 96, 96, 0, c.width, c.cx,
                                         c.cy),
                  0);
        EXPECT_FALSE(std::filesystem::exists(file));
        const CGeoRect after = control->GetViewExtent();
        for (int i = 0; i < 4; ++i)
            EXPECT_DOUBLE_EQ(after[i], view[i]) << "the window's view, side " << i;
        EXPECT_EQ(control->GetWindowWidth(), 300);
        EXPECT_EQ(control->GetWindowHeight(), 300);
        EXPECT_TRUE(Shown() == window) << "the window's image is untouched";
    }
    Settle();
    EXPECT_EQ(owner.Count(WM_MAPCTRL_REDRAWN), 0u);
    EXPECT_TRUE(MapLockFree());
}

// The export, the print and the scale take the window's view in map units, whatever unit the
// user reads distances in: the same picture, the same page and the same view afterwards.
TEST_F(ExportPrint, ExportPrintAndScaleKeepTheViewInEveryDistanceUnit)
{
    OpenSquareMap(300, 300);
    control->Redraw();
    const QImage window = Shown().convertToFormat(QImage::Format_RGB32);
    const CGeoRect view = control->GetViewExtent();
    const double w = view[2] - view[0];
    ASSERT_GT(w, 1500.0);
    // Where the page's pixel row shows the square's left and right edges (x 540000 and 541000).
    const int left = static_cast<int>((540000 - view[0]) / w * 4724);
    const int right = static_cast<int>((541000 - view[0]) / w * 4724);
    ASSERT_GT(left, 100);
    ASSERT_LT(right, 4624);
    HDC screen = GetDC(control->GetHwnd());
    const double cm = 300 * 2.54 / GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(control->GetHwnd(), screen);
    const struct {
        const char* name;
        int unit;
    } units[] = {{"metres", UNIT_METRE}, {"kilometres", UNIT_KILOMETRE}, {"miles", UNIT_MILE}};
    for (const auto& u : units) {
        SCOPED_TRACE(u.name);
        control->SetDistanceUnit(u.unit);
        control->SetViewExtent(view[0], view[3], view[2], view[1]);
        control->Redraw();
        Settle();
        const std::string file = (dir / (std::string(u.name) + ".png")).string();
        ASSERT_EQ(control->ExportMap(file.c_str(), 300, 300, 96, 96, 0), 1);
        const QImage written = ReadWithGdal(file);
        ASSERT_EQ(written.size(), QSize(300, 300));
        EXPECT_EQ(MeanDifference(written, window), 0.0) << "the window's picture";
        const CGeoRect after = control->GetViewExtent();
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(after[i], view[i], 1e-6) << "the window's view stays, side " << i;

        // A page 200 x 100 mm of a 600 dpi device: the window's view across it, the 1000 m
        // square where that view has it.
        QImage paper(4800, 2400, QImage::Format_RGB32);
        paper.fill(kMagenta);
        ASSERT_EQ(PrintOnPaper(paper, 0, 0, 200, 100), 1);
        for (const auto& [x, colour] :
             std::initializer_list<std::pair<int, QRgb>>{{20, kBlue},
                                                         {left - 60, kBlue},
                                                         {left + 60, kRed},
                                                         {2362, kRed},
                                                         {right - 60, kRed},
                                                         {right + 60, kBlue},
                                                         {4700, kBlue}})
            EXPECT_EQ(Rgb(paper, x, 1181), colour) << "the page at x " << x;
        const CGeoRect printed = control->GetViewExtent();
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(printed[i], view[i], 1e-6) << "the view after the print, side " << i;

        // The scale is of metres on the ground, which the map's units are.
        control->SetScale(10000);
        EXPECT_NEAR(control->GetExtentWidth(), 10000 * cm / 100, 1e-6);
        EXPECT_EQ(control->GetScale(), 10000);
    }
}

TEST_F(ExportPrint, ExportFailuresAnswerZero)
{
    OpenSquareMap(200, 200);
    control->Redraw();
    EXPECT_EQ(control->ExportMap((dir / "kaart.gif").string().c_str(), 100, 100, 96, 96, 0), 0)
        << "no format for the name";
    EXPECT_EQ(
        control->ExportMap((dir / "puudub" / "kaart.png").string().c_str(), 100, 100, 96, 96, 0),
        0);
    EXPECT_EQ(control->ExportMap((dir / "tyhi.png").string().c_str(), 0, 100, 96, 96, 0), 0)
        << "no canvas of no width";
    EXPECT_EQ(control->ExportMap((dir / "neg.png").string().c_str(), -40, 100, 96, 96, 0), 0);
    EXPECT_EQ(control->ExportMap((dir / "suur.png").string().c_str(), 200000, 200000, 96, 96, 0), 0)
        << "a canvas the engine cannot make";
    EXPECT_EQ(control->GetWindowWidth(), 200);
    EXPECT_TRUE(MapLockFree());
    EXPECT_EQ(control->ExportMap((dir / "kaart.bmp").string().c_str(), 100, 100, 96, 96, 0), 1);
}

TEST_F(ExportPrint, PrintedPdfHoldsTheMapInTheRequestedRectangle)
{
    OpenSquareMap(400, 400);
    control->Redraw();
    const std::string pdf = (dir / "kaart.pdf").string();
    {
        QPdfWriter writer(QString::fromStdString(pdf));
        writer.setResolution(300);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        HDC dc = CreatePrinterDC(&writer);
        ASSERT_EQ(control->PrintMap(dc, 20, 30, 170, 130, 0), 1);
        DeleteDC(dc);
    }
    const QImage page = RenderPdf(pdf, 150);
    ASSERT_FALSE(page.isNull()) << "pdftoppm renders the page";
    const double px = 150 / 25.4;  // pixels per millimetre
    const int l = static_cast<int>(20 * px), t = static_cast<int>(30 * px);
    const int r = static_cast<int>(170 * px), b = static_cast<int>(130 * px);
    EXPECT_TRUE(Near(Rgb(page, l + 3, t + 3), kBlue));
    EXPECT_TRUE(Near(Rgb(page, r - 3, b - 3), kBlue));
    EXPECT_TRUE(Near(Rgb(page, (l + r) / 2, (t + b) / 2), kRed)) << "the square in the middle";
    EXPECT_TRUE(Near(Rgb(page, l - 3, t + 10), 0xFFFFFFu)) << "white outside";
    EXPECT_TRUE(Near(Rgb(page, l + 10, t - 3), 0xFFFFFFu));
    EXPECT_TRUE(Near(Rgb(page, r + 3, b - 10), 0xFFFFFFu));
    EXPECT_TRUE(Near(Rgb(page, r - 10, b + 3), 0xFFFFFFu));
}

TEST_F(ExportPrint, PrintedSampleMapShowsTheStandsColours)
{
    OpenSampleMap(600, 400);
    // A view a little wider than the stands' labels are drawn at: the page's picture, rendered
    // and scaled back, is then compared without their dense small print.
    const CGeoPoint centre = control->GetCenter();
    control->SetView(3200, centre.x, centre.y);
    control->Redraw();
    const std::string pdf = (dir / "mets.pdf").string();
    {
        QPdfWriter writer(QString::fromStdString(pdf));
        writer.setResolution(150);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        HDC dc = CreatePrinterDC(&writer);
        ASSERT_EQ(control->PrintMap(dc, 10, 10, 160, 110, 0), 1);
        DeleteDC(dc);
    }
    const QImage page = RenderPdf(pdf, 150);
    ASSERT_FALSE(page.isNull());
    if (const char* pictures = std::getenv("TV_PICTURES_DIR"))
        page.save(QString::fromUtf8(pictures) + "/printed-sample-map.png");
    // The bitmap exported for the page: two thirds of the printer's pixels, stretched back.
    const std::string png = (dir / "mets.png").string();
    const double px = 150 / 25.4;
    const int bw = static_cast<int>(static_cast<int>(150 * px) * 2 / 3.0);
    const int bh = static_cast<int>(static_cast<int>(100 * px) * 2 / 3.0);
    ASSERT_EQ(control->ExportMap(png.c_str(), bw, bh, 100, 100, 0), 1);
    const QImage exported = ReadWithGdal(png);
    ASSERT_EQ(exported.size(), QSize(bw, bh));
    const QImage rect = page.copy(static_cast<int>(10 * px), static_cast<int>(10 * px),
                                  static_cast<int>(150 * px), static_cast<int>(100 * px))
                            .scaled(bw, bh, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_LT(MeanDifference(rect, exported), 12.0) << "the page shows the exported map";
    int standPixels = 0;
    for (int y = 0; y < rect.height(); y += 3)
        for (int x = 0; x < rect.width(); x += 3)
            if (Near(Rgb(rect, x, y), qRgb(196, 226, 170)))
                ++standPixels;
    EXPECT_GT(standPixels, 100) << "the stands' fill colour";
}

TEST_F(ExportPrint, WorkedExampleThroughADeviceWithSetCapabilities)
{
    OpenSquareMap(400, 200);
    control->Redraw();
    QImage paper(4800, 2400, QImage::Format_RGB32);
    paper.fill(kMagenta);
    ASSERT_EQ(PrintOnPaper(paper, 0, 0, 200, 100), 1);
    // Stretched over 0, 0, 4724, 2362.
    EXPECT_EQ(Rgb(paper, 2, 2), kBlue);
    EXPECT_EQ(Rgb(paper, 4721, 2359), kBlue);
    EXPECT_EQ(Rgb(paper, 2362, 1181), kRed);
    EXPECT_EQ(Rgb(paper, 4726, 100), kMagenta);
    EXPECT_EQ(Rgb(paper, 100, 2364), kMagenta);
}

TEST_F(ExportPrint, AFailedExportPrintsNothing)
{
    OpenSquareMap(200, 200);
    control->Redraw();
    EXPECT_EQ(control->PrintMap(nullptr, 0, 0, 100, 100, 0), 0);
    const std::string pdf = (dir / "tyhi.pdf").string();
    {
        QPdfWriter writer(QString::fromStdString(pdf));
        HDC dc = CreatePrinterDC(&writer);
        EXPECT_EQ(control->PrintMap(dc, 10, 10, 10, 50, 0), 0) << "no width: no map image";
        DeleteDC(dc);
    }
    EXPECT_FALSE(fs::exists(pdf) && fs::file_size(pdf) > 0) << "no page was printed";
    EXPECT_TRUE(MapLockFree());
}

TEST_F(ExportPrint, TheTemporaryBitmapHasAFreshNameAndIsRemoved)
{
    OpenSquareMap(200, 200);
    control->Redraw();
    // Another user's link at the well-known name must not be followed.
    const fs::path victim = dir / "victim.txt";
    {
        std::FILE* f = std::fopen(victim.c_str(), "w");
        std::fputs("keep", f);
        std::fclose(f);
    }
    const fs::path tmp = dir / "tmp";
    fs::create_directories(tmp);
    fs::create_symlink(victim, tmp / "printMap.bmp");
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
    ::setenv("TMPDIR", tmp.c_str(), 1);
    QImage paper(800, 800, QImage::Format_RGB32);
    paper.fill(kMagenta);
    HDC dc = CreateImageDC(&paper);
    const int printed = control->PrintMap(dc, 10, 10, 60, 60, 0);
    DeleteDC(dc);
    if (old)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    EXPECT_EQ(printed, 1);
    EXPECT_EQ(fs::file_size(victim), 4u);
    int left = 0;
    for (const auto& e : fs::directory_iterator(tmp))
        left += e.path().filename() != "printMap.bmp";
    EXPECT_EQ(left, 0) << "the job's own bitmap is removed";
    EXPECT_NE(Rgb(paper, 100, 100), kMagenta) << "the map was printed";
}
