// The lock of a shapefile set under the GPS track's writes: nothing is written without it (two
// processes appending to one track, one on a slow card, keep every segment and files that
// agree), the main file is written through the descriptor the lock is taken on, open for
// writing, a look at the set while another process is in the middle of an append leaves it to
// that append, the bytes read a segment do not grow with the track, an index whose boxes do not
// fit the shapes is refused and rebuilt at the open, and a file system without flock is written
// as its only writer's, told once.
#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <shapefil.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include "CVectorSource.h"
#include "QixIndex.h"
#include "ShapeAppend.h"
#include "TestSupport.h"
#include "TrackSegment.h"
#include "platform/writefailure.h"
#include "support/FileReplacement.h"
#include "testing/ChildRun.h"
#include "workspace/gps/TrackFiles.h"

using namespace testsupport;

namespace {

// flock as a file system without a lock manager answers it, while set (the test that wants it
// sets it); the system's own otherwise. Defined in the program, it is the flock of the library
// objects linked in and of the library loaded.
std::atomic<bool> g_noFlock{false};

}  // namespace

extern "C" int flock(int fd, int operation)
{
    if (g_noFlock) {
        errno = ENOLCK;
        return -1;
    }
    using Flock = int (*)(int, int);
    static const Flock real = reinterpret_cast<Flock>(dlsym(RTLD_NEXT, "flock"));
    return real(fd, operation);
}

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A line track of n segments as GDAL writes it, each 3 m long, east of x0, in rows of 5 000;
// reversed, the same segments last to first.
std::string makeTrack(const TempDir& dir, const std::string& file, int n, double x0 = 600000,
                      bool reversed = false)
{
    std::vector<FeatureSpec> features;
    features.reserve(size_t(n));
    for (int k = 0; k < n; ++k) {
        const int i = reversed ? n - 1 - k : k;
        const double x = x0 + 3 * (i % 5000), y = 6450000 + 3 * (i / 5000) + (i % 7) * 0.1;
        features.push_back({"LINESTRING (" + std::to_string(x) + " " + std::to_string(y) + "," +
                                std::to_string(x + 3) + " " + std::to_string(y + 1) + ")",
                            {"2026121410" + std::to_string(1000 + i % 9000)}});
    }
    const std::string path = dir.file(file);
    EXPECT_TRUE(WriteSource("ESRI Shapefile", path, "EPSG:3301", {{"ID", 4, 14}}, features,
                            {"ENCODING=UTF-8", "SHPT=ARC"}));
    return path;
}

// The box of segment i that record writes, and a small box inside it.
void segmentAt(int i, double* x, double* y)
{
    *x = 640000 + 5 * (i % 1000);
    *y = 6470000 + 7 * (i / 1000);
}

// One segment as the GPS track records it: the layer opened for writing anew (the edit layer
// handed over to it), then the segment added; the code of the failure noted when it was not
// (FileReplacementError::kLocked: another process holds the set's lock).
bool recordSegment(VectorSource* d, const std::string& path, int i, int* code = nullptr)
{
    if (d->OpenEx(path.c_str(), 1) == 0)
        return false;
    double x, y;
    segmentAt(i, &x, &y);
    CFeature* rec = MakeTestRecord(FT_LINE, {{x, y}, {x + 2, y + 2}}, {2});
    ClearWriteFailure();
    const bool added = d->AddFeature(rec, nullptr, nullptr) != 0;
    const WriteFailure noted = TakeWriteFailure();
    if (code)
        *code = noted.code;
    FreeTestRecord(rec);
    return added;
}

// The features GDAL finds in the box of segment i.
size_t gdalFindsSegment(const std::string& path, int i)
{
    double x, y;
    segmentAt(i, &x, &y);
    const double box[] = {x + 0.9, y + 0.9, x + 1.1, y + 1.1};
    return ReadFids(path, box).size();
}

// Waits until the descriptor has something to read, or the time is up.
void awaitByte(int fd, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    char byte = 0;
    if (::poll(&p, 1, timeoutMs) == 1)
        (void)!::read(fd, &byte, 1);
}

// A process recording segments first..first+count-1 into the track through its own driver
// object, keeping a segment that finds the set locked and writing it at its next try, as the GPS
// does at its next fix; with slowed, each of its writes waits that many milliseconds first (a
// slow card). The two are made to meet at the lock whatever the machine's load: the slow one, in
// its first write with the lock held, tells the fast one to begin (tellFd) and waits until the
// fast one has found the set locked (awaitFd; 30 s at most, so that a lock not taken fails the
// test rather than holding it up); the fast one waits for that call before it records and tells
// its first refusal. It ends with status 0 when every segment went, and sends how often it found
// the lock held.
pid_t startRecorder(const std::string& path, int first, int count, int slowedMs, int report,
                    int awaitFd, int tellFd)
{
    static int s_slowedMs = 0, s_tellFd = -1, s_awaitFd = -1;
    const pid_t child = fork();
    if (child != 0)
        return child;
    alarm(120);
    s_slowedMs = slowedMs;
    s_tellFd = tellFd;
    s_awaitFd = awaitFd;
    if (slowedMs > 0)
        ormidal::SetAppendStepHook([](int step) {
            if (step <= 0)
                return;
            if (s_tellFd >= 0) {  // the lock is held: the fast one may try it now
                (void)!::write(s_tellFd, "h", 1);
                s_tellFd = -1;
                awaitByte(s_awaitFd, 30000);
            }
            usleep(useconds_t(s_slowedMs) * 1000);
        });
    else
        awaitByte(awaitFd, 60000);
    int held = 0;
    {
        auto d = LocalDriver();
        d->SetMapSRS("EPSG:3301");
        for (int i = first; i < first + count; ++i) {
            int code = 0;
            while (!recordSegment(d.get(), path, i, &code)) {
                if (code != FileReplacementError::kLocked)
                    _exit(2);
                if (held++ == 0 && slowedMs == 0)
                    (void)!::write(tellFd, "r", 1);
                usleep(2000);
            }
            usleep(1000);
        }
        d->Close();
    }
    (void)!::write(report, &held, sizeof held);
    _exit(0);
}

}  // namespace

// Two processes record into one track, one of them on a slow card (each of its writes held up):
// each finds the set locked by the other at times and keeps its segment for its next try, so
// that every segment of both is in the set, once, the three files agree, GDAL reads them all,
// and the index the last one's close builds holds them all.
TEST(TrackLock, TwoProcessesAppendingToOneSetWithOneSlowedKeepEverySegment)
{
    TempDir dir;
    const std::string path = makeTrack(dir, "two.shp", 20);
    ASSERT_TRUE(CreateSpatialIndex(path));
    constexpr int kSlow = 12, kFast = 60;
    int reports[2], toBegin[2], refused[2];
    ASSERT_EQ(pipe(reports), 0);
    ASSERT_EQ(pipe(toBegin), 0);
    ASSERT_EQ(pipe(refused), 0);
    const pid_t slow = startRecorder(path, 0, kSlow, 25, reports[1], refused[0], toBegin[1]);
    const pid_t fast = startRecorder(path, 1000, kFast, 0, reports[1], toBegin[0], refused[1]);
    for (const int fd : {reports[1], toBegin[0], toBegin[1], refused[0], refused[1]})
        ::close(fd);
    int held[2] = {-1, -1};
    for (int& h : held)
        ASSERT_EQ(::read(reports[0], &h, sizeof h), ssize_t(sizeof h));
    ::close(reports[0]);
    for (const pid_t child : {slow, fast}) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    EXPECT_GT(held[0] + held[1], 0) << "the two never met at the lock";
    const int total = 20 + kSlow + kFast;
    EXPECT_EQ(ReadFids(path).size(), size_t(total));
    const TrackSetState state = InspectTrackSet(path);
    EXPECT_TRUE(state.agree) << state.disagreement;
    EXPECT_EQ(state.common, total);
    for (int i = 0; i < kSlow; ++i)
        EXPECT_EQ(gdalFindsSegment(path, i), 1u) << "slow segment " << i;
    for (int i = 1000; i < 1000 + kFast; ++i)
        EXPECT_EQ(gdalFindsSegment(path, i), 1u) << "fast segment " << i;
    const std::string qix = dir.file("two.qix");
    SHPTree* tree = ormidal::ReadQixFile(qix.c_str(), total);
    EXPECT_EQ(tree ? tree->nTotalCount : -1, total) << "the index holds every segment";
    ormidal::DestroyTree(tree);
    EXPECT_FALSE(ormidal::IndexFileRefused(path));
}

namespace {

// This process's descriptors open on the file (by identity), with their access mode.
std::vector<int> descriptorModesOn(const std::string& path)
{
    struct stat file { };
    std::vector<int> modes;
    if (::stat(path.c_str(), &file) != 0)
        return modes;
    DIR* fds = opendir("/proc/self/fd");
    while (const dirent* e = fds ? readdir(fds) : nullptr) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9')
            continue;
        const int fd = std::atoi(e->d_name);
        struct stat st { };
        if (fd != dirfd(fds) && ::fstat(fd, &st) == 0 && st.st_dev == file.st_dev &&
            st.st_ino == file.st_ino)
            modes.push_back(::fcntl(fd, F_GETFL) & O_ACCMODE);
    }
    if (fds)
        closedir(fds);
    return modes;
}

// Whether another process finds the file's lock held (tried once, on a descriptor for
// writing, as NFS needs).
bool lockHeldForAnother(const std::string& path)
{
    return RunInChild(10, [&path] {
               const int fd = ::open(path.c_str(), O_RDWR);
               return fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
           }) == 1;
}

}  // namespace

// At every write of an append the main file is open in this process by one descriptor only,
// open for writing, and that descriptor holds the set's lock: the append reads and writes the
// .shp through the descriptor its lock is taken on (NFS locks only a descriptor for writing;
// CIFS refuses its holder's reads and writes through any other).
TEST(TrackLock, AnAppendWritesTheMainFileThroughTheDescriptorItsLockIsTakenOn)
{
    TempDir dir;
    static std::string s_shp;
    static std::vector<std::vector<int>> s_modes;
    static std::vector<bool> s_held;
    s_shp = makeTrack(dir, "fd.shp", 3);
    s_modes.clear();
    s_held.clear();
    ormidal::SetAppendStepHook([](int step) {
        if (step == 0)
            return;
        s_modes.push_back(descriptorModesOn(s_shp));
        s_held.push_back(lockHeldForAnother(s_shp));
    });
    std::string error;
    int newId = -1;
    const ormidal::AppendResult result = AppendTrackSegment(s_shp, &newId, &error);
    ormidal::SetAppendStepHook(nullptr);
    ASSERT_EQ(result, ormidal::AppendResult::Appended) << error;
    ASSERT_EQ(s_modes.size(), 6u);
    for (size_t step = 0; step < s_modes.size(); ++step) {
        EXPECT_EQ(s_modes[step], std::vector<int>{O_RDWR}) << "write " << step + 1;
        EXPECT_TRUE(s_held[step]) << "write " << step + 1;
    }
    EXPECT_TRUE(descriptorModesOn(s_shp).empty()) << "let go with the lock";
}

namespace {

// A process in the middle of an append to the track: it stops before write `step` (1 record,
// 2 row, 3 entry, 4-6 headers) until told to go on, holding the set's lock as the append does.
class PausedAppend {
public:
    PausedAppend(const std::string& path, int step)
    {
        int ready[2], go[2];
        if (pipe(ready) != 0 || pipe(go) != 0)
            return;
        child = fork();
        if (child == 0) {
            alarm(60);
            s_step = step;
            s_ready = ready[1];
            s_go = go[0];
            ormidal::SetAppendStepHook([](int at) {
                if (at != s_step)
                    return;
                const char c = 1;
                (void)!::write(s_ready, &c, 1);
                char g;
                (void)!::read(s_go, &g, 1);
            });
            auto d = LocalDriver();
            d->SetMapSRS("EPSG:3301");
            _exit(recordSegment(d.get(), path, 500) ? 0 : 1);
        }
        ::close(ready[1]);
        ::close(go[0]);
        char c = 0;
        paused = ::read(ready[0], &c, 1) == 1;
        ::close(ready[0]);
        goFd = go[1];
    }
    // Lets the append go on to its end; true when it ended well.
    bool Finish()
    {
        const char c = 1;
        (void)!::write(goFd, &c, 1);
        ::close(goFd);
        goFd = -1;
        int status = 0;
        const bool ended = waitpid(child, &status, 0) == child;
        child = -1;
        return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    ~PausedAppend()
    {
        if (child > 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        if (goFd >= 0)
            ::close(goFd);
    }
    bool paused = false;

private:
    static inline int s_step = 0, s_ready = -1, s_go = -1;
    pid_t child = -1;
    int goFd = -1;
};

// The bytes this process has read through read calls so far (/proc/self/io rchar).
long long bytesRead()
{
    std::ifstream in("/proc/self/io");
    std::string key;
    long long value = 0;
    while (in >> key >> value)
        if (key == "rchar:")
            return value;
    return -1;
}

}  // namespace

// A second instance's look at the track (at its open) while another process is in the middle of
// an append, stopped before each of its writes in turn: the look mends nothing and changes no
// byte, whatever the files show, and the append then ends with the set whole, every record kept.
// The look reads the same bytes of a track of 2 000 segments as of 100 000.
TEST(TrackLock, ALookAtOpenWhileAnotherProcessIsInTheMiddleOfAnAppendLeavesItToThatAppend)
{
    TempDir dir;
    const std::string path = makeTrack(dir, "look.shp", 30);
    for (int step = 1; step <= 6; ++step) {
        SCOPED_TRACE(step);
        const int before = int(ReadFids(path).size());
        PausedAppend append(path, step);
        ASSERT_TRUE(append.paused);
        const std::string bytes =
            readFile(path) + readFile(dir.file("look.shx")) + readFile(dir.file("look.dbf"));
        const TrackLook look = LookAtTrackSet(path);
        EXPECT_NE(look.outcome, TrackLook::Outcome::Mended);
        EXPECT_NE(look.outcome, TrackLook::Outcome::Unmendable);
        EXPECT_EQ(readFile(path) + readFile(dir.file("look.shx")) + readFile(dir.file("look.dbf")),
                  bytes);
        ASSERT_TRUE(append.Finish());
        const TrackSetState after = InspectTrackSet(path);
        EXPECT_TRUE(after.agree) << after.disagreement;
        EXPECT_EQ(after.common, before + 1);
        EXPECT_EQ(LookAtTrackSet(path).outcome, TrackLook::Outcome::Whole);
    }
    long long read[2] = {0, 0};
    const int sizes[2] = {2000, 100000};
    for (int k = 0; k < 2; ++k) {
        const std::string track = makeTrack(dir, "size" + std::to_string(k) + ".shp", sizes[k]);
        const long long start = bytesRead();
        EXPECT_EQ(LookAtTrackSet(track).outcome, TrackLook::Outcome::Whole);
        read[k] = bytesRead() - start;
    }
    // The same bytes, but for the digits of the counters read to measure them.
    EXPECT_LE(read[1], read[0] + 64) << read[0] << " bytes read by the look at 2 000 segments";
}

// Bytes read a segment, through the GPS track's segment path (the layer opened again for
// writing, the segment added), on a track of 2 000 and of 100 000 segments: the same within
// twice, as the append reads the headers only and GDAL does not read the whole .shx again.
TEST(TrackLock, TheBytesReadASegmentDoNotGrowWithTheTrack)
{
    TempDir dir;
    const int sizes[2] = {2000, 100000};
    long long perSegment[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        const std::string path = makeTrack(dir, "bytes" + std::to_string(k) + ".shp", sizes[k]);
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        const int result = RunInChild(120, [&] {
            Driver d;
            d->SetMapSRS("EPSG:3301");
            for (int i = 0; i < 2; ++i)
                if (!recordSegment(d.get(), path, i))
                    return 1;
            constexpr int kSegments = 40;
            const long long start = bytesRead();
            for (int i = 2; i < 2 + kSegments; ++i)
                if (!recordSegment(d.get(), path, i))
                    return 1;
            const long long each = (bytesRead() - start) / kSegments;
            return ::write(report[1], &each, sizeof each) == ssize_t(sizeof each) ? 0 : 2;
        });
        ::close(report[1]);
        ASSERT_EQ(result, 0);
        ASSERT_EQ(::read(report[0], &perSegment[k], sizeof perSegment[k]),
                  ssize_t(sizeof perSegment[k]));
        ::close(report[0]);
    }
    EXPECT_LE(perSegment[1], 2 * perSegment[0])
        << perSegment[0] << " bytes a segment at 2 000, " << perSegment[1] << " at 100 000";
}

namespace {

// Moves shapes in place with shapelib, as a tool that keeps no index writes them: each by dx.
void moveShapesInPlace(const std::string& path, const std::vector<int>& ids, double dx)
{
    SHPHandle shp = SHPOpen(path.c_str(), "r+b");
    ASSERT_NE(shp, nullptr);
    for (const int id : ids) {
        SHPObject* o = SHPReadObject(shp, id);
        ASSERT_NE(o, nullptr);
        for (int v = 0; v < o->nVertices; ++v)
            o->padfX[v] += dx;
        SHPComputeExtents(o);
        ASSERT_EQ(SHPWriteObject(shp, id, o), id);
        SHPDestroyObject(o);
    }
    SHPClose(shp);
}

// What GDAL finds in the box with the index beside the file and without it.
struct Found {
    std::vector<long long> indexed, scanned;
};
Found foundIn(const std::string& path, const std::string& qix, const double* box)
{
    Found f;
    f.indexed = ReadFids(path, box);
    const std::string aside = qix + ".aside";
    std::rename(qix.c_str(), aside.c_str());
    f.scanned = ReadFids(path, box);
    std::rename(aside.c_str(), qix.c_str());
    return f;
}

}  // namespace

// An index whose boxes do not fit the shapes is refused and rebuilt at the open: one made for a
// copy of the track moved 3 km (the same 500 shapes), one made for the same shapes written in
// the other order (the same bounds), and one left from before 20 shapes were moved 2 km in place
// by a tool that keeps no index. GDAL reading through the index then finds in four small boxes
// what it finds without it.
TEST(TrackLock, AnIndexOfAnotherSetOrOfShapesMovedSinceIsRefusedAndRebuiltAtTheOpen)
{
    TempDir dir;
    enum class Other { MovedCopy, ReversedCopy, MovedInPlace };
    const struct {
        const char* what;
        Other other;
    } cases[] = {{"another set's index of the same count, 3 km away", Other::MovedCopy},
                 {"another set's index of the same shapes in the other order", Other::ReversedCopy},
                 {"an index from before shapes were moved in place", Other::MovedInPlace}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string stem = "idx" + std::to_string(n++);
        const std::string path = makeTrack(dir, stem + ".shp", 500);
        const std::string qix = dir.file(stem + ".qix");
        const bool copied = c.other != Other::MovedInPlace;
        if (copied) {
            const std::string copy = makeTrack(dir, stem + "m.shp", 500,
                                               600000 + (c.other == Other::MovedCopy ? 3000 : 0),
                                               c.other == Other::ReversedCopy);
            ASSERT_TRUE(CreateSpatialIndex(copy));
            std::filesystem::copy_file(dir.file(stem + "m.qix"), qix);
        } else {
            ASSERT_TRUE(CreateSpatialIndex(path));
            std::vector<int> ids;
            for (int i = 0; i < 20; ++i)
                ids.push_back(10 + 23 * i);
            moveShapesInPlace(path, ids, 2000);
        }
        EXPECT_TRUE(ormidal::IndexFileRefused(path));
        // Four small boxes of two shapes of the track each, or of one moved shape each where it
        // lies now.
        std::vector<std::vector<double>> boxes;
        for (const int i : {0, 150, 300, 498}) {
            const double x = 600000 + 3 * i + 2;
            if (copied)
                boxes.push_back({x, 6449999, x + 2, 6450002});
        }
        for (const int id : {10, 56, 102, 447}) {
            const double x = 600000 + 3 * id + 2000 + 1;
            if (!copied)
                boxes.push_back({x, 6449999, x + 1, 6450002});
        }
        Driver d;
        ASSERT_TRUE(d->SetMapSRS("EPSG:3301"));
        ASSERT_NE(d->Open(path.c_str()), 0);
        EXPECT_FALSE(ormidal::IndexFileRefused(path)) << "rebuilt at the open";
        for (const std::vector<double>& box : boxes) {
            const Found found = foundIn(path, qix, box.data());
            EXPECT_EQ(found.indexed, found.scanned) << box[0];
            EXPECT_EQ(found.scanned.size(), copied ? 2u : 1u) << box[0];
        }
    }
}

// Where the file system refuses flock altogether (no lock manager), the track is recorded as its
// only writer's: every segment written, the files agreeing, and one log line saying so however
// many segments go.
TEST(TrackLock, AFileSystemWithoutFlockIsWrittenAsItsOnlyWritersToldOnce)
{
    TempDir dir;
    const std::string path = makeTrack(dir, "nolock.shp", 5);
    const size_t logBefore = ReadLibraryLog().size();
    g_noFlock = true;
    {
        // The library's objects linked in call this program's flock.
        auto d = LocalDriver();
        ASSERT_TRUE(d->SetMapSRS("EPSG:3301"));
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(recordSegment(d.get(), path, i)) << i;
    }
    g_noFlock = false;
    EXPECT_EQ(ReadFids(path).size(), 9u);
    EXPECT_TRUE(InspectTrackSet(path).agree);
    const std::string log = ReadLibraryLog().substr(logBefore);
    size_t lines = 0;
    for (size_t at = log.find("gives no lock (flock)"); at != std::string::npos;
         at = log.find("gives no lock (flock)", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << log;
}
