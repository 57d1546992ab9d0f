// Ordered list of feature records. With a releaser (the vector driver object of the layer whose
// features it holds), every element that leaves the list is freed through the releaser.
#pragma once

#include "FeatureList.h"
#include "support/CPtrArray.h"

class VectorSource;

class CFeatureList final : public FeatureList {
public:
    CFeatureList() = default;
    ~CFeatureList();
    CFeatureList(const CFeatureList&) = delete;
    CFeatureList& operator=(const CFeatureList&) = delete;

    int Count() override { return items.count; }
    CFeature* GetAt(int index) override;
    void RemoveAll() override;
    int Add(CFeature* feature) override;

    int InsertAt(int index, CFeature* feature);
    void RemoveAt(int index);
    void SetReleaser(VectorSource* source) { releaser = source; }
    VectorSource* GetReleaser() const { return releaser; }
    void Delete() { delete this; }

    CPtrArray items;
    VectorSource* releaser = nullptr;
};
