// Files the driver writes where a user's files may stand: the export's set and the shapefile's
// spatial index are put in place whole, and a failure at any step of their replacement leaves
// the old files as they were.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include "CVectorSource.h"
#include "QixIndex.h"
#include "TestSupport.h"
#include "support/CFieldList.h"
#include "support/FileReplacement.h"
#include "support/ProcessIdentity.h"
#include "testing/DeadAndLiveProcess.h"
#include "platform/writefailure.h"
#include "testing/SmallDisk.h"

using namespace testsupport;

namespace {

// Fails the step-th step of every file replacement made while it lives; counts them all.
class FailStep {
public:
    explicit FailStep(int step)
    {
        SetFileReplacementHook(
            [this, step](const char*, const std::string&) { return ++steps != step; });
    }
    ~FailStep() { SetFileReplacementHook({}); }
    int steps = 0;
};

// A point layer with a NAME field holding names, in the national grid.
bool WritePoints(const std::string& path, const std::vector<std::string>& names)
{
    std::vector<FeatureSpec> features;
    for (size_t i = 0; i < names.size(); ++i)
        features.push_back({"POINT (" + std::to_string(540000 + 10 * i) + " 6500000)", {names[i]}});
    const bool mif = path.size() > 4 && path.compare(path.size() - 4, 4, ".mif") == 0;
    const bool shp = path.size() > 4 && path.compare(path.size() - 4, 4, ".shp") == 0;
    return WriteSource(shp ? "ESRI Shapefile" : "MapInfo File", path, "EPSG:3301",
                       {{"NAME", 4, 20}}, features, {},
                       mif ? std::vector<std::string>{"FORMAT=MIF"} : std::vector<std::string>{});
}

// The NAME of every feature of the file, read with GDAL; {"unreadable"} when it cannot be opened.
std::vector<std::string> ReadNames(const std::string& path)
{
    GDALDataset* ds = static_cast<GDALDataset*>(
        GDALOpenEx(path.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    if (!ds)
        return {"unreadable"};
    std::vector<std::string> names;
    for (auto& f : *ds->GetLayer(0))
        names.push_back(f->GetFieldAsString("NAME"));
    GDALClose(ds);
    return names;
}

// Every file of the folder with its contents.
std::map<std::string, std::string> Snapshot(const std::string& dir)
{
    std::map<std::string, std::string> files;
    DIR* d = opendir(dir.c_str());
    while (const dirent* e = d ? readdir(d) : nullptr) {
        if (e->d_name[0] == '.')
            continue;
        std::ifstream in(dir + "/" + e->d_name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        files[e->d_name] = text.str();
    }
    if (d)
        closedir(d);
    return files;
}

std::vector<std::string> Names(const std::map<std::string, std::string>& files)
{
    std::vector<std::string> names;
    for (const auto& f : files)
        names.push_back(f.first);
    return names;
}

void Empty(const std::string& dir)
{
    for (const auto& f : Snapshot(dir))
        unlink((dir + "/" + f.first).c_str());
}

const std::vector<std::string> kOld{"vana0", "vana1", "vana2"};
const std::vector<std::string> kNew{"uus0", "uus1", "uus2", "uus3", "uus4"};

}  // namespace

// An export over an existing set, failed at each step of its replacement in turn, leaves every
// file of the old set as it was and no other file; when no step fails the new set stands in
// their place, without the old set's files that the new one lacks (the old spatial index).
TEST(ExportReplacement, AFailureAtAnyStepLeavesTheOldSet)
{
    TempDir sourceDir;
    const std::string source = sourceDir.file("allikas.shp");
    ASSERT_TRUE(WritePoints(source, kNew));
    auto d = LocalDriver();
    ASSERT_TRUE(d->SetMapSRS("EPSG:3301"));
    ASSERT_NE(d->Open(source.c_str()), 0);

    const struct {
        const char* file;
        std::vector<std::string> written;  // the folder after a whole export
    } cases[] = {
        {"vana.shp", {"vana.cpg", "vana.dbf", "vana.prj", "vana.shp", "vana.shx"}},
        {"vana.tab", {"vana.dat", "vana.id", "vana.map", "vana.tab"}},
        {"vana.mif", {"vana.mid", "vana.mif"}},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string target = dir.file(c.file);
        int step = 1;
        for (;; ++step) {
            SCOPED_TRACE("failed step " + std::to_string(step));
            Empty(dir.path());
            ASSERT_TRUE(WritePoints(target, kOld));
            if (c.written.size() == 5) {
                ASSERT_TRUE(CreateSpatialIndex(target));
            }
            const auto before = Snapshot(dir.path());
            FailStep fail(step);
            const int result = d->ExportLayer(target.c_str());
            if (fail.steps < step) {
                EXPECT_EQ(result, 1);
                break;
            }
            EXPECT_EQ(result, 0);
            EXPECT_EQ(ReadNames(target), kOld);
            EXPECT_TRUE(Snapshot(dir.path()) == before) << "the old files changed";
            ASSERT_LT(step, 60);
        }
        EXPECT_GE(step, 6) << "every file is synced and renamed, the old ones kept";
        EXPECT_EQ(ReadNames(target), kNew);
        EXPECT_EQ(Names(Snapshot(dir.path())), c.written);
    }
}

// A set chosen in capitals ("VANA.TAB" beside "VANA.DAT", "VANA.MAP", "VANA.ID") is replaced
// under the same names: GDAL would write the new files in small letters beside the old ones.
TEST(ExportReplacement, ASetInCapitalsIsReplacedUnderItsNames)
{
    TempDir sourceDir;
    const std::string source = sourceDir.file("allikas.shp");
    ASSERT_TRUE(WritePoints(source, kNew));
    Driver d;
    ASSERT_TRUE(d->SetMapSRS("EPSG:3301"));
    ASSERT_NE(d->Open(source.c_str()), 0);
    TempDir dir;
    ASSERT_TRUE(WritePoints(dir.file("vana.tab"), kOld));
    for (const char* e : {"tab", "dat", "map", "id"}) {
        std::string upper = e;
        for (char& ch : upper)
            ch = static_cast<char>(std::toupper(ch));
        ASSERT_EQ(
            rename(dir.file(std::string("vana.") + e).c_str(), dir.file("VANA." + upper).c_str()),
            0);
    }
    ASSERT_EQ(ReadNames(dir.file("VANA.TAB")), kOld);
    EXPECT_EQ(d->ExportLayer(dir.file("VANA.TAB").c_str()), 1);
    EXPECT_EQ(ReadNames(dir.file("VANA.TAB")), kNew);
    EXPECT_EQ(Names(Snapshot(dir.path())),
              (std::vector<std::string>{"VANA.DAT", "VANA.ID", "VANA.MAP", "VANA.TAB"}));
}

// The old set's files that the new one lacks go with the commit: the projection file when the
// layer has no coordinate system, and an index GDAL would read for the new set (in capitals too,
// as GDAL looks for those when the small letters are missing).
TEST(ExportReplacement, TheOldSetsFilesTheNewOneLacksGo)
{
    Driver d;
    ASSERT_TRUE(d->CreateMemoryLayer("joonis"));
    ASSERT_EQ(d->CreateField("NAME", 4, 20, 0), 1);
    for (const std::string& name : kNew) {
        CFeature* p = MakeTestRecord(FT_POINT, {{540000, 6500000}}, {1});
        CFieldList fields(1);
        fields.SetItem(0, name.c_str(), 4);
        ASSERT_TRUE(d->AddFeature(p, &fields, nullptr));
        FreeTestRecord(p);
    }
    TempDir dir;
    const std::string target = dir.file("vana.shp");
    ASSERT_TRUE(WritePoints(target, kOld));
    ASSERT_TRUE(CreateSpatialIndex(target));
    ASSERT_EQ(rename(dir.file("vana.qix").c_str(), dir.file("vana.QIX").c_str()), 0);
    EXPECT_EQ(d->ExportLayer(target.c_str()), 1);
    EXPECT_EQ(ReadNames(target), kNew);
    EXPECT_EQ(Names(Snapshot(dir.path())),
              (std::vector<std::string>{"vana.cpg", "vana.dbf", "vana.shp", "vana.shx"}));
}

// An export removes beside its set only what a killed export of this program left (its
// temporaries and folders, named after an ended process by its full tag), never a user's
// names that only look alike: a folder "valja.2025-01.tmp.d" with the files in it and a file
// "valja.31999-8.tmp.shp" stay.
TEST(ExportReplacement, AUsersLookAlikeNamesStayAndAKilledExportsTemporariesGo)
{
    Driver d;
    ASSERT_TRUE(d->CreateMemoryLayer("joonis"));
    ASSERT_EQ(d->CreateField("NAME", 4, 20, 0), 1);
    CFeature* p = MakeTestRecord(FT_POINT, {{540000, 6500000}}, {1});
    CFieldList fields(1);
    fields.SetItem(0, "uus", 4);
    ASSERT_TRUE(d->AddFeature(p, &fields, nullptr));
    FreeTestRecord(p);
    TempDir dir;
    const std::string target = dir.file("valja.shp");
    ASSERT_TRUE(WritePoints(target, kOld));
    const DeadAndLiveProcess ended;
    const std::string tag = ProcessTagOf(ended.dead, ended.deadStart);
    ASSERT_EQ(mkdir(dir.file("valja.2025-01.tmp.d").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("valja.2025-01.tmp.d/photos").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("valja." + tag + "-0.tmp.d").c_str(), 0700), 0);
    for (const std::string& name : std::vector<std::string>{
             "valja.2025-01.tmp.d/notes.txt", "valja.2025-01.tmp.d/photos/photo.jpg",
             "valja.31999-8.tmp.shp", "valja.2025-01.tmp.dbf",
             "valja." + tag + "-0.tmp.d/valja.shp", "valja." + tag + "-1.tmp.dbf"})
        std::ofstream(dir.file(name)) << "the user's";
    EXPECT_EQ(d->ExportLayer(target.c_str()), 1);
    EXPECT_EQ(ReadNames(target), std::vector<std::string>{"uus"});
    EXPECT_EQ(Names(Snapshot(dir.path())),
              (std::vector<std::string>{"valja.2025-01.tmp.d", "valja.2025-01.tmp.dbf",
                                        "valja.31999-8.tmp.shp", "valja.cpg", "valja.dbf",
                                        "valja.shp", "valja.shx"}));
    for (const char* name : {"notes.txt", "photos/photo.jpg"}) {
        std::ifstream in(dir.file("valja.2025-01.tmp.d/") + name);
        std::string text;
        EXPECT_TRUE(std::getline(in, text) && text == "the user's") << name;
    }
}

// A failure found where the export's files are put in place (a link put at a file of the old
// set once it was written, a full disk at a rename) is noted with the file and its reason for
// the caller, whose export answers only 0; the old set stays.
TEST(ExportReplacement, AFailureAtTheCommitIsNotedWithTheFileAndItsReason)
{
    TempDir sourceDir;
    const std::string source = sourceDir.file("allikas.shp");
    ASSERT_TRUE(WritePoints(source, kNew));
    auto d = LocalDriver();
    ASSERT_TRUE(d->SetMapSRS("EPSG:3301"));
    ASSERT_NE(d->Open(source.c_str()), 0);
    TempDir dir;
    const std::string table = dir.file("tabel.dbf");
    std::ofstream(table) << "another file";
    const struct {
        const char* step;  // the step of the commit it happens before
        bool link;         // a link onto the table put at the old set's table; else the hook fails
        int code;
    } cases[] = {{"sync", true, FileReplacementError::kLink}, {"rename", false, ENOSPC}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        const std::string target = dir.file("vana.shp");
        ASSERT_TRUE(WritePoints(target, kOld));
        bool done = false;
        SetFileReplacementHook([&](const char* step, const std::string&) {
            if (done || std::string(step) != c.step)
                return true;
            done = true;
            if (!c.link) {
                errno = c.code;
                return false;
            }
            unlink(dir.file("vana.dbf").c_str());
            return symlink(table.c_str(), dir.file("vana.dbf").c_str()) == 0;
        });
        ClearWriteFailure();
        EXPECT_EQ(d->ExportLayer(target.c_str()), 0);
        SetFileReplacementHook({});
        ASSERT_TRUE(done);
        const WriteFailure noted = TakeWriteFailure();
        EXPECT_EQ(noted.file.substr(0, dir.file("vana.").size()), dir.file("vana."));
        if (c.link) {
            EXPECT_EQ(noted.file, dir.file("vana.dbf"));
        }
        EXPECT_EQ(noted.code, c.code);
        std::ifstream in(table);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "another file");
        unlink(dir.file("vana.dbf").c_str());
    }
}

// An export onto the layer's own source, by its name or through a link, is refused: the
// features stay in the folder, and the layer, still on them, writes where it reads.
TEST(ExportReplacement, TheLayersOwnSourceIsRefused)
{
    TempDir dir;
    const std::string path = dir.file("oma.shp");
    ASSERT_TRUE(WritePoints(path, kOld));
    ASSERT_EQ(symlink(path.c_str(), dir.file("viide.shp").c_str()), 0);
    Driver d;
    ASSERT_TRUE(d->SetMapSRS("EPSG:3301"));
    ASSERT_NE(d->OpenEx(path.c_str(), 1), 0);
    const auto before = Snapshot(dir.path());
    for (const char* name : {"oma.shp", "viide.shp"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(d->ExportLayer(dir.file(name).c_str()), 0);
        EXPECT_TRUE(Snapshot(dir.path()) == before);
    }
    EXPECT_NE(ReadLibraryLog().find("oma.shp: the file is the layer's own source"),
              std::string::npos);
    CFeature* p = MakeTestRecord(FT_POINT, {{541000, 6500000}}, {1});
    ASSERT_TRUE(d->AddFeature(p, nullptr, nullptr));
    FreeTestRecord(p);
    EXPECT_EQ(ReadNames(path).size(), 4u) << "the addition reaches the file in the folder";
    EXPECT_EQ(d->GetFeatureCount(), 4);
}

// A shapefile set is replaced under the names GDAL reads it by, small letters first: a set in
// capitals keeps its names, and its old index goes. A name in capitals that GDAL reads from a
// set in small letters beside it ("RADA.SHP" beside "RADA.shp", with or without a set in
// capitals too) is refused: the small set was not chosen, and a new set in capitals would not
// be read. Nothing in the folder changes then.
TEST(ExportReplacement, AShapefileSetIsReplacedUnderTheNamesGdalReads)
{
    TempDir sourceDir;
    const std::string source = sourceDir.file("allikas.shp");
    ASSERT_TRUE(WritePoints(source, kNew));
    Driver d;
    ASSERT_TRUE(d->SetMapSRS("EPSG:3301"));
    ASSERT_NE(d->Open(source.c_str()), 0);
    const auto capitalize = [](std::string text) {
        for (char& ch : text)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        return text;
    };
    const struct {
        bool small, capital;  // the old sets there
    } cases[] = {{false, true}, {true, false}, {true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.small) + std::to_string(c.capital));
        TempDir dir;
        ASSERT_TRUE(WritePoints(dir.file("RADA.shp"), kOld));
        ASSERT_TRUE(CreateSpatialIndex(dir.file("RADA.shp")));
        for (const std::string e : {"shp", "shx", "dbf", "prj", "cpg", "qix"}) {
            const std::string from = dir.file("RADA." + e);
            if (access(from.c_str(), F_OK) != 0)
                continue;
            const std::string to = dir.file("RADA." + capitalize(e));
            if (c.small && c.capital) {
                std::ifstream in(from, std::ios::binary);
                std::ofstream(to, std::ios::binary) << in.rdbuf();
            } else if (c.capital) {
                ASSERT_EQ(rename(from.c_str(), to.c_str()), 0);
            }
        }
        const auto before = Snapshot(dir.path());
        const int written = d->ExportLayer(dir.file("RADA.SHP").c_str());
        if (c.small) {
            EXPECT_EQ(written, 0);
            EXPECT_EQ(Snapshot(dir.path()), before);
            EXPECT_NE(ReadLibraryLog().find("Export " + dir.file("RADA.SHP") +
                                            " failed: GDAL reads " + dir.file("RADA.shp")),
                      std::string::npos);
            continue;
        }
        EXPECT_EQ(written, 1);
        EXPECT_EQ(ReadNames(dir.file("RADA.SHP")), kNew);
        EXPECT_EQ(
            Names(Snapshot(dir.path())),
            (std::vector<std::string>{"RADA.CPG", "RADA.DBF", "RADA.PRJ", "RADA.SHP", "RADA.SHX"}));
    }
}

namespace {

// The contents of the folder's regular files, by name; other entries by their kind alone.
// Nothing but a regular file is opened.
std::map<std::string, std::string> RegularFiles(const std::string& dir)
{
    std::map<std::string, std::string> files;
    DIR* d = opendir(dir.c_str());
    while (const dirent* e = d ? readdir(d) : nullptr) {
        const std::string name = e->d_name;
        struct stat st { };
        if (name == "." || name == ".." || lstat((dir + "/" + name).c_str(), &st) != 0)
            continue;
        if (!S_ISREG(st.st_mode)) {
            files[name] = "mode " + std::to_string(st.st_mode & S_IFMT);
            continue;
        }
        std::ifstream in(dir + "/" + name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        files[name] = text.str();
    }
    if (d)
        closedir(d);
    return files;
}

// Ends the test program when an export waits for good; the alarm is taken back when it goes.
struct HangGuard {
    explicit HangGuard(unsigned seconds) { alarm(seconds); }
    ~HangGuard() { alarm(0); }
};

}  // namespace

// A file of the set (the table, or an old index the export would keep for its restore) that
// is, or links to, a pipe or a device (stand-ins made on tmpfs mounts: the node in the folder,
// or a link to it on the same or on another file system) is refused before anything is
// written: the export ends at once with the reason in the log, the node is what it was, the
// old files stay as they were and no temporary is left. Run in this process (no fork: the
// library's threads and locks are its own), with an alarm against a hang.
TEST(ExportReplacement, ACompanionThatIsNoRegularFileIsRefusedUntouched)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "device stand-ins need mknod and a mount, which need root";
    TempDir sourceDir;
    const std::string source = sourceDir.file("allikas.shp");
    ASSERT_TRUE(WritePoints(source, kNew));
    Driver d;
    ASSERT_TRUE(d->SetMapSRS("EPSG:3301"));
    ASSERT_NE(d->Open(source.c_str()), 0);
    TempDir root;
    const TestMount same(root.file("same"), 0, "4m"), other(root.file("other"), 0, "4m");
    if (!same.mounted || !other.mounted)
        GTEST_SKIP() << "no file system of its own can be mounted here";
    enum Place { kHere, kLinkSame, kLinkOther };
    int n = 0;
    for (const char* kind : {"pipe", "zero", "null"})
        for (const char* ending : {"dbf", "qix"})
            for (const Place place : {kHere, kLinkSame, kLinkOther})
                for (const bool oldSet : {false, true}) {
                    const std::string name = std::to_string(n++);
                    SCOPED_TRACE(std::string(kind) + " as ." + ending + " place " +
                                 std::to_string(place) + (oldSet ? " with an old set" : ""));
                    const std::string folder = same.folder + "/" + name;
                    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
                    if (oldSet) {
                        ASSERT_TRUE(WritePoints(folder + "/out.shp", kOld));
                        unlink((folder + "/out." + ending).c_str());
                    }
                    const std::string file = folder + "/out." + ending;
                    const std::string node = place == kHere       ? file
                                             : place == kLinkSame ? same.folder + "/n" + name
                                                                  : other.folder + "/n" + name;
                    const std::string k = kind;
                    ASSERT_EQ(k == "pipe" ? mkfifo(node.c_str(), 0600)
                                          : mknod(node.c_str(), S_IFCHR | 0600,
                                                  k == "zero" ? makedev(1, 5) : makedev(1, 3)),
                              0);
                    if (place != kHere) {
                        ASSERT_EQ(symlink(node.c_str(), file.c_str()), 0);
                    }
                    struct stat before { };
                    ASSERT_EQ(lstat(node.c_str(), &before), 0);
                    const auto files = RegularFiles(folder);
                    int result = -1;
                    {
                        const HangGuard guard(30);
                        result = d->ExportLayer((folder + "/out.shp").c_str());
                    }
                    EXPECT_EQ(result, 0);
                    struct stat after { };
                    ASSERT_EQ(lstat(node.c_str(), &after), 0);
                    EXPECT_EQ(after.st_mode, before.st_mode);
                    EXPECT_EQ(after.st_ino, before.st_ino);
                    EXPECT_EQ(after.st_rdev, before.st_rdev);
                    EXPECT_EQ(RegularFiles(folder), files) << "the folder stays as it was";
                    EXPECT_NE(ReadLibraryLog().find("Export " + folder + "/out.shp failed: " +
                                                    "check " + node + ": not a regular file"),
                              std::string::npos);
                }
}

namespace {

// A shapefile of 30 squares on a grid with a spatial index made by GDAL.
std::string IndexedGrid(const TempDir& dir)
{
    std::vector<FeatureSpec> features;
    for (int i = 0; i < 30; ++i) {
        const double x = 500000 + 100 * (i % 10), y = 6400000 + 100 * (i / 10);
        char wkt[256];
        std::snprintf(wkt, sizeof wkt, "POLYGON ((%f %f,%f %f,%f %f,%f %f))", x, y, x + 50, y,
                      x + 50, y + 50, x, y);
        features.push_back({wkt, {"sq" + std::to_string(i)}});
    }
    const std::string path = dir.file("grid.shp");
    EXPECT_TRUE(WriteSource("ESRI Shapefile", path, "EPSG:3301", {{"NAME", 4, 20}}, features));
    EXPECT_TRUE(CreateSpatialIndex(path));
    return path;
}

CFeature* FarSquare()
{
    const double x = 700000, y = 6600000;
    return MakeTestRecord(FT_POLYGON, {{x, y}, {x + 10, y}, {x + 10, y + 10}, {x, y + 10}, {x, y}},
                          {5});
}

}  // namespace

// The index is never written under its own name: it appears whole, by a rename.
TEST(IndexReplacement, TheIndexAppearsWholeByARename)
{
    TempDir dir;
    const std::string path = IndexedGrid(dir);
    Driver d;
    ASSERT_TRUE(d->SetMapSRS("EPSG:3301"));
    ASSERT_NE(d->OpenEx(path.c_str(), 1), 0);
    const int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, dir.path().c_str(), IN_CREATE | IN_MODIFY | IN_MOVED_TO), 0);
    CFeature* rec = FarSquare();
    ASSERT_TRUE(d->AddFeature(rec, nullptr, nullptr));
    FreeTestRecord(rec);
    d->Close();  // the index is rebuilt when the written layer closes
    bool writtenInPlace = false, renamed = false;
    alignas(inotify_event) char buffer[65536];
    for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;) {
        for (char* at = buffer; at < buffer + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(at);
            if (e->len && std::string(e->name) == "grid.qix") {
                writtenInPlace = writtenInPlace || (e->mask & (IN_CREATE | IN_MODIFY));
                renamed = renamed || (e->mask & IN_MOVED_TO);
            }
            at += sizeof(inotify_event) + e->len;
        }
    }
    close(watch);
    EXPECT_FALSE(writtenInPlace);
    EXPECT_TRUE(renamed);
    EXPECT_EQ(ormidal::ShapeCountOf(path), 31);
    EXPECT_TRUE(ormidal::QixFileSound(dir.file("grid.qix").c_str(), 31));
}

// A failure at any step of the index's replacement leaves no part of an index and no temporary:
// the layer is read without an index (the old one went at the write) and finds every
// shape; the failure is logged. Each step is failed in turn until a replacement runs past the
// failed one; then no step failed and the new index holds the added shape.
TEST(IndexReplacement, AFailureAtAnyStepLeavesNoPartOfAnIndex)
{
    int step = 1;
    for (;; ++step) {
        SCOPED_TRACE("failed step " + std::to_string(step));
        TempDir dir;
        const std::string path = IndexedGrid(dir);
        const std::string qix = dir.file("grid.qix");
        auto d = LocalDriver();
        ASSERT_TRUE(d->SetMapSRS("EPSG:3301"));
        ASSERT_NE(d->OpenEx(path.c_str(), 1), 0);
        const size_t logged = ReadLibraryLog().size();
        CFeature* rec = FarSquare();
        int steps = 0;
        {
            FailStep fail(step);
            EXPECT_TRUE(d->AddFeature(rec, nullptr, nullptr));
            d->Close();  // the index is rebuilt when the written layer closes
            steps = fail.steps;
        }
        FreeTestRecord(rec);
        double far[] = {699990, 6599990, 700020, 6600020};
        EXPECT_EQ(ReadFids(path, far), (std::vector<long long>{30}));
        for (const std::string& name : Names(Snapshot(dir.path())))
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
        if (steps < step) {
            EXPECT_TRUE(ormidal::QixFileSound(qix.c_str(), 31));
            break;
        }
        EXPECT_NE(access(qix.c_str(), F_OK), 0) << "no index rather than a part of one";
        EXPECT_NE(ReadLibraryLog().substr(logged).find("grid.qix could not be written"),
                  std::string::npos);
        ASSERT_LT(step, 10);
    }
    EXPECT_GT(step, 1) << "the index is replaced in steps, and a failed one was tried";
}
