// A source whose file or a companion of it is a named pipe (or another special file) fails to
// open with a log line naming that file, without waiting on it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "TestSupport.h"
#include "testing/ChildRun.h"

using namespace testsupport;

namespace {

// Puts a named pipe in place of the file (whether or not there was one).
void MakePipe(const std::string& path)
{
    std::filesystem::remove(path);
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
}

std::string Squares(const TempDir& dir, const std::string& name, const std::string& driver,
                    const std::vector<std::string>& datasetOptions = {})
{
    const std::string path = dir.file(name);
    EXPECT_TRUE(WriteSource(driver, path, "EPSG:3301", {{"NAME", 4 /* OFTString */, 12}},
                            {{"POLYGON ((1000 2000,1010 2000,1010 2010,1000 2000))", {"a"}},
                             {"POLYGON ((1020 2000,1030 2000,1030 2010,1020 2000))", {"b"}}},
                            {}, datasetOptions))
        << path;
    return path;
}

std::string Track(const TempDir& dir)
{
    const std::string path = dir.file("track.gpx");
    std::ofstream(path) << "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"test\">"
                           "<wpt lat=\"58.3\" lon=\"26.7\"><name>A</name></wpt></gpx>\n";
    return path;
}

struct Row {
    const char* pipe;    // the file made a named pipe
    const char* remove;  // a regular file taken away first (GDAL then looks for the pipe), or ""
    std::function<std::string(const TempDir&)> make;  // the source; returns its path
};

TEST(SpecialFiles, SourceWithAPipeForAFileOrCompanionFailsToOpenWithoutWaiting)
{
    auto shape = [](const TempDir& d) { return Squares(d, "roads.shp", "ESRI Shapefile"); };
    auto indexed = [](const TempDir& d) {
        const std::string path = Squares(d, "roads.shp", "ESRI Shapefile");
        EXPECT_TRUE(CreateSpatialIndex(path));
        return path;
    };
    auto table = [](const TempDir& d) { return Squares(d, "stands.2015.tab", "MapInfo File"); };
    auto mif = [](const TempDir& d) {
        return Squares(d, "parcels.mif", "MapInfo File", {"FORMAT=MIF"});
    };
    auto dgn = [](const TempDir& d) {
        const std::string path = d.file("plan.dgn");
        std::ofstream(path) << "x";
        return path;
    };
    const Row rows[] = {
        {"roads.shp", "", shape},
        {"roads.shx", "", shape},
        {"roads.SHX", "roads.shx", shape},
        {"roads.dbf", "", shape},
        {"roads.DBF", "roads.dbf", shape},
        {"roads.prj", "", shape},
        {"roads.PRJ", "roads.prj", shape},
        {"roads.cpg", "", shape},
        {"roads.qix", "", indexed},
        {"stands.2015.tab", "", table},
        {"stands.2015.dat", "", table},
        {"stands.2015.map", "", table},
        {"stands.2015.ID", "stands.2015.id", table},
        {"parcels.mif", "", mif},
        {"parcels.mid", "", mif},
        {"track.gpx", "", Track},
        {"plan.dgn", "", dgn},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pipe);
        TempDir dir;
        const std::string source = row.make(dir);
        if (*row.remove)
            std::filesystem::remove(dir.file(row.remove));
        MakePipe(dir.file(row.pipe));
        const int opened = RunInChild(30, [&] {
            Driver driver;
            return driver->Open(source.c_str());
        });
        EXPECT_EQ(opened, 0) << "(1: opened, -1: waited on the pipe)";
        EXPECT_NE(ReadLibraryLog().find(dir.file(row.pipe) + " is not a regular file"),
                  std::string::npos);
    }
}

// A pipe beside the source that GDAL never opens with it (another base name) changes nothing.
TEST(SpecialFiles, PipeOfAnotherNameBesideASourceIsNoConcern)
{
    TempDir dir;
    const std::string source = Squares(dir, "roads.shp", "ESRI Shapefile");
    MakePipe(dir.file("roadside.dbf"));
    MakePipe(dir.file("roads"));
    Driver driver;
    EXPECT_EQ(driver->Open(source.c_str()), 1);
    EXPECT_EQ(driver->GetFeatureCount(), 2);
}

}  // namespace
