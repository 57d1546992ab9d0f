// Shared helpers of the vector driver's tests: the real libOrmidal.so bound as the map model
// binds it, temporary folders, and fixtures written through GDAL.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Exports.h"
#include "Feature.h"
#include "FieldList.h"
#include "SourceKinds.h"
#include "VectorSource.h"
#include "testing/ModuleLibrary.h"

namespace ormidal {
class CVectorSource;
}

namespace testsupport {

// libOrmidal.so from the program folder (TV_BIN_DIR), loaded once per test program.
// The real libOrmidal.so, with GDAL's drivers registered for the tests' own GDAL calls.
const OrmidalLibrary& Library();

// A driver object that frees itself.
class Driver {
public:
    Driver();
    ~Driver();
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;
    VectorSource* operator->() const { return source; }
    VectorSource* get() const { return source; }

private:
    VectorSource* source = nullptr;
};

// A driver object of the library's objects linked into this program, not of the loaded library:
// the hooks set here (the file replacement's steps, the append's steps) reach its writes, where
// the loaded library keeps hooks of its own. Its log goes to the folder the loaded library logs
// to. The caller includes "CVectorSource.h".
std::unique_ptr<ormidal::CVectorSource> LocalDriver();

// A fresh temporary folder, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return dir; }
    std::string file(const std::string& name) const { return dir + "/" + name; }

private:
    std::string dir;
};

struct FieldSpec {
    std::string name;
    int type;  // OGR field type code
    int width = 0;
    int precision = 0;
};

struct FeatureSpec {
    std::string wkt;                  // "" = no geometry
    std::vector<std::string> values;  // one text per field, "" = unset
};

// Writes a one-layer data source through GDAL: driverName "ESRI Shapefile", "MapInfo File"
// (.tab, or .mif with FORMAT=MIF), "DGN"; srs a user input text ("EPSG:3301") or "" for none.
// Layer creation options "KEY=VALUE". False when GDAL refuses.
bool WriteSource(const std::string& driverName, const std::string& path, const std::string& srs,
                 const std::vector<FieldSpec>& fields, const std::vector<FeatureSpec>& features,
                 const std::vector<std::string>& layerOptions = {},
                 const std::vector<std::string>& datasetOptions = {});

// Reads every feature of the first layer through GDAL (optionally with a spatial filter
// rectangle) and returns the FIDs in reading order.
std::vector<long long> ReadFids(const std::string& path, const double* rect = nullptr);

// Builds a .qix for a shapefile as GDAL does ("CREATE SPATIAL INDEX ON").
bool CreateSpatialIndex(const std::string& shpPath);

// All records of the driver, freed; (id, type) pairs and the labels.
struct RecordInfo {
    int id;
    int type;
    int pointCount;
    int partCount;
    std::string label;
    CGeoRect bbox;
    std::vector<CGeoPoint> points;
    std::vector<std::string> values;  // with fields
};
std::vector<RecordInfo> ReadAll(VectorSource* src, bool withFields = false);
RecordInfo Describe(const CFeature* f);

// A record made by the test (freed with FreeTestRecord, never handed to the driver's
// FreeFeature).
CFeature* MakeTestRecord(int type, const std::vector<CGeoPoint>& points,
                         const std::vector<int>& parts);
void FreeTestRecord(CFeature* f);

// Text of the library's log files in the test's log folder, TestLogFolder (all days together).
std::string ReadLibraryLog();

}  // namespace testsupport
