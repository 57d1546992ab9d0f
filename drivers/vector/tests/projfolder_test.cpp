// The projection support files come from the "Proj" folder next to the library and from
// nowhere else: a copy of the library without that folder cannot resolve EPSG codes, and GDAL's
// complaint lands in that copy's log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Exports.h"
#include "testing/ModuleLibrary.h"
#include "testing/ScopedEnv.h"
#include "VectorSource.h"

namespace fs = std::filesystem;

TEST(ProjFolder, WithoutItEpsgCodesFailAndTheLogSaysWhy)
{
    const char* bin = std::getenv("TV_BIN_DIR");
    ASSERT_NE(bin, nullptr);
    ScopedEnv logBesideTheCopy("TV_LOG_DIR", nullptr);
    char templ[] = "/tmp/ormidal-proj-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    fs::path dir = templ;
    for (const char* lib : {"libOrmidal.so", "libplatform.so"})
        fs::copy_file(fs::path(bin) / lib, dir / lib);

    const auto lib = BindOrmidal(dir.string() + "/");
    ASSERT_TRUE(lib.Ok()) << lib.error;
    VectorSource* d = lib.create();
    ASSERT_NE(d, nullptr);
    // The form is understood, the content cannot be: no usable system results.
    EXPECT_TRUE(d->SetMapSRS("EPSG:3301"));
    double xy[] = {24.5, 58.3};
    EXPECT_FALSE(d->TransformPoints(xy, 1, "EPSG:3301", "WGS84"));
    EXPECT_EQ(xy[0], 24.5);
    lib.free(d);

    std::string log;
    for (const auto& e : fs::directory_iterator(dir / "Log")) {
        std::ifstream in(e.path());
        std::stringstream ss;
        ss << in.rdbuf();
        log += ss.str();
    }
    EXPECT_NE(log.find("proj.db"), std::string::npos) << log;
    std::error_code ec;
    fs::remove_all(dir, ec);
}
