// Reading the features of the layers to be drawn on a worker thread while the drawing draws
// the ones read before: the driver's reading (file, parsing, conversion into records) and the
// engine's drawing then overlap, also across layers (the next layer is read while the one
// before, or an image below it, is drawn). The features still come layer after layer, each
// layer in its driver's order.
//
// The reading stays a bounded window ahead of the drawing, however large the layers: the worker
// reads in batches and rests while a window of features waits; the caller takes what waits in
// one go. Records the caller is done with come back through Recycle and go back to their
// driver on the worker, between two batches, so that the records are freed (and made again)
// on the one thread that reads, without a driver call from the drawing thread per feature.
//
// Each driver is only ever called from one thread at a time: the worker reads and frees, and
// the drawing thread calls a driver being read only after Pause (for the message pump, whose
// handlers may reach the driver) or Stop. Records handed out by Next belong to the caller
// until it recycles them.
#pragma once

#include <condition_variable>
#include <cstddef>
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

    // Features read in one go between two looks at the shared state, and how many may wait.
    static constexpr size_t kBatch = 256;
    static constexpr size_t kAhead = 4096;
    // The drawing takes what waits once this many wait (or a layer's end does).
    static constexpr size_t kHandOver = kAhead / 2;
    // The most records the reading holds at any time (read and not yet handed out, plus
    // recycled and not yet freed): waiting, taken in one go, one batch being read, and the
    // recycled ones on both sides.
    static constexpr size_t kMostHeld = 4 * (kAhead + kBatch) + kBatch;

    // Starts reading the sources one after the other, each from its first feature
    // (GetFirstFeature, then GetNextFeature until null).
    explicit FeatureReadAhead(std::vector<Source> sources);
    ~FeatureReadAhead();
    FeatureReadAhead(const FeatureReadAhead&) = delete;
    FeatureReadAhead& operator=(const FeatureReadAhead&) = delete;

    // The next feature of source k (an index into the list given); null at its end. Sources
    // are taken in their order: what is left of the sources before k goes back to its driver.
    CFeature* Next(int k);
    // Hands a record of source k that the caller is done with back to its driver.
    void Recycle(int k, CFeature* feature);
    // True when source k has been handed out to its end.
    bool ReachedEnd(int k) const;
    // Waits until the worker is between two driver calls and keeps it there until Resume.
    void Pause();
    void Resume();
    // Ends the reading: the worker stops and what it read ahead or was recycled goes back to
    // the drivers.
    void Stop();

private:
    struct Item {
        int source;
        CFeature* feature;  // null: the source's end
    };
    void Work();
    bool ReadBatch(int k, bool first);
    void Release(const Item& item);
    void ReleaseAll(std::vector<Item>& items);
    // Hands the recycled records to the worker, or frees them here once it has ended; under
    // the lock.
    void HandBackLocked(std::vector<Item>& later);

    std::vector<Source> sources;
    std::vector<bool> ended;  // handed out to the end (the caller's side)
    std::mutex mutex;
    std::condition_variable changed;
    // The lists get all their room up front, on the constructing thread.
    std::vector<Item> batch;     // the worker's: read, not yet shared
    std::vector<Item> ready;     // read, not yet taken
    std::vector<Item> taken;     // moved out of ready in one go, handed out from takenAt on
    std::vector<Item> recycled;  // the caller's: done with, not yet handed to the worker
    std::vector<Item> toFree;    // handed to the worker, not yet freed
    std::vector<Item> freeing;   // the worker's: being freed
    size_t takenAt = 0;
    bool paused = false;
    bool busy = false;  // the worker is inside a driver call
    bool stopping = false;
    bool allRead = false;        // the worker has read every source and ended
    bool layerEndReady = false;  // ready holds the end of a source
    bool stopped = false;
    std::thread worker;
};
