// The features of a vector layer's last drawing, for what comes after the drawing (labels, the
// pick tools). A layer keeps the features its drawing read (`drawnFeatures`) only while they
// take little memory; when a drawing reads more, the layer keeps none and says so
// (`drawnWhole` false), and the features are read again from the source over the part of the
// view that is asked for. Either way they come in the order of the drawing.
#pragma once

#include "Feature.h"
#include "GeoRect.h"

class CGisLayerImpl;
class VectorSource;

// Memory a record takes as the drawing keeps it: the record, its vertices, part counts and
// label (the heap's own overhead included).
size_t KeptRecordBytes(const CFeature* feature);

class DrawnFeatureReader {
public:
    // Over box (extent order, map units; the part of the last drawing's view asked for). With
    // labels, kept features read without their label text are read again with it.
    DrawnFeatureReader(CGisLayerImpl* layer, const CGeoRect& box, bool labels = false);
    ~DrawnFeatureReader();
    DrawnFeatureReader(const DrawnFeatureReader&) = delete;
    DrawnFeatureReader& operator=(const DrawnFeatureReader&) = delete;

    // The next feature; null at the end. One read again lives until the next call unless the
    // caller takes it.
    CFeature* Next();
    // The feature Next gave last, now the caller's to free through Source(), when it was read
    // again; null for one of the kept list (that stays the layer's).
    CFeature* Take();
    // The source that frees the features taken; null while reading the kept list.
    VectorSource* Source() const { return source; }

private:
    void Free();
    void WidenPoints(CFeature* f) const;

    CGisLayerImpl* layer;
    CGeoRect box;
    VectorSource* source = nullptr;  // reading again (not the kept list)
    CFeature* current = nullptr;     // read again, not taken
    int at = 0;                      // next element of the kept list
    bool started = false;
};
