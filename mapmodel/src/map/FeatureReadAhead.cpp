#include "map/FeatureReadAhead.h"

FeatureReadAhead::FeatureReadAhead(std::vector<Source> list)
    : sources(std::move(list)), ended(sources.size(), false)
{
    // A batch goes to ready only while fewer than kAhead wait there.
    batch.reserve(kBatch);
    ready.reserve(kAhead + kBatch);
    taken.reserve(kAhead + kBatch);
    recycled.reserve(kAhead + kBatch);
    toFree.reserve(2 * (kAhead + kBatch));
    freeing.reserve(2 * (kAhead + kBatch));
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
        changed.wait(lock, [this] {
            return stopping || (!paused && (ready.size() < kAhead || !toFree.empty()));
        });
        if (stopping)
            return;
        busy = true;
        freeing.swap(toFree);
        const bool read = ready.size() < kAhead;
        lock.unlock();
        // The recycled records go back first: the batch read next reuses their memory.
        ReleaseAll(freeing);
        const bool end = read && ReadBatch(k, first);
        if (read)
            first = false;
        lock.lock();
        busy = false;
        ready.insert(ready.end(), batch.begin(), batch.end());
        batch.clear();
        if (end) {
            ++k;
            first = true;
            layerEndReady = true;
        }
        // The drawing is woken for a handover's worth, a layer's end, or a pause that waits.
        if (ready.size() >= kHandOver || end || paused)
            changed.notify_all();
    }
    allRead = true;
    changed.notify_all();
}

void FeatureReadAhead::HandBackLocked(std::vector<Item>& later)
{
    if (!allRead) {
        toFree.insert(toFree.end(), recycled.begin(), recycled.end());
        recycled.clear();
        return;
    }
    // The worker has ended: nothing reads the drivers any more, the caller frees them.
    later.swap(recycled);
    later.insert(later.end(), toFree.begin(), toFree.end());
    toFree.clear();
}

CFeature* FeatureReadAhead::Next(int k)
{
    if (k < 0 || static_cast<size_t>(k) >= sources.size() || ended[static_cast<size_t>(k)])
        return nullptr;
    for (;;) {
        if (takenAt == taken.size()) {
            std::vector<Item> later;
            bool none = false;
            {
                std::unique_lock<std::mutex> lock(mutex);
                // Waits for a handover's worth, so that the two threads seldom wake each
                // other; a layer's end comes at once.
                changed.wait(lock, [this] {
                    return ready.size() >= kHandOver || layerEndReady || allRead || stopping;
                });
                HandBackLocked(later);
                none = ready.empty();
                if (!none) {
                    taken.clear();
                    takenAt = 0;
                    taken.swap(ready);
                    layerEndReady = false;
                }
                changed.notify_all();  // room again for the worker, or records to free
            }
            ReleaseAll(later);
            if (none)
                return nullptr;
        }
        const Item item = taken[takenAt++];
        if (item.source == k) {
            if (!item.feature)
                ended[static_cast<size_t>(k)] = true;
            return item.feature;
        }
        if (item.source < k) {
            if (item.feature)
                recycled.push_back(item);  // a source passed over
            continue;
        }
        --takenAt;  // a later source's: this one has no more
        return nullptr;
    }
}

void FeatureReadAhead::Recycle(int k, CFeature* feature)
{
    if (!feature || k < 0 || static_cast<size_t>(k) >= sources.size())
        return;
    if (stopped) {
        sources[static_cast<size_t>(k)].source->FreeFeature(feature);
        return;
    }
    recycled.push_back(Item{k, feature});
    if (recycled.size() < kAhead + kBatch)
        return;
    std::vector<Item> later;
    {
        std::lock_guard<std::mutex> lock(mutex);
        HandBackLocked(later);
        changed.notify_all();
    }
    ReleaseAll(later);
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

void FeatureReadAhead::ReleaseAll(std::vector<Item>& items)
{
    // The records come from the drawing thread's cache: freeing them one after the other
    // would wait on memory for each record and again for the heap's header of each of its
    // blocks. The records some way ahead are fetched first, and a few ahead their blocks'
    // headers (the heap keeps a block's size just before it).
    constexpr size_t kRecordsAhead = 16;
    constexpr size_t kBlocksAhead = 8;
    auto header = [](const void* block) {
        if (block)
            __builtin_prefetch(static_cast<const char*>(block) - 16);
    };
    const size_t n = items.size();
    for (size_t i = 0; i < n; ++i) {
        if (i + kRecordsAhead < n && items[i + kRecordsAhead].feature)
            __builtin_prefetch(items[i + kRecordsAhead].feature);
        if (i + kBlocksAhead < n) {
            if (const CFeature* f = items[i + kBlocksAhead].feature) {
                header(f->points);
                header(f->partCounts);
                header(f->label);
            }
        }
        Release(items[i]);
    }
    items.clear();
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
    taken.clear();
    takenAt = 0;
    ReleaseAll(ready);
    ReleaseAll(recycled);
    ReleaseAll(toFree);
    ReleaseAll(freeing);
    ReleaseAll(batch);
}
