// The style lists over the real drawing engine, the raster preview's window and the print
// layout of a page.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstring>

#include "CMapControl.h"
#include "CNiceSliderCtrl.h"
#include "CPageWriter.h"
#include "CStyleComboBox.h"
#include "StyleDialogs.h"
#include "StylePreviews.h"
#include "TestUtil.h"
#include "support/CLogger.h"

namespace {

class StyleList : public ::testing::Test {
protected:
    // The engine library and its fonts are found from the program folder.
    void SetUp() override { g_moduleFolder = TestProgramFolder().c_str(); }
};

// Copies the display text of every item, item i to element i, so the tests can search the texts
// with standard algorithms; an empty box gives an empty vector.
std::vector<QString> Texts(const CStyleComboBox& box)
{
    std::vector<QString> out;
    for (int i = 0; i < box.count(); ++i)
        out.push_back(box.itemText(i));
    return out;
}

}  // namespace

TEST_F(StyleList, LineAndPatternListsHoldTheirFixedItems)
{
    CStyleComboBox box;
    box.Fill(STYLE_LIST_LINES);
    // The line list holds styles 1 to 63 in order, so each item's data is its index plus one.
    ASSERT_EQ(box.count(), 63);
    EXPECT_EQ(box.ItemData(0), 1);
    EXPECT_EQ(box.ItemData(62), 63);
    EXPECT_EQ(box.MeasureItem(), 27);

    // Fill replaces the line items: the count that follows is the pattern list alone.
    box.Fill(STYLE_LIST_PATTERNS);
    // Codes 1 to 8 and then 12 to 175 make 8 + 164 = 172 items, which the data checks at indexes
    // 7, 8 and 171 confirm.
    ASSERT_EQ(box.count(), 172);
    const std::vector<QString> texts = Texts(box);
    for (const char* absent : {"9", "10", "11"})
        EXPECT_EQ(std::count(texts.begin(), texts.end(), QString(absent)), 0) << absent;
    EXPECT_EQ(box.ItemData(7), 8);
    EXPECT_EQ(box.ItemData(8), 12);
    EXPECT_EQ(box.ItemData(171), 175);
    EXPECT_EQ(box.MeasureItem(), 31);
    // Pattern 9 is not listed: its digits select the first item they begin.
    const int ninety =
        static_cast<int>(std::find(texts.begin(), texts.end(), QString("90")) - texts.begin());
    // SelectString matches by prefix. "9" has no item of its own, so it lands on "90", the first
    // text beginning with it, and that item becomes current.
    EXPECT_EQ(box.SelectString("9"), ninety);
    EXPECT_EQ(box.currentText(), "90");
    // No pattern text begins with "999", so -1 comes back.
    EXPECT_EQ(box.SelectString("999"), -1);

    // Seven is not one of the list kinds. The box ends empty, so Fill cleared the 172 pattern
    // items even though it added none.
    box.Fill(7);
    EXPECT_EQ(box.count(), 0) << "an unknown kind leaves the list empty";
}

TEST_F(StyleList, FontFamiliesAreListedOnceWithTheirFirstIndex)
{
    CEngineProxy reference;
    CStyleComboBox box(nullptr, &reference);
    // The filter here admits every font, so the count below depends only on how families are
    // merged.
    box.SetOptions(true, FONT_FILTER_ALL);
    box.Fill(STYLE_LIST_FONTS);
    const int fonts = reference.GetFontCount();
    ASSERT_GT(fonts, 0);
    // The families as the engine scans them, runs of one name counted once.
    int runs = 0;
    QString last;
    std::vector<int> firsts;
    for (int i = 0; i < fonts; ++i) {
        const QString family = QString::fromUtf8(reference.GetFontInfo(i).family);
        if (i == 0 || family.compare(last, Qt::CaseInsensitive) != 0) {
            ++runs;
            firsts.push_back(i);
        }
        last = family;
    }
    // The box count must equal the run count, so only neighbouring equal names are merged, not
    // repeats further apart.
    ASSERT_EQ(box.count(), runs);
    for (int i = 0; i < box.count(); ++i)
        EXPECT_NE(std::find(firsts.begin(), firsts.end(), box.ItemData(i)), firsts.end());
    for (int i = 1; i < box.count(); ++i)
        EXPECT_NE(box.itemText(i).compare(box.itemText(i - 1), Qt::CaseInsensitive), 0)
            << "neighbours differ";
    EXPECT_EQ(box.MeasureItem(), 22);

    // Symbol fonts only, sorted: the bundled "Brenvolt Map" among them.
    box.SetOptions(false, FONT_FILTER_SYMBOL);
    box.SetSorted(true);
    box.Fill(STYLE_LIST_FONTS);
    ASSERT_GT(box.count(), 0);
    EXPECT_GE(box.SelectString("Brenvolt Map"), 0);
    for (int i = 0; i < box.count(); ++i)
        EXPECT_TRUE(reference.GetFontInfo(box.ItemData(i)).symbolCharmap);
    for (int i = 1; i < box.count(); ++i)
        EXPECT_LE(box.itemText(i - 1).compare(box.itemText(i), Qt::CaseInsensitive), 0);
}

TEST_F(StyleList, SymbolListHoldsTheCodesWithAGlyph)
{
    CEngineProxy proxy;
    CStyleComboBox box(nullptr, &proxy);
    box.Fill(STYLE_LIST_SYMBOLS);
    ASSERT_GT(box.count(), 0);
    // The symbol list checks codes below 127, so a count under 127 shows that at least one code
    // was dropped.
    ASSERT_LT(box.count(), 127) << "codes without a glyph are left out";
    CSymbolStyle s;
    std::strcpy(s.name, "Brenvolt Map");
    s.size = 14;
    // The proxy is initialised before drawing, because the glyph check below draws each code
    // through it.
    proxy.Init(nullptr, 100, 100);
    for (int code = 0; code < 127; ++code) {
        s.code = code;
        // The corners start at zero. If a draw writes nothing, 0 > 0 is false, and the code must
        // then be absent from the list.
        int corners[8] = {};
        proxy.DrawSymbol(0, 0, &s, corners, true);
        const bool listed = box.findData(code) >= 0;
        // A code is listed exactly when its drawn corners have corners[1] greater than corners[3].
        EXPECT_EQ(listed, corners[1] > corners[3]) << code;
    }
}

TEST_F(StyleList, ItemsAreDrawnByTheEngine)
{
    CStyleComboBox box;
    box.Fill(STYLE_LIST_LINES);
    // Item 1 holds style 2, because the line list's data is the index plus one.
    box.setCurrentIndex(1);  // style 2: solid
    QImage item(120, 27, QImage::Format_RGB32);
    // The image is filled with magenta first, so any pixel the draw leaves untouched would fail
    // the colour checks.
    item.fill(Qt::magenta);
    {
        QPainter p(&item);
        box.DrawItem(&p, QRect(0, 0, 120, 27), 1, false, false);
        // Index -1 draws nothing, so the checks below still see the first draw.
        box.DrawItem(&p, QRect(0, 0, 120, 27), -1, false, false);  // no item: nothing
    }
    // Masking with 0xFFFFFF drops the alpha byte that Format_RGB32 pixels carry.
    EXPECT_EQ(item.pixel(5, 5) & 0xFFFFFF, 0xFEFEFEu) << "item background";
    EXPECT_EQ(item.pixel(60, 13) & 0xFFFFFF, 0u) << "the black line across";
    {
        QPainter p(&item);
        // Only the selected flag changes, and the item background is repainted in the selection
        // colour.
        box.DrawItem(&p, QRect(0, 0, 120, 27), 1, true, false);
    }
    EXPECT_EQ(item.pixel(5, 5) & 0xFFFFFF, 0xC0DCC0u) << "a selected item (BGR 0xC0DCC0)";
}

// Zoomed raster size, scroll offset and canvas size in pixels, then the expected window edges in
// map units, ordered like CGeoRect: left, top, right, bottom.
struct WindowCase {
    const char* name;
    int zw, zh, sx, sy, w, h;
    double left, top, right, bottom;
};

TEST(GetRasterPreviewWindow, FollowsZoomScrollAndEdges)
{
    // A raster of 200 x 100 units.
    CGeoRect extent;
    extent.r[0] = 1000;
    extent.r[1] = 600;
    extent.r[2] = 1200;
    extent.r[3] = 500;
    // At zoom 200 x 100 one pixel is one unit. A canvas of 100 x 50 at scroll 0 shows 1000 to 1100
    // and 600 to 550. At scroll x 150, 150 + 100 passes 200, so the window shifts back to 1100 to
    // 1200. At scroll y 80 only 20 rows remain, so the top is 600 - 80 = 520 and the bottom stays
    // at 500.
    const WindowCase cases[] = {
        {"top-left part at zoom 100", 200, 100, 0, 0, 100, 50, 1000, 600, 1100, 550},
        {"past the right edge: moved back left", 200, 100, 150, 0, 100, 50, 1100, 600, 1200, 550},
        {"past the bottom edge: cut", 200, 100, 0, 80, 100, 50, 1000, 520, 1100, 500},
        {"narrower than the canvas: widened, aspect kept", 50, 25, 0, 0, 100, 50, 1000, 600, 1200,
         500},
        {"lower than the canvas", 400, 20, 0, 0, 100, 50, 1000, 600, 1020, 500},
        {"zoomed size 0: the whole raster", 0, 0, 0, 0, 100, 50, 1000, 600, 1200, 500},
        {"zoomed height 0", 200, 0, 10, 10, 100, 50, 1000, 600, 1200, 500},
        {"empty canvas", 200, 100, 0, 0, 0, 0, 1000, 600, 1200, 500},
    };
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is computed independently from the same extent; SCOPED_TRACE names the case in
        // any failure.
        const CGeoRect r =
            CMapControl::GetRasterPreviewWindow(extent, c.zw, c.zh, c.sx, c.sy, c.w, c.h);
        EXPECT_DOUBLE_EQ(r[0], c.left);
        EXPECT_DOUBLE_EQ(r[1], c.top);
        EXPECT_DOUBLE_EQ(r[2], c.right);
        EXPECT_DOUBLE_EQ(r[3], c.bottom);
    }
}

TEST(PrintLayout, TwoThirdsOfThePrinterStretchedOverTheRectangle)
{
    // 23.622 pixels per millimetre and 600 dots per inch.
    const PrintLayout a = ComputePrintLayout(23622, 1000, 23622, 1000, 600, 600, 0, 0, 200, 100);
    EXPECT_EQ(a.bitmapWidth, 3149);
    EXPECT_EQ(a.bitmapHeight, 1574);
    EXPECT_EQ(a.dpiX, 400);
    EXPECT_EQ(a.dpiY, 400);
    EXPECT_EQ(a.device.left, 0);
    EXPECT_EQ(a.device.top, 0);
    EXPECT_EQ(a.device.right, 4724);
    EXPECT_EQ(a.device.bottom, 2362);
    // A4 at 300 dpi, a rectangle away from the corner.
    const PrintLayout b = ComputePrintLayout(2480, 210, 3508, 297, 300, 300, 20, 30, 120, 100);
    EXPECT_EQ(b.bitmapWidth, 786);   // trunc(trunc(100 x 11.8095) x 2 / 3.0)
    EXPECT_EQ(b.bitmapHeight, 550);  // trunc(trunc(70 x 11.8114) x 2 / 3.0)
    EXPECT_EQ(b.dpiX, 200);
    // Each device edge is the millimetre coordinate times its own axis ratio, truncated: 20 x
    // 11.8095 = 236.2 becomes 236, and 100 x 11.8114 = 1181.1 becomes 1181.
    EXPECT_EQ(b.device.left, 236);
    EXPECT_EQ(b.device.top, 354);
    EXPECT_EQ(b.device.right, 1417);
    EXPECT_EQ(b.device.bottom, 1181);
    // A device that reports no millimetres has no bitmap.
    const PrintLayout c = ComputePrintLayout(2480, 0, 3508, 0, 300, 300, 0, 0, 100, 100);
    EXPECT_EQ(c.bitmapWidth, 0);
    EXPECT_EQ(c.bitmapHeight, 0);
}

TEST(RasterDialogZoom, StepsUpAndDown)
{
    std::vector<int> up, down, fromTen;
    // Each step's result is recorded, so both the step sizes and the limits are checked.
    for (int z = 100, i = 0; i < 3; ++i)
        up.push_back(z = CRasterStyleDlg::ZoomIn(z));
    for (int z = 100, i = 0; i < 7; ++i)
        down.push_back(z = CRasterStyleDlg::ZoomOut(z));
    for (int z = 10, i = 0; i < 9; ++i)
        fromTen.push_back(z = CRasterStyleDlg::ZoomIn(z));
    // Zoom steps up by 30 from 100, and the repeated 150 shows that 150 is the ceiling.
    EXPECT_EQ(up, (std::vector<int>{130, 150, 150}));
    // Zoom steps down by 20 to 20, then by 5, and the repeated 10 shows that 10 is the floor.
    EXPECT_EQ(down, (std::vector<int>{80, 60, 40, 20, 15, 10, 10}));
    // Zoom steps by 5 up to 30, then by 30 up to the 150 ceiling.
    EXPECT_EQ(fromTen, (std::vector<int>{15, 20, 25, 30, 60, 90, 120, 150, 150}));
}

TEST(NiceSlider, JumpsToTheClickAndTellsTrackThenPosition)
{
    CNiceSliderCtrl slider(Qt::Horizontal);
    slider.setRange(0, 100);
    // With a width of 220, x = 219 is the last pixel on the right.
    slider.resize(220, 24);
    slider.show();
    std::vector<std::pair<int, int>> heard;
    slider.SetOnScroll([&](int code, int position) { heard.emplace_back(code, position); });
    auto send = [&](QEvent::Type type, int x, Qt::MouseButtons buttons) {
        const QPoint at(x, 12);
        // The button that changed is always the left one, while the held buttons vary, so a
        // release carries NoButton.
        QMouseEvent e(type, at, slider.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(&slider, &e);
    };
    // A press away from the thumb jumps straight to the value under the cursor.
    send(QEvent::MouseButtonPress, 219, Qt::LeftButton);
    EXPECT_EQ(slider.value(), 100) << "the far end, not one page towards it";
    send(QEvent::MouseMove, 110, Qt::LeftButton);
    // The middle of the track is expected near 50; the tolerance allows a few values either way.
    EXPECT_NEAR(slider.value(), 50, 3);
    send(QEvent::MouseButtonRelease, 110, Qt::NoButton);
    // The three notices come from the press, the move and the release.
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0], std::make_pair(TB_THUMBTRACK, 100));
    EXPECT_EQ(heard[1].first, TB_THUMBTRACK);
    EXPECT_EQ(heard[2].first, TB_THUMBPOSITION);
    // The release reports the final value with TB_THUMBPOSITION, after the track notices.
    EXPECT_EQ(heard[2].second, slider.value());
    // A click where the thumb already is changes nothing and tells nothing.
    heard.clear();
    send(QEvent::MouseButtonPress, 110, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, 110, Qt::NoButton);
    EXPECT_TRUE(heard.empty());
}
