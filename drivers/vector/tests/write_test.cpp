// Writing: add, update and delete on shapefiles and memory layers, closed and reopened; the
// shapefile's spatial index kept current; memory layers and export.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "TestSupport.h"
#include "support/CFieldList.h"

using namespace testsupport;

namespace {

std::string square(double x, double y, double size)
{
    char buf[256];
    std::snprintf(buf, sizeof buf, "POLYGON ((%.3f %.3f,%.3f %.3f,%.3f %.3f,%.3f %.3f,%.3f %.3f))",
                  x, y, x + size, y, x + size, y + size, x, y + size, x, y);
    return buf;
}

// A shapefile of n squares on a grid in the national grid system, with NAME and CODE.
std::string makeGrid(const TempDir& dir, const std::string& file, int n)
{
    std::vector<FeatureSpec> features;
    for (int i = 0; i < n; ++i)
        features.push_back({square(500000 + 100 * (i % 10), 6400000 + 100 * (i / 10), 50),
                            {"sq" + std::to_string(i), std::to_string(i)}});
    std::string path = dir.file(file);
    EXPECT_TRUE(WriteSource("ESRI Shapefile", path, "EPSG:3301", {{"NAME", 4, 20}, {"CODE", 0, 9}},
                            features, {"ENCODING=UTF-8"}));
    return path;
}

CFeature* squareRecord(double x, double y, double size)
{
    return MakeTestRecord(
        FT_POLYGON, {{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}, {x, y}}, {5});
}

std::vector<long long> sorted(std::vector<long long> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

long fileSize(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

int32_t qixTotal(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    char head[16] = {};
    in.read(head, 16);
    int32_t total = 0;
    std::memcpy(&total, head + 8, 4);
    return total;
}

}  // namespace

TEST(WriteShapefile, AddUpdateDeleteSurviveReopening)
{
    TempDir dir;
    std::string path = makeGrid(dir, "grid.shp", 5);
    {
        Driver d;
        ASSERT_TRUE(d->SetMapSRS("EPSG:3301"));
        ASSERT_NE(d->OpenEx(path.c_str(), 1), 0);

        // Add with attributes.
        CFeature* rec = squareRecord(510000, 6410000, 20);
        CFieldList values(2);
        values.SetItem(0, "uus õu", 4);
        values.SetItem(1, "77", 0);
        ASSERT_TRUE(d->AddFeature(rec, &values, nullptr));
        EXPECT_EQ(rec->id, 5) << "the new identifier";
        FreeTestRecord(rec);

        // Update: move shape 1 without a list; its attributes stay.
        rec = squareRecord(520000, 6420000, 30);
        rec->id = 1;
        ASSERT_TRUE(d->UpdateFeature(rec, nullptr, nullptr, 1));
        FreeTestRecord(rec);

        // Update shape 2 with a new value for CODE only (NAME given as stored).
        CFeature* two = d->GetFeature(2, 1);
        ASSERT_NE(two, nullptr);
        static_cast<CFieldList*>(two->fields)->SetItem(1, "222", 0);
        ASSERT_TRUE(d->UpdateFeature(two, two->fields, nullptr, 0));
        d->FreeFeature(two);

        // Delete shape 3; a second delete and an unknown identifier fail.
        CFeature* del = MakeTestRecord(FT_NONE, {}, {});
        del->id = 3;
        EXPECT_TRUE(d->DeleteFeature(del));
        EXPECT_FALSE(d->DeleteFeature(del));
        del->id = 999;
        EXPECT_FALSE(d->DeleteFeature(del));
        rec = squareRecord(0, 0, 1);
        rec->id = 999;
        EXPECT_FALSE(d->UpdateFeature(rec, nullptr, nullptr, 1));
        FreeTestRecord(rec);
        FreeTestRecord(del);
    }
    Driver d;
    ASSERT_NE(d->Open(path.c_str()), 0);
    auto all = ReadAll(d.get(), true);
    ASSERT_EQ(all.size(), 5u) << "5 + 1 added - 1 deleted, nothing duplicated";
    std::vector<int> ids;
    for (auto& r : all)
        ids.push_back(r.id);
    EXPECT_EQ(ids, (std::vector<int>{0, 1, 2, 4, 5})) << "identifiers stay: no repacking";
    EXPECT_EQ(all[1].values[0], "sq1") << "a moved shape keeps its attributes";
    EXPECT_EQ(all[1].values[1], "1");
    EXPECT_EQ(all[1].points[0].x, 520000);
    EXPECT_EQ(all[2].values[0], "sq2");
    EXPECT_EQ(all[2].values[1], "222");
    EXPECT_EQ(all[4].values[0], "uus õu");
    EXPECT_EQ(all[4].values[1], "77");
    EXPECT_EQ(all[4].points[2].x, 510020);
    EXPECT_EQ(d->GetFeatureCount(), 5);
}

// Writes in another coordinate system: the record's own vertices stay, the stored ones are
// transformed; a point that cannot be transformed is never written.
TEST(WriteShapefile, CoordinateSystemOfTheRecord)
{
    TempDir dir;
    std::string path = makeGrid(dir, "grid.shp", 1);
    std::string pts = dir.file("pts.shp");
    ASSERT_TRUE(WriteSource("ESRI Shapefile", pts, "EPSG:3301", {{"N", 0, 5}},
                            {{"POINT (500000 6400000)", {"1"}}}));
    Driver d;
    ASSERT_TRUE(d->SetMapSRS("EPSG:3301"));
    ASSERT_NE(d->OpenEx(pts.c_str(), 1), 0);
    CFeature* gps = MakeTestRecord(FT_POINT, {{24.5, 58.3}}, {1});
    ASSERT_TRUE(d->AddFeature(gps, nullptr, "EPSG:4326"));
    EXPECT_EQ(gps->points[0].x, 24.5) << "the caller's record stays in WGS84";
    CFeature* stored = d->GetFeature(gps->id, 0);
    ASSERT_NE(stored, nullptr);
    EXPECT_NEAR(stored->points[0].x, 529317.094, 0.001);
    EXPECT_NEAR(stored->points[0].y, 6462257.376, 0.001);
    d->FreeFeature(stored);

    // Latitude 95 does not exist: nothing is written, never infinity.
    const int before = d->GetFeatureCount();
    CFeature* bad = MakeTestRecord(FT_POINT, {{24.5, 95}}, {1});
    EXPECT_FALSE(d->AddFeature(bad, nullptr, "EPSG:4326"));
    EXPECT_EQ(bad->id, -1);
    EXPECT_EQ(d->GetFeatureCount(), before);
    bad->id = gps->id;
    EXPECT_FALSE(d->UpdateFeature(bad, nullptr, "EPSG:4326", 1));
    stored = d->GetFeature(gps->id, 0);
    ASSERT_NE(stored, nullptr);
    EXPECT_NEAR(stored->points[0].x, 529317.094, 0.001) << "the stored point is untouched";
    d->FreeFeature(stored);
    FreeTestRecord(bad);
    FreeTestRecord(gps);

    // A record of no known type cannot be written.
    CFeature* odd = MakeTestRecord(64, {{1, 1}}, {1});
    EXPECT_FALSE(d->AddFeature(odd, nullptr, nullptr));
    EXPECT_EQ(odd->id, -1);
    FreeTestRecord(odd);
    // Part counts that claim more vertices than there are are refused, not read past.
    CFeature* lying = MakeTestRecord(FT_LINE, {{1, 1}, {2, 2}}, {7});
    EXPECT_FALSE(d->AddFeature(lying, nullptr, nullptr));
    FreeTestRecord(lying);
}

// The spatial index (.qix) made by GDAL is current after writes once the layer is closed: GDAL
// itself reads it with a spatial filter and finds added and moved shapes where they are now.
TEST(SpatialIndex, KeptCurrentAfterWrites)
{
    TempDir dir;
    std::string path = makeGrid(dir, "grid.shp", 100);
    ASSERT_TRUE(CreateSpatialIndex(path));
    std::string qix = dir.file("grid.qix");
    const int32_t total0 = qixTotal(qix);
    EXPECT_EQ(total0, 100);
    {
        Driver d;
        ASSERT_TRUE(d->SetMapSRS("EPSG:3301"));
        ASSERT_NE(d->OpenEx(path.c_str(), 1), 0);
        // Read through the index first, as drawing does.
        d->SetSpatialFilterRect(500000, 6400000, 500100, 6400100);
        EXPECT_FALSE(ReadAll(d.get()).empty());
        // Add far outside the old root box.
        CFeature* rec = squareRecord(600000, 6500000, 10);
        ASSERT_TRUE(d->AddFeature(rec, nullptr, nullptr));
        EXPECT_EQ(rec->id, 100);
        FreeTestRecord(rec);
        // Add inside.
        rec = squareRecord(500460, 6400460, 10);
        ASSERT_TRUE(d->AddFeature(rec, nullptr, nullptr));
        EXPECT_EQ(rec->id, 101);
        FreeTestRecord(rec);
        // Move shape 7 far away.
        rec = squareRecord(450000, 6300000, 10);
        rec->id = 7;
        ASSERT_TRUE(d->UpdateFeature(rec, nullptr, nullptr, 1));
        FreeTestRecord(rec);
        // Delete shape 8.
        CFeature* del = MakeTestRecord(FT_NONE, {}, {});
        del->id = 8;
        ASSERT_TRUE(d->DeleteFeature(del));
        FreeTestRecord(del);
        // The driver's own filtered reads see the moved shape at its new place.
        d->SetSpatialFilterRect(449990, 6299990, 450020, 6300020);
        auto moved = ReadAll(d.get());
        ASSERT_EQ(moved.size(), 1u);
        EXPECT_EQ(moved[0].id, 7);
    }
    ASSERT_TRUE(access(qix.c_str(), F_OK) == 0) << "the index is there again";
    EXPECT_EQ(qixTotal(qix), total0 + 1) << "two added, the moved one once, the deleted one out";

    struct Case {
        double rect[4];
        std::vector<long long> fids;
    } cases[] = {
        {{599990, 6499990, 600020, 6500020}, {100}},
        {{500455, 6400455, 500475, 6400475}, {101}},
        {{449990, 6299990, 450020, 6300020}, {7}},
        {{500690, 6400000, 500760, 6400060}, {}},  // where 7 was
        {{500790, 6400000, 500860, 6400060}, {}},  // where 8 was (deleted)
        {{500890, 6400000, 500960, 6400060}, {9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rect[0]);
        EXPECT_EQ(sorted(ReadFids(path, c.rect)), c.fids);
    }
    // Everything still comes through the index when the filter covers the whole map.
    double world[] = {0, 0, 1e7, 1e7};
    EXPECT_EQ(ReadFids(path, world).size(), 101u);
}

// Writes made before any read has touched the index still keep it current: stock GDAL would
// drop or leave it stale, and a stale index hides the new shapes from filtered reads.
TEST(SpatialIndex, KeptCurrentWithoutAnEarlierRead)
{
    TempDir dir;
    std::string path = makeGrid(dir, "grid.shp", 30);
    ASSERT_TRUE(CreateSpatialIndex(path));
    std::string qix = dir.file("grid.qix");
    const int32_t total0 = qixTotal(qix);
    ASSERT_EQ(total0, 30);
    {
        Driver d;
        ASSERT_TRUE(d->SetMapSRS("EPSG:3301"));
        ASSERT_NE(d->OpenEx(path.c_str(), 1), 0);
        CFeature* rec = squareRecord(700000, 6600000, 10);  // outside the old root box
        ASSERT_TRUE(d->AddFeature(rec, nullptr, nullptr));
        EXPECT_EQ(rec->id, 30);
        FreeTestRecord(rec);
        rec = squareRecord(420000, 6380000, 10);
        rec->id = 3;
        ASSERT_TRUE(d->UpdateFeature(rec, nullptr, nullptr, 1));
        FreeTestRecord(rec);
    }
    EXPECT_EQ(qixTotal(qix), total0 + 1);
    double added[] = {699990, 6599990, 700020, 6600020};
    EXPECT_EQ(ReadFids(path, added), (std::vector<long long>{30}));
    double moved[] = {419990, 6379990, 420020, 6380020};
    EXPECT_EQ(ReadFids(path, moved), (std::vector<long long>{3}));
    double old3[] = {500290, 6400000, 500360, 6400060};
    EXPECT_TRUE(ReadFids(path, old3).empty());
}

TEST(SpatialIndex, NoIndexNoneMade)
{
    TempDir dir;
    std::string path = makeGrid(dir, "grid.shp", 3);
    Driver d;
    ASSERT_NE(d->OpenEx(path.c_str(), 1), 0);
    CFeature* rec = squareRecord(1, 1, 1);
    ASSERT_TRUE(d->AddFeature(rec, nullptr, nullptr));
    FreeTestRecord(rec);
    EXPECT_NE(access(dir.file("grid.qix").c_str(), F_OK), 0);
}

// A shapefile opened for reading refuses writes and its index stays as it was.
TEST(SpatialIndex, RefusedWriteLeavesIndex)
{
    TempDir dir;
    std::string path = makeGrid(dir, "grid.shp", 20);
    ASSERT_TRUE(CreateSpatialIndex(path));
    std::string qix = dir.file("grid.qix");
    const long size = fileSize(qix);
    Driver d;
    ASSERT_NE(d->Open(path.c_str()), 0);
    CFeature* rec = squareRecord(1, 1, 1);
    EXPECT_FALSE(d->AddFeature(rec, nullptr, nullptr));
    rec->id = 2;
    EXPECT_FALSE(d->UpdateFeature(rec, nullptr, nullptr, 1));
    EXPECT_FALSE(d->DeleteFeature(rec));
    FreeTestRecord(rec);
    EXPECT_EQ(fileSize(qix), size);
    double rect[] = {500000, 6400000, 500060, 6400060};
    EXPECT_EQ(ReadFids(path, rect), (std::vector<long long>{0}));
}

TEST(MemoryLayer, MadeWrittenAndExported)
{
    TempDir dir;
    Driver d;
    ASSERT_TRUE(d->SetMapSRS("EPSG:3301"));
    ASSERT_TRUE(d->CreateMemoryLayer("User-Draw"));
    EXPECT_EQ(d->GetSourceKind(), SRC_NONE) << "a memory layer names no driver";
    EXPECT_TRUE(d->IsProjected());
    EXPECT_TRUE(d->GetExtent().IsNull());
    EXPECT_EQ(d->CreateField("NAME", 4, 30, 0), 1);
    EXPECT_EQ(d->CreateField("NUM", 0, 8, 0), 1);
    EXPECT_EQ(d->CreateField("BAD", 99, 8, 0), 0);
    EXPECT_EQ(d->CreateField(nullptr, 4, 8, 0), 0);
    EXPECT_FALSE(d->CreateMemoryLayer(""));
    EXPECT_FALSE(d->CreateMemoryLayer(nullptr));
    ASSERT_TRUE(d->CreateMemoryLayer("User-Draw"));
    EXPECT_EQ(d->CreateField("NAME", 4, 30, 0), 1);
    EXPECT_EQ(d->CreateField("NUM", 0, 8, 0), 1);

    // A GPS position in WGS84 lands in the map's system; a null text stores as given.
    CFeature* gps = MakeTestRecord(FT_POINT, {{24.5, 58.3}}, {1});
    CFieldList v(2);
    v.SetItem(0, "GPS", 4);
    v.SetItem(1, "1", 0);
    ASSERT_TRUE(d->AddFeature(gps, &v, "EPSG:4326"));
    EXPECT_EQ(gps->id, 0);
    EXPECT_EQ(gps->points[0].x, 24.5);
    CFeature* line =
        MakeTestRecord(FT_LINE, {{530000, 6460000}, {531000, 6461000}, {532000, 6460000}}, {3});
    ASSERT_TRUE(d->AddFeature(line, nullptr, nullptr));
    EXPECT_EQ(line->id, 1);
    CFeature* multi = MakeTestRecord(FT_LINE, {{0, 0}, {1, 1}, {5, 5}, {6, 6}}, {2, 2});
    ASSERT_TRUE(d->AddFeature(multi, nullptr, nullptr));
    // Two outer rings from a multipolygon go back as one polygon with a hole.
    CFeature* rings = MakeTestRecord(
        FT_POLYGON, {{0, 0}, {10, 0}, {10, 10}, {0, 0}, {20, 20}, {30, 20}, {30, 30}, {20, 20}},
        {4, 4});
    ASSERT_TRUE(d->AddFeature(rings, nullptr, nullptr));
    CFeature* mp = MakeTestRecord(FT_MULTIPOINT, {{1, 1}, {2, 2}}, {1, 1});
    ASSERT_TRUE(d->AddFeature(mp, nullptr, nullptr));

    auto all = ReadAll(d.get(), true);
    ASSERT_EQ(all.size(), 5u);
    EXPECT_NEAR(all[0].points[0].x, 529317.094, 0.001);
    EXPECT_NEAR(all[0].points[0].y, 6462257.376, 0.001);
    EXPECT_EQ(all[0].values[0], "GPS");
    EXPECT_EQ(all[1].points[2].x, 532000);
    EXPECT_EQ(all[2].type, FT_LINE);
    EXPECT_EQ(all[2].partCount, 2);
    EXPECT_EQ(all[3].type, FT_POLYGON);
    EXPECT_EQ(all[3].partCount, 2);
    EXPECT_EQ(all[4].type, FT_MULTIPOINT);
    EXPECT_EQ(all[4].partCount, 2);

    // Update and delete on the memory layer.
    line->points[0].x = 529000;
    ASSERT_TRUE(d->UpdateFeature(line, nullptr, nullptr, 0));
    ASSERT_TRUE(d->DeleteFeature(multi));
    EXPECT_FALSE(d->DeleteFeature(multi));
    EXPECT_EQ(d->GetFeatureCount(), 4);

    // Export to a shapefile and read it back: nothing lost, nothing duplicated.
    std::string out = dir.file("export.shp");
    EXPECT_EQ(d->ExportLayer(dir.file("export.gpx").c_str()), 0);
    EXPECT_EQ(d->ExportLayer(dir.file("export.csv").c_str()), 0);
    std::string pointsOnly = dir.file("points.shp");
    ASSERT_TRUE(d->SetAttributeFilter("NAME = 'GPS'"));
    EXPECT_EQ(d->ExportLayer(pointsOnly.c_str()), 1);
    EXPECT_TRUE(access(dir.file("points.prj").c_str(), F_OK) == 0);
    Driver r;
    ASSERT_TRUE(r->SetMapSRS("EPSG:3301"));
    ASSERT_NE(r->Open(pointsOnly.c_str()), 0);
    auto back = ReadAll(r.get(), true);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_NEAR(back[0].points[0].x, 529317.094, 0.001);
    EXPECT_EQ(back[0].values[0], "GPS");

    std::string tab = dir.file("export.tab");
    ASSERT_TRUE(d->SetAttributeFilter(nullptr));
    EXPECT_EQ(d->ExportLayer(tab.c_str()), 1);
    Driver t;
    ASSERT_NE(t->Open(tab.c_str()), 0);
    EXPECT_EQ(t->GetFeatureCount(), 5) << "MapInfo stores the two-point multipoint as two points";
    EXPECT_EQ(t->GetSourceKind(), SRC_MAPINFO);

    // MIF and DGN take the layer too (DGN without the fields: its schema is fixed).
    for (const char* file : {"export.mif", "export.dgn"}) {
        SCOPED_TRACE(file);
        std::string other = dir.file(file);
        EXPECT_EQ(d->ExportLayer(other.c_str()), 1);
        Driver o;
        ASSERT_NE(o->Open(other.c_str()), 0);
        EXPECT_GE(o->GetFeatureCount(), 4);
    }

    for (CFeature* f : {gps, line, multi, rings, mp})
        FreeTestRecord(f);
}

TEST(MemoryLayer, WithoutMapSystem)
{
    Driver d;
    ASSERT_TRUE(d->CreateMemoryLayer("plain"));
    EXPECT_FALSE(d->HasSRS());
    CFeature* p = MakeTestRecord(FT_POINT, {{3, 4}}, {1});
    // A text for the record but no layer system: stored as given.
    ASSERT_TRUE(d->AddFeature(p, nullptr, "EPSG:4326"));
    CFeature* back = d->GetFeature(p->id, 0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->points[0].x, 3);
    d->FreeFeature(back);
    FreeTestRecord(p);
    EXPECT_EQ(d->GetGeometryTypes(), FT_POINT);
}

// Texts of a shapefile in a legacy code page come as UTF-8, and writes go back in that page.
TEST(WriteShapefile, LegacyCodePageRoundTrip)
{
    TempDir dir;
    std::string path = dir.file("baltic.shp");
    ASSERT_TRUE(WriteSource("ESRI Shapefile", path, "EPSG:3301", {{"NAME", 4, 20}},
                            {{"POINT (1 1)", {"Šõru"}}}, {"ENCODING=CP1257"}));
    {
        Driver d;
        ASSERT_NE(d->OpenEx(path.c_str(), 1), 0);
        auto all = ReadAll(d.get(), true);
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0].values[0], "Šõru");
        CFeature* p = MakeTestRecord(FT_POINT, {{2, 2}}, {1});
        CFieldList v(1);
        v.SetItem(0, "Žürii", 4);
        ASSERT_TRUE(d->AddFeature(p, &v, nullptr));
        FreeTestRecord(p);
    }
    Driver d;
    ASSERT_NE(d->Open(path.c_str()), 0);
    auto all = ReadAll(d.get(), true);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].values[0], "Žürii");
}
