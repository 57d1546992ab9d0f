// The extent in map coordinates of layers that span much of the globe: it holds every feature
// the driver hands out in map coordinates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "TestSupport.h"

using namespace testsupport;

namespace {

std::string box(double x0, double y0, double x1, double y1)
{
    char buf[256];
    std::snprintf(buf, sizeof buf, "POLYGON ((%g %g,%g %g,%g %g,%g %g,%g %g))", x0, y0, x1, y0, x1,
                  y1, x0, y1, x0, y0);
    return buf;
}

// Countries as 20-degree boxes from 60 S to 80 N, and Antarctica down to the pole.
std::vector<FeatureSpec> worldPolygons()
{
    std::vector<FeatureSpec> features;
    for (int lon = -180; lon < 180; lon += 20)
        for (int lat = -60; lat < 80; lat += 20)
            features.push_back({box(lon, lat, lon + 20, lat + 20), {}});
    features.push_back({box(-180, -90, 180, -65), {}});
    return features;
}

// Towns every 10 degrees from 80 S to 80 N, 170 W to 170 E.
std::vector<FeatureSpec> worldPoints()
{
    std::vector<FeatureSpec> features;
    for (int lon = -170; lon <= 170; lon += 10)
        for (int lat = -80; lat <= 80; lat += 10)
            features.push_back(
                {"POINT (" + std::to_string(lon) + " " + std::to_string(lat) + ")", {}});
    return features;
}

}  // namespace

TEST(Extent, HoldsEveryFeatureOfAWorldLayerInTheMapSystem)
{
    const struct {
        const char* file;
        std::vector<FeatureSpec> features;
        const char* map;
    } cases[] = {
        {"countries.shp", worldPolygons(), "EPSG:3301"},
        {"towns.shp", worldPoints(), "EPSG:3301"},
        {"towns.shp", worldPoints(), "EPSG:3857"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " in " + c.map);
        TempDir dir;
        const std::string path = dir.file(c.file);
        ASSERT_TRUE(WriteSource("ESRI Shapefile", path, "EPSG:4326", {}, c.features));
        Driver d;
        ASSERT_TRUE(d->SetMapSRS(c.map));
        ASSERT_NE(d->Open(path.c_str()), 0);
        const CGeoRect e = d->GetExtent();
        const double left = std::min(e[0], e[2]), right = std::max(e[0], e[2]);
        const double bottom = std::min(e[1], e[3]), top = std::max(e[1], e[3]);
        EXPECT_GT(right - left, 1e6) << "map units, not degrees";
        const auto all = ReadAll(d.get());
        ASSERT_GT(all.size(), 100u);
        for (const RecordInfo& r : all)
            for (const CGeoPoint& p : r.points) {
                ASSERT_TRUE(p.x >= left && p.x <= right && p.y >= bottom && p.y <= top)
                    << "feature " << r.id << " at " << p.x << " " << p.y << " outside " << left
                    << " " << bottom << " " << right << " " << top;
            }
        // Not wider than needed either: within a tenth of the features' own span.
        double x0 = HUGE_VAL, x1 = -HUGE_VAL, y0 = HUGE_VAL, y1 = -HUGE_VAL;
        for (const RecordInfo& r : all)
            for (const CGeoPoint& p : r.points) {
                x0 = std::min(x0, p.x);
                x1 = std::max(x1, p.x);
                y0 = std::min(y0, p.y);
                y1 = std::max(y1, p.y);
            }
        if (std::string(c.file) == "towns.shp") {
            EXPECT_LT(right - left, 1.1 * (x1 - x0));
            EXPECT_LT(top - bottom, 1.1 * (y1 - y0));
        }
    }
}

// A layer none of whose box exists in the map's system has no extent there: zeros, never the
// layer's own units.
TEST(Extent, NoneWhereNothingCanBeTransformed)
{
    TempDir dir;
    const std::string path = dir.file("far.shp");
    // The south pole is where the national grid's cone has no point.
    ASSERT_TRUE(WriteSource("ESRI Shapefile", path, "EPSG:4326", {},
                            {{"POINT (24 -90)", {}}, {"POINT (-156 -90)", {}}}));
    Driver d;
    ASSERT_TRUE(d->SetMapSRS("EPSG:3301"));
    ASSERT_NE(d->Open(path.c_str()), 0);
    EXPECT_TRUE(d->GetExtent().IsNull());
    EXPECT_TRUE(ReadAll(d.get()).empty()) << "the features cannot be handed out either";
}
