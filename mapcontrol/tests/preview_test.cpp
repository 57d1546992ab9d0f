// The style previews through the library as the main program binds it: samples drawn into an
// image's device context, the raster window of a file made by GDAL, and its pixel colours.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPalette>

#include <cstring>

#include "LayerStyle.h"
#include "MapControl.h"
#include "MapFixture.h"
#include "platform/qt/DeviceContext.h"

namespace {

// The paper's fill before each draw, so any pixel still equal to it was left untouched by the
// preview; the previews paint their rectangle with the palette background instead.
constexpr QRgb kPaper = 0xFF00FF;

// Drops the alpha byte so a pixel can be compared with a plain 24-bit colour.
QRgb Rgb(const QImage& img, int x, int y)
{
    return img.pixel(x, y) & 0xFFFFFF;
}

// Each test gets a 160 x 120 image filled with kPaper, a device context that draws into it, and
// the colour the previews are expected to use as background.
class Preview : public ControlFixture {
protected:
    Preview() : ControlFixture("sorvik-preview-") { }
    void SetUp() override
    {
        ControlFixture::SetUp();
        // After a fatal failure in the base set-up, the image and its context are not made.
        if (HasFatalFailure())
            return;
        paper = QImage(160, 120, QImage::Format_RGB32);
        paper.fill(kPaper);
        dc = CreateImageDC(&paper);
        // The palette's button colour, cut to 24 bits like Rgb's results, is what every preview
        // rectangle is checked against where nothing else is drawn.
        const QColor face = qApp->palette().color(QPalette::Button);
        background = qRgb(face.red(), face.green(), face.blue()) & 0xFFFFFF;
    }
    void TearDown() override
    {
        // The context is released first; the base tear-down then runs.
        DeleteDC(dc);
        ControlFixture::TearDown();
    }

    // A raster of 200 x 100 pixels in four quadrants: red, green / blue, white.
    std::string MakeQuadrants()
    {
        // Registers GDAL's drivers so that the GTiff lookup below finds one.
        GDALAllRegister();
        const std::string path = (dir / "nelik.tif").string();
        GDALDatasetH ds =
            GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), 200, 100, 3, GDT_Byte, nullptr);
        // North-up geotransform: origin 500000, 6500100, one unit per pixel, with rows going
        // south; the 100 rows span 6500100 down to 6500000.
        double gt[6] = {500000, 1, 0, 6500100, 0, -1};
        GDALSetGeoTransform(ds, gt);
        std::vector<uint8_t> band(200 * 100);
        // Indexed by band, then by quadrant (y >= 50) * 2 + (x >= 100). So 0 is top-left
        // (255,0,0), 1 top-right (0,255,0), 2 bottom-left (0,0,255) and 3 bottom-right
        // (255,255,255); for example x 150, y 20 gives 1, green.
        const uint8_t q[3][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
        for (int b = 0; b < 3; ++b) {
            for (int y = 0; y < 100; ++y)
                for (int x = 0; x < 200; ++x)
                    band[y * 200 + x] = q[b][(y >= 50) * 2 + (x >= 100)];
            // Each band is written whole; GDAL numbers its bands from 1, hence b + 1.
            EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(ds, b + 1), GF_Write, 0, 0, 200, 100,
                                   band.data(), 200, 100, GDT_Byte, 0, 0),
                      CE_None);
        }
        // Closing the dataset writes the file out before the control opens it.
        GDALClose(ds);
        return path;
    }

    // The image the context draws into; tests read its pixels after each preview.
    QImage paper;
    HDC dc = nullptr;
    QRgb background = 0;
};

}  // namespace

TEST_F(Preview, TextSampleWithTheAnchorMark)
{
    CTextStyle text;
    std::strcpy(text.face, "Arial");
    text.size = 14;
    text.colour = RGB(0, 0, 0);
    // The four numbers act as corners: (5,5) lies outside them and keeps the paper colour, while
    // (11,21) is just inside and gets the background.
    control->DrawTextPreview(&text, dc, 10, 20, 150, 100, nullptr);
    EXPECT_EQ(Rgb(paper, 5, 5), kPaper) << "outside the rectangle";
    EXPECT_EQ(Rgb(paper, 11, 21), background);
    // The centre (80, 60) is the midpoint of the corners (10,20) and (150,100). The expected
    // 0xFE0000 is the mark's 0x0000FE with red and blue swapped, since RGB values keep red in the
    // low byte and QRgb keeps it high.
    EXPECT_EQ(Rgb(paper, 10 + 70, 20 + 40), 0xFE0000u)
        << "the anchor mark (0x0000FE) at the centre";
    // A pixel two to the right of the centre and two up has the mark's colour too, so the mark is
    // more than one pixel.
    EXPECT_EQ(Rgb(paper, 10 + 70 + 2, 20 + 40 - 2), 0xFE0000u);
    // Snapshot of the null-text picture, to compare the next two draws against.
    const QImage sample = paper.copy();
    control->DrawTextPreview(&text, dc, 10, 20, 150, 100, "Halvorn");
    EXPECT_TRUE(paper == sample) << "a null text draws \"Halvorn\"";
    control->DrawTextPreview(&text, dc, 10, 20, 150, 100, "Ww");
    // Other text must change the picture; if it did not, the equality above would prove nothing.
    EXPECT_FALSE(paper == sample);
    // The mark stays at the centre over any text.
    EXPECT_EQ(Rgb(paper, 80, 60), 0xFE0000u) << "the mark with any text";
}

// One area preview setting and the inset its polygon is expected to keep from the rectangle's left
// edge.
struct AreaCase {
    const char* name;
    int outline, width, style;
    int margin;  // the polygon's inset
};

TEST_F(Preview, AreaSampleKeepsItsMargin)
{
    // Without an outline the inset is 1 even with a 9-pixel pen, so the pen is ignored. With an
    // outline, a 6-pixel pen gives 5 and a 1-pixel pen gives 2.
    const AreaCase cases[] = {
        {"no outline: 1 whatever the pen", 0, 9, 2, 1},
        {"solid outline", 1, 6, 2, 5},
        {"thin outline", 1, 1, 2, 2},
    };
    for (const AreaCase& c : cases) {
        SCOPED_TRACE(c.name);
        CBrushStyle area;
        area.hatch = HATCH_SOLID;
        area.fillColour = RGB(0, 128, 0);
        area.outline = c.outline;
        area.outlinePen.colour = RGB(0, 128, 0);
        area.outlinePen.width = c.width;
        area.outlinePen.style = c.style;
        // Refilled per case so that an earlier case's pixels cannot pass for this one's.
        paper.fill(kPaper);
        control->DrawAreaPreview(&area, dc, 0, 0, 100, 60);
        // A pen is centred on the polygon's edge and reaches width / 2 outward. The solid case
        // gives 5 - 3 = 2, the thin case 2 - 0 = 2, and no outline gives 1.
        const int outer =
            c.outline ? c.margin - c.width / 2 : c.margin;  // first column the area reaches
        if (outer > 0) {
            // The column just left of the painted area still holds the background.
            EXPECT_EQ(Rgb(paper, outer - 1, 30), background);
        }
        // Fill and outline share RGB(0,128,0), so this only checks that the area is painted just
        // past the pen's inner half, for example column 5 + 3 + 1 = 9 for the solid case.
        EXPECT_EQ(Rgb(paper, c.margin + c.width / 2 + 1, 30), 0x008000u);
        EXPECT_EQ(Rgb(paper, 50, 30), 0x008000u);
    }
}

TEST_F(Preview, LineAndSymbolSamples)
{
    CPenStyle pen;
    pen.colour = RGB(0, 0, 255);
    pen.width = 3;
    pen.style = PEN_SOLID;
    // The corners (0,0) and (101,101) put the crossing of the two diagonals at the centre.
    control->DrawLinePreview(&pen, dc, 0, 0, 101, 101);
    EXPECT_EQ(Rgb(paper, 50, 50), 0x0000FFu) << "the diagonals cross at the centre";
    // At row 10 the diagonals pass near columns 10 and 91, so column 50 lies off both.
    EXPECT_EQ(Rgb(paper, 50, 10), background);
    CSymbolStyle symbol;
    std::strcpy(symbol.name, "Brenvolt Map");
    symbol.code = 40;
    symbol.size = 40;
    symbol.colour = RGB(255, 0, 0);
    paper.fill(kPaper);
    control->DrawSymbolPreview(&symbol, dc, 0, 0, 100, 100);
    // The glyph's shape depends on the font, so only the number of non-background pixels in the
    // rectangle is checked.
    int glyph = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            glyph += Rgb(paper, x, y) != background;
    EXPECT_GT(glyph, 20) << "the glyph at the centre";
    // The corner lies away from the centred glyph.
    EXPECT_EQ(Rgb(paper, 1, 1), background);
}

TEST_F(Preview, TestPatternLeavesTheKeyColourOut)
{
    CImageStyle style;
    // Preset to -1 so the test can see the call write 0 into both.
    int size[2] = {-1, -1};
    // 100 x 50: cells of 10 pixels; the first row white, C2C2C2, 868686, black, white...
    control->DrawRasterPreview(&style, dc, 0, 0, 100, 50, 0, 0, nullptr, 100, size);
    EXPECT_EQ(size[0], 0);
    EXPECT_EQ(size[1], 0);
    // Cells are 10 pixels wide, so (5,5), (15,5), (25,5) and (35,5) sample the first four cells of
    // row one. (5,15) starts row two with C2C2C2, one step along the sequence.
    EXPECT_EQ(Rgb(paper, 5, 5), 0xFFFFFFu);
    EXPECT_EQ(Rgb(paper, 15, 5), 0xC2C2C2u);
    EXPECT_EQ(Rgb(paper, 25, 5), 0x868686u);
    EXPECT_EQ(Rgb(paper, 35, 5), 0x000000u);
    EXPECT_EQ(Rgb(paper, 5, 15), 0xC2C2C2u);
    // With the colour key on, cells of keyColour are left undrawn and show the background.
    style.colourKey = 1;
    style.keyColour = 0xC2C2C2;
    control->DrawRasterPreview(&style, dc, 0, 0, 100, 50, 0, 0, "", 100, size);
    EXPECT_EQ(Rgb(paper, 15, 5), background) << "the key colour's cells show the background";
    EXPECT_EQ(Rgb(paper, 5, 15), background);
    EXPECT_EQ(Rgb(paper, 25, 5), 0x868686u);
    // A query file shows the pattern too (it is no raster); a canvas under 5 pixels none.
    paper.fill(kPaper);
    // A 4-pixel-wide canvas gets the background but no pattern.
    control->DrawRasterPreview(&style, dc, 0, 0, 4, 40, 0, 0, nullptr, 100, size);
    EXPECT_EQ(Rgb(paper, 2, 20), background);
    // A zero-sized canvas with no size array; the call only has to return.
    control->DrawRasterPreview(&style, dc, 0, 0, 0, 0, 0, 0, nullptr, 100, nullptr);
}

TEST_F(Preview, RasterWindowFollowsScrollAndZoom)
{
    const std::string file = MakeQuadrants();
    CImageStyle style;
    // Receives the raster's size at the given zoom: 200 x 100 at 100, half that at 50.
    int size[2] = {0, 0};
    // sx and sy scroll the window into the raster in raster pixels, and zoom is in percent. The
    // colour is expected at both (10,10) and (45,20) of the 100 x 50 preview.
    struct Case {
        const char* name;
        int sx, sy, zoom;
        QRgb colour;
        int w, h;
    } cases[] = {
        {"top-left part", 0, 0, 100, 0xFF0000, 200, 100},
        {"past the right edge: moved back", 150, 0, 100, 0x00FF00, 200, 100},
        {"past the bottom edge: cut", 0, 80, 100, 0x0000FF, 200, 100},
        {"zoomed out: the whole raster", 0, 0, 50, 0xFF0000, 100, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        paper.fill(kPaper);
        // At zoom 50 the whole 200 x 100 raster fits 100 x 50, so its top-left quadrant covers
        // preview pixels 0..49 x 0..24 and both samples are red.
        control->DrawRasterPreview(&style, dc, 0, 0, 100, 50, c.sx, c.sy, file.c_str(), c.zoom,
                                   size);
        EXPECT_EQ(size[0], c.w);
        EXPECT_EQ(size[1], c.h);
        EXPECT_EQ(Rgb(paper, 10, 10), c.colour);
        EXPECT_EQ(Rgb(paper, 45, 20), c.colour);
    }
    // The last case left the zoomed-out picture, where (90,40) falls in raster pixel (180,80) of
    // the white quadrant.
    EXPECT_EQ(Rgb(paper, 90, 40), 0xFFFFFFu) << "zoomed out, the bottom-right quadrant shows";
    // A zoom of 0 gives a zoomed size of 0 and still draws.
    control->DrawRasterPreview(&style, dc, 0, 0, 100, 50, 0, 0, file.c_str(), 0, size);
    EXPECT_EQ(size[0], 0);
    EXPECT_EQ(size[1], 0);

    // GetRasterPixel reads the last drawn file in raster pixel coordinates and returns an RGB
    // value: (150,20) lies in the green quadrant and (199,99) is the white corner.
    EXPECT_EQ(control->GetRasterPixel(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(control->GetRasterPixel(150, 20), RGB(0, 255, 0));
    EXPECT_EQ(control->GetRasterPixel(199, 99), RGB(255, 255, 255));
    // Column 200 is one past the last; negative and very large coordinates also give 0.
    EXPECT_EQ(control->GetRasterPixel(200, 0), 0u) << "outside the raster";
    EXPECT_EQ(control->GetRasterPixel(-1, 5), 0u);
    EXPECT_EQ(control->GetRasterPixel(5, 1 << 30), 0u);
}

TEST_F(Preview, NoRasterSourceGivesNoPixel)
{
    // Before any raster is drawn there is nothing to read.
    EXPECT_EQ(control->GetRasterPixel(0, 0), 0u);
    CImageStyle style;
    // Preset to 7 so the reset to 0 is visible.
    int size[2] = {7, 7};
    control->DrawRasterPreview(&style, dc, 0, 0, 100, 50, 0, 0, (dir / "puudub.tif").c_str(), 100,
                               size);
    EXPECT_EQ(size[0], 0) << "a file that cannot be opened shows the pattern";
    // White is the test pattern's first cell.
    EXPECT_EQ(Rgb(paper, 5, 5), 0xFFFFFFu);
}
