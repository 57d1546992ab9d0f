// The button list's arrangement in one column.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QWidget>

#include "shell/gui/FormTemplate.h"

// EXPECT_EQ compares vectors of placements element by element with this operator: two placements
// match only when both the index and the whole rectangle agree.
bool operator==(const StackPlacement& a, const StackPlacement& b)
{
    return a.index == b.index && a.rect == b.rect;
}

// Prints a placement in failure messages as {index: x,y wxh}, so a wrong case shows which entry
// moved and how.
void PrintTo(const StackPlacement& p, std::ostream* os)
{
    *os << "{" << p.index << ": " << p.rect.x() << "," << p.rect.y() << " " << p.rect.width() << "x"
        << p.rect.height() << "}";
}

namespace {

// One table row: the entries, the client width and height, the entry pinned to the bottom edge (-1
// for none) and the placements Placements must return; name is printed on failure.
struct ArrangeCase {
    const char* name;
    std::vector<StackItem> items;
    int cx, cy, bottomIndex;
    std::vector<StackPlacement> expected;
};

// Entries as the cases use them: kButton a visible button, kHidden a hidden one, kGap a gap that
// gets no placement of its own.
const StackItem kButton{};
const StackItem kHidden{false, true, false};
const StackItem kGap{true, false, false};

TEST(StackLayout, ArrangesTheCases)
{
    // Traced on the first case: each item is min(cy / n, cx - 1) - 4 high and cx - 2 wide at x 1.
    // The first starts at y 4, each next 4 below the last's bottom (4 + 56 + 4 = 64), and a gap
    // adds 10 + 4 more (64 + 14 = 78 in the gap case). In the bottom case the last item sits at
    // 300 - 4 - 96 = 200.
    const ArrangeCase cases[] = {
        {"five buttons in 120 x 300: min(300 / 5, 119) - 4 = 56 high, 118 wide",
         {kButton, kButton, kButton, kButton, kButton},
         120,
         300,
         -1,
         {{0, {1, 4, 118, 56}},
          {1, {1, 64, 118, 56}},
          {2, {1, 124, 118, 56}},
          {3, {1, 184, 118, 56}},
          {4, {1, 244, 118, 56}}}},
        {"a narrow panel: the height fits the width (40 - 1 - 4)",
         {kButton, kButton},
         40,
         300,
         -1,
         {{0, {1, 4, 38, 35}}, {1, {1, 43, 38, 35}}}},
        {"a hidden button takes no height, the spacing before it stays",
         {kButton, kHidden, kButton},
         120,
         300,
         -1,
         {{0, {1, 4, 118, 96}}, {1, {1, 104, 118, 0}}, {2, {1, 108, 118, 96}}}},
        {"two gaps among six entries count as one item: 300 / 5 - 4",
         {kButton, kGap, kButton, kButton, kGap, kButton},
         120,
         300,
         -1,
         {{0, {1, 4, 118, 56}},
          {2, {1, 78, 118, 56}},
          {3, {1, 138, 118, 56}},
          {5, {1, 212, 118, 56}}}},
        {"one gap: half an item rounded up",
         {kButton, kGap, kButton},
         120,
         100,
         -1,
         {{0, {1, 4, 118, 46}}, {2, {1, 68, 118, 46}}}},
        {"the bottom item sits at the bottom edge",
         {kButton, kButton, kButton},
         120,
         300,
         2,
         {{0, {1, 4, 118, 96}}, {1, {1, 104, 118, 96}}, {2, {1, 200, 118, 96}}}},
        {"a client smaller than the spacing: height 0, never negative",
         {kButton, kButton, kButton},
         120,
         6,
         -1,
         {{0, {1, 4, 118, 0}}, {1, {1, 8, 118, 0}}, {2, {1, 12, 118, 0}}}},
        {"only gaps: n is 1", {kGap, kGap}, 50, 50, -1, {}},
        {"zero width: nothing", {kButton}, 0, 300, -1, {}},
        {"zero height: nothing", {kButton}, 120, 0, -1, {}},
        {"empty list: nothing", {}, 120, 300, -1, {}},
    };
    // A fresh layout per case, so one case's bottomIndex can't carry into the next.
    for (const ArrangeCase& c : cases) {
        CStackLayout layout;
        layout.bottomIndex = c.bottomIndex;
        EXPECT_EQ(layout.Placements(c.items, c.cx, c.cy), c.expected) << c.name;
    }
}

// Seven buttons in clients down to 1 x 1: cy / 7 - 4 and cx - 2 fall below zero there and must
// come out clamped at 0.
TEST(StackLayout, NeverANegativeHeight)
{
    CStackLayout layout;
    const std::vector<StackItem> items(7, kButton);
    for (int cx : {1, 2, 3, 5, 10})
        for (int cy : {1, 2, 3, 7, 20})
            for (const StackPlacement& p : layout.Placements(items, cx, cy)) {
                EXPECT_GE(p.rect.height(), 0) << cx << " x " << cy;
                EXPECT_GE(p.rect.width(), 0) << cx << " x " << cy;
            }
}

// Add(nullptr) adds a gap entry and counts it in gapCount; the hidden b still takes a place, at
// height 0.
TEST(StackLayout, MovesTheWindowsAndCountsGaps)
{
    QWidget panel;
    CStackLayout layout;
    QPushButton a(&panel), b(&panel), c(&panel);
    b.hide();
    layout.Add(&a);
    layout.Add(nullptr);
    layout.Add(&b);
    layout.Add(&c);
    EXPECT_EQ(layout.GetCount(), 4);
    EXPECT_EQ(layout.gapCount, 1);
    layout.Arrange(120, 300);
    // n = 4 - 1 = 3: 300 / 3 = 100, fitted to 119, less 4.
    EXPECT_EQ(a.geometry(), QRect(1, 4, 118, 96));
    EXPECT_EQ(b.geometry().height(), 0);
    // c: a's 4 + 96, the spacing 4, the gap's 10 + 4, then b's zero height and its spacing 4,
    // giving y 122.
    EXPECT_EQ(c.geometry(), QRect(1, 4 + 96 + 4 + 10 + 4 + 4, 118, 96));
    // With enabled at 0, Arrange leaves the windows alone, so a keeps its geometry from the 120 x
    // 300 pass.
    layout.enabled = 0;
    layout.Arrange(60, 60);
    EXPECT_EQ(a.geometry(), QRect(1, 4, 118, 96));
    // Clear drops the entries and the storage too: capacity is 0 after it.
    layout.Clear();
    EXPECT_EQ(layout.GetCount(), 0);
    EXPECT_EQ(layout.capacity, 0);
}

// Room for 512 entries at first, doubled when the 513th comes; each null entry counts as a gap.
TEST(StackLayout, GrowsBeyondItsCapacity)
{
    CStackLayout layout;
    EXPECT_EQ(layout.capacity, 512);
    for (int i = 0; i < 513; ++i)
        layout.Add(nullptr);
    EXPECT_EQ(layout.capacity, 1024);
    EXPECT_EQ(layout.gapCount, 513);
}

}  // namespace
