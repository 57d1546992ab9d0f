// Appending to a shapefile: the driver's own append writes what GDAL writes to the set GDAL
// reads, a kill between its writes leaves files that read whole, an append whose file cannot be
// opened again stands and the layer is read again once it opens, and the spatial index is never
// used when it misses a shape (a read-only folder refuses the write, told once in a box; a stale
// index found at open is not used but rebuilt; a recorded track's index is out of use until the
// layer closes or, after a kill, the next open builds it; a lock held by another process holds
// no write, open or close).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <dirent.h>

#include "CVectorSource.h"
#include "DbfRecords.h"
#include "QixIndex.h"
#include "ShapeAppend.h"
#include "TestSupport.h"
#include "TrackSegment.h"
#include "platform/msgbox.h"
#include "platform/writefailure.h"
#include "support/FileReplacement.h"
#include "testing/ChildRun.h"
#include "support/CFieldList.h"
#include "support/LayerFileSet.h"
#include "support/ProcessIdentity.h"
#include "testing/DeadAndLiveProcess.h"
#include "workspace/gps/TrackFiles.h"

using namespace testsupport;

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A line shapefile as the track is: an "ID" text field of 14, segments in the national grid.
std::string makeTrack(const TempDir& dir, const std::string& file, int n)
{
    std::vector<FeatureSpec> features;
    for (int i = 0; i < n; ++i) {
        const double x = 600000 + 3 * i, y = 6450000 + (i % 7);
        features.push_back({"LINESTRING (" + std::to_string(x) + " " + std::to_string(y) + "," +
                                std::to_string(x + 3) + " " + std::to_string(y + 1) + ")",
                            {"2026121410" + std::to_string(1000 + i)}});
    }
    const std::string path = dir.file(file);
    EXPECT_TRUE(WriteSource("ESRI Shapefile", path, "EPSG:3301", {{"ID", 4, 14}}, features,
                            {"ENCODING=UTF-8", "SHPT=ARC"}));
    return path;
}

CFeature* segment(double x, double y)
{
    return MakeTestRecord(FT_LINE, {{x, y}, {x + 2, y + 2}}, {2});
}

// What GDAL reads of a shapefile: each feature's geometry as WKT and its ID.
std::vector<std::string> gdalRead(const std::string& path)
{
    std::vector<std::string> out;
    GDALDataset* ds = GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
    if (!ds)
        return {"not opened"};
    OGRLayer* layer = ds->GetLayer(0);
    for (auto& f : *layer) {
        const OGRGeometry* g = f->GetGeometryRef();
        out.push_back((g ? g->exportToWkt() : std::string("none")) + " " +
                      f->GetFieldAsString("ID"));
    }
    GDALClose(ds);
    return out;
}

}  // namespace

// The same segments appended through the driver and through GDAL give the same three files,
// byte for byte; the driver's count and records follow.
TEST(ShapeAppend, WritesWhatGdalWrites)
{
    TempDir dir;
    for (int start : {0, 1, 40}) {
        SCOPED_TRACE(start);
        const std::string own = makeTrack(dir, "own" + std::to_string(start) + ".shp", start);
        const std::string peer = makeTrack(dir, "peer" + std::to_string(start) + ".shp", start);
        {
            Driver d;
            ASSERT_TRUE(d->SetMapSRS("EPSG:3301"));
            ASSERT_NE(d->OpenEx(own.c_str(), 1), 0);
            for (int i = 0; i < 5; ++i) {
                CFeature* rec = segment(610000 + 10 * i, 6440000 - 7 * i);
                CFieldList values(1);
                values.SetItem(0, i == 3 ? "" : ("2026121411000" + std::to_string(i)).c_str(), 4);
                ASSERT_TRUE(d->AddFeature(rec, &values, nullptr));
                EXPECT_EQ(rec->id, start + i);
                FreeTestRecord(rec);
                EXPECT_EQ(d->GetFeatureCount(), start + i + 1);
            }
            d->SetSpatialFilterRect(610039, 6439971, 610043, 6439975);
            std::vector<RecordInfo> last = ReadAll(d.get());
            ASSERT_EQ(last.size(), 1u) << "the open layer reads the new records";
            EXPECT_EQ(last[0].id, start + 4);
        }
        GDALDataset* ds = GDALDataset::Open(peer.c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, nullptr,
                                            nullptr, nullptr);
        ASSERT_NE(ds, nullptr);
        OGRLayer* layer = ds->GetLayer(0);
        for (int i = 0; i < 5; ++i) {
            OGRFeature f(layer->GetLayerDefn());
            if (i != 3)
                f.SetField("ID", ("2026121411000" + std::to_string(i)).c_str());
            OGRLineString line;
            line.addPoint(610000 + 10 * i, 6440000 - 7 * i);
            line.addPoint(610002 + 10 * i, 6440002 - 7 * i);
            f.SetGeometry(&line);
            ASSERT_EQ(layer->CreateFeature(&f), OGRERR_NONE);
            ASSERT_EQ(layer->SyncToDisk(), OGRERR_NONE);
        }
        GDALClose(ds);
        const std::string base = own.substr(0, own.size() - 3);
        const std::string peerBase = peer.substr(0, peer.size() - 3);
        for (const char* ending : {"shp", "shx"})
            EXPECT_EQ(readFile(base + ending), readFile(peerBase + ending)) << ending;
        // The table alike but for the date of its last change.
        std::string a = readFile(base + "dbf"), b = readFile(peerBase + "dbf");
        ASSERT_EQ(a.size(), b.size());
        a.replace(1, 3, "   ");
        b.replace(1, 3, "   ");
        EXPECT_EQ(a, b);
        EXPECT_EQ(gdalRead(own), gdalRead(peer));
    }
}

namespace {

// Appends one segment in a child killed before write killAt of the append (none past the
// last); true when the child ended the append itself.
bool appendKilledAt(const std::string& path, int killAt)
{
    static int s_killAt;
    s_killAt = killAt;
    const int ended = RunInChild(60, [&] {
        ormidal::SetAppendStepHook([](int step) {
            if (step == s_killAt)
                raise(SIGKILL);
        });
        int newId = -1;
        std::string error;
        const bool appended =
            AppendTrackSegment(path, &newId, &error) == ormidal::AppendResult::Appended;
        return appended && newId == 3 ? 0 : 1;
    });
    return ended == 0;
}

const char* const kAppended = "LINESTRING (620000 6460000,620005 6460005) 20261214120000";

}  // namespace

// A child killed before each write of an append (and one not killed): GDAL reads the old
// records whole, or all with the new one when the append ended; the next append goes on
// from there.
TEST(ShapeAppend, AKillBetweenItsWritesLeavesFilesThatReadWhole)
{
    TempDir dir;
    for (int killAt = 1; killAt <= 7; ++killAt) {
        SCOPED_TRACE(killAt);
        const std::string path = makeTrack(dir, "k" + std::to_string(killAt) + ".shp", 3);
        const std::vector<std::string> before = gdalRead(path);
        ASSERT_EQ(before.size(), 3u);
        EXPECT_EQ(appendKilledAt(path, killAt), killAt == 7);
        std::vector<std::string> expected = before;
        if (killAt == 7)
            expected.push_back(kAppended);
        EXPECT_EQ(gdalRead(path), expected);
    }
}

namespace {

// What another process finds when it tries the lock of the file once: 0 taken, 1 held, 2 no
// answer (the file not opened, another error).
int lockTriedByAnotherProcess(const std::string& path)
{
    return RunInChild(10, [&path] {
        const int fd = ::open(path.c_str(), O_RDONLY);
        if (fd < 0)
            return 2;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            return 0;
        return errno == EWOULDBLOCK ? 1 : 2;
    });
}

}  // namespace

// Another process cannot take the set's lock at any write of an append, from the first to the
// last, so that its look at the set never takes the files of a write under way for a kill's;
// it takes it once the append has ended.
TEST(ShapeAppend, HoldsTheSetsLockFromItsFirstWriteToItsLast)
{
    TempDir dir;
    static std::string s_shp;
    static std::vector<int> s_tries;  // per write, as lockTriedByAnotherProcess
    s_shp = makeTrack(dir, "lock.shp", 3);
    s_tries.clear();
    ormidal::SetAppendStepHook([](int) { s_tries.push_back(lockTriedByAnotherProcess(s_shp)); });
    int newId = -1;
    std::string error;
    const ormidal::AppendResult result = AppendTrackSegment(s_shp, &newId, &error);
    ormidal::SetAppendStepHook(nullptr);
    ASSERT_EQ(result, ormidal::AppendResult::Appended) << error;
    EXPECT_EQ(s_tries, std::vector<int>(6, 1));
    EXPECT_EQ(lockTriedByAnotherProcess(s_shp), 0);
}

// The GPS track's check at open after a kill before each write: the set keeps the old
// records or, once the row and the entry are written, the new one too; a set that does not
// agree is mended to those records, whole; an append that ended leaves a set that agrees.
TEST(ShapeAppend, TheTracksCheckAtOpenKeepsTheSetWholeAfterAKill)
{
    TempDir dir;
    for (int killAt = 1; killAt <= 7; ++killAt) {
        SCOPED_TRACE(killAt);
        const std::string path = makeTrack(dir, "c" + std::to_string(killAt) + ".shp", 3);
        std::vector<std::string> expected = gdalRead(path);
        appendKilledAt(path, killAt);
        const TrackSetState state = InspectTrackSet(path);
        ASSERT_TRUE(state.shapefile);
        EXPECT_EQ(state.common, killAt <= 4 ? 3 : 4);
        EXPECT_EQ(state.agree, killAt == 1 || killAt == 7);
        // What disagrees, as the log says it.
        static const char* const told[] = {
            "",
            "",
            "the .shp holds 452 bytes, its header says 364",
            "the .shp holds 452 bytes, its header says 364",
            "4 index entries, 3 table rows; the .shp holds 452 bytes, its header says 364; the "
            ".shx holds 132 bytes, its header says 124",
            "the .shp holds 452 bytes, its header says 364; the .shx holds 132 bytes, its header "
            "says 124",
            "the .shx holds 132 bytes, its header says 124",
            "",
        };
        EXPECT_EQ(state.disagreement, told[killAt]);
        if (!state.agree) {
            std::string error;
            int kept = -1;
            ASSERT_TRUE(MendTrackSet(path, &kept, &error)) << error;
            EXPECT_EQ(kept, state.common);
            EXPECT_TRUE(InspectTrackSet(path).agree);
        }
        if (state.common == 4)
            expected.push_back(kAppended);
        EXPECT_EQ(gdalRead(path), expected);
    }
}

// The append names the set's files as GDAL reads them, whatever the letter case of the name
// given: with "R.SHP" given and the set "R.shp", "R.shx", "R.dbf" there beside a set in
// capitals, the record, its entry and its row all go to the set in small letters, and the set
// in capitals stays as it was.
TEST(ShapeAppend, GoesToTheSetGdalReadsWhateverTheLetterCaseGiven)
{
    TempDir dir;
    const std::string small = makeTrack(dir, "R.shp", 3);
    const std::string other = makeTrack(dir, "other.shp", 5);
    for (const char* ending : {"shp", "shx", "dbf"})
        ASSERT_EQ(std::rename(dir.file(std::string("other.") + ending).c_str(),
                              dir.file("R." + UpperCase(ending)).c_str()),
                  0);
    std::string capitals;
    for (const char* ending : {"SHP", "SHX", "DBF"})
        capitals += readFile(dir.file(std::string("R.") + ending));
    std::vector<std::string> expected = gdalRead(small);

    int newId = -1;
    std::string error;
    EXPECT_EQ(AppendTrackSegment(dir.file("R.SHP"), &newId, &error),
              ormidal::AppendResult::Appended)
        << error;
    EXPECT_EQ(newId, 3);
    expected.push_back(kAppended);
    EXPECT_EQ(gdalRead(dir.file("R.SHP")), expected);
    EXPECT_TRUE(InspectTrackSet(small).agree);
    std::string after;
    for (const char* ending : {"SHP", "SHX", "DBF"})
        after += readFile(dir.file(std::string("R.") + ending));
    EXPECT_EQ(after, capitals) << "the set in capitals is not written";
}

namespace {

std::string s_shp, s_away;  // the .shp the step hook moves away, and where to

}  // namespace

// The .shp moved away during an append (before its last write, which goes to the file still
// open) makes the open after it fail: the append stands and is counted, the log says what
// failed; the layer reads nothing until the file is back, then reads it whole, and the next
// append goes on from there.
TEST(ShapeAppend, AnAppendWhoseFileCannotBeOpenedAgainStands)
{
    TempDir dir;
    const std::string path = makeTrack(dir, "lost.shp", 3);
    s_shp = path;
    s_away = dir.file("away.bin");
    auto d = LocalDriver();
    ASSERT_TRUE(d->SetMapSRS("EPSG:3301"));
    ASSERT_NE(d->OpenEx(path.c_str(), 1), 0);
    ASSERT_EQ(d->GetFeatureCount(), 3);

    ormidal::SetAppendStepHook([](int step) {
        if (step == 6)
            std::rename(s_shp.c_str(), s_away.c_str());
    });
    CFeature* rec = segment(610000, 6440000);
    CFieldList values(1);
    values.SetItem(0, "20261214130000", 4);
    const BOOL added = d->AddFeature(rec, &values, nullptr);
    ormidal::SetAppendStepHook(nullptr);
    EXPECT_TRUE(added);
    EXPECT_EQ(rec->id, 3);
    FreeTestRecord(rec);
    EXPECT_TRUE(ReadAll(d.get()).empty()) << "nothing to read while the file is away";
    EXPECT_EQ(d->GetFeatureCount(), -1);

    ASSERT_EQ(std::rename(s_away.c_str(), path.c_str()), 0);
    EXPECT_EQ(d->GetFeatureCount(), 4);
    const std::vector<RecordInfo> all = ReadAll(d.get());
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[3].id, 3);
    rec = segment(610010, 6440010);
    EXPECT_TRUE(d->AddFeature(rec, nullptr, nullptr));
    EXPECT_EQ(rec->id, 4);
    FreeTestRecord(rec);
    EXPECT_EQ(d->GetFeatureCount(), 5);
    d.reset();

    const std::vector<std::string> stored = gdalRead(path);
    ASSERT_EQ(stored.size(), 5u);
    EXPECT_EQ(stored[3], "LINESTRING (610000 6440000,610002 6440002) 20261214130000");
    const std::string log = ReadLibraryLog();
    EXPECT_NE(log.find(path + ": the file could not be opened again after the append"),
              std::string::npos);
    EXPECT_EQ(log.find(path + ": the shape could not be written"), std::string::npos);
}

// A stale index (a shape appended by a writer that left the index as it was) is not used: a
// filtered read finds the new shape, as without an index.
TEST(SpatialIndexFile, AStaleIndexIsNotUsed)
{
    TempDir dir;
    std::vector<FeatureSpec> points;
    for (int i = 0; i < 500; ++i)
        points.push_back({"POINT (" + std::to_string(500000 + 10 * (i % 25)) + " " +
                              std::to_string(6400000 + 10 * (i / 25)) + ")",
                          {std::to_string(i)}});
    const std::string path = dir.file("grid.shp");
    ASSERT_TRUE(WriteSource("ESRI Shapefile", path, "EPSG:3301", {{"N", 0, 9}}, points));
    ASSERT_TRUE(CreateSpatialIndex(path));
    const std::string qix = dir.file("grid.qix");
    const std::string old = readFile(qix);
    {
        GDALDataset* ds = GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, nullptr,
                                            nullptr, nullptr);
        ASSERT_NE(ds, nullptr);
        OGRFeature f(ds->GetLayer(0)->GetLayerDefn());
        OGRPoint p(700000, 6600000);
        f.SetGeometry(&p);
        ASSERT_EQ(ds->GetLayer(0)->CreateFeature(&f), OGRERR_NONE);
        GDALClose(ds);
    }
    writeFile(qix, old);  // the index as it was before the shape
    double rect[] = {699990, 6599990, 700010, 6600010};
    ASSERT_TRUE(ReadFids(path, rect).empty()) << "GDAL alone is misled by the stale index";

    Driver d;
    ASSERT_TRUE(d->SetMapSRS("EPSG:3301"));
    ASSERT_NE(d->Open(path.c_str()), 0);
    ASSERT_EQ(d->SetSpatialFilterRect(rect[0], rect[1], rect[2], rect[3]), 1);
    std::vector<RecordInfo> found = ReadAll(d.get());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].id, 500);
    ASSERT_EQ(d->SetSpatialFilterRect(499995, 6399995, 500005, 6400005), 1);
    EXPECT_EQ(ReadAll(d.get()).size(), 1u);
}

namespace {

// The point shapefile <folder>/<stem>.shp with its spatial index, every file of it writable and
// the folder not, so that the index can be neither removed nor replaced.
void MakeIndexedSetInReadOnlyFolder(TempDir& dir, const std::string& folder,
                                    const std::string& stem, const std::vector<FeatureSpec>& points)
{
    const std::string path = folder + "/" + stem + ".shp";
    ASSERT_TRUE(WriteSource("ESRI Shapefile", path, "EPSG:3301", {{"N", 0, 9}}, points));
    ASSERT_TRUE(CreateSpatialIndex(path));
    for (const char* ending : {"shp", "shx", "dbf", "qix", "prj"})
        ASSERT_EQ(chmod((folder + "/" + stem + "." + ending).c_str(), 0666), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    ASSERT_EQ(chmod(dir.file("").c_str(), 0755), 0);
}

}  // namespace

// In a folder the user cannot write to, with the files writable, the index cannot be removed
// nor replaced: the point is not written, the index stays as it was and current, and filtered
// reads find what the file holds. Run as an unprivileged user (root writes anywhere).
TEST(SpatialIndex, AReadOnlyFolderRefusesTheWriteAndTheIndexStaysCurrent)
{
    TempDir dir;
    const std::string folder = dir.file("ro");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    std::vector<FeatureSpec> points;
    for (int i = 0; i < 5000; ++i)
        points.push_back({"POINT (" + std::to_string(500000 + 10 * (i % 100)) + " " +
                              std::to_string(6400000 + 10 * (i / 100)) + ")",
                          {std::to_string(i)}});
    const std::string path = folder + "/grid.shp";
    ASSERT_NO_FATAL_FAILURE(MakeIndexedSetInReadOnlyFolder(dir, folder, "grid", points));
    const std::string qix = folder + "/grid.qix";
    const std::string index = readFile(qix);

    const bool root = geteuid() == 0;
    Library();  // bound before the child drops its rights
    if (!root && access(folder.c_str(), W_OK) == 0)
        GTEST_SKIP() << "the folder stays writable for this user";
    const int result = RunInChild(60, [&] {
        // As nobody when the test runs as root.
        if (root && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            return 10;
        if (access(folder.c_str(), W_OK) == 0)
            return 11;
        Driver d;
        if (!d->SetMapSRS("EPSG:3301") || d->OpenEx(path.c_str(), 1) == 0)
            return 12;
        CFeature* rec = MakeTestRecord(FT_POINT, {{900000, 6900000}}, {});
        const BOOL added = d->AddFeature(rec, nullptr, nullptr);
        FreeTestRecord(rec);
        if (added)
            return 13;
        d->SetSpatialFilterRect(899990, 6899990, 900010, 6900010);
        if (!ReadAll(d.get()).empty())
            return 14;
        d->SetSpatialFilterRect(0, 0, 0, 0);
        return d->GetFeatureCount() == 5000 ? 0 : 15;
    });
    chmod(folder.c_str(), 0755);
    if (result == 10)
        GTEST_SKIP() << "no unprivileged user to run as";
    ASSERT_EQ(result, 0);
    EXPECT_EQ(readFile(qix), index) << "the index stays as it was";
    EXPECT_EQ(ReadFids(path).size(), 5000u) << "nothing written";
    double old[] = {500985, 6400485, 500995, 6400495};  // point 4999 (990, 490)
    EXPECT_EQ(ReadFids(path, old), (std::vector<long long>{4999}));
}

// Every edit of a layer in a folder the user cannot write to is refused (its index cannot be
// removed), and the operator is told once per layer object, in an error box owned by the window
// passed on through SetOwnerWnd and naming the file and its index: not at every refused write,
// nor when the layer is opened anew for editing (the GPS track's layer is, at every segment).
// Run as an unprivileged user; the child sends the box count after each edit and the boxes
// back through a pipe.
TEST(SpatialIndex, ARefusedEditIsToldOnceInABox)
{
    TempDir dir;
    const std::string folder = dir.file("ro");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    std::vector<FeatureSpec> points;
    for (int i = 0; i < 20; ++i)
        points.push_back(
            {"POINT (" + std::to_string(500000 + 10 * i) + " 6400000)", {std::to_string(i)}});
    const std::string path = folder + "/plots.shp";
    ASSERT_NO_FATAL_FAILURE(MakeIndexedSetInReadOnlyFolder(dir, folder, "plots", points));

    const bool root = geteuid() == 0;
    Library();  // bound before the child drops its rights
    if (!root && access(folder.c_str(), W_OK) == 0)
        GTEST_SKIP() << "the folder stays writable for this user";
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    const HWND owner = reinterpret_cast<HWND>(uintptr_t{0x5eed});
    enum Edit { Add, Reopen, Update, Delete };
    const Edit edits[] = {Add, Add, Reopen, Add, Update, Delete};
    const int result = RunInChild(60, [&] {
        close(channel[0]);
        if (root && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            return 10;
        if (access(folder.c_str(), W_OK) == 0)
            return 11;
        // The logger's own box ("Error!": its folder not writable for this user) is not counted.
        int count = 0;
        std::string report;
        SetMessageBoxHandler(
            [&](HWND by, const std::string& text, const std::string& title, UINT type) {
                if (title == "Error") {
                    ++count;
                    report += (by == owner ? "owned: " : "not owned: ") + text + "\n";
                }
                return DefaultMessageBoxAnswer(type);
            });
        Driver d;
        Library().setOwnerWnd(owner);  // after the create export, which clears it
        if (!d->SetMapSRS("EPSG:3301") || d->OpenEx(path.c_str(), 1) == 0)
            return 12;
        std::string counts;
        for (Edit edit : edits) {
            CFeature* rec = MakeTestRecord(FT_POINT, {{900000, 6900000}}, {});
            rec->id = 7;
            BOOL done = FALSE;
            if (edit == Add)
                done = d->AddFeature(rec, nullptr, nullptr);
            else if (edit == Update)
                done = d->UpdateFeature(rec, nullptr, nullptr, 1);
            else if (edit == Delete)
                done = d->DeleteFeature(rec);
            else if (d->OpenEx(path.c_str(), 1) == 0)
                return 13;
            FreeTestRecord(rec);
            if (done)
                return 14;
            counts += std::to_string(count) + " ";
        }
        report = counts + "\n" + report;
        return write(channel[1], report.data(), report.size()) ==
                       static_cast<ssize_t>(report.size())
                   ? 0
                   : 15;
    });
    close(channel[1]);
    std::string report;
    char buffer[4096];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, static_cast<size_t>(n));
    close(channel[0]);
    chmod(folder.c_str(), 0755);
    if (result == 10)
        GTEST_SKIP() << "no unprivileged user to run as";
    ASSERT_EQ(result, 0);
    EXPECT_EQ(report.substr(0, report.find('\n')), "1 1 1 1 1 1 ") << "boxes after each edit";
    EXPECT_EQ(report.substr(report.find('\n') + 1),
              "owned: Faili " + path + " muutmine ei õnnestunud, kuna selle ruumiindeksi " +
                  folder + "/plots.qix kustutamiseks pole piisavalt õiguseid!\n");
    EXPECT_EQ(ReadFids(path).size(), 20u) << "nothing written";
}

namespace {

// The shapes the index file holds (its total count) when it reads whole for a shapefile of
// count records; -1 when there is no index file or it does not read.
int indexedShapes(const std::string& qix, int count)
{
    SHPTree* tree = ormidal::ReadQixFile(qix.c_str(), count);
    const int total = tree ? tree->nTotalCount : -1;
    ormidal::DestroyTree(tree);
    return total;
}

// The entries of the folder whose names end in "-out" (the marks of an index out of use).
int marksIn(const std::string& folder)
{
    int marks = 0;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* e = readdir(dir)) {
            const std::string name = e->d_name;
            marks += name.size() > 4 && name.compare(name.size() - 4, 4, "-out") == 0;
        }
        closedir(dir);
    }
    return marks;
}

// One segment as the GPS track records it: the layer opened for writing anew (the edit layer
// handed over to it), then the segment added.
bool recordSegment(VectorSource* d, const std::string& path, int i)
{
    if (d->OpenEx(path.c_str(), 1) == 0)
        return false;
    CFeature* rec = segment(640000 + 5 * i, 6470000 + 3 * i);
    const bool added = d->AddFeature(rec, nullptr, nullptr) != 0;
    FreeTestRecord(rec);
    return added;
}

// The records a filtered read of the driver finds in the box of segment i.
size_t foundAtSegment(VectorSource* d, int i)
{
    const double x = 640000 + 5 * i, y = 6470000 + 3 * i;
    d->SetSpatialFilterRect(x + 0.5, y + 0.5, x + 1.5, y + 1.5);
    const size_t found = ReadAll(d).size();
    d->SetSpatialFilterRect(0, 0, 0, 0);
    return found;
}

}  // namespace

// Recording a track with an index, the layer opened anew for writing before each segment: the
// index is out of use (no file GDAL would read, a mark beside it) from the first segment until
// the layer is closed, not rebuilt at each opening; after the close it holds every segment,
// and the mark is gone.
TEST(SpatialIndex, StaysOutOfUseWhileATrackIsRecordedAndHoldsEverySegmentAfter)
{
    TempDir dir;
    const std::string path = makeTrack(dir, "rec.shp", 20);
    ASSERT_TRUE(CreateSpatialIndex(path));
    const std::string qix = dir.file("rec.qix");
    ASSERT_EQ(indexedShapes(qix, 20), 20);
    {
        Driver d;
        ASSERT_TRUE(d->SetMapSRS("EPSG:3301"));
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            ASSERT_NE(d->OpenEx(path.c_str(), 1), 0);
            EXPECT_EQ(EntryExists(qix), i == 0) << "not rebuilt whole at each opening";
            ASSERT_TRUE(recordSegment(d.get(), path, i));
            EXPECT_FALSE(EntryExists(qix)) << "no index misses a segment";
            EXPECT_EQ(marksIn(dir.file("")), 1);
            EXPECT_EQ(foundAtSegment(d.get(), i), 1u);
        }
    }
    EXPECT_EQ(indexedShapes(qix, 24), 24);
    EXPECT_EQ(marksIn(dir.file("")), 0);
    double box[] = {640015.5, 6470009.5, 640016.5, 6470010.5};  // segment 3
    EXPECT_EQ(ReadFids(path, box), (std::vector<long long>{23}));
}

namespace {

// The views of the track makeTrack writes that AViewOfALayerBeingWrittenReadsWhatAFullScanFinds
// reads, each at every stage of the writing of one track.
void CheckViewsWhileWritten(const TempDir& dir, bool indexed)
{
    const std::string stem = indexed ? "view" : "bare";
    const std::string path = makeTrack(dir, stem + ".shp", 30);
    if (indexed) {
        ASSERT_TRUE(CreateSpatialIndex(path));
    }
    const std::string qix = dir.file(stem + ".qix");
    struct View {
        const char* what;
        double rect[4];
    } views[] = {
        {"about two segments' shared vertex", {600014.5, 6450004.5, 600015.5, 6450005.5}},
        {"in a segment's box, off its line", {600015.1, 6450005.8, 600015.3, 6450005.95}},
        {"crossing a segment, no vertex inside", {600016.4, 6450004, 600016.6, 6450007}},
        {"touching the last segment's end", {600090, 6450002, 600095, 6450010}},
        {"touching a vertex no float holds", {600099, 6450099, 600100.01, 6450100.3}},
        {"away from every segment", {500000, 6000000, 500100, 6000100}},
        {"the whole track", {0, 0, 1e7, 1e7}},
    };
    Driver d;
    ASSERT_TRUE(d->SetMapSRS("EPSG:3301"));
    ASSERT_NE(d->OpenEx(path.c_str(), 1), 0);
    const auto checkViews = [&](const char* stage) {
        for (const View& v : views) {
            SCOPED_TRACE(std::string(stage) + ": " + v.what);
            d->SetSpatialFilterRect(v.rect[0], v.rect[1], v.rect[2], v.rect[3]);
            std::vector<long long> read;
            for (const RecordInfo& r : ReadAll(d.get()))
                read.push_back(r.id);
            EXPECT_EQ(read, ReadFids(path, v.rect));
        }
        d->SetSpatialFilterRect(0, 0, 0, 0);
    };
    checkViews("before any write");
    // Appended, each read at once: crossing the third view, inside the fifth, beside the
    // fourth; the last with a value the plain append does not take (not ASCII), so through
    // GDAL's writer; then, after the layer is handed over and opened again for writing as the
    // track is at every segment, one in the first view and one at the corner of the sixth.
    const CGeoPoint at[] = {{600016, 6450004},
                            {500050, 6000050},
                            {600096, 6450003},
                            {600014.8, 6450004.8},
                            {600100.01, 6450100.3}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        if (i == 3) {
            ASSERT_NE(d->OpenEx(path.c_str(), 1), 0);
        }
        CFeature* rec = segment(at[i].x, at[i].y);
        CFieldList values(1);
        values.SetItem(0, i == 2 ? "jälg" : "20261214110000", 4);
        ASSERT_TRUE(d->AddFeature(rec, &values, nullptr));
        EXPECT_EQ(rec->id, 30 + i);
        FreeTestRecord(rec);
        ASSERT_FALSE(EntryExists(qix));
        checkViews("after an append");
    }
    CFeature* gone = segment(0, 0);
    gone->id = 5;
    ASSERT_TRUE(d->DeleteFeature(gone));
    FreeTestRecord(gone);
    checkViews("after a deletion");
    CFeature* moved = MakeTestRecord(FT_LINE, {{500010, 6000010}, {500020, 6000030}}, {2});
    moved->id = 0;
    ASSERT_TRUE(d->UpdateFeature(moved, nullptr, nullptr, 1));
    FreeTestRecord(moved);
    checkViews("after a feature moved");
    d->Close();
    EXPECT_EQ(EntryExists(qix), indexed) << "an index only where there was one";
}

}  // namespace

// A track opened for writing, with its index out of use once written or without any index (one
// the program makes anew has none), is read for a view through the bounds the driver keeps:
// each view reads exactly the features, in the same order, that GDAL's full scan of the files
// finds for it, before any write, after appends (the driver's own and GDAL's), after a deletion
// and after a feature moved.
TEST(SpatialIndex, AViewOfALayerBeingWrittenReadsWhatAFullScanFinds)
{
    TempDir dir;
    for (bool indexed : {true, false}) {
        SCOPED_TRACE(indexed ? "with its index" : "without an index");
        CheckViewsWhileWritten(dir, indexed);
    }
}

// A recording killed between two segments (before any, after one, after three) leaves either
// the index as it was, holding every record, or none; the next open of the layer builds it
// again holding every segment, and the mark goes.
TEST(SpatialIndex, AKillBetweenSegmentsLeavesNoIndexOrAWholeOneAndTheNextOpenBuildsIt)
{
    TempDir dir;
    for (int segments : {0, 1, 3}) {
        SCOPED_TRACE(segments);
        const std::string stem = "kill" + std::to_string(segments);
        const std::string path = makeTrack(dir, stem + ".shp", 20);
        ASSERT_TRUE(CreateSpatialIndex(path));
        const std::string qix = dir.file(stem + ".qix");
        RunInChild(60, [&] {
            Driver d;
            if (!d->SetMapSRS("EPSG:3301"))
                return 1;
            for (int i = 0; i < segments; ++i)
                if (!recordSegment(d.get(), path, i))
                    return 2;
            raise(SIGKILL);
            return 3;
        });
        const int count = 20 + segments;
        ASSERT_EQ(ReadFids(path).size(), size_t(count));
        EXPECT_TRUE(!EntryExists(qix) || indexedShapes(qix, count) == count);
        Driver d;
        ASSERT_TRUE(d->SetMapSRS("EPSG:3301"));
        ASSERT_NE(d->Open(path.c_str()), 0);
        EXPECT_EQ(indexedShapes(qix, count), count);
        EXPECT_EQ(marksIn(dir.file("")), 0);
        if (segments > 0) {
            EXPECT_EQ(foundAtSegment(d.get(), segments - 1), 1u);
        }
    }
}

namespace {

// The start of a process in clock ticks after the boot (field 22 of /proc/<pid>/stat).
unsigned long long startOf(long pid)
{
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 1));
    std::string field;
    for (int i = 3; i <= 22; ++i)
        fields >> field;
    return std::stoull(field);
}

// A track of 20 records whose index a writer took out of use and left marked with the mark
// entry name (the index removed).
std::string trackLeftMarked(const TempDir& dir, const std::string& stem, const std::string& mark)
{
    const std::string path = makeTrack(dir, stem + ".shp", 20);
    EXPECT_TRUE(CreateSpatialIndex(path));
    const std::string qix = dir.file(stem + ".qix");
    EXPECT_EQ(::link(qix.c_str(), dir.file(stem + ".qix." + mark).c_str()), 0);
    EXPECT_EQ(std::remove(qix.c_str()), 0);
    return path;
}

}  // namespace

// A mark names its writer for good: the next open rebuilds the index of a writer that has
// certainly ended, however its number is used now (by another running process, by the first
// process of the namespace, after a reboot), and leaves it to a writer that runs (the same
// process: number and start) or that may run: one of another pid namespace or another machine,
// and the marks of earlier versions (a bare number, a tag without the namespace), which cannot
// tell those apart.
TEST(SpatialIndex, AMarkIsTheWritersWhoseProcessIsNotTakenForAnother)
{
    DeadAndLiveProcess p;
    // "<pid>-<start>-<boot>-<machine>-<space>": this machine's boot, machine and namespace.
    const std::string own = OwnProcessTag();
    std::vector<std::string> parts;
    for (size_t from = 0, dash = 0; dash != std::string::npos; from = dash + 1) {
        dash = own.find('-', from);
        parts.push_back(own.substr(from, dash == std::string::npos ? dash : dash - from));
    }
    ASSERT_EQ(parts.size(), 5u) << own;
    const std::string boot = parts[2], machine = parts[3], space = parts[4];
    const auto other = [](const std::string& hex) {
        return hex == "0123456789abcdef" ? "fedcba9876543210" : "0123456789abcdef";
    };
    const std::string otherSpace = space + "1";
    const std::string live = std::to_string(p.live), dead = std::to_string(p.dead);
    const std::string liveStart = std::to_string(p.liveStart);
    const std::string laterStart = std::to_string(p.liveStart + 1);
    const std::string firstNotSame = std::to_string(startOf(1) + 1);
    const auto tag = [](const std::string& pid, const std::string& start, const std::string& b,
                        const std::string& m, const std::string& s) {
        return pid + "-" + start + "-" + b + "-" + m + "-" + s;
    };
    const struct {
        const char* what;
        std::string mark;
        bool rebuilt;
    } cases[] = {
        {"a running process of the number", tag(live, laterStart, boot, machine, space), true},
        {"the namespace's first process", tag("1", firstNotSame, boot, machine, space), true},
        {"no process of the number", tag(dead, liveStart, boot, machine, space), true},
        {"before a reboot", tag(live, liveStart, other(boot), machine, space), true},
        {"the writer running", tag(live, liveStart, boot, machine, space), false},
        {"another namespace's first process", tag("1", firstNotSame, boot, machine, otherSpace),
         false},
        {"another machine", tag(live, liveStart, other(boot), other(machine), space), false},
        {"earlier version, no process", dead, false},
        {"earlier version, its process running", live, false},
        {"earlier tag, the first process", "1-" + firstNotSame + "-" + boot + "-" + other(machine),
         false},
    };
    TempDir dir;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string stem = "m" + std::to_string(n++);
        const std::string name =
            std::string(c.mark) + (c.mark.find('-') == std::string::npos ? "" : "-0") + "-out";
        const std::string path = trackLeftMarked(dir, stem, name);
        const size_t logBefore = ReadLibraryLog().size();
        {
            Driver d;
            ASSERT_TRUE(d->SetMapSRS("EPSG:3301"));
            ASSERT_NE(d->Open(path.c_str()), 0);
            EXPECT_EQ(d->GetFeatureCount(), 20);
        }
        EXPECT_EQ(indexedShapes(dir.file(stem + ".qix"), 20), c.rebuilt ? 20 : -1);
        EXPECT_EQ(EntryExists(dir.file(stem + ".qix." + name)), !c.rebuilt);
        EXPECT_EQ(ReadLibraryLog().substr(logBefore).find("The spatial index of " + path +
                                                          " is out of use while another writer") !=
                      std::string::npos,
                  !c.rebuilt);
    }
}

namespace {

// A process that writes a track through its own driver object, one step at each order.
class TrackWriter {
public:
    explicit TrackWriter(const std::string& path)
    {
        int orders[2], replies[2];
        if (pipe(orders) != 0 || pipe(replies) != 0)
            return;
        child = fork();
        if (child == 0) {
            ::close(orders[1]);
            ::close(replies[0]);
            alarm(60);
            Driver d;
            d->SetMapSRS("EPSG:3301");
            char order = 0;
            while (::read(orders[0], &order, 1) == 1) {
                if (order == 'k')
                    raise(SIGKILL);
                char done = 1;
                if (order == 'c')
                    d->Close();
                else
                    done = recordSegment(d.get(), path, order) ? 1 : 0;
                if (::write(replies[1], &done, 1) != 1)
                    break;
            }
            _exit(0);
        }
        ::close(orders[0]);
        ::close(replies[1]);
        out = orders[1];
        in = replies[0];
    }
    ~TrackWriter()
    {
        ::close(out);
        ::close(in);
        if (child > 0) {
            kill(child, SIGKILL);
            while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) { }
        }
    }
    // Records segment i (below 'c'); true when the child did.
    bool Segment(int i) { return Order(static_cast<char>(i)); }
    bool Close() { return Order('c'); }
    // Kills the child between two writes and waits for its end.
    void Kill()
    {
        const char order = 'k';
        if (::write(out, &order, 1) == 1)
            while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) { }
        child = 0;
    }

private:
    bool Order(char order)
    {
        char done = 0;
        return ::write(out, &order, 1) == 1 && ::read(in, &done, 1) == 1 && done == 1;
    }
    pid_t child = -1;
    int out = -1, in = -1;
};

}  // namespace

// Two processes recording one track: the first to close leaves the index out of use while the
// other writes, and the last one's close, or the next open after it is killed, builds the index
// holding every segment of both.
TEST(SpatialIndex, TwoWritersTheLastToCloseRebuildsTheIndexWithEverySegment)
{
    TempDir dir;
    for (bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "the last writer killed" : "the last writer closes");
        const std::string stem = killed ? "killed" : "closed";
        const std::string path = makeTrack(dir, stem + ".shp", 20);
        ASSERT_TRUE(CreateSpatialIndex(path));
        const std::string qix = dir.file(stem + ".qix");
        TrackWriter a(path), b(path);
        ASSERT_TRUE(a.Segment(0));
        ASSERT_TRUE(b.Segment(10));
        EXPECT_EQ(marksIn(dir.file("")), 2);
        ASSERT_TRUE(a.Close());
        EXPECT_FALSE(EntryExists(qix)) << "not rebuilt while the other writes";
        EXPECT_EQ(marksIn(dir.file("")), 1);
        ASSERT_TRUE(b.Segment(11));
        if (killed)
            b.Kill();
        else
            ASSERT_TRUE(b.Close());
        EXPECT_EQ(EntryExists(qix), !killed);
        Driver d;
        ASSERT_TRUE(d->SetMapSRS("EPSG:3301"));
        ASSERT_NE(d->Open(path.c_str()), 0);
        EXPECT_EQ(indexedShapes(qix, 23), 23);
        EXPECT_EQ(marksIn(dir.file("")), 0);
        for (int i : {0, 10, 11})
            EXPECT_EQ(foundAtSegment(d.get(), i), 1u) << i;
    }
}

namespace {

// Another process holding the shapefile's lock (LOCK_EX on its main file, opened for reading
// only, as anyone who can read the file may) until this object ends.
class LockHolder {
public:
    explicit LockHolder(const std::string& path)
    {
        int ready[2];
        if (pipe(ready) != 0)
            return;
        child = fork();
        if (child == 0) {
            ::close(ready[0]);
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            const char ok = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 1 : 0;
            if (::write(ready[1], &ok, 1) != 1)
                _exit(1);
            for (;;)
                pause();
        }
        ::close(ready[1]);
        char ok = 0;
        held = child > 0 && ::read(ready[0], &ok, 1) == 1 && ok == 1;
        ::close(ready[0]);
    }
    ~LockHolder()
    {
        if (child > 0) {
            kill(child, SIGKILL);
            while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) { }
        }
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    bool held = false;

private:
    pid_t child = -1;
};

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// A box that only feature 5 of a track makeTrack writes crosses.
const double kFeature5[] = {600016.4, 6450005.4, 600016.6, 6450005.6};

// True when the index holds every one of the count shapes of the shapefile and GDAL, reading
// through it, finds in the whole extent and in the box at (one feature) what it finds without
// it.
bool wholeIndex(const std::string& path, const std::string& qix, int count, const double* at)
{
    const double all[] = {0, 0, 1e7, 1e7};
    if (indexedShapes(qix, count) != count || ormidal::IndexFileRefused(path))
        return false;
    const std::vector<long long> indexedAt = ReadFids(path, at), indexedAll = ReadFids(path, all);
    const std::string moved = qix + ".aside";
    if (std::rename(qix.c_str(), moved.c_str()) != 0)
        return false;
    const bool same = ReadFids(path, at) == indexedAt && ReadFids(path, all) == indexedAll &&
                      indexedAll.size() == size_t(count) && indexedAt.size() == 1;
    return std::rename(moved.c_str(), qix.c_str()) == 0 && same;
}

}  // namespace

// While another process holds the shapefile's lock for good, an append to a track with or
// without an index, and an open that finds an ended writer's mark or a damaged index each end
// (a child run under a timer): no segment is written (each refused at once as locked, the
// caller keeps it), nor is the index touched, told once in the log; the index left by an ended
// writer or damaged stays out of use with its mark kept, told once in the log. Once the lock is
// free, the next open rebuilds the index with every shape.
TEST(SpatialIndex, ALockHeldByAnotherProcessHoldsNoWriteOpenOrClose)
{
    DeadAndLiveProcess p;
    enum Kind { BareTrack, IndexedTrack, EndedMark, DamagedIndex };
    const struct {
        const char* what;
        Kind kind;
    } cases[] = {
        {"appends to a track without an index", BareTrack},
        {"appends to an indexed track and its close", IndexedTrack},
        {"an open finding an ended writer's mark", EndedMark},
        {"an open finding a damaged index", DamagedIndex},
    };
    TempDir dir;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string stem = "held" + std::to_string(n++);
        const std::string qix = dir.file(stem + ".qix");
        std::string path;
        if (c.kind == EndedMark) {
            path = trackLeftMarked(dir, stem, ProcessTagOf(p.dead, p.deadStart) + "-0-out");
        } else {
            path = makeTrack(dir, stem + ".shp", 20);
            if (c.kind != BareTrack) {
                ASSERT_TRUE(CreateSpatialIndex(path));
            }
            if (c.kind == DamagedIndex)
                writeFile(qix, readFile(qix).substr(0, 200));
        }
        const bool appends = c.kind == BareTrack || c.kind == IndexedTrack;
        const std::string damaged = readFile(qix);
        const size_t logBefore = ReadLibraryLog().size();
        {
            LockHolder holder(path);
            ASSERT_TRUE(holder.held);
            const int result = RunInChild(30, [&] {
                Driver d;
                if (!d->SetMapSRS("EPSG:3301"))
                    return 1;
                if (!appends) {
                    if (d->Open(path.c_str()) == 0 || d->GetFeatureCount() != 20)
                        return 2;
                    d->SetSpatialFilterRect(kFeature5[0], kFeature5[1], kFeature5[2], kFeature5[3]);
                    const std::vector<RecordInfo> found = ReadAll(d.get());
                    return found.size() == 1 && found[0].id == 5 ? 0 : 4;
                }
                for (int i = 0; i < 3; ++i) {
                    ClearWriteFailure();
                    if (recordSegment(d.get(), path, i) ||
                        TakeWriteFailure().code != FileReplacementError::kLocked)
                        return 3;
                }
                d->Close();
                return 0;
            });
            ASSERT_EQ(result, 0) << "-1: held by the lock";
            EXPECT_EQ(ReadFids(path).size(), 20u);
            EXPECT_EQ(marksIn(dir.file("")), c.kind == EndedMark) << "the mark kept";
            if (c.kind == BareTrack || c.kind == EndedMark) {
                EXPECT_FALSE(EntryExists(qix)) << "no index while held";
            } else {
                EXPECT_EQ(readFile(qix), damaged) << "left as it was while held";
            }
        }
        const std::string log = ReadLibraryLog().substr(logBefore);
        EXPECT_EQ(occurrences(log, "another process holds the lock of " + path), 1u) << log;
        if (c.kind == BareTrack)
            continue;
        // The writer that kept its mark has ended; the lock is free.
        const int count = 20;
        Driver d;
        ASSERT_TRUE(d->SetMapSRS("EPSG:3301"));
        ASSERT_NE(d->Open(path.c_str()), 0);
        EXPECT_EQ(marksIn(dir.file("")), 0);
        EXPECT_TRUE(wholeIndex(path, qix, count, kFeature5)) << "whole";
    }
}

namespace {

// Removes every mark in the folder, as another process that took their writers for ended does.
void removeMarks(const std::string& folder)
{
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.size() > 4 && name.compare(name.size() - 4, 4, "-out") == 0)
            std::filesystem::remove(e.path());
    }
}

}  // namespace

// A writer whose mark another process removed (its index left out of use, or rebuilt by that
// process) makes its mark again before its next segment and removes the index only then: killed
// after it, it leaves the mark, and the next open rebuilds the index with every segment.
TEST(SpatialIndex, AWriterWhoseMarkWasRemovedMakesItAgainBeforeItsNextSegment)
{
    TempDir dir;
    for (bool rebuiltMeanwhile : {false, true}) {
        SCOPED_TRACE(rebuiltMeanwhile ? "the index rebuilt meanwhile" : "only the mark removed");
        const std::string stem = rebuiltMeanwhile ? "rebuilt" : "unmarked";
        const std::string path = makeTrack(dir, stem + ".shp", 20);
        ASSERT_TRUE(CreateSpatialIndex(path));
        const std::string qix = dir.file(stem + ".qix");
        const int result = RunInChild(60, [&] {
            Driver d;
            if (!d->SetMapSRS("EPSG:3301") || !recordSegment(d.get(), path, 0))
                return 1;
            removeMarks(dir.file(""));
            std::string error;
            if (rebuiltMeanwhile && !ormidal::RebuildIndexFile(path, qix, &error))
                return 2;
            if (!recordSegment(d.get(), path, 1))
                return 3;
            if (marksIn(dir.file("")) != 1 || EntryExists(qix))
                return 4;
            raise(SIGKILL);
            return 5;
        });
        ASSERT_EQ(result, -1) << "1-3: not recorded; 4: no mark made again, or the index stands";
        EXPECT_EQ(marksIn(dir.file("")), 1);
        Driver d;
        ASSERT_TRUE(d->SetMapSRS("EPSG:3301"));
        ASSERT_NE(d->Open(path.c_str()), 0);
        EXPECT_EQ(marksIn(dir.file("")), 0);
        EXPECT_EQ(indexedShapes(qix, 22), 22);
        EXPECT_EQ(foundAtSegment(d.get(), 1), 1u);
    }
}

// An index found damaged, or missing shapes (written by a writer that was killed as it put it in
// place), at an open with no running writer's mark is rebuilt: every shape is found with it as
// without it, and a mark of an ended writer goes. With a running writer's mark it is left to
// that writer and read without.
TEST(SpatialIndex, ADamagedOrStaleIndexFoundAtAnOpenIsRebuilt)
{
    DeadAndLiveProcess p;
    const struct {
        const char* what;
        bool damaged;
        std::string mark;  // beside the index, "" for none
        bool rebuilt;
    } cases[] = {
        {"damaged", true, "", true},
        {"missing the last shapes", false, "", true},
        {"missing shapes, an ended writer's mark", false,
         ProcessTagOf(p.dead, p.deadStart) + "-0-out", true},
        {"damaged, a running writer's mark", true, OwnProcessTag() + "-90-out", false},
    };
    TempDir dir;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string stem = "bad" + std::to_string(n++);
        const std::string path = makeTrack(dir, stem + ".shp", 20);
        const std::string qix = dir.file(stem + ".qix");
        ASSERT_TRUE(CreateSpatialIndex(path));
        const std::string old = readFile(qix);
        for (int i = 0; i < 2; ++i) {
            int id = -1;
            std::string error;
            ASSERT_EQ(AppendTrackSegment(path, &id, &error), ormidal::AppendResult::Appended)
                << error;
        }
        writeFile(qix, c.damaged ? old.substr(0, old.size() / 2) : old);
        const std::string bad = readFile(qix);
        if (!c.mark.empty())
            writeFile(qix + "." + c.mark, "");
        ASSERT_TRUE(ormidal::IndexFileRefused(path));
        const size_t logBefore = ReadLibraryLog().size();
        {
            Driver d;
            ASSERT_TRUE(d->SetMapSRS("EPSG:3301"));
            ASSERT_NE(d->Open(path.c_str()), 0);
            d->SetSpatialFilterRect(620000.5, 6460000.5, 620001.5, 6460001.5);
            EXPECT_EQ(ReadAll(d.get()).size(), 2u) << "both appended segments found";
        }
        const std::string log = ReadLibraryLog().substr(logBefore);
        if (c.rebuilt) {
            const double at[] = {620000.5, 6460000.5, 620001.5, 6460001.5};
            EXPECT_EQ(indexedShapes(qix, 22), 22);
            EXPECT_FALSE(ormidal::IndexFileRefused(path));
            EXPECT_EQ(ReadFids(path, at), (std::vector<long long>{20, 21}));
            EXPECT_EQ(ReadFids(path, kFeature5), (std::vector<long long>{5}));
            EXPECT_EQ(marksIn(dir.file("")), 0);
            if (c.mark.empty()) {
                EXPECT_NE(log.find("The spatial index of " + path +
                                   " was damaged or missed shapes: it was rebuilt"),
                          std::string::npos)
                    << log;
            }
        } else {
            EXPECT_EQ(readFile(qix), bad);
            EXPECT_TRUE(EntryExists(qix + "." + c.mark));
            std::remove((qix + "." + c.mark).c_str());
        }
    }
}

// An edit of a layer whose index GDAL holds open (a filtered read opened it) takes the index
// out of use through GDAL's own drop: GDAL reports no failure, and a filtered read finds the
// moved point where it now is.
TEST(SpatialIndex, AnEditOfALayerReadThroughItsIndexDropsTheIndexThroughGdal)
{
    TempDir dir;
    std::vector<FeatureSpec> points;
    for (int i = 0; i < 50; ++i)
        points.push_back(
            {"POINT (" + std::to_string(500000 + 10 * i) + " 6400000)", {std::to_string(i)}});
    const std::string path = dir.file("held.shp");
    ASSERT_TRUE(WriteSource("ESRI Shapefile", path, "EPSG:3301", {{"N", 0, 9}}, points));
    ASSERT_TRUE(CreateSpatialIndex(path));
    const size_t logBefore = ReadLibraryLog().size();
    {
        Driver d;
        ASSERT_TRUE(d->SetMapSRS("EPSG:3301"));
        ASSERT_NE(d->OpenEx(path.c_str(), 1), 0);
        ASSERT_EQ(d->SetSpatialFilterRect(500095, 6399995, 500105, 6400005), 1);
        ASSERT_EQ(ReadAll(d.get()).size(), 1u);
        d->SetSpatialFilterRect(0, 0, 0, 0);
        CFeature* rec = MakeTestRecord(FT_POINT, {{800000, 6700000}}, {});
        rec->id = 10;
        ASSERT_TRUE(d->UpdateFeature(rec, nullptr, nullptr, 1));
        FreeTestRecord(rec);
        ASSERT_EQ(d->SetSpatialFilterRect(799995, 6699995, 800005, 6700005), 1);
        const std::vector<RecordInfo> moved = ReadAll(d.get());
        ASSERT_EQ(moved.size(), 1u);
        EXPECT_EQ(moved[0].id, 10);
    }
    const std::string log = ReadLibraryLog().substr(logBefore);
    EXPECT_EQ(log.find("Failed to delete"), std::string::npos) << log;
    EXPECT_EQ(indexedShapes(dir.file("held.qix"), 50), 50);
}

namespace {

// Marks the open file descriptions by which this process holds the file open with a status flag
// that changes nothing for a regular file (O_NONBLOCK): markedOpen then tells whether one of
// them is open still, that is whether the file was not opened anew meanwhile. The number marked.
int markOpenFile(const std::string& path)
{
    const std::string file = std::filesystem::canonical(path).string();
    int marked = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (std::filesystem::read_symlink(e.path(), ec) != file)
            continue;
        const int fd = std::stoi(e.path().filename().string());
        marked += fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) == 0;
    }
    return marked;
}

bool markedOpen(const std::string& path)
{
    const std::string file = std::filesystem::canonical(path).string();
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (std::filesystem::read_symlink(e.path(), ec) == file &&
            (fcntl(std::stoi(e.path().filename().string()), F_GETFL) & O_NONBLOCK) != 0)
            return true;
    }
    return false;
}

enum class LastWrite { OwnAppend, GdalAppend, Update, Delete, NewField };
enum class Change { None, RenamedOver, WrittenByGdal, SameSizeTimeSetBack };

// The last write of the driver to the track after its first segment; false when it failed.
bool writeLast(VectorSource* d, LastWrite write)
{
    if (write == LastWrite::GdalAppend) {
        // A value the plain append does not take (not ASCII): GDAL's writer writes it.
        CFeature* rec = segment(655000, 6485000);
        CFieldList values(1);
        values.SetItem(0, "jälg", 4);
        const bool added = d->AddFeature(rec, &values, nullptr) != 0;
        FreeTestRecord(rec);
        return added;
    }
    if (write == LastWrite::Update || write == LastWrite::Delete) {
        CFeature* rec = segment(655000, 6485000);
        rec->id = 3;
        const bool done = write == LastWrite::Update
                              ? d->UpdateFeature(rec, nullptr, nullptr, 1) != 0
                              : d->DeleteFeature(rec) != 0;
        FreeTestRecord(rec);
        return done;
    }
    if (write == LastWrite::NewField)
        return d->CreateField("N", OFTInteger, 9, 0) != 0;
    return true;
}

// What another writer does to the set meanwhile.
void changeSet(const TempDir& dir, const std::string& stem, Change change)
{
    if (change == Change::RenamedOver) {
        makeTrack(dir, "other.shp", 5);
        for (const char* ending : {".shp", ".shx", ".dbf"})
            ASSERT_EQ(std::rename(dir.file(std::string("other") + ending).c_str(),
                                  dir.file(stem + ending).c_str()),
                      0);
    }
    if (change == Change::SameSizeTimeSetBack) {
        // The first record's first vertex moved in place, the file's times set back as they
        // were (as "cp -p" or "touch -r" leave them): the same size and modification time.
        const std::string shp = dir.file(stem + ".shp");
        struct stat before { };
        ASSERT_EQ(::stat(shp.c_str(), &before), 0);
        std::string bytes = readFile(shp);
        const double x = 600001;
        std::memcpy(&bytes[156], &x, sizeof x);
        writeFile(shp, bytes);
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, shp.c_str(), times, 0), 0);
    }
    if (change == Change::WrittenByGdal) {
        GDALDataset* ds =
            GDALDataset::Open(dir.file(stem + ".shp").c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE,
                              nullptr, nullptr, nullptr);
        ASSERT_NE(ds, nullptr);
        OGRFeature f(ds->GetLayer(0)->GetLayerDefn());
        OGRLineString line;
        line.addPoint(650000, 6480000);
        line.addPoint(650003, 6480003);
        f.SetGeometry(&line);
        ASSERT_EQ(ds->GetLayer(0)->CreateFeature(&f), OGRERR_NONE);
        GDALClose(ds);
    }
}

}  // namespace

// A shapefile the driver writes, opened again for writing (the GPS track's edit layer handed
// back to it): the open source stands (or stays closed, after the driver's own append), its
// files not opened again, while they are as the driver's last write left them, whichever write that
// was (its own append, GDAL's append, an update, a deletion, a new field); files renamed over them
// (a replacement, a mend) or written by another writer meanwhile (also one that keeps their sizes
// and sets their modification times back) are opened and read anew, and the next segment goes after
// their last record.
TEST(ShapeAppend, OpeningAgainForWritingReadsFilesChangedMeanwhile)
{
    const struct {
        LastWrite write;
        Change change;
        int records;   // the shape records after the second opening
        int features;  // the features among them
    } cases[] = {
        {LastWrite::OwnAppend, Change::None, 21, 21},
        {LastWrite::OwnAppend, Change::RenamedOver, 5, 5},
        {LastWrite::OwnAppend, Change::WrittenByGdal, 22, 22},
        {LastWrite::OwnAppend, Change::SameSizeTimeSetBack, 21, 21},
        {LastWrite::GdalAppend, Change::None, 22, 22},
        {LastWrite::GdalAppend, Change::RenamedOver, 5, 5},
        {LastWrite::Update, Change::None, 21, 21},
        {LastWrite::Update, Change::RenamedOver, 5, 5},
        {LastWrite::Delete, Change::None, 21, 20},
        {LastWrite::Delete, Change::RenamedOver, 5, 5},
        {LastWrite::NewField, Change::None, 21, 21},
        {LastWrite::NewField, Change::RenamedOver, 5, 5},
    };
    TempDir dir;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "write " << static_cast<int>(c.write) << ", change "
                                        << static_cast<int>(c.change));
        const std::string stem = "again" + std::to_string(n++);
        const std::string path = makeTrack(dir, stem + ".shp", 20);
        Driver d;
        ASSERT_TRUE(d->SetMapSRS("EPSG:3301"));
        ASSERT_TRUE(recordSegment(d.get(), path, 0));
        ASSERT_TRUE(writeLast(d.get(), c.write));
        // GDAL's descriptors of the file, marked; none after the driver's own append, which
        // leaves GDAL's source closed until a read needs it.
        const bool ownAppend = c.write == LastWrite::OwnAppend;
        ASSERT_EQ(markOpenFile(path) > 0, !ownAppend);
        ASSERT_NO_FATAL_FAILURE(changeSet(dir, stem, c.change));
        ASSERT_NE(d->OpenEx(path.c_str(), 1), 0);
        EXPECT_EQ(ownAppend ? markOpenFile(path) == 0 : markedOpen(path), c.change == Change::None)
            << "kept while as the driver left it";
        EXPECT_EQ(d->GetFeatureCount(), c.features);
        CFeature* rec = segment(660000, 6490000);
        ASSERT_TRUE(d->AddFeature(rec, nullptr, nullptr));
        EXPECT_EQ(rec->id, c.records);
        FreeTestRecord(rec);
        EXPECT_EQ(d->GetFeatureCount(), c.features + 1);
        EXPECT_EQ(gdalRead(path).size(), size_t(c.features + 1));
        EXPECT_TRUE(InspectTrackSet(path).agree);
    }
}

// The driver's other readers of a shapefile set name its files by the same rule: with "R.SHP"
// given, the table counted is "R.dbf" beside a "R.DBF" of other records, and the index is
// "R.qix" only (GDAL never reads a "R.QIX").
TEST(ShapefileSet, TheDriversReadersNameTheFilesGdalReads)
{
    TempDir dir;
    makeTrack(dir, "R.shp", 3);
    makeTrack(dir, "other.shp", 5);
    ASSERT_EQ(std::rename(dir.file("other.dbf").c_str(), dir.file("R.DBF").c_str()), 0);
    EXPECT_EQ(ormidal::ReadDbfRecords(dir.file("R.SHP"), 10).held, 3);
    writeFile(dir.file("R.QIX"), "not read");
    EXPECT_EQ(ormidal::IndexFileOf(dir.file("R.SHP")), "");
    ASSERT_TRUE(CreateSpatialIndex(dir.file("R.shp")));
    EXPECT_EQ(ormidal::IndexFileOf(dir.file("R.SHP")), dir.file("R.qix"));
}

namespace {

std::string s_failing;  // the file whose writes fail from the step hook on

// Puts "/dev/full" in the place of the descriptor this process holds s_failing open by: its
// writes fail (no space) and it cannot be cut.
void FailWritesTo()
{
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (std::filesystem::read_symlink(e.path(), ec) != s_failing)
            continue;
        const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        ::dup2(full, std::stoi(e.path().filename().string()));
        ::close(full);
    }
}

}  // namespace

// A write of an append that fails, after which the files cannot be cut back either, is told
// with both: the append fails and says which write failed and which file could not be cut back.
TEST(ShapeAppend, AFailedWriteAndAFailedCutBackAreBothTold)
{
    TempDir dir;
    const std::string path = makeTrack(dir, "full.shp", 3);
    s_failing = std::filesystem::canonical(dir.file("full.dbf")).string();
    ormidal::SetAppendStepHook([](int step) {
        if (step == 2)
            FailWritesTo();
    });
    int newId = -1;
    std::string error;
    EXPECT_EQ(AppendTrackSegment(path, &newId, &error), ormidal::AppendResult::Failed);
    ormidal::SetAppendStepHook(nullptr);
    EXPECT_EQ(error,
              "writing the table row failed: No space left on device; cutting the table back "
              "failed: Invalid argument, so the files may disagree until the set is mended");
    EXPECT_EQ(gdalRead(path).size(), 3u);
}

namespace {

std::string s_linkedDbf;  // the table a link is put at when the append is not plain
std::string s_otherDbf;   // the file that link names

void LinkTableAway(int step)
{
    if (step != 0)
        return;
    std::remove(s_linkedDbf.c_str());
    std::filesystem::create_symlink(s_otherDbf, s_linkedDbf);
}

}  // namespace

// An append that is not plain (a text that is not ASCII) is written by GDAL, which opens the
// set again by its names: a link put at the table's name between the look at the set and that
// open is never written through. The append fails and the file the link names keeps its bytes.
TEST(ShapeAppend, GdalsWriterNeverWritesThroughALinkPutAtANameOfTheSet)
{
    TempDir dir;
    const std::string path = makeTrack(dir, "rada.shp", 3);
    s_linkedDbf = dir.file("rada.dbf");
    s_otherDbf = dir.file("muu.dbf");
    std::filesystem::copy_file(s_linkedDbf, s_otherDbf);
    const std::string other = readFile(s_otherDbf);
    auto d = LocalDriver();
    ASSERT_TRUE(d->SetMapSRS("EPSG:3301"));
    ASSERT_NE(d->OpenEx(path.c_str(), 1), 0);
    ormidal::SetAppendStepHook(LinkTableAway);
    CFeature* rec = segment(610000, 6440000);
    CFieldList values(1);
    values.SetItem(0, "J\xc3\xb5gi", 4);
    const BOOL added = d->AddFeature(rec, &values, nullptr);
    ormidal::SetAppendStepHook(nullptr);
    FreeTestRecord(rec);
    EXPECT_FALSE(added);
    d.reset();
    EXPECT_EQ(readFile(s_otherDbf), other);
    EXPECT_NE(ReadLibraryLog().find("rada.dbf: a link or no regular file, not written through"),
              std::string::npos);
}
