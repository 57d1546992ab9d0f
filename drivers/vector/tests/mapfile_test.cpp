// MapInfo tables with damaged object files (".map"): the driver neither hangs nor ends the
// program on them, and tables GDAL writes still open. Each damaged table is read in a child
// process with a time limit, so that a hang or a crash fails the test instead of ending it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include "MapFileCheck.h"
#include "TestSupport.h"

using namespace testsupport;
using Bytes = std::vector<uint8_t>;

namespace {

// A file that cannot be opened gives an empty vector, which the seed loader's size check then
// catches.
Bytes ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// Reads four bytes in machine order through memcpy, so any offset works whatever its alignment; at
// + 4 must lie within the vector.
int32_t Int32At(const Bytes& b, size_t at)
{
    int32_t v;
    std::memcpy(&v, &b[at], 4);
    return v;
}

void PutInt32(Bytes& b, size_t at, int32_t v)
{
    std::memcpy(&b[at], &v, 4);
}

void PutInt16(Bytes& b, size_t at, int16_t v)
{
    std::memcpy(&b[at], &v, 2);
}

// The first block of a type after the header (512-byte blocks, as GDAL writes them).
size_t FirstBlockOf(const Bytes& b, uint8_t type)
{
    // Visits whole 512-byte blocks from offset 1024 and matches on the block's first byte: for a
    // 4096-byte file the offsets tried are 1024, 1536 and so on up to 3584. When none matches, the
    // failure is recorded and 1024 is returned so the case still runs.
    for (size_t at = 1024; at + 512 <= b.size(); at += 512)
        if (b[at] == type)
            return at;
    ADD_FAILURE() << "no block of type " << int(type);
    return 1024;
}

// Squares in a grid, as many as asked, each with its number.
std::vector<FeatureSpec> Squares(int n)
{
    std::vector<FeatureSpec> features;
    for (int i = 0; i < n; ++i) {
        // Squares are 5 units wide on a 10-unit pitch, 40 to a row, so none touch: square 41 has
        // its corner at (1010, 2010).
        const double x = 1000 + 10 * (i % 40), y = 2000 + 10 * (i / 40);
        char wkt[200];
        std::snprintf(wkt, sizeof wkt, "POLYGON ((%g %g,%g %g,%g %g,%g %g))", x, y, x + 5, y, x + 5,
                      y + 5, x, y);
        features.push_back({wkt, {std::to_string(i)}});
    }
    return features;
}

// A table of 40 squares written by GDAL, whose object file the cases damage.
struct BaseTable {
    TempDir dir;
    std::string stem;
    BaseTable()
    {
        stem = dir.file("base");
        EXPECT_TRUE(
            WriteSource("MapInfo File", stem + ".tab", "EPSG:3301", {{"N", 0, 9}}, Squares(40)));
    }
    Bytes Map() const { return ReadBytes(stem + ".map"); }
    // A copy of the table in the folder with the object file replaced.
    std::string Copy(const TempDir& to, const Bytes& map) const
    {
        for (const char* ext : {".tab", ".dat", ".id"})
            WriteBytes(to.file("t") + ext, ReadBytes(stem + ext));
        WriteBytes(to.file("t.map"), map);
        return to.file("t.tab");
    }
};

// Exercises an unfiltered pass, a pass limited to a rectangle over the first squares of the grid,
// and the feature count; the result adds that count to the number of records read.
int ReadEverything(VectorSource* d)
{
    int n = 0;
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1)
            d->SetSpatialFilterRect(1000, 2000, 1030, 2030);
        // The ++n in the step counts each record only after it has been freed, and reading stops
        // at the first null record.
        for (CFeature* f = d->GetFirstFeature(1); f; f = d->GetNextFeature(1), ++n)
            d->FreeFeature(f);
    }
    return n + d->GetFeatureCount();
}

enum class Outcome { Finished, Crashed, Hung };

const char* Name(Outcome o)
{
    return o == Outcome::Finished ? "finished" : o == Outcome::Crashed ? "crashed" : "hung";
}

// Opens the table through the driver (for reading, then for writing) and reads it whole, in a
// child process; what became of the child within the time limit.
Outcome ReadInChild(const std::string& tab)
{
    Library();  // bound before the fork, as the program has it
    const pid_t pid = fork();
    if (pid == 0) {
        // Each open uses a new driver, first with update 0 and then with 1, and a table the driver
        // refuses is not read.
        for (int update = 0; update < 2; ++update) {
            Driver d;
            if (d->OpenEx(tab.c_str(), update))
                ReadEverything(d.get());
        }
        // _exit ends the child without running exit handlers or static destructors, so objects and
        // buffers copied from the parent are not torn down or flushed a second time.
        _exit(0);
    }
    // Polls every 5 ms for up to 60 seconds; on timeout the child is killed and reaped with a
    // blocking wait before Hung is reported.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return Outcome::Hung;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A signal, such as a segmentation fault or an abort, or any nonzero exit status counts as
    // Crashed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Outcome::Finished : Outcome::Crashed;
}

// The patch form of the fuzz seeds: a 16-bit offset (modulo the size), a count, the bytes.
Bytes Patched(Bytes bytes, const Bytes& patches)
{
    // Each patch is a little-endian offset taken modulo the size, a count taken modulo 16, then up
    // to that many bytes: 10 00 03 AA BB CC writes AA, BB and CC at offsets 16 to 18. Bytes that
    // would land past the end are consumed but not written, and fewer than three trailing bytes
    // are ignored.
    size_t i = 0;
    while (i + 3 <= patches.size()) {
        size_t at = (patches[i] | (patches[i + 1] << 8)) % bytes.size();
        const size_t n = patches[i + 2] % 16;
        i += 3;
        for (size_t k = 0; k < n && i < patches.size(); ++k, ++i, ++at)
            if (at < bytes.size())
                bytes[at] = patches[i];
    }
    return bytes;
}

// One named fault: apply edits a copy of the sound object file in place, and what names the case
// in the trace.
struct Damage {
    const char* what;
    std::function<void(Bytes&)> apply;
};

// Each a fault that GDAL's reader does not survive: circles, counts past their blocks,
// lengths of zero, pointers to nowhere.
std::vector<Damage> TargetedDamage()
{
    // Reads the 32-bit value at 0x130 as a byte offset; the index cases write relative to it,
    // reading it from the same bytes they damage.
    auto root = [](const Bytes& b) { return static_cast<size_t>(Int32At(b, 0x130)); };
    return {
        {"index entries far past their block", [=](Bytes& b) { PutInt16(b, root(b) + 2, 0x7f04); }},
        {"index entry pointing to its own block",
         [=](Bytes& b) { PutInt32(b, root(b) + 4 + 16, static_cast<int32_t>(root(b))); }},
        {"index entry pointing into the header",
         [=](Bytes& b) { PutInt32(b, root(b) + 4 + 16, 256); }},
        {"index entry pointing past the end",
         [=](Bytes& b) { PutInt32(b, root(b) + 4 + 16, static_cast<int32_t>(b.size()) + 512); }},
        {"index entry pointing to a coordinate block",
         [=](Bytes& b) {
             PutInt32(b, root(b) + 4 + 16, static_cast<int32_t>(FirstBlockOf(b, 3)));
         }},
        {"first index block in the middle of a block",
         [=](Bytes& b) { PutInt32(b, 0x130, static_cast<int32_t>(root(b)) + 20); }},
        {"objects of length zero", [=](Bytes& b) { b[b[FirstBlockOf(b, 2) + 20]] = 0x80; }},
        {"object block using more bytes than it has",
         [=](Bytes& b) { PutInt16(b, FirstBlockOf(b, 2) + 2, 0x7fff); }},
        {"coordinate block chained to itself",
         [=](Bytes& b) {
             // A block's own offset stored at its byte 4 makes a chain that never ends unless
             // visited blocks are tracked; the tool block case below does the same for type 5.
             PutInt32(b, FirstBlockOf(b, 3) + 4, static_cast<int32_t>(FirstBlockOf(b, 3)));
         }},
        {"coordinate block using more bytes than it has",
         [=](Bytes& b) { PutInt16(b, FirstBlockOf(b, 3) + 2, 0x7fff); }},
        {"tool block chained to itself",
         [=](Bytes& b) {
             PutInt32(b, FirstBlockOf(b, 5) + 4, static_cast<int32_t>(FirstBlockOf(b, 5)));
         }},
        {"garbage chain running in a circle",
         [=](Bytes& b) {
             // Appends a zeroed 512-byte block with type byte 4 and its own offset at byte 2, and
             // points 0x134 at it, so that chain returns to the same block on every step.
             const size_t at = b.size();
             b.resize(at + 512, 0);
             b[at] = 4;
             PutInt32(b, at + 2, static_cast<int32_t>(at));
             PutInt32(b, 0x134, static_cast<int32_t>(at));
         }},
        {"block size 0", [](Bytes& b) { PutInt16(b, 0x106, 0); }},
        {"block size 1000", [](Bytes& b) { PutInt16(b, 0x106, 1000); }},
        {"block size -512", [](Bytes& b) { PutInt16(b, 0x106, -512); }},
        {"file cut inside the header", [](Bytes& b) { b.resize(700); }},
    };
}

}  // namespace

TEST(MapFile, TablesGdalWritesAreSoundAndReadWhole)
{
    struct Case {
        const char* name;
        const char* geometryOrWkt;  // "squares" or one WKT repeated
        int count;
        std::vector<std::string> datasetOptions;
    };
    std::string longLine = "LINESTRING (";
    for (int i = 0; i < 40000; ++i)
        longLine +=
            (i ? "," : "") + std::to_string(1000 + i * 0.01) + " " + std::to_string(2000 + (i % 7));
    longLine += ")";
    const std::vector<Case> cases = {
        {"squares", "squares", 40, {}},
        {"squares in a deep index", "squares", 3000, {}},
        {"squares in 16 KiB blocks", "squares", 3000, {"BLOCKSIZE=16384"}},
        {"points", "POINT (1001 2001)", 500, {}},
        {"polygons with holes",
         "MULTIPOLYGON (((1000 2000,1100 2000,1100 2100,1000 2000),(1010 2005,1050 2005,1050 2040,"
         "1010 2005)),((1200 2000,1300 2000,1300 2100,1200 2000)))",
         50,
         {}},
        {"a line of 40000 vertices", longLine.c_str(), 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string tab = dir.file("good.tab");
        std::vector<FeatureSpec> features;
        if (std::string(c.geometryOrWkt) == "squares")
            features = Squares(c.count);
        else
            features.assign(c.count, FeatureSpec{c.geometryOrWkt, {"1"}});
        ASSERT_TRUE(WriteSource("MapInfo File", tab, "EPSG:3301", {{"N", 0, 9}}, features, {},
                                c.datasetOptions));
        std::string why;
        EXPECT_TRUE(ormidal::MapFileSound(ormidal::MapFileBeside(tab), &why)) << why;
        Driver d;
        // The table must open for reading and give back every feature, then reopen with update 1
        // and report the same count.
        ASSERT_NE(d->OpenEx(tab.c_str(), 0), 0);
        EXPECT_EQ(ReadAll(d.get()).size(), static_cast<size_t>(c.count));
        ASSERT_NE(d->OpenEx(tab.c_str(), 1), 0);
        EXPECT_EQ(d->GetFeatureCount(), c.count);
    }
}

TEST(MapFile, TheObjectFileIsFoundBesideTheTableInAnyLetterCase)
{
    TempDir dir;
    // A one-byte object file named in upper case: MapFileBeside finds it from a lower-case .tab
    // name and gives an empty string when no object file exists, and MapFileRefused refuses only
    // the file that is present and unsound.
    WriteBytes(dir.file("UPPER.MAP"), {1});
    EXPECT_EQ(ormidal::MapFileBeside(dir.file("UPPER.tab")), dir.file("UPPER.MAP"));
    EXPECT_EQ(ormidal::MapFileBeside(dir.file("none.tab")), "");
    EXPECT_FALSE(ormidal::MapFileRefused(dir.file("none.tab")));  // GDAL decides
    EXPECT_TRUE(ormidal::MapFileRefused(dir.file("UPPER.tab")));
}

TEST(MapFile, DamagedObjectFilesAreRefusedAndNeverHangOrCrash)
{
    const BaseTable base;
    const Bytes sound = base.Map();
    // The file must reach past 4096 bytes so that several 512-byte blocks lie beyond offset 1024
    // for the damage to aim at.
    ASSERT_GT(sound.size(), 4096u);
    ASSERT_TRUE(ormidal::MapFileSound(base.stem + ".map"));
    for (const Damage& damage : TargetedDamage()) {
        SCOPED_TRACE(damage.what);
        Bytes map = sound;
        damage.apply(map);
        TempDir dir;
        const std::string tab = base.Copy(dir, map);
        std::string why;
        EXPECT_FALSE(ormidal::MapFileSound(dir.file("t.map"), &why));
        Driver d;
        // Each fault must be reported unsound and refused by the open in this process, and the
        // child, which tries both modes, must still exit with 0.
        EXPECT_EQ(d->OpenEx(tab.c_str(), 0), 0);
        EXPECT_EQ(ReadInChild(tab), Outcome::Finished);
    }
}

// The fuzz seeds that GDAL's reader did not survive, and damage at random places: every
// table is either refused or read to its end.
TEST(MapFile, SeedsAndRandomDamageNeverHangOrCrash)
{
    const BaseTable base;
    const Bytes sound = base.Map();
    std::vector<std::pair<std::string, Bytes>> inputs;
    for (const char* seed : {"map.seed", "map2051.seed"}) {
        const Bytes s = ReadBytes(std::string(ORMIDAL_TEST_DATA) + "/fuzz/" + seed);
        ASSERT_GT(s.size(), 1u) << seed;
        // The first byte of each seed is skipped; the rest is read as patches applied to the sound
        // file.
        inputs.emplace_back(seed, Patched(sound, Bytes(s.begin() + 1, s.end())));
    }
    std::mt19937 rng(3301);
    for (int i = 0; i < 60; ++i) {
        Bytes map = sound;
        // The bound rng() % 4 is drawn again at every check, so the number of edits is not settled
        // before the loop starts.
        for (int edit = 0; edit < 1 + static_cast<int>(rng() % 4); ++edit) {
            // Offsets are even and below size - 4, so a 16- or 32-bit write always fits; 32-bit
            // values are random or a multiple of 512 below 32768, 16-bit ones random or 0 to 7.
            const size_t at = (rng() % (map.size() - 4)) & ~size_t(1);
            switch (rng() % 3) {
            case 0:
                map[at] = static_cast<uint8_t>(rng());
                break;
            case 1:
                PutInt16(map, at, static_cast<int16_t>(rng() % 2 ? rng() : rng() % 8));
                break;
            default:
                PutInt32(map, at, static_cast<int32_t>(rng() % 2 ? rng() : (rng() % 64) * 512));
                break;
            }
        }
        inputs.emplace_back("random " + std::to_string(i), map);
    }
    int refused = 0;
    for (const auto& [name, map] : inputs) {
        SCOPED_TRACE(name);
        TempDir dir;
        const std::string tab = base.Copy(dir, map);
        // Soundness is only counted here: a file the check passes must still be read to its end by
        // the child.
        refused += ormidal::MapFileSound(dir.file("t.map")) ? 0 : 1;
        const Outcome outcome = ReadInChild(tab);
        EXPECT_EQ(outcome, Outcome::Finished) << Name(outcome);
    }
    // At least one of the 62 inputs must be refused, so some damage reached the check.
    EXPECT_GT(refused, 0);
}
