/*
 * Wraps a pointer array of features. When a releaser is set, each feature removed is handed to it
 * to be freed; without one, removal only drops the pointer.
 */
#include "support/CFeatureList.h"

#include "VectorSource.h"

CFeatureList::~CFeatureList()
{
    RemoveAll();
}

CFeature* CFeatureList::GetAt(int index)
{
    return static_cast<CFeature*>(items.GetItem(index));
}

void CFeatureList::RemoveAll()
{
    if (releaser)
        for (int i = 0; i < items.count; ++i)
            releaser->FreeFeature(static_cast<CFeature*>(items.items[i]));
    items.RemoveAll();
}

int CFeatureList::Add(CFeature* feature)
{
    // 1 when the pointer was stored, 0 when the array could not grow.
    return items.Add(feature) >= 0 ? 1 : 0;
}

int CFeatureList::InsertAt(int index, CFeature* feature)
{
    return items.InsertAt(index, feature) >= 0 ? 1 : 0;
}

void CFeatureList::RemoveAt(int index)
{
    if (index < 0 || index >= items.count)
        return;
    if (releaser)
        releaser->FreeFeature(static_cast<CFeature*>(items.items[index]));
    items.RemoveAt(index);
}
