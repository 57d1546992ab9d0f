#include "CVectorSource.h"
#include "OracleSource.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <cpl_conv.h>
#include <cpl_string.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include "BoxTransform.h"
#include "DbfRecords.h"
#include "ExportFields.h"
#include "ExportFiles.h"
#include "FeatureRecords.h"
#include "Library.h"
#include "MapFileCheck.h"
#include "QixIndex.h"
#include "SourceKinds.h"
#include "platform/paths.h"
#include "support/CFieldList.h"
#include "support/CLogger.h"
#include "support/LayerFileSet.h"
#include "support/LibraryPath.h"
#include "support/RegularFile.h"
#include "platform/writefailure.h"
#include "support/FileReplacement.h"
#include "support/ShapefileLock.h"

namespace ormidal {

namespace {

// How closely the layer's extent is followed into map coordinates: steps per side, and lines
// across in either direction.
constexpr int kExtentSegments = 64;
constexpr int kExtentInnerLines = 15;
// The same for the view filter, set at every drawing: coarser, as the box is widened by how
// far the lines bend between samples anyway.
constexpr int kFilterSegments = 16;
constexpr int kFilterInnerLines = 3;

bool allZero(double a, double b, double c, double d)
{
    return a == 0.0 && b == 0.0 && c == 0.0 && d == 0.0;
}

bool isAllowedDriver(const char* driverName)
{
    for (const char* const* d = AllowedOgrDrivers(); *d; ++d)
        if (strcasecmp(*d, driverName) == 0)
            return true;
    return false;
}

// A file source of which GDAL or the driver would open a named pipe, a device or a socket (the
// file itself or a companion: ".shx", ".dbf", ".prj", ".cpg", ".qix", ".dat", ".map", ".id",
// ".mid"...) is not opened: the open would wait for a writer or the read never end.
bool refusedForSpecialFile(const char* sourceName)
{
    const std::string special = SpecialCompanionFile(sourceName);
    if (special.empty())
        return false;
    WriteLog(&g_logger, "Open %s failed: %s is not a regular file", sourceName, special.c_str());
    return true;
}

}  // namespace

CVectorSource::CVectorSource()
{
    int count = 0;
    const BackendRegistration* regs = RegisteredBackends(&count);
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<SourceBackend> b = regs[i].create(this);
        if (b)
            backends.push_back({regs[i].driverName, regs[i].kind, std::move(b)});
    }
}

CVectorSource::~CVectorSource()
{
    mapSRS.reset();
    extent = CGeoRect();
    Close();
    active = nullptr;
    backends.clear();
}

// ---------------------------------------------------------------- opening and closing

int CVectorSource::GetSourceKind()
{
    if (kind == SRC_ORACLE || kind == SRC_GPX || kind == SRC_WEBOBJECTS)
        return kind;
    if (active)
        return kind;
    if (!dataSource || memoryLayerMade)
        return SRC_NONE;
    const char* driver = dataSource->GetDriverName();
    if (!driver)
        return SRC_NONE;
    static const struct {
        const char* name;
        int kind;
    } kinds[] = {{"DGN", SRC_DGN},
                 {"MapInfo File", SRC_MAPINFO},
                 {"ESRI Shapefile", SRC_SHAPE},
                 {"SDE", SRC_SDE},
                 {"OCI", SRC_ORACLE},
                 {"PostgreSQL", SRC_POSTGRESQL},
                 {"Memory", SRC_MEMORY},
                 {"GPX", SRC_GPX}};
    for (const auto& k : kinds)
        if (strcasecmp(driver, k.name) == 0)
            return k.kind;
    return SRC_NONE;
}

const char* CVectorSource::GetName()
{
    return name.GetText();
}

int CVectorSource::Open(const char* sourceName)
{
    return OpenEx(sourceName, 0);
}

namespace {

// GDAL forms the names of a set's other files from the path of its file: from one it could not
// hold it would name files in the current folder (and an open for writing write there). False,
// logged, for such a path.
bool GdalHoldsPath(const char* sourceName)
{
    if (LibraryHoldsPath(sourceName))
        return true;
    WriteLog(&g_logger, "Open %s failed: the path is longer than GDAL holds",
             SourceNameForLog(sourceName).c_str());
    return false;
}

}  // namespace

int CVectorSource::OpenEx(const char* sourceName, int update)
{
    if (reuseOpenShapefile(sourceName, update))
        return 1;
    closeBeforeOpen(sourceName, update);
    // A new source starts without the kind of the one before (a web object layer keeps its
    // kind across Close, which must not carry over into an unrelated source).
    kind = 0;
    active = nullptr;
    forgetCount();
    if (!sourceName)
        return 0;
    name = sourceName;
    writeTransformations.Clear();

    int matched = 0;
    const char* driverName = FormatFromName(sourceName, &matched);
    if (!driverName || (matched && refusedForSpecialFile(sourceName)))
        return 0;

    // A file that a loader of the library reads into a memory layer (GPX).
    if (const LoaderRegistration* loader = FindLoader(driverName)) {
        SpatialReferencePtr srs = NewSpatialReference();
        if (loader->srsText)
            ParseSRSText(srs.get(), loader->srsText);
        const char* base = CPLGetBasename(sourceName);
        std::string layerName = base ? base : "";
        {
            DriverLockGuard lock(DriverLock());
            Close();
            if (layerName.empty() ||
                !makeMemoryLayer(layerName.c_str(), srs->IsEmpty() ? nullptr : srs.get()))
                return 0;
        }
        layerSRS.reset();
        kind = loader->kind;
        std::unique_ptr<LayerLoader> reader = loader->create();
        if (!reader || !reader->Load(sourceName, update, layer)) {
            Close();
            return 0;
        }
        extent = reader->GetExtent();
        layerSRS = srs->IsEmpty() ? nullptr : std::move(srs);
        makeTransformations();
        return 1;
    }

    // A source served by the library's own code (Oracle, web objects).
    for (auto& slot : backends) {
        if (strcasecmp(slot.driverName, driverName) != 0)
            continue;
        kind = slot.kind;
        active = slot.backend.get();
        if (!active->Open(sourceName, update))
            return 0;
        CGeoRect e;
        if (!active->GetExtent(&e))
            return 0;
        extent = e;
        layerSRS = NewSpatialReference();
        const char* srsText = active->GetSRSText();
        if (srsText)
            ParseSRSText(layerSRS.get(), srsText);
        if (layerSRS->IsEmpty())
            layerSRS.reset();
        makeTransformations();
        return 1;
    }

    // Everything else through OGR, with the allowed drivers only.
    if (!GdalHoldsPath(sourceName))
        return 0;
    CPLStringList options;
    if (strcasecmp(driverName, "ESRI Shapefile") == 0) {
        // Record numbers are the features' identifiers: a repack after a deletion would
        // renumber them under the callers' feet (and under the spatial index).
        options.SetNameValue("AUTO_REPACK", "NO");
    }
    // GDAL's MapInfo reader can hang or crash on a damaged object file: such a table is
    // refused before GDAL sees it.
    std::string damage;
    if (strcasecmp(driverName, "MapInfo File") == 0 && MapFileRefused(sourceName, &damage)) {
        WriteLog(&g_logger, "The object file of %s is damaged (%s): the layer is not opened",
                 SourceNameForLog(sourceName).c_str(), damage.c_str());
        return 0;
    }
    unsigned flags = GDAL_OF_VECTOR | GDAL_OF_VERBOSE_ERROR | (update ? GDAL_OF_UPDATE : 0);
    GDALDataset* ds = GDALDataset::Open(sourceName, flags, AllowedOgrDrivers(), options.List());
    if (!ds)
        return 0;
    dataSource = ds;
    openedForUpdate = update != 0;
    memoryLayerMade = false;
    attributeFilterSet = false;
    layer = dataSource->GetLayer(0);
    if (!layer)
        return 0;
    layerSRS = isShapefile() ? ShapefileLayerSrs(layer, sourceName)
                             : CloneSpatialReference(layer->GetSpatialRef());
    if (isShapefile())
        checkIndexAtOpen(sourceName);
    OGREnvelope env;
    OGRErr err;
    CPLPushErrorHandler(CPLQuietErrorHandler);
    err = layer->GetExtent(&env, FALSE);
    CPLPopErrorHandler();
    if (err != OGRERR_NONE)
        err = layer->GetExtent(&env, TRUE);
    if (err != OGRERR_NONE) {
        extent = CGeoRect();
        return 0;
    }
    extent.Set(env.MinX, env.MinY, env.MaxX, env.MaxY);
    makeTransformations();
    if (openedForUpdate && isShapefile())
        openedSet = SetIdentityOf(sourceName);
    return 1;
}

CVectorSource::SetIdentity CVectorSource::SetIdentityOf(const std::string& shapePath)
{
    SetIdentity identity;
    const char* endings[] = {"shp", "shx", "dbf"};
    for (int i = 0; i < 3; ++i) {
        struct stat st { };
        if (::stat(ShapefileSetFile(shapePath, endings[i]).c_str(), &st) != 0)
            return SetIdentity();
        identity.file[i] = {st.st_dev,         st.st_ino,          st.st_size,
                            st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_ctim.tv_sec,
                            st.st_ctim.tv_nsec};
    }
    identity.known = true;
    return identity;
}

bool CVectorSource::setAsLeft() const
{
    const std::string file = writtenShapefile();
    return openedSet.known && !file.empty() && SetIdentityOf(file) == openedSet;
}

void CVectorSource::noteOwnWrite(bool asLeft)
{
    const std::string file = writtenShapefile();
    if (file.empty())
        return;
    if (asLeft) {
        openedSet = SetIdentityOf(file);
        return;
    }
    // Another writer changed the files before this write: what GDAL reads of them, and the
    // bounds and count kept from its reads, are not to be trusted; the next open for writing
    // opens the set anew.
    openedSet = SetIdentity();
    forgetBoxes();
    forgetCount();
}

std::string CVectorSource::writtenShapefile() const
{
    if (dataSource && openedForUpdate && isShapefile())
        return dataSource->GetDescription();
    return closedAfterAppend && lostLayer ? lostLayer->source : std::string();
}

OGRFeatureDefn* CVectorSource::fieldDefn() const
{
    return layer ? layer->GetLayerDefn() : closedAfterAppend ? closedDefn : nullptr;
}

bool CVectorSource::reuseOpenShapefile(const char* sourceName, int update)
{
    const bool open = dataSource && layer && !lostLayer && isShapefile();
    if (!update || !sourceName || !openedSet.known || !(open || closedAfterAppend) || active ||
        !openedForUpdate || name.GetText() == nullptr ||
        std::strcmp(name.GetText(), sourceName) != 0)
        return false;
    // The files GDAL holds open (or held, before the driver's append) are still the set's, as
    // this object left them: nothing to read again. Files renamed over them (a replacement, a
    // mend), or written by anyone else, are opened anew.
    if (!(SetIdentityOf(sourceName) == openedSet))
        return false;
    if (!open) {
        // Closed after the append: it opens again without filters when it is read.
        lostLayer->where.clear();
        lostLayer->filter.reset();
        attributeFilterSet = false;
        ownFilter.reset();
        boxReading = false;
        publishCount();
        return true;
    }
    // As a new open leaves the layer: no filters and the reading from the start; the count
    // kept is the files' own still, and the extent is taken from them again.
    layer->SetAttributeFilter(nullptr);
    attributeFilterSet = false;
    setLayerFilter(nullptr);
    layer->ResetReading();
    OGREnvelope env;
    CPLPushErrorHandler(CPLQuietErrorHandler);
    if (layer->GetExtent(&env, FALSE) == OGRERR_NONE)
        extent.Set(env.MinX, env.MinY, env.MaxX, env.MaxY);
    CPLPopErrorHandler();
    return true;
}

void CVectorSource::closeBeforeOpen(const char* sourceName, int update)
{
    // The source written to, opened again for writing (an edit layer handed over and back, as
    // the GPS track is at every segment), keeps its index out of use until it is closed for
    // good: rebuilding the whole index at every such open would cost as much as keeping it
    // current at every write.
    std::string pending[3];
    if (update && sourceName && !indexToRebuild.empty() && indexShapeFile == sourceName) {
        pending[0].swap(indexToRebuild);
        pending[1].swap(indexShapeFile);
        pending[2].swap(indexMark);
    }
    // A rebuild still pending from a reopen that failed belongs to its own set: Close runs it
    // before another source is opened.
    if (dataSource || lostLayer || !indexToRebuild.empty())
        Close();
    if (!pending[0].empty()) {
        indexToRebuild.swap(pending[0]);
        indexShapeFile.swap(pending[1]);
        indexMark.swap(pending[2]);
    }
}

void CVectorSource::checkIndexAtOpen(const char* sourceName)
{
    std::string error;
    const bool restored = RestoreIndexLeftOut(sourceName, &error);
    if (!restored)
        WriteLog(&g_logger,
                 "The spatial index of %s, taken out of use by a process that ended before it "
                 "was rebuilt, could not be written (%s): the layer is read without it",
                 sourceName, error.c_str());
    const std::string index = ShapefileIndexFile(sourceName);
    if (restored && indexToRebuild.empty() && !EntryExists(index) && IndexMarked(index))
        WriteLog(&g_logger,
                 "The spatial index of %s is out of use while another writer writes the file: "
                 "the layer is read without it until the last writer closes",
                 sourceName);
    indexRefused = IndexFileRefused(sourceName);
    if (indexRefused) {
        if (RebuildRefusedIndex(sourceName, &error)) {
            indexRefused = false;
            WriteLog(&g_logger,
                     "The spatial index of %s was damaged or missed shapes: it was rebuilt",
                     sourceName);
        } else {
            WriteLog(&g_logger,
                     "The spatial index of %s is damaged or misses shapes and was not rebuilt "
                     "(%s): the layer is read without it",
                     sourceName, error.c_str());
        }
    }
    gdalIndex = !indexRefused && !IndexFileOf(sourceName).empty();
    if (indexRefused)
        return;
    // GDAL opens the index it reads (".qix", else ".sbn" with ".sbx") at the first read through
    // a spatial filter and keeps it open with the layer: asking whether the layer filters fast
    // opens it now, so that the layer takes every descriptor it keeps within its open, where
    // the map counts them against the process's limit. A refused index is never given to GDAL.
    layer->TestCapability(OLCFastSpatialFilter);
}

void CVectorSource::Close()
{
    if (active && active->EndsWithClose()) {
        kind = 0;
        active = nullptr;
    }
    destroyTransformations();
    if (dataSource) {
        GDALClose(GDALDataset::ToHandle(dataSource));
        dataSource = nullptr;
    }
    rebuildIndex();
    openedSet = SetIdentity();
    lostLayer.reset();
    closedAfterAppend = false;
    if (closedDefn)
        closedDefn->Release();
    closedDefn = nullptr;
    lostTold = false;
    openedForUpdate = false;
    layer = nullptr;
    ownFilter.reset();
    forgetBoxes();
    indexRefused = false;
    gdalIndex = false;
    plan = FieldPlan();  // a layer opened later may come at the same address
    forgetCount();
    layerSRS.reset();
    memoryLayerMade = false;
    writeTransformations.Clear();
}

void CVectorSource::destroyTransformations()
{
    layerToMap.reset();
    mapToLayer.reset();
}

void CVectorSource::makeTransformations()
{
    if (!mapSRS || !layerSRS)
        return;
    destroyTransformations();
    // The same system on both sides needs no transformation: coordinates pass unchanged.
    if (!mapSRS->IsEmpty() && !layerSRS->IsEmpty() && layerSRS->IsSame(mapSRS.get()))
        return;
    layerToMap.reset(CreateTransformation(layerSRS.get(), mapSRS.get()));
    if (!layerToMap)
        WriteLog(&g_logger, "CreateCoordinateTransformation layer2map failed (Layer %s)",
                 SourceNameForLog(name.GetText()).c_str());
    mapToLayer.reset(CreateTransformation(mapSRS.get(), layerSRS.get()));
    if (!mapToLayer)
        WriteLog(&g_logger, "CreateCoordinateTransformation map2layer failed (Layer %s)",
                 SourceNameForLog(name.GetText()).c_str());
}

BOOL CVectorSource::SelectLayer(const char* layerName)
{
    retryLostLayer();
    if (active || !dataSource)
        return FALSE;
    layer = layerName ? dataSource->GetLayerByName(layerName) : nullptr;
    forgetCount();
    forgetBoxes();
    attributeFilterSet = layer && layer->GetAttrQueryString() != nullptr;
    if (!layer)
        return FALSE;
    OGREnvelope env;
    if (layer->GetExtent(&env, TRUE) == OGRERR_NONE)
        extent.Set(env.MinX, env.MinY, env.MaxX, env.MaxY);
    return TRUE;
}

CGeoRect CVectorSource::GetExtent()
{
    DriverLockGuard lock(DriverLock());
    CGeoRect result = extent;
    if (layerToMap && !extent.IsNull()) {
        // The box must hold every feature handed out in map coordinates: sides and lines
        // across are followed closely, and points that do not exist in the map's system are
        // passed over as their features are. When none exists there, there is no extent in
        // map coordinates (never the layer's own units).
        Box box{std::min(extent[0], extent[2]), std::min(extent[1], extent[3]),
                std::max(extent[0], extent[2]), std::max(extent[1], extent[3])};
        if (TransformBox(layerToMap.get(), mapToLayer.get(), kExtentSegments, kExtentInnerLines,
                         box))
            result.Set(box.minX, box.minY, box.maxX, box.maxY);
        else
            result = CGeoRect();
    }
    return result;
}

void CVectorSource::SetDebugLog(int flag)
{
    g_logger.SetDebug(flag);
}

BOOL CVectorSource::SetMapSRS(const char* srs)
{
    if (!mapSRS)
        mapSRS = NewSpatialReference();
    if (!srs || ParseSRSText(mapSRS.get(), srs) != OGRERR_NONE) {
        mapSRS.reset();
        pointTransformations.Clear();
        return FALSE;
    }
    pointTransformations.Clear();
    writeTransformations.Clear();
    if (layerSRS) {
        destroyTransformations();
        makeTransformations();
    }
    return TRUE;
}

BOOL CVectorSource::HasSRS()
{
    return layerSRS && (layerSRS->IsGeographic() || layerSRS->IsProjected());
}

BOOL CVectorSource::IsGeographic()
{
    return layerSRS && layerSRS->IsGeographic();
}

BOOL CVectorSource::IsProjected()
{
    return layerSRS && layerSRS->IsProjected();
}

bool CVectorSource::MapToLayer(double* xy, int count)
{
    return mapToLayer ? TransformXY(mapToLayer.get(), count, xy) : true;
}

// ---------------------------------------------------------------- reading

CFeature* CVectorSource::recordFromOgr(OGRFeature* feature, int withFields, bool* skipped)
{
    *skipped = false;
    bool unsupported = false;
    CFeature* rec = FeatureFromGeometry(feature->GetGeometryRef(), &unsupported);
    if (!rec) {
        *skipped = unsupported;
        if (unsupported)
            WriteDebugLog(&g_logger, "Feature %lld of %s: geometry %s skipped",
                          static_cast<long long>(feature->GetFID()), name.GetText(),
                          OGRGeometryTypeToName(feature->GetGeometryRef()->getGeometryType()));
        return nullptr;
    }
    if (layerToMap && rec->pointCount > 0) {
        if (!TransformXY(layerToMap.get(), rec->pointCount,
                         reinterpret_cast<double*>(rec->points))) {
            // Coordinates that do not exist in the map's system are never handed out.
            WriteDebugLog(&g_logger, "Feature %lld of %s: transformation failed",
                          static_cast<long long>(feature->GetFID()), name.GetText());
            FreeFeatureRecord(rec);
            *skipped = true;
            return nullptr;
        }
        // The box of the transformed vertices: the transformed corners of the old box need
        // not cover them.
        ComputeFeatureBounds(rec);
    }
    rec->id = static_cast<int32_t>(feature->GetFID());
    if (labelExpression[0]) {
        const FieldPlan& fields = fieldPlan();
        char number[16];
        std::string text = EvaluateLabelByToken(labelTokens, [&](size_t token) -> const char* {
            const int i = token < fields.labelFields.size() ? fields.labelFields[token] : -1;
            if (i < 0)
                return nullptr;
            // An integer is written as OGR writes it ("%d"), without its formatting round.
            if (fields.labelFieldIsInteger[token] && feature->IsFieldSetAndNotNull(i)) {
                const auto end =
                    std::to_chars(number, number + sizeof number - 1, feature->GetFieldAsInteger(i))
                        .ptr;
                *end = '\0';
                return number;
            }
            return feature->GetFieldAsString(i);
        });
        rec->label = CopyLabel(text.c_str());
    }
    if (withFields)
        rec->fields = FieldListFromFeature(feature);
    typeMask |= rec->type;
    return rec;
}

const CVectorSource::FieldPlan& CVectorSource::fieldPlan()
{
    OGRFeatureDefn* defn = layer ? layer->GetLayerDefn() : nullptr;
    const int fieldCount = defn ? defn->GetFieldCount() : 0;
    if (plan.layer == layer && plan.defn == defn && plan.fieldCount == fieldCount &&
        plan.labelGeneration == labelGeneration)
        return plan;
    plan = FieldPlan();
    plan.layer = layer;
    plan.defn = defn;
    plan.fieldCount = fieldCount;
    plan.labelGeneration = labelGeneration;
    if (!defn)
        return plan;
    std::vector<bool> named(static_cast<size_t>(fieldCount), false);
    for (const LabelToken& t : labelTokens) {
        // The lookup a feature's own GetFieldIndex makes (names in any letter case).
        const int i = t.kind == LabelToken::Field ? defn->GetFieldIndex(t.text.c_str()) : -1;
        plan.labelFields.push_back(i);
        const OGRFieldDefn* field = i >= 0 ? defn->GetFieldDefn(i) : nullptr;
        plan.labelFieldIsInteger.push_back(field && field->GetType() == OFTInteger &&
                                           field->GetSubType() == OFSTNone);
        if (i >= 0 && i < fieldCount)
            named[static_cast<size_t>(i)] = true;
    }
    // Only the shapefile reader is known to honour ignored fields without restarting its
    // reading when they change.
    plan.shapefile = isShapefile();
    if (plan.shapefile)
        for (int i = 0; i < fieldCount; ++i)
            if (!named[static_cast<size_t>(i)])
                plan.unusedFields.push_back(defn->GetFieldDefn(i));
    return plan;
}

namespace {

// Marks fields ignored for the OGR read it spans and clears the marks again, so that every
// other read (single features, attribute lists, exports, rewrites) sees all fields.
class IgnoredFields {
public:
    explicit IgnoredFields(const std::vector<OGRFieldDefn*>* fields) : fields(fields) { set(true); }
    ~IgnoredFields() { set(false); }
    IgnoredFields(const IgnoredFields&) = delete;
    IgnoredFields& operator=(const IgnoredFields&) = delete;

private:
    void set(bool ignored)
    {
        if (!fields)
            return;
        for (OGRFieldDefn* field : *fields)
            field->SetIgnored(ignored);
    }
    const std::vector<OGRFieldDefn*>* fields;
};

}  // namespace

CFeature* CVectorSource::nextRecord(int withFields)
{
    // A read without attribute lists parses only the fields its labels need: converting the
    // others from the dBase text is a good part of reading a shapefile. An attribute filter
    // needs its fields, so then every field is read.
    const FieldPlan& fields = fieldPlan();
    const bool skipUnused = !withFields && !attributeFilterSet && !fields.unusedFields.empty();
    // A feature that gives no record (a geometry collection, coordinates outside the map's
    // system) is passed over: callers read until null, and the rest of the layer must come.
    for (;;) {
        OGRFeature* f = nullptr;
        {
            IgnoredFields ignore(skipUnused ? &fields.unusedFields : nullptr);
            f = boxReading ? nextBoxFeature() : layer->GetNextFeature();
        }
        if (!f)
            return nullptr;
        if (ownFilter && !boxReading && !passesOwnFilter(f)) {
            OGRFeature::DestroyFeature(f);
            continue;
        }
        bool skipped = false;
        CFeature* rec = recordFromOgr(f, withFields, &skipped);
        OGRFeature::DestroyFeature(f);
        if (rec || !skipped)
            return rec;
    }
}

CFeature* CVectorSource::GetFirstFeature(int withFields)
{
    DriverLockGuard lock(DriverLock());
    if (active)
        return active->GetFirstFeature(withFields);
    retryLostLayer();
    if (!layer)
        return nullptr;
    layer->ResetReading();
    startBoxRead();
    return nextRecord(withFields);
}

CFeature* CVectorSource::GetNextFeature(int withFields)
{
    DriverLockGuard lock(DriverLock());
    if (active)
        return active->GetNextFeature(withFields);
    if (!layer)
        return nullptr;
    return nextRecord(withFields);
}

CFeature* CVectorSource::GetFeature(int id, int withFields)
{
    DriverLockGuard lock(DriverLock());
    if (active)
        return active->GetFeature(id, withFields);
    retryLostLayer();
    if (!layer)
        return nullptr;
    OGRFeature* f = storedFeature(id);
    if (!f)
        return nullptr;
    bool skipped = false;
    CFeature* rec = recordFromOgr(f, withFields, &skipped);
    OGRFeature::DestroyFeature(f);
    return rec;
}

void CVectorSource::FreeFieldList(FieldList* list)
{
    DriverLockGuard lock(DriverLock());
    if (!list || (active && active->KeepsRecords()))
        return;
    static_cast<CFieldList*>(list)->Delete();
}

void CVectorSource::FreeFeature(CFeature* feature)
{
    DriverLockGuard lock(DriverLock());
    if (!feature || (active && active->KeepsRecords()))
        return;
    FreeFeatureRecord(feature);
}

void CVectorSource::SetLabelExpression(const char* expression)
{
    DriverLockGuard lock(DriverLock());
    if (active) {
        active->SetLabelExpression(expression);
        return;
    }
    CopyTextCut(labelExpression, sizeof labelExpression, expression);
    labelTokens = ParseLabelExpression(labelExpression);
    ++labelGeneration;
}

void CVectorSource::setLayerFilter(std::unique_ptr<OGRGeometry> filter)
{
    // GDAL starts its reading again at a new filter; so does the driver.
    boxReading = false;
    ownFilter.reset();
    if (indexRefused && filter) {
        layer->SetSpatialFilter(nullptr);
        ownFilter = std::move(filter);
    } else {
        layer->SetSpatialFilter(filter.get());
    }
    publishCount();
}

bool CVectorSource::passesOwnFilter(OGRFeature* feature) const
{
    return MeetsFilter(ownFilter.get(), feature->GetGeometryRef());
}

const OGRGeometry* CVectorSource::spatialFilter() const
{
    return ownFilter ? ownFilter.get() : layer ? layer->GetSpatialFilter() : nullptr;
}

void CVectorSource::forgetBoxes()
{
    shapeBoxes.Forget();
    boxReading = false;
    boxRead.clear();
}

void CVectorSource::startBoxRead()
{
    boxReading = false;
    boxRead.clear();
    boxReadAt = 0;
    if (!spatialFilter() || attributeFilterSet || gdalIndex || !openedForUpdate || !isShapefile())
        return;
    if (!shapeBoxes.Known()) {
        // Filled from GDAL's read of the whole layer, as it stands with what GDAL holds.
        const OGRGeometry* set = layer->GetSpatialFilter();
        std::unique_ptr<OGRGeometry> kept(set ? set->clone() : nullptr);
        if (kept)
            layer->SetSpatialFilter(nullptr);
        const bool filled = shapeBoxes.Fill(layer);
        if (kept)
            layer->SetSpatialFilter(kept.get());
        if (!filled)
            return;
    }
    OGREnvelope box;
    spatialFilter()->getEnvelope(&box);  // GDAL's filter is a new object after the fill
    boxRead = shapeBoxes.Meeting(box);
    boxReading = true;
}

OGRFeature* CVectorSource::nextBoxFeature()
{
    const OGRGeometry* filter = spatialFilter();
    while (boxReadAt < boxRead.size()) {
        OGRFeature* f = layer->GetFeature(boxRead[boxReadAt++]);
        if (f && filter && MeetsFilter(filter, f->GetGeometryRef()))
            return f;
        OGRFeature::DestroyFeature(f);
    }
    return nullptr;
}

int CVectorSource::clearSpatialFilter()
{
    if (active) {
        active->ClearSpatialFilter();
    } else if (layer) {
        setLayerFilter(nullptr);
    } else if (closedAfterAppend) {
        // Opens again without it.
        lostLayer->filter.reset();
        ownFilter.reset();
        boxReading = false;
        publishCount();
    }
    return 1;
}

int CVectorSource::SetSpatialFilterRect(double minX, double minY, double maxX, double maxY)
{
    DriverLockGuard lock(DriverLock());
    if (allZero(minX, minY, maxX, maxY))
        return clearSpatialFilter();
    Box view{std::min(minX, maxX), std::min(minY, maxY), std::max(minX, maxX),
             std::max(minY, maxY)};
    // The view's image in the layer's system is curved, and its corners may lie where that
    // system has no points or where they stand for other places (beyond a pole, across a
    // projection's cut): the box follows the image as the extent does. When no point of the
    // view exists in the layer's system the view cannot select there and the layer is read
    // whole; it is never filtered by the view in the map's own units.
    if (mapToLayer &&
        !TransformBox(mapToLayer.get(), layerToMap.get(), kFilterSegments, kFilterInnerLines, view))
        return clearSpatialFilter();
    if (active)
        return active->SetSpatialFilterRect(view.minX, view.minY, view.maxX, view.maxY);
    retryLostLayer();
    if (!layer)
        return 0;
    // As OGR makes a rectangle filter: the ring from the lower left corner upwards.
    auto ring = std::make_unique<OGRLinearRing>();
    ring->addPoint(view.minX, view.minY);
    ring->addPoint(view.minX, view.maxY);
    ring->addPoint(view.maxX, view.maxY);
    ring->addPoint(view.maxX, view.minY);
    ring->addPoint(view.minX, view.minY);
    auto rect = std::make_unique<OGRPolygon>();
    rect->addRingDirectly(ring.release());
    setLayerFilter(std::move(rect));
    return 1;
}

BOOL CVectorSource::SetSpatialFilterGeometry(CFeature* feature)
{
    DriverLockGuard lock(DriverLock());
    if (!feature)
        return FALSE;
    if (active)
        return active->SetSpatialFilterGeometry(feature);
    retryLostLayer();
    if (!dataSource || !layer || feature->pointCount < 1 || !feature->points)
        return FALSE;
    std::vector<double> xy(reinterpret_cast<const double*>(feature->points),
                           reinterpret_cast<const double*>(feature->points) +
                               2 * feature->pointCount);
    if (mapToLayer && !TransformXY(mapToLayer.get(), feature->pointCount, xy.data()))
        return FALSE;
    std::unique_ptr<OGRGeometry> g(GeometryFromFeature(feature, xy.data()));
    if (!g)
        return FALSE;
    setLayerFilter(std::move(g));
    return TRUE;
}

BOOL CVectorSource::SetAttributeFilter(const char* where)
{
    DriverLockGuard lock(DriverLock());
    if (active)
        return active->SetAttributeFilter(where);
    retryLostLayer();
    if (!dataSource || !layer)
        return FALSE;
    setLayerFilter(nullptr);
    const bool ok = layer->SetAttributeFilter(where) == OGRERR_NONE;
    attributeFilterSet = layer->GetAttrQueryString() != nullptr;
    publishCount();
    return ok;
}

int CVectorSource::GetFeatureCount()
{
    // A count already known is answered without the driver lock: asking it neither waits for
    // a reading or writing on another thread nor holds one up.
    const int known = quickCount.load(std::memory_order_acquire);
    if (known >= 0)
        return known;
    DriverLockGuard lock(DriverLock());
    if (active)
        return active->GetFeatureCount();
    retryLostLayer();
    if (!layer)
        return -1;
    GIntBig n = 0;
    if (ownFilter) {
        n = countThroughOwnFilter();
    } else if (attributeFilterSet || layer->GetSpatialFilter()) {
        n = layer->GetFeatureCount(TRUE);
    } else {
        if (featureCount < 0)
            featureCount = countFeatures();
        n = featureCount;
        publishCount();
    }
    return n > INT32_MAX ? INT32_MAX : static_cast<int>(std::max<GIntBig>(n, 0));
}

int64_t CVectorSource::countThroughOwnFilter()
{
    int64_t n = 0;
    layer->ResetReading();
    while (OGRFeature* f = layer->GetNextFeature()) {
        n += passesOwnFilter(f) ? 1 : 0;
        OGRFeature::DestroyFeature(f);
    }
    layer->ResetReading();
    return n;
}

int64_t CVectorSource::countFeatures()
{
    int64_t n = layer->GetFeatureCount(TRUE);
    // GDAL counts a shapefile's records, deleted ones included (they stay until a repack,
    // which the driver never asks for: it would renumber the features). Nor can a record be
    // read that the .dbf does not hold (a damaged table that claims more or fewer records
    // than it has).
    if (isShapefile()) {
        const DbfRecords dbf = ReadDbfRecords(dataSource->GetDescription(), n);
        n -= dbf.deleted + (dbf.held >= 0 && dbf.held < n ? n - dbf.held : 0);
    }
    return std::max<int64_t>(n, 0);
}

void CVectorSource::publishCount()
{
    const OGRGeometry* filter = layer                            ? layer->GetSpatialFilter()
                                : closedAfterAppend && lostLayer ? lostLayer->filter.get()
                                                                 : nullptr;
    const bool kept = !active && (layer || closedAfterAppend) && featureCount >= 0 && !ownFilter &&
                      !attributeFilterSet && !filter;
    quickCount.store(kept ? static_cast<int>(std::min<int64_t>(featureCount, INT32_MAX)) : -1,
                     std::memory_order_release);
}

void CVectorSource::forgetCount()
{
    featureCount = -1;
    quickCount.store(-1, std::memory_order_release);
}

int CVectorSource::GetGeometryTypes()
{
    if (active)
        return active->GetGeometryTypes();
    if (!layer && !lostLayer)
        return 0;
    if (typeMask == 0) {
        CFeature* f = GetFirstFeature(1);
        if (f) {
            typeMask |= f->type;
            FreeFeature(f);
        }
    }
    return typeMask;
}

BOOL CVectorSource::ReadAttributes(CFeature* feature)
{
    DriverLockGuard lock(DriverLock());
    if (active)
        return active->ReadAttributes(feature);
    retryLostLayer();
    if (!layer || !feature)
        return FALSE;
    if (feature->fields) {
        static_cast<CFieldList*>(feature->fields)->Delete();
        feature->fields = nullptr;
    }
    OGRFeature* f = storedFeature(feature->id);
    if (!f)
        return FALSE;
    if (f->GetFieldCount() == 0) {
        OGRFeature::DestroyFeature(f);
        return FALSE;
    }
    CFieldList* list = FieldListFromFeature(f);
    OGRFeature::DestroyFeature(f);
    feature->fields = list;
    return list && list->GetItemCount() > 0;
}

int CVectorSource::GetFieldCount()
{
    DriverLockGuard lock(DriverLock());
    if (active)
        return active->GetFieldCount();
    const OGRFeatureDefn* defn = fieldDefn();
    return defn ? defn->GetFieldCount() : 0;
}

int CVectorSource::GetFieldInfo(int index, char* fieldName, int* type, int* width, int* precision)
{
    DriverLockGuard lock(DriverLock());
    if (active)
        return active->GetFieldInfo(index, fieldName, type, width, precision);
    OGRFeatureDefn* defn = fieldDefn();
    if (!defn || index < 0 || index >= defn->GetFieldCount())
        return 0;
    OGRFieldDefn* fd = defn->GetFieldDefn(index);
    if (fieldName)
        CopyTextCut(fieldName, FIELD_NAME_BUFFER, fd->GetNameRef());
    if (type)
        *type = FieldTypeCodeOf(fd->GetType());
    if (width)
        *width = fd->GetWidth();
    if (precision)
        *precision = fd->GetPrecision();
    return fd->GetNameRef()[0] ? 1 : 0;
}

// ---------------------------------------------------------------- writing

bool CVectorSource::makeMemoryLayer(const char* layerName, const OGRSpatialReference* srs)
{
    GDALDriver* memory = GetGDALDriverManager()->GetDriverByName("Memory");
    if (!memory)
        return false;
    GDALDataset* ds = memory->Create(layerName, 0, 0, 0, GDT_Unknown, nullptr);
    if (!ds)
        return false;
    OGRLayer* l =
        ds->CreateLayer(layerName, const_cast<OGRSpatialReference*>(srs), wkbUnknown, nullptr);
    if (!l) {
        GDALClose(GDALDataset::ToHandle(ds));
        return false;
    }
    dataSource = ds;
    layer = l;
    forgetCount();
    memoryLayerMade = true;
    extent = CGeoRect();
    return true;
}

BOOL CVectorSource::CreateMemoryLayer(const char* layerName)
{
    DriverLockGuard lock(DriverLock());
    if (dataSource || lostLayer)
        Close();
    if (!layerName || !*layerName)
        return FALSE;
    if (!makeMemoryLayer(layerName, mapSRS && !mapSRS->IsEmpty() ? mapSRS.get() : nullptr))
        return FALSE;
    // The layer holds map coordinates: no transformation.
    layerSRS = mapSRS ? CloneSpatialReference(mapSRS.get()) : nullptr;
    return TRUE;
}

int CVectorSource::CreateField(const char* fieldName, int type, int width, int precision)
{
    DriverLockGuard lock(DriverLock());
    retryLostLayer();
    if (active || !layer || !fieldName)
        return 0;
    if (type < 0 || type > OFTMaxType)
        return 0;
    std::unique_ptr<ShapefileLock> setLock;
    if (!lockSetForWrite(&setLock) || !openFreshForGdalWrite())
        return 0;
    OGRFieldDefn fd(fieldName, static_cast<OGRFieldType>(type));
    fd.SetWidth(width);
    fd.SetPrecision(precision);
    const bool asLeft = setAsLeft();
    const bool created = layer->CreateField(&fd, TRUE) == OGRERR_NONE;
    noteOwnWrite(asLeft);
    return created ? 1 : 0;
}

OGRCoordinateTransformation* CVectorSource::writeTransformation(const char* srsText)
{
    if (srsText && layerSRS)
        return writeTransformations.Get(srsText, nullptr, nullptr, layerSRS.get());
    return mapToLayer.get();
}

OGRFeature* CVectorSource::buildFeature(CFeature* record, FieldList* list,
                                        OGRCoordinateTransformation* t, OGRFeature* base)
{
    if (record->pointCount < 0 || (record->pointCount > 0 && !record->points))
        return nullptr;
    std::vector<double> xy;
    if (record->pointCount > 0) {
        xy.assign(reinterpret_cast<const double*>(record->points),
                  reinterpret_cast<const double*>(record->points) + 2 * record->pointCount);
        if (t && !TransformXY(t, record->pointCount, xy.data())) {
            WriteLog(&g_logger, "%s: coordinates of feature %d cannot be transformed",
                     name.GetText(), record->id);
            return nullptr;
        }
    }
    OGRGeometry* g = GeometryFromFeature(record, xy.empty() ? nullptr : xy.data());
    if (!g)
        return nullptr;
    OGRFeature* f = base ? base : new OGRFeature(fieldDefn());
    f->SetGeometryDirectly(g);
    if (list) {
        const int n = list->GetItemCount();
        char fieldName[FIELD_NAME_BUFFER];
        for (int i = 0; i < n; ++i) {
            if (!GetFieldInfo(i, fieldName, nullptr, nullptr, nullptr))
                continue;
            const char* value = list->GetValueAt(i);
            int index = f->GetFieldIndex(fieldName);
            if (index < 0)
                continue;
            // No text is NULL; so is an empty text for a field that holds no text (OGR would
            // turn it into 0 or an unparsed date).
            const OGRFieldType type = f->GetFieldDefnRef(index)->GetType();
            if (value && (*value || type == OFTString || type == OFTStringList))
                f->SetField(index, value);
            else
                f->SetFieldNull(index);
        }
    }
    f->SetFID(record->id);
    return f;
}

bool CVectorSource::isShapefile() const
{
    const char* driver = dataSource ? dataSource->GetDriverName() : nullptr;
    return driver && strcasecmp(driver, "ESRI Shapefile") == 0;
}

OGRFeature* CVectorSource::storedFeature(long long id)
{
    const char* driver = dataSource ? dataSource->GetDriverName() : nullptr;
    if (!driver || strcasecmp(driver, "MapInfo File") != 0 ||
        strcasecmp(CPLGetExtension(dataSource->GetDescription()), "mif") != 0)
        return layer->GetFeature(id);
    // GDAL's MIF reader finds a feature by reading on from where its sequential reading
    // stands, and once that reached the end it finds none: the lookup starts again from the
    // beginning. (A failed lookup leaves the reading at the end, as a read to the end does.)
    CPLPushErrorHandler(CPLQuietErrorHandler);
    OGRFeature* f = layer->GetFeature(id);
    CPLPopErrorHandler();
    if (!f) {
        layer->ResetReading();
        f = layer->GetFeature(id);
    }
    return f;
}

bool CVectorSource::takeIndexOutOfUse(std::string* error, int* code)
{
    const std::string shapeFile = writtenShapefile();
    if (shapeFile.empty())
        return true;
    const std::string index = ShapefileIndexFile(shapeFile);
    // This object's mark stands from its first write until it closes: no index is rebuilt
    // meanwhile. Another process may have removed it (taking this one for ended): it is made
    // again, under the lock, before this write.
    if (!indexToRebuild.empty() && !EntryExists(index) && EntryExists(indexMark))
        return true;
    if (indexToRebuild.empty() && unmarkedIndex == index &&
        SettledFolderOf(index) == unmarkedFolder && !EntryExists(index))
        return true;
    // The index and the other writers' marks looked at, and this writer's mark made, under the
    // lock: a writer that closes meanwhile either sees this mark or has rebuilt the index
    // before this look. An index another writer took out of use, or one a killed writer left
    // to rebuild, is marked too, so that it is not rebuilt while this object writes. Without
    // the lock (held by another process) the mark is made all the same before the index goes.
    ShapefileLock lock(shapeFile);
    const bool present = EntryExists(index);
    if (indexToRebuild.empty() && !present) {
        const FolderMoment folder = SettledFolderOf(index);  // before the look at the marks
        if (!IndexMarked(index)) {
            unmarkedIndex = lock.HeldElsewhere() ? std::string() : index;
            unmarkedFolder = folder;
            return true;
        }
    }
    unmarkedIndex.clear();
    // Marked first, so that the index is rebuilt at the next open if this process is killed
    // before it rebuilds it.
    const bool marked = !indexToRebuild.empty() && EntryExists(indexMark);
    const std::string mark = marked ? indexMark : MarkIndexOutOfUse(index);
    // GDAL's own drop: it closes the index its layer may hold open, forgets it and removes the
    // file. GDAL takes the rest of the statement as the layer's name, as it stands (quotes
    // would be taken as part of it). GDAL closed after an append holds no index open.
    if ((present || gdalIndex) && dataSource) {
        const std::string drop = std::string("DROP SPATIAL INDEX ON ") + layer->GetName();
        CPLPushErrorHandler(CPLQuietErrorHandler);
        if (OGRLayer* result = dataSource->ExecuteSQL(drop.c_str(), nullptr, nullptr))
            dataSource->ReleaseResultSet(result);
        CPLPopErrorHandler();
    }
    // What GDAL could not remove is removed here, and a failure told by the caller. A mark
    // made again for an index this object took out of use stays: it is rebuilt at the close.
    if (EntryExists(index) && std::remove(index.c_str()) != 0) {
        *code = errno;
        *error = std::string(std::strerror(*code));
        if (indexToRebuild.empty())
            RemoveIndexMark(mark);
        else
            indexMark = mark;
        return false;
    }
    if (indexToRebuild.empty()) {
        indexToRebuild = index;
        indexShapeFile = shapeFile;
    }
    indexMark = mark;
    gdalIndex = false;
    return true;
}

void CVectorSource::tellEditRefused(int code)
{
    const std::string file = dataSource ? dataSource->GetDescription() : name.GetText();
    if (editRefusalTold == file)
        return;
    editRefusalTold = file;
    const std::string index = IndexFileOf(file);
    // A box held open with the lock would stop every drawing that waits for it.
    DriverLockReleased unlocked;
    if (code == EACCES || code == EPERM || code == EROFS)
        ErrorBox(&g_logger,
                 "Faili %s muutmine ei õnnestunud, kuna selle ruumiindeksi %s kustutamiseks pole "
                 "piisavalt õiguseid!",
                 file.c_str(), index.c_str());
    else
        ErrorBox(&g_logger,
                 "Faili %s muutmine ei õnnestunud, kuna selle ruumiindeksit %s ei õnnestunud "
                 "kustutada!",
                 file.c_str(), index.c_str());
}

void CVectorSource::rebuildIndex()
{
    if (indexToRebuild.empty())
        return;
    std::string error;
    // Rebuilt unless another writer still writes (that one rebuilds it at its close). A failure
    // keeps the mark: an open after this process has ended tries again.
    if (!PutIndexBackInUse(indexShapeFile, indexToRebuild, indexMark, &error))
        WriteLog(&g_logger,
                 "The spatial index %s could not be written (%s): the layer is read without it",
                 indexToRebuild.c_str(), error.c_str());
    indexToRebuild.clear();
    indexShapeFile.clear();
    indexMark.clear();
}

void CVectorSource::closeForAppend()
{
    auto again = std::make_unique<LostLayer>();
    again->source = dataSource->GetDescription();
    again->layerName = layer->GetName();
    const char* query = layer->GetAttrQueryString();
    again->where = query ? query : "";
    const OGRGeometry* spatial = layer->GetSpatialFilter();
    again->filter.reset(spatial ? spatial->clone() : nullptr);
    if (closedDefn)
        closedDefn->Release();
    closedDefn = layer->GetLayerDefn()->Clone();
    closedDefn->Reference();
    // GDAL writes what it holds when it closes, so the files are whole before the append.
    GDALClose(GDALDataset::ToHandle(dataSource));
    dataSource = nullptr;
    layer = nullptr;
    boxReading = false;
    plan = FieldPlan();
    lostLayer = std::move(again);
    closedAfterAppend = true;
    lostTold = false;
}

AppendResult CVectorSource::appendOwn(OGRFeature* f, int* id, std::string* error)
{
    const std::string file = writtenShapefile();
    if (file.empty())
        return AppendResult::NotPlain;
    if (dataSource)
        closeForAppend();
    const AppendResult result = AppendShape(file, *f, id, error);
    if (result != AppendResult::NotPlain)
        return result;
    // GDAL's writer writes it: the layer opened again as it stands now.
    if (openLostLayer())
        return result;
    WriteLog(&g_logger,
             "%s: the file could not be opened again for the write: the layer reads nothing "
             "until it opens",
             SourceNameForLog(name.GetText()).c_str());
    lostTold = true;
    *error = "the layer could not be opened again";
    return AppendResult::Failed;
}

void CVectorSource::retryLostLayer()
{
    if (!lostLayer)
        return;
    // Files another writer changed while GDAL had them closed: their count and bounds are read
    // again.
    const bool asLeft = closedAfterAppend && setAsLeft();
    CPLPushErrorHandler(CPLQuietErrorHandler);
    const bool opened = openLostLayer();
    CPLPopErrorHandler();
    if (opened && !asLeft) {
        forgetCount();
        forgetBoxes();
        publishCount();
    }
    // A layer that does not open reads nothing, and counts nothing, until it does.
    if (!opened)
        forgetCount();
    if (!opened && !lostTold) {
        lostTold = true;
        WriteLog(&g_logger,
                 "%s: the file could not be opened again after the append: the layer reads "
                 "nothing until it opens",
                 SourceNameForLog(name.GetText()).c_str());
    }
}

bool CVectorSource::openLostLayer()
{
    if (!lostLayer || dataSource || active)
        return false;
    CPLStringList options;
    options.SetNameValue("AUTO_REPACK", "NO");
    const unsigned flags = GDAL_OF_VECTOR | GDAL_OF_VERBOSE_ERROR | GDAL_OF_UPDATE;
    dataSource =
        GDALDataset::Open(lostLayer->source.c_str(), flags, AllowedOgrDrivers(), options.List());
    layer = dataSource ? dataSource->GetLayerByName(lostLayer->layerName.c_str()) : nullptr;
    if (!layer) {
        if (dataSource)
            GDALClose(GDALDataset::ToHandle(dataSource));
        dataSource = nullptr;
        return false;
    }
    // The layer reads its system as at the first open: without it the next read of the layer
    // would make GDAL search the PROJ database for the .prj's system, at every append.
    ShapefileLayerSrs(layer, lostLayer->source);
    if (!lostLayer->where.empty())
        layer->SetAttributeFilter(lostLayer->where.c_str());
    if (lostLayer->filter)
        layer->SetSpatialFilter(lostLayer->filter.get());
    // GDAL reads the files as they are now.
    if (openedForUpdate)
        openedSet = SetIdentityOf(lostLayer->source);
    lostLayer.reset();
    closedAfterAppend = false;
    if (closedDefn)
        closedDefn->Release();
    closedDefn = nullptr;
    lostTold = false;
    publishCount();
    return true;
}

bool CVectorSource::lockSetForWrite(std::unique_ptr<ShapefileLock>* lock)
{
    const std::string file = writtenShapefile();
    if (file.empty())
        return true;
    *lock = std::make_unique<ShapefileLock>(file, ShapefileLock::Wait::Never);
    if ((*lock)->TellUnsupported())
        WriteLog(&g_logger,
                 "%s: the file system gives no lock (flock) of its files: written as their only "
                 "writer",
                 file.c_str());
    if (!(*lock)->HeldElsewhere()) {
        lockHeldTold = false;
        return true;
    }
    NoteWriteFailure({file, FileReplacementError::kLocked});
    if (!lockHeldTold)
        WriteLog(&g_logger, "%s: %s: nothing is written until it is free",
                 SourceNameForLog(name.GetText()).c_str(), LockHeldReason(file).c_str());
    lockHeldTold = true;
    return false;
}

bool CVectorSource::openFreshForGdalWrite()
{
    if (dataSource && layer && !lostLayer && !writtenShapefile().empty() && !setAsLeft()) {
        // GDAL's view of the files is another writer's past: read them anew.
        closeForAppend();
        forgetCount();
        forgetBoxes();
    }
    if (lostLayer)
        openLostLayer();
    return layer != nullptr;
}

BOOL CVectorSource::AddFeature(CFeature* feature, FieldList* fields, const char* srs)
{
    DriverLockGuard lock(DriverLock());
    OGRCoordinateTransformation* t = writeTransformation(srs);
    if (feature)
        feature->id = -1;
    if (active)
        return feature ? active->AddFeature(feature, fields) : FALSE;
    // A layer closed after the driver's own append stays closed for the next one.
    if (!closedAfterAppend)
        retryLostLayer();
    if (!fieldDefn() || !feature)
        return FALSE;
    std::unique_ptr<ShapefileLock> setLock;
    if (!lockSetForWrite(&setLock))
        return FALSE;
    OGRFeature* f = buildFeature(feature, fields, t, nullptr);
    if (!f)
        return FALSE;
    f->SetFID(OGRNullFID);
    std::string error;
    int code = 0;
    if (!takeIndexOutOfUse(&error, &code)) {
        WriteLog(&g_logger,
                 "%s: the shape is not written: its spatial index cannot be removed (%s), and a "
                 "kept index would miss the shape",
                 SourceNameForLog(name.GetText()).c_str(), error.c_str());
        OGRFeature::DestroyFeature(f);
        tellEditRefused(code);
        return FALSE;
    }
    const bool asLeft = setAsLeft();
    int id = -1;
    const AppendResult own = appendOwn(f, &id, &error);
    BOOL ok = FALSE;
    if (own == AppendResult::Failed || own == AppendResult::Held) {
        WriteLog(&g_logger, "%s: the shape could not be written: %s",
                 SourceNameForLog(name.GetText()).c_str(), error.c_str());
    } else if (own == AppendResult::Appended) {
        feature->id = id;
        ok = TRUE;
        widenExtent(f->GetGeometryRef());
    } else if (!openFreshForGdalWrite()) {
        WriteLog(&g_logger, "%s: the shape could not be written: the layer does not open",
                 SourceNameForLog(name.GetText()).c_str());
    } else if (isShapefile() && !GdalWritesTheSet(dataSource->GetDescription(), &error)) {
        WriteLog(&g_logger, "%s: the shape could not be written: %s",
                 SourceNameForLog(name.GetText()).c_str(), error.c_str());
    } else if (layer->CreateFeature(f) == OGRERR_NONE) {
        feature->id = static_cast<int32_t>(f->GetFID());
        ok = layer->SyncToDisk() == OGRERR_NONE;
    }
    if (feature->id >= 0 && featureCount >= 0) {
        ++featureCount;
        publishCount();
    }
    if (feature->id >= 0)
        shapeBoxes.Set(feature->id, f->GetGeometryRef());
    else
        forgetBoxes();
    noteOwnWrite(asLeft);
    OGRFeature::DestroyFeature(f);
    return ok;
}

void CVectorSource::widenExtent(const OGRGeometry* g)
{
    if (!g || g->IsEmpty())
        return;
    OGREnvelope e;
    g->getEnvelope(&e);
    if (!extent.IsNull())
        e.Merge(std::min(extent[0], extent[2]), std::min(extent[1], extent[3]));
    if (!extent.IsNull())
        e.Merge(std::max(extent[0], extent[2]), std::max(extent[1], extent[3]));
    extent.Set(e.MinX, e.MinY, e.MaxX, e.MaxY);
}

BOOL CVectorSource::UpdateFeature(CFeature* feature, FieldList* fields, const char* srs, int flush)
{
    DriverLockGuard lock(DriverLock());
    OGRCoordinateTransformation* t = writeTransformation(srs);
    if (active)
        return feature ? active->UpdateFeature(feature, fields) : FALSE;
    retryLostLayer();
    if (!layer || !feature)
        return FALSE;
    std::unique_ptr<ShapefileLock> setLock;
    if (!lockSetForWrite(&setLock) || !openFreshForGdalWrite())
        return FALSE;
    // The new feature starts from the stored one, so that the values the caller does not
    // give (a moved shape comes without its attributes) stay as they were.
    OGRFeature* stored = storedFeature(feature->id);
    if (!stored)
        return FALSE;
    OGRFeature* f = buildFeature(feature, fields, t, stored);
    if (!f) {
        OGRFeature::DestroyFeature(stored);
        return FALSE;
    }
    std::string error;
    int code = 0;
    if (!takeIndexOutOfUse(&error, &code)) {
        WriteLog(&g_logger,
                 "%s: feature %d is not written: its spatial index cannot be removed (%s), and "
                 "a kept index would not find it where it is",
                 SourceNameForLog(name.GetText()).c_str(), feature->id, error.c_str());
        OGRFeature::DestroyFeature(f);
        tellEditRefused(code);
        return FALSE;
    }
    const bool asLeft = setAsLeft();
    BOOL ok = FALSE;
    if (layer->SetFeature(f) == OGRERR_NONE) {
        shapeBoxes.Set(feature->id, f->GetGeometryRef());
        ok = !flush || layer->SyncToDisk() == OGRERR_NONE;
    } else {
        forgetBoxes();
    }
    noteOwnWrite(asLeft);
    OGRFeature::DestroyFeature(f);
    return ok;
}

BOOL CVectorSource::DeleteFeature(CFeature* feature)
{
    DriverLockGuard lock(DriverLock());
    if (active)
        return feature ? active->DeleteFeature(feature) : FALSE;
    retryLostLayer();
    if (!layer || !feature)
        return FALSE;
    std::unique_ptr<ShapefileLock> setLock;
    if (!lockSetForWrite(&setLock) || !openFreshForGdalWrite())
        return FALSE;
    std::string error;
    int code = 0;
    if (!takeIndexOutOfUse(&error, &code)) {
        WriteLog(&g_logger,
                 "%s: feature %d is not deleted: its spatial index cannot be removed (%s), and "
                 "a kept index would still find it",
                 SourceNameForLog(name.GetText()).c_str(), feature->id, error.c_str());
        tellEditRefused(code);
        return FALSE;
    }
    const bool asLeft = setAsLeft();
    if (layer->DeleteFeature(feature->id) != OGRERR_NONE) {
        forgetBoxes();
        noteOwnWrite(asLeft);
        return FALSE;
    }
    shapeBoxes.Remove(feature->id);
    if (featureCount > 0) {
        --featureCount;
        publishCount();
    }
    const bool synced = layer->SyncToDisk() == OGRERR_NONE;
    noteOwnWrite(asLeft);
    return synced;
}

int CVectorSource::ExportLayer(const char* fileName)
{
    const char* driverName = fileName ? FormatFromName(fileName, nullptr) : nullptr;
    if (!driverName || !isAllowedDriver(driverName))
        return 0;
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(driverName);
    {
        DriverLockGuard lock(DriverLock());
        retryLostLayer();
    }
    if (!driver || (!active && !layer))
        return 0;
    // The source's own files are never written over: the open source would go on reading
    // (and writing) the old ones, which are no longer in the folder.
    if (name.GetText() && ExportTouchesSource(fileName, name.GetText())) {
        WriteLog(&g_logger, "Export %s: the file is the layer's own source, it is not written over",
                 fileName);
        return 0;
    }
    // The new files are made under temporary names and put in place together only when they
    // are complete: an old set of that name stays whole until then, and after any failure.
    ExportFiles files(fileName);
    std::string error;
    const std::string temp = files.Begin(&error);
    bool ok = !temp.empty();
    if (ok) {
        ok = active ? exportRecords(driver, temp.c_str(), fileName)
                    : copyLayer(driver, temp.c_str(), fileName);
        if (!ok) {
            error = "the layer could not be written";
            files.NoteLibraryFailure();
        }
    }
    ok = ok && files.Commit(&error);
    if (!ok)
        WriteLog(&g_logger, "Export %s failed: %s", fileName, error.c_str());
    return ok ? 1 : 0;
}

bool CVectorSource::copyLayer(GDALDriver* driver, const char* path, const char* layerName)
{
    GDALDataset* out = driver->Create(path, 0, 0, 0, GDT_Unknown, nullptr);
    if (!out)
        return false;
    setLayerFilter(nullptr);
    CPLStringList options;
    if (strcasecmp(driver->GetDescription(), "ESRI Shapefile") == 0)
        options.SetNameValue("ENCODING", "UTF-8");  // every text the map holds fits
    // The layer is copied feature by feature, every one that passes the attribute filter, with
    // its fields, geometry and the layer's coordinate system. The target numbers the features
    // itself (MapInfo counts from 1, memory layers from 0), and a feature that cannot be
    // written makes the export fail rather than leave a file with holes.
    bool ok = false;
    OGRFeatureDefn* defn = layer->GetLayerDefn();
    OGRLayer* copy =
        out->CreateLayer(layerName, layerSRS.get(), defn->GetGeomType(), options.List());
    if (copy) {
        // Fields of types the format lacks are converted; a field left out fails the export.
        std::vector<int> map;
        ok = CreateExportFields(layer, copy, driver, map);
        layer->ResetReading();
        OGRFeature* f = nullptr;
        while (ok && (f = layer->GetNextFeature()) != nullptr) {
            OGRFeature* g = new OGRFeature(copy->GetLayerDefn());
            g->SetFrom(f, map.data(), TRUE);
            g->SetFID(OGRNullFID);
            if (copy->CreateFeature(g) != OGRERR_NONE)
                ok = false;
            OGRFeature::DestroyFeature(g);
            OGRFeature::DestroyFeature(f);
        }
        layer->ResetReading();
    }
    CPLErrorReset();
    GDALClose(GDALDataset::ToHandle(out));
    if (CPLGetLastErrorType() >= CE_Failure)
        ok = false;
    return ok;
}

namespace {

// One record of a source with its own reader as a feature of the export's layer; false when
// it cannot be written. A record without geometry is written without one.
bool writeExportRecord(OGRLayer* target, const CFeature* rec, const std::vector<int>& map)
{
    const bool noGeometry = rec->type == 0 && rec->pointCount == 0;
    OGRGeometry* g = noGeometry ? nullptr : GeometryFromFeature(rec);
    if (!g && !noGeometry)
        return false;
    OGRFeature* f = new OGRFeature(target->GetLayerDefn());
    f->SetGeometryDirectly(g);
    const int n = rec->fields ? std::min<int>(rec->fields->GetItemCount(), map.size()) : 0;
    for (int i = 0; i < n; ++i) {
        const char* v = rec->fields->GetValueAt(i);
        if (v && map[i] >= 0)
            f->SetField(map[i], v);
    }
    const bool ok = target->CreateFeature(f) == OGRERR_NONE;
    OGRFeature::DestroyFeature(f);
    return ok;
}

}  // namespace

bool CVectorSource::exportRecords(GDALDriver* driver, const char* path, const char* fileName)
{
    GDALDataset* out = driver->Create(path, 0, 0, 0, GDT_Unknown, nullptr);
    if (!out)
        return false;
    CPLStringList options;
    if (strcasecmp(driver->GetDescription(), "ESRI Shapefile") == 0)
        options.SetNameValue("ENCODING", "UTF-8");
    OGRLayer* target = out->CreateLayer(fileName, layerSRS.get(), wkbUnknown, options.List());
    if (!target) {
        GDALClose(GDALDataset::ToHandle(out));
        return false;
    }
    const int n = GetFieldCount();
    const char* creatable = CreatableFieldTypes(driver);
    bool ok = true;
    std::vector<int> map(static_cast<size_t>(std::max(n, 0)), -1);  // source field -> target
    for (int i = 0; i < n; ++i) {
        char fieldName[FIELD_NAME_BUFFER] = {};
        int type = 0, width = 0, precision = 0;
        if (!GetFieldInfo(i, fieldName, &type, &width, &precision) || type < 0 || type > OFTMaxType)
            continue;
        if (type == OFTDate)
            type = OFTString;
        else if (type == OFTInteger)
            type = OFTReal;
        OGRFieldDefn fd(fieldName,
                        ExportFieldType(static_cast<OGRFieldType>(type), creatable, false));
        fd.SetWidth(width);
        fd.SetPrecision(precision);
        FitFieldWidth(fd, driver);
        // A field the format refuses would lose its values (a fixed schema takes none).
        const int before = target->GetLayerDefn()->GetFieldCount();
        if (target->CreateField(&fd, TRUE) == OGRERR_NONE &&
            target->GetLayerDefn()->GetFieldCount() > before) {
            map[i] = before;
        } else if (creatable) {
            WriteLog(&g_logger, "Export %s: field %s not written", fileName, fieldName);
            ok = false;
        }
    }
    // A record that cannot be written makes the export fail, as for OGR sources.
    for (CFeature* rec = ok ? GetFirstFeature(1) : nullptr; rec; rec = GetNextFeature(1)) {
        ok = writeExportRecord(target, rec, map);
        if (!ok)
            WriteLog(&g_logger, "Export %s: record %d not written", fileName, rec->id);
        FreeFeature(rec);
        if (!ok)
            break;
    }
    CPLErrorReset();
    GDALClose(GDALDataset::ToHandle(out));
    return ok && CPLGetLastErrorType() < CE_Failure;
}

BOOL CVectorSource::TransformPoints(double* xy, int count, const char* target, const char* source)
{
    DriverLockGuard lock(DriverLock());
    if (!target || (!source && !mapSRS))
        return FALSE;
    if (count < 0 || (count > 0 && !xy))
        return FALSE;
    OGRCoordinateTransformation* t =
        pointTransformations.Get(source, source ? nullptr : mapSRS.get(), target, nullptr);
    // No transformation (a refused text, systems that cannot be joined) or a point that
    // cannot be transformed: a failure, and the points stay as they were.
    if (!t)
        return FALSE;
    return TransformXY(t, count, xy) ? TRUE : FALSE;
}

}  // namespace ormidal
