// Ordered list of feature records handed between the libraries.
// Only these four operations cross a library border; the rest of CFeatureList is used
// inside the library that made the list.
#pragma once

struct CFeature;

class FeatureList {
public:
    virtual int Count() = 0;                 // 0
    virtual CFeature* GetAt(int index) = 0;  // 1: null out of range
    virtual void RemoveAll() = 0;            // 2: hands elements to the releaser, if any
    virtual int Add(CFeature* feature) = 0;  // 3: 1 on success, 0 without a slot block

protected:
    ~FeatureList() = default;
};
