// The vector driver object: one per layer, behind CreateOrmidal, seen through VectorSource.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "LabelExpression.h"
#include "QixIndex.h"
#include "ShapeAppend.h"
#include "ShapeBoxes.h"
#include "SourceBackend.h"
#include "Srs.h"
#include "VectorSource.h"
#include "support/CStr.h"

class GDALDataset;
class GDALDriver;
class ShapefileLock;
class OGRLayer;
class OGRFeature;
class OGRFeatureDefn;
class OGRFieldDefn;
class OGRGeometry;

namespace ormidal {

class CVectorSource final : public VectorSource, public BackendHost {
public:
    CVectorSource();
    ~CVectorSource();
    CVectorSource(const CVectorSource&) = delete;
    CVectorSource& operator=(const CVectorSource&) = delete;

    // LayerDriver
    int GetSourceKind() override;
    const char* GetName() override;
    int Open(const char* name) override;
    void Close() override;
    CGeoRect GetExtent() override;
    int ExportLayer(const char* fileName) override;
    void SetDebugLog(int flag) override;
    BOOL SetMapSRS(const char* srs) override;
    BOOL HasSRS() override;
    BOOL IsGeographic() override;
    BOOL IsProjected() override;

    // VectorSource
    CFeature* GetFirstFeature(int withFields) override;
    CFeature* GetNextFeature(int withFields) override;
    CFeature* GetFeature(int id, int withFields) override;
    void FreeFieldList(FieldList* list) override;
    void FreeFeature(CFeature* feature) override;
    BOOL SelectLayer(const char* layerName) override;
    void SetLabelExpression(const char* expression) override;
    int SetSpatialFilterRect(double minX, double minY, double maxX, double maxY) override;
    BOOL CreateMemoryLayer(const char* layerName) override;
    int CreateField(const char* name, int type, int width, int precision) override;
    BOOL AddFeature(CFeature* feature, FieldList* fields, const char* srs) override;
    BOOL DeleteFeature(CFeature* feature) override;
    int GetFieldCount() override;
    BOOL ReadAttributes(CFeature* feature) override;
    int GetFieldInfo(int index, char* name, int* type, int* width, int* precision) override;
    int OpenEx(const char* name, int update) override;
    BOOL SetSpatialFilterGeometry(CFeature* feature) override;
    BOOL SetAttributeFilter(const char* where) override;
    int GetGeometryTypes() override;
    BOOL UpdateFeature(CFeature* feature, FieldList* fields, const char* srs, int flush) override;
    int GetFeatureCount() override;
    BOOL TransformPoints(double* xy, int count, const char* target, const char* source) override;

    // BackendHost
    bool MapToLayer(double* xy, int count) override;

    // The fields, in the order the driver object has always had them.
    GDALDataset* dataSource = nullptr;
    OGRLayer* layer = nullptr;
    char labelExpression[256] = {};
    int32_t kind = 0;
    int32_t typeMask = 0;
    TransformationPtr layerToMap;
    TransformationPtr mapToLayer;
    CGeoRect extent;
    SpatialReferencePtr layerSRS;
    SpatialReferencePtr mapSRS;
    CStr name;

private:
    struct BackendSlot {
        const char* driverName;
        int kind;
        std::unique_ptr<SourceBackend> backend;
    };

    // The backend that serves the open source, null when OGR does.
    SourceBackend* backend() { return active; }
    void makeTransformations();
    void destroyTransformations();
    bool makeMemoryLayer(const char* layerName, const OGRSpatialReference* srs);
    CFeature* recordFromOgr(OGRFeature* feature, int withFields, bool* skipped);
    CFeature* nextRecord(int withFields);
    OGRCoordinateTransformation* writeTransformation(const char* srsText);
    // Builds an OGR feature for the layer from a record (vertices transformed by t when given)
    // and a list; null when the record cannot be written or a vertex cannot be transformed.
    OGRFeature* buildFeature(CFeature* record, FieldList* list, OGRCoordinateTransformation* t,
                             OGRFeature* base);
    // Clears the spatial filter (SetSpatialFilterRect with four zeros); 1.
    int clearSpatialFilter();
    bool isShapefile() const;
    // Before a write to a shapefile layer: its index file is removed (and GDAL made to forget
    // it), so that no read uses an index that misses the write, and marked (MarkIndexOutOfUse,
    // also when another writer removed it already, and again when another process removed
    // this writer's mark); it is rebuilt at Close unless another writer's mark stands. When
    // another process holds the shapefile's lock, the same is done without it (the mark made
    // first, then the index removed); the close tells it when it cannot put the index back. False
    // (error set) when the index is there and cannot be removed: the write must not happen.
    bool takeIndexOutOfUse(std::string* error, int* code);
    void rebuildIndex();
    // The files of a shapefile set as they stand: which files (device, inode), their sizes and
    // times of change; not known when one of the three is missing.
    struct SetIdentity {
        struct File {
            dev_t device;
            ino_t inode;
            off_t size;
            time_t seconds;  // of the last change of the contents (mtime)
            long nanoseconds;
            // Of the last change of the file or its contents (ctime), which no one can set: a
            // write that keeps the size and sets the modification time back still moves it.
            time_t changeSeconds;
            long changeNanoseconds;
            bool operator==(const File&) const = default;
        } file[3]{};
        bool known = false;
        bool operator==(const SetIdentity&) const = default;
    };
    static SetIdentity SetIdentityOf(const std::string& shapePath);
    // Before a write of the driver's own (its append, or GDAL's writer): whether the open
    // shapefile set's files are as this object opened or last wrote them.
    bool setAsLeft() const;
    // After that write, whether it succeeded or not: the files as they now stand are the set as
    // this object left them (openedSet), so that opening it again for writing keeps the open
    // source; when they were not as left before the write, the set is opened anew at the next
    // open and the kept bounds are read again.
    void noteOwnWrite(bool asLeft);
    // An open for writing of the shapefile this object holds open for writing, whose files are
    // as this object opened or last wrote them: the open source stands, its filters
    // cleared and its count and extent taken again as a new open would; true then. An edit
    // layer handed over and back (the GPS track at every segment) thus does not read the
    // whole index file (.shx) again each time.
    bool reuseOpenShapefile(const char* sourceName, int update);
    // Closes what is open before an open of sourceName; a pending rebuild of the index of the
    // same source opened again for writing stays pending.
    void closeBeforeOpen(const char* sourceName, int update);
    // At the open of a shapefile: rebuilds the index a killed writer took out of use
    // (RestoreIndexLeftOut), and one that is damaged or misses shapes unless a running writer's
    // mark stands (RebuildRefusedIndex); one not rebuilt is refused (indexRefused). Each told
    // in the log, as is an index out of use while another writer writes. An index GDAL reads is
    // opened with the layer.
    void checkIndexAtOpen(const char* sourceName);
    // A plain append written by the driver itself (ShapeAppend.h): GDAL's data source is
    // closed before it (GDAL writes what it holds) and stays closed after it (closedAfterAppend):
    // opening it again would read the whole .shx, at every segment of a track. The next use that
    // needs GDAL opens it again with the layer's filters (retryLostLayer); the next append, the
    // layer's fields and count, and an open for writing of the files as this object left them
    // need it not. An append that is not plain opens it again at once for GDAL's writer; when
    // that fails the append fails and the layer is lost until a later use opens it.
    AppendResult appendOwn(OGRFeature* f, int* id, std::string* error);
    // Closes GDAL's data source for the driver's own append, keeping what opens it again and
    // the layer's fields.
    void closeForAppend();
    // Opens the layer lost after an append again, with its filters; true when it is open.
    bool openLostLayer();
    // The same at a later use of the layer, without GDAL's messages of another failure (the
    // first failure logged): files another writer changed meanwhile are counted and bounded
    // again.
    void retryLostLayer();
    // The shapefile this object holds open for writing, also while closed after its append;
    // empty for any other source.
    std::string writtenShapefile() const;
    // The layer's fields: GDAL's, or those kept while closed after an append; null without a
    // layer.
    OGRFeatureDefn* fieldDefn() const;
    // Every write of this object to a shapefile it writes is made under the set's lock
    // (support/ShapefileLock.h), taken into lock once, never waited for. False when another
    // process holds it: nothing may be written; the failure is noted for the caller's box
    // (platform/writefailure.h, FileReplacementError::kLocked) and logged once while it lasts.
    // A file system without flock is logged once, and written as its only writer.
    bool lockSetForWrite(std::unique_ptr<ShapefileLock>* lock);
    // Under the set's lock, before GDAL's writer writes: GDAL's data source holds the files as
    // they are, opened anew when another writer changed them since GDAL read them (GDAL would
    // write its records over the other's) or when it is closed after an append. False when the
    // layer cannot be opened.
    bool openFreshForGdalWrite();
    // Widens the extent by the shape appended (in the layer's system), as GDAL's extent of the
    // files would be.
    void widenExtent(const OGRGeometry* g);
    // Tells the operator, once per file for this object, that an edit was refused because the
    // index could not be removed (code: the removal's errno); the box is shown without the
    // driver lock.
    void tellEditRefused(int code);
    // The spatial filter of an OGR layer (null: none). While the layer's index file is refused
    // the driver filters itself, since GDAL would read the damaged index for any filter.
    void setLayerFilter(std::unique_ptr<OGRGeometry> filter);
    bool passesOwnFilter(OGRFeature* feature) const;
    // The spatial filter a read applies: the driver's own or GDAL's; null when none.
    const OGRGeometry* spatialFilter() const;
    // At the start of a read of a shapefile open for writing for which GDAL reads no index (its
    // index out of use once written by this object, refused, or none at all: a track the
    // program makes anew has none, and none is written beside it), a read with a spatial
    // filter and no attribute filter visits the features whose bounds meet the filter's
    // (shapeBoxes, filled at the first such read) in id order, each tested against the filter
    // as GDAL tests it; any other read is GDAL's. Open for writing rather than written: the
    // layer is the one the program writes (a track reopened the next day is drawn before its
    // first new segment), and its reads stay cheap from its first redraw on.
    void startBoxRead();
    // The next feature of a read through the bounds that passes the filter; null at its end.
    OGRFeature* nextBoxFeature();
    // The layer's features changed other than by the driver's own kept writes: the bounds are
    // filled again at the next read that needs them.
    void forgetBoxes();
    // The layer's feature with this identifier, whatever the sequential reading did before;
    // null when absent.
    OGRFeature* storedFeature(long long id);
    // The features of the OGR layer without filters: GDAL's count less the shapefile records
    // that are no features (deleted, or missing from the .dbf), counted from the .dbf.
    int64_t countFeatures();
    // Features counted one by one through the driver's own spatial filter.
    int64_t countThroughOwnFilter();
    // Makes quickCount what GetFeatureCount answers now, when that is the kept count (an OGR
    // layer without filters whose count is known), else -1. Called under the driver lock
    // after every change of the layer, its filters or the kept count.
    void publishCount();
    // The layer changed: its count is not known.
    void forgetCount();
    // The layer written into a new data source at path (a temporary of the chosen file) by the
    // format's driver; false when anything could not be written.
    bool copyLayer(GDALDriver* driver, const char* path, const char* layerName);
    // The same for a source with its own reader, record by record.
    bool exportRecords(GDALDriver* driver, const char* path, const char* fileName);

    // What reading the OGR layer's features needs of its fields, worked out once per layer,
    // schema and label expression: the field index of every label token (-1: no such field)
    // and, for a shapefile, the fields no token names, which a read without attribute lists
    // leaves unparsed.
    struct FieldPlan {
        const OGRLayer* layer = nullptr;
        const OGRFeatureDefn* defn = nullptr;
        int fieldCount = -1;
        unsigned labelGeneration = 0;
        bool shapefile = false;
        std::vector<int> labelFields;
        std::vector<bool> labelFieldIsInteger;  // a plain 32-bit integer field
        std::vector<OGRFieldDefn*> unusedFields;
    };
    const FieldPlan& fieldPlan();

    std::vector<BackendSlot> backends;
    SourceBackend* active = nullptr;
    std::vector<LabelToken> labelTokens;
    unsigned labelGeneration = 1;  // counts label expression changes
    FieldPlan plan;
    bool memoryLayerMade = false;
    bool attributeFilterSet = false;
    bool indexRefused = false;  // the shapefile's .qix is damaged or stale
    bool gdalIndex = false;     // GDAL reads the shapefile's .qix for a spatial filter
    bool openedForUpdate = false;
    // The index file removed at the first write to the layer, rebuilt when it closes (not when
    // the same source is opened again for writing); empty while the layer has not been written
    // to or has no index.
    std::string indexToRebuild;
    std::string indexShapeFile;  // the shapefile it indexes
    std::string indexMark;       // the mark that rebuilds it after a kill (MarkIndexOutOfUse)
    // The index of a shapefile written to without one, and its folder as it stood when, under
    // the lock, neither the index nor a mark of it was found: while the folder stands so, the
    // next write has no mark to look for (no listing of the folder at each track segment).
    std::string unmarkedIndex;
    FolderMoment unmarkedFolder;
    // The shapefile set opened for writing, as it stood when opened or last written by this
    // object (noteOwnWrite).
    SetIdentity openedSet;
    std::unique_ptr<OGRGeometry> ownFilter;  // the spatial filter applied by the driver
    // The bounds of the features while GDAL reads no index (startBoxRead), and the read through
    // them:
    // the ids it visits and the next one (boxReading false: the read is GDAL's).
    ShapeBoxes shapeBoxes;
    std::vector<int> boxRead;
    size_t boxReadAt = 0;
    bool boxReading = false;
    // The layer closed around an append and not opened again: what opens it as it was.
    struct LostLayer {
        std::string source;
        std::string layerName;
        std::string where;
        std::unique_ptr<OGRGeometry> filter;
    };
    std::unique_ptr<LostLayer> lostLayer;
    // The layer is lost on purpose: closed after the driver's own append (appendOwn), its files
    // as this object left them unless another writer changed them; its fields kept in
    // closedDefn (a reference of a clone of GDAL's).
    bool closedAfterAppend = false;
    OGRFeatureDefn* closedDefn = nullptr;
    bool lostTold = false;      // the log told that the lost layer could not be opened again
    bool lockHeldTold = false;  // the log told that another process holds the set's lock
    // The file whose refused edit the operator was told of; kept across Close, since a
    // layer made editable again is opened anew (the GPS track, at every segment).
    std::string editRefusalTold;
    // The features of the open OGR layer without filters: counted once (-1: not yet) and kept
    // current by the driver's own additions and deletions. Changed under the driver lock.
    int64_t featureCount = -1;
    // The answer of GetFeatureCount while it is featureCount, read without the driver lock;
    // -1 when the count must be asked under the lock (a filter, another source, not known).
    std::atomic<int> quickCount{-1};
    TransformationCache writeTransformations;  // coordinate system text -> layer system
    TransformationCache pointTransformations;  // TransformPoints
};

}  // namespace ormidal
