#include "map/DrawnFeatures.h"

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

DrawnFeatureReader::DrawnFeatureReader(CGisLayerImpl* layer, const CGeoRect& box)
    : layer(layer), box(box)
{
    if (layer && !layer->drawnWhole)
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
    if (layer->drawnWhole) {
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
    return current;
}

CFeature* DrawnFeatureReader::Take()
{
    CFeature* f = current;
    current = nullptr;
    return f;
}
