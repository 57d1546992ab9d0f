#include "map/FeatureReadAhead.h"

namespace {

// Features read in one go between two looks at the shared state, and how many may wait. The
// drawing keeps every feature it draws, so what waits costs little more than the records; with
// room for many the worker seldom has to sleep and wake again, which on a busy machine each time
// waits for a free processor.
constexpr size_t kBatch = 64;
constexpr size_t kAhead = 65536;

}  // namespace

FeatureReadAhead::FeatureReadAhead(std::vector<Source> list)
    : sources(std::move(list)), ended(sources.size(), false)
{
    // A batch goes to ready only while fewer than kAhead wait there.
    batch.reserve(kBatch);
    ready.reserve(kAhead + kBatch);
    taken.reserve(kAhead + kBatch);
    worker = std::thread([this] { Work(); });
}

FeatureReadAhead::~FeatureReadAhead()
{
    Stop();
}

// Reads up to a batch of source k into batch; true at the source's end (its end item added).
bool FeatureReadAhead::ReadBatch(int k, bool first)
{
    VectorSource* source = sources[static_cast<size_t>(k)].source;
    const int withFields = sources[static_cast<size_t>(k)].withFields;
    while (batch.size() < kBatch) {
        CFeature* f = nullptr;
        try {
            f = first ? source->GetFirstFeature(withFields) : source->GetNextFeature(withFields);
        } catch (...) {
            // Nothing may leave the thread: a driver that fails this way ends the source.
        }
        first = false;
        batch.push_back(Item{k, f});
        if (!f)
            return true;
    }
    return false;
}

void FeatureReadAhead::Work()
{
    std::unique_lock<std::mutex> lock(mutex);
    int k = 0;
    bool first = true;
    while (static_cast<size_t>(k) < sources.size()) {
        changed.wait(lock, [this] { return stopping || (!paused && ready.size() < kAhead); });
        if (stopping)
            return;
        busy = true;
        lock.unlock();
        const bool end = ReadBatch(k, first);
        first = false;
        lock.lock();
        busy = false;
        ready.insert(ready.end(), batch.begin(), batch.end());
        batch.clear();
        if (end) {
            ++k;
            first = true;
        }
        changed.notify_all();
    }
    allRead = true;
}

CFeature* FeatureReadAhead::Next(int k)
{
    if (k < 0 || static_cast<size_t>(k) >= sources.size() || ended[static_cast<size_t>(k)])
        return nullptr;
    for (;;) {
        if (takenAt == taken.size()) {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [this] { return !ready.empty() || allRead || stopping; });
            if (ready.empty())
                return nullptr;
            taken.clear();
            takenAt = 0;
            taken.swap(ready);
            changed.notify_all();  // room again for the worker
        }
        const Item item = taken[takenAt++];
        if (item.source == k) {
            if (!item.feature)
                ended[static_cast<size_t>(k)] = true;
            return item.feature;
        }
        if (item.source < k) {
            Release(item);  // a source passed over
            continue;
        }
        --takenAt;  // a later source's: this one has no more
        return nullptr;
    }
}

bool FeatureReadAhead::ReachedEnd(int k) const
{
    return k >= 0 && static_cast<size_t>(k) < sources.size() && ended[static_cast<size_t>(k)];
}

void FeatureReadAhead::Release(const Item& item)
{
    if (item.feature)
        sources[static_cast<size_t>(item.source)].source->FreeFeature(item.feature);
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

void FeatureReadAhead::Stop()
{
    if (stopped)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
        changed.notify_all();
    }
    worker.join();
    stopped = true;
    for (size_t i = takenAt; i < taken.size(); ++i)
        Release(taken[i]);
    for (const Item& item : ready)
        Release(item);
    taken.clear();
    takenAt = 0;
    ready.clear();
}
