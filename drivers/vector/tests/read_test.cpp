// Opening real files made by GDAL, and reading their features in the map's coordinate system
// with filters, labels and attribute lists.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>

#include "TestSupport.h"

using namespace testsupport;

namespace {

// The stand layers' fields. Each entry is a name followed by a type code and the numbers written
// with it. GetFieldInfo and GetTypeAt must return the same type codes 4, 0 and 2 in the same
// order.
const std::vector<FieldSpec> kFields = {{"NAME", 4, 40}, {"CODE", 0, 9}, {"AREA", 2, 12, 3}};

// Three stands in the national grid: two squares and a point.
std::vector<FeatureSpec> gridFeatures()
{
    // Two squares and a triangle. The triangle's first corner is where
    // Read.FeaturesComeInTheMapSystem expects 24.5, 58.3 to land, and its x of 529317.094 sets the
    // extent's left. The second square gives top 6471000 and right 541000, and the first square
    // gives bottom 6460000. The triangle's AREA is empty, and the names hold non-ASCII letters.
    return {
        {"POLYGON ((530000 6460000,531000 6460000,531000 6461000,530000 6461000,530000 6460000))",
         {"Ülemiste", "1", "1.5"}},
        {"POLYGON ((540000 6470000,541000 6470000,541000 6471000,540000 6471000,540000 6470000))",
         {"Šõru", "2", "2.25"}},
        {"POLYGON ((529317.094 6462257.376,529400 6462257.376,529400 6462300,529317.094 "
         "6462257.376))",
         {"Kõrts", "3", ""}},
    };
}

// One output format for the open test: GDAL's driver name, the file name in the temporary folder,
// the SRC_ kind Open must report, and the dataset options handed to WriteSource.
struct Format {
    const char* driver;
    const char* file;
    int kind;
    std::vector<std::string> datasetOptions;
};

}  // namespace

// Each format, written by GDAL in EPSG:3301, opens with its kind, extent and fields.
TEST(Open, FormatsGiveKindExtentAndFields)
{
    TempDir dir;
    const Format formats[] = {
        {"ESRI Shapefile", "stands.shp", SRC_SHAPE, {}},
        {"MapInfo File", "stands.tab", SRC_MAPINFO, {}},
        {"MapInfo File", "stands.mif", SRC_MAPINFO, {"FORMAT=MIF"}},
    };
    for (const auto& f : formats) {
        SCOPED_TRACE(f.file);
        std::string path = dir.file(f.file);
        std::vector<std::string> layerOptions;
        // Only the shapefile gets ENCODING=UTF-8 as a layer option. The MapInfo files are written
        // with no layer options.
        if (std::strcmp(f.driver, "ESRI Shapefile") == 0)
            layerOptions.push_back("ENCODING=UTF-8");
        ASSERT_TRUE(WriteSource(f.driver, path, "EPSG:3301", kFields, gridFeatures(), layerOptions,
                                f.datasetOptions));
        Driver d;
        // The map and the layer share EPSG:3301, so the extent and vertices below are compared
        // with the written coordinates directly.
        ASSERT_TRUE(d->SetMapSRS("EPSG:3301"));
        ASSERT_NE(d->Open(path.c_str()), 0);
        EXPECT_EQ(d->GetSourceKind(), f.kind);
        EXPECT_STREQ(d->GetName(), path.c_str());
        EXPECT_TRUE(d->HasSRS());
        EXPECT_TRUE(d->IsProjected());
        EXPECT_FALSE(d->IsGeographic());
        CGeoRect e = d->GetExtent();
        // MapInfo keeps coordinates on its integer grid: centimetres here.
        EXPECT_NEAR(e[0], 529317.094, 0.02);  // left
        EXPECT_NEAR(e[1], 6471000, 0.02);     // top
        EXPECT_NEAR(e[2], 541000, 0.02);      // right
        EXPECT_NEAR(e[3], 6460000, 0.02);     // bottom
        ASSERT_EQ(d->GetFieldCount(), 3);
        char name[FIELD_NAME_BUFFER];
        int type = -1, width = -1, precision = -1;
        // GetFieldInfo returns 1 and fills the name and type. The next call shows that width and
        // precision may be null pointers.
        ASSERT_EQ(d->GetFieldInfo(0, name, &type, &width, &precision), 1);
        EXPECT_STREQ(name, "NAME");
        EXPECT_EQ(type, 4);
        ASSERT_EQ(d->GetFieldInfo(1, name, &type, nullptr, nullptr), 1);
        EXPECT_STREQ(name, "CODE");
        EXPECT_EQ(type, 0);
        ASSERT_EQ(d->GetFieldInfo(2, name, &type, &width, &precision), 1);
        EXPECT_EQ(type, 2);
        // Index 3 equals the field count, so it is out of range and returns 0. Index -1 with all
        // outputs null also returns 0 instead of writing anywhere.
        EXPECT_EQ(d->GetFieldInfo(3, name, &type, &width, &precision), 0);
        EXPECT_EQ(d->GetFieldInfo(-1, nullptr, nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(d->GetFeatureCount(), 3);
        EXPECT_EQ(d->GetGeometryTypes(), FT_POLYGON) << "the first feature is read";

        auto all = ReadAll(d.get(), true);
        ASSERT_EQ(all.size(), 3u);
        EXPECT_EQ(all[0].type, FT_POLYGON);
        EXPECT_EQ(all[0].partCount, 1);
        // Five points for a square: four corners plus the closing vertex that repeats the first
        // one.
        EXPECT_EQ(all[0].pointCount, 5);
        ASSERT_EQ(all[0].values.size(), 3u);
        EXPECT_EQ(all[0].values[0], "Ülemiste") << "text arrives as UTF-8";
        EXPECT_EQ(all[1].values[0], "Šõru");
        EXPECT_EQ(all[1].values[1], "2");
        // AREA is parsed with stod so only its numeric value is compared, not its text form.
        EXPECT_EQ(std::stod(all[1].values[2]), 2.25);
        EXPECT_EQ(all[2].type, FT_POLYGON);
        // The triangle keeps its millimetre corner only within the 0.02 tolerance that the MapInfo
        // grid allows.
        EXPECT_NEAR(all[2].points[0].x, 529317.094, 0.02);
    }
}

TEST(Open, DgnWrittenByGdalOpensAsDgn)
{
    TempDir dir;
    std::string path = dir.file("plan.dgn");
    // The DGN file is written with an empty system string and no fields. It holds a line first and
    // then a point.
    ASSERT_TRUE(WriteSource(
        "DGN", path, "", {},
        {{"LINESTRING (530000 6460000,531000 6461000)", {}}, {"POINT (529000 6462000)", {}}}));
    Driver d;
    ASSERT_TRUE(d->SetMapSRS("EPSG:3301"));
    ASSERT_NE(d->Open(path.c_str()), 0);
    EXPECT_EQ(d->GetSourceKind(), SRC_DGN);
    CGeoRect e = d->GetExtent();
    // Only left and right are checked, to within 1: the point gives the left edge at 529000 and
    // the line's end gives the right edge at 531000.
    EXPECT_NEAR(e[0], 529000, 1);
    EXPECT_NEAR(e[2], 531000, 1);
    // The DGN layer reports fields although none were written, so only "more than zero" is
    // expected.
    EXPECT_GT(d->GetFieldCount(), 0);
    auto all = ReadAll(d.get());
    ASSERT_GE(all.size(), 1u);
    EXPECT_EQ(all[0].type, FT_LINE);
    EXPECT_EQ(all[0].pointCount, 2);
    EXPECT_NEAR(all[0].points[1].x, 531000, 1e-3);
}

// A shapefile in WGS84 read into a map in the national grid, and the other way round.
TEST(Read, FeaturesComeInTheMapSystem)
{
    TempDir dir;
    std::string wgs = dir.file("wgs.shp");
    ASSERT_TRUE(WriteSource("ESRI Shapefile", wgs, "EPSG:4326", {{"N", 0, 5}},
                            {{"POINT (24.5 58.3)", {"1"}}}));
    {
        Driver d;
        ASSERT_TRUE(d->SetMapSRS("EPSG:3301"));
        ASSERT_NE(d->Open(wgs.c_str()), 0);
        // The map is in the projected EPSG:3301, so a true result here describes the layer's
        // system, not the map's.
        EXPECT_TRUE(d->IsGeographic());
        CFeature* f = d->GetFirstFeature(0);
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(f->type, FT_POINT);
        // The WGS84 point 24.5, 58.3 arrives in the national grid as 529317.094, 6462257.376,
        // within a millimetre.
        EXPECT_NEAR(f->points[0].x, 529317.094, 0.001);
        EXPECT_NEAR(f->points[0].y, 6462257.376, 0.001);
        // The point's box shrinks to the point itself and is also in map coordinates.
        EXPECT_NEAR(f->bbox[0], 529317.094, 0.001);
        EXPECT_NEAR(f->bbox[1], 6462257.376, 0.001);
        d->FreeFeature(f);
        // The extent is transformed as well: with one point, its left and top equal that point.
        CGeoRect e = d->GetExtent();
        EXPECT_NEAR(e[0], 529317.094, 0.001);
        EXPECT_NEAR(e[1], 6462257.376, 0.001);
    }
    std::string grid = dir.file("grid.shp");
    ASSERT_TRUE(WriteSource("ESRI Shapefile", grid, "EPSG:3301", {{"N", 0, 5}},
                            {{"POINT (529317.094 6462257.376)", {"1"}}}));
    // Both spellings of the geographic map system must give the same result.
    for (const char* mapSrs : {"WGS84", "EPSG:4326"}) {
        SCOPED_TRACE(mapSrs);
        Driver d;
        ASSERT_TRUE(d->SetMapSRS(mapSrs));
        ASSERT_NE(d->Open(grid.c_str()), 0);
        CFeature* f = d->GetFirstFeature(0);
        ASSERT_NE(f, nullptr);
        EXPECT_NEAR(f->points[0].x, 24.5, 1e-8) << "x is the longitude";
        EXPECT_NEAR(f->points[0].y, 58.3, 1e-8);
        d->FreeFeature(f);
    }
}

// A shapefile without a projection file: coordinates pass unchanged.
TEST(Read, NoProjectionFileMeansNoTransformation)
{
    TempDir dir;
    std::string path = dir.file("plain.shp");
    // An empty system string writes no projection file beside the shapefile.
    ASSERT_TRUE(WriteSource("ESRI Shapefile", path, "", {{"N", 0, 5}}, {{"POINT (10 20)", {"1"}}}));
    Driver d;
    ASSERT_TRUE(d->SetMapSRS("EPSG:3301"));
    ASSERT_NE(d->Open(path.c_str()), 0);
    // No SRS on the layer even though the map has one. The exact comparisons below then show that
    // the vertices are not transformed.
    EXPECT_FALSE(d->HasSRS());
    auto all = ReadAll(d.get());
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].points[0].x, 10);
    EXPECT_EQ(all[0].points[0].y, 20);
}

// The geometry kinds and how they become records, in one small MapInfo file (tests/data,
// GDAL itself splits collections when it writes MapInfo); the geometry collection in the
// middle is passed over and the rest of the layer still comes.
TEST(Read, GeometryKindsAndCollectionInTheMiddle)
{
    // A prepared file from the test data folder, since GDAL would split the collection when
    // writing MapInfo itself.
    std::string path = std::string(ORMIDAL_TEST_DATA) + "/mixed.mif";
    Driver d;
    ASSERT_NE(d->Open(path.c_str()), 0);
    EXPECT_EQ(d->GetSourceKind(), SRC_MAPINFO);
    auto all = ReadAll(d.get(), true);
    ASSERT_EQ(all.size(), 8u) << "the collection alone is passed over";
    // For each record: the name stored in its one field, the expected kind, the part count and the
    // point count. Multipoints get their own kind with one part per point, while multi-lines stay
    // FT_LINE with one part per line.
    struct Expect {
        const char* name;
        int type, parts, points;
    } expect[] = {
        {"p", FT_POINT, 1, 1},       {"l", FT_LINE, 1, 3},     {"hole", FT_POLYGON, 2, 9},
        {"mp", FT_MULTIPOINT, 3, 3}, {"ml", FT_LINE, 2, 5},    {"mpoly", FT_POLYGON, 3, 12},
        {"none", FT_NONE, 0, 0},     {"last", FT_POINT, 1, 1},
    };
    // Indexing into expect is bounded because the size was asserted to be 8 just above.
    for (size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(expect[i].name);
        ASSERT_EQ(all[i].values.size(), 1u);
        EXPECT_EQ(all[i].values[0], expect[i].name);
        EXPECT_EQ(all[i].type, expect[i].type);
        EXPECT_EQ(all[i].partCount, expect[i].parts);
        EXPECT_EQ(all[i].pointCount, expect[i].points);
    }
    // Parts in order: outer ring, then the hole.
    EXPECT_EQ(all[2].points[5].x, 2);
    // The record without geometry has a zero box; the multipolygon's box covers all parts.
    EXPECT_TRUE(all[6].bbox.IsNull());
    // The multipolygon's box, in left, top, right, bottom order: 0, 6, 6, 0. It spans the parts
    // together.
    EXPECT_EQ(all[5].bbox[0], 0);
    EXPECT_EQ(all[5].bbox[1], 6);
    EXPECT_EQ(all[5].bbox[2], 6);
    EXPECT_EQ(all[5].bbox[3], 0);
    // Unlike the checks made right after Open, this one comes after a full read, and the expected
    // value joins all four kinds met in it.
    EXPECT_EQ(d->GetGeometryTypes(), FT_POINT | FT_LINE | FT_POLYGON | FT_MULTIPOINT);
}

// A shapefile record without a shape is handed out as a record without vertices and does not end
// the reading; a layer whose first record has no shape reports no geometry types.
TEST(Read, ShapefileRecordsWithoutShape)
{
    TempDir dir;
    std::string path = dir.file("gaps.shp");
    // Empty geometry text writes a record without a shape. SHPT=POINT fixes the layer's shape type
    // because the first record cannot give it.
    ASSERT_TRUE(WriteSource("ESRI Shapefile", path, "EPSG:3301", {{"NAME", 4, 10}},
                            {{"", {"first"}},
                             {"POINT (500000 6500000)", {"mid"}},
                             {"", {"gap"}},
                             {"POINT (500010 6500010)", {"last"}}},
                            {"SHPT=POINT"}));
    Driver d;
    ASSERT_NE(d->Open(path.c_str()), 0);
    // The first record has no shape, so no type bit is reported. The second call shows that asking
    // does not move to the next record.
    EXPECT_EQ(d->GetGeometryTypes(), 0);
    EXPECT_EQ(d->GetGeometryTypes(), 0) << "asked again, still the first record";
    auto all = ReadAll(d.get(), true);
    ASSERT_EQ(all.size(), 4u);
    const char* names[] = {"first", "mid", "gap", "last"};
    // FT_NONE records must have zero parts, zero points and a null box, and reading must carry on
    // past them.
    const int types[] = {FT_NONE, FT_POINT, FT_NONE, FT_POINT};
    for (size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(names[i]);
        ASSERT_EQ(all[i].values.size(), 1u);
        EXPECT_EQ(all[i].values[0], names[i]);
        EXPECT_EQ(all[i].type, types[i]);
        if (types[i] == FT_NONE) {
            EXPECT_EQ(all[i].pointCount, 0);
            EXPECT_EQ(all[i].partCount, 0);
            EXPECT_TRUE(all[i].bbox.IsNull());
        }
    }
}

TEST(Read, FiltersByRectangleGeometryAndAttribute)
{
    TempDir dir;
    std::string path = dir.file("stands.shp");
    ASSERT_TRUE(WriteSource("ESRI Shapefile", path, "EPSG:3301", kFields, gridFeatures(),
                            {"ENCODING=UTF-8"}));
    Driver d;
    ASSERT_TRUE(d->SetMapSRS("EPSG:3301"));
    ASSERT_NE(d->Open(path.c_str()), 0);

    // Each call runs a fresh ReadAll, so the ids reflect the filters in force at that moment.
    auto ids = [&] {
        std::vector<int> out;
        for (auto& r : ReadAll(d.get()))
            out.push_back(r.id);
        return out;
    };
    // The rectangle x 539000–545000, y 6469000–6475000 holds only the second square
    // (540000–541000, 6470000–6471000), so only id 1 passes.
    EXPECT_EQ(d->SetSpatialFilterRect(539000, 6469000, 545000, 6475000), 1);
    EXPECT_EQ(ids(), (std::vector<int>{1}));
    // An all-zero rectangle clears the spatial filter, and all three ids come back.
    EXPECT_EQ(d->SetSpatialFilterRect(0, 0, 0, 0), 1);
    EXPECT_EQ(ids(), (std::vector<int>{0, 1, 2}));

    // A triangle that touches only the first square.
    CFeature* tri = MakeTestRecord(
        FT_POLYGON, {{529900, 6459900}, {530100, 6459900}, {530000, 6460100}, {529900, 6459900}},
        {4});
    // The triangle spans x 529900–530100 and y 6459900–6460100. It reaches only the first square's
    // corner at 530000, 6460000, so only id 0 passes.
    EXPECT_TRUE(d->SetSpatialFilterGeometry(tri));
    EXPECT_EQ(tri->points[0].x, 529900) << "the caller's record stays as it was";
    EXPECT_EQ(ids(), (std::vector<int>{0}));
    FreeTestRecord(tri);
    CFeature* empty = MakeTestRecord(FT_POLYGON, {}, {});
    // A polygon with no vertices is refused, and so is a null record.
    EXPECT_FALSE(d->SetSpatialFilterGeometry(empty));
    FreeTestRecord(empty);
    EXPECT_FALSE(d->SetSpatialFilterGeometry(nullptr));

    // The attribute filter also removes the spatial filter.
    EXPECT_EQ(d->SetSpatialFilterRect(539000, 6469000, 545000, 6475000), 1);
    // The rectangle above admitted only id 1, yet ids 1 and 2 come back. The triangle of id 2 lies
    // outside that rectangle, which shows the rectangle was removed.
    EXPECT_TRUE(d->SetAttributeFilter("CODE >= 2"));
    EXPECT_EQ(ids(), (std::vector<int>{1, 2}));
    // A filter naming an unknown field is rejected with false.
    EXPECT_FALSE(d->SetAttributeFilter("NO_SUCH_FIELD = 1"));
    // A null filter clears the attribute filter, and every id returns.
    EXPECT_TRUE(d->SetAttributeFilter(nullptr));
    EXPECT_EQ(ids(), (std::vector<int>{0, 1, 2}));
}

// A map in WGS84 over a layer in the national grid: the view rectangle arrives in the layer's
// system, and the whole rectangle counts, not only the line between two of its corners.
TEST(Read, RectangleFilterIsTransformedToTheLayer)
{
    TempDir dir;
    std::string path = dir.file("stands.shp");
    ASSERT_TRUE(WriteSource("ESRI Shapefile", path, "EPSG:3301", kFields, gridFeatures(),
                            {"ENCODING=UTF-8"}));
    Driver d;
    ASSERT_TRUE(d->SetMapSRS("EPSG:4326"));
    ASSERT_NE(d->Open(path.c_str()), 0);
    // The centre of the first square, in the national grid.
    double xy[] = {530500, 6460500};
    // A second driver with a map in EPSG:3301, used only to convert that centre into EPSG:4326
    // degrees, the system of d's map.
    Driver t;
    ASSERT_TRUE(t->SetMapSRS("EPSG:3301"));
    ASSERT_TRUE(t->TransformPoints(xy, 1, "EPSG:4326", nullptr));
    // A box of ±0.001 degrees around the converted centre. It must reach the layer as a rectangle
    // in the grid, not as two transformed corners.
    EXPECT_EQ(d->SetSpatialFilterRect(xy[0] - 0.001, xy[1] - 0.001, xy[0] + 0.001, xy[1] + 0.001),
              1);
    auto all = ReadAll(d.get());
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].id, 0);
    // Feature boxes are given in map coordinates, so the left edge is near 24.5 degrees.
    EXPECT_NEAR(all[0].bbox[0], 24.5, 0.1) << "boxes in map coordinates";
}

TEST(Read, LabelsFromTheExpression)
{
    TempDir dir;
    std::string path = dir.file("stands.shp");
    ASSERT_TRUE(WriteSource("ESRI Shapefile", path, "EPSG:3301", kFields, gridFeatures(),
                            {"ENCODING=UTF-8"}));
    Driver d;
    ASSERT_NE(d->Open(path.c_str()), 0);
    // Expressions join quoted text and field values with +, and spaces around + are ignored. \n
    // and \N give a newline. An unknown field such as NAMEE adds nothing. An unclosed quote takes
    // the rest as text. An empty or null expression gives no label.
    struct Case {
        const char* expression;
        const char* label;  // of the first feature; null = no label
    } cases[] = {
        {"\"Nr \" + CODE + \\n + NAME", "Nr 1\nÜlemiste"},
        {"NAME+  \"+x+\"  +CODE", "Ülemiste+x+1"},
        {"NAMEE + CODE", "1"},
        {"\\N", "\n"},
        {"\"open", "open"},
        {"", nullptr},
        {nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression ? c.expression : "(null)");
        d->SetLabelExpression(c.expression);
        CFeature* f = d->GetFirstFeature(0);
        ASSERT_NE(f, nullptr);
        if (c.label) {
            ASSERT_NE(f->label, nullptr);
            EXPECT_STREQ(f->label, c.label);
        } else {
            EXPECT_EQ(f->label, nullptr);
        }
        d->FreeFeature(f);
    }
    // The expression stays across a new open of the same driver.
    d->SetLabelExpression("CODE");
    // Close and reopen on the same driver; the expression set just before must still apply.
    d->Close();
    ASSERT_NE(d->Open(path.c_str()), 0);
    // Record 1 has CODE 2, so its label is "2".
    CFeature* f = d->GetFeature(1, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->label, "2");
    d->FreeFeature(f);
    // A long expression is cut, never overrun.
    std::string longExpr(1000, 'A');
    // A thousand-letter expression must still leave a readable first feature.
    d->SetLabelExpression(longExpr.c_str());
    f = d->GetFirstFeature(0);
    ASSERT_NE(f, nullptr);
    d->FreeFeature(f);
}

TEST(Read, AttributeListsAndReadAttributes)
{
    TempDir dir;
    std::string path = dir.file("stands.tab");
    ASSERT_TRUE(WriteSource("MapInfo File", path, "EPSG:3301", kFields, gridFeatures()));
    Driver d;
    ASSERT_NE(d->Open(path.c_str()), 0);
    // With 0 as the argument, the feature comes without a field list, and ReadAttributes has to be
    // called to fill it.
    CFeature* f = d->GetFirstFeature(0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->fields, nullptr);
    ASSERT_TRUE(d->ReadAttributes(f));
    ASSERT_NE(f->fields, nullptr);
    EXPECT_EQ(f->fields->GetItemCount(), 3);
    EXPECT_STREQ(f->fields->GetValueAt(0), "Ülemiste");
    EXPECT_EQ(f->fields->GetTypeAt(1), 0);
    EXPECT_EQ(f->fields->GetTypeAt(2), 2);
    // Again: the old list is replaced.
    ASSERT_TRUE(d->ReadAttributes(f));
    EXPECT_EQ(f->fields->GetItemCount(), 3);
    // An identifier the layer lacks: no list.
    f->id = 4242;
    EXPECT_FALSE(d->ReadAttributes(f));
    EXPECT_EQ(f->fields, nullptr);
    d->FreeFeature(f);
    // Null records and null lists are accepted by ReadAttributes, FreeFeature and FreeFieldList.
    EXPECT_FALSE(d->ReadAttributes(nullptr));
    d->FreeFeature(nullptr);
    d->FreeFieldList(nullptr);
}

// A shapefile read without attribute lists parses only the fields of its labels; every read
// that asks for fields still gets all of them, in the middle of such a reading too.
TEST(Read, ShapefileReadsWithoutListsLeaveEveryFieldToOtherReads)
{
    TempDir dir;
    std::string path = dir.file("stands.shp");
    ASSERT_TRUE(WriteSource("ESRI Shapefile", path, "EPSG:3301", kFields, gridFeatures(),
                            {"ENCODING=UTF-8"}));
    Driver d;
    ASSERT_NE(d->Open(path.c_str()), 0);
    // Lower-case "code" still resolves to CODE, as the label "1/Ülemiste" below shows.
    d->SetLabelExpression("code + \"/\" + NAME");
    auto expectAllFields = [](CFeature* f) {
        ASSERT_NE(f->fields, nullptr);
        ASSERT_EQ(f->fields->GetItemCount(), 3);
        EXPECT_STREQ(f->fields->GetValueAt(0), "Ülemiste");
        EXPECT_STREQ(f->fields->GetValueAt(1), "1");
        EXPECT_STRNE(f->fields->GetValueAt(2), "");
    };
    // Read without a list: only the label's fields are parsed, so fields stays null.
    CFeature* f = d->GetFirstFeature(0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->fields, nullptr);
    EXPECT_STREQ(f->label, "1/Ülemiste");
    ASSERT_TRUE(d->ReadAttributes(f));
    expectAllFields(f);
    d->FreeFeature(f);
    // A read that asks for fields gets all three, even in the middle of a reading without lists.
    CFeature* g = d->GetFeature(0, 1);
    ASSERT_NE(g, nullptr);
    expectAllFields(g);
    // The value is copied into a string because g and its list are freed on the next line.
    const std::string area = g->fields->GetValueAt(2);
    d->FreeFeature(g);
    // The reading goes on where it was, now with lists.
    CFeature* next = d->GetNextFeature(1);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->id, 1);
    ASSERT_NE(next->fields, nullptr);
    EXPECT_STREQ(next->fields->GetValueAt(1), "2");
    EXPECT_STREQ(next->label, "2/Šõru");
    d->FreeFeature(next);
    // A new expression names other fields.
    d->SetLabelExpression("AREA");
    f = d->GetFirstFeature(0);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->label, nullptr);
    EXPECT_EQ(f->label, area);
    d->FreeFeature(f);
}

TEST(Open, PrefixesAndNamesThatDoNotOpen)
{
    TempDir dir;
    std::string shp = dir.file("a.shp");
    ASSERT_TRUE(WriteSource("ESRI Shapefile", shp, "", {{"N", 0, 5}}, {{"POINT (1 1)", {"1"}}}));
    Driver d;
    // Database-style prefixes, missing files, an unknown extension and a bare word. Each fails
    // with 0, keeps the name, reports SRC_NONE, gives no feature and gives a count of -1.
    for (const char* name :
         {"PG:dbname=nothing", "PGB:dbname=nothing", "SDE:server,5151", "RJL:whatever",
          "/no/such/file.shp", "/no/such/file.tab", "/tmp/readme.txt", "abc"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(d->Open(name), 0);
        EXPECT_STREQ(d->GetName(), name) << "the name is kept even when the open fails";
        EXPECT_EQ(d->GetSourceKind(), SRC_NONE);
        EXPECT_EQ(d->GetFirstFeature(0), nullptr);
        EXPECT_EQ(d->GetFeatureCount(), -1);
    }
    // A null name also fails.
    EXPECT_EQ(d->Open(nullptr), 0);
    // An unknown prefix before a colon at position 3 falls through to the extension.
    std::string prefixed = "XYZ:" + shp;
    EXPECT_EQ(d->Open(prefixed.c_str()), 0) << "the path itself does not exist with the prefix";
    // A second open closes the first source.
    ASSERT_NE(d->Open(shp.c_str()), 0);
    ASSERT_NE(d->Open(shp.c_str()), 0);
    EXPECT_EQ(d->GetFeatureCount(), 1);
    // A failed SelectLayer leaves no current layer: no features, and a field count of 0.
    EXPECT_FALSE(d->SelectLayer("nope"));
    EXPECT_EQ(d->GetFirstFeature(0), nullptr) << "no layer after a failed SelectLayer";
    EXPECT_EQ(d->GetFieldCount(), 0);
    // The shapefile's layer is named after its base name, "a".
    EXPECT_TRUE(d->SelectLayer("a"));
    EXPECT_EQ(d->GetFeatureCount(), 1);
    // Close resets the kind but keeps the name from the last Open.
    d->Close();
    EXPECT_EQ(d->GetSourceKind(), SRC_NONE);
    EXPECT_STREQ(d->GetName(), shp.c_str());
}

// Everything on a driver that has opened nothing returns its failure value.
TEST(Open, NothingOpen)
{
    Driver d;
    // The library's free function accepts null.
    FreeOrmidalFn freeFn = Library().free;
    freeFn(nullptr);
    EXPECT_EQ(d->GetSourceKind(), SRC_NONE);
    EXPECT_STREQ(d->GetName(), "");
    EXPECT_TRUE(d->GetExtent().IsNull());
    EXPECT_FALSE(d->HasSRS());
    EXPECT_EQ(d->GetFirstFeature(1), nullptr);
    EXPECT_EQ(d->GetNextFeature(1), nullptr);
    EXPECT_EQ(d->GetFeature(0, 1), nullptr);
    // Setting a rectangle with nothing open fails with 0, while clearing it with zeros still
    // returns 1.
    EXPECT_EQ(d->SetSpatialFilterRect(1, 2, 3, 4), 0);
    EXPECT_EQ(d->SetSpatialFilterRect(0, 0, 0, 0), 1);
    EXPECT_FALSE(d->SetAttributeFilter("A=1"));
    // With nothing open, the feature count is -1 but the field count is 0.
    EXPECT_EQ(d->GetFeatureCount(), -1);
    EXPECT_EQ(d->GetFieldCount(), 0);
    EXPECT_EQ(d->GetFieldInfo(0, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(d->GetGeometryTypes(), 0);
    // With nothing open, field creation and export return 0 and layer selection returns false.
    EXPECT_EQ(d->CreateField("A", 4, 10, 0), 0);
    EXPECT_FALSE(d->SelectLayer("x"));
    EXPECT_EQ(d->ExportLayer("/tmp/never-written.shp"), 0);
    CFeature* rec = MakeTestRecord(FT_POINT, {{1, 2}}, {1});
    // Adding fails with nothing open, and the record's id reads -1 afterwards. Updating and
    // deleting fail as well.
    EXPECT_FALSE(d->AddFeature(rec, nullptr, nullptr));
    EXPECT_EQ(rec->id, -1);
    EXPECT_FALSE(d->UpdateFeature(rec, nullptr, nullptr, 1));
    EXPECT_FALSE(d->DeleteFeature(rec));
    FreeTestRecord(rec);
    // Setting a label expression and closing twice on an empty driver must not fail.
    d->SetLabelExpression("A");
    d->Close();
    d->Close();
}

// Texts stored in a legacy code page come out as UTF-8, whatever the format.
TEST(Read, LegacyCodePagesComeAsUtf8)
{
    TempDir dir;
    struct Case {
        const char* driver;
        const char* file;
        std::vector<std::string> datasetOptions;
    } cases[] = {
        {"ESRI Shapefile", "baltic.shp", {}},
        {"MapInfo File", "baltic.tab", {}},
        {"MapInfo File", "baltic.mif", {"FORMAT=MIF"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string path = dir.file(c.file);
        // Every format is written in CP1257 through the ENCODING layer option, with the text
        // containing Baltic letters.
        ASSERT_TRUE(WriteSource(c.driver, path, "EPSG:3301", {{"NAME", 4, 20}},
                                {{"POINT (530000 6460000)", {"Šõru äär"}}}, {"ENCODING=CP1257"},
                                c.datasetOptions));
        Driver d;
        ASSERT_NE(d->Open(path.c_str()), 0);
        d->SetLabelExpression("NAME");
        auto all = ReadAll(d.get(), true);
        ASSERT_EQ(all.size(), 1u);
        // Both the field value and the label made from it must come out as UTF-8.
        EXPECT_EQ(all[0].values[0], "Šõru äär");
        EXPECT_EQ(all[0].label, "Šõru äär");
    }
}
