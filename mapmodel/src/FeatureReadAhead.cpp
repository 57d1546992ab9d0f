/*
 * Runs a worker thread that reads the source's features in batches into the shared ready queue
 * while the caller takes them through Next. One mutex and one condition variable guard ready and
 * the flags, and every change of state notifies all waiters. Next moves the whole ready queue into
 * taken at once, then hands features out without locking. Stop joins the worker and frees whatever
 * was left unread.
 */
#include "FeatureReadAhead.h"

namespace {

// Features read in one go between two looks at the shared state, and how many may wait.
constexpr size_t kBatch = 64;
// The worker waits while ready holds kAhead or more, but it adds whole batches, so ready can reach
// 4095 + 64 = 4159.
constexpr size_t kAhead = 4096;

}  // namespace

FeatureReadAhead::FeatureReadAhead(VectorSource* source, int withFields)
    : source(source), withFields(withFields)
{
    worker = std::thread([this] { Work(); });
}

FeatureReadAhead::~FeatureReadAhead()
{
    Stop();
}

void FeatureReadAhead::Work()
{
    bool first = true;
    std::vector<CFeature*> batch;
    batch.reserve(kBatch);
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        changed.wait(lock, [this] { return stopping || (!paused && ready.size() < kAhead); });
        if (stopping)
            return;
        // busy is set before the lock is released so that Pause, which waits for !busy, never
        // returns while a driver call is running.
        busy = true;
        lock.unlock();
        bool end = false;
        while (batch.size() < kBatch) {
            CFeature* f = nullptr;
            try {
                f = first ? source->GetFirstFeature(withFields) : source->GetNextFeature(withFields);
            } catch (...) {
                // Nothing may leave the thread: a driver that fails this way ends the layer.
            }
            first = false;
            if (!f) {
                end = true;
                break;
            }
            batch.push_back(f);
        }
        lock.lock();
        busy = false;
        ready.insert(ready.end(), batch.begin(), batch.end());
        batch.clear();
        atEnd = end;
        changed.notify_all();
        if (end)
            return;
    }
}

CFeature* FeatureReadAhead::Next()
{
    // taken is touched only by the caller's thread, so it is read without the lock; only the swap
    // with ready needs it.
    if (taken.empty()) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return !ready.empty() || atEnd; });
        taken.swap(ready);
        changed.notify_all();   // room again for the worker
    }
    if (taken.empty())
        return nullptr;
    CFeature* f = taken.front();
    taken.pop_front();
    return f;
}

void FeatureReadAhead::Pause()
{
    std::unique_lock<std::mutex> lock(mutex);
    paused = true;
    changed.wait(lock, [this] { return !busy; });
}

void FeatureReadAhead::Resume()
{
    std::lock_guard<std::mutex> lock(mutex);
    paused = false;
    changed.notify_all();
}

bool FeatureReadAhead::Stop()
{
    if (stopped)
        return complete;
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
        changed.notify_all();
    }
    worker.join();
    stopped = true;
    complete = atEnd && taken.empty() && ready.empty();
    for (CFeature* f : taken)
        source->FreeFeature(f);
    for (CFeature* f : ready)
        source->FreeFeature(f);
    taken.clear();
    ready.clear();
    return complete;
}
