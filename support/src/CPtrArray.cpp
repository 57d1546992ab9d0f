/*
 * A growable array of untyped pointers. After each successful Add it keeps at least one free slot
 * past the last item, growing through Grow and realloc. A failed growth leaves the items as they
 * were and returns -1.
 */
#include "support/CPtrArray.h"

#include <cstdlib>
#include <cstring>

CPtrArray::CPtrArray()
{
    Reserve(kStep);
}

void CPtrArray::Free()
{
    std::free(items);
    items = nullptr;
    count = 0;
    capacity = 0;
}

void CPtrArray::Reserve(int n)
{
    if (n <= capacity)
        return;
    // realloc keeps the old block when it fails, so capacity changes only once the new block is in
    // hand.
    void** block = static_cast<void**>(std::realloc(items, static_cast<size_t>(n) * sizeof(void*)));
    if (!block)
        return;
    items = block;
    capacity = n;
}

int CPtrArray::Add(void* item)
{
    if (!items)
        Reserve(kStep);
    if (!items)
        return -1;
    if (count >= capacity) {  // keep the free-slot invariant even after a failed growth
        Grow();
        if (count >= capacity)
            return -1;
    }
    items[count++] = item;
    if (count >= capacity)
        Grow();
    return count - 1;
}

int CPtrArray::InsertAt(int index, void* item)
{
    // A negative index inserts at the front, and an index at or past the end appends.
    if (index < 0)
        index = 0;
    if (index >= count)
        return Add(item);
    if (count + 1 >= capacity) {
        Grow();
        if (count + 1 > capacity)
            return -1;
    }
    // Shifts the tail up one slot; inserting x at 1 into [a, b, c] gives [a, x, b, c].
    std::memmove(items + index + 1, items + index,
                 static_cast<size_t>(count - index) * sizeof(void*));
    items[index] = item;
    ++count;
    return index;
}

void CPtrArray::RemoveAt(int index)
{
    if (index < 0 || index >= count)
        return;
    std::memmove(items + index, items + index + 1,
                 static_cast<size_t>(count - index - 1) * sizeof(void*));
    --count;
}

void* CPtrArray::GetItem(int index) const
{
    if (index < 0 || index >= count)
        return nullptr;
    return items[index];
}
