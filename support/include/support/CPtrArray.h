// Growable array of pointers. Grows in fixed steps of 512 slots and always keeps one free
// slot after an append or insertion; it owns its block, never the elements.
#pragma once

#include <cstdint>

class CPtrArray {
public:
    static constexpr int kStep = 512;

    CPtrArray();
    ~CPtrArray() { Free(); }
    CPtrArray(const CPtrArray&) = delete;
    CPtrArray& operator=(const CPtrArray&) = delete;

    void Free();
    void RemoveAll() { count = 0; }
    int Add(void* item);
    int InsertAt(int index, void* item);
    void RemoveAt(int index);
    void*& GetAt(int index) { return items[index]; }  // callers test the range first
    void* GetItem(int index) const;
    void Reserve(int n);
    void Grow() { Reserve(capacity + kStep); }
    int GetCount() const { return count; }

    int32_t count = 0;
    void** items = nullptr;
    int32_t capacity = 0;
};
