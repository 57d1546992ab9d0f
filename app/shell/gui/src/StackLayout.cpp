/*
 * Keeps an ordered list of widgets, with null entries standing for gaps, and stacks them top to
 * bottom within a client area. Placements computes each entry's rectangle from a plain description
 * of the entries, and Arrange builds that description from the held widgets and applies the
 * rectangles.
 */
#include "shell/gui/FormTemplate.h"

#include <QWidget>

namespace {
constexpr int kStackGrowth = 512;
}

CStackLayout::CStackLayout()
{
    items.reserve(kStackGrowth);
    capacity = kStackGrowth;
}

int CStackLayout::Add(QWidget* window)
{
    // Capacity grows in steps of kStackGrowth, so the vector reserves 512 more slots at a time;
    // after Clear it restarts from 0.
    if (count >= capacity) {
        capacity += kStackGrowth;
        items.reserve(static_cast<size_t>(capacity));
    }
    items.push_back(window);
    // A null window is a gap: it keeps its index but no widget is placed for it.
    if (!window)
        ++gapCount;
    return count++;
}

void CStackLayout::Clear()
{
    items.clear();
    items.shrink_to_fit();
    count = 0;
    capacity = 0;
    gapCount = 0;
}

QWidget* CStackLayout::GetAt(int index) const
{
    return (index < 0 || index >= count) ? nullptr : items[static_cast<size_t>(index)];
}

std::vector<StackPlacement> CStackLayout::Placements(std::span<const StackItem> entries, int cx,
                                                     int cy) const
{
    std::vector<StackPlacement> out;
    if (!enabled || cx == 0 || cy == 0 || entries.empty())
        return out;
    int gaps = 0;
    for (const StackItem& e : entries)
        gaps += e.gap ? 1 : 0;
    // For example, 6 entries with 2 gaps share the height as 5 items, with 3 gaps as 4.
    int n = static_cast<int>(entries.size()) - (gaps + 1) / 2;  // a gap counts as half an item
    if (n <= 0)
        n = 1;
    int h = cy / n;
    if (fitWidth)
        h = std::min(h, cx - margin);
    // A client too small for the spacing gives empty buttons, never a negative height.
    h = std::max(0, h - spacing);
    const int width = std::max(0, cx - 2 * margin);
    int y = 0;
    for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
        // The bottom entry is skipped here and placed against the client's bottom edge after the
        // loop.
        if (i == bottomIndex)
            continue;
        const StackItem& e = entries[static_cast<size_t>(i)];
        y += spacing;
        if (e.gap) {
            // A gap takes the spacing plus a fixed 10 pixels and no rectangle.
            y += 10;
            continue;
        }
        if (e.exists && e.visible) {
            out.push_back({i, QRect(margin, y, width, h)});
            y += h;
        } else {
            // A missing or hidden entry gets a zero-height rectangle and takes no vertical space.
            out.push_back({i, QRect(margin, y, width, 0)});
        }
    }
    if (bottomIndex >= 0 && bottomIndex < static_cast<int>(entries.size()) &&
        !entries[static_cast<size_t>(bottomIndex)].gap)
        out.push_back({bottomIndex, QRect(margin, cy - h - spacing, width, h)});
    return out;
}

void CStackLayout::Arrange(int cx, int cy)
{
    std::vector<StackItem> entries;
    entries.reserve(items.size());
    for (QWidget* w : items)
        entries.push_back({w == nullptr, w != nullptr, w && !w->isHidden()});
    for (const StackPlacement& p : Placements(entries, cx, cy)) {
        QWidget* w = items[static_cast<size_t>(p.index)];
        if (w) {
            w->setGeometry(p.rect);
            w->update();
        }
    }
}
