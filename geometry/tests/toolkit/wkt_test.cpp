// WKT reading and writing; our text read back through GDAL's own WKT reader; '.' under a
// comma locale.
#include <clocale>
#include <cstring>
#include <string>

#include <ogr_api.h>

#include "ToolkitTestUtil.h"

using namespace tt;

// Type 0 marks text that must give null, and EMPTY, a missing coordinate list, a Z coordinate, an
// unknown word and a collection all do. Keywords are read in any case and with any whitespace.
// Numbers may carry an exponent or a leading '+', and a trailing newline is accepted. A MULTIPOINT
// with parenthesised members yields one part per member, and the bare form yields a single part.
TEST(WktRead, Table)
{
    struct Case {
        const char* text;
        int type;  // 0 = no result
        std::vector<Pts> parts;
    } cases[] = {
        {"POINT (10 20)", FT_POINT, {{{10, 20}}}},
        {"point(10 20)", FT_POINT, {{{10, 20}}}},
        {"  POINT\t( 10.5   -20.25 )", FT_POINT, {{{10.5, -20.25}}}},
        {"POINT EMPTY", 0, {}},
        {"POINT", 0, {}},
        {"POINT Z (1 2 3)", 0, {}},
        {"POINT ( EMPTY )", 0, {}},
        {"FOO (1 2)", 0, {}},
        {"GEOMETRYCOLLECTION (POINT (1 2))", 0, {}},
        {"POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0))", FT_POLYGON, {{{10, 10}}}},
        {"MULTIPOINT ((1 2),(3 4))", FT_MULTIPOINT, {{{1, 2}}, {{3, 4}}}},
        {"MULTIPOINT (1 2, 3 4)", FT_MULTIPOINT, {{{1, 2}, {3, 4}}}},
        {"LINESTRING (1 2, 3 4, 5 6)", FT_LINE, {{{1, 2}, {3, 4}, {5, 6}}}},
        {"MULTILINESTRING ((1 1, 2 2),(3 3, 4 4, 5 5))",
         FT_LINE,
         {{{1, 1}, {2, 2}}, {{3, 3}, {4, 4}, {5, 5}}}},
        {"MULTIPOLYGON (((1 1, 5 1, 5 5, 1 1)),((6 6, 8 6, 8 8, 6 6)))",
         FT_POLYGON,
         {{{1, 1}, {5, 1}, {5, 5}, {1, 1}}, {{6, 6}, {8, 6}, {8, 8}, {6, 6}}}},
        {"POLYGON ((1 1, 9 1, 9 9, 1 9, 1 1),(3 3, 3 4, 4 4, 3 3))",
         FT_POLYGON,
         {{{1, 1}, {9, 1}, {9, 9}, {1, 9}, {1, 1}}, {{3, 3}, {3, 4}, {4, 4}, {3, 3}}}},
        {"LINESTRING (1e3 2.5E-1, -1 +2)", FT_LINE, {{{1000, 0.25}, {-1, 2}}}},
        {"POINT (0 5)", FT_POINT, {{}}},  // the vertex is dropped, the part stays
        // Text that ends inside a part, or a third coordinate that swallows the ')', would
        // leave vertices outside every part.
        {"LINESTRING (1 2, 3 4", 0, {}},
        {"POINT (1 2 3)", 0, {}},
        {"LINESTRING (1 2, 3 4)\n", FT_LINE, {{{1, 2}, {3, 4}}}},
    };
    for (const Case& c : cases) {
        Ft f(Tools().FeatureFromWkt(c.text));
        if (!c.type) {
            EXPECT_FALSE(f) << c.text;
            continue;
        }
        ASSERT_TRUE(f) << c.text;
        EXPECT_EQ(f->type, c.type) << c.text;
        // Every record read from text carries id -1 and must pass WellFormed.
        EXPECT_EQ(f->id, -1);
        EXPECT_TRUE(WellFormed(f.get())) << c.text;
        ASSERT_EQ(f->partCount, static_cast<int>(c.parts.size())) << c.text;
        for (size_t i = 0; i < c.parts.size(); ++i)
            EXPECT_TRUE(SamePoints(Part(f.get(), static_cast<int>(i)), c.parts[i])) << c.text;
    }
    EXPECT_EQ(Tools().FeatureFromWkt(nullptr), nullptr);
}

// Cuts run from one character up to one short of the whole, so even a text missing only its final
// ')' must be rejected. Each whole text is first checked to parse at all.
TEST(WktRead, TextCutShortGivesNothing)
{
    // Each text cut after every one of its characters gives no geometry, not a part of one.
    const char* wholes[] = {
        "POINT (10 20)",
        "POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0))",
        "POLYGON ((1 1, 9 1, 9 9, 1 9, 1 1),(3 3, 3 4, 4 4, 3 3))",
        "MULTIPOLYGON (((1 1, 5 1, 5 5, 1 1)),((6 6, 8 6, 8 8, 6 6)))",
        "MULTIPOINT ((1 2),(0 0),(3 4))",
        "CIRCULARSTRING (1 1, 3 3, 5 1)",
    };
    for (const char* whole : wholes) {
        Ft all(Tools().FeatureFromWkt(whole));
        ASSERT_TRUE(all) << whole;
        const std::string text = whole;
        for (size_t n = 1; n < text.size(); ++n) {
            const std::string cut = text.substr(0, n);
            Ft f(Tools().FeatureFromWkt(cut.c_str()));
            EXPECT_FALSE(f) << cut << " gave " << (f ? f->pointCount : 0) << " vertices";
        }
    }
}

TEST(WktRead, Curves)
{
    CGeoToolkit& g = Tools();
    // The points (1, 1), (3, 3) and (5, 1) lie on the circle centred at (3, 1) with radius 2. So
    // the box spans x from 1 to 5 and y from -1 to 3, with r[1] holding the top and r[3] the
    // bottom. Three points come back as a polygon of 361 vertices.
    Ft circle(g.FeatureFromWkt("CIRCULARSTRING (1 1, 3 3, 5 1)"));
    ASSERT_TRUE(circle);
    EXPECT_EQ(circle->type, FT_POLYGON);
    EXPECT_EQ(circle->pointCount, 361);
    EXPECT_NEAR(circle->bbox.r[0], 1, 1e-9);
    EXPECT_NEAR(circle->bbox.r[2], 5, 1e-9);
    EXPECT_NEAR(circle->bbox.r[1], 3, 1e-9);
    EXPECT_NEAR(circle->bbox.r[3], -1, 1e-9);

    // Vertical and horizontal sides are fine; collinear points have no circle.
    Ft vertical(g.FeatureFromWkt("CURVEPOLYGON (1 1, 1 3, 3 3)"));
    ASSERT_TRUE(vertical);
    EXPECT_TRUE(WellFormed(vertical.get()));
    EXPECT_EQ(g.FeatureFromWkt("CIRCULARSTRING (1 1, 2 2, 3 3)"), nullptr);
    EXPECT_EQ(g.FeatureFromWkt("CIRCULARSTRING (1 1, 1 1, 1 1)"), nullptr);

    // Five vertices: the ellipse inscribed in the quadrilateral, keeping the word's type.
    for (const char* text : {"CIRCULARSTRING (1 1, 9 1, 9 5, 1 5, 1 1)",     // long side first
                             "CIRCULARSTRING (1 1, 5 1, 5 9, 1 9, 1 1)"}) {  // short side first
        // With five vertices the ellipse keeps FT_LINE. The 8 by 4 rectangle gives a box 8 wide
        // and 4 high, and the 4 by 8 one gives the reverse, with width r[2] - r[0] and height r[1]
        // - r[3].
        Ft e(g.FeatureFromWkt(text));
        ASSERT_TRUE(e) << text;
        EXPECT_EQ(e->type, FT_LINE) << text;
        EXPECT_EQ(e->pointCount, 361);
        const double w = e->bbox.r[2] - e->bbox.r[0], h = e->bbox.r[1] - e->bbox.r[3];
        const bool wide = std::strstr(text, "9 1") != nullptr;
        EXPECT_NEAR(w, wide ? 8 : 4, 1e-6) << text;
        EXPECT_NEAR(h, wide ? 4 : 8, 1e-6) << text;
    }
    // A repeated corner leaves no quadrilateral, so the result is null.
    EXPECT_EQ(g.FeatureFromWkt("CIRCULARSTRING (1 1, 1 1, 9 5, 1 5, 1 1)"), nullptr);
    // Other vertex counts stay as read.
    Ft four(g.FeatureFromWkt("CIRCULARSTRING (1 1, 2 2, 3 1, 4 4)"));
    EXPECT_EQ(four->pointCount, 4);
}

TEST(WktRead, Tokens)
{
    // NextToken copies one token into tok and returns where reading resumes. A token is a word, a
    // single parenthesis, or a number with its sign. At the end it writes an empty token, and null
    // input returns null.
    char tok[256];
    const char* p = NextToken("  POINT(1.5 -2)", tok);
    EXPECT_STREQ(tok, "POINT");
    p = NextToken(p, tok);
    EXPECT_STREQ(tok, "(");
    p = NextToken(p, tok);
    EXPECT_STREQ(tok, "1.5");
    p = NextToken(p, tok);
    EXPECT_STREQ(tok, "-2");
    p = NextToken(p, tok);
    EXPECT_STREQ(tok, ")");
    p = NextToken(p, tok);
    EXPECT_STREQ(tok, "");
    EXPECT_EQ(NextToken(nullptr, tok), nullptr);
    // A run longer than 255 characters continues as the next token.
    std::string longRun(300, '7');
    p = NextToken(longRun.c_str(), tok);
    EXPECT_EQ(std::strlen(tok), 255u);
    NextToken(p, tok);
    EXPECT_EQ(std::strlen(tok), 45u);
}

// Coordinates are written with six decimals and no space after the comma between vertices. A
// multipoint of several members puts each in parentheses, while a single member is written bare.
TEST(WktWrite, Table)
{
    CGeoToolkit& g = Tools();
    Ft pt(g.CreatePoint(12.5, 6500000));
    EXPECT_STREQ(g.FeatureToWkt(pt.get()), "POINT (12.500000 6500000.000000)");
    Ft line = Line({{1, 2}, {3, 4}});
    EXPECT_STREQ(g.FeatureToWkt(line.get()), "LINESTRING (1.000000 2.000000,3.000000 4.000000)");
    Ft two = Make(FT_LINE, {{{1, 2}, {3, 4}}, {{5, 6}, {7, 8}}});
    EXPECT_STREQ(g.FeatureToWkt(two.get()),
                 "MULTILINESTRING ((1.000000 2.000000,3.000000 4.000000),"
                 "(5.000000 6.000000,7.000000 8.000000))");
    Pts mp{{1, 2}, {3, 4}};
    Ft multi(g.CreateMultiPoint(mp.data(), 2));
    EXPECT_STREQ(g.FeatureToWkt(multi.get()),
                 "MULTIPOINT ((1.000000 2.000000),(3.000000 4.000000))");
    Ft one(g.CreateMultiPoint(mp.data(), 1));
    EXPECT_STREQ(g.FeatureToWkt(one.get()), "MULTIPOINT (1.000000 2.000000)");
    Ft poly(g.FeatureFromWkt("POLYGON ((1 1, 5 1, 5 5, 1 1))"));
    EXPECT_STREQ(
        g.FeatureToWkt(poly.get()),
        "POLYGON ((1.000000 1.000000,5.000000 1.000000,5.000000 5.000000,1.000000 1.000000))");
    // -0.0000004 rounds to -0.000000 and keeps its sign, and 1234567.1234567 rounds up in the
    // sixth decimal to .123457.
    Ft neg(g.CreatePoint(-0.0000004, -1234567.1234567));
    EXPECT_STREQ(g.FeatureToWkt(neg.get()), "POINT (-0.000000 -1234567.123457)");

    // Each supported type with no vertices writes its word followed by EMPTY. Two empty line parts
    // still say MULTILINESTRING.
    for (int type : {FT_POINT, FT_LINE, FT_POLYGON, FT_MULTIPOINT}) {
        Ft empty = Make(type, {});
        const char* text = g.FeatureToWkt(empty.get());
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(std::strstr(text, " EMPTY")) << text;
    }
    Ft emptyMulti = Make(FT_LINE, {{}, {}});
    EXPECT_STREQ(g.FeatureToWkt(emptyMulti.get()), "MULTILINESTRING EMPTY");

    // Unsupported type: null, and the previous text is gone.
    ASSERT_NE(g.FeatureToWkt(pt.get()), nullptr);
    Ft sketch = Line({{0, 0}, {1, 1}});
    sketch->type = FT_SKETCH;
    EXPECT_EQ(g.FeatureToWkt(sketch.get()), nullptr);
    EXPECT_EQ(g.wktBuffer, nullptr);
    EXPECT_EQ(g.FeatureToWkt(nullptr), nullptr);
}

TEST(WktWrite, NoLengthLimit)
{
    // 20000 vertices with seven-digit coordinates make text far longer than any fixed buffer. Six
    // written decimals hold the .5 and .25 fractions exactly, and 1e-6 covers the rounding.
    Pts many;
    for (int i = 0; i < 20000; ++i)
        many.push_back({i + 0.5, 6500000.25 + i});
    Ft f = Line(many);
    const char* text = Tools().FeatureToWkt(f.get());
    ASSERT_NE(text, nullptr);
    Ft back(Tools().FeatureFromWkt(text));
    ASSERT_TRUE(back);
    EXPECT_TRUE(SamePoints(AllPoints(back.get()), many, 1e-6));
}

namespace {

// Restores the process locale when a test ends.
class EstonianLocale {
public:
    // The pointer setlocale returns may be overwritten by the next call, so the old name is copied
    // into a string before switching. Two spellings of the locale name are tried, and ok_ records
    // whether either was accepted.
    EstonianLocale()
    {
        old_ = std::setlocale(LC_ALL, nullptr);
        ok_ = std::setlocale(LC_ALL, "et_EE.UTF-8") || std::setlocale(LC_ALL, "et_EE.utf8");
    }
    // Restoring runs even when the test fails or skips, since the object lives on the test's
    // stack.
    ~EstonianLocale() { std::setlocale(LC_ALL, old_.c_str()); }
    bool ok() const { return ok_; }

private:
    std::string old_;
    bool ok_ = false;
};

}  // namespace

TEST(Wkt, DecimalPointUnderEstonianLocale)
{
    EstonianLocale et;
    if (!et.ok())
        GTEST_SKIP() << "the et_EE.UTF-8 locale is not installed (scripts/install-deps makes it)";
    // Under a decimal-comma locale 1.5 prints as 1,5. So the '.' that FeatureToWkt is expected to
    // write and FeatureFromWkt to accept shows that both ignore the locale.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", 1.5);
    ASSERT_STREQ(buf, "1,5") << "the locale does not use a decimal comma";

    CGeoToolkit g;
    Ft f = Line({{1.5, 2.25}, {-3.125, 4}});
    EXPECT_STREQ(g.FeatureToWkt(f.get()), "LINESTRING (1.500000 2.250000,-3.125000 4.000000)");
    Ft back(g.FeatureFromWkt("LINESTRING (1.5 2.25, -3.125 4)"));
    ASSERT_TRUE(back);
    EXPECT_TRUE(SamePoints(AllPoints(back.get()), {{1.5, 2.25}, {-3.125, 4}}));
}

namespace {

// The vertices of an OGR geometry, part by part (rings of polygons, members of collections).
void Collect(OGRGeometryH g, std::vector<Pts>& parts)
{
    // Geometries with sub-geometries, such as a polygon's rings or a collection's members, are
    // walked recursively. Only a leaf with no members adds a part, with its vertices read by
    // index, so a point gives a one-vertex part.
    const int members = OGR_G_GetGeometryCount(g);
    if (members > 0) {
        for (int i = 0; i < members; ++i)
            Collect(OGR_G_GetGeometryRef(g, i), parts);
        return;
    }
    Pts p;
    for (int i = 0; i < OGR_G_GetPointCount(g); ++i)
        p.push_back({OGR_G_GetX(g, i), OGR_G_GetY(g, i)});
    parts.push_back(p);
}

}  // namespace

// Each record is written, parsed by OGR_G_CreateFromWkt, and checked by flattened type and by
// vertices part by part against its own parts. wantType follows the order of records, with the
// single-member multipoint still a multipoint and the circle a polygon.
TEST(Wkt, GdalReadsOurTextBackToTheSameGeometry)
{
    EstonianLocale et;  // GDAL reads with '.', whatever the locale; so must we write
    CGeoToolkit& g = Tools();
    std::vector<Ft> records;
    records.push_back(Ft(g.CreatePoint(658123.125, 6474321.5)));
    records.push_back(Line({{1, 2}, {3.5, -4.25}, {1e6, 2e6}}));
    records.push_back(Make(FT_LINE, {{{1, 2}, {3, 4}}, {{5, 6}, {7, 8}, {9, 10}}}));
    records.push_back(Poly({Square(0, 0, 100), Square(10, 10, 5), Square(50, 50, 5)}));
    Pts mp{{1.25, 2.5}, {-3, 4}, {5, 6}};
    records.push_back(Ft(g.CreateMultiPoint(mp.data(), 3)));
    records.push_back(Ft(g.CreateMultiPoint(mp.data(), 1)));
    records.push_back(Ft(g.CreateCircle(12.345678, 10, 654321.5, 6543210.25)));
    const int wantType[] = {wkbPoint,      wkbLineString, wkbMultiLineString, wkbPolygon,
                            wkbMultiPoint, wkbMultiPoint, wkbPolygon};

    for (size_t i = 0; i < records.size(); ++i) {
        const CFeature* f = records[i].get();
        const char* text = g.FeatureToWkt(records[i].get());
        ASSERT_NE(text, nullptr);
        // OGR_G_CreateFromWkt takes a char** and moves the cursor through the text, so it reads a
        // writable copy instead of the toolkit's buffer.
        std::string copy = text;
        char* cursor = copy.data();
        OGRGeometryH geom = nullptr;
        ASSERT_EQ(OGR_G_CreateFromWkt(&cursor, nullptr, &geom), OGRERR_NONE) << text;
        EXPECT_EQ(wkbFlatten(OGR_G_GetGeometryType(geom)), wantType[i]) << text;
        std::vector<Pts> parts;
        Collect(geom, parts);
        OGR_G_DestroyGeometry(geom);
        // The part count must match the leaves of the OGR tree. The 5e-7 tolerance allows for the
        // half-unit rounding of six written decimals.
        ASSERT_EQ(static_cast<int>(parts.size()), f->partCount) << text;
        for (int k = 0; k < f->partCount; ++k)
            EXPECT_TRUE(SamePoints(parts[k], Part(f, k), 5e-7)) << text;
    }
}
