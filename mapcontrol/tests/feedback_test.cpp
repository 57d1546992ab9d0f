// Tool feedback on the window's image: rubber bands that leave nothing behind, the pan picture,
// the snap marker and the cursor it hides. Pictures go to TV_PICTURES_DIR when it is set.
#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>

#include "ToolFixture.h"
#include "platform/qt/Cursors.h"

namespace {

// Saves a picture only when TV_PICTURES_DIR is set and not empty, so with it unset the tests write
// nothing. The directory is made first so the save has somewhere to go, and the name becomes the
// file name with .png added.
void Keep(const QImage& img, const char* name)
{
    const QByteArray dir = qgetenv("TV_PICTURES_DIR");
    if (!dir.isEmpty()) {
        // mkpath makes every missing level and succeeds when the directory already exists, so
        // several tests can call Keep in turn.
        QDir().mkpath(QString::fromUtf8(dir));
        img.save(QString::fromUtf8(dir) + "/" + name + ".png");
    }
}

// Counts pixels whose RGB differs, masking off the alpha byte so a change in alpha alone is not
// counted. Each differing pixel adds 1 through the bool conversion. The size is taken from a, so
// both images are expected to be the same size.
int DifferentPixels(const QImage& a, const QImage& b)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += (a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF);
    return n;
}

// Each band tool draws over the picture while dragged, and dragging back to the start must restore
// every pixel. The band from 100,100 to 180,170 must leave nothing once the pointer passes 120,110
// and ends on 100,100, where the band has no size.
TEST_F(ToolTest, ABandDraggedBackToItsStartLeavesThePictureAsTheEngineDrewIt)
{
    // Taken before any tool is set, this is the picture every case compares with, so each case
    // must leave the window as it found it.
    const QImage picture = Shown();
    const struct {
        const char* name;
        int mode;
    } cases[] = {{"zoom rectangle", MODE_ZOOM_IN},
                 {"select rectangle", MODE_SELECT_RECT},
                 {"select circle", MODE_SELECT_CIRCLE},
                 {"sketch rectangle", MODE_SKETCH_RECT}};
    for (const auto& c : cases) {
        control->SetMode(c.mode);
        Down(100, 100);
        Move(140, 130);
        // A second move makes the control erase the band of the first move before drawing the new
        // one.
        Move(180, 170);
        const QImage during = Shown();
        // An outline from 100,100 to 180,170 runs to about 300 pixels, so more than 100 only
        // proves that something was drawn.
        EXPECT_GT(DifferentPixels(during, picture), 100) << c.name << ": the band is drawn";
        Keep(during, c.name);
        Move(120, 110);
        Move(100, 100);
        // At the start point the band has no size, so zero differing pixels means every earlier
        // band was fully erased.
        EXPECT_EQ(DifferentPixels(Shown(), picture), 0) << c.name;
        SendMessage(hwnd, WM_CAPTURECHANGED, 0, 0);  // the drag ends without a release
        // Releasing the capture as well keeps the next case from starting while the mouse is still
        // held by this drag.
        ReleaseCapture();
        // Leaving the tool and redrawing puts the engine's picture back before the next tool
        // starts.
        control->SetMode(MODE_NONE);
        control->Redraw();
    }
}

TEST_F(ToolTest, AnOwnerThatDrawsItsOwnBandGetsNothingDrawnOver)
{
    // The owner answers 1 only to a digitize message that reports an existing sketch, and 0 to
    // everything else, so only that case hands the band to the owner.
    owner.reply = [](UINT msg, WPARAM wParam, LPARAM) -> LRESULT {
        return msg == WM_MAPCTRL_DIGITIZE && (wParam & DIGITIZE_SKETCH_EXISTED) ? 1 : 0;
    };
    const QImage picture = Shown();
    for (int mode : {MODE_SELECT_RECT, MODE_SELECT_CIRCLE}) {
        control->SetMode(mode);
        Down(100, 100);
        Move(160, 150);
        // No difference during the drag shows the control drew no band of its own.
        EXPECT_EQ(DifferentPixels(Shown(), picture), 0) << mode;
        SendMessage(hwnd, WM_CAPTURECHANGED, 0, 0);
        ReleaseCapture();
    }
}

// The measuring tool draws a line from its last vertex to the pointer, and a line that was
// vertical must be wiped entirely when the pointer moves on.
TEST_F(ToolTest, TheLineBandIsRestoredAlsoAfterAVerticalMove)
{
    control->SetMode(MODE_MEASURE_LENGTH);
    Click(50, 40);
    const QImage picture = Shown();
    Move(50, 200, 0);  // straight below the vertex
    // The line from 50,40 down to 50,200 is about 160 pixels long, so more than 50 differing
    // pixels shows that it was drawn.
    EXPECT_GT(DifferentPixels(Shown(), picture), 50);
    Move(250, 200, 0);
    const QImage img = Shown();
    Keep(img, "line band");
    // With the pointer at 250,200 the line runs diagonally and meets column 50 only near the
    // vertex at y 40, so rows 50 to 189 of that column must again match the picture.
    for (int y = 50; y < 190; ++y)
        EXPECT_EQ(img.pixel(50, y), picture.pixel(50, y)) << "the vertical band is gone at y " << y;
}

TEST_F(ToolTest, APanDragShowsThePictureShiftedWithTheBackgroundBehind)
{
    control->SetMode(MODE_PAN);
    const QImage picture = Shown();
    Down(200, 150);
    Move(220, 160);
    Move(240, 170);  // shows the offset of the previous move: 20, 10
    const QImage img = Shown();
    Keep(img, "pan");
    // The image sits 20 right and 10 down, so columns 0 to 19 are uncovered and must show the
    // background colour, with alpha masked off.
    EXPECT_EQ(GetWindowCursor(hwnd), 137) << "the open hand while panning";
    for (int x = 0; x < 20; ++x)
        EXPECT_EQ(img.pixel(x, 100) & 0xFFFFFF, 0x0000FFu) << "background strip at x " << x;
    // The top left corner lies in both uncovered strips: the 20 columns on the left and the 10
    // rows on top.
    EXPECT_EQ(img.pixel(5, 5) & 0xFFFFFF, 0x0000FFu);
    // Sampling every 7th column and 11th row from 40,30 stays clear of the strips. Each pixel must
    // equal the picture's pixel 20 left and 10 up, so 47,41 comes from 27,31. ASSERT stops at the
    // first mismatch, so a wrong shift is reported once.
    for (int x = 40; x < 400; x += 7)
        for (int y = 30; y < 300; y += 11)
            ASSERT_EQ(img.pixel(x, y), picture.pixel(x - 20, y - 10)) << x << "," << y;
    SendMessage(hwnd, WM_CAPTURECHANGED, 0, 0);
    ReleaseCapture();
}

// With the snap buffer on, a pointer near a vertex is reported to the owner at the vertex's pixel.
// A marker takes the cursor's place until the pointer moves away.
TEST_F(ToolTest, TheSnapMarkerShowsWhereThePointerSnappedAndGoesAway)
{
    control->SetMode(MODE_NONE);
    control->EnableSnapBuffer(1);
    control->Redraw();
    const QImage picture = Shown();
    int v[2];
    control->MapToScreen(540200, 6580200, v);  // a corner of square A
    // Take empties the owner's record here, so Of finds only the messages from the move below.
    owner.Take();
    // The pointer is 2 right and 3 up of the corner, close enough to snap.
    Move(v[0] + 2, v[1] - 3, 0);
    auto moves = owner.Of(WM_MOUSEMOVE);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(GET_X_LPARAM(moves[0].lParam), v[0]) << "the owner gets the snapped pixel";
    EXPECT_EQ(GET_Y_LPARAM(moves[0].lParam), v[1]);
    const QImage marked = Shown();
    Keep(marked, "snap marker");
    // The marker is a red square that is still red 4 pixels up and left, with black arms reaching
    // at least 15 right and 20 up.
    EXPECT_EQ(marked.pixel(v[0], v[1]) & 0xFFFFFF, 0xFF0000u) << "red square";
    EXPECT_EQ(marked.pixel(v[0] - 4, v[1] - 4) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(marked.pixel(v[0] + 15, v[1]) & 0xFFFFFF, 0x000000u) << "black cross";
    EXPECT_EQ(marked.pixel(v[0], v[1] - 20) & 0xFFFFFF, 0x000000u);
    EXPECT_EQ(GetWindowCursor(hwnd), CURSOR_NONE) << "the marker stands for the cursor";
    // The control answers WM_SETCURSOR with 1 and keeps the cursor hidden instead of bringing back
    // the tool's cursor.
    EXPECT_EQ(SendMessage(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd), 0), 1);
    EXPECT_EQ(GetWindowCursor(hwnd), CURSOR_NONE);

    // At 380,30 nothing is within snap range, so the marker must go without trace. 1010 is the
    // arrow in the cursor table below.
    Move(380, 30, 0);
    EXPECT_EQ(DifferentPixels(Shown(), picture), 0) << "the marker is gone";
    EXPECT_EQ(GetWindowCursor(hwnd), 1010) << "the tool's cursor is back";
}

// A marker at x 0 lies partly outside the window, and the part inside must still be drawn and
// removed.
TEST_F(ToolTest, ASnapMarkerAtTheWindowsEdgeIsRemovedToo)
{
    AddWkt("POINT (540000 6580150)");  // on the left edge of the window
    control->SetMode(MODE_NONE);
    control->EnableSnapBuffer(1);
    control->Redraw();
    const QImage picture = Shown();
    int v[2];
    control->MapToScreen(540000, 6580150, v);
    // This is asserted so the test really covers the edge: a point not in column 0 would only test
    // an ordinary marker.
    ASSERT_EQ(v[0], 0);
    Move(2, v[1], 0);
    const QImage marked = Shown();
    EXPECT_EQ(marked.pixel(0, v[1]) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(GetWindowCursor(hwnd), CURSOR_NONE);
    Move(300, 30, 0);
    EXPECT_EQ(DifferentPixels(Shown(), picture), 0);
    EXPECT_EQ(GetWindowCursor(hwnd), 1010);
}

// Each tool cursor id must give a 32 x 32 picture with its listed hot spot, not an empty cursor.
// The pictures are laid out on one sheet with each hot spot dotted in red.
TEST_F(ToolTest, TheToolCursorsAreOurOwnPicturesWithTheirHotSpots)
{
    const struct {
        int id, hotX, hotY;
        const char* name;
    } cursors[] = {{137, 15, 15, "hand"},        {138, 15, 14, "zoom in"},
                   {139, 15, 14, "zoom out"},    {140, 15, 15, "cross"},
                   {141, 11, 15, "cross XY"},    {142, 9, 15, "measure"},
                   {1010, 15, 13, "arrow"},      {1011, 16, 16, "long cross"},
                   {1012, 15, 15, "cross plus"}, {1013, 15, 15, "cross minus"}};
    // The sheet has ten cells of 40 pixels, one for each entry in the table, and the grey green
    // fill shows both black and white cursor pixels.
    QImage sheet(10 * 40, 40, QImage::Format_ARGB32);
    sheet.fill(QColor(120, 160, 120));
    int i = 0;
    for (const auto& c : cursors) {
        ASSERT_TRUE(SetWindowCursor(hwnd, c.id)) << c.name;
        EXPECT_EQ(GetWindowCursor(hwnd), c.id);
        const QCursor cursor = WidgetFromHwnd(hwnd)->cursor();
        const QPixmap pm = cursor.pixmap();
        EXPECT_EQ(pm.size(), QSize(32, 32)) << c.name;
        EXPECT_EQ(cursor.hotSpot(), QPoint(c.hotX, c.hotY)) << c.name;
        const QImage img = pm.toImage();
        int black = 0;
        // A pixel counts as black only when it is fully opaque and its RGB is 0, so transparent
        // pixels that hold 0 are not counted.
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                black += qAlpha(img.pixel(x, y)) == 255 && (img.pixel(x, y) & 0xFFFFFF) == 0;
        EXPECT_GT(black, 10) << c.name << ": a picture, not an empty cursor";
        QPainter p(&sheet);
        // Each cursor is drawn 4 pixels into its own cell, and the red point uses the same offset,
        // so a wrong hot spot shows on the sheet.
        p.drawImage(4 + 40 * i, 4, img);
        p.setPen(Qt::red);
        p.drawPoint(4 + 40 * i + c.hotX, 4 + c.hotY);
        ++i;
    }
    Keep(sheet, "cursors");
}

// Counts pure red pixels with alpha ignored. The vertex test compares counts before and after, so
// red that the map already holds does not matter.
int RedPixels(const QImage& img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += (img.pixel(x, y) & 0xFFFFFF) == 0xFF0000u;
    return n;
}

TEST_F(ToolTest, TheVertexToolsMarkTheVertexAndShowTheDraggedBand)
{
    layer->SetEditable(1);
    SelectFeature(layer->GetFirstFeature()->id);
    layer->GetStyle()->area.fillColour = RGB(0, 160, 0);  // red stays for the marks
    control->SetMode(MODE_MOVE_VERTEX);
    control->Redraw();
    const QImage picture = Shown();
    // Red already in the picture is counted first, so the hover check measures only the mark.
    const int redBefore = RedPixels(picture);
    int corner[2];
    control->MapToScreen(540200, 6580200, corner);
    // Hover: the vertex gets its red mark.
    Move(corner[0] + 1, corner[1] + 1, 0);
    const QImage hover = Shown();
    EXPECT_EQ(hover.pixel(corner[0], corner[1]) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(RedPixels(hover) - redBefore, 64) << "a square of 8 x 8";
    // Drag: the moved vertex with its neighbours joined by the dotted band.
    Down(corner[0] + 1, corner[1] + 1);
    Move(corner[0] + 30, corner[1] + 25);
    Move(corner[0] + 40, corner[1] + 30);
    const QImage drag = Shown();
    Keep(drag, "vertex drag");
    // The press was at corner +1,+1 and the drag ends at +40,+30, so the vertex moved by 39,29 and
    // its mark now covers corner +39,+29.
    EXPECT_EQ(drag.pixel(corner[0] + 39, corner[1] + 29) & 0xFFFFFF, 0xFF0000u)
        << "the vertex moved along";
    // The old position must show the engine's picture again.
    EXPECT_EQ(drag.pixel(corner[0], corner[1]), picture.pixel(corner[0], corner[1]))
        << "no mark left behind";
    Up(corner[0] + 40, corner[1] + 30);
    // Inserting: with Ctrl the band runs from the nearest side through the pointer.
    Move(corner[0] - 30, corner[1] + 8, 0);
    SendMessage(hwnd, WM_KEYDOWN, VK_CONTROL, 1);
    Move(corner[0] - 30, corner[1] + 8, MK_CONTROL);
    const QImage insert = Shown();
    Keep(insert, "vertex insert");
    EXPECT_EQ(insert.pixel(corner[0] - 30, corner[1] + 8) & 0xFFFFFF, 0xFF0000u);
    // An lParam of 0xC0000001 sets the previous-state and transition bits with a repeat count of
    // 1, as a key release carries.
    SendMessage(hwnd, WM_KEYUP, VK_CONTROL, 0xC0000001);
    Move(380, 20, 0);
    EXPECT_EQ(RedPixels(Shown()), RedPixels(picture)) << "away from the feature every mark is gone";
}

TEST_F(ToolTest, MovingTheSelectionShowsItsOutlineWhereItWouldGo)
{
    layer->SetEditable(1);
    SelectFeature(layer->GetFirstFeature()->id);
    control->SetMode(MODE_MOVE);
    control->Redraw();
    int a[2];
    control->MapToScreen(540100, 6580200, a);  // the top left corner of square A
    // Counts pure black pixels in row y from x0 to x1, both ends included. The dotted outline is
    // black.
    auto blackInRow = [](const QImage& img, int y, int x0, int x1) {
        int n = 0;
        for (int x = x0; x <= x1; ++x)
            n += (img.pixel(x, y) & 0xFFFFFF) == 0;
        return n;
    };
    // Pressing 20,20 inside the corner and dragging 40 right and 30 down moves the top side to row
    // a[1]+30, starting at column a[0]+40.
    Down(a[0] + 20, a[1] + 20);
    Move(a[0] + 60, a[1] + 50);
    const QImage first = Shown();
    Keep(first, "moved outline");
    EXPECT_GT(blackInRow(first, a[1] + 30, a[0] + 45, a[0] + 135), 30)
        << "the top side, dotted, 40 right and 30 down";
    // A further 40 to the right makes the top side start at a[0]+80, so columns 45 to 75, which
    // only the first outline covered, must be clean.
    Move(a[0] + 100, a[1] + 50);
    const QImage second = Shown();
    EXPECT_GT(blackInRow(second, a[1] + 30, a[0] + 85, a[0] + 175), 30);
    EXPECT_EQ(blackInRow(second, a[1] + 30, a[0] + 45, a[0] + 75), 0)
        << "the previous outline is gone";
    Up(a[0] + 100, a[1] + 50);
}

}  // namespace
