// The sample map generator: the same arguments give the same files, the stands tile the
// forest without gaps or overlaps along shared edges, and the requested number of stands is
// written with its attributes.
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "testing/BinDir.h"

// Declared so that posix_spawn hands the test's own environment to the generator, which is spawned
// as a child process.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// Runs the samplemap program from the build's binary folder with the given arguments and waits for
// it, answering its exit code. A failed spawn gives -1, and so does a child that did not exit
// normally, for example one killed by a signal. Either way the callers' checks against 0 fail.
int Generate(const std::vector<std::string>& extra)
{
    std::vector<std::string> args = {BinDir() + "/samplemap"};
    args.insert(args.end(), extra.begin(), extra.end());
    // The argv pointers point into the strings held by args, so args must stay unchanged until the
    // spawn. The trailing nullptr ends the list, as exec-style calls require.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    // posix_spawn returns an error number instead of setting errno, so any nonzero result counts
    // as a failed start.
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    // Only a normal exit yields the program's own code from 0 to 255. A signal yields -1, which no
    // exit code can equal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads the whole file as raw bytes for exact comparison. A file that cannot be opened gives an
// empty string.
std::string Slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each test gets a fresh folder under /tmp, and TearDown removes it with everything the generator
// wrote. GDALAllRegister must run before GDALOpenEx can find the shapefile driver.
class GeneratorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GDALAllRegister();
        // Kept as a writable array because mkdtemp replaces the XXXXXX in place.
        char pattern[] = "/tmp/samplemap-gen-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
};

// Runs a and b have identical arguments, and c adds only a seed. Only the files of a are walked,
// so the count below is what ensures a produced every expected file.
TEST_F(GeneratorTest, SameArgumentsGiveTheSameFiles)
{
    ASSERT_EQ(Generate({"--out", (root / "a").string(), "--stands", "300"}), 0);
    ASSERT_EQ(Generate({"--out", (root / "b").string(), "--stands", "300"}), 0);
    ASSERT_EQ(Generate({"--out", (root / "c").string(), "--stands", "300", "--seed", "7"}), 0);
    int files = 0;
    for (const auto& e : fs::directory_iterator(root / "a")) {
        const fs::path other = root / "b" / e.path().filename();
        ASSERT_TRUE(fs::exists(other)) << e.path().filename();
        EXPECT_TRUE(Slurp(e.path()) == Slurp(other)) << e.path().filename() << " differs";
        ++files;
    }
    // 5 × 4 + 1 + 1 = 22 files at least.
    EXPECT_GE(files, 5 * 4 + 1 + 1);  // four shapefiles, the image and the document
    // Only the stands shapefile is compared, so the seed must change the stand geometry itself.
    EXPECT_FALSE(Slurp(root / "a" / "eraldised.shp") == Slurp(root / "c" / "eraldised.shp"))
        << "another seed gives other stands";
}

TEST_F(GeneratorTest, StandsShareTheirEdgesAndCarryTheirAttributes)
{
    ASSERT_EQ(Generate({"--out", root.string(), "--stands", "400"}), 0);
    std::unique_ptr<GDALDataset> ds(static_cast<GDALDataset*>(
        GDALOpenEx((root / "eraldised.shp").c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr)));
    ASSERT_NE(ds, nullptr);
    OGRLayer* layer = ds->GetLayer(0);
    // The layer must hold exactly the number of stands requested on the command line.
    ASSERT_EQ(layer->GetFeatureCount(), 400);
    const OGRSpatialReference* srs = layer->GetSpatialRef();
    ASSERT_NE(srs, nullptr);
    EXPECT_STREQ(srs->GetAuthorityCode(nullptr), "3301");

    // Each segment of a stand's ring (in either direction) belongs to one or two stands: two
    // when the edge is shared, one on the forest's outer edge. A gap or an overlap between
    // neighbours would leave segments that only one side has inside the forest.
    using Seg = std::tuple<double, double, double, double>;
    // Keys compare doubles exactly. Neighbours therefore count as sharing an edge only if both
    // write the same vertex coordinates bit for bit.
    std::map<Seg, int> segments;
    double areaSum = 0;
    OGRMultiPolygon all;
    std::set<std::pair<int, int>> numbers;
    for (auto& f : layer) {
        OGRPolygon* poly = f->GetGeometryRef()->toPolygon();
        ASSERT_TRUE(poly->IsValid()) << "stand " << f->GetFieldAsInteger("ID");
        EXPECT_EQ(poly->getNumInteriorRings(), 0);
        areaSum += poly->get_Area();
        all.addGeometry(poly);
        const OGRLinearRing* ring = poly->getExteriorRing();
        // Rings are closed, with the last point repeating the first, so n points give n − 1
        // segments.
        for (int k = 0; k + 1 < ring->getNumPoints(); ++k) {
            double x0 = ring->getX(k), y0 = ring->getY(k), x1 = ring->getX(k + 1),
                   y1 = ring->getY(k + 1);
            // Lexicographic ordering of the endpoints makes both directions one key. For example,
            // (5,2)→(3,7) is stored as (3,7)→(5,2).
            if (std::tie(x1, y1) < std::tie(x0, y0)) {
                std::swap(x0, x1);
                std::swap(y0, y1);
            }
            ++segments[{x0, y0, x1, y1}];
        }
        // Attributes: stand number unique within its compartment, a species code, age and
        // the area in hectares.
        int kv = f->GetFieldAsInteger("KVARTAL"), nr = f->GetFieldAsInteger("ERALDIS");
        // insert reports false when the compartment and stand number pair was already seen.
        EXPECT_TRUE(numbers.insert({kv, nr}).second) << kv << "/" << nr;
        EXPECT_EQ(std::string(f->GetFieldAsString("PEAPUULIIK")).size(), 2u);
        EXPECT_GT(f->GetFieldAsInteger("VANUS"), 0);
        // Square metres over 10000 give hectares, so 25000 m² becomes 2.5 ha. The attribute may
        // differ from this by at most 0.006 ha, which is 60 m².
        EXPECT_NEAR(f->GetFieldAsDouble("PINDALA"), poly->get_Area() / 10000.0, 0.006);
    }
    int shared = 0;
    for (const auto& [seg, n] : segments) {
        EXPECT_LE(n, 2);
        if (n == 2)
            ++shared;
    }
    // Outer-edge segments must be the minority of all distinct segments.
    EXPECT_GT(shared, static_cast<int>(segments.size()) / 2);
    // Overlapping stands would make the union's area smaller than the sum of the individual areas.
    // The relative tolerance of 1e-9 allows only floating-point noise.
    std::unique_ptr<OGRGeometry> uni(all.UnionCascaded());
    ASSERT_NE(uni, nullptr);
    EXPECT_NEAR(OGR_G_Area(OGRGeometry::ToHandle(uni.get())), areaSum, areaSum * 1e-9)
        << "stands overlap";
}

TEST_F(GeneratorTest, OnlyTheBundledSampleCarriesTheEmptyTrackLayer)
{
    struct Case {
        std::vector<std::string> args;
        bool track;
    };
    for (const Case& c : {Case{{"--ortho-pixels", "64"}, true}, Case{{"--stands", "50"}, false},
                          Case{{"--voronoi", "--stands", "50"}, false}}) {
        // Stripping the leading "--" from each case's first argument gives "ortho-pixels-case",
        // "stands-case" and "voronoi-case", so every case writes to its own folder.
        const fs::path out = root / (c.args[0].substr(2) + "-case");
        std::vector<std::string> args = {"--out", out.string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ASSERT_EQ(Generate(args), 0);
        const std::string document = Slurp(out / "default.gst");
        SCOPED_TRACE(document.substr(0, 200));
        EXPECT_EQ(fs::exists(out / "GPS-Track.shp"), c.track);
        // name is the offset of the track's description key. The searches below start from it.
        const size_t name = document.find("\\DESCRIPTION\" = \"GPS-Track\"");
        EXPECT_EQ(name != std::string::npos, c.track);
        if (!c.track)
            continue;
        // The last table of the document, with its file beside it and a line pen of its own.
        EXPECT_EQ(document.find("\\DESCRIPTION\"", name + 1), std::string::npos);
        EXPECT_NE(document.find("\\FILE\" = \"GPS-Track.shp\""), std::string::npos);
        // Searching from name onward places the width-3 pen after the track's description, that
        // is, within its table.
        EXPECT_NE(document.find("\\DISPLAY\\LINEPEN\\LineWidth\" = \"3\"", name),
                  std::string::npos);
        std::unique_ptr<GDALDataset> ds(static_cast<GDALDataset*>(GDALOpenEx(
            (out / "GPS-Track.shp").c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr)));
        ASSERT_NE(ds, nullptr);
        OGRLayer* layer = ds->GetLayer(0);
        EXPECT_EQ(wkbFlatten(layer->GetGeomType()), wkbLineString);
        EXPECT_EQ(layer->GetFeatureCount(), 0);
        EXPECT_GE(layer->GetLayerDefn()->GetFieldIndex("ID"), 0);
    }
}

// Each bad call must exit nonzero: no output folder, a negative count, a name that climbs out of
// the folder, or an unknown option. The final check ensures the climbing name wrote nothing beside
// the temporary folder.
TEST_F(GeneratorTest, RefusesBadArguments)
{
    EXPECT_NE(Generate({"--stands", "10"}), 0);  // no folder
    EXPECT_NE(Generate({"--out", root.string(), "--stands", "-5"}), 0);
    EXPECT_NE(Generate({"--out", root.string(), "--name", "../escape"}), 0);
    EXPECT_NE(Generate({"--out", root.string(), "--bogus"}), 0);
    EXPECT_FALSE(fs::exists(root.parent_path() / "escape.gst"));
}

}  // namespace
