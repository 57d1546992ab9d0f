// The engine proxy over the real drawing engine: canvases of the window's size, the picture
// reaching the window's image through Flush, BlitRect and the blit switch.
#include <gtest/gtest.h>

#include <QImage>

#include "CEngineProxy.h"
#include "LayerStyle.h"
#include "Module.h"
#include "TestUtil.h"
#include "platform/qt/DeviceContext.h"
#include "platform/qt/Window.h"
#include "support/CLogger.h"

namespace {

// A window procedure that handles nothing, so the proxy's drawing is the only thing that changes
// the window.
LRESULT NoProc(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

// A solid brush of one colour, with the other fields at their defaults.
CBrushStyle Solid(COLORREF c)
{
    CBrushStyle b;
    b.fillColour = c;
    b.hatch = HATCH_SOLID;
    return b;
}

// Each test gets a shown 64 x 48 message widget, its device context and a recorder of message
// boxes.
class Proxy : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The engine library is bound from "this library's" folder: the program folder.
        g_moduleFolder = TestProgramFolder().c_str();
        window = new MessageWidget;
        hwnd = window->Attach(NoProc, nullptr);
        window->resize(64, 48);
        // The window is shown and settled before its context is taken, so the context sees its
        // final size.
        window->show();
        Settle();
        dc = GetDC(hwnd);
        ASSERT_NE(dc, nullptr);
    }
    void TearDown() override
    {
        // The context is given back before the widget that owns it is deleted.
        ReleaseDC(hwnd, dc);
        delete window;
    }

    // What the screen shows after pending events run; InImage instead reads the window's own image
    // as the proxy last wrote it.
    QRgb Shown(int x, int y)
    {
        Settle();
        return window->grab().toImage().pixel(x, y) & 0xFFFFFF;
    }
    QRgb InImage(int x, int y) { return window->SurfaceCopy().pixel(x, y) & 0xFFFFFF; }

    MessageWidget* window = nullptr;
    HWND hwnd = nullptr;
    HDC dc = nullptr;
    BoxRecorder boxes;
};

// A proxy without Init has no engine: queries give 0 or null and drawing calls do nothing.
TEST_F(Proxy, WithoutAnEngineEverythingAnswersZero)
{
    CEngineProxy p;
    EXPECT_EQ(p.Engine(), nullptr);
    EXPECT_EQ(p.GetPixels(), nullptr);
    EXPECT_EQ(p.GetWidth(), 0);
    EXPECT_EQ(p.GetFontCount(), 0);
    const CFontInfo info = p.GetFontInfo(0);
    const CFontInfo zero{};
    // Compared byte for byte with a value-initialised record, so every field must be zero.
    EXPECT_EQ(std::memcmp(&info, &zero, sizeof info), 0);
    const CBrushStyle red = Solid(RGB(255, 0, 0));
    p.FillRect(0, 0, 10, 10, &red);
    p.Flush();
    p.BlitRect(0, 0, 5, 5, 0, 0, nullptr);
    EXPECT_EQ(p.CreateCanvas(10, 10), 0) << "the interface's own body";
}

TEST_F(Proxy, InitBindsTheEngineAndFlushShowsThePicture)
{
    CEngineProxy p;
    // Init returns 1 once the engine is bound and a canvas of the given size is made.
    ASSERT_EQ(p.Init(dc, 64, 48), 1);
    ASSERT_NE(p.Engine(), nullptr);
    EXPECT_EQ(p.GetWidth(), 64);
    EXPECT_EQ(p.GetHeight(), 48);
    int dx = 0, dy = 0;
    p.GetDpi(&dx, &dy);
    EXPECT_EQ(dx, window->logicalDpiX()) << "the window's resolution";
    const CBrushStyle white = Solid(RGB(255, 255, 255));
    const CBrushStyle red = Solid(RGB(255, 0, 0));
    // Corners are inclusive: 63 and 47 are the last pixels of the 64 x 48 canvas.
    p.FillRect(0, 0, 63, 47, &white);
    p.FillRect(10, 10, 20, 20, &red);
    p.Flush();
    EXPECT_EQ(Shown(15, 15), 0xFF0000u);
    EXPECT_EQ(Shown(40, 40), 0xFFFFFFu);
    // Nothing in this run shows a message box.
    EXPECT_TRUE(boxes.Take().empty());
}

TEST_F(Proxy, SizeFromTheClipBoxAndANewCanvasOnEachInit)
{
    CEngineProxy p;
    // Sizes of -1 take the canvas size from the context's clip box, here the window's 64 x 48.
    ASSERT_EQ(p.Init(dc, -1, -1), 1);
    EXPECT_EQ(p.GetWidth(), 64);
    EXPECT_EQ(p.GetHeight(), 48);
    RenderEngine* first = p.Engine();
    window->resize(100, 30);
    Settle();
    // A second Init keeps the engine and makes a canvas of the new size.
    ASSERT_EQ(p.Init(dc, 100, 30), 1);
    EXPECT_EQ(p.Engine(), first) << "the same engine, a new canvas";
    EXPECT_EQ(p.GetWidth(), 100);
    EXPECT_EQ(p.GetHeight(), 30);
    const CBrushStyle blue = Solid(RGB(0, 0, 255));
    p.FillRect(0, 0, 99, 29, &blue);
    p.Flush();
    // (99,29) is the new canvas's last pixel, filled because corners are inclusive.
    EXPECT_EQ(InImage(99, 29), 0x0000FFu);
}

TEST_F(Proxy, BlitSwitchKeepsTheWindowUntilTheNextFlush)
{
    CEngineProxy p;
    ASSERT_EQ(p.Init(dc, 64, 48), 1);
    const CBrushStyle white = Solid(RGB(255, 255, 255));
    const CBrushStyle green = Solid(RGB(0, 255, 0));
    p.FillRect(0, 0, 63, 47, &white);
    p.Flush();
    // With blit off, Flush, Paint and BlitRect leave the window image alone, though the engine's
    // pixels turn green.
    p.EnableBlit(0);
    p.FillRect(0, 0, 63, 47, &green);
    p.Flush();
    p.Paint(dc);
    p.BlitRect(0, 0, 10, 10, 0, 0, nullptr);
    EXPECT_EQ(InImage(5, 5), 0xFFFFFFu) << "drawn in the engine, not shown";
    EXPECT_EQ(p.GetPixels()[0] & 0xFFFFFF, 0x00FF00u);
    // Only 1 turns blitting back on; 2 leaves it off.
    p.EnableBlit(2);
    p.Flush();
    EXPECT_EQ(InImage(5, 5), 0xFFFFFFu) << "on exactly with 1";
    p.EnableBlit(1);
    p.Flush();
    EXPECT_EQ(InImage(5, 5), 0x00FF00u);
}

TEST_F(Proxy, BlitRectRestoresJustItsRectangle)
{
    CEngineProxy p;
    ASSERT_EQ(p.Init(dc, 64, 48), 1);
    const CBrushStyle red = Solid(RGB(255, 0, 0));
    // Red is drawn with blit off and blit is turned back on without a Flush, so the window still
    // holds its earlier picture and only BlitRect can bring red in.
    p.EnableBlit(0);
    p.FillRect(0, 0, 63, 47, &red);
    p.EnableBlit(1);
    // One pixel when both ends are equal.
    p.BlitRect(7, 9, 7, 9, 7, 9, nullptr);
    const QImage img = window->SurfaceCopy();
    EXPECT_EQ(img.pixel(7, 9) & 0xFFFFFF, 0xFF0000u);
    // The neighbours right of and below the copied pixel keep the old picture.
    EXPECT_NE(img.pixel(8, 9) & 0xFFFFFF, 0xFF0000u);
    EXPECT_NE(img.pixel(7, 10) & 0xFFFFFF, 0xFF0000u);
    // Both ends included.
    p.BlitRect(20, 10, 30, 20, 20, 10, nullptr);
    const QImage img2 = window->SurfaceCopy();
    EXPECT_EQ(img2.pixel(20, 10) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(img2.pixel(30, 20) & 0xFFFFFF, 0xFF0000u);
    EXPECT_NE(img2.pixel(31, 20) & 0xFFFFFF, 0xFF0000u);
}

TEST_F(Proxy, ADrawingShowsProgressAtMostEveryTenthOfASecondAndAlwaysItsEnd)
{
    CEngineProxy p;
    ASSERT_EQ(p.Init(dc, 64, 48), 1);
    const CBrushStyle white = Solid(RGB(255, 255, 255));
    const CBrushStyle red = Solid(RGB(255, 0, 0));
    const CBrushStyle blue = Solid(RGB(0, 0, 255));
    p.FillRect(0, 0, 63, 47, &white);
    p.Flush();
    // Between BeginDrawing and EndDrawing, Flush shows the picture only once a tenth of a second
    // has passed since the last one shown.
    p.BeginDrawing();
    p.FillRect(0, 0, 63, 47, &red);
    p.Flush();  // right after the start: left for later
    EXPECT_EQ(InImage(5, 5), 0xFFFFFFu);
    // Just over a tenth of a second, so the next Flush qualifies.
    QThread::msleep(110);
    p.Flush();  // a while into the drawing: shown
    EXPECT_EQ(InImage(5, 5), 0xFF0000u);
    p.FillRect(0, 0, 63, 47, &blue);
    p.Flush();
    // The interval counts from the last shown Flush, not from BeginDrawing: this Flush comes more
    // than 100 ms after the start yet is held back.
    EXPECT_EQ(InImage(5, 5), 0xFF0000u);
    p.EndDrawing();  // the end shows the last picture
    EXPECT_EQ(InImage(5, 5), 0x0000FFu);
    // Outside a full redraw (the tools' quick draws) every Flush shows.
    p.FillRect(0, 0, 63, 47, &white);
    p.Flush();
    EXPECT_EQ(InImage(5, 5), 0xFFFFFFu);
}

TEST_F(Proxy, ReleaseFreesTheCanvasAndForgetsTheTarget)
{
    CEngineProxy p;
    ASSERT_EQ(p.Init(dc, 64, 48), 1);
    // FreeCanvas drops the canvas and the target context, after which Flush has nothing to copy.
    p.FreeCanvas();
    EXPECT_EQ(p.targetDC, nullptr);
    EXPECT_EQ(p.GetPixels(), nullptr);
    p.Flush();  // no target, no canvas: nothing
}

TEST_F(Proxy, AnImageContextTakesThePictureToo)
{
    CEngineProxy p;
    QImage img(32, 16, QImage::Format_RGB32);
    img.fill(Qt::black);
    HDC idc = CreateImageDC(&img);
    // For an image context, the -1 sizes come from the image, here 32 wide.
    ASSERT_EQ(p.Init(idc, -1, -1), 1);
    EXPECT_EQ(p.GetWidth(), 32);
    const CBrushStyle red = Solid(RGB(255, 0, 0));
    p.FillRect(0, 0, 31, 15, &red);
    p.Flush();
    // The image's last pixel turns red, so Flush writes into the image.
    EXPECT_EQ(img.pixel(31, 15) & 0xFFFFFF, 0xFF0000u);
    // The proxy lets go of the context before the context is deleted.
    p.Release();
    DeleteDC(idc);
}

}  // namespace
