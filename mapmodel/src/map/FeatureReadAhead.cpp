#include "map/FeatureReadAhead.h"

namespace {

// Features read in one go between two looks at the shared state, and how many may wait.
constexpr size_t kBatch = 64;
constexpr size_t kAhead = 4096;

}  // namespace

FeatureReadAhead::FeatureReadAhead(std::vector<Source> list)
    : sources(std::move(list)), ended(sources.size(), false)
{
    worker = std::thread([this] { Work(); });
}

FeatureReadAhead::~FeatureReadAhead()
{
    Stop();
}

// Reads up to a batch of source k into batch; true at the source's end (its end item added).
bool FeatureReadAhead::ReadBatch(int k, bool first, std::vector<Item>& batch)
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
    std::vector<Item> batch;
    batch.reserve(kBatch + 1);
    std::unique_lock<std::mutex> lock(mutex);
    int k = 0;
    bool first = true;
    while (static_cast<size_t>(k) < sources.size()) {
        changed.wait(lock, [this] { return stopping || (!paused && readyFeatures < kAhead); });
        if (stopping)
            return;
        busy = true;
        lock.unlock();
        const bool end = ReadBatch(k, first, batch);
        first = false;
        lock.lock();
        busy = false;
        ready.insert(ready.end(), batch.begin(), batch.end());
        readyFeatures += batch.size();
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
        if (taken.empty()) {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [this] { return !ready.empty() || allRead || stopping; });
            if (ready.empty())
                return nullptr;
            readyFeatures = 0;
            taken.swap(ready);
            changed.notify_all();  // room again for the worker
        }
        const Item item = taken.front();
        taken.pop_front();
        if (item.source == k) {
            if (!item.feature)
                ended[static_cast<size_t>(k)] = true;
            return item.feature;
        }
        if (item.source < k) {
            Release(item);  // a source passed over
            continue;
        }
        taken.push_front(item);  // a later source's: this one has no more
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
    for (const Item& item : taken)
        Release(item);
    for (const Item& item : ready)
        Release(item);
    taken.clear();
    ready.clear();
}
