// The seam between the driver object (CVectorSource) and the sources that are not read through
// an OGR data source of their own:
//
//  - a SourceBackend serves a whole source by itself (the Oracle Spatial source "OCI:", the web
//    object layer "RXL:"): once the driver has handed a name to it, every reading, filtering,
//    field and writing operation of the driver goes to the backend;
//  - a LayerLoader fills an in-memory OGR layer from a file (the GPX reader): the driver makes
//    the memory layer, the loader fills it, and from then on the layer is read and written like
//    any memory layer.
//
// Each one registers itself with the OGR-style driver name that FormatFromName gives for its
// names ("OCI", "RXL", "GPX"), by a static registration object in its own source file:
//
//     ORMIDAL_REGISTER_BACKEND("RXL", SRC_WEBOBJECTS, CreateWebObjectBackend);
//     ORMIDAL_REGISTER_LOADER("GPX", SRC_GPX, "WGS84", CreateGpxLoader);
//
// Every driver object makes one instance of every registered backend when it is made (they
// are the driver's member readers: the Oracle source binds its library at that moment) and
// asks a loader factory for a new loader at each open. A name whose driver name has no
// registration goes to OGR (which then refuses it, no such OGR driver being allowed).
//
// All operations run on the thread of the driver call that reaches them. Operations that the
// driver runs under its lock reach the backend with the lock held; the lock is re-entrant.
#pragma once

#include <memory>

#include "Feature.h"
#include "FieldList.h"
#include "GeoRect.h"
#include "platform/wintypes.h"

class OGRLayer;

namespace ormidal {

// What the driver object offers the backend it serves.
class BackendHost {
public:
    // Transforms count interleaved x, y pairs in place from the map's into the source's
    // coordinate system. Without a transformation (one of the systems missing, or both the
    // same) the points stay as they are and the result is true; false, with xy unchanged,
    // when any point fails.
    virtual bool MapToLayer(double* xy, int count) = 0;

protected:
    ~BackendHost() = default;
};

// A source served entirely by the driver library's own code.
class SourceBackend {
public:
    virtual ~SourceBackend() = default;

    // ---- opening (OpenEx, Close, GetSourceKind, GetExtent) ----

    // Opens the source name (the whole name, prefix included) for reading or, with update 1,
    // for writing. The driver has already set its kind to the backend's kind.
    virtual bool Open(const char* name, int update) = 0;
    // The source's extent in its own coordinates, extent order, after a successful Open.
    // False when the source has no extent: the driver's OpenEx then fails. A source that
    // learns its extent later (web objects) answers true with an all-zero rectangle.
    virtual bool GetExtent(CGeoRect* extent) = 0;
    // The coordinate system of the records, as a text of one of the forms that the driver's
    // SetMapSRS understands ("CoordSys Earth Projection 3, ...", "EPSG:3301", "WGS84"...).
    virtual const char* GetSRSText() = 0;
    // True when the driver's Close ends the source's kind (the driver then reports and serves
    // OGR again); false when the kind and the backend's records stay after Close.
    virtual bool EndsWithClose() const { return true; }
    // True when the records and attribute lists handed out stay with the backend: the driver's
    // FreeFeature and FreeFieldList then leave them alone. Otherwise the driver frees them
    // (ormidal::FreeFeatureRecord), so they must be made with ormidal::NewFeatureRecord and
    // CFieldList (FeatureRecords.h).
    virtual bool KeepsRecords() const { return false; }

    // ---- reading (records are in the source's own coordinates; the driver does not
    //      transform them) ----
    virtual CFeature* GetFirstFeature(int withFields) = 0;
    virtual CFeature* GetNextFeature(int withFields) = 0;
    virtual CFeature* GetFeature(int id, int withFields) { return nullptr; }
    virtual BOOL ReadAttributes(CFeature* feature) = 0;
    virtual int GetFeatureCount() = 0;
    virtual int GetGeometryTypes() { return 0; }

    // ---- filters and labels ----

    // SetSpatialFilterRect with all four values 0.
    virtual void ClearSpatialFilter() { }
    // SetSpatialFilterRect with a rectangle, already transformed by the driver to the source's
    // coordinates (min x, min y, max x, max y); the result is the driver's result.
    virtual int SetSpatialFilterRect(double minX, double minY, double maxX, double maxY) = 0;
    // The record as the caller gave it (map coordinates); host->MapToLayer transforms.
    virtual BOOL SetSpatialFilterGeometry(CFeature* feature) = 0;
    // null clears.
    virtual BOOL SetAttributeFilter(const char* where) = 0;
    virtual void SetLabelExpression(const char* expression) = 0;

    // ---- fields ----
    virtual int GetFieldCount() = 0;
    // name: a buffer of FIELD_NAME_BUFFER characters or null; each out-pointer may be null.
    virtual int GetFieldInfo(int index, char* name, int* type, int* width, int* precision) = 0;

    // ---- writing (records in the source's own coordinates; no transformation) ----
    virtual BOOL AddFeature(CFeature* feature, FieldList* fields) { return FALSE; }
    virtual BOOL UpdateFeature(CFeature* feature, FieldList* fields) { return FALSE; }
    virtual BOOL DeleteFeature(CFeature* feature) { return FALSE; }
};

// Fills an in-memory OGR layer from a file; one loader per open.
class LayerLoader {
public:
    virtual ~LayerLoader() = default;
    // Reads the file into the layer (which carries no coordinate system of its own use: the
    // driver takes the registration's coordinate system for it). False refuses the source;
    // the driver then closes the memory layer and its OpenEx fails.
    virtual bool Load(const char* fileName, int update, OGRLayer* layer) = 0;
    // The bounds of what was loaded, extent order, in the registration's coordinate system;
    // all zero when nothing was loaded.
    virtual CGeoRect GetExtent() = 0;
};

using BackendFactory = std::unique_ptr<SourceBackend> (*)(BackendHost* host);
using LoaderFactory = std::unique_ptr<LayerLoader> (*)();

struct BackendRegistration {
    const char* driverName;  // as FormatFromName returns it ("OCI", "RXL")
    int kind;                // SRC_... that GetSourceKind reports
    BackendFactory create;
};

struct LoaderRegistration {
    const char* driverName;  // as FormatFromName returns it ("GPX")
    int kind;                // SRC_... that GetSourceKind reports
    const char* srsText;     // coordinate system of the loaded coordinates ("WGS84")
    LoaderFactory create;
};

// Registration, normally through the macros below. The texts must live for the process.
// Later registrations of the same driver name replace earlier ones.
bool RegisterBackend(const char* driverName, int kind, BackendFactory create);
bool RegisterLoader(const char* driverName, int kind, const char* srsText, LoaderFactory create);

// The registrations, in registration order (read by the driver object).
const BackendRegistration* RegisteredBackends(int* count);
const LoaderRegistration* FindLoader(const char* driverName);

}  // namespace ormidal

#define ORMIDAL_CONCAT_INNER(a, b) a##b
#define ORMIDAL_CONCAT(a, b) ORMIDAL_CONCAT_INNER(a, b)
#define ORMIDAL_REGISTER_BACKEND(driverName, kind, factory)                                        \
    static const bool ORMIDAL_CONCAT(ormidalBackendRegistered_, __LINE__) =                        \
        ::ormidal::RegisterBackend(driverName, kind, factory)
#define ORMIDAL_REGISTER_LOADER(driverName, kind, srsText, factory)                                \
    static const bool ORMIDAL_CONCAT(ormidalLoaderRegistered_, __LINE__) =                         \
        ::ormidal::RegisterLoader(driverName, kind, srsText, factory)
