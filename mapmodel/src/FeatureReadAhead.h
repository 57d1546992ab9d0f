// Reading a layer's features on a worker thread while the drawing draws the ones read before:
// the driver's reading (file, parsing, conversion into records) and the engine's drawing then
// overlap, and the features still come in the driver's order.
//
// The driver is only ever called from one thread at a time: the worker reads, and the drawing
// thread calls the driver only after Pause (for the message pump, whose handlers may reach the
// driver) or Stop. Records handed out by Next belong to the caller.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "Feature.h"
#include "VectorSource.h"

class FeatureReadAhead {
public:
    // Starts reading from the first feature (GetFirstFeature, then GetNextFeature).
    FeatureReadAhead(VectorSource* source, int withFields);
    ~FeatureReadAhead();
    FeatureReadAhead(const FeatureReadAhead&) = delete;
    FeatureReadAhead& operator=(const FeatureReadAhead&) = delete;

    // The next feature in the driver's order; null at the end of the layer.
    CFeature* Next();
    // Waits until the worker is between two driver calls and keeps it there until Resume.
    void Pause();
    void Resume();
    // Ends the reading: the worker stops and what it read ahead goes back to the driver
    // (FreeFeature). True when the layer was read to its end with nothing left over.
    bool Stop();

private:
    void Work();

    VectorSource* source;
    const int withFields;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<CFeature*> ready;      // read, not yet taken
    std::deque<CFeature*> taken;      // moved out of ready in one go, handed out one by one
    bool paused = false;
    bool busy = false;                // the worker is inside a driver call
    bool stopping = false;
    bool atEnd = false;               // the driver answered null
    bool stopped = false;
    bool complete = false;            // Stop's answer, kept for later calls
    std::thread worker;
};
