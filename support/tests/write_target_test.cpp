#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/WriteTarget.h"
#include "testing/SmallDisk.h"

namespace fs = std::filesystem;

namespace {

class WriteTargetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/target-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        for (const char* name :
             {"kataster.shp", "kataster.shx", "kataster.dbf", "orto.jpg", "orto.jgw", "muu.txt"})
            std::ofstream(dir / name) << name;
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Path(const std::string& name) const { return (dir / name).string(); }

    std::vector<OpenLayerFile> Open() const
    {
        return {{"kataster", Path("kataster.shp")}, {"ortofoto", Path("orto.jpg")}};
    }
    fs::path dir;
};

// Every kind of target a writer may be handed: the file the write would make or replace is
// refused when, by any name or link, it is a file of an open layer, or it is there and no
// regular file; a new name, a regular file and a link that ends at nothing are written.
TEST_F(WriteTargetTest, ATargetIsRefusedWhenItIsAnOpenLayersFileOrNoRegularFile)
{
    ASSERT_EQ(mkfifo(Path("toru").c_str(), 0600), 0);
    fs::create_directory(dir / "kaust");
    fs::create_symlink(dir / "kataster.dbf", dir / "Kaart.jpgw");
    fs::create_symlink(dir / "orto.jpg", dir / "Kaart.jpg");
    fs::create_symlink(dir / "orto.jgw", dir / "Teine.jpgw");
    fs::create_symlink(dir / "Kaart.jpgw", dir / "kaks.zip");  // a chain of two links
    fs::create_hard_link(dir / "kataster.shx", dir / "kova.zip");
    fs::create_symlink(dir / "toru", dir / "Kaart.zip");
    fs::create_symlink(dir / "puudub", dir / "uus.zip");
    using Cause = WriteRefusal::Cause;
    const struct {
        const char* name;
        Cause cause;
        const char* layer;
    } cases[] = {
        {"Kaart.jpgw", Cause::OpenLayerFile, "kataster"},
        {"Kaart.jpg", Cause::OpenLayerFile, "ortofoto"},
        {"Teine.jpgw", Cause::OpenLayerFile, "ortofoto"},
        {"kaks.zip", Cause::OpenLayerFile, "kataster"},
        {"kova.zip", Cause::OpenLayerFile, "kataster"},
        {"KATASTER.DBF", Cause::None, ""},  // another file on a file system that tells case
        {"toru", Cause::NotRegular, ""},
        {"Kaart.zip", Cause::NotRegular, ""},
        {"kaust", Cause::NotRegular, ""},
        {"uus.zip", Cause::None, ""},
        {"muu.txt", Cause::None, ""},
        {"uus.jpg", Cause::None, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const WriteRefusal refusal = RefuseWrite({Path("uus.jpgw"), Path(c.name)}, Open());
        EXPECT_EQ(refusal.cause, c.cause);
        EXPECT_EQ(refusal.file, c.cause == Cause::None ? "" : Path(c.name));
        EXPECT_EQ(refusal.layer, c.layer);
    }
    // A chain of links that never ends is refused with the system's reason.
    fs::create_symlink(dir / "silmus.zip", dir / "silmus.zip");
    const WriteRefusal loop = RefuseWrite({Path("silmus.zip")}, Open());
    EXPECT_EQ(loop.cause, Cause::NotRegular);
    EXPECT_EQ(loop.code, ELOOP);
    // Without open layers only what is no regular file is refused.
    EXPECT_FALSE(RefuseWrite({Path("Kaart.jpgw")}, {}));
    EXPECT_EQ(RefuseWrite({Path("Kaart.zip")}, {}).cause, Cause::NotRegular);
    // The first file of the write that is refused is named, an open layer's before a pipe.
    const WriteRefusal both = RefuseWrite({Path("toru"), Path("Kaart.jpg")}, Open());
    EXPECT_EQ(both.cause, Cause::OpenLayerFile);
    EXPECT_EQ(both.file, Path("Kaart.jpg"));
}

// A link to a device node on a file system of its own is refused as no regular file.
TEST_F(WriteTargetTest, ALinkToADeviceNodeIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a device node needs mknod and a mount, which need root";
    const TestMount mount(Path("nodes"), 0, "1m");
    if (!mount.mounted)
        GTEST_SKIP() << mount.reason;
    ASSERT_EQ(mknod(Path("nodes/null").c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
    fs::create_symlink(dir / "nodes/null", dir / "seade.jpgw");
    const WriteRefusal refusal = RefuseWrite({Path("seade.jpgw")}, Open());
    EXPECT_EQ(refusal.cause, WriteRefusal::Cause::NotRegular);
    EXPECT_EQ(refusal.file, Path("seade.jpgw"));
}

TEST(FilesOfOpenLayer, AnImageHoldsItsRegistrationAndSideFiles)
{
    const std::vector<std::string> files = FilesOfOpenLayer("/d/orto.jpg");
    for (const char* name : {"/d/orto.jpg", "/d/orto.jgw", "/d/orto.JPGW", "/d/orto.tfw",
                             "/d/orto.tab", "/d/orto.jpg.aux.xml"})
        EXPECT_NE(std::find(files.begin(), files.end(), name), files.end()) << name;
    const std::vector<std::string> shape = FilesOfOpenLayer("/d/k.shp");
    EXPECT_NE(std::find(shape.begin(), shape.end(), "/d/k.DBF"), shape.end());
    EXPECT_EQ(std::find(shape.begin(), shape.end(), "/d/k.jgw"), shape.end());
}

}  // namespace
