// Coordinate systems read once per process: making one from an EPSG code or a WKT text takes
// milliseconds each time through the PROJ database, and a map document hands the same text
// to the driver of every layer.
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include <cpl_conv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include "Srs.h"
#include "support/LayerFileSet.h"
#include "support/RegularFile.h"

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

// The text of the .prj file of the shapefile's set, the one GDAL reads (support/LayerFileSet.h);
// empty when there is none.
std::string PrjText(const std::string& shapePath)
{
    FILE* f = OpenRegularFile(ShapefileSetFile(shapePath, "prj"));
    if (!f)
        return {};
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    std::fclose(f);
    return text;
}

// Sets a configuration option for this thread while it lives, then puts back what was there.
class ThreadOption {
public:
    ThreadOption(const char* key, const char* value) : key(key)
    {
        const char* old = CPLGetThreadLocalConfigOption(key, nullptr);
        hadOld = old != nullptr;
        if (old)
            oldValue = old;
        CPLSetThreadLocalConfigOption(key, value);
    }
    ~ThreadOption() { CPLSetThreadLocalConfigOption(key, hadOld ? oldValue.c_str() : nullptr); }
    ThreadOption(const ThreadOption&) = delete;
    ThreadOption& operator=(const ThreadOption&) = delete;

private:
    const char* key;
    std::string oldValue;
    bool hadOld = false;
};

}  // namespace

SpatialReferencePtr ShapefileLayerSrs(OGRLayer* layer, const std::string& shapePath)
{
    // GDAL's shapefile layer reads its .prj file into a system and then looks for the best
    // match of that system in the PROJ database, milliseconds for every layer. The layer reads
    // its system here, on its first use, without that search; the search is made below once
    // per process for each .prj text, and its result is the layer's system for the driver.
    const bool findMatch = CPLTestBool(CPLGetConfigOption("USE_OSR_FIND_MATCHES", "YES"));
    const OGRSpatialReference* read = nullptr;
    {
        ThreadOption noSearch("USE_OSR_FIND_MATCHES", "NO");
        read = layer->GetSpatialRef();
    }
    if (!read || !findMatch)
        return CloneSpatialReference(read);
    const std::string prj = PrjText(shapePath);
    const std::string key = prj.empty() ? std::string() : "prj " + prj;
    SpatialReferencePtr srs = NewSpatialReference();
    if (!key.empty() && CopyKnownSrsText(key.c_str(), srs.get()))
        return srs;
    if (OGRSpatialReference* match = read->FindBestMatch())
        srs.reset(match);
    else
        srs = CloneSpatialReference(read);
    srs->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    if (!key.empty())
        KeepSrsText(key.c_str(), *srs);
    return srs;
}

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
