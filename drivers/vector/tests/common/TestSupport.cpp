/*
 * Loads the library once, wraps its sources, builds and inspects shapefiles through GDAL, and
 * reads the library's log for the driver tests. Library() must run before any GDAL call:
 * WriteSource, Driver and LocalDriver call it, while ReadFids and CreateSpatialIndex rely on an
 * earlier call having registered GDAL's drivers. Records from MakeTestRecord belong to the caller
 * and are freed only through FreeTestRecord, which matches their new[] arrays. Each TempDir is its
 * own folder under /tmp, removed with its contents when the object goes.
 */
#include "TestSupport.h"

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include "CVectorSource.h"
#include "support/CFieldList.h"
#include "support/CLogger.h"

namespace testsupport {

const OrmidalLibrary& Library()
{
    // A function-local static set up on the first call; if the lambda throws, the next call tries
    // again, so a failed load shows up as an exception in each test that needs the library.
    static const OrmidalLibrary& lib = []() -> const OrmidalLibrary& {
        const OrmidalLibrary& l = Ormidal();
        if (!l.Ok())
            throw std::runtime_error(l.error);
        // One object made and freed at once, as the map model does after binding: its create
        // export points the library's log at its log folder, which then also takes GDAL's
        // messages raised by the readers these tests run in-process.
        l.free(l.create());
        GDALAllRegister();
        return l;
    }();
    return lib;
}

Driver::Driver()
{
    // Each Driver owns one source from the library's create export and hands it back through free
    // when destroyed.
    source = Library().create();
}

Driver::~Driver()
{
    Library().free(source);
}

std::unique_ptr<ormidal::CVectorSource> LocalDriver()
{
    Library();
    // The log folder is put in the environment and the preamble run only once per process, however
    // many local sources are made.
    static const bool logged = [] {
        const std::string folder = TestLogFolder();
        setenv("TV_LOG_DIR", folder.c_str(), 1);
        RunCreatePreamble(false, 0);
        return true;
    }();
    (void)logged;
    return std::make_unique<ormidal::CVectorSource>();
}

TempDir::TempDir()
{
    // mkdtemp replaces the six X's in place and creates the folder, so the template must be a
    // writable array.
    char templ[] = "/tmp/ormidal-test-XXXXXX";
    char* d = mkdtemp(templ);
    if (!d)
        throw std::runtime_error("mkdtemp failed");
    dir = d;
}

TempDir::~TempDir()
{
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

bool WriteSource(const std::string& driverName, const std::string& path, const std::string& srs,
                 const std::vector<FieldSpec>& fields, const std::vector<FeatureSpec>& features,
                 const std::vector<std::string>& layerOptions,
                 const std::vector<std::string>& datasetOptions)
{
    Library();
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(driverName.c_str());
    if (!driver)
        return false;
    CPLStringList dsOptions;
    for (const auto& o : datasetOptions)
        dsOptions.AddString(o.c_str());
    // Zero raster size and GDT_Unknown: a dataset for vector layers only.
    GDALDataset* ds = driver->Create(path.c_str(), 0, 0, 0, GDT_Unknown, dsOptions.List());
    if (!ds)
        return false;
    OGRSpatialReference* ref = nullptr;
    if (!srs.empty()) {
        ref = new OGRSpatialReference();
        // Traditional GIS order keeps x before y, so WKT coordinates are taken as written whatever
        // axis order the EPSG code declares.
        ref->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        if (ref->SetFromUserInput(srs.c_str()) != OGRERR_NONE) {
            ref->Release();
            GDALClose(ds);
            return false;
        }
    }
    CPLStringList options;
    for (const auto& o : layerOptions)
        options.AddString(o.c_str());
    std::string layerName = CPLGetBasename(path.c_str());
    OGRLayer* layer = ds->CreateLayer(layerName.c_str(), ref, wkbUnknown, options.List());
    if (ref)
        ref->Release();
    if (!layer) {
        GDALClose(ds);
        return false;
    }
    for (const auto& f : fields) {
        OGRFieldDefn fd(f.name.c_str(), static_cast<OGRFieldType>(f.type));
        fd.SetWidth(f.width);
        fd.SetPrecision(f.precision);
        if (layer->CreateField(&fd) != OGRERR_NONE) {
            GDALClose(ds);
            return false;
        }
    }
    bool ok = true;
    for (const auto& spec : features) {
        OGRFeature* feature = OGRFeature::CreateFeature(layer->GetLayerDefn());
        // An empty WKT leaves the feature without geometry; an unparsable one ends the loop with a
        // false result, keeping the features already written.
        if (!spec.wkt.empty()) {
            OGRGeometry* g = nullptr;
            if (OGRGeometryFactory::createFromWkt(spec.wkt.c_str(), nullptr, &g) != OGRERR_NONE) {
                OGRFeature::DestroyFeature(feature);
                ok = false;
                break;
            }
            feature->SetGeometryDirectly(g);
        }
        // Values past the declared fields are ignored, and empty strings leave their field unset.
        for (size_t i = 0; i < spec.values.size() && i < fields.size(); ++i)
            if (!spec.values[i].empty())
                feature->SetField(static_cast<int>(i), spec.values[i].c_str());
        // A failed CreateFeature makes the result false, but the remaining features are still
        // written.
        if (layer->CreateFeature(feature) != OGRERR_NONE)
            ok = false;
        OGRFeature::DestroyFeature(feature);
    }
    GDALClose(ds);
    return ok;
}

std::vector<long long> ReadFids(const std::string& path, const double* rect)
{
    std::vector<long long> fids;
    GDALDataset* ds = static_cast<GDALDataset*>(
        GDALOpenEx(path.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    // An unopenable path gives an empty list, the same as no matching features.
    if (!ds)
        return fids;
    OGRLayer* layer = ds->GetLayer(0);
    if (rect)
        layer->SetSpatialFilterRect(rect[0], rect[1], rect[2], rect[3]);
    for (auto& f : *layer)
        fids.push_back(f->GetFID());
    GDALClose(ds);
    return fids;
}

bool CreateSpatialIndex(const std::string& shpPath)
{
    GDALDataset* ds = static_cast<GDALDataset*>(
        GDALOpenEx(shpPath.c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, nullptr, nullptr, nullptr));
    if (!ds)
        return false;
    std::string sql = std::string("CREATE SPATIAL INDEX ON ") + ds->GetLayer(0)->GetName();
    OGRLayer* r = ds->ExecuteSQL(sql.c_str(), nullptr, nullptr);
    if (r)
        ds->ReleaseResultSet(r);
    GDALClose(ds);
    // Success is judged by the .qix existing afterwards; the path must end in a four-character
    // extension such as .shp.
    std::string qix = shpPath.substr(0, shpPath.size() - 4) + ".qix";
    return access(qix.c_str(), F_OK) == 0;
}

RecordInfo Describe(const CFeature* f)
{
    RecordInfo r;
    r.id = f->id;
    r.type = f->type;
    r.pointCount = f->pointCount;
    r.partCount = f->partCount;
    // A null label or field value becomes an empty string, so every RecordInfo holds valid
    // strings.
    r.label = f->label ? f->label : "";
    r.bbox = f->bbox;
    for (int i = 0; i < f->pointCount; ++i)
        r.points.push_back(f->points[i]);
    if (f->fields)
        for (int i = 0; i < f->fields->GetItemCount(); ++i) {
            const char* v = f->fields->GetValueAt(i);
            r.values.push_back(v ? v : "");
        }
    return r;
}

std::vector<RecordInfo> ReadAll(VectorSource* src, bool withFields)
{
    std::vector<RecordInfo> out;
    // Each feature is copied into a RecordInfo and freed before the next is fetched, so nothing
    // from the source outlives the loop.
    for (CFeature* f = src->GetFirstFeature(withFields); f; f = src->GetNextFeature(withFields)) {
        out.push_back(Describe(f));
        src->FreeFeature(f);
    }
    return out;
}

CFeature* MakeTestRecord(int type, const std::vector<CGeoPoint>& points,
                         const std::vector<int>& parts)
{
    auto* f = new CFeature();
    f->type = type;
    f->pointCount = static_cast<int>(points.size());
    f->partCount = static_cast<int>(parts.size());
    if (!points.empty()) {
        // Allocated with new[] to match the delete[] in FreeTestRecord.
        f->points = new CGeoPoint[points.size()];
        std::copy(points.begin(), points.end(), f->points);
    }
    if (!parts.empty()) {
        f->partCounts = new int32_t[parts.size()];
        std::copy(parts.begin(), parts.end(), f->partCounts);
    }
    return f;
}

void FreeTestRecord(CFeature* f)
{
    if (!f)
        return;
    delete[] f->points;
    delete[] f->partCounts;
    delete f;
}

std::string ReadLibraryLog()
{
    std::string dir = TestLogFolder();
    // The days' files in name order, the day's file last: what was just logged comes at the end
    // when the folder holds earlier days too (a run across midnight, runs on earlier days).
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // The error_code form turns a missing folder into an empty result instead of an exception.
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::string all;
    for (const auto& file : files) {
        std::ifstream in(file);
        std::stringstream ss;
        ss << in.rdbuf();
        all += ss.str();
    }
    return all;
}

}  // namespace testsupport
