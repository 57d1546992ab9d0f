#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/RegularFile.h"

namespace {

class Folder {
public:
    Folder()
    {
        char templ[] = "/tmp/support-regular-XXXXXX";
        const char* made = mkdtemp(templ);
        path = made ? made : "";
    }
    ~Folder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string File(const std::string& name) const { return path + "/" + name; }
    void Regular(const std::string& name) const { std::ofstream(File(name)) << "x"; }
    void Pipe(const std::string& name) const
    {
        std::filesystem::remove(File(name));
        ASSERT_EQ(mkfifo(File(name).c_str(), 0600), 0) << name;
    }
    std::string path;
};

struct Row {
    const char* file;     // the file a reader opens (a regular file is made for it when absent)
    const char* pipe;     // the name made a named pipe, "" for none
    const char* link;     // a link of this name to the pipe (instead of the pipe itself), or ""
    const char* special;  // the name reported, "" for none
};

TEST(RegularFile, SpecialCompanionIsFoundByBaseNameWithoutRegardToCase)
{
    const Row rows[] = {
        {"roads.shp", "", "", ""},
        {"roads.shp", "roads.shp", "", "roads.shp"},
        {"roads.shp", "roads.shx", "", "roads.shx"},
        {"roads.shp", "roads.SHX", "", "roads.SHX"},
        {"roads.shp", "Roads.Dbf", "", "Roads.Dbf"},
        {"roads.shp", "roads.prj", "", "roads.prj"},
        {"roads.shp", "roads.cpg", "", "roads.cpg"},
        {"roads.shp", "roads.qix", "", "roads.qix"},
        {"roads.shp", "roads.shp.xml", "", "roads.shp.xml"},
        {"roads.shp", "elsewhere", "roads.dbf", "roads.dbf"},
        {"roads.shp", "roadside.dbf", "", ""},
        {"roads.shp", "roads", "", ""},
        {"roads.shp", "other.shx", "", ""},
        {"stands.2015.tab", "stands.2015.DAT", "", "stands.2015.DAT"},
        {"stands.2015.tab", "stands.2015.ind", "", "stands.2015.ind"},
        {"stands.2015.tab", "stands.dat", "", ""},
        {"ortho.tif", "ortho.tfw", "", "ortho.tfw"},
        {"ortho.tif", "ORTHO.TIF.AUX.XML", "", "ORTHO.TIF.AUX.XML"},
        {"ortho.tif", "ortho.tif.ovr", "", "ortho.tif.ovr"},
        {"ortho.tif", "ortho2.tfw", "", ""},
        {"parcels", "parcels", "", "parcels"},
        {"parcels", "parcels.idx", "", "parcels.idx"},
        {"parcels", "parcelsx", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.file) + " / " + row.pipe);
        Folder dir;
        dir.Regular(row.file);
        dir.Regular("other.dbf");
        std::filesystem::create_directory(dir.File(std::string(row.file) + ".d"));
        if (*row.pipe)
            dir.Pipe(row.pipe);
        if (*row.link)
            std::filesystem::create_symlink(dir.File(row.pipe), dir.File(row.link));
        const std::string expected = *row.special ? dir.File(row.special) : "";
        EXPECT_EQ(SpecialCompanionFile(dir.File(row.file)), expected);
    }
}

TEST(RegularFile, DeviceBesideAFileIsSpecialAndFolderIsNot)
{
    Folder dir;
    dir.Regular("roads.shp");
    std::filesystem::create_directory(dir.File("roads.gdb"));
    EXPECT_EQ(SpecialCompanionFile(dir.File("roads.shp")), "");
    std::filesystem::create_symlink("/dev/zero", dir.File("roads.cpg"));
    EXPECT_EQ(SpecialCompanionFile(dir.File("roads.shp")), dir.File("roads.cpg"));
}

// The layers of one folder do not list it again each; what changes in the folder after a
// listing is seen all the same: an entry added long after the folder's last change or right
// after it, and a link of the folder whose target elsewhere becomes a pipe.
TEST(RegularFile, ChangesAfterAFolderWasListedAreSeen)
{
    enum Change { AddPipe, AddPipeAtOnce, TargetBecomesPipe };
    for (Change change : {AddPipe, AddPipeAtOnce, TargetBecomesPipe}) {
        SCOPED_TRACE(change);
        Folder dir, elsewhere;
        dir.Regular("roads.shp");
        elsewhere.Regular("target");
        std::filesystem::create_symlink(elsewhere.File("target"), dir.File("roads.cpg"));
        if (change != AddPipeAtOnce) {
            // Changed long ago: its listing is kept.
            const timespec old[2] = {{0, UTIME_OMIT}, {time(nullptr) - 60, 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, dir.path.c_str(), old, 0), 0);
        }
        EXPECT_EQ(SpecialCompanionFile(dir.File("roads.shp")), "");
        std::string expected;
        if (change == TargetBecomesPipe) {
            elsewhere.Pipe("target");
            expected = dir.File("roads.cpg");
        } else {
            dir.Pipe("ROADS.shx");
            expected = dir.File("ROADS.shx");
        }
        EXPECT_EQ(SpecialCompanionFile(dir.File("roads.shp")), expected);
        EXPECT_EQ(SpecialCompanionFile(dir.File("roads.shp")), expected);
    }
}

TEST(RegularFile, FileOfTheWorkingFolderIsCheckedToo)
{
    Folder dir;
    dir.Regular("roads.shp");
    dir.Pipe("roads.SHX");
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path);
    const std::string found = SpecialCompanionFile("roads.shp");
    std::filesystem::current_path(before);
    EXPECT_EQ(found, "roads.SHX");
}

}  // namespace
