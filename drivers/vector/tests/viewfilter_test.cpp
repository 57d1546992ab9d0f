// The view filter (SetSpatialFilterRect, map coordinates) over a layer in another system:
// every feature that lies in the view is handed out, also where the view's corners are far
// from any point of the layer's system (a world layer seen in the national grid).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "TestSupport.h"

using namespace testsupport;

namespace {

std::string point(double lon, double lat)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "POINT (%g %g)", lon, lat);
    return buf;
}

// Towns every 10 degrees of longitude and 5 of latitude, from 85 S to 85 N, and stations
// next to the poles.
std::vector<FeatureSpec> worldTowns()
{
    std::vector<FeatureSpec> features;
    for (int lon = -175; lon <= 175; lon += 10)
        for (int lat = -85; lat <= 85; lat += 5)
            features.push_back({point(lon, lat), {}});
    for (int lon = -180; lon < 180; lon += 45) {
        features.push_back({point(lon, 89.9), {}});
        features.push_back({point(lon, -89.9), {}});
    }
    return features;
}

struct View {
    const char* what;
    double minX, minY, maxX, maxY;
};

bool inView(const View& v, const CGeoPoint& p)
{
    return p.x >= v.minX && p.x <= v.maxX && p.y >= v.minY && p.y <= v.maxY;
}

// The town at this longitude and latitude, as the driver hands it out (map coordinates).
CGeoPoint townAt(const std::vector<RecordInfo>& all, VectorSource* d, double lon, double lat)
{
    double xy[2] = {lon, lat};
    EXPECT_TRUE(d->TransformPoints(xy, 1, "EPSG:3301", "EPSG:4326"));
    for (const RecordInfo& r : all)
        if (std::hypot(r.points[0].x - xy[0], r.points[0].y - xy[1]) < 1)
            return r.points[0];
    ADD_FAILURE() << "no town at " << lon << " " << lat;
    return {};
}

View around(const char* what, const CGeoPoint& p, double half)
{
    return {what, p.x - half, p.y - half, p.x + half, p.y + half};
}

}  // namespace

TEST(ViewFilter, HandsOutEveryFeatureInTheViewOfAWorldLayer)
{
    TempDir dir;
    const std::string path = dir.file("towns.shp");
    ASSERT_TRUE(WriteSource("ESRI Shapefile", path, "EPSG:4326", {}, worldTowns()));
    Driver d;
    ASSERT_TRUE(d->SetMapSRS("EPSG:3301"));
    ASSERT_NE(d->Open(path.c_str()), 0);
    const std::vector<RecordInfo> all = ReadAll(d.get());
    ASSERT_EQ(all.size(), worldTowns().size());
    const CGeoRect e = d->GetExtent();

    const View views[] = {
        {"the whole layer", std::min(e[0], e[2]), std::min(e[1], e[3]), std::max(e[0], e[2]),
         std::max(e[1], e[3])},
        around("the north pole", townAt(all, d.get(), 25, 85), 1.5e6),
        around("the far side of the cone", townAt(all, d.get(), -155, 40), 2e6),
        around("the far side, south", townAt(all, d.get(), -165, -40), 3e6),
        around("Estonia", townAt(all, d.get(), 25, 60), 3e5),
        around("Africa", townAt(all, d.get(), 25, 0), 2e6),
        around("South America", townAt(all, d.get(), -65, -20), 2e6),
        // Views reaching far beyond the image of the globe in the national grid.
        around("Estonia, zoomed out", townAt(all, d.get(), 25, 60), 3e7),
        around("Antarctica, zoomed out", townAt(all, d.get(), -5, -85), 2e7),
    };
    for (const View& v : views) {
        SCOPED_TRACE(v.what);
        std::set<int> expected;
        for (const RecordInfo& r : all)
            if (inView(v, r.points[0]))
                expected.insert(r.id);
        ASSERT_FALSE(expected.empty());
        ASSERT_EQ(d->SetSpatialFilterRect(v.minX, v.minY, v.maxX, v.maxY), 1);
        std::set<int> got;
        for (const RecordInfo& r : ReadAll(d.get()))
            got.insert(r.id);
        int missing = 0;
        for (int id : expected)
            missing += got.count(id) ? 0 : 1;
        EXPECT_EQ(missing, 0) << "of " << expected.size() << " towns in the view";
        if (std::string(v.what) == "Estonia") {
            EXPECT_LT(got.size(), all.size() / 10) << "the filter narrows the reading";
        }
    }
    ASSERT_EQ(d->SetSpatialFilterRect(0, 0, 0, 0), 1);
    EXPECT_EQ(ReadAll(d.get()).size(), all.size());
}
