#include "map/DrawnFeatures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "map/CGisMap.h"
#include "map/GisLayerImpl.h"
#include "VectorSource.h"

size_t KeptRecordBytes(const CFeature* feature)
{
    // Every block the heap hands out costs about this much beyond what it holds.
    constexpr size_t kBlockOverhead = 16;
    size_t bytes = sizeof(CFeature) + kBlockOverhead;
    if (feature->pointCount > 0)
        bytes += static_cast<size_t>(feature->pointCount) * sizeof(CGeoPoint) + kBlockOverhead;
    if (feature->partCount > 0)
        bytes += static_cast<size_t>(feature->partCount) * sizeof(int32_t) + kBlockOverhead;
    if (feature->label)
        bytes += std::strlen(feature->label) + 1 + kBlockOverhead;
    return bytes;
}

DrawnFeatureReader::DrawnFeatureReader(CGisLayerImpl* layer, const CGeoRect& box, bool labels)
    : layer(layer), box(box)
{
    if (layer && (!layer->drawnWhole || (labels && layer->drawnWithoutLabels)))
        source = layer->GetOpenDriver();
}

DrawnFeatureReader::~DrawnFeatureReader()
{
    Free();
    // The source's filter goes back to the view, as the drawing left it.
    if (source && started && layer->map) {
        const CGeoRect& view = layer->map->view;
        layer->SetViewFilter(view[0], view[1], view[2], view[3]);
    }
}

void DrawnFeatureReader::Free()
{
    if (source && current)
        source->FreeFeature(current);
    current = nullptr;
}

CFeature* DrawnFeatureReader::Next()
{
    if (!layer)
        return nullptr;
    if (layer->drawnWhole && !source) {
        CFeatureList& kept = layer->drawnFeatures;
        while (at < kept.Count())
            if (CFeature* f = kept.GetAt(at++))
                return f;
        return nullptr;
    }
    if (!source)
        return nullptr;
    Free();
    if (!started) {
        started = true;
        layer->SetViewFilter(box[0], box[1], box[2], box[3]);
        current = source->GetFirstFeature(0);
    } else {
        current = source->GetNextFeature(0);
    }
    WidenPoints(current);
    return current;
}

// A point's box as the drawing leaves it: widened by the layer's symbol, half its size plus
// a margin to each side, in map units of the view.
void DrawnFeatureReader::WidenPoints(CFeature* f) const
{
    CGisMap* map = layer->map;
    if (!f || (f->type != FT_POINT && f->type != FT_MULTIPOINT) || !map ||
        map->GetWindowWidth() <= 0 || map->GetWindowHeight() <= 0)
        return;
    const double half = std::trunc((static_cast<double>(layer->GetStyle()->symbol.size) + 5) / 2);
    const double dx = half * map->GetExtentWidth() / map->GetWindowWidth();
    const double dy = half * map->GetExtentHeight() / map->GetWindowHeight();
    CGeoRect& b = f->bbox;  // left (min x), top (max y), right, bottom
    for (int i = 0; i < f->partCount && i < f->pointCount; ++i) {
        const CGeoPoint& v = f->points[i];
        if (!std::isfinite(v.x) || !std::isfinite(v.y))
            continue;
        b[0] = std::min(b[0], v.x - dx);
        b[2] = std::max(b[2], v.x + dx);
        b[3] = std::min(b[3], v.y - dy);
        b[1] = std::max(b[1], v.y + dy);
    }
}

CFeature* DrawnFeatureReader::Take()
{
    CFeature* f = current;
    current = nullptr;
    return f;
}
