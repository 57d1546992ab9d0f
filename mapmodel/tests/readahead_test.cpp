// Reading ahead on a worker thread (FeatureReadAhead) over the fake vector driver: the order of
// the features within and across layers, the rest while paused, what goes back to the driver
// when the reading stops early, and the bounded window of records that the reading and a
// whole drawing hold however large the layer.
#include <chrono>
#include <thread>
#include <vector>

#include "map/FeatureReadAhead.h"
#include "MapTestUtil.h"
#include "RenderEngine.h"

namespace {

class ReadAheadTest : public MapTest {
protected:
    // A new layer over the fake driver with n points at x = first, first + 1, ...; its driver.
    VectorSource* Source(int n, int first = 0)
    {
        VectorFake()->seed.clear();
        for (int i = 0; i < n; ++i)
            VectorFake()->seed.push_back(Point(i + 1, first + i, 0));
        const int index = Layers().GetLayerCount();
        EXPECT_EQ(Layers().InsertLayer(nullptr, File("l" + std::to_string(index) + ".shp").c_str(),
                                       index, nullptr, 1),
                  index);
        return Layer(index)->GetOpenDriver();
    }

    // Every feature of source k, in the order handed out, as their x.
    static std::vector<int> Drain(FeatureReadAhead& reader, int k, std::vector<CFeature*>& taken)
    {
        std::vector<int> xs;
        while (CFeature* f = reader.Next(k)) {
            xs.push_back(static_cast<int>(f->points[0].x));
            taken.push_back(f);
        }
        return xs;
    }

    static std::vector<int> Range(int first, int n)
    {
        std::vector<int> v;
        for (int i = 0; i < n; ++i)
            v.push_back(first + i);
        return v;
    }
};

TEST_F(ReadAheadTest, LayersComeOneAfterTheOtherEachInItsDriversOrder)
{
    // Sizes round the batch (256), the handover (2048) and beyond what may wait (4096).
    for (auto [n0, n1] : {std::pair{0, 0},
                          {1, 0},
                          {0, 5},
                          {63, 64},
                          {65, 1},
                          {255, 257},
                          {256, 2048},
                          {2047, 2049},
                          {4096, 4352},
                          {4097, 1},
                          {10000, 7000},
                          {70000, 3}}) {
        SCOPED_TRACE(std::to_string(n0) + "+" + std::to_string(n1));
        VectorSource* a = Source(n0);
        VectorSource* b = Source(n1, 100000);
        ASSERT_TRUE(a && b);
        std::vector<CFeature*> taken[2];
        {
            FeatureReadAhead reader({{a, 0}, {b, 0}});
            EXPECT_EQ(Drain(reader, 0, taken[0]), Range(0, n0));
            EXPECT_TRUE(reader.ReachedEnd(0));
            EXPECT_FALSE(reader.ReachedEnd(1));
            EXPECT_EQ(Drain(reader, 1, taken[1]), Range(100000, n1));
            EXPECT_TRUE(reader.ReachedEnd(1));
            EXPECT_EQ(reader.Next(0), nullptr);
            EXPECT_EQ(reader.Next(2), nullptr);  // no such source
        }
        for (CFeature* f : taken[0])
            a->FreeFeature(f);
        for (CFeature* f : taken[1])
            b->FreeFeature(f);
        EXPECT_EQ(VectorFake()->Count("GetFirstFeature"), 2);
        ASSERT_TRUE(Layers().RemoveLayer(1));
        ASSERT_TRUE(Layers().RemoveLayer(0));
        VectorFake()->calls.clear();
    }
}

TEST_F(ReadAheadTest, PausedReadingMakesNoDriverCall)
{
    // More than may wait: the worker cannot have read them all before the pause.
    VectorSource* source = Source(100000);
    std::vector<CFeature*> taken;
    FeatureReadAhead reader({{source, 0}});
    taken.push_back(reader.Next(0));
    ASSERT_NE(taken[0], nullptr);
    reader.Pause();
    const size_t calls = VectorFake()->calls.size();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(VectorFake()->calls.size(), calls);
    EXPECT_EQ(source->GetFeatureCount(), 100000);  // this thread may use the driver meanwhile
    reader.Resume();
    Drain(reader, 0, taken);
    EXPECT_EQ(taken.size(), 100000u);
    reader.Stop();
    for (CFeature* f : taken)
        source->FreeFeature(f);
}

TEST_F(ReadAheadTest, StoppingEarlyHandsTheFeaturesReadAheadBack)
{
    VectorSource* a = Source(100000);  // more than may wait: stopped while it reads
    VectorSource* b = Source(300, 200000);
    std::vector<CFeature*> taken;
    {
        FeatureReadAhead reader({{a, 0}, {b, 0}});
        for (int i = 0; i < 100; ++i)
            taken.push_back(reader.Next(0));
        reader.Stop();
        EXPECT_FALSE(reader.ReachedEnd(0));
        EXPECT_EQ(reader.Next(0), nullptr);  // nothing after the stop
    }
    {
        FeatureReadAhead reader({{a, 0}, {b, 0}});  // left to its destructor
        taken.push_back(reader.Next(0));
    }
    for (CFeature* f : taken)
        a->FreeFeature(f);
    EXPECT_EQ(VectorFake()->liveRecords, 0);
}

// Records recycled as soon as they are taken: the driver never has more alive than the
// reading may hold, however many the layer has.
TEST_F(ReadAheadTest, RecycledRecordsKeepTheReadingWithinItsWindow)
{
    VectorSource* source = Source(200000);
    ASSERT_TRUE(source);
    VectorFake()->mostLiveRecords = 0;
    int n = 0;
    {
        FeatureReadAhead reader({{source, 0}});
        while (CFeature* f = reader.Next(0)) {
            ASSERT_EQ(static_cast<int>(f->points[0].x), n);
            ++n;
            reader.Recycle(0, f);
        }
    }
    EXPECT_EQ(n, 200000);
    EXPECT_LE(VectorFake()->mostLiveRecords, static_cast<int>(FeatureReadAhead::kMostHeld));
    EXPECT_EQ(VectorFake()->liveRecords, 0);
}

// A drawing engine that only counts the symbols it is asked to draw.
class CountingEngine : public RenderEngine {
public:
    void DrawSymbol(int, int, const CSymbolStyle*, int*, bool draw) override { symbols += draw; }
    int symbols = 0;
};

// A whole drawing of a layer larger than the map keeps: the records alive at any time stay
// within the reading's window and what the map keeps, at 20 000 features as at 200 000.
TEST_F(ReadAheadTest, ADrawingHoldsABoundedNumberOfRecordsHoweverLargeTheLayer)
{
    CountingEngine engine;
    map->SetPentrel(&engine);
    map->SetWindowSize(400, 300);
    map->SetViewExtent(-1, -1, 300000, 200000);
    struct Case {
        int features;
        size_t budget;  // what the map keeps of a layer, bytes
    } cases[] = {{20000, 0}, {200000, 0}, {200000, 64 << 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.features) + " features, budget " + std::to_string(c.budget));
        Source(c.features);
        map->drawnFeatureBudget = c.budget;
        VectorFake()->mostLiveRecords = 0;
        engine.symbols = 0;
        map->reloadAll = 1;
        EXPECT_EQ(map->DrawMap(1), c.features);
        EXPECT_EQ(engine.symbols, c.features);
        // The records the map may keep: each takes at least a record and its vertex.
        const size_t keptAtMost = c.budget / (sizeof(CFeature) + sizeof(CGeoPoint));
        EXPECT_LE(static_cast<size_t>(VectorFake()->mostLiveRecords),
                  FeatureReadAhead::kMostHeld + keptAtMost + 2);
        EXPECT_EQ(Layer(0)->drawnFeatures.Count(), 0);
        ASSERT_TRUE(Layers().RemoveLayer(0));
    }
    map->SetPentrel(nullptr);
}

}  // namespace
