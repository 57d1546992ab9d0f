// Fake driver libraries for the map model's unit tests: libOrmidal.so and libQuintrel.so
// built into a folder of their own. They keep their sources in memory, record every call and
// can be told to fail; each library exports FakeControl() with its switches and records.
#pragma once

#include <string>
#include <vector>

#include "Feature.h"
#include "RasterSource.h"
#include "VectorSource.h"

struct FakeField {
    std::string name;
    int type = 4;
    int width = 0;
    int precision = 0;
};

// One stored feature (map coordinates as the driver received them).
struct FakeStored {
    int id = 0;
    int type = FT_POINT;
    std::vector<CGeoPoint> points;
    std::vector<int> parts;
    std::vector<std::string> values;
};

struct FakeControl {
    std::vector<std::string> calls;  // "Op" or "Op arg", in call order
    // Failure switches.
    bool failCreate = false;
    bool failOpen = false;
    bool failCreateMemoryLayer = false;
    bool failAdd = false;
    bool failUpdate = false;
    bool failDelete = false;
    bool failOpenExUpdate = false;
    bool failCreateField = false;
    bool failTransform = false;
    std::string refusedSrs;  // SetMapSRS refuses this text
    // What an opened source reports.
    int sourceKind = 3;
    CGeoRect extent;  // extent order
    int geometryTypes = FT_POINT;
    std::vector<FakeField> fields;
    std::vector<FakeStored> seed;
    // TransformPoints multiplies by this when the source system is "EPSG:4326".
    double degreeScale = 1000.0;
    // Live objects, for leak checks.
    int liveDrivers = 0;
    int liveRecords = 0;
    int mostLiveRecords = 0;  // the most records alive at once
    int liveLists = 0;
    int created = 0;
    int freed = 0;
    void* owner = nullptr;  // SetOwnerWnd

    void Reset() { *this = FakeControl{}; }
    int Count(const std::string& op) const
    {
        int n = 0;
        for (const std::string& c : calls)
            if (c == op || c.rfind(op + " ", 0) == 0)
                ++n;
        return n;
    }
    // The ops of the calls (the text before the first blank), in order.
    std::vector<std::string> Ops() const
    {
        std::vector<std::string> ops;
        for (const std::string& c : calls)
            ops.push_back(c.substr(0, c.find(' ')));
        return ops;
    }
};

using FakeControlFn = FakeControl* (*)();
