// Reading the features of the layers to be drawn on a worker thread while the drawing draws
// the ones read before: the driver's reading (file, parsing, conversion into records) and the
// engine's drawing then overlap, also across layers (the next layer is read while the one
// before, or an image below it, is drawn). The features still come layer after layer, each
// layer in its driver's order.
//
// Each driver is only ever called from one thread at a time: the worker reads, and the drawing
// thread calls a driver being read only after Pause (for the message pump, whose handlers may
// reach the driver) or Stop. Records handed out by Next belong to the caller.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "Feature.h"
#include "VectorSource.h"

class FeatureReadAhead {
public:
    struct Source {
        VectorSource* source;
        int withFields;
    };

    // Starts reading the sources one after the other, each from its first feature
    // (GetFirstFeature, then GetNextFeature until null).
    explicit FeatureReadAhead(std::vector<Source> sources);
    ~FeatureReadAhead();
    FeatureReadAhead(const FeatureReadAhead&) = delete;
    FeatureReadAhead& operator=(const FeatureReadAhead&) = delete;

    // The next feature of source k (an index into the list given); null at its end. Sources
    // are taken in their order: what is left of the sources before k goes back to its driver.
    CFeature* Next(int k);
    // True when source k has been handed out to its end.
    bool ReachedEnd(int k) const;
    // Waits until the worker is between two driver calls and keeps it there until Resume.
    void Pause();
    void Resume();
    // Ends the reading: the worker stops and what it read ahead goes back to the drivers.
    void Stop();

private:
    struct Item {
        int source;
        CFeature* feature;  // null: the source's end
    };
    void Work();
    bool ReadBatch(int k, bool first);
    void Release(const Item& item);

    std::vector<Source> sources;
    std::vector<bool> ended;  // handed out to the end (the caller's side)
    std::mutex mutex;
    std::condition_variable changed;
    // The three lists get all their room up front, on the constructing thread: the worker
    // allocates nothing of its own but the records.
    std::vector<Item> batch;  // the worker's: read, not yet shared
    std::vector<Item> ready;  // read, not yet taken
    std::vector<Item> taken;  // moved out of ready in one go, handed out from takenAt on
    size_t takenAt = 0;
    bool paused = false;
    bool busy = false;  // the worker is inside a driver call
    bool stopping = false;
    bool allRead = false;  // the worker has read every source
    bool stopped = false;
    std::thread worker;
};
