// Device contexts: pixel blocks of the drawing engine (rows bottom-up) copied into images,
// painters and windows, device capabilities and free painting.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <vector>

#include "QtTestUtil.h"
#include "platform/qt/DeviceContext.h"
#include "platform/qt/Window.h"

namespace {

// A w x h block whose pixel at (x, y) counted from the top is 0x00XXYY00 + a marker byte, stored
// bottom-up as the engine keeps it.
std::vector<uint32_t> Block(int w, int h, uint32_t alpha = 0)
{
    // The size is computed in size_t, so the product of w and h does not overflow int.
    std::vector<uint32_t> b(static_cast<size_t>(w) * h);
    // Row y from the top is stored at index h-1-y; for example, in a 6 by 5 block pixel (2, 1)
    // sits at (5-1-1)*6+2 = 20.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b[static_cast<size_t>(h - 1 - y) * w + x] =
                alpha | (uint32_t(x + 1) << 16) | (uint32_t(y + 1) << 8) | 0x40;
    return b;
}

// A copied block pixel reads back fully opaque, whatever its top byte was.
uint32_t Expected(int bx, int by)
{
    return 0xFF000000u | (uint32_t(bx + 1) << 16) | (uint32_t(by + 1) << 8) | 0x40;
}

struct CopyCase {
    const char* name;
    // The destination rectangle is given in image pixels, and the source origin in block pixels
    // counted from the top.
    int x, y, w, h, srcX, srcY;
    // expected: image pixel (ix, iy) shows block pixel (bx, by); a pixel outside stays white
    int ix, iy, bx, by;
    int outsideX, outsideY;
};

TEST(DeviceContext, PixelBlocksLandTopDownAndClippedOnBothSides)
{
    const int bw = 6, bh = 5;
    // The top byte is set to 0x80, while Expected requires 0xFF, which shows the copy discards it.
    auto block = Block(bw, bh, 0x80000000u);  // the T byte is ignored
    // In "source above the block", srcY is -1, so image row 0 gets nothing and row 1 shows block
    // row 0. In "beyond the block's right", only block columns 4 and 5 exist, so they land at
    // image x 0 and 1, and x 2 stays white.
    const CopyCase cases[] = {
        {"whole block", 0, 0, bw, bh, 0, 0, 0, 0, 0, 0, 6, 0},
        {"last row", 0, 0, bw, bh, 0, 0, 5, 4, 5, 4, 0, 5},
        {"offset part", 2, 3, 2, 2, 1, 1, 2, 3, 1, 1, 4, 3},
        {"destination left of the image", -2, 0, 4, 1, 0, 0, 0, 0, 2, 0, 2, 0},
        {"source above the block", 0, 0, 3, 3, 0, -1, 0, 1, 0, 0, 0, 0},
        {"beyond the block's right", 0, 0, 10, 1, 4, 0, 1, 0, 5, 0, 2, 0},
        {"one pixel", 7, 6, 1, 1, 3, 2, 7, 6, 3, 2, 8, 6},
    };
    for (const CopyCase& c : cases) {
        // Each case starts from a fresh white image, so pixels left over from earlier cases can't
        // mask errors.
        QImage img(10, 8, QImage::Format_RGB32);
        img.fill(Qt::white);
        HDC dc = CreateImageDC(&img);
        ASSERT_TRUE(DrawPixels(dc, c.x, c.y, c.w, c.h, block.data(), bw, bh, c.srcX, c.srcY))
            << c.name;
        DeleteDC(dc);
        EXPECT_EQ(img.pixel(c.ix, c.iy), Expected(c.bx, c.by)) << c.name;
        EXPECT_EQ(img.pixel(c.outsideX, c.outsideY), 0xFFFFFFFFu) << c.name;
    }
}

TEST(DeviceContext, CopiesThroughAPainterAndIntoOtherImageFormats)
{
    auto block = Block(4, 4);
    // A premultiplied target checks that the copy also works through a painter on that format.
    QImage target(8, 8, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::white);
    {
        QPainter p(&target);
        HDC dc = CreatePainterDC(&p);
        EXPECT_TRUE(DrawPixels(dc, 4, 4, 4, 4, block.data(), 4, 4, 0, 0));
        RECT box;
        // The clip box of a painter DC spans the whole 8 by 8 target.
        ASSERT_TRUE(GetClipBox(dc, &box));
        EXPECT_EQ(box.right, 8);
        EXPECT_EQ(box.bottom, 8);
        DeleteDC(dc);
    }
    // Block pixel (0, 0) lands at the destination origin (4, 4).
    EXPECT_EQ(target.pixel(4, 4), Expected(0, 0));
    EXPECT_EQ(target.pixel(7, 7), Expected(3, 3));
    EXPECT_EQ(target.pixel(3, 3), 0xFFFFFFFFu);

    // An RGB888 image must receive the same colours after format conversion.
    QImage rgb888(4, 4, QImage::Format_RGB888);
    rgb888.fill(Qt::black);
    HDC dc = CreateImageDC(&rgb888);
    DrawPixels(dc, 0, 0, 4, 4, block.data(), 4, 4, 0, 0);
    DeleteDC(dc);
    EXPECT_EQ(rgb888.pixel(2, 1), Expected(2, 1));
}

TEST(DeviceContext, RefusesNothingToCopy)
{
    QImage img(4, 4, QImage::Format_RGB32);
    HDC dc = CreateImageDC(&img);
    uint32_t px = 0;
    // A null pixel buffer, a zero width or a null DC each fail.
    EXPECT_FALSE(DrawPixels(dc, 0, 0, 1, 1, nullptr, 1, 1, 0, 0));
    EXPECT_FALSE(DrawPixels(dc, 0, 0, 0, 1, &px, 1, 1, 0, 0));
    EXPECT_FALSE(DrawPixels(nullptr, 0, 0, 1, 1, &px, 1, 1, 0, 0));
    // A rectangle wholly outside the image still succeeds, because clipping leaves nothing to
    // draw.
    EXPECT_TRUE(DrawPixels(dc, 50, 50, 1, 1, &px, 1, 1, 0, 0))
        << "wholly outside: nothing, no error";
    DeleteDC(dc);
    EXPECT_EQ(CreateImageDC(nullptr), nullptr);
    EXPECT_EQ(GetDC(nullptr), nullptr);
}

TEST(DeviceContext, CapabilitiesOfImagesWindowsAndPainters)
{
    QImage img(200, 100, QImage::Format_RGB32);
    img.setDotsPerMeterX(3780);   // 96 dpi
    img.setDotsPerMeterY(11811);  // 300 dpi
    HDC dc = CreateImageDC(&img);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 300);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 200);
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 100);
    // HORZSIZE is in millimetres: 200 / 96 * 25.4 = 52.9, rounded to 53.
    EXPECT_EQ(GetDeviceCaps(dc, HORZSIZE), 53);  // 200 px at 96 dpi
    // An unknown capability index yields 0.
    EXPECT_EQ(GetDeviceCaps(dc, 12345), 0);
    DeleteDC(dc);

    MessageWidget w;
    // With null user data, RecordProc returns 0 for every message without recording anything.
    HWND hwnd = w.Attach(RecordProc, nullptr);
    w.resize(30, 20);
    w.show();
    Settle();
    HDC wdc = GetDC(hwnd);
    ASSERT_NE(wdc, nullptr);
    EXPECT_EQ(GetDeviceCaps(wdc, LOGPIXELSX), w.logicalDpiX());
    EXPECT_GT(GetDeviceCaps(wdc, HORZRES), 0);
    EXPECT_GT(GetDeviceCaps(wdc, HORZSIZE), 0);
    RECT box;
    // A window DC's clip box is the widget's 30 by 20 size.
    ASSERT_TRUE(GetClipBox(wdc, &box));
    EXPECT_EQ(box.right, 30);
    EXPECT_EQ(box.bottom, 20);
    ReleaseDC(hwnd, wdc);
}

TEST(DeviceContext, FreePaintingOnAWindowRepaintsWhatChanged)
{
    Recorder rec;
    MessageWidget w;
    HWND hwnd = w.Attach(RecordProc, &rec);
    w.resize(40, 30);
    w.show();
    Settle();
    HDC dc = GetDC(hwnd);
    QPainter* p = BeginDCPainting(dc);
    ASSERT_NE(p, nullptr);
    // Only one painter may be open on a DC, so a second begin yields nullptr.
    EXPECT_EQ(BeginDCPainting(dc), nullptr) << "one painter at a time";
    p->fillRect(QRect(5, 5, 3, 3), Qt::green);
    const RECT changed{5, 5, 8, 8};
    // The right and bottom edges are exclusive, so {5,5,8,8} covers exactly the 3 by 3 fill at
    // 5..7.
    EndDCPainting(dc, &changed);
    ReleaseDC(hwnd, dc);
    Settle();
    // grab() shows what the window paints after the repaint.
    const QImage shown = w.grab().toImage();
    EXPECT_EQ(shown.pixel(6, 6) & 0xFFFFFF, 0x00FF00u);
    // The drawing is also kept in the window's surface, not only on screen.
    EXPECT_EQ(w.SurfaceCopy().pixel(7, 7) & 0xFFFFFF, 0x00FF00u);
}

}  // namespace
