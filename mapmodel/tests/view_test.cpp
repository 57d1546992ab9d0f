// The view: fitting, zooming, centring, window size, pixel and unit conversions, projection
// and coordinate transformation.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <random>

#include "MapTestUtil.h"
#include "RenderEngine.h"
#include "Units.h"

namespace {

double W(const CGeoRect& v)
{
    return std::fabs(v[2] - v[0]);
}

double H(const CGeoRect& v)
{
    return std::fabs(v[1] - v[3]);
}

CGeoRect ViewOf(CGisMap* map)
{
    CGeoRect v;
    map->GetViewExtent(&v);
    return v;
}

}  // namespace

TEST_F(MapTest, SetViewExtentOnALineChangesNothing)
{
    map->SetWindowSize(100, 100);
    CGeoRect before = ViewOf(map);
    map->SetViewExtent(5, 5, 50, 5);
    map->SetViewExtent(5, 5, 5, 50);
    CGeoRect after = ViewOf(map);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(before[i], after[i]);
}

// A window's view is taken exactly as given, or refused and told: a view whose width or height
// is none as its sides are stored (1e-12 m at the national grid's places), one with a side that
// is not finite, a negative size or no view at all change neither the view nor the window's size.
TEST_F(MapTest, AWindowViewIsTakenExactlyOrRefusedAndTold)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        int width, height;
        CGeoRect view;  // extent order: left, top, right, bottom
        bool taken;
    };
    const auto about = [](double cx, double cy, double w, double h) {
        CGeoRect r;
        r.Set(cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2);
        return r;
    };
    const Case cases[] = {
        {"a view of its own shape", 600, 300, about(676800, 6456300, 8000, 100), true},
        {"a millimetre wide", 100, 100, about(676800, 6456300, 0.001, 0.001), true},
        {"1e-12 wide at its place", 100, 100, about(676800, 6456300, 1e-12, 1e-12), false},
        {"1e-12 high at its place", 100, 100, about(676800, 6456300, 10, 1e-12), false},
        {"no width", 100, 100, about(676800, 6456300, 0, 10), false},
        {"a side not a number", 100, 100, CGeoRect(0, 10, kNaN, 0), false},
        {"an endless side", 100, 100, CGeoRect(0, 10, kInf, 0), false},
        {"a negative size", -1, 100, about(676800, 6456300, 10, 10), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        map->SetWindowSize(300, 200);
        map->SetViewExtent(1000, 2000, 4000, 4000);
        const CGeoRect before = ViewOf(map);
        CGeoRect given = c.view;
        EXPECT_EQ(map->SetWindowView(c.width, c.height, &given), c.taken);
        const CGeoRect after = ViewOf(map);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(after[i], c.taken ? c.view[i] : before[i]) << "side " << i;
        EXPECT_EQ(map->GetWindowWidth(), c.taken ? c.width : 300);
        EXPECT_EQ(map->GetWindowHeight(), c.taken ? c.height : 200);
    }
    EXPECT_FALSE(map->SetWindowView(100, 100, nullptr));
}

TEST_F(MapTest, FitTable)
{
    struct Case {
        const char* what;
        CGeoRect full;  // corner order, all zero = no data
        int ww, wh;
        double x1, y1, x2, y2;
        double left, top, right, bottom;
    };
    const Case cases[] = {
        // No data: no limit; a request 0.01 wide becomes 0.1 wide.
        {"tiny", CGeoRect(), 100, 100, 10, 10, 10.01, 10.01, 9.955, 10.055, 10.055, 9.955},
        // Widened to the window's shape about the centre.
        {"shape", CGeoRect(), 200, 100, 0, 0, 100, 100, -50, 100, 150, 0},
        // Data 1000 x 500, window 800 x 600: a request 5000 wide is cut to 2000 x 1500 about
        // its centre (3000, 250), then shifted so that the centre lies within the data.
        {"limit", CGeoRect(0, 0, 1000, 500), 800, 600, 500, -2250, 5500, 2750, 0, 1000, 2000, -500},
        // A request near the data is not shifted.
        {"inside", CGeoRect(0, 0, 1000, 500), 800, 600, 100, 100, 500, 400, 100, 400, 500, 100},
        // Far to the south-west: shifted up and right until the centre is at the data corner.
        {"south-west", CGeoRect(0, 0, 1000, 500), 100, 100, -5000, -5000, -4900, -4900, -50, 50, 50,
         -50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        map->fullExtent = c.full;
        map->windowWidth = c.ww;
        map->windowHeight = c.wh;
        map->reloadAll = 0;
        map->SetViewExtent(c.x1, c.y1, c.x2, c.y2);
        CGeoRect v = ViewOf(map);
        EXPECT_NEAR(v[0], c.left, 1e-9);
        EXPECT_NEAR(v[1], c.top, 1e-9);
        EXPECT_NEAR(v[2], c.right, 1e-9);
        EXPECT_NEAR(v[3], c.bottom, 1e-9);
        EXPECT_EQ(map->reloadAll, 1);
        EXPECT_NEAR(map->resolution, W(v) / c.ww, 1e-12);
    }
}

TEST_F(MapTest, FitKeepsTheWindowShapeTheMinimumWidthAndTheCentreNearTheData)
{
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> coord(-1e5, 1e5);
    std::uniform_real_distribution<double> size(1e-3, 1e5);
    std::uniform_int_distribution<int> pixels(1, 2000);
    for (int i = 0; i < 2000; ++i) {
        double fx = coord(rng), fy = coord(rng);
        map->fullExtent =
            i % 3 == 0 ? CGeoRect() : CGeoRect(fx, fy, fx + size(rng), fy + size(rng));
        map->windowWidth = pixels(rng);
        map->windowHeight = pixels(rng);
        double x = coord(rng), y = coord(rng);
        map->SetViewExtent(x, y, x + size(rng), y + size(rng));
        CGeoRect v = ViewOf(map);
        double aspect = static_cast<double>(map->windowWidth) / map->windowHeight;
        ASSERT_NEAR(W(v) / H(v), aspect, aspect * 1e-9);
        ASSERT_GE(W(v), 0.1 * (1 - 1e-12));
        ASSERT_GE(v[1], v[3]);
        if (!map->fullExtent.IsNull()) {
            double cx = (v[0] + v[2]) / 2, cy = (v[1] + v[3]) / 2;
            double tol = 1e-9 * (std::fabs(cx) + std::fabs(cy) + W(v));
            ASSERT_GE(cx, map->fullExtent[0] - tol);
            ASSERT_LE(cx, map->fullExtent[2] + tol);
            ASSERT_GE(cy, map->fullExtent[1] - tol);
            ASSERT_LE(cy, map->fullExtent[3] + tol);
        }
    }
}

namespace {

// A drawing engine that draws nothing: the map's drawing runs through it.
class NullEngine : public RenderEngine { };

// A document of two layers as the program keeps its map: the first hidden (as the program's
// base layers are, which never open), the second shown; the view about (cx, cy), width wide.
std::string StartDocument(double cx, double cy, double width)
{
    char view[160];
    std::snprintf(view, sizeof view,
                  "\"\\GEOSET\\CENTER_USER\" = \"%f,%f\"\n\"\\GEOSET\\ZOOMLEVEL\" = \"%f\"\n", cx,
                  cy, width);
    return std::string("!GEOSET\n!VERSION 500\n") + view +
           "\"\\TABLE\\1\\FILE\" = \"stands.shp\"\n"
           "\"\\TABLE\\2\\FILE\" = \"small.shp\"\n"
           "\"\\TABLE\\2\\ISVISIBLE\" = \"TRUE\"\n";
}

}  // namespace

// A document loaded without opening, as the program loads its own at start, leaves its layers'
// extents unknown until they open: the document's view and the one the program then restores
// (stored at the last close) are kept exactly, whether a small layer (a GPS track 621 m wide)
// opened before them (a drawing in between opens the shown ones) or after them, and through
// the window's size changes that follow; moves keep their width under the pull. A zoom out keeps
// the width; a zoom in is held by the layers opened so far.
TEST_F(MapTest, RestoredViewsAreKeptExactly)
{
    struct Row {
        const char* what;
        bool restoreFirst;  // the view is restored before the track opens
    } rows[] = {{"restored after a drawing opened the track", false},
                {"restored, then the track opened", true}};
    File("stands.shp");
    File("small.shp");
    const std::string doc = File("start.gst", StartDocument(546000, 6586000, 3000));
    NullEngine engine;
    map->SetPentrel(&engine);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        VectorFake()->extent.Set(540000, 6580300, 540621, 6580000);  // left, top, right, bottom
        map->SetWindowSize(500, 500);
        ASSERT_EQ(map->LoadGeoset(doc.c_str(), 1), 1);
        ASSERT_EQ(Layers().GetLayerCount(), 2);
        CGeoPoint c;
        map->GetCenter(&c);
        EXPECT_NEAR(map->GetExtentWidth(), 3000, 1e-6);
        EXPECT_NEAR(c.x, 546000, 1e-6);
        EXPECT_NEAR(c.y, 6586000, 1e-6);
        if (row.restoreFirst)
            map->RestoreView(2500, 545000, 6585000);
        map->DrawMap(1);  // opens the shown track
        ASSERT_TRUE(Layer(1)->isOpen);
        ASSERT_FALSE(Layer(0)->isOpen);
        if (!row.restoreFirst)
            map->RestoreView(2500, 545000, 6585000);
        map->SetWindowSize(1024, 700);
        map->DrawMap(1);
        map->SetWindowSize(800, 600);
        map->GetCenter(&c);
        EXPECT_NEAR(map->GetExtentWidth(), 2500, 1e-6);
        EXPECT_NEAR(c.x, 545000, 1e-6);
        EXPECT_NEAR(c.y, 6585000, 1e-6);

        // Moves keep the restored width (the program following the GPS position onto the
        // track), and the pull holds them: a pan far east ends with the centre at the track's
        // east edge.
        map->SetView(2500, 540300, 6580150);
        map->GetCenter(&c);
        EXPECT_NEAR(map->GetExtentWidth(), 2500, 1e-6);
        EXPECT_NEAR(c.x, 540300, 1e-6);
        EXPECT_NEAR(c.y, 6580150, 1e-6);
        CGeoRect v = ViewOf(map);
        map->SetViewExtent(v[0] + 9000, v[3], v[2] + 9000, v[1]);
        map->GetCenter(&c);
        EXPECT_NEAR(map->GetExtentWidth(), 2500, 1e-6);
        EXPECT_NEAR(c.x, 540621, 1e-6);

        // The operator's zoom out does not narrow the view, wider than twice the opened
        // track's width as it is: it keeps its width and centre.
        map->GetCenter(&c);
        const CGeoPoint before = c;
        map->SetView(3000, 545000, 6585000);
        map->GetCenter(&c);
        EXPECT_NEAR(map->GetExtentWidth(), 2500, 1e-6);
        EXPECT_NEAR(c.x, before.x, 1e-6);
        EXPECT_NEAR(c.y, before.y, 1e-6);
        // A zoom in that is still wider than twice the track's width gives that limit, pulled
        // to the track's edge.
        map->SetView(2000, 545000, 6585000);
        EXPECT_NEAR(map->GetExtentWidth(), 1242, 1e-6);
        map->GetCenter(&c);
        EXPECT_NEAR(c.x, 540621, 1e-6);
        // From then on the window's size changes are held by twice the track's width.
        map->SetWindowSize(400, 600);
        EXPECT_LE(map->GetExtentWidth(), 1242 + 1e-6);
    }
    map->SetPentrel(nullptr);
}

// A view restored wider than the zoom-out limit (twice the width of the points opened at the
// start, 2 x 2412.7 m) is not narrowed by a zoom out, neither by the wheel's step out about the
// cursor nor by a wider view width or extent: each keeps the width and the centre. A step in
// zooms in about the cursor as always, and a step out from there is held by the limit again.
TEST_F(MapTest, AZoomOutNeverNarrowsTheView)
{
    File("stands.shp");
    File("small.shp");
    const std::string doc = File("start.gst", StartDocument(678100, 6457500, 9000));
    VectorFake()->extent.Set(676000, 6458000, 678412.7, 6457000);  // left, top, right, bottom
    map->SetWindowSize(1366, 700);
    ASSERT_EQ(map->LoadGeoset(doc.c_str(), 1), 1);
    NullEngine engine;
    map->SetPentrel(&engine);
    map->DrawMap(1);  // opens the points
    ASSERT_TRUE(Layer(1)->isOpen);
    ASSERT_NEAR(map->ZoomOutLimit(), 4825.4, 1e-6);
    ASSERT_NEAR(map->GetExtentWidth(), 9000, 1e-6);

    // One wheel step out about the point under the cursor at (1000, 200): the width doubles
    // about that point (as the map control asks for it).
    const auto wheel = [&](int notches, int x, int y) {
        CGeoRect v = ViewOf(map);
        const double xres = W(v) / 1366, yres = H(v) / 700;
        const double dx = (1366 / 2.0 - x) * xres, dy = (y - 700 / 2.0) * yres;
        const double f = std::pow(2.0, -notches);
        CGeoPoint c;
        map->GetCenter(&c);
        map->SetView(W(v) * f, c.x - dx + dx * f, c.y - dy + dy * f);
    };
    struct Row {
        const char* what;
        std::function<void()> zoomOut;
    } rows[] = {
        {"one wheel step out", [&] { wheel(-1, 1000, 200); }},
        {"a wider view width", [&] { map->SetViewWidth(12000); }},
        {"a wider extent", [&] { map->SetViewExtent(670000, 6450000, 690000, 6460000); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.zoomOut();
        CGeoPoint c;
        map->GetCenter(&c);
        EXPECT_NEAR(map->GetExtentWidth(), 9000, 1e-6);
        EXPECT_NEAR(c.x, 678100, 1e-6);
        EXPECT_NEAR(c.y, 6457500, 1e-6);
    }

    wheel(1, 683, 350);  // in, about the centre
    EXPECT_NEAR(map->GetExtentWidth(), 4500, 1e-6);
    wheel(-1, 683, 350);
    EXPECT_NEAR(map->GetExtentWidth(), 4825.4, 1e-6);
    map->SetPentrel(nullptr);
}

// After a document loaded without opening has been drawn, every zoom and pan of the operator is
// held by the layers opened so far, although a hidden layer never opens: data
// 1000 x 500 in a window 800 x 600 hold a zoom out to 2000 x 1500 with the centre within the
// data, and a pan past the data is pulled back to its edge.
TEST_F(MapTest, ZoomAndPanAreHeldByTheOpenedLayers)
{
    struct Row {
        const char* what;
        char op;  // 'v' SetView(a = width, b, c), 'e' SetViewExtent(a, b, c, d), 'w' SetViewWidth
        double a, b, c, d;
        double left, top, right, bottom;
    } rows[] = {
        {"zoom out to 5000", 'v', 5000, 3000, 250, 0, 0, 1000, 2000, -500},
        {"pan east past the data", 'e', 5000, 0, 5800, 600, 600, 600, 1400, 0},
        {"zoom out by the view width", 'w', 8000, 0, 0, 0, 0, 1050, 2000, -450},
    };
    File("stands.shp");
    File("small.shp");
    const std::string doc = File("start.gst", StartDocument(500, 250, 1000));
    VectorFake()->extent.Set(0, 500, 1000, 0);  // left, top, right, bottom
    map->SetWindowSize(800, 600);
    ASSERT_EQ(map->LoadGeoset(doc.c_str(), 1), 1);
    NullEngine engine;
    map->SetPentrel(&engine);
    map->DrawMap(1);
    ASSERT_TRUE(Layer(1)->isOpen);
    ASSERT_FALSE(Layer(0)->isOpen);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.op == 'v')
            map->SetView(row.a, row.b, row.c);
        else if (row.op == 'e')
            map->SetViewExtent(row.a, row.b, row.c, row.d);
        else
            map->SetViewWidth(row.a);
        CGeoRect v = ViewOf(map);
        EXPECT_NEAR(v[0], row.left, 1e-9);
        EXPECT_NEAR(v[1], row.top, 1e-9);
        EXPECT_NEAR(v[2], row.right, 1e-9);
        EXPECT_NEAR(v[3], row.bottom, 1e-9);
    }
    map->SetPentrel(nullptr);
}

TEST_F(MapTest, WindowSizeKeepsWidthAndCentre)
{
    map->windowWidth = 100;
    map->windowHeight = 100;
    map->SetViewExtent(0, 0, 1000, 1000);
    map->SetWindowSize(800, 600);
    CGeoRect v = ViewOf(map);
    EXPECT_NEAR(W(v), 1000, 1e-9);
    EXPECT_NEAR(H(v), 750, 1e-9);
    EXPECT_NEAR((v[0] + v[2]) / 2, 500, 1e-9);
    EXPECT_NEAR((v[1] + v[3]) / 2, 500, 1e-9);
    EXPECT_EQ(map->GetWindowWidth(), 800);
    EXPECT_EQ(map->GetWindowHeight(), 600);

    map->SetWindowSize(0, 600);  // ignored
    map->SetWindowSize(800, -1);
    EXPECT_EQ(map->GetWindowWidth(), 800);
    EXPECT_EQ(map->GetWindowHeight(), 600);
}

TEST_F(MapTest, FirstWindowSizeFitsTheUnitSquare)
{
    map->SetWindowSize(200, 100);
    CGeoRect v = ViewOf(map);
    EXPECT_NEAR(W(v), 1.0, 1e-12);
    EXPECT_NEAR(H(v), 0.5, 1e-12);
    EXPECT_NEAR((v[1] + v[3]) / 2, 0.5, 1e-12);
}

TEST_F(MapTest, SetViewAndCentre)
{
    map->SetWindowSize(200, 100);
    map->SetViewExtent(0, 0, 200, 100);
    map->SetView(100, 0, 0);  // a centre of exactly (0, 0) is ignored
    EXPECT_NEAR(W(ViewOf(map)), 200, 1e-9);
    map->SetView(0, 10, 10);  // width 0 ignored
    EXPECT_NEAR(W(ViewOf(map)), 200, 1e-9);
    map->SetView(100, 0, 5);
    CGeoRect v = ViewOf(map);
    EXPECT_NEAR(v[0], -50, 1e-9);
    EXPECT_NEAR(v[2], 50, 1e-9);
    EXPECT_NEAR(v[1], 30, 1e-9);
    EXPECT_NEAR(v[3], -20, 1e-9);

    map->SetDistanceUnit(UNIT_KILOMETRE);
    map->SetCenter(1000, 2000);
    v = ViewOf(map);
    EXPECT_NEAR(W(v), 100, 1e-9);
    CGeoPoint c;
    EXPECT_EQ(map->GetCenter(&c), &c);
    EXPECT_NEAR(c.x, 1000, 1e-9);
    EXPECT_NEAR(c.y, 2000, 1e-9);
    map->SetCenter(0, 0);  // ignored
    map->GetCenter(&c);
    EXPECT_NEAR(c.x, 1000, 1e-9);
}

TEST_F(MapTest, ViewWidthInTheDistanceUnit)
{
    map->SetWindowSize(100, 100);
    map->SetViewExtent(0, 0, 5000, 5000);
    map->SetDistanceUnit(UNIT_KILOMETRE);
    EXPECT_NEAR(map->GetViewWidth(), 5.0, 1e-12);
    EXPECT_NEAR(map->GetExtentWidth(), 5000, 1e-9);
    map->SetViewWidth(2);
    EXPECT_NEAR(map->GetExtentWidth(), 2000, 1e-9);
    EXPECT_NEAR(map->GetExtentHeight(), 2000, 1e-9);
    CGeoPoint c;
    map->GetCenter(&c);
    EXPECT_NEAR(c.x, 2500, 1e-9);
    map->SetViewWidth(0);  // ignored
    EXPECT_NEAR(map->GetExtentWidth(), 2000, 1e-9);
    map->SetDistanceUnit(UNIT_METRE);
    EXPECT_NEAR(map->GetViewWidth(), 2000, 1e-9);
}

TEST_F(MapTest, PixelConversions)
{
    map->SetWindowSize(100, 50);
    map->SetViewExtent(1000, 2000, 1200, 2100);  // 2 map units per pixel
    struct Case {
        double x, y;
        int px, py;
    };
    const Case cases[] = {
        {1000, 2000, 0, 50},  {1200, 2100, 100, 0},
        {1001, 2099, 0, 0},   {999, 2000, 0, 50},  // half a pixel left: cut towards zero
        {997, 2000, -1, 50},                       // one and a half pixels left
        {1100, 2050, 50, 25},
    };
    for (const Case& c : cases) {
        int out[2] = {-99, -99};
        map->MapToScreen(c.x, c.y, out);
        EXPECT_EQ(out[0], c.px) << c.x << "," << c.y;
        EXPECT_EQ(out[1], c.py) << c.x << "," << c.y;
    }
    double p[2];
    map->ScreenToMap(0, 50, p);
    EXPECT_DOUBLE_EQ(p[0], 1000);
    EXPECT_DOUBLE_EQ(p[1], 2000);
    map->ScreenToMap(25, 10, p);
    EXPECT_DOUBLE_EQ(p[0], 1050);
    EXPECT_DOUBLE_EQ(p[1], 2080);
    int far[2];
    map->MapToScreen(1e300, -1e300, far);  // far outside: kept at the int range
    EXPECT_EQ(far[0], INT_MAX);
    EXPECT_EQ(far[1], INT_MAX);
}

TEST_F(MapTest, ZoomToAllAddsTheMarginSideAfterSide)
{
    VectorFake()->extent.Set(0, 0, 100, 100);
    std::string path = File("a.shp");
    map->SetWindowSize(121, 121);
    ASSERT_EQ(Layers().AddLayer(nullptr, path.c_str(), -1, nullptr), 0);
    map->SetViewExtent(40, 40, 60, 60);
    map->ZoomToAll();
    CGeoRect v = ViewOf(map);
    EXPECT_NEAR(v[0], -10, 1e-9);
    EXPECT_NEAR(v[2], 111, 1e-9);
    EXPECT_NEAR(v[3], -11, 1e-9);
    EXPECT_NEAR(v[1], 110, 1e-9);

    // Hidden layers do not count; without any extent the view stays.
    Layer(0)->SetVisible(0);
    map->SetViewExtent(40, 40, 60, 60);
    map->ZoomToAll();
    EXPECT_NEAR(W(ViewOf(map)), 20, 1e-9);
}

TEST_F(MapTest, ZoomToSelectionOfOnePoint)
{
    VectorFake()->seed = {Point(7, 500, 600)};
    std::string path = File("p.shp");
    map->SetWindowSize(100, 100);
    ASSERT_EQ(Layers().AddLayer(nullptr, path.c_str(), -1, nullptr), 0);
    map->ZoomToSelection();  // empty selection: nothing
    CGeoRect before = ViewOf(map);
    ASSERT_EQ(map->GetSelection()->SelectId(Layer(0), 7, 0), 1);
    map->ZoomToSelection();
    CGeoRect v = ViewOf(map);
    EXPECT_NE(v[0], before[0]);
    EXPECT_NEAR(v[0], 450, 1e-9);
    EXPECT_NEAR(v[2], 550, 1e-9);
    EXPECT_NEAR(v[3], 550, 1e-9);
    EXPECT_NEAR(v[1], 650, 1e-9);
}

TEST_F(MapTest, UnitNames)
{
    struct Case {
        const char* name;
        int code;
    };
    const Case fromName[] = {
        {"FT", 3},        {"Kn", 9},          {"nm", 9},          {"nmi", 9},
        {"\xC2\xB0", 13}, {"DEG", 13},        {"m", 7},           {"HA", 29},
        {"a", 28},        {"km\xC2\xB2", 15}, {"KM\xC2\xB2", 15}, {"square point", 25},
        {"Rood", 37},     {"mil", 42},        {"", -1},           {"parsec", -1},
    };
    for (const Case& c : fromName)
        EXPECT_EQ(map->UnitFromName(c.name), c.code) << c.name;
    EXPECT_EQ(map->UnitFromName(nullptr), -1);

    const Case toName[] = {
        {"ft", 8},        {"m", 7},    {"km\xC2\xB2", 15},   {"ha", 29},
        {"\xC2\xB0", 41}, {"mil", 44}, {"square point", 25}, {"rd\xC2\xB2", 35},
        {"rood", 37},
    };
    for (const Case& c : toName) {
        char out[UNIT_NAME_BUFFER] = "junk";
        EXPECT_TRUE(map->UnitName(c.code, out)) << c.code;
        EXPECT_STREQ(out, c.name) << c.code;
    }
    for (int code : {38, 39, 40, 45, 1000}) {
        char out[UNIT_NAME_BUFFER] = "junk";
        EXPECT_FALSE(map->UnitName(code, out));
        EXPECT_STREQ(out, "") << code;
    }
    char out[UNIT_NAME_BUFFER] = "keep";
    EXPECT_FALSE(map->UnitName(-1, out));
    EXPECT_STREQ(out, "keep");
    EXPECT_FALSE(map->UnitName(7, nullptr));
}

TEST_F(MapTest, SetProjectionSwitchesEveryLayerAndRebuildsTheFullExtent)
{
    VectorFake()->extent.Set(0, 0, 100, 100);
    std::string a = File("a.shp"), b = File("b.shp");
    ASSERT_GE(Layers().AddLayer(nullptr, a.c_str(), -1, nullptr), 0);
    ASSERT_GE(Layers().AddLayer(nullptr, b.c_str(), -1, nullptr), 0);
    map->SetWindowSize(100, 100);
    CGeoRect view = ViewOf(map);
    map->reloadAll = 0;

    VectorFake()->extent.Set(10, 20, 30, 40);
    EXPECT_TRUE(map->SetProjection("EPSG:4326"));
    EXPECT_STREQ(map->GetProjection(), "EPSG:4326");
    EXPECT_EQ(map->fullExtent[0], 10);
    EXPECT_EQ(map->fullExtent[3], 40);
    EXPECT_EQ(map->reloadAll, 0);
    EXPECT_EQ(ViewOf(map)[0], view[0]);

    VectorFake()->refusedSrs = "EPSG:3035";
    EXPECT_FALSE(map->SetProjection("EPSG:3035"));
    EXPECT_TRUE(map->fullExtent.IsNull());
}

TEST_F(MapTest, TransformCoordsThroughTheHiddenLayer)
{
    double xy[4] = {24.5, 58.5, 25.0, 59.0};
    ASSERT_TRUE(map->TransformCoords(xy, 2, "EPSG:3301", "EPSG:4326"));
    EXPECT_DOUBLE_EQ(xy[0], 24500);
    EXPECT_DOUBLE_EQ(xy[3], 59000);
    ASSERT_TRUE(map->TransformCoords(xy, 2, "EPSG:3301", nullptr));  // from the map's system
    EXPECT_EQ(VectorFake()->Count("CreateOrmidal"), 1);              // one hidden layer
    EXPECT_EQ(VectorFake()->Count("CreateMemoryLayer LayerForTransformation"), 1);
    EXPECT_EQ(Layers().GetLayerCount(), 0);
    EXPECT_FALSE(map->HasLayer("LayerForTransformation"));
    EXPECT_FALSE(map->TransformCoords(nullptr, 1, "EPSG:3301", nullptr));
    VectorFake()->failTransform = true;
    EXPECT_FALSE(map->TransformCoords(xy, 2, "EPSG:3301", "EPSG:4326"));
}

TEST_F(MapTest, TransformCoordsRetriesAfterAFailedHiddenLayer)
{
    VectorFake()->failCreateMemoryLayer = true;
    double xy[2] = {1, 2};
    EXPECT_FALSE(map->TransformCoords(xy, 1, "EPSG:3301", "EPSG:4326"));
    EXPECT_EQ(VectorFake()->liveDrivers, 0);
    VectorFake()->failCreateMemoryLayer = false;
    EXPECT_TRUE(map->TransformCoords(xy, 1, "EPSG:3301", "EPSG:4326"));
}
