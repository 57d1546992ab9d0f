// Reading ahead on a worker thread (FeatureReadAhead) over the fake vector driver: the order of
// the features, the rest while paused, and what goes back to the driver when it stops early.
#include <chrono>
#include <thread>
#include <vector>

#include "FeatureReadAhead.h"
#include "MapTestUtil.h"

namespace {

class ReadAheadTest : public MapTest {
protected:
    // A layer over the fake driver with n points; its driver.
    VectorSource* Source(int n)
    {
        for (int i = 0; i < n; ++i)
            VectorFake()->seed.push_back(Point(i + 1, i, 0));
        EXPECT_EQ(Layers().InsertLayer(nullptr, File("a.shp").c_str(), -1, nullptr, 1), 0);
        return Layer(0)->GetOpenDriver();
    }
};

TEST_F(ReadAheadTest, FeaturesComeInTheDriversOrderToTheEnd)
{
    for (int n : {0, 1, 63, 64, 65, 10000}) {
        SCOPED_TRACE(n);
        VectorFake()->seed.clear();
        VectorSource* source = Source(n);
        ASSERT_NE(source, nullptr);
        FeatureReadAhead reader(source, 0);
        std::vector<CFeature*> taken;   // back to the driver once the reading has ended
        int wrong = 0;
        while (CFeature* f = reader.Next()) {
            wrong += f->points[0].x != static_cast<double>(taken.size());
            taken.push_back(f);
        }
        EXPECT_EQ(taken.size(), static_cast<size_t>(n));
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(reader.Next(), nullptr);
        EXPECT_TRUE(reader.Stop());
        for (CFeature* f : taken)
            source->FreeFeature(f);
        EXPECT_EQ(VectorFake()->Count("GetFirstFeature"), 1);
        ASSERT_TRUE(Layers().RemoveLayer(0));
        VectorFake()->calls.clear();
    }
}

TEST_F(ReadAheadTest, PausedReadingMakesNoDriverCall)
{
    VectorSource* source = Source(20000);
    FeatureReadAhead reader(source, 0);
    std::vector<CFeature*> taken = {reader.Next()};
    ASSERT_NE(taken[0], nullptr);
    reader.Pause();
    const size_t calls = VectorFake()->calls.size();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(VectorFake()->calls.size(), calls);
    EXPECT_EQ(source->GetFeatureCount(), 20000);   // this thread may use the driver meanwhile
    reader.Resume();
    while (CFeature* f = reader.Next())
        taken.push_back(f);
    EXPECT_EQ(taken.size(), 20000u);
    EXPECT_TRUE(reader.Stop());
    for (CFeature* f : taken)
        source->FreeFeature(f);
}

TEST_F(ReadAheadTest, StoppingEarlyHandsTheFeaturesReadAheadBack)
{
    VectorSource* source = Source(20000);
    {
        FeatureReadAhead reader(source, 0);
        std::vector<CFeature*> taken;
        for (int i = 0; i < 100; ++i)
            taken.push_back(reader.Next());
        EXPECT_FALSE(reader.Stop());
        EXPECT_FALSE(reader.Stop());   // the answer stays
        for (CFeature* f : taken)
            source->FreeFeature(f);
    }
    EXPECT_EQ(VectorFake()->liveRecords, 0);
    {
        CFeature* f = nullptr;
        {
            FeatureReadAhead reader(source, 0);   // left to its destructor
            f = reader.Next();
        }
        source->FreeFeature(f);
    }
    EXPECT_EQ(VectorFake()->liveRecords, 0);
}

}  // namespace
