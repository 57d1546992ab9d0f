// A vector driver library that keeps its source in memory and records its calls.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FakeDrivers.h"
#include "platform/export.h"
#include "support/CFieldList.h"

namespace {

// Shared by every FakeVector and every exported function, so tests read and set switches and
// records here between calls.
FakeControl g_control;

std::string Text(const char* s)
{
    // A null pointer becomes "(null)", so log entries stay readable and a null SRS never equals a
    // real system name in the comparisons below.
    return s ? s : "(null)";
}

// Holds one source in memory: Open copies the seeded features and fields from g_control, so
// changing the control after Open leaves an opened source's data as it was.
class FakeVector final : public VectorSource {
public:
    FakeVector() { ++g_control.liveDrivers; }
    ~FakeVector() { --g_control.liveDrivers; }

    void Log(const std::string& s) { g_control.calls.push_back(s); }

    int GetSourceKind() override
    {
        Log("GetSourceKind");
        // A memory layer always reports kind 1, whatever sourceKind is set to.
        return memory ? 1 : g_control.sourceKind;
    }
    const char* GetName() override { return name.c_str(); }
    int Open(const char* n) override
    {
        Log("Open " + Text(n));
        if (g_control.failOpen)
            return 0;
        // On failure nothing is loaded and the source keeps its earlier name and data.
        name = Text(n);
        store = g_control.seed;
        fields = g_control.fields;
        // Raises nextId above the highest seeded id, e.g. seeds with ids 3 and 7 give nextId 8, so
        // added features never reuse a seeded id; it is never lowered.
        for (const FakeStored& s : store)
            if (s.id >= nextId)
                nextId = s.id + 1;
        return 1;
    }
    void Close() override { Log("Close"); }
    CGeoRect GetExtent() override
    {
        Log("GetExtent");
        // A memory layer reports a default rectangle instead of the configured extent.
        return memory ? CGeoRect() : g_control.extent;
    }
    int ExportLayer(const char* fileName) override
    {
        Log("ExportLayer " + Text(fileName));
        return 1;
    }
    void SetDebugLog(int flag) override { Log("SetDebugLog " + std::to_string(flag)); }
    BOOL SetMapSRS(const char* srs) override
    {
        Log("SetMapSRS " + Text(srs));
        // Only text exactly equal to refusedSrs is refused; every other value, null included, is
        // accepted.
        return Text(srs) == g_control.refusedSrs ? FALSE : TRUE;
    }
    BOOL HasSRS() override { return TRUE; }
    BOOL IsGeographic() override { return FALSE; }
    BOOL IsProjected() override { return TRUE; }

    // Each record built here counts as live until FreeFeature, and mostLiveRecords keeps the peak,
    // so a test can tell whether records were freed while iterating.
    CFeature* MakeRecord(const FakeStored& s, int withFields)
    {
        auto* f = new CFeature;
        ++g_control.liveRecords;
        g_control.mostLiveRecords = std::max(g_control.mostLiveRecords, g_control.liveRecords);
        f->id = s.id;
        f->type = s.type;
        f->pointCount = static_cast<int>(s.points.size());
        f->partCount = static_cast<int>(s.parts.size());
        if (f->pointCount) {
            // The arrays come from malloc because FreeFeature releases them with std::free.
            f->points = static_cast<CGeoPoint*>(std::malloc(sizeof(CGeoPoint) * f->pointCount));
            std::memcpy(f->points, s.points.data(), sizeof(CGeoPoint) * f->pointCount);
        }
        if (f->partCount) {
            f->partCounts = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * f->partCount));
            std::memcpy(f->partCounts, s.parts.data(), sizeof(int32_t) * f->partCount);
        }
        // The box starts inverted so the first point sets all four slots, stored as min x, max y,
        // max x, min y; points (1,5) and (4,2) give {1,5,4,2}. A feature without points keeps the
        // inverted box.
        f->bbox.Set(1e300, 1e300, -1e300, -1e300);
        for (const CGeoPoint& p : s.points) {
            if (p.x < f->bbox[0])
                f->bbox[0] = p.x;
            if (p.y > f->bbox[1])
                f->bbox[1] = p.y;
            if (p.x > f->bbox[2])
                f->bbox[2] = p.x;
            if (p.y < f->bbox[3])
                f->bbox[3] = p.y;
        }
        if (withFields)
            f->fields = MakeList(s);
        return f;
    }
    FieldList* MakeList(const FakeStored& s)
    {
        // The list is sized to the source's current fields; a field with no stored value gets a
        // null value.
        auto* list = new CFieldList(static_cast<int>(fields.size()));
        ++g_control.liveLists;
        for (int i = 0; i < static_cast<int>(fields.size()); ++i)
            list->SetItem(i, i < static_cast<int>(s.values.size()) ? s.values[i].c_str() : nullptr,
                          fields[i].type);
        return list;
    }
    // Turns a caller's record into stored form; when srs is exactly "EPSG:4326" coordinates are
    // multiplied by degreeScale, so (2,3) with 1000 is stored as (2000,3000). Null values are
    // stored as empty text.
    FakeStored FromRecord(CFeature* f, FieldList* list, const char* srs)
    {
        FakeStored s;
        s.id = f->id;
        s.type = f->type;
        double scale = Text(srs) == "EPSG:4326" ? g_control.degreeScale : 1.0;
        for (int i = 0; i < f->pointCount; ++i)
            s.points.push_back(CGeoPoint{f->points[i].x * scale, f->points[i].y * scale});
        for (int i = 0; i < f->partCount; ++i)
            s.parts.push_back(f->partCounts[i]);
        if (list)
            for (int i = 0; i < list->GetItemCount(); ++i)
                s.values.push_back(list->GetValueAt(i) ? list->GetValueAt(i) : "");
        return s;
    }

    CFeature* GetFirstFeature(int withFields) override
    {
        Log("GetFirstFeature");
        // Both iteration calls share one cursor, so only one pass over the store runs at a time
        // and this call restarts it.
        cursor = 0;
        return cursor < store.size() ? MakeRecord(store[cursor++], withFields) : nullptr;
    }
    CFeature* GetNextFeature(int withFields) override
    {
        Log("GetNextFeature");
        return cursor < store.size() ? MakeRecord(store[cursor++], withFields) : nullptr;
    }
    CFeature* GetFeature(int id, int withFields) override
    {
        Log("GetFeature " + std::to_string(id));
        for (const FakeStored& s : store)
            if (s.id == id)
                return MakeRecord(s, withFields);
        return nullptr;
    }
    void FreeFieldList(FieldList* list) override
    {
        // Logged even for a null list, which is otherwise ignored.
        Log("FreeFieldList");
        if (list) {
            --g_control.liveLists;
            delete static_cast<CFieldList*>(list);
        }
    }
    void FreeFeature(CFeature* f) override
    {
        if (!f)
            return;
        --g_control.liveRecords;
        std::free(f->points);
        std::free(f->partCounts);
        std::free(f->label);
        if (f->fields) {
            --g_control.liveLists;
            delete static_cast<CFieldList*>(f->fields);
        }
        delete f;
    }
    BOOL SelectLayer(const char* layerName) override
    {
        Log("SelectLayer " + Text(layerName));
        return TRUE;
    }
    void SetLabelExpression(const char* expression) override
    {
        Log("SetLabelExpression " + Text(expression));
    }
    int SetSpatialFilterRect(double minX, double minY, double maxX, double maxY) override
    {
        Log("SetSpatialFilterRect " + std::to_string(minX) + " " + std::to_string(minY) + " " +
            std::to_string(maxX) + " " + std::to_string(maxY));
        return 1;
    }
    BOOL CreateMemoryLayer(const char* layerName) override
    {
        Log("CreateMemoryLayer " + Text(layerName));
        if (g_control.failCreateMemoryLayer)
            return FALSE;
        // Empties features and fields but keeps nextId, so ids keep rising across layers.
        memory = true;
        name = Text(layerName);
        store.clear();
        fields.clear();
        return TRUE;
    }
    int CreateField(const char* n, int type, int width, int precision) override
    {
        Log("CreateField " + Text(n));
        if (g_control.failCreateField)
            return 0;
        fields.push_back(FakeField{Text(n), type, width, precision});
        return 1;
    }
    BOOL AddFeature(CFeature* f, FieldList* list, const char* srs) override
    {
        Log("AddFeature " + Text(srs));
        if (g_control.failAdd || !f)
            return FALSE;
        // The caller's record gets the new id written into it, so the caller learns which id was
        // assigned.
        f->id = nextId++;
        store.push_back(FromRecord(f, list, srs));
        return TRUE;
    }
    BOOL DeleteFeature(CFeature* f) override
    {
        Log("DeleteFeature " + std::to_string(f ? f->id : -1));
        if (g_control.failDelete || !f)
            return FALSE;
        for (size_t i = 0; i < store.size(); ++i) {
            if (store[i].id == f->id) {
                store.erase(store.begin() + static_cast<long>(i));
                // Keeps iteration from skipping a feature: after items 0 and 1 have been returned
                // the cursor is 2; deleting item 0 moves it to 1, which is now the former item 2.
                if (cursor > i)
                    --cursor;
                return TRUE;
            }
        }
        return FALSE;
    }
    int GetFieldCount() override
    {
        Log("GetFieldCount");
        return static_cast<int>(fields.size());
    }
    BOOL ReadAttributes(CFeature* f) override
    {
        Log("ReadAttributes");
        if (!f)
            return FALSE;
        for (const FakeStored& s : store) {
            if (s.id == f->id) {
                // The new list is counted in liveLists and is released when the record goes
                // through FreeFeature.
                f->fields = MakeList(s);
                return TRUE;
            }
        }
        return FALSE;
    }
    int GetFieldInfo(int index, char* n, int* type, int* width, int* precision) override
    {
        Log("GetFieldInfo " + std::to_string(index));
        if (index < 0 || index >= static_cast<int>(fields.size()))
            return 0;
        const FakeField& f = fields[index];
        if (n)
            std::snprintf(n, FIELD_NAME_BUFFER, "%s", f.name.c_str());
        if (type)
            *type = f.type;
        if (width)
            *width = f.width;
        if (precision)
            *precision = f.precision;
        return 1;
    }
    int OpenEx(const char* n, int update) override
    {
        Log("OpenEx " + Text(n) + " " + std::to_string(update));
        // Loads no data; only a request for update mode can be made to fail.
        return update && g_control.failOpenExUpdate ? 0 : 1;
    }
    BOOL SetSpatialFilterGeometry(CFeature*) override
    {
        Log("SetSpatialFilterGeometry");
        return TRUE;
    }
    BOOL SetAttributeFilter(const char* where) override
    {
        Log("SetAttributeFilter " + Text(where));
        return TRUE;
    }
    int GetGeometryTypes() override
    {
        Log("GetGeometryTypes");
        return g_control.geometryTypes;
    }
    BOOL UpdateFeature(CFeature* f, FieldList* list, const char* srs, int flush) override
    {
        // The flush flag is only logged and has no other effect.
        Log("UpdateFeature " + std::to_string(f ? f->id : -1) + " " + std::to_string(flush));
        if (g_control.failUpdate || !f)
            return FALSE;
        for (FakeStored& s : store) {
            if (s.id == f->id) {
                // Replaces the stored entry entirely, with coordinates scaled as in FromRecord.
                s = FromRecord(f, list, srs);
                return TRUE;
            }
        }
        return FALSE;
    }
    int GetFeatureCount() override
    {
        Log("GetFeatureCount");
        return static_cast<int>(store.size());
    }
    BOOL TransformPoints(double* xy, int count, const char* target, const char* source) override
    {
        Log("TransformPoints " + Text(target) + " " + Text(source));
        if (g_control.failTransform)
            return FALSE;
        // Scales only when converting from "EPSG:4326" to another system; xy holds count
        // interleaved x,y pairs, so 2*count values are multiplied.
        double scale = Text(source) == "EPSG:4326" && Text(target) != "EPSG:4326"
                           ? g_control.degreeScale
                           : 1.0;
        for (int i = 0; i < 2 * count; ++i)
            xy[i] *= scale;
        return TRUE;
    }

    std::string name;
    bool memory = false;
    std::vector<FakeStored> store;
    std::vector<FakeField> fields;
    // Index into store of the next feature GetNextFeature returns.
    size_t cursor = 0;
    int nextId = 1;
};

}  // namespace

TV_EXTERN_C FakeControl* GetFakeControl()
{
    // Lets tests reach the shared switches and records of this library.
    return &g_control;
}

TV_EXTERN_C VectorSource* CreateOrmidal()
{
    // Logged before the failure check, so a refused creation still appears in calls while created
    // counts only drivers that were made.
    g_control.calls.push_back("CreateOrmidal");
    if (g_control.failCreate)
        return nullptr;
    ++g_control.created;
    return new FakeVector;
}

TV_EXTERN_C void FreeOrmidal(VectorSource* source)
{
    // Logged even for null; freed counts real deletions, so created minus freed should equal
    // liveDrivers.
    g_control.calls.push_back("FreeOrmidal");
    if (!source)
        return;
    ++g_control.freed;
    delete static_cast<FakeVector*>(source);
}

TV_EXTERN_C void SetOwnerWnd(HWND owner)
{
    // Only stored for tests to inspect; the call is not logged.
    g_control.owner = owner;
}
