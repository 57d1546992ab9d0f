// Counting the features of shapefiles: tables whose header does not match what they hold,
// deleted records, and the count kept current through the driver's own writes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>

#include "TestSupport.h"

using namespace testsupport;

namespace {

// Five points with a number each, in the national grid, 100 m apart from x = 500 000.
std::string makePoints(const TempDir& dir, const std::string& driverName = "ESRI Shapefile",
                       const std::string& file = "points.shp")
{
    std::vector<FeatureSpec> features;
    for (int i = 0; i < 5; ++i)
        features.push_back(
            {"POINT (" + std::to_string(500000 + 100 * i) + " 6500000)", {std::to_string(i)}});
    const std::string path = dir.file(file);
    EXPECT_TRUE(WriteSource(driverName, path, "EPSG:3301", {{"N", 0, 9}}, features));
    return path;
}

// Writes bytes into the .dbf beside the shapefile: at `offset` from the start, or into the
// first byte (the deletion mark) of record `record`.
void patchDbf(const std::string& shp, long offset, const void* bytes, size_t n)
{
    const std::string dbf = shp.substr(0, shp.size() - 4) + ".dbf";
    FILE* f = std::fopen(dbf.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fseek(f, offset, SEEK_SET), 0);
    ASSERT_EQ(std::fwrite(bytes, 1, n, f), n);
    std::fclose(f);
}

void markDeleted(const std::string& shp, int record)
{
    const std::string dbf = shp.substr(0, shp.size() - 4) + ".dbf";
    FILE* f = std::fopen(dbf.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    unsigned char header[12] = {};
    ASSERT_EQ(std::fread(header, 1, sizeof header, f), sizeof header);
    std::fclose(f);
    const long headerLength = header[8] | (header[9] << 8);
    const long recordLength = header[10] | (header[11] << 8);
    patchDbf(shp, headerLength + record * recordLength, "*", 1);
}

}  // namespace

// A table whose header claims far more (or fewer) records than the file holds opens and
// counts at once, and the count is what the driver reads from the layer.
TEST(FeatureCount, TableClaimingOtherRecordCounts)
{
    const struct {
        uint32_t claim;
        int count;  // the features that can be read: record 1 is deleted
    } cases[] = {
        {1000, 4},        {0x7fffffffu, 4},
        {0x80000000u, 0},          // read as 31 bits, as GDAL reads it: no record
        {0xffffffffu, 4}, {2, 1},  // fewer than the shapes: records 2 to 4 cannot be read
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.claim);
        TempDir dir;
        const std::string path = makePoints(dir);
        markDeleted(path, 1);
        const unsigned char claim[4] = {
            static_cast<unsigned char>(c.claim), static_cast<unsigned char>(c.claim >> 8),
            static_cast<unsigned char>(c.claim >> 16), static_cast<unsigned char>(c.claim >> 24)};
        patchDbf(path, 4, claim, sizeof claim);

        const auto start = std::chrono::steady_clock::now();
        Driver d;
        ASSERT_TRUE(d->SetMapSRS("EPSG:3301"));
        ASSERT_NE(d->Open(path.c_str()), 0);
        const int count = d->GetFeatureCount();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, 1.0);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(ReadAll(d.get()).size(), static_cast<size_t>(count));
        EXPECT_EQ(d->GetFeatureCount(), count) << "asked again";
    }
}

// Deletions, additions and updates through the driver move the count as they move the
// features that are read, and a reopened layer counts the same.
TEST(FeatureCount, KeptCurrentThroughWrites)
{
    TempDir dir;
    const std::string path = makePoints(dir);
    markDeleted(path, 4);  // a deletion made by another program before this one opened it
    Driver d;
    ASSERT_TRUE(d->SetMapSRS("EPSG:3301"));
    ASSERT_NE(d->OpenEx(path.c_str(), 1), 0);
    auto expectCount = [&](int n) {
        EXPECT_EQ(d->GetFeatureCount(), n);
        EXPECT_EQ(ReadAll(d.get()).size(), static_cast<size_t>(n));
    };
    expectCount(4);

    CFeature* first = d->GetFeature(0, 0);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(d->DeleteFeature(first));
    expectCount(3);
    EXPECT_FALSE(d->DeleteFeature(first)) << "already deleted";
    expectCount(3);

    CFeature* added = MakeTestRecord(FT_POINT, {{501000, 6500000}}, {});
    ASSERT_TRUE(d->AddFeature(added, nullptr, nullptr));
    expectCount(4);
    CFeature* second = d->GetFeature(1, 0);
    ASSERT_NE(second, nullptr);
    second->points[0].x += 10;
    ASSERT_TRUE(d->UpdateFeature(second, nullptr, nullptr, 1));
    expectCount(4);

    // A filter counts through the features; cleared, the kept count is used again.
    ASSERT_TRUE(d->SetAttributeFilter("N >= 2"));
    EXPECT_EQ(d->GetFeatureCount(), 2);
    ASSERT_TRUE(d->SetAttributeFilter(nullptr));
    expectCount(4);

    d->FreeFeature(first);
    d->FreeFeature(second);
    FreeTestRecord(added);
    d->Close();
    Driver r;
    ASSERT_NE(r->Open(path.c_str()), 0);
    EXPECT_EQ(r->GetFeatureCount(), 4);
}

// Every kind of layer the driver writes keeps its count through additions and deletions, and
// a filter (attribute or view) counts what it lets through while it is set and no longer once
// it is cleared; the count always equals what reading hands out.
TEST(FeatureCount, FollowsEditsAndFiltersOnEveryWritableLayer)
{
    const struct {
        const char* driverName;  // "" for the driver's memory layer
        const char* file;
    } cases[] = {{"ESRI Shapefile", "points.shp"}, {"MapInfo File", "points.tab"}, {"", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(*c.file ? c.file : "memory layer");
        TempDir dir;
        Driver d;
        ASSERT_TRUE(d->SetMapSRS("EPSG:3301"));
        if (*c.driverName) {
            ASSERT_NE(d->OpenEx(makePoints(dir, c.driverName, c.file).c_str(), 1), 0);
        } else {
            ASSERT_TRUE(d->CreateMemoryLayer("points"));
            ASSERT_EQ(d->CreateField("N", 0, 9, 0), 1);
        }
        auto expectCount = [&](int n) {
            EXPECT_EQ(d->GetFeatureCount(), n);
            EXPECT_EQ(ReadAll(d.get()).size(), static_cast<size_t>(n));
        };
        const int start = *c.driverName ? 5 : 0;
        expectCount(start);
        std::vector<int> added;
        for (int i = 0; i < 3; ++i) {
            CFeature* p = MakeTestRecord(FT_POINT, {{500050.0 + 100 * i, 6500000}}, {});
            ASSERT_TRUE(d->AddFeature(p, nullptr, nullptr));
            added.push_back(p->id);
            FreeTestRecord(p);
            expectCount(start + i + 1);
        }
        CFeature* gone = d->GetFeature(added[1], 0);
        ASSERT_NE(gone, nullptr);
        ASSERT_TRUE(d->DeleteFeature(gone));
        d->FreeFeature(gone);
        expectCount(start + 2);

        // A view over x 500 000 to 500 160 holds two of the first points (when there are
        // any) and the first point added.
        ASSERT_EQ(d->SetSpatialFilterRect(499990, 6499990, 500160, 6500010), 1);
        expectCount(*c.driverName ? 3 : 1);
        CFeature* p = MakeTestRecord(FT_POINT, {{500010, 6500000}}, {});
        ASSERT_TRUE(d->AddFeature(p, nullptr, nullptr)) << "added while the view is set";
        FreeTestRecord(p);
        expectCount(*c.driverName ? 4 : 2);
        ASSERT_EQ(d->SetSpatialFilterRect(0, 0, 0, 0), 1);
        expectCount(start + 3);
        ASSERT_TRUE(d->SetAttributeFilter("N >= 3"));
        expectCount(*c.driverName ? 2 : 0);
        ASSERT_TRUE(d->SetAttributeFilter(nullptr));
        expectCount(start + 3);
    }
}

// While a worker thread adds features and another reads the layer through, the count asked
// on the main thread is always one the layer has had, never goes back, and ends at the
// number of features read.
TEST(FeatureCount, RightWhileOtherThreadsWriteAndRead)
{
    TempDir dir;
    const std::string path = makePoints(dir);
    Driver d;
    ASSERT_TRUE(d->SetMapSRS("EPSG:3301"));
    ASSERT_NE(d->OpenEx(path.c_str(), 1), 0);
    ASSERT_EQ(d->GetFeatureCount(), 5);
    constexpr int kAdds = 200;
    std::atomic<bool> writing{true};
    std::thread writer([&] {
        for (int i = 0; i < kAdds; ++i) {
            CFeature* p = MakeTestRecord(FT_POINT, {{501000.0 + i, 6500000}}, {});
            EXPECT_TRUE(d->AddFeature(p, nullptr, nullptr));
            FreeTestRecord(p);
        }
        writing = false;
    });
    std::atomic<int> passes{0};
    std::thread reader([&] {
        while (writing || passes == 0) {
            for (CFeature* f = d->GetFirstFeature(0); f; f = d->GetNextFeature(0)) {
                EXPECT_EQ(f->pointCount, 1);
                d->FreeFeature(f);
            }
            ++passes;
        }
    });
    int last = 5, asked = 0;
    while (writing || asked == 0) {
        const int n = d->GetFeatureCount();
        ASSERT_GE(n, last);
        ASSERT_LE(n, 5 + kAdds);
        last = n;
        ++asked;
    }
    writer.join();
    reader.join();
    EXPECT_GT(passes, 0);
    EXPECT_EQ(d->GetFeatureCount(), 5 + kAdds);
    EXPECT_EQ(ReadAll(d.get()).size(), static_cast<size_t>(5 + kAdds));
}
