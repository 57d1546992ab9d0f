// Printer device contexts over QPdfWriter, capabilities a caller sets, bitmaps stretched onto
// contexts, and the colour chooser's hook.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPdfWriter>

#include <vector>

#include "QtTestUtil.h"
#include "platform/qt/DeviceContext.h"
#include "platform/qt/Dialogs.h"

namespace {

// A 2 x 2 bitmap of 8 bits: palette red, green, blue, white; rows bottom-up.
struct SmallDib {
    // biSize 40, 2 x 2 pixels, 1 plane, 8 bits per pixel, uncompressed, 8 bytes of pixels, and 4
    // palette colours in use.
    BITMAPINFOHEADER header{40, 2, 2, 1, 8, BI_RGB, 8, 0, 0, 4, 0};
    // RGBQUAD is ordered blue, green, red, reserved, so entry 0 is red and entry 2 is blue.
    RGBQUAD colours[4] = {{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}, {255, 255, 255, 0}};
    // Each 2-byte row is padded to 4 bytes, so 8 bytes hold the 2 rows: palette indices 2 and 3 at
    // the bottom, and 0 and 1 above them.
    uint8_t rows[8] = {2, 3, 0, 0, 0, 1, 0, 0};  // bottom: blue, white; top: red, green
};

}  // namespace

// A printer context over QPdfWriter reports the writer's resolution and size, paints only inside a
// started job, and allows one job at a time.
TEST(PrinterContext, PdfJobPaintsThePageAndReportsTheDevice)
{
    const QString file = QDir::temp().filePath("tv-print-test.pdf");
    // Removed first, so that the size check at the end sees only this job's output.
    QFile::remove(file);
    {
        QPdfWriter writer(file);
        writer.setResolution(300);
        HDC dc = CreatePrinterDC(&writer);
        ASSERT_NE(dc, nullptr);
        EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 300);
        EXPECT_EQ(GetDeviceCaps(dc, HORZRES), writer.width());
        EXPECT_EQ(GetDeviceCaps(dc, HORZSIZE), writer.widthMM());
        SmallDib dib;
        // StretchDIBits returns the number of scan lines painted: 0 before StartDoc, and 2 for
        // this bitmap on a started page.
        EXPECT_EQ(StretchDIBits(dc, 0, 0, 100, 100, 0, 0, 2, 2, dib.rows,
                                reinterpret_cast<const BITMAPINFO*>(&dib), DIB_RGB_COLORS, SRCCOPY),
                  0)
            << "nothing is painted outside a job";
        DOCINFO info{sizeof(DOCINFO), "", nullptr, nullptr, 0};
        ASSERT_GT(StartDoc(dc, &info), 0);
        EXPECT_EQ(StartDoc(dc, &info), 0) << "one job at a time";
        EXPECT_GT(StartPage(dc), 0);
        EXPECT_EQ(StretchDIBits(dc, 0, 0, 100, 100, 0, 0, 2, 2, dib.rows,
                                reinterpret_cast<const BITMAPINFO*>(&dib), DIB_RGB_COLORS, SRCCOPY),
                  2);
        EXPECT_GT(EndPage(dc), 0);
        EXPECT_GT(EndDoc(dc), 0);
        // A second EndDoc has no job left to end, so it returns 0.
        EXPECT_EQ(EndDoc(dc), 0);
        DeleteDC(dc);
    }
    // The writer went out of scope above, so its file is finished and must not be empty.
    EXPECT_GT(QFile(file).size(), 0);
    QFile::remove(file);
}

// A capability set on an image context replaces only that capability, and an image context can be
// painted on without StartPage.
TEST(PrinterContext, SetCapabilitiesAndStretchedBitmaps)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::black);
    HDC dc = CreateImageDC(&image);
    SetDeviceCaps(dc, LOGPIXELSX, 600);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 600);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 8) << "the others still from the image";
    EXPECT_EQ(StartDoc(dc, nullptr), 1) << "an image is painted on directly";
    SmallDib dib;
    ASSERT_EQ(StretchDIBits(dc, 0, 0, 8, 8, 0, 0, 2, 2, dib.rows,
                            reinterpret_cast<const BITMAPINFO*>(&dib), DIB_RGB_COLORS, SRCCOPY),
              2);
    // Stretched from 2 x 2 to 8 x 8, each source pixel covers a 4 x 4 quarter. (1, 1) lies in the
    // top-left quarter, which shows red because the bottom-up DIB rows are turned to top-down.
    EXPECT_EQ(image.pixel(1, 1) & 0xFFFFFF, 0xFF0000u) << "top-left red";
    EXPECT_EQ(image.pixel(6, 1) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(image.pixel(1, 6) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(image.pixel(6, 6) & 0xFFFFFF, 0xFFFFFFu);
    // 1 is BI_RLE8, a compressed format, which StretchDIBits refuses by returning 0.
    dib.header.biCompression = 1;
    EXPECT_EQ(StretchDIBits(dc, 0, 0, 8, 8, 0, 0, 2, 2, dib.rows,
                            reinterpret_cast<const BITMAPINFO*>(&dib), DIB_RGB_COLORS, SRCCOPY),
              0)
        << "compressed bitmaps are not painted";
    DeleteDC(dc);
}

// ChooseColor goes through the hook: on true the out colour is the one chosen, and on false the
// caller's colour is left as it was.
TEST(ColourChooser, TheHookAnswers)
{
    // The hook answers initial + 1 and reports a cancel for an initial colour of 0, so 10 gives 11
    // and 0 leaves 77.
    const ColorChooserHook old = SetColorChooserHook([](QWidget*, COLORREF initial, COLORREF* out) {
        *out = initial + 1;
        return initial != 0;
    });
    COLORREF chosen = 77;
    EXPECT_TRUE(ChooseColor(nullptr, 10, &chosen));
    EXPECT_EQ(chosen, 11u);
    chosen = 77;
    EXPECT_FALSE(ChooseColor(nullptr, 0, &chosen));
    EXPECT_EQ(chosen, 77u) << "a cancel leaves the colour";
    // Put back the previous hook so that later tests see the chooser they expect.
    SetColorChooserHook(old);
}
