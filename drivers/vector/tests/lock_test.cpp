// The driver lock: one lock for every driver object, released on every return path, so that a
// worker thread (a forest-stand request adding a feature) and the drawing thread take turns.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "TestSupport.h"

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

// True when another thread can get through a locked operation of another driver object in time.
bool lockIsFree()
{
    auto f = std::async(std::launch::async, [] {
        Driver other;
        return other->GetFeatureCount();
    });
    return f.wait_for(5s) == std::future_status::ready;
}

}  // namespace

// Every locked operation's failure return leaves the lock free.
TEST(DriverLock, ReleasedOnFailurePaths)
{
    Driver d;
    EXPECT_EQ(d->GetFirstFeature(1), nullptr);
    ASSERT_TRUE(lockIsFree());
    EXPECT_EQ(d->GetFeature(3, 1), nullptr);
    EXPECT_EQ(d->SetSpatialFilterRect(1, 1, 2, 2), 0);
    CFeature* empty = MakeTestRecord(FT_POLYGON, {}, {});
    EXPECT_FALSE(d->SetSpatialFilterGeometry(empty));
    ASSERT_TRUE(lockIsFree());
    EXPECT_FALSE(d->AddFeature(empty, nullptr, "EPSG:4326"));
    EXPECT_FALSE(d->UpdateFeature(empty, nullptr, nullptr, 1));
    EXPECT_FALSE(d->DeleteFeature(empty));
    EXPECT_FALSE(d->ReadAttributes(empty));
    EXPECT_EQ(d->GetFieldInfo(5, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(d->CreateField("X", 4, 1, 0), 0);
    EXPECT_FALSE(d->TransformPoints(nullptr, 1, "WGS84", nullptr));
    EXPECT_FALSE(d->SetAttributeFilter("x"));
    d->GetExtent();
    ASSERT_TRUE(lockIsFree());
    FreeTestRecord(empty);
    ASSERT_TRUE(d->SetMapSRS("EPSG:3301"));
    ASSERT_TRUE(d->CreateMemoryLayer("m"));
    CFeature* bad = MakeTestRecord(FT_POINT, {{24, 95}}, {1});
    EXPECT_FALSE(d->AddFeature(bad, nullptr, "WGS84"));
    FreeTestRecord(bad);
    EXPECT_TRUE(lockIsFree());
}

// A worker thread adds features to a layer while the main thread reads it: the reads see whole
// records and, at the end, every feature.
TEST(DriverLock, WriterAndReaderTakeTurns)
{
    Driver d;
    ASSERT_TRUE(d->SetMapSRS("EPSG:3301"));
    ASSERT_TRUE(d->CreateMemoryLayer("shared"));
    ASSERT_EQ(d->CreateField("N", 0, 8, 0), 1);
    constexpr int kAdds = 300;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < kAdds; ++i) {
            CFeature* p = MakeTestRecord(FT_POINT, {{24.5 + i * 1e-4, 58.3}}, {1});
            EXPECT_TRUE(d->AddFeature(p, nullptr, "EPSG:4326"));
            FreeTestRecord(p);
        }
        done = true;
    });
    int passes = 0;
    while (!done || passes == 0) {
        for (CFeature* f = d->GetFirstFeature(0); f; f = d->GetNextFeature(0)) {
            ASSERT_EQ(f->type, FT_POINT);
            ASSERT_EQ(f->pointCount, 1);
            ASSERT_GT(f->points[0].x, 500000);
            d->FreeFeature(f);
        }
        ++passes;
    }
    writer.join();
    EXPECT_EQ(d->GetFeatureCount(), kAdds);
}
