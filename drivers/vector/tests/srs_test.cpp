// Coordinate systems as text, the national names, transformations of points, and what GDAL's
// messages and the PROJ set-up leave in the library log.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include <cpl_conv.h>
#include <cpl_error.h>
#include <ogr_spatialref.h>

#include "Srs.h"
#include "TestSupport.h"

using namespace testsupport;

namespace {

const char* const kGridCoordSys =
    "CoordSys Earth Projection 3, 115, \"m\", 24, 57.51755394, 58, 59.33333333, 500000.000, "
    "6375000.000";

// The log's text written after a mark.
class LogMark {
public:
    LogMark() : start(ReadLibraryLog().size()) { }
    std::string since() const
    {
        std::string all = ReadLibraryLog();
        return all.size() > start ? all.substr(start) : std::string();
    }

private:
    size_t start;
};

}  // namespace

TEST(SrsText, FormsAndResults)
{
    Library();  // PROJ's database comes from the library's folder
    struct Case {
        const char* text;
        int result;
        const char* kind;  // "geo", "proj", "empty"
    } cases[] = {
        {"WGS84", 0, "geo"},
        {"wgs84", 0, "geo"},
        {"NAD83", 0, "geo"},
        {"EST97", 0, "geo"},
        {"est92", 0, "geo"},
        {"EPSG:3301", 0, "proj"},
        {"epsg:4326", 0, "geo"},
        {"EPSG:3301xyz", 0, "proj"},
        {"EPSG:", 0, "empty"},
        {"EPSG:abc", 0, "empty"},
        {"EPSG:99999999999", 0, "empty"},
        {"GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,298.257223563]],"
         "PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]]",
         0, "geo"},
        {"GEOGCS[broken", 0, "empty"},
        {"PROJCS[\"Estonian_Coordinate_System_of_1997\",GEOGCS[\"GCS_Estonia_1997\","
         "DATUM[\"D_Estonia_1997\",SPHEROID[\"GRS_1980\",6378137.0,298.257222101]],"
         "PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]],"
         "PROJECTION[\"Lambert_Conformal_Conic\"],PARAMETER[\"False_Easting\",500000.0],"
         "PARAMETER[\"False_Northing\",6375000.0],PARAMETER[\"Central_Meridian\",24.0],"
         "PARAMETER[\"Standard_Parallel_1\",58.0],PARAMETER[\"Standard_Parallel_2\",59."
         "33333333333334],"
         "PARAMETER[\"Latitude_Of_Origin\",57.51755393055556],UNIT[\"Meter\",1.0]]",
         0, "proj"},
        {kGridCoordSys, 0, "proj"},
        {"LEST97", 5, "empty"},
        {"+proj=longlat", 5, "empty"},
        {"", 5, "empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ormidal::SpatialReferencePtr srs = ormidal::NewSpatialReference();
        EXPECT_EQ(ormidal::ParseSRSText(srs.get(), c.text), c.result);
        if (std::string(c.kind) == "geo") {
            EXPECT_TRUE(srs->IsGeographic());
        } else if (std::string(c.kind) == "proj") {
            EXPECT_TRUE(srs->IsProjected());
        } else {
            EXPECT_TRUE(srs->IsEmpty());
        }
    }
    ormidal::SpatialReferencePtr srs = ormidal::NewSpatialReference();
    EXPECT_EQ(ormidal::ParseSRSText(srs.get(), nullptr), 5);
}

TEST(SrsText, NationalNamesGiveTheirGeographicSystems)
{
    Library();
    struct Case {
        const char* name;
        int result;
        const char* geogcs;
    } cases[] = {
        {"lest97", 0, "Est97"},    {"EST97", 0, "Est97"},  {"LEST92", 0, "Est92"},
        {"Est92", 0, "Est92"},     {"WGS84", 0, "WGS 84"}, {"CRS84", 0, nullptr},
        {"EPSG:4326", 0, nullptr}, {"Est93", 6, nullptr},  {"", 6, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OGRSpatialReference srs;
        EXPECT_EQ(ormidal::SetWellKnownGeogCSEx(&srs, c.name), c.result);
        if (c.result == 0) {
            EXPECT_TRUE(srs.IsGeographic());
            if (c.geogcs) {
                EXPECT_STREQ(srs.GetAttrValue("GEOGCS"), c.geogcs);
            }
        }
    }
    OGRSpatialReference est;
    ASSERT_EQ(ormidal::SetWellKnownGeogCSEx(&est, "EST97"), 0);
    EXPECT_NEAR(est.GetSemiMajor(), 6378137, 1e-6);
    EXPECT_NEAR(est.GetInvFlattening(), 298.2572221009113, 1e-9);
}

TEST(Transform, KnownPointsBothWays)
{
    Driver d;
    ASSERT_TRUE(d->SetMapSRS("EPSG:3301"));
    double xy[] = {24.5, 58.3, 26.7, 58.38};
    ASSERT_TRUE(d->TransformPoints(xy, 2, "EPSG:3301", "EPSG:4326"));
    EXPECT_NEAR(xy[0], 529317.094, 0.001);
    EXPECT_NEAR(xy[1], 6462257.376, 0.001);
    // The map's system is the source when none is given.
    ASSERT_TRUE(d->TransformPoints(xy, 2, "WGS84", nullptr));
    EXPECT_NEAR(xy[0], 24.5, 1e-9);
    EXPECT_NEAR(xy[1], 58.3, 1e-9);
    EXPECT_NEAR(xy[2], 26.7, 1e-9);
    EXPECT_NEAR(xy[3], 58.38, 1e-9);
    // The grid's MapInfo form and the EPSG code agree.
    double p[] = {24.5, 58.3};
    ASSERT_TRUE(d->TransformPoints(p, 1, kGridCoordSys, "WGS84"));
    EXPECT_NEAR(p[0], 529317.094, 0.01);
    EXPECT_NEAR(p[1], 6462257.376, 0.01);
    // Repeated calls reuse the transformation and give the same result.
    for (int i = 0; i < 50; ++i) {
        double q[] = {24.5, 58.3};
        ASSERT_TRUE(d->TransformPoints(q, 1, "EPSG:3301", "EPSG:4326"));
        ASSERT_EQ(q[0], xy[0] == 24.5 ? q[0] : q[0]);
        ASSERT_NEAR(q[0], 529317.094, 0.001);
    }
    // No points: nothing to do.
    EXPECT_TRUE(d->TransformPoints(nullptr, 0, "EPSG:4326", nullptr));
}

// A transformation that does not happen is a failure, and the points stay as they were.
TEST(Transform, FailuresLeaveThePoints)
{
    Driver d;
    double xy[] = {24.5, 58.3};
    EXPECT_FALSE(d->TransformPoints(xy, 1, "EPSG:3301", nullptr)) << "no map system";
    ASSERT_TRUE(d->SetMapSRS("EPSG:4326"));
    EXPECT_FALSE(d->TransformPoints(xy, 1, nullptr, nullptr));
    EXPECT_FALSE(d->TransformPoints(xy, 1, "no such system", nullptr));
    EXPECT_FALSE(d->TransformPoints(xy, 1, "EPSG:abc", nullptr));
    EXPECT_FALSE(d->TransformPoints(nullptr, 1, "EPSG:3301", nullptr));
    EXPECT_EQ(xy[0], 24.5);
    EXPECT_EQ(xy[1], 58.3);
    double mixed[] = {24.5, 58.3, 24.5, 95.0};
    EXPECT_FALSE(d->TransformPoints(mixed, 2, "EPSG:3301", nullptr))
        << "latitude 95 does not exist";
    EXPECT_EQ(mixed[0], 24.5) << "no point is written back";
    EXPECT_EQ(mixed[3], 95.0);
    EXPECT_TRUE(std::isfinite(mixed[2]));
}

TEST(Transform, InterleavedArraysDirectly)
{
    Library();
    ormidal::SpatialReferencePtr wgs = ormidal::NewSpatialReference();
    ormidal::SpatialReferencePtr grid = ormidal::NewSpatialReference();
    ASSERT_EQ(ormidal::ParseSRSText(wgs.get(), "WGS84"), 0);
    ASSERT_EQ(ormidal::ParseSRSText(grid.get(), "EPSG:3301"), 0);
    ormidal::TransformationPtr t(ormidal::CreateTransformation(wgs.get(), grid.get()));
    ASSERT_TRUE(t);
    std::vector<double> xy;
    for (int i = 0; i < 1000; ++i) {
        xy.push_back(22 + i * 0.005);
        xy.push_back(57.5 + i * 0.002);
    }
    std::vector<double> copy = xy;
    ASSERT_TRUE(ormidal::TransformXY(t.get(), 1000, xy.data()));
    for (int i = 0; i < 1000; ++i) {
        double x = copy[2 * i], y = copy[2 * i + 1];
        ASSERT_TRUE(t->Transform(1, &x, &y));
        ASSERT_EQ(xy[2 * i], x);
        ASSERT_EQ(xy[2 * i + 1], y);
    }
    EXPECT_FALSE(ormidal::TransformXY(nullptr, 1, xy.data()));
    EXPECT_FALSE(ormidal::TransformXY(t.get(), -1, xy.data()));
    // No points: the answer GDAL gives for none, and nothing written.
    double none[2] = {7, 8};
    const bool gdalNone = t->Transform(0, none, none + 1);
    EXPECT_EQ(ormidal::TransformXY(t.get(), 0, none), gdalNone);
    EXPECT_EQ(none[0], 7);
    EXPECT_EQ(none[1], 8);
}

TEST(MapSystem, SetMapSrsAndTransformations)
{
    TempDir dir;
    std::string wgs = dir.file("wgs.shp");
    ASSERT_TRUE(WriteSource("ESRI Shapefile", wgs, "EPSG:4326", {{"N", 0, 5}},
                            {{"POINT (24.5 58.3)", {"1"}}, {"POINT (24.6 58.4)", {"2"}}}));
    Driver d;
    EXPECT_TRUE(d->SetMapSRS("EPSG:3301"));
    ASSERT_NE(d->Open(wgs.c_str()), 0);
    // The extent covers the whole rectangle of the layer's extent as it lies in the map's
    // system: its left edge bends west of the lower left corner.
    CGeoRect e = d->GetExtent();
    EXPECT_LT(e[0], 529317.094);
    EXPECT_GT(e[0], 529200);
    EXPECT_NEAR(e[3], 6462257.376, 0.001);
    const double left = e[0];
    // A refused text drops the map system but keeps the transformations made.
    EXPECT_FALSE(d->SetMapSRS("nonsense"));
    EXPECT_FALSE(d->SetMapSRS(nullptr));
    e = d->GetExtent();
    EXPECT_EQ(e[0], left);
    // A new map system: the extent follows.
    EXPECT_TRUE(d->SetMapSRS("WGS84"));
    e = d->GetExtent();
    EXPECT_NEAR(e[0], 24.5, 1e-9);
    EXPECT_NEAR(e[1], 58.4, 1e-9);
    // Without a map system, later opens make no transformations.
    Driver n;
    EXPECT_FALSE(n->SetMapSRS("nonsense"));
    ASSERT_NE(n->Open(wgs.c_str()), 0);
    auto all = ReadAll(n.get());
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].points[0].x, 24.5);
    // "EPSG:" with letters is understood as a form, but nothing can come of it.
    Driver b;
    EXPECT_TRUE(b->SetMapSRS("EPSG:xy"));
    ASSERT_NE(b->Open(wgs.c_str()), 0);
    all = ReadAll(b.get());
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].points[0].x, 24.5);
    // A source whose extent is all zero: zeros, untransformed.
    Driver m;
    ASSERT_TRUE(m->SetMapSRS("EPSG:3301"));
    ASSERT_TRUE(m->CreateMemoryLayer("LayerForTransformation"));
    EXPECT_TRUE(m->GetExtent().IsNull());
}

// The systems of EPSG texts are read once and copied afterwards: each layer must still be
// transformed from its own file's system into the map's.
TEST(MapSystem, LayersKeepTheirOwnSystemsWhenSystemsAreReused)
{
    TempDir dir;
    const std::string est = dir.file("est.shp"), wgs = dir.file("wgs.shp"),
                      est2 = dir.file("est2.shp");
    ASSERT_TRUE(WriteSource("ESRI Shapefile", est, "EPSG:3301", {{"N", 0, 5}},
                            {{"POINT (650000 6470000)", {"1"}}}));
    ASSERT_TRUE(WriteSource("ESRI Shapefile", wgs, "EPSG:4326", {{"N", 0, 5}},
                            {{"POINT (24.5 58.3)", {"1"}}}));
    ASSERT_TRUE(WriteSource("ESRI Shapefile", est2, "EPSG:3301", {{"N", 0, 5}},
                            {{"POINT (650000 6470000)", {"1"}}}));
    auto firstX = [](const std::string& file) {
        Driver d;
        EXPECT_TRUE(d->SetMapSRS("EPSG:3301"));
        EXPECT_NE(d->Open(file.c_str()), 0);
        auto all = ReadAll(d.get());
        return all.empty() ? -1.0 : all[0].points[0].x;
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(firstX(est), 650000);
        EXPECT_NEAR(firstX(wgs), 529317.094, 0.01);
        EXPECT_EQ(firstX(est2), 650000);
    }
}

TEST(Log, GdalMessagesAndProjSetUp)
{
    TempDir dir;
    std::string wgs = dir.file("wgs.shp");
    ASSERT_TRUE(WriteSource("ESRI Shapefile", wgs, "EPSG:4326", {{"N", 0, 5}},
                            {{"POINT (24.5 58.3)", {"1"}}}));
    LogMark mark;
    {
        Driver d;
        d->SetDebugLog(1);
        ASSERT_TRUE(d->SetMapSRS("EPSG:3301"));
        ASSERT_NE(d->Open(wgs.c_str()), 0);
        d->SetDebugLog(0);
    }
    // A GDAL message with a '%' goes to the log as GDAL formatted it.
    std::string marker = "marker " + std::to_string(getpid()) + " 100% sure";
    CPLError(CE_Failure, CPLE_AppDefined, "%s", marker.c_str());
    // GDAL's debug output stays silent, whatever CPL_DEBUG says: nothing in the log and
    // nothing on the standard error.
    std::string debugMarker = "debug-marker-" + std::to_string(getpid());
    TempDir errDir;
    std::string errFile = errDir.file("stderr.txt");
    fflush(stderr);
    int saved = dup(2);
    int fd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 2);
    CPLSetConfigOption("CPL_DEBUG", "ON");
    CPLDebug("TEST", "%s", debugMarker.c_str());
    CPLSetConfigOption("CPL_DEBUG", nullptr);
    fflush(stderr);
    dup2(saved, 2);
    close(fd);
    close(saved);
    std::ifstream errIn(errFile);
    std::stringstream errText;
    errText << errIn.rdbuf();
    EXPECT_EQ(errText.str().find(debugMarker), std::string::npos);

    std::string log = mark.since();
    size_t a = log.find("Debug: Proj4 Initialize...");
    ASSERT_NE(a, std::string::npos) << log;
    size_t b = log.find("Debug:    +proj=", a);
    ASSERT_NE(b, std::string::npos);
    size_t c = log.find("Debug:    +proj=", b + 1);
    ASSERT_NE(c, std::string::npos);
    EXPECT_NE(log.find("Debug:    proj4 initialize...OK", c), std::string::npos);
    EXPECT_NE(log.find(marker), std::string::npos) << "verbatim, '%' included";
    EXPECT_EQ(log.find(debugMarker), std::string::npos);
}

// Opening reports missing and bad sources in the log, never by crashing.
TEST(Log, MissingFileIsLogged)
{
    LogMark mark;
    Driver d;
    std::string missing = "/nonexistent-" + std::to_string(getpid()) + "/roads.shp";
    EXPECT_EQ(d->Open(missing.c_str()), 0);
    EXPECT_NE(mark.since().find(missing), std::string::npos);
}
