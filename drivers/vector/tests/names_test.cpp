// The name test: which OGR driver a source name selects, and whether by prefix or extension.
#include <gtest/gtest.h>

#include "Srs.h"
#include "TestSupport.h"
#include "testing/TestHttpServer.h"

using ormidal::FormatFromName;

TEST(FormatFromName, PrefixesAndExtensions)
{
    struct Case {
        const char* name;
        const char* driver;  // null = refused
        int matched;         // -1 = not looked at
    } cases[] = {
        {"OCI:scott/tiger@db:owner.table", "OCI", 0},
        {"oci:x", "OCI", 0},
        {"SDE:server", "SDE", 0},
        {"PGB:dbname=x", "PostgreSQL", 0},
        {"PG:dbname=x", "PostgreSQL", 0},
        {"RXL:http://example.invalid/objects?a=1", "RXL", 0},
        {"RJL:whatever", "RJL", 0},
        // A drive letter puts the colon at position 1: no prefix test.
        {"C:\\data\\roads.shp", "ESRI Shapefile", 1},
        // A colon at position 3 with an unknown prefix falls through to the extension.
        {"XYZ:/data/roads.SHP", "ESRI Shapefile", 1},
        {"/data/stands.tab", "MapInfo file", 1},
        {"/data/stands.MiF", "MapInfo file", 1},
        {"/data/plan.dgn", "DGN", 1},
        {"/data/track.Gpx", "GPX", 1},
        {"/data/roads.shp.bak", nullptr, -1},
        {"/data/roads", nullptr, -1},
        {"a.b", nullptr, -1},
        {"", nullptr, -1},
        {"/data/table.csv", nullptr, 1},
    };
    for (const auto& c : cases) {
        int matched = -1;
        const char* driver = FormatFromName(c.name, &matched);
        if (c.driver) {
            EXPECT_STREQ(driver, c.driver) << c.name;
        } else {
            EXPECT_EQ(driver, nullptr) << c.name;
        }
        if (c.matched >= 0) {
            EXPECT_EQ(matched, c.matched) << c.name;
        }
    }
    EXPECT_EQ(FormatFromName(nullptr, nullptr), nullptr);
}

// GDAL's virtual file names are refused, so a document cannot make the driver fetch from the
// network (or read inside archives); no request reaches the server.
TEST(FormatFromName, VirtualFileNamesAreRefused)
{
    TestHttpServer server([](const TestHttpRequest&) {
        TestHttpReply r;
        r.body = "not a shapefile";
        return r;
    });
    ASSERT_TRUE(server.Ok());
    const std::string names[] = {
        "/vsicurl/" + server.BaseUrl() + "/stands.shp",
        "/VSICURL/" + server.BaseUrl() + "/stands.tab",
        "/vsicurl_streaming/" + server.BaseUrl() + "/track.gpx",
        "/vsizip//tmp/archive.zip/stands.shp",
        "/vsimem/stands.shp",
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(FormatFromName(name.c_str(), nullptr), nullptr);
        testsupport::Driver d;
        EXPECT_EQ(d->Open(name.c_str()), 0);
        EXPECT_EQ(d->ExportLayer(name.c_str()), 0);
    }
    EXPECT_EQ(server.RequestCount(), 0u);
}
