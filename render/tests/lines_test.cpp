// Lines: pen dots, widths, the column-0/row-0 rule, dashes, clipping and complex styles.
#include <random>

#include "TestCanvas.h"

namespace pentrel::test {
namespace {

using Pixels = std::set<std::pair<int, int>>;

// Runs of painted pixels along row y: {first x, last x} pairs.
std::vector<std::pair<int, int>> RowRuns(const Canvas& c, int y)
{
    // Scans left to right and grows the last run while painted columns touch, so painted columns
    // 3, 4, 5 and 8 give {3, 5} and {8, 8}.
    std::vector<std::pair<int, int>> runs;
    for (int x = 0; x < c.w(); ++x) {
        if (!c.At(x, y))
            continue;
        // An unpainted column between two painted ones ends the run, and the next painted column
        // starts a new run.
        if (!runs.empty() && runs.back().second == x - 1)
            runs.back().second = x;
        else
            runs.push_back({x, x});
    }
    return runs;
}

// Each width from 1 to 14 is stamped at (20, 20) as a zero-length line and compared with its table
// rows. Dots grow up and to the left first: width 2 covers dx and dy -1..0, width 4 covers dy
// -2..1.
TEST(PenDotTest, EachWidthStampsItsDot)
{
    // Rows dy: dx from..to of the dot of each width.
    const std::vector<std::vector<std::array<int, 3>>> dots = {
        {{0, 0, 0}},
        {{0, 0, 0}},
        {{-1, -1, 0}, {0, -1, 0}},
        {{-1, -1, 1}, {0, -1, 1}, {1, -1, 1}},
        {{-2, -1, 0}, {-1, -2, 1}, {0, -2, 1}, {1, -1, 0}},
        {{-2, -1, 1}, {-1, -2, 2}, {0, -2, 2}, {1, -2, 2}, {2, -1, 1}},
        {{-3, -2, 1}, {-2, -3, 2}, {-1, -3, 2}, {0, -3, 2}, {1, -3, 2}, {2, -2, 1}},
        {{-3, -1, 1}, {-2, -2, 2}, {-1, -3, 3}, {0, -3, 3}, {1, -3, 3}, {2, -2, 2}, {3, -1, 1}},
        {{-4, -2, 1},
         {-3, -3, 2},
         {-2, -4, 3},
         {-1, -4, 3},
         {0, -4, 3},
         {1, -4, 3},
         {2, -3, 2},
         {3, -2, 1}},
        {{-4, -2, 2},
         {-3, -3, 3},
         {-2, -4, 4},
         {-1, -4, 4},
         {0, -4, 4},
         {1, -4, 4},
         {2, -4, 4},
         {3, -3, 3},
         {4, -2, 2}},
        {{-5, -2, 1},
         {-4, -4, 3},
         {-3, -4, 3},
         {-2, -5, 4},
         {-1, -5, 4},
         {0, -5, 4},
         {1, -5, 4},
         {2, -4, 3},
         {3, -4, 3},
         {4, -2, 1}},
    };
    // Pixel totals for each table entry; width 4 sums its rows as 2 + 4 + 4 + 2 = 12.
    const int counts[] = {1, 1, 4, 9, 12, 21, 32, 37, 52, 69, 80};
    for (int width = 1; width <= 14; ++width) {
        Canvas c(40, 40);
        const CPenStyle pen = Pen(kWhite, width);
        c.engine.DrawLine(20, 20, 20, 20, &pen);
        // Widths 11-14 expect the width-10 dot, so larger pens stamp no larger dot.
        const int table = width > 10 ? 10 : width;
        Pixels expected;
        for (const auto& row : dots[static_cast<size_t>(table)])
            for (int dx = row[1]; dx <= row[2]; ++dx)
                expected.insert({20 + dx, 20 + row[0]});
        EXPECT_EQ(c.Painted(), expected) << "width " << width << "\n" << c.Picture();
        EXPECT_EQ(static_cast<int>(expected.size()), counts[table]);
        // PenDotOf must report the same count as the table, tying the engine's dot record to the
        // pixels it draws.
        EXPECT_EQ(PenDotOf(width).dotCount, counts[table]);
    }
}

TEST(LineTest, HorizontalLinesOfWidthOneAndThree)
{
    Canvas c1(20, 12);
    const CPenStyle thin = Pen(kWhite, 1);
    c1.engine.DrawLine(5, 5, 9, 5, &thin);
    EXPECT_EQ(c1.Painted(), Rect(5, 5, 9, 5));

    Canvas c3(20, 12);
    const CPenStyle thick = Pen(kWhite, 3);
    c3.engine.DrawLine(5, 5, 9, 5, &thick);
    // A width-3 dot reaches one pixel on every side, so the run 5-9 on row 5 grows to columns 4-10
    // and rows 4-6.
    EXPECT_EQ(c3.Painted(), Rect(4, 4, 10, 6)) << c3.Picture();
}

TEST(LineTest, BresenhamWalkTakesTheMajorAxis)
{
    Canvas c(12, 12);
    const CPenStyle pen = Pen(kWhite, 1);
    c.engine.DrawLine(1, 1, 7, 4, &pen);  // the error starts at 6 >> 1 = 3 and grows by 3
    // With dx 6 and dy 3, y advances on every second step, at x = 2, 4 and 6, so each y after the
    // first covers two columns.
    const Pixels expected = {{1, 1}, {2, 2}, {3, 2}, {4, 3}, {5, 3}, {6, 4}, {7, 4}};
    EXPECT_EQ(c.Painted(), expected) << c.Picture();

    Canvas d(12, 12);
    d.engine.DrawLine(2, 2, 5, 5, &pen);  // a tie walks along y: the diagonal
    EXPECT_EQ(d.Painted(), (Pixels{{2, 2}, {3, 3}, {4, 4}, {5, 5}}));
}

TEST(LineTest, WalkPointsOnColumnZeroOrRowZeroAreNotStamped)
{
    const CPenStyle thin = Pen(kWhite, 1);
    Canvas a(20, 20);
    // Both lines lie wholly on column 0 or row 0, so none of their walk points are stamped.
    a.engine.DrawLine(0, 2, 0, 15, &thin);
    a.engine.DrawLine(2, 0, 15, 0, &thin);
    EXPECT_TRUE(a.Painted().empty()) << a.Picture();

    Canvas b(20, 20);
    b.engine.DrawLine(0, 0, 0, 0, &thin);  // a single point draws its dot
    EXPECT_EQ(b.Painted(), (Pixels{{0, 0}}));

    Canvas d(20, 20);
    const CPenStyle three = Pen(kWhite, 3);
    // A width-3 dot at (0, 0) spans -1..1 and is clipped to the canvas, leaving columns and rows
    // 0-1.
    d.engine.DrawLine(0, 0, 0, 0, &three);
    EXPECT_EQ(d.Painted(), Rect(0, 0, 1, 1));
}

TEST(LineTest, PensThatDrawNothing)
{
    struct Case {
        int width, style;
    };
    // Width 0 with style 2 or 5, and width 3 with style 0 or 1, each leave the canvas blank.
    for (const Case& k : {Case{0, 2}, Case{3, 0}, Case{3, 1}, Case{0, 5}}) {
        Canvas c(20, 20);
        const CPenStyle pen = Pen(kWhite, k.width, k.style);
        c.engine.DrawLine(2, 2, 15, 9, &pen);
        EXPECT_TRUE(c.Painted().empty()) << k.width << " " << k.style;
    }
    Canvas c(20, 20);
    // A fourth Pen argument of 100 also leaves the canvas blank.
    const CPenStyle invisible = Pen(kWhite, 3, 2, 100);
    c.engine.DrawLine(2, 2, 15, 9, &invisible);
    EXPECT_TRUE(c.Painted().empty());
    const int none[] = {1, 1};
    const CPenStyle pen = Pen(kWhite, 3);
    // A polyline of 0 points, and a list of one part with null part counts, both draw nothing.
    c.engine.DrawPolyline(none, 0, &pen);
    c.engine.DrawPolylines(none, nullptr, 1, &pen);
    EXPECT_TRUE(c.Painted().empty());
}

TEST(LineTest, StylesFrom64ButOwnDashDrawSolid)
{
    Canvas solid(30, 30);
    const CPenStyle two = Pen(kWhite, 2, 2);
    const int pts[] = {3, 4, 25, 9, 8, 26};
    // Style 2 at width 2 is the solid reference, and each listed style from 64 up must match it
    // pixel for pixel.
    solid.engine.DrawPolyline(pts, 3, &two);
    for (int style : {64, 70, 500, 1000}) {
        Canvas c(30, 30);
        const CPenStyle pen = Pen(kWhite, 2, style);
        c.engine.DrawPolyline(pts, 3, &pen);
        EXPECT_EQ(c.Snapshot(), solid.Snapshot()) << style;
    }
}

TEST(DashTest, Style3WithWidth2StampsTwoWalkPointsInSix)
{
    Canvas c(70, 20);
    const CPenStyle pen = Pen(kWhite, 2, 3);
    c.engine.DrawLine(10, 10, 60, 10, &pen);
    // Walk points 10-11, 16-17, ... 58-59; a dot of width 2 covers x - 1 .. x, rows 9 and 10.
    std::vector<std::pair<int, int>> expected;
    // k steps by the 6-pixel period of a 1-on, 2-off table scaled by width 2; the last on pair,
    // 58-59, gives the run 57-59.
    for (int k = 0; k <= 48; k += 6)
        expected.push_back({10 + k - 1, 10 + k + 1});
    EXPECT_EQ(RowRuns(c, 10), expected) << c.Picture();
    EXPECT_EQ(RowRuns(c, 9), expected);

    // A vertex on the way does not restart the pattern.
    Canvas v(70, 20);
    const int pts[] = {10, 10, 23, 10, 37, 10, 60, 10};
    v.engine.DrawPolyline(pts, 4, &pen);
    // Equal snapshots show that the two extra vertices change no pixel.
    EXPECT_EQ(v.Snapshot(), c.Snapshot());
}

TEST(DashTest, PatternCarriesAcrossACorner)
{
    Canvas c(40, 30);
    const CPenStyle pen = Pen(kWhite, 1, 3);  // 1 on, 2 off
    const int pts[] = {10, 10, 10, 20, 30, 20};
    c.engine.DrawPolyline(pts, 3, &pen);
    // Walk points count from 0 at (10, 10), and every third one is stamped: y = 10, 13, 16, 19.
    // The corner (10, 20) is index 10 and is counted only once, so the second edge picks up at
    // index 12, x = 12, then every third column.
    const Pixels expected = {{10, 10}, {10, 13}, {10, 16}, {10, 19}, {12, 20},
                             {15, 20}, {18, 20}, {21, 20}, {24, 20}, {27, 20}};
    EXPECT_EQ(c.Painted(), expected) << c.Picture();
}

TEST(DashTest, EveryTableGivesItsRunsAlongALine)
{
    const std::vector<std::vector<int>> tables = {
        {1, 2},
        {2, 2},
        {4, 2},
        {8, 2},
        {16, 4},
        {32, 8},
        {5, 5},
        {1, 7},
        {4, 8},
        {8, 8},
        {16, 16},
        {11, 5, 1, 5},
        {18, 3, 1, 3},
        {18, 3, 4, 3},
        {32, 12, 6, 12},
        {32, 6, 4, 6, 4, 6},
        {32, 6, 4, 6, 4, 6, 4, 6},
        {11, 5, 1, 5, 1, 5},
        {20, 4, 1, 4, 1, 4},
        {20, 4, 1, 4, 1, 4, 1, 4},
        {6, 2, 1, 2},
        {6, 2, 1, 2, 1, 2},
        {10, 2, 1, 2, 4, 2, 1, 2},
    };
    // Styles 3-25 map in order onto the tables at index style - 3; each table alternates on and
    // off lengths, starting with on.
    for (int style = 3; style <= 25; ++style) {
        const std::vector<int>& lengths = tables[static_cast<size_t>(style - 3)];
        const DashTable& t = DashTableOf(style);
        // The engine's table must have as many lengths as the expected one, or the walk below
        // would step through a different cycle.
        ASSERT_EQ(t.count, static_cast<int>(lengths.size())) << style;
        for (int scale : {1, 2}) {
            Canvas c(420, 12);
            const CPenStyle pen = Pen(kWhite, scale, style);
            c.engine.DrawLine(5, 6, 405, 6, &pen);
            // Expected on runs of walk points, from the table.
            std::vector<std::pair<int, int>> expected;
            int k = 0;
            // k is the distance walked along the 400-pixel line from x = 5, and i cycles through
            // the table; {4, 2} scaled by 2 gives on 0-7, off 8-11, on 12-19.
            for (size_t i = 0; k < 400; i = (i + 1) % lengths.size()) {
                const int len = lengths[i] * scale;
                // Only on lengths that end within the line are expected, so a run cut short by the
                // end is left out.
                if (i % 2 == 0 && k + len <= 400) {
                    // A dot of width 2 reaches one pixel left of its walk point.
                    expected.push_back({5 + k - (scale == 2 ? 1 : 0), 5 + k + len - 1});
                }
                k += len;
            }
            std::vector<std::pair<int, int>> runs = RowRuns(c, 6);
            // Runs beyond the expected count, such as a final cut run, are dropped before
            // comparing.
            runs.resize(std::min(runs.size(), expected.size()));
            // Runs that touch merge in the picture; compare only patterns whose gaps show.
            EXPECT_EQ(runs, expected) << "style " << style << " width " << scale;
        }
    }
}

TEST(ClipTest, ListsInsideTheBoxAreNotCopied)
{
    // The box reaches 25 pixels past a 50 x 40 canvas on every side; the points lie on or inside
    // it, both corners included.
    const ClipBox box{-25, -25, 75, 65};
    const int pts[] = {-25, -25, 75, 65, 10, 10};
    const int counts[] = {3};
    ClippedList out;
    ClipToCanvas(pts, counts, 1, GetBounds(pts, 3), false, box, out);
    EXPECT_FALSE(out.copied);
    // Equal pointers show the output refers to the caller's array itself.
    EXPECT_EQ(out.points, pts);
    EXPECT_EQ(out.partCount, 1);
}

TEST(ClipTest, LinesAreCutAtEachEdgeOfTheBox)
{
    const ClipBox box{-25, -25, 75, 65};  // a 50 x 40 canvas
    struct Case {
        std::vector<int> in;
        std::vector<int> out;
    };
    const Case cases[] = {
        {{10, 20, 1000, 20}, {10, 20, 75, 20}},      // right
        {{10, 20, -1000, 20}, {10, 20, -25, 20}},    // left
        {{20, 10, 20, -1000}, {20, 10, 20, -25}},    // top
        {{20, 10, 20, 1000}, {20, 10, 20, 65}},      // bottom
        {{-1000, 20, 10, 20}, {-25, 20, 10, 20}},    // entering from the left
        {{20, 1000, 20, 10}, {20, 65, 20, 10}},      // entering from below
        {{10, 10, 1010, 1010}, {10, 10, 65, 65}},    // leaving through the bottom
        {{-1000, 20, 1000, 20}, {-25, 20, 75, 20}},  // through both sides
    };
    // Each case is one 2-point part cut at one or two edges; the diagonal from (10, 10) meets the
    // bottom edge y = 65 at x = 65, before it can reach the right edge at 75.
    for (const Case& k : cases) {
        const int counts[] = {static_cast<int>(k.in.size() / 2)};
        ClippedList out;
        ClipToCanvas(k.in.data(), counts, 1, GetBounds(k.in.data(), counts[0]), false, box, out);
        ASSERT_TRUE(out.copied);
        ASSERT_EQ(out.partCount, 1);
        // The cut part's partCounts[0] x, y pairs start at out.points.
        const std::vector<int> got(out.points, out.points + 2 * out.partCounts[0]);
        EXPECT_EQ(got, k.out) << k.in[0] << "," << k.in[1] << " -> " << k.in[2] << "," << k.in[3];
    }
}

TEST(ClipTest, PartsOutsideTheBoxAreDropped)
{
    const ClipBox box{-25, -25, 75, 65};
    const int pts[] = {200, 200, 300, 300, 10, 10, 20, 20};
    const int counts[] = {2, 2};
    ClippedList out;
    // The first part lies wholly right of and below the box, so it is dropped and the second part
    // becomes the only output part.
    ClipToCanvas(pts, counts, 2, GetBounds(pts, 4), false, box, out);
    ASSERT_EQ(out.partCount, 1);
    EXPECT_EQ(std::vector<int>(out.points, out.points + 4), (std::vector<int>{10, 10, 20, 20}));
}

TEST(ClipTest, ZigzagsAcrossTheEdgeStayInTheBox)
{
    // Every edge of a zigzag in and out round a corner produces its most points.
    const ClipBox box{-25, -25, 75, 65};
    for (bool closed : {false, true}) {
        std::vector<int> pts;
        // Even points sit at (10, 10) inside the box. Odd points switch x between 5000 and -5000
        // every two indices and y between -4000 and 6000 every four, so the far points circle
        // through all four outer corners.
        for (int i = 0; i < 2000; ++i) {
            if (i % 2 == 0) {
                pts.push_back(10);
                pts.push_back(10);
            } else {
                pts.push_back(i % 4 == 1 ? 5000 : -5000);
                pts.push_back(i % 8 < 4 ? -4000 : 6000);
            }
        }
        const int counts[] = {2000};
        ClippedList out;
        ClipToCanvas(pts.data(), counts, 1, GetBounds(pts.data(), 2000), closed, box, out);
        ASSERT_EQ(out.partCount, 1);
        const int n = out.partCounts[0];
        // The output may hold at most three points per input point plus two.
        EXPECT_LE(n, 3 * 2000 + 2);
        // More points than the input shows that far points give way to points on the box rather
        // than being dropped.
        EXPECT_GT(n, 2000);
        // Every output point must lie inside the box, edges included.
        for (int i = 0; i < n; ++i) {
            EXPECT_GE(out.points[2 * i], box.left);
            EXPECT_LE(out.points[2 * i], box.right);
            EXPECT_GE(out.points[2 * i + 1], box.top);
            EXPECT_LE(out.points[2 * i + 1], box.bottom);
        }
    }
}

TEST(ClipTest, ClippedLinesShowTheirVisiblePartAtEveryEdge)
{
    struct Case {
        int x0, y0, x1, y1, width;
        Pixels expected;
    };
    // Width-1 lines show no pixel on column 0 or row 0, while a width-3 dot stamped at column or
    // row 1 reaches back onto them. The width-5 line at x = -30 covers columns -32..-28 at most,
    // all off the canvas.
    const Case cases[] = {
        {-1000, 20, 1000, 20, 1, Rect(1, 20, 49, 20)},  // column 0 is not stamped
        {-1000, 20, 1000, 20, 3, Rect(0, 19, 49, 21)},
        {20, -1000, 20, 1000, 1, Rect(20, 1, 20, 39)},
        {20, 5000, 20, -5000, 3, Rect(19, 0, 21, 39)},
        {10, 20, 1000, 20, 1, Rect(10, 20, 49, 20)},  // from the first point to the box
        {30, 10, 30, 900, 1, Rect(30, 10, 30, 39)},
        {-30, 15, -30, 30, 5, {}},  // wholly outside
    };
    for (const Case& k : cases) {
        Canvas c(50, 40);
        const CPenStyle pen = Pen(kWhite, k.width);
        c.engine.DrawLine(k.x0, k.y0, k.x1, k.y1, &pen);
        EXPECT_EQ(c.Painted(), k.expected)
            << k.x0 << "," << k.y0 << " " << k.x1 << "," << k.y1 << "\n"
            << c.Picture();
    }
}

TEST(ClipTest, LinesLeavingTheCanvasByLessThan25PixelsAreNotCut)
{
    // The same line drawn on a bigger canvas (where nothing is cut) shows the same pixels.
    Canvas small(40, 40);
    Canvas big(100, 100);
    const CPenStyle pen = Pen(kWhite, 1);
    // The end (63, 31) lies 23 pixels past the right edge, inside the 25-pixel margin, so the walk
    // is not cut and matches the bigger canvas pixel for pixel.
    small.engine.DrawLine(3, 5, 63, 31, &pen);
    big.engine.DrawLine(3, 5, 63, 31, &pen);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            EXPECT_EQ(small.At(x, y), big.At(x, y)) << x << "," << y;
}

// ---- complex styles ----

TEST(ComplexLineTest, Style26TicksEveryTenWidths)
{
    Canvas c(50, 20);
    const CPenStyle pen = Pen(kWhite, 1, 26);
    c.engine.DrawLine(0, 10, 40, 10, &pen);
    // The base line misses column 0 by the column-0 rule; ticks every 10 pixels start at x = 4 and
    // reach two rows above and below.
    Pixels expected = Rect(1, 10, 40, 10);
    for (int x : {4, 14, 24, 34})
        for (int y = 8; y <= 12; ++y)
            expected.insert({x, y});
    EXPECT_EQ(c.Painted(), expected) << c.Picture();
}

TEST(ComplexLineTest, StylesWithoutBaseLineDrawOnlyTheirShapes)
{
    for (int style : {46, 57, 58}) {
        Canvas c(120, 30);
        const CPenStyle pen = Pen(kWhite, 1, style);
        c.engine.DrawLine(5, 15, 105, 15, &pen);
        // Shapes cross or touch the line's row only at their own columns.
        int onLine = 0;
        for (int x = 5; x <= 105; ++x)
            onLine += c.At(x, 15) ? 1 : 0;
        // Between 6 and 49 pixels on the base row rules out both a full base line and no shapes at
        // all; the total must exceed twice that count, so the shapes reach off the row.
        EXPECT_GT(onLine, 5) << style;
        EXPECT_LT(onLine, 50) << style << "\n" << c.Picture();
        EXPECT_GT(c.Painted().size(), static_cast<size_t>(2 * onLine)) << style;
    }
}

TEST(ComplexLineTest, ChevronsOf54PointAlongTheLineAnd55Against)
{
    Canvas c54(100, 40), c55(100, 40);
    const CPenStyle p54 = Pen(kWhite, 1, 54), p55 = Pen(kWhite, 1, 55);
    c54.engine.DrawLine(5, 20, 95, 20, &p54);
    c55.engine.DrawLine(5, 20, 95, 20, &p55);
    // 54: phase 4, tip at x = 9, arms back to x = 6 above and below.
    EXPECT_TRUE(c54.At(6, 17));
    EXPECT_TRUE(c54.At(6, 23));
    EXPECT_FALSE(c54.At(12, 17));
    EXPECT_TRUE(c54.At(18, 17));  // next one, 12 widths on at 21
    // 55: no phase, tips at 5 and 17, arms forward.
    EXPECT_TRUE(c55.At(20, 17));
    EXPECT_TRUE(c55.At(20, 23));
    EXPECT_FALSE(c55.At(14, 17));
    // Drawn right to left, the chevrons turn with the line.
    Canvas r54(100, 40);
    r54.engine.DrawLine(95, 20, 5, 20, &p54);
    // Right to left, the first tip is 4 pixels in at 91, its arms reach back to 94, and 88 lies
    // between chevrons.
    EXPECT_TRUE(r54.At(94, 17));
    EXPECT_FALSE(r54.At(88, 17));
}

TEST(ComplexLineTest, Style60DrawsABrokenLineTwoWidthsToTheRight)
{
    Canvas c(120, 30);
    const CPenStyle pen = Pen(kWhite, 1, 60);
    c.engine.DrawLine(5, 10, 105, 10, &pen);
    // The base line covers 5-105 whole, because the column-0 rule only affects column 0.
    EXPECT_EQ(RowRuns(c, 10), (std::vector<std::pair<int, int>>{{5, 105}}));
    const auto runs = RowRuns(c, 12);  // right of a line running left to right is below it
    ASSERT_GE(runs.size(), 5u) << c.Picture();
    for (size_t i = 0; i + 1 < runs.size(); ++i)
        EXPECT_EQ(runs[i + 1].first - runs[i].first, 10);
    EXPECT_EQ(runs[0].second - runs[0].first, 5);
    Canvas d(120, 30);
    const CPenStyle p59 = Pen(kWhite, 1, 59);
    d.engine.DrawLine(5, 10, 105, 10, &p59);
    EXPECT_FALSE(RowRuns(d, 12).empty());
    // Style 59 also draws on row 12 but nothing on row 8, so it too keeps to the right side of the
    // line.
    EXPECT_TRUE(RowRuns(d, 8).empty());
}

TEST(ComplexLineTest, Style41Width2HasDashesAndMarksPerPeriod)
{
    Canvas c(260, 40);
    const CPenStyle pen = Pen(kWhite, 2, 41);
    const int x0 = 10;
    c.engine.DrawLine(x0, 20, x0 + 200, 20, &pen);
    // Row 18 holds only the marks (width 4): walk points 2-7 of every 24.
    const auto marks = RowRuns(c, 18);
    ASSERT_GE(marks.size(), 3u) << c.Picture();
    // The top row of a width-4 dot, dy -2, covers dx -1..0, so walk points 2-7 give x0 + 1 .. x0 +
    // 7 on row 18, repeating every 24.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(marks[i], (std::pair<int, int>{x0 + 1 + 24 * static_cast<int>(i),
                                                 x0 + 7 + 24 * static_cast<int>(i)}));
    // Row 20: a mark over the 6-pixel dash, the 10-pixel dash between 4-pixel gaps.
    const auto row = RowRuns(c, 20);
    ASSERT_GE(row.size(), 4u);
    // On row 20 the width-4 marks at walk points 2-7 span x0 .. x0 + 8 over the 6-pixel dash. The
    // next run is 11 pixels: a 10-pixel dash plus the column the width-2 dot reaches to the left.
    EXPECT_EQ(row[0], (std::pair<int, int>{x0 + 0, x0 + 8}));
    EXPECT_EQ(row[1], (std::pair<int, int>{x0 + 11, x0 + 21}));
    EXPECT_EQ(row[2], (std::pair<int, int>{x0 + 24, x0 + 32}));
    EXPECT_EQ(row[3], (std::pair<int, int>{x0 + 35, x0 + 45}));
}

TEST(ComplexLineTest, ThickDashPiecesAreFilledQuadrilaterals)
{
    // Style 36, width 4: pieces of 9 widths (36 pixels) filled across the pen width, gaps of 3
    // widths, and ticks 1 width to either side at the middle of every "1" of "1 7 1 3".
    Canvas c(200, 40);
    const CPenStyle pen = Pen(kWhite, 4, 36);
    const int x0 = 10, y = 20;
    c.engine.DrawLine(x0, y, x0 + 150, y, &pen);
    // The pattern 1 7 1 3 scaled by 4 fills 0-35 and leaves a gap at 36-47, so x0 + 2 .. x0 + 30
    // lies well inside the first piece.
    for (int dy = -2; dy <= 2; ++dy)
        for (int x = x0 + 2; x <= x0 + 30; ++x)
            EXPECT_TRUE(c.At(x, y + dy)) << x << "," << y + dy << "\n" << c.Picture();
    for (int dy = -2; dy <= 2; ++dy)
        EXPECT_FALSE(c.At(x0 + 42, y + dy));  // inside the first gap, away from the ticks
    // x0 + 33 falls in the second 1-width part, 32-35, where the tick sits one width, 4 pixels,
    // off the line.
    EXPECT_TRUE(c.At(x0 + 33, y - 4));        // a tick, one width above the line
    EXPECT_TRUE(c.At(x0 + 33, y + 4));
    // x0 + 20 lies in the 7-width part, which carries no tick.
    EXPECT_FALSE(c.At(x0 + 20, y - 4));
}

TEST(ComplexLineTest, EndMarksNeedLengthAndAreLeftOffWhereTheBoxCutTheLine)
{
    const CPenStyle solid = Pen(kWhite, 2, 2);
    const CPenStyle arrows = Pen(kWhite, 2, 62);
    Canvas shortSolid(40, 40), shortArrow(40, 40);
    shortSolid.engine.DrawLine(10, 10, 15, 10, &solid);
    shortArrow.engine.DrawLine(10, 10, 15, 10, &arrows);
    // A 5-pixel line is too short for its end marks, so style 62 draws exactly like the solid
    // style 2.
    EXPECT_EQ(shortArrow.Snapshot(), shortSolid.Snapshot());

    Canvas longArrow(80, 40);
    longArrow.engine.DrawLine(10, 20, 60, 20, &arrows);
    // Heads of length 8 widen the line near both ends only.
    EXPECT_TRUE(longArrow.At(55, 16) || longArrow.At(56, 16) || longArrow.At(54, 16))
        << longArrow.Picture();
    EXPECT_TRUE(longArrow.At(15, 16) || longArrow.At(14, 16) || longArrow.At(16, 16));
    // Away from both ends the arrow line keeps its plain width, so row 16 is empty from 25 to 45.
    for (int x = 25; x <= 45; ++x)
        EXPECT_FALSE(longArrow.At(x, 16));

    Canvas cut(80, 40);
    // The clip box cuts the far end, so only the start at 10 keeps its head, and rows 16 and 24
    // stay clear out to the canvas edge.
    cut.engine.DrawLine(10, 20, 1000, 20, &arrows);
    EXPECT_TRUE(cut.At(15, 16) || cut.At(14, 16) || cut.At(16, 16));
    for (int x = 25; x < 80; ++x) {
        EXPECT_FALSE(cut.At(x, 16)) << x;
        EXPECT_FALSE(cut.At(x, 24)) << x;
    }
}

TEST(ComplexLineTest, OwnDashTextOfStyle999)
{
    const int pts[] = {5, 10, 150, 10, 150, 40};
    Canvas solid(170, 50);
    const CPenStyle two = Pen(kWhite, 2, 2);
    solid.engine.DrawPolyline(pts, 3, &two);

    // No dash text, no decorations: solid. A text without numbers, or whose numbers are all
    // 0, has no period: solid as well (and ends).
    for (const char* text : {static_cast<const char*>(nullptr), "", "   ", "0 0", "0", "x y"}) {
        Canvas c(170, 50);
        CPenStyle pen = Pen(kWhite, 2, 999);
        // The string copy keeps the text alive through the draw and supplies the mutable char
        // pointer that dashText takes.
        std::string owned = text ? text : "";
        pen.dashText = text ? owned.data() : nullptr;
        c.engine.DrawPolyline(pts, 3, &pen);
        EXPECT_EQ(c.Snapshot(), solid.Snapshot()) << (text ? text : "(null)");
    }
    // "4 2" draws like the table of style 5.
    Canvas table(170, 50), own(170, 50);
    const CPenStyle five = Pen(kWhite, 2, 5);
    table.engine.DrawPolyline(pts, 3, &five);
    CPenStyle pen = Pen(kWhite, 2, 999);
    // Two spaces between the numbers read the same as one, so 4 on, 2 off matches the {4, 2} table
    // of style 5.
    std::string text = "4  2";
    pen.dashText = text.data();
    own.engine.DrawPolyline(pts, 3, &pen);
    EXPECT_EQ(own.Snapshot(), table.Snapshot());
}

TEST(ComplexLineTest, OwnDecorationsKeepTheirColour)
{
    int32_t spacing[] = {1, 9};
    // One part of two points, (0, 2) to (0, -2), draws a five-pixel mark across the line, rows
    // 8-12 here.
    int32_t shape[] = {0, 2, 0, -2};
    int32_t parts[] = {2};
    LineDecoration deco;
    deco.spacing = spacing;
    deco.spacingCount = 2;
    // Phase 4 puts the first mark at x = 4, and the 1 + 9 spacing repeats it every 10 pixels: 14,
    // 24, 34.
    deco.phase = 4;
    deco.colour = kRed;
    deco.shapePoints = shape;
    deco.shapePartCounts = parts;
    deco.shapePartCount = 1;
    deco.shapePointCount = 2;
    CLineDecorations list{&deco, 1};
    Canvas c(50, 20);
    CPenStyle pen = Pen(kWhite, 1, 999);
    pen.decorations = &list;
    c.engine.DrawLine(0, 10, 40, 10, &pen);
    // Column 20 lies between marks, so only the white base line shows there.
    EXPECT_EQ(c.At(20, 10), 0x00FFFFFFu);
    EXPECT_EQ(c.At(4, 8), 0x00FF0000u);
    EXPECT_EQ(c.At(14, 12), 0x00FF0000u);
    EXPECT_EQ(c.At(14, 10), 0x00FF0000u);  // the later coat wins within one call
}

}  // namespace
}  // namespace pentrel::test
