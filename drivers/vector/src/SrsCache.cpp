// Coordinate systems read once per process: making one from an EPSG code or a WKT text takes
// milliseconds each time through the PROJ database, and a map document hands the same text
// to the driver of every layer.
#include <map>
#include <mutex>
#include <string>

#include <ogr_spatialref.h>

#include "Srs.h"

namespace ormidal {

namespace {

// Texts and their systems; a bounded number, the whole cache dropped when it is full.
class SrsCache {
public:
    bool Copy(const std::string& key, OGRSpatialReference* into)
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = entries.find(key);
        if (it == entries.end())
            return false;
        *into = *it->second;
        return true;
    }
    void Keep(const std::string& key, const OGRSpatialReference& srs)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (entries.size() >= kMaxEntries)
            entries.clear();
        entries[key] = CloneSpatialReference(&srs);
    }

private:
    static constexpr size_t kMaxEntries = 32;
    std::mutex mutex;
    std::map<std::string, SpatialReferencePtr> entries;
};

// Made once and never destroyed: the systems it holds must not be freed after PROJ has ended
// at the process's exit.
SrsCache& TextCache()
{
    static SrsCache* cache = new SrsCache;
    return *cache;
}

}  // namespace

bool CopyKnownSrsText(const char* text, OGRSpatialReference* srs)
{
    return text && srs && TextCache().Copy(text, srs);
}

void KeepSrsText(const char* text, const OGRSpatialReference& srs)
{
    if (text && !srs.IsEmpty())
        TextCache().Keep(text, srs);
}

}  // namespace ormidal
