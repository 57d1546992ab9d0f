// The registry of the label boxes drawn in one map drawing, against overlapping labels and
// against a layer repeating the same text too close by.
//
// Entries are kept in an array in the order they were added. Two indexes speed up the tests
// without changing their answers: a grid of 64-pixel cells over the entries' bounding
// rectangles for the overlap test, and a table of (layer, text without regard to case) for the
// duplicate test.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct CLabelEntry {
    int32_t minX = 0;
    int32_t maxX = 0;
    int32_t minY = 0;
    int32_t maxY = 0;
    int32_t box[10] = {};  // closed ring of 5 points, the fifth repeating the first
    int32_t key = 0;       // index of the label's layer
    char* text = nullptr;  // heap copy (layers without duplicates), or null; owned
};

class CLabelRegistry {
public:
    CLabelRegistry();
    ~CLabelRegistry();
    CLabelRegistry(const CLabelRegistry&) = delete;
    CLabelRegistry& operator=(const CLabelRegistry&) = delete;

    // Forgets every entry (their texts are freed when the entries are reused or at the end).
    void Clear();
    // Appends a label box; text (or null) is copied.
    void Add(int key, const int* box, const char* text);
    // True when the box overlaps an entry's box (touching edges count).
    bool Overlaps(const int* box);
    // True when an entry of the same key and the same text (without regard to case) lies
    // nearer than minDistance pixels (read unsigned); minDistance 0 never finds a duplicate.
    bool IsDuplicate(int key, const char* text, const int* box, int minDistance);
    // 0 when the boxes touch or overlap, else the least distance between their edges.
    static double BoxDistance(const CLabelEntry& entry, const int* box);

    // Ring tests of 5-point closed rings (x, y pairs), integer arithmetic as the registry uses
    // them.
    static bool PointInRing(int px, int py, const int* ring);
    static bool EdgesCross(const int* a1, const int* a2, const int* b1, const int* b2);
    static bool RingsOverlap(const int* a, const int* b);

    CLabelEntry* entries = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;

private:
    void IndexEntry(int index);
    void Candidates(int minX, int minY, int maxX, int maxY);

    std::unordered_map<int64_t, std::vector<int32_t>> grid;  // cell -> entry indexes
    std::vector<int32_t> wide;  // entries too wide for the grid, tested always
    std::unordered_map<std::string, std::vector<int32_t>> texts;  // key and text -> entries
    std::vector<uint32_t> visited;  // per entry: the query stamp that last saw it
    uint32_t stamp = 0;
    std::vector<int32_t> found;  // candidates of the last query
};
