// Damaged and unexpected input: truncated and mismatched shapefiles, garbage files, index
// files in other byte orders or damaged. A logged failure or the rest of the data, never a
// crash.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "QixIndex.h"
#include "TestSupport.h"

using namespace testsupport;

namespace {

// Builds a shapefile of n polygons on a grid of 20 per row, 10 units apart: shape i starts at x =
// 1000 + 10*(i%20), y = 2000 + 10*(i/20), so i = 23 sits at (1030, 2010). Each ring has three
// distinct corners 5 units apart and closes on its first point. A failed write is recorded as a
// test failure and the path is still returned.
std::string makeSquares(const TempDir& dir, const std::string& file, int n, int fields = 1)
{
    std::vector<FeatureSpec> features;
    for (int i = 0; i < n; ++i) {
        double x = 1000 + 10 * (i % 20), y = 2000 + 10 * (i / 20);
        char wkt[200];
        std::snprintf(wkt, sizeof wkt, "POLYGON ((%g %g,%g %g,%g %g,%g %g))", x, y, x + 5, y, x + 5,
                      y + 5, x, y);
        FeatureSpec f{wkt, {}};
        // Every field of shape i holds i as text, so rows can be matched to shapes by value.
        for (int k = 0; k < fields; ++k)
            f.values.push_back(std::to_string(i));
        features.push_back(f);
    }
    std::vector<FieldSpec> specs;
    for (int k = 0; k < fields; ++k)
        specs.push_back({"F" + std::to_string(k), 0, 9});
    std::string path = dir.file(file);
    EXPECT_TRUE(WriteSource("ESRI Shapefile", path, "EPSG:3301", specs, features));
    return path;
}

std::vector<char> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // An unreadable file gives an empty vector.
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::string& path, const std::vector<char>& bytes)
{
    // trunc makes a shorter byte vector leave no old tail behind, which the truncation and
    // cut-short cases rely on.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Reads every record the driver gives; the number of records with vertices. The driver must
// not crash.
int drain(VectorSource* d)
{
    int n = 0;
    // The flag 1 asks for attributes too; each feature goes back through FreeFeature before the
    // next is fetched.
    for (CFeature* f = d->GetFirstFeature(1); f; f = d->GetNextFeature(1)) {
        if (f->pointCount > 0)
            ++n;
        d->FreeFeature(f);
    }
    return n;
}

// Writes a tree the way old writers did: optionally without the header, in either byte order.
void putInt(std::vector<char>& out, int32_t v, bool bigEndian)
{
    unsigned char b[4];
    // Copies the int in host order; reversing all four bytes on a little-endian host yields
    // big-endian.
    std::memcpy(b, &v, 4);
    if (bigEndian)
        std::swap(b[0], b[3]), std::swap(b[1], b[2]);
    out.insert(out.end(), b, b + 4);
}

void putDouble(std::vector<char>& out, double v, bool bigEndian)
{
    unsigned char b[8];
    std::memcpy(b, &v, 8);
    // The same reversal over eight bytes, pairing byte i with byte 7 - i.
    if (bigEndian)
        for (int i = 0; i < 4; ++i)
            std::swap(b[i], b[7 - i]);
    out.insert(out.end(), b, b + 8);
}

int32_t nodeBytes(const SHPTreeNode* n)
{
    // On-disk size of a node and everything below it: 44 fixed bytes (offset 4, box of four
    // doubles 32, id count 4, subnode count 4) plus 4 per id. A leaf with 3 ids takes 56 bytes; a
    // node with 2 ids and that leaf below takes 52 + 56 = 108.
    int32_t size = 44 + 4 * n->nShapeCount;
    for (int i = 0; i < n->nSubNodes; ++i)
        size += nodeBytes(n->apsSubNode[i]);
    return size;
}

void putNode(std::vector<char>& out, const SHPTreeNode* n, bool bigEndian)
{
    // The first word is the byte length of the subtree below this node only, i.e. how far a reader
    // skips to pass its children; for the 108-byte node above it is 56.
    putInt(out, nodeBytes(n) - (44 + 4 * n->nShapeCount), bigEndian);
    putDouble(out, n->adfBoundsMin[0], bigEndian);
    putDouble(out, n->adfBoundsMin[1], bigEndian);
    putDouble(out, n->adfBoundsMax[0], bigEndian);
    putDouble(out, n->adfBoundsMax[1], bigEndian);
    putInt(out, n->nShapeCount, bigEndian);
    for (int i = 0; i < n->nShapeCount; ++i)
        putInt(out, n->panShapeIds[i], bigEndian);
    // Subnodes follow depth-first right after their count, in the same order nodeBytes summed
    // them.
    putInt(out, n->nSubNodes, bigEndian);
    for (int i = 0; i < n->nSubNodes; ++i)
        putNode(out, n->apsSubNode[i], bigEndian);
}

std::vector<char> serialise(const SHPTree* t, bool header, bool bigEndian)
{
    std::vector<char> out;
    if (header) {
        // The eight-byte header is the three letters, a byte-order flag (2 big-endian, 1
        // little-endian), then 1 and three zeros. With it the root starts at byte 16, without it
        // at byte 8.
        const char h[8] = {'S', 'Q', 'T', static_cast<char>(bigEndian ? 2 : 1), 1, 0, 0, 0};
        out.assign(h, h + 8);
    }
    putInt(out, t->nTotalCount, bigEndian);
    putInt(out, t->nMaxDepth, bigEndian);
    putNode(out, t->psRoot, bigEndian);
    return out;
}

void collectIds(const SHPTreeNode* n, std::vector<int>& ids)
{
    // Root ids first, then depth-first; duplicates are kept, so a sorted comparison also catches
    // an id that appears twice.
    for (int i = 0; i < n->nShapeCount; ++i)
        ids.push_back(n->panShapeIds[i]);
    for (int i = 0; i < n->nSubNodes; ++i)
        collectIds(n->apsSubNode[i], ids);
}

}  // namespace

// Half the file plus 7 bytes ends inside a record rather than on a record boundary, so the driver
// has to stop partway through a shape.
TEST(BadInput, TruncatedShpFile)
{
    TempDir dir;
    std::string path = makeSquares(dir, "cut.shp", 50);
    auto bytes = readBytes(path);
    bytes.resize(bytes.size() / 2 + 7);  // cut in the middle of a record
    writeBytes(path, bytes);
    const std::string marker = "reading object";
    // Only log text written after this point counts, so messages from earlier tests cannot satisfy
    // the check.
    const size_t logBefore = ReadLibraryLog().size();
    Driver d;
    ASSERT_NE(d->Open(path.c_str()), 0);
    int n = drain(d.get());
    EXPECT_LT(n, 50) << "the shapes after the cut are lost";
    EXPECT_GT(n, 20) << "the shapes before the cut still come";
    EXPECT_NE(ReadLibraryLog().substr(logBefore).find(marker), std::string::npos)
        << "GDAL's complaint is in the log";
}

TEST(BadInput, DbfOfAnotherShapefile)
{
    TempDir dir;
    std::string many = makeSquares(dir, "many.shp", 30, 1);
    std::string few = makeSquares(dir, "few.shp", 3, 4);
    // The 3-row, 4-field attribute table replaces the table of the 30-shape file, so shapes 3 to
    // 29 have no attribute row and the field count comes from the other file.
    std::filesystem::copy_file(dir.file("few.dbf"), dir.file("many.dbf"),
                               std::filesystem::copy_options::overwrite_existing);
    Driver d;
    // Opening may refuse the mismatched pair; only when it opens are records read and the field
    // count checked.
    if (d->Open(many.c_str())) {
        drain(d.get());
        EXPECT_EQ(d->GetFieldCount(), 4);
        // Shape 20 has a geometry but no attribute row; a null result is as acceptable as a
        // feature, only a crash is not.
        CFeature* f = d->GetFeature(20, 1);
        if (f)
            d->FreeFeature(f);
    }
    // The other way round: more attribute rows than shapes.
    std::filesystem::copy_file(dir.file("many.dbf"), dir.file("few2.dbf"));
    Driver e;
    if (e->Open(few.c_str()))
        drain(e.get());
}

TEST(BadInput, GarbageAndEmptyFiles)
{
    TempDir dir;
    std::vector<char> junk(3000);
    // Filler bytes from a fixed formula, the same on every run, so a failure reproduces.
    for (size_t i = 0; i < junk.size(); ++i)
        junk[i] = static_cast<char>((i * 7919) & 0xff);
    struct Case {
        const char* file;
        std::vector<char> bytes;
    } cases[] = {
        {"junk.shp", junk}, {"junk.tab", junk}, {"junk.mif", junk}, {"junk.dgn", junk},
        {"empty.shp", {}},  {"empty.tab", {}},  {"empty.dgn", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string path = dir.file(c.file);
        writeBytes(path, c.bytes);
        Driver d;
        // A file the driver refuses must still answer a first-feature request, with null.
        if (d->Open(path.c_str()))
            drain(d.get());
        else
            EXPECT_EQ(d->GetFirstFeature(1), nullptr);
    }
}

// The spatial index in the forms that older writers left: big-endian, and without the header.
// Each is read; after one append it is written back little-endian with the header.
TEST(SpatialIndexFile, OtherByteOrderAndNoHeader)
{
    TempDir dir;
    const std::string gridPath = makeSquares(dir, "grid.shp", 200);
    ASSERT_TRUE(CreateSpatialIndex(gridPath));
    // The tree GDAL built for 200 shapes is read once and serialised again for every form below.
    SHPTree* original = ormidal::ReadQixFile(dir.file("grid.qix").c_str());
    ASSERT_NE(original, nullptr);
    std::vector<int> ids;
    collectIds(original->psRoot, ids);
    // Sorted so the comparison ignores the order in which the tree holds ids.
    std::sort(ids.begin(), ids.end());
    ASSERT_EQ(ids.size(), 200u);
    EXPECT_EQ(original->nTotalCount, 200);

    struct Form {
        bool header, bigEndian;
    } forms[] = {{true, true}, {false, true}, {false, false}, {true, false}};
    int n = 0;
    for (const auto& form : forms) {
        // The trace reads, for example, "01" for no header, big-endian.
        SCOPED_TRACE(std::to_string(form.header) + std::to_string(form.bigEndian));
        // Each form beside a shapefile of its own with the same 200 shapes.
        const std::string name = "form" + std::to_string(n++);
        // Each form gets a fresh shapefile, so the append made in one pass does not change the
        // shapes under the next form's index.
        const std::string path = makeSquares(dir, name + ".shp", 200);
        const std::string qix = dir.file(name + ".qix");
        writeBytes(qix, serialise(original, form.header, form.bigEndian));
        SHPTree* t = ormidal::ReadQixFile(qix.c_str());
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->nTotalCount, 200);
        EXPECT_EQ(t->nMaxDepth, original->nMaxDepth);
        std::vector<int> got;
        collectIds(t->psRoot, got);
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, ids);
        // The root box must come through the byte-order conversion exactly, not only the ids.
        EXPECT_EQ(t->psRoot->adfBoundsMax[0], original->psRoot->adfBoundsMax[0]);
        ormidal::DestroyTree(t);

        // One append through the driver: header, byte order 1, one more entry.
        {
            Driver d;
            // Opened with the write flag 1, so AddFeature also updates the index beside the
            // shapefile.
            ASSERT_NE(d->OpenEx(path.c_str(), 1), 0);
            CFeature* rec = MakeTestRecord(
                FT_POLYGON, {{5000, 5000}, {5001, 5000}, {5001, 5001}, {5000, 5000}}, {4});
            ASSERT_TRUE(d->AddFeature(rec, nullptr, nullptr));
            // The new record takes the next id after 0..199.
            EXPECT_EQ(rec->id, 200);
            FreeTestRecord(rec);
        }
        auto bytes = readBytes(qix);
        ASSERT_GE(bytes.size(), 16u);
        EXPECT_EQ(std::string(bytes.data(), 3), "SQT");
        // Byte 3 is the byte-order flag: 1 means even the big-endian and headerless forms were
        // rewritten little-endian with header.
        EXPECT_EQ(bytes[3], 1);
        int32_t total = 0;
        // The total sits at byte 8 after the header and is copied in host order, which matches the
        // little-endian file on a little-endian host.
        std::memcpy(&total, bytes.data() + 8, 4);
        EXPECT_EQ(total, 201);
        SHPTree* after = ormidal::ReadQixFile(qix.c_str());
        ASSERT_NE(after, nullptr);
        // The grid's largest x is 1000 + 10*19 + 5 = 1195, so a root maximum x of 5001 can only
        // come from the appended shape.
        EXPECT_EQ(after->psRoot->adfBoundsMax[0], 5001) << "the root box widened";
        ormidal::DestroyTree(after);
    }
    ormidal::DestroyTree(original);
}

TEST(SpatialIndexFile, DamagedIndexIsRefusedAndDropped)
{
    TempDir dir;
    std::string path = makeSquares(dir, "grid.shp", 50);
    ASSERT_TRUE(CreateSpatialIndex(path));
    auto good = readBytes(dir.file("grid.qix"));
    ASSERT_GT(good.size(), 60u);

    std::vector<char> tooManySubnodes = good;
    // The root's subnode count (after its offset, box, id count and ids) set to 9.
    int32_t rootCount = 0;
    std::memcpy(&rootCount, good.data() + 16 + 36, 4);
    int32_t nine = 9;
    std::memcpy(tooManySubnodes.data() + 16 + 40 + 4 * rootCount, &nine, 4);
    std::vector<char> hugeCount = good;
    // A root id count far larger than the file could hold.
    int32_t huge = 0x3fffffff;
    std::memcpy(hugeCount.data() + 16 + 36, &huge, 4);

    struct Case {
        const char* what;
        std::vector<char> bytes;
    } cases[] = {
        {"cut short", std::vector<char>(good.begin(), good.begin() + good.size() / 2)},
        {"header only", std::vector<char>(good.begin(), good.begin() + 16)},
        {"empty", {}},
        {"nine subnodes", tooManySubnodes},
        {"huge count", hugeCount},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh 50-shape file per case, so each damaged index sits beside an untouched layer.
        std::string shp = makeSquares(dir, "g" + std::to_string(i++) + ".shp", 50);
        // The index shares the shapefile's name, with .qix in place of its four-character
        // extension.
        std::string qix = shp.substr(0, shp.size() - 4) + ".qix";
        writeBytes(qix, c.bytes);
        EXPECT_EQ(ormidal::ReadQixFile(qix.c_str()), nullptr);
        // Writing through the driver still works; the damaged index is not written back.
        Driver d;
        ASSERT_NE(d->OpenEx(shp.c_str(), 1), 0);
        CFeature* rec = MakeTestRecord(
            FT_POLYGON, {{9000, 9000}, {9001, 9000}, {9001, 9001}, {9000, 9000}}, {4});
        EXPECT_TRUE(d->AddFeature(rec, nullptr, nullptr));
        FreeTestRecord(rec);
        // Closed before GDAL reads the same files, so what was written is on disk first.
        d->Close();
        // Only the appended shape lies in this rectangle; every grid shape has x at most 1195.
        double rect[] = {8999, 8999, 9002, 9002};
        EXPECT_EQ(ReadFids(shp, rect).size(), 1u) << "GDAL reads without a damaged index";
    }
    // A file that does not exist and a null path are both refused.
    EXPECT_EQ(ormidal::ReadQixFile(dir.file("missing.qix").c_str()), nullptr);
    EXPECT_EQ(ormidal::ReadQixFile(nullptr), nullptr);
}

// The check made when a layer opens reads no tree but must refuse exactly what reading the
// tree refuses: every byte of a sound index changed in turn, and the index cut at every length.
TEST(SpatialIndexFile, CheckWithoutTreeRefusesWhatReadingRefuses)
{
    TempDir dir;
    std::string path = makeSquares(dir, "grid.shp", 30);
    ASSERT_TRUE(CreateSpatialIndex(path));
    const std::string qix = dir.file("grid.qix");
    const std::vector<char> good = readBytes(qix);
    // The layer has 30 shapes with ids 0..29, so a limit of 29 rejects the file while -1 lets the
    // same file pass.
    ASSERT_TRUE(ormidal::QixFileSound(qix.c_str(), 30));
    EXPECT_FALSE(ormidal::QixFileSound(qix.c_str(), 29)) << "an id past the shapes";
    EXPECT_TRUE(ormidal::QixFileSound(qix.c_str(), -1));
    EXPECT_FALSE(ormidal::QixFileSound(dir.file("missing.qix").c_str(), 30));
    int refused = 0;
    auto agree = [&](const std::vector<char>& bytes, const std::string& what) {
        writeBytes(qix, bytes);
        // The reader and the check get the same limit of 30, so the two must agree on every input.
        SHPTree* tree = ormidal::ReadQixFile(qix.c_str(), 30);
        EXPECT_EQ(ormidal::QixFileSound(qix.c_str(), 30), tree != nullptr) << what;
        // Counts the inputs the reader turned down, across both loops.
        refused += tree == nullptr;
        ormidal::DestroyTree(tree);
    };
    for (size_t at = 0; at < good.size(); ++at) {
        std::vector<char> changed = good;
        // XOR with a nonzero constant always changes the byte.
        changed[at] = static_cast<char>(changed[at] ^ 0x5a);
        agree(changed, "byte " + std::to_string(at) + " changed");
    }
    // Every length from 0 to the full size, plus one past it, where a zero byte is appended to try
    // a trailing extra byte; good.size() + 2 inputs in all.
    for (size_t size = 0; size <= good.size() + 1; ++size) {
        std::vector<char> cut(good.begin(), good.begin() + std::min(size, good.size()));
        if (size > good.size())
            cut.push_back(0);
        agree(cut, std::to_string(size) + " bytes");
    }
    EXPECT_GT(refused, static_cast<int>(good.size())) << "the changes are seen at all";
}

// An index whose counts, offsets or ids do not fit the file and the layer is refused: GDAL's
// reader crashed on one (four bytes changed, as a fuzz run found them) and lost features on
// others when a view was set, and a huge header count overflowed in the upkeep. The layer is
// read without it, with the same features as without any index, and the next write puts a
// rebuilt index in its place.
TEST(SpatialIndexFile, IndexThatDoesNotFitTheLayerIsRefusedAndRebuilt)
{
    TempDir dir;
    std::vector<FeatureSpec> features;
    for (int i = 0; i < 40; ++i) {
        // Here each row holds 8 shapes: shape i starts at x = 1000 + 10*(i%8), y = 2000 +
        // 10*(i/8), so shape 9 starts at (1010, 2010).
        const double x = 1000 + 10 * (i % 8), y = 2000 + 10 * (i / 8);
        char wkt[200];
        std::snprintf(wkt, sizeof wkt, "POLYGON ((%g %g,%g %g,%g %g,%g %g))", x, y, x + 5, y, x + 5,
                      y + 5, x, y);
        features.push_back({wkt, {std::to_string(i)}});
    }
    const std::string path = dir.file("grid.shp");
    ASSERT_TRUE(WriteSource("ESRI Shapefile", path, "EPSG:3301", {{"N", 0, 9}}, features));
    ASSERT_TRUE(CreateSpatialIndex(path));
    const std::string qix = dir.file("grid.qix");
    const std::vector<char> good = readBytes(qix);
    // The limit of 40 matches the layer's shape count.
    SHPTree* original = ormidal::ReadQixFile(qix.c_str(), 40);
    ASSERT_NE(original, nullptr);
    // The helper reproduces GDAL's file byte for byte, so the offsets patched below (total count
    // at 8, root offset at 16, root box at 20) are those of the real file.
    ASSERT_EQ(serialise(original, true, false), good);
    const double rect[] = {1000, 2000, 1012, 2012};  // squares 0, 1, 8 and 9
    const std::vector<int> expected = {0, 1, 8, 9};

    // A copy of the sound file with bytes overwritten from position at; bytes that would run past
    // the end are dropped, so the size never changes.
    auto patched = [&](size_t at, std::vector<char> bytes) {
        std::vector<char> b = good;
        for (size_t k = 0; k < bytes.size() && at + k < b.size(); ++k)
            b[at + k] = bytes[k];
        return b;
    };
    // The int in host byte order, ready to patch into the little-endian file.
    auto word = [](int32_t v) {
        std::vector<char> b(4);
        std::memcpy(b.data(), &v, 4);
        return b;
    };
    int32_t offset = 0;
    // The root's subtree length, the value the off-by-one case increments.
    std::memcpy(&offset, good.data() + 16, 4);
    const double nan = std::nan("");
    std::vector<char> nanBytes(8);
    std::memcpy(nanBytes.data(), &nan, 8);
    std::vector<char> trailing = good;
    trailing.push_back(0);
    // Every id of the tree moved past the shapes, or below 0.
    std::vector<char> pastCount = good, negative = good;
    {
        SHPTree* moved = ormidal::ReadQixFile(qix.c_str(), 40);
        std::function<void(SHPTreeNode*, int)> shift = [&](SHPTreeNode* n, int by) {
            for (int i = 0; i < n->nShapeCount; ++i)
                n->panShapeIds[i] += by;
            for (int i = 0; i < n->nSubNodes; ++i)
                shift(n->apsSubNode[i], by);
        };
        // Adding 40 moves ids 0..39 to 40..79, all past the 40 shapes; subtracting 1040 then takes
        // them to -1000..-961.
        shift(moved->psRoot, 40);
        pastCount = serialise(moved, true, false);
        shift(moved->psRoot, -40 - 1000);
        negative = serialise(moved, true, false);
        ormidal::DestroyTree(moved);
    }
    ormidal::DestroyTree(original);
    // Seven unsound forms. The fuzz bytes go to a position wrapped into the file's length by the
    // modulo. The NaN case overwrites the root's minimum x at byte 20 with a value that compares
    // false against every number.
    struct Case {
        const char* what;
        std::vector<char> bytes;
    } cases[] = {
        {"four bytes of the fuzz run",
         patched(0x5510 % good.size(), {'\xff', '\xff', '\x04', '\xff'})},
        {"huge total count", patched(8, word(INT32_MAX))},
        {"offset off by one", patched(16, word(offset + 1))},
        {"bytes after the tree", trailing},
        {"box of no number", patched(20, nanBytes)},
        {"ids past the shapes", pastCount},
        {"negative ids", negative},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(qix, c.bytes);
        EXPECT_EQ(ormidal::ReadQixFile(qix.c_str(), 40), nullptr);
        // Besides the reader, the driver's check of the index beside the layer must also turn it
        // down.
        EXPECT_TRUE(ormidal::IndexFileRefused(path));
        {
            Driver d;
            ASSERT_NE(d->Open(path.c_str()), 0);
            // The rectangle covers squares 0, 1, 8 and 9; read past a refused index, the filter
            // must return those same four.
            ASSERT_EQ(d->SetSpatialFilterRect(rect[0], rect[1], rect[2], rect[3]), 1);
            EXPECT_EQ(d->GetFeatureCount(), 4);
            std::vector<int> got;
            for (const RecordInfo& r : ReadAll(d.get()))
                got.push_back(r.id);
            std::sort(got.begin(), got.end());
            EXPECT_EQ(got, expected);
            // After this call, all 40 features are expected to count again.
            ASSERT_EQ(d->SetSpatialFilterRect(0, 0, 0, 0), 1);
            EXPECT_EQ(d->GetFeatureCount(), 40);
        }
        // The next write replaces it with a sound index of every shape.
        {
            Driver d;
            ASSERT_NE(d->OpenEx(path.c_str(), 1), 0);
            CFeature* rec = MakeTestRecord(
                FT_POLYGON, {{1001, 2001}, {1002, 2001}, {1002, 2002}, {1001, 2001}}, {4});
            // Shape 7 moves to a small triangle inside the rectangle; this write, with flag 1,
            // replaces the refused index.
            rec->id = 7;
            EXPECT_TRUE(d->UpdateFeature(rec, nullptr, nullptr, 1));
            FreeTestRecord(rec);
        }
        SHPTree* rebuilt = ormidal::ReadQixFile(qix.c_str(), 40);
        ASSERT_NE(rebuilt, nullptr);
        // The rebuilt tree counts all 40 shapes, not whatever the damaged file claimed.
        EXPECT_EQ(rebuilt->nTotalCount, 40);
        ormidal::DestroyTree(rebuilt);
        EXPECT_FALSE(ormidal::IndexFileRefused(path));
        std::vector<long long> after = ReadFids(path, rect);
        std::sort(after.begin(), after.end());
        // Shape 7 now lies inside the rectangle, so GDAL's read through the new index gives 0, 1,
        // 7, 8 and 9.
        EXPECT_EQ(after, (std::vector<long long>{0, 1, 7, 8, 9}));
        // Square 7 back where it was, for the next case.
        Driver d;
        ASSERT_NE(d->OpenEx(path.c_str(), 1), 0);
        // (1070, 2000) is shape 7's first corner under the 8-per-row layout, so the next case
        // starts from the same shapes.
        CFeature* back = MakeTestRecord(
            FT_POLYGON, {{1070, 2000}, {1075, 2000}, {1075, 2005}, {1070, 2000}}, {4});
        back->id = 7;
        EXPECT_TRUE(d->UpdateFeature(back, nullptr, nullptr, 1));
        FreeTestRecord(back);
    }
}
