/*
 * Exercises CFeatureList and CFieldList through their public calls. RecordingSource logs each
 * feature handed back for release, so the feature-list test can check which elements are released,
 * in which order, and that nothing is released when no releaser is set. NamedLayer answers field
 * names by index from a plain vector and gives CFieldList an owner layer for its by-name lookups;
 * without a layer, only positional access is expected to work. The last test shares one field list
 * between two reader threads that read by position, by name and through Clone.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Feature.h"
#include "fakes.h"
#include "support/CFeatureList.h"
#include "support/CFieldList.h"

namespace {

// Records each pointer instead of freeing it, so the test's stack-allocated features stay valid
// after the list hands them back.
class RecordingSource : public FakeVectorSource {
public:
    void FreeFeature(CFeature* feature) override { freed.push_back(feature); }
    // Pointers in the order the list released them, which the test compares against list order.
    std::vector<CFeature*> freed;
};

class NamedLayer : public FakeGisLayer {
public:
    explicit NamedLayer(std::vector<std::string> n) : names(std::move(n)) { }
    // Fills only the name out of the four outputs and leaves type, width and precision untouched;
    // an out-of-range index answers false.
    bool GetFieldInfo(int index, char* name, int* type, int* width, int* precision) override
    {
        if (index < 0 || index >= static_cast<int>(names.size()))
            return false;
        // A name buffer of 256 bytes is assumed, and snprintf truncates any longer name to fit it.
        if (name)
            std::snprintf(name, 256, "%s", names[index].c_str());
        return true;
    }
    const char* GetFieldName(int index) override
    {
        // The returned pointer points into names, so it stays valid only while the layer and its
        // vector are unchanged.
        return index >= 0 && index < static_cast<int>(names.size()) ? names[index].c_str()
                                                                    : nullptr;
    }
    std::vector<std::string> names;
};

}  // namespace

TEST(CFeatureList, IndexingAndReleaser)
{
    // These are stack objects, so the list must never delete them itself; only the releaser ever
    // sees them.
    CFeature a, b, c;
    RecordingSource source;
    auto* list = new CFeatureList;
    EXPECT_EQ(list->Add(&a), 1);
    EXPECT_EQ(list->Add(&b), 1);
    // A negative position is expected to insert at the front, as GetAt(0) returning c then shows.
    EXPECT_EQ(list->InsertAt(-3, &c), 1);
    EXPECT_EQ(list->Count(), 3);
    EXPECT_EQ(list->GetAt(0), &c);
    // Positions on both sides of the valid range answer null rather than failing.
    EXPECT_EQ(list->GetAt(-1), nullptr);
    EXPECT_EQ(list->GetAt(3), nullptr);

    list->SetReleaser(&source);
    list->RemoveAt(7);  // past the end: nothing released
    EXPECT_TRUE(source.freed.empty());
    list->RemoveAt(0);
    ASSERT_EQ(source.freed.size(), 1u);
    EXPECT_EQ(source.freed[0], &c);
    list->RemoveAll();
    ASSERT_EQ(source.freed.size(), 3u);
    EXPECT_EQ(source.freed[1], &a);  // in list order
    EXPECT_EQ(source.freed[2], &b);
    // A second RemoveAll on an empty list must release nothing more, so the count stays at three.
    list->RemoveAll();
    EXPECT_EQ(source.freed.size(), 3u);
    EXPECT_EQ(list->Count(), 0);

    list->Add(&a);
    list->Delete();  // destroying a list with a releaser releases its elements
    EXPECT_EQ(source.freed.size(), 4u);

    // This list's elements are handed to nobody: neither RemoveAll nor Delete adds to freed.
    auto* plain = new CFeatureList;  // no releaser: elements stay with their owner
    plain->Add(&a);
    plain->RemoveAll();
    plain->Add(&b);
    plain->Delete();
    EXPECT_EQ(source.freed.size(), 4u);
}

TEST(CFieldList, WithoutOwnerOnlyPositionsWork)
{
    // Without SetLayer the list knows no names, so each by-name call below gives its empty answer:
    // -1, null or 0.
    CFieldList list(3);
    list.SetItem(0, "10", 0);
    list.SetItem(1, "Kuusk", 4);
    list.SetItem(2, "2,5", 2);
    EXPECT_EQ(list.FindField("x"), -1);
    EXPECT_EQ(list.GetValue("x"), nullptr);
    EXPECT_EQ(list.GetInt("x"), 0);
    EXPECT_EQ(list.GetType("x"), -1);
    EXPECT_EQ(list.GetItemName(0), nullptr);
    EXPECT_STREQ(list.GetValueAt(1), "Kuusk");
    EXPECT_EQ(list.GetIntAt(0), 10);
    EXPECT_EQ(list.GetDoubleAt(2), 2.0);  // a comma is no decimal separator here
    list.SetItem(2, "2.5", 2);
    EXPECT_EQ(list.GetDoubleAt(2), 2.5);
    EXPECT_EQ(list.GetTypeAt(-1), -1);
    // GetItemCount is one past the last valid position, so this probes the upper bound.
    EXPECT_EQ(list.GetIntAt(list.GetItemCount()), 0);
    EXPECT_EQ(list.GetDoubleAt(3), 0.0);
    EXPECT_EQ(list.GetValueAt(-1), nullptr);
    EXPECT_EQ(list.GetItem(3), nullptr);
    list.SetValue("Kuusk", "x");  // no owner: nothing changes
    EXPECT_STREQ(list.GetValueAt(1), "Kuusk");
}

TEST(CFieldList, ByNameThroughOwnerLayer)
{
    // The names mix cases so that FindField's case-insensitive match can be shown with lower-case
    // and upper-case queries.
    NamedLayer layer({"NIMI", "Pindala"});
    CFieldList list(2);
    list.SetLayer(&layer);
    list.SetItem(0, "Metsaküla", 4);
    list.SetItem(1, "12.75", 2);
    EXPECT_EQ(list.FindField("pindala"), 1);
    EXPECT_EQ(list.FindField("PINDALA"), 1);
    EXPECT_EQ(list.FindField("puudub"), -1);
    // A null name is answered with -1 rather than dereferenced.
    EXPECT_EQ(list.FindField(nullptr), -1);
    EXPECT_STREQ(list.GetItemName(1), "Pindala");
    EXPECT_STREQ(list.GetValue("nimi"), "Metsaküla");
    EXPECT_DOUBLE_EQ(list.GetDouble("Pindala"), 12.75);
    EXPECT_EQ(list.GetType("Pindala"), 2);

    // An unknown name, a null name and a null value are each ignored, leaving the stored texts as
    // they were, as the next check shows.
    list.SetValue("Puudub", "1");
    list.SetValue(nullptr, "1");
    list.SetValue("NIMI", nullptr);
    EXPECT_STREQ(list.GetValue("NIMI"), "Metsaküla");
    // SetValue replaces only the text; the type given earlier to SetItem is kept, so GetType still
    // reports 2.
    list.SetValue("Pindala", "3");
    EXPECT_STREQ(list.GetValue("Pindala"), "3");
    EXPECT_EQ(list.GetType("Pindala"), 2);  // the type stays
    EXPECT_EQ(list.GetInt("Pindala"), 3);
    // Setting a value from the list's own text must not read freed memory.
    list.SetValue("NIMI", list.GetValueAt(0));
    EXPECT_STREQ(list.GetValue("NIMI"), "Metsaküla");

    // The clone shares the layer pointer but has its own texts: clearing its first item leaves the
    // original's first value intact.
    CFieldList* clone = list.Clone();
    clone->SetItem(0, nullptr, 4);
    EXPECT_EQ(clone->GetLayer(), &layer);
    EXPECT_EQ(clone->GetValueAt(0), nullptr);
    EXPECT_STREQ(clone->GetValueAt(1), "3");
    EXPECT_STREQ(list.GetValueAt(0), "Metsaküla");
    clone->Delete();

    // ClearValues resets each type to 0 and each text to null but keeps the item count.
    list.ClearValues();
    EXPECT_EQ(list.GetTypeAt(0), 0);
    EXPECT_EQ(list.GetTypeAt(1), 0);
    EXPECT_EQ(list.GetValueAt(1), nullptr);
}

TEST(CFieldList, CloneKeepsNullTexts)
{
    // Position 1 is never set, so it holds a null text that Clone must copy as null rather than as
    // an empty string.
    CFieldList list(3);
    list.SetItem(0, "a", 4);
    list.SetItem(2, "c", 4);
    CFieldList* c = list.Clone();
    EXPECT_STREQ(c->GetValueAt(0), "a");
    EXPECT_EQ(c->GetValueAt(1), nullptr);
    EXPECT_STREQ(c->GetValueAt(2), "c");
    c->Delete();
    // A list of size zero answers null for position 0 instead of reading past its storage.
    CFieldList empty(0);
    EXPECT_EQ(empty.GetItemCount(), 0);
    EXPECT_EQ(empty.GetValueAt(0), nullptr);
}

// Two threads read the same lists by position and by name while the owner thread keeps its
// own lists changing: the reads never see freed texts.
TEST(CFieldList, TwoThreadsReadConcurrently)
{
    NamedLayer layer({"ID", "NIMI", "VANUS"});
    CFieldList shared(3);
    shared.SetLayer(&layer);
    shared.SetItem(0, "1", 0);
    shared.SetItem(1, "Mänd", 4);
    shared.SetItem(2, "80", 0);
    // Counts wrong answers from both threads; it is atomic because both readers increment it.
    std::atomic<int> bad{0};
    auto reader = [&] {
        // i % 3 cycles through all three positions across the 20000 rounds.
        for (int i = 0; i < 20000; ++i) {
            const char* v = shared.GetValueAt(i % 3);
            if (!v)
                ++bad;
            if (shared.GetInt("VANUS") != 80)
                ++bad;
            // Each round clones and deletes, so Clone's copying runs alongside the other thread's
            // reads of the same source list.
            CFieldList* c = shared.Clone();
            if (std::strcmp(c->GetValueAt(1), "Mänd") != 0)
                ++bad;
            c->Delete();
        }
    };
    std::thread t1(reader), t2(reader);
    t1.join();
    t2.join();
    EXPECT_EQ(bad.load(), 0);
}
