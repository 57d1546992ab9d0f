// Shared parts of the map control's benchmarks: the sample map opened through the control or
// the map model, medians, and a counter of a window's repaints (so that the present is part of
// a time).
#pragma once

#include <QEvent>
#include <QObject>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "GisLayer.h"
#include "GisLayers.h"
#include "GisMap.h"
#include "MapControl.h"
#include "SampleStyles.h"
#include "platform/wintypes.h"

namespace fs = std::filesystem;

namespace bench {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

using Clock = std::chrono::steady_clock;

inline double Ms(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

inline double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

inline LRESULT OwnerProc(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

// Counts the repaints of the map window, so that the present is part of the time.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// The sample layers one by one, for a map model that cannot read the document.
inline bool AddSampleLayers(CGisLayers* layers, const fs::path& folder)
{
    const auto& table = SampleLayers();
    for (auto it = table.rbegin(); it != table.rend(); ++it) {
        const std::string file = (folder / it->file).string();
        const int index = layers->AddLayer(it->name, file.c_str(), 0, nullptr);
        if (index < 0)
            return false;
        CGisLayer* layer = layers->GetLayer(index);
        layer->SetStyle(&it->style);
        if (it->zoomMax > 0)
            layer->SetZoomRange(it->zoomMin, it->zoomMax);
    }
    return true;
}

inline bool OpenMap(GisMap* viaMap, MapControl* viaControl, const std::string& gst, bool& fromTable)
{
    const int opened =
        viaControl ? viaControl->OpenGeoset(gst.c_str()) : viaMap->OpenGeoset(gst.c_str());
    if (opened) {
        fromTable = false;
        return true;
    }
    fromTable = true;
    CGisLayers* layers = viaControl ? viaControl->GetLayers() : viaMap->GetLayers();
    return AddSampleLayers(layers, fs::path(gst).parent_path());
}

}  // namespace bench
