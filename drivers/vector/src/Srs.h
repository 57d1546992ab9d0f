// Source names and coordinate systems: the name test, coordinate systems given as text (with
// the national L-EST names), coordinate transformations and their cache, and the
// transformation of interleaved coordinate arrays.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

class OGRSpatialReference;
class OGRCoordinateTransformation;
class OGRLayer;

namespace ormidal {

// The OGR driver name for a source name ("OCI", "SDE", "PostgreSQL", "RXL", "RJL" by prefix
// before a colon at position 2 or 3; "MapInfo file", "ESRI Shapefile", "DGN", "GPX" by the
// extension); null when the name is refused. matched (may be null) becomes 0 when the prefix
// test was entered, 1 when the extension test was.
const char* FormatFromName(const char* name, int* matched);

// SetWellKnownGeogCS with the national names: "LEST97"/"EST97" and "LEST92"/"EST92" give the
// geographic systems "Est97" and "Est92" (GRS 1980, no datum shift); everything else is OGR's.
// 0 when set, OGR's failure code (6) for an unknown name.
int SetWellKnownGeogCSEx(OGRSpatialReference* srs, const char* name);

// Fills srs from a coordinate system text: "NAD27", "NAD83", "WGS72", "WGS84", "EST97",
// "EST92"; "EPSG:<code>"; OGC WKT beginning "GEOGCS"; ESRI WKT beginning "PROJCS"; a MapInfo
// "CoordSys" clause. 0 for a text of one of these forms, even when its content is refused
// (srs then stays empty); 5 for any other text. The axis order is always the traditional GIS
// order (x = easting or longitude).
int ParseSRSText(OGRSpatialReference* srs, const char* text);
constexpr int kSrsTextRefused = 5;

// A new transformation, with the PROJ set-up lines in the debug log; null when it cannot be
// made (GDAL's message goes to the log).
OGRCoordinateTransformation* CreateTransformation(const OGRSpatialReference* source,
                                                  const OGRSpatialReference* target);

// Transforms count interleaved x, y pairs in place with one call. True when every point was
// transformed to finite values; otherwise false and xy is left unchanged.
bool TransformXY(OGRCoordinateTransformation* transformation, int count, double* xy);

struct TransformationDeleter {
    void operator()(OGRCoordinateTransformation* t) const;
};
using TransformationPtr = std::unique_ptr<OGRCoordinateTransformation, TransformationDeleter>;

struct SpatialReferenceDeleter {
    void operator()(OGRSpatialReference* s) const;
};
using SpatialReferencePtr = std::unique_ptr<OGRSpatialReference, SpatialReferenceDeleter>;

// A new empty spatial reference in the traditional GIS axis order.
SpatialReferencePtr NewSpatialReference();
// A copy of srs (null for null) in the traditional GIS axis order.
SpatialReferencePtr CloneSpatialReference(const OGRSpatialReference* srs);

// The systems of texts that ParseSRSText had to read through PROJ (EPSG codes, WKT), kept for
// the process: CopyKnownSrsText fills srs with the system of a text kept before (false when
// there is none), KeepSrsText keeps a copy of a system made from its text.
bool CopyKnownSrsText(const char* text, OGRSpatialReference* srs);
void KeepSrsText(const char* text, const OGRSpatialReference& srs);

// The system of a shapefile layer (shapePath its ".shp" file) as GDAL's shapefile layer gives
// it, the best match of its .prj file in the PROJ database, with the search made once per
// process for each .prj text (null when the layer has none). Call it before anything else
// reads the layer's system: the layer itself then keeps the system as read from the file.
SpatialReferencePtr ShapefileLayerSrs(OGRLayer* layer, const std::string& shapePath);

// Transformations made from coordinate system texts, kept for reuse: making one costs far more
// than using it. Keyed by the texts; a small number is kept, the oldest dropped first.
class TransformationCache {
public:
    // The transformation from the source text (or, when it is null, the given source system)
    // to the target text (or the given target system); null when a text is refused, a system
    // is missing or the transformation cannot be made. A failure is remembered too, so that
    // its messages are not logged again and again.
    OGRCoordinateTransformation* Get(const char* sourceText, const OGRSpatialReference* source,
                                     const char* targetText, const OGRSpatialReference* target);
    void Clear() { entries.clear(); }

private:
    struct Entry {
        std::string sourceKey;
        std::string targetKey;
        TransformationPtr transformation;
    };
    std::vector<Entry> entries;
    static constexpr size_t kMaxEntries = 8;
};

}  // namespace ormidal
