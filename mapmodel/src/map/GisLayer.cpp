// The layer object: opening a source through the vector or the raster driver (binding the
// driver library on first need), closing it, the map's coordinate system, the view filter,
// editability, refresh and the plain display and label settings.
#include <fcntl.h>
#include <strings.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "documents/DocumentRecord.h"
#include "map/DriverBinding.h"
#include "map/GisLayerImpl.h"
#include "map/CGisMap.h"
#include "map/RegularFile.h"
#include "RasterSource.h"
#include "SourceKinds.h"
#include "VectorSource.h"
#include "platform/paths.h"
#include "support/CLogger.h"
#include "support/WriteTarget.h"

namespace {

// Descriptors left for what the program must still do once the layers have taken the rest (its
// log, a document save, the window system's pipes), and those an opening layer may take (a
// shapefile's ".shp", ".shx", ".dbf", its index and ".prj", an image with its overviews). A
// layer takes what it keeps within its open (the vector driver opens a shapefile's index there,
// not at the first drawing), so the check before the open holds for the drawings after it.
constexpr long kReservedDescriptors = 64;
constexpr long kLayerDescriptors = 8;

long OpenFileLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return -1;
    return static_cast<long>(limit.rlim_cur);
}

// Whether a layer may open its files and still leave the reserve. Descriptors are handed out
// lowest first, so the files of the layers fill the table from below (a descriptor freed below
// is taken again first): while the descriptor as far below the limit as the reserve and a
// layer's files is free, so are those above it.
bool DescriptorsForALayer()
{
    const long limit = OpenFileLimit();
    if (limit < 0)
        return true;
    const long last = limit - kReservedDescriptors - kLayerDescriptors;
    if (last < 0)
        return false;
    return fcntl(static_cast<int>(last), F_GETFD) == -1 && errno == EBADF;
}

// The last three characters of a path, as the file type of the layer.
std::string ExtOf(const char* path)
{
    size_t n = path ? std::strlen(path) : 0;
    return n >= 3 ? std::string(path + n - 3) : std::string(path ? path : "");
}

bool IsRasterExt(const std::string& ext)
{
    static const char* const kRaster[] = {"tif", "bmp", "gif", "png", "jpg", "iff", "peg", "ecw"};
    for (const char* r : kRaster)
        if (strcasecmp(ext.c_str(), r) == 0)
            return true;
    return false;
}

bool IsVectorExt(const std::string& ext)
{
    static const char* const kVector[] = {"tab", "dgn", "shp", "mif", "gpx"};
    for (const char* v : kVector)
        if (strcasecmp(ext.c_str(), v) == 0)
            return true;
    return false;
}

// A layer's file: a regular file that can be read.
bool Readable(const std::string& path)
{
    return lumbra::IsRegularFile(path) && access(path.c_str(), R_OK) == 0;
}

// A file name as Windows-made documents and settings give it: either separator, and the name
// found without regard to case when the exact one is missing. "" when there is no such file.
std::string ResolveFile(const char* path)
{
    if (!path || !*path)
        return std::string();
    if (Readable(path))
        return path;
    std::string slashed = ToSlashes(path);
    if (Readable(slashed))
        return slashed;
    std::string found = FindFileNoCase(slashed);
    return Readable(found) ? found : std::string();
}

// Reads at most limit bytes of a file; false when it cannot be opened.
bool ReadHead(const std::string& path, size_t limit, std::string& out)
{
    FILE* f = lumbra::OpenRegularFile(path);
    if (!f)
        return false;
    out.assign(limit, '\0');
    size_t n = std::fread(out.data(), 1, limit, f);
    std::fclose(f);
    out.resize(n);
    return true;
}

bool BeginsWithWms(const std::string& text)
{
    return text.size() >= 5 && strncasecmp(text.c_str(), "<wms>", 5) == 0;
}

// Windows-made text files end their lines with CR LF.
void TrimLineEnd(std::string& s)
{
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n'))
        s.pop_back();
}

// A source text that names a file: the file as found (separators and case), else unchanged.
std::string ResolveSourceFile(const std::string& text)
{
    std::string found = ResolveFile(text.c_str());
    return found.empty() ? text : found;
}

// The integer after a "RASTERSTYLE n" key up to the next line feed.
int RasterStyleValue(const std::string& upper, size_t keyPos)
{
    size_t start = keyPos + 13;
    size_t end = upper.find('\n', start);
    std::string v = upper.substr(start, end == std::string::npos ? std::string::npos : end - start);
    return std::atoi(v.c_str());
}

// A source named by a device, a named pipe or a socket is not handed to a driver: reading it
// would wait for a writer or never end.
bool RefusedSource(const std::string& name)
{
    if (!lumbra::IsSpecialFile(name))
        return false;
    WriteLog(&g_logger, "Not a regular file: %s", name.c_str());
    return true;
}

CGeoRect Normalised(const CGeoRect& e)
{
    CGeoRect r;
    r.Set(e[0] < e[2] ? e[0] : e[2], e[1] < e[3] ? e[1] : e[3], e[0] < e[2] ? e[2] : e[0],
          e[1] < e[3] ? e[3] : e[1]);
    return r;
}

}  // namespace

// ---- Lifecycle and driver ----

CGisLayerImpl::~CGisLayerImpl()
{
    Close();
    if (currentFeature)
        Tools()->FreeObject(currentFeature);
    currentFeature = nullptr;
    delete fieldTemplate;
    fieldTemplate = nullptr;
    delete fieldNames;
    fieldNames = nullptr;
    drawnFeatures.SetReleaser(nullptr);
    drawnFeatures.RemoveAll();
}

CGeoToolkit* CGisLayerImpl::Tools()
{
    if (map)
        return map->Tools();
    static CGeoToolkit fallback;
    return &fallback;
}

void CGisLayerImpl::FreeDriver()
{
    if (!driver)
        return;
    // The cached features go back to the driver that made them while it still exists.
    if (driverLibrary == LAYER_VECTOR && drawnFeatures.GetReleaser())
        drawnFeatures.RemoveAll();
    drawnFeatures.SetReleaser(nullptr);
    drawnFeatures.items.RemoveAll();
    drawnWhole = true;
    if (driverLibrary == LAYER_RASTER)
        FreeRasterDriver(static_cast<RasterSource*>(driver));
    else
        FreeVectorDriver(static_cast<VectorSource*>(driver));
    driver = nullptr;
    driverLabelExpression.reset();
    driverLibrary = 0;
}

bool CGisLayerImpl::EnsureDriver(int32_t library, const char* createError, bool forceNew)
{
    if (driver && (forceNew || driverLibrary != library))
        FreeDriver();
    if (driver)
        return true;
    LayerDriver* made = nullptr;
    if (library == LAYER_RASTER)
        made = CreateRasterDriver();
    else
        made = CreateVectorDriver();
    if (!made) {
        WriteLog(&g_logger, "%s", createError);
        return false;
    }
    driver = made;
    driverLabelExpression.reset();
    driverLibrary = library;
    return true;
}

void CGisLayerImpl::Close()
{
    // A driver is released whether or not its source ever opened.
    if (driver) {
        if (driverLibrary == LAYER_VECTOR) {
            CFeatureList& cache = drawnFeatures;
            if (!cache.GetReleaser())
                cache.SetReleaser(static_cast<VectorSource*>(driver));
            cache.RemoveAll();
        }
        FreeDriver();
    }
    std::free(sourceText);
    sourceText = nullptr;
}

void CGisLayerImpl::ClearFeatureCache()
{
    if (editLocked)
        return;
    drawnFeatures.RemoveAll();
    drawnWhole = true;
}

LayerDriver* CGisLayerImpl::GetDriver()
{
    EnsureOpen();
    return driver;
}

VectorSource* CGisLayerImpl::GetOpenDriver()
{
    if (!EnsureOpen() || layerType != LAYER_VECTOR || driverLibrary != LAYER_VECTOR)
        return nullptr;
    return static_cast<VectorSource*>(driver);
}

// ---- Opening ----

bool CGisLayerImpl::EnsureOpen()
{
    return isOpen ? true : OpenLayerFile();
}

bool CGisLayerImpl::SetPath(const char* path, int deferOpen)
{
    if (editLocked)
        return false;
    std::string found = ResolveFile(path);
    if (found.empty())
        return false;
    filePath = found.c_str();
    redrawPending = 1;
    return deferOpen ? true : OpenLayerFile();
}

void CGisLayerImpl::TakeSourceState()
{
    sourceKind = driver->GetSourceKind();
    if (driverLibrary == LAYER_VECTOR)
        drawnFeatures.SetReleaser(static_cast<VectorSource*>(driver));
    extent = Normalised(driver->GetExtent());
    isOpen = true;
    if (map)
        map->ForgetRemovedExtent(SourceKey());
}

std::string CGisLayerImpl::SourceKey() const
{
    if (filePath.NotEmpty())
        return filePath.GetText();
    return sourceText ? sourceText : "";
}

void CGisLayerImpl::RebuildFieldNames()
{
    auto* source = static_cast<VectorSource*>(driver);
    delete fieldNames;
    int count = source->GetFieldCount();
    fieldNames = new CFieldList(count > 0 ? count : 0);
    fieldNames->SetLayer(this);
    for (int i = 0; i < fieldNames->GetItemCount(); ++i) {
        char fieldName[FIELD_NAME_BUFFER] = {0};
        int type = 0;
        source->GetFieldInfo(i, fieldName, &type, nullptr, nullptr);
        fieldNames->SetItem(i, fieldName, type);
    }
}

const char* CGisLayerImpl::FirstFieldName()
{
    const char* first =
        fieldNames && fieldNames->GetItemCount() > 0 ? fieldNames->GetValueAt(0) : nullptr;
    return first ? first : "";
}

void CGisLayerImpl::PutLabelExpression(const char* text, bool set)
{
    if (!text)
        text = "";
    if (set)
        retiredLabelExpressions.clear();
    if (std::strcmp(text, labelExpression.GetText()) == 0)
        return;
    // The text handed out so far stays valid: it is only retired, until the next setting.
    if (!set && !labelExpression.IsNull())
        retiredLabelExpressions.push_back(std::move(labelExpression));
    labelExpression = text;
}

void CGisLayerImpl::TakeFields()
{
    auto* vector = static_cast<VectorSource*>(driver);
    geometryTypes = vector->GetGeometryTypes();
    if (!fieldNames)
        RebuildFieldNames();
    if (pendingLabelExpression) {
        // The expression set before the open (it is already the one handed out).
        PutLabelExpression(pendingLabelExpression->c_str(), false);
        pendingLabelExpression.reset();
        vector->SetLabelExpression(labelExpression.GetText());
        driverLabelExpression = labelExpression.GetText();
    } else {
        PutLabelExpression(FirstFieldName(), false);
    }
}

void CGisLayerImpl::SetLabelExpressionWhenOpen(const char* expression)
{
    if (isOpen) {
        SetLabelExpression(expression);
        return;
    }
    redrawPending = 1;
    PutLabelExpression(expression, true);
    pendingLabelExpression = expression ? expression : "";
}

bool CGisLayerImpl::OpenLayerFile()
{
    if (editLocked || filePath.IsEmpty())
        return false;
    WriteDebugLog(&g_logger, "Open file %s", filePath.GetText());

    std::string ext = ExtOf(filePath.GetText());
    std::string openName;
    std::string selector;
    bool wms = false;

    if (strcasecmp(ext.c_str(), "tab") == 0) {
        if (!ReadTabFile(ext, openName))
            return false;
    } else if (strcasecmp(ext.c_str(), "qry") == 0) {
        if (!ReadQueryFile(openName, selector, wms))
            return false;
    } else if (IsRasterExt(ext)) {
        // An image with a ".tab" header beside it opens through the header.
        std::string tab = filePath.GetText();
        tab.replace(tab.size() - 3, 3, "tab");
        std::string found = ResolveFile(tab.c_str());
        if (!found.empty()) {
            filePath = found.c_str();
            return OpenLayerFile();
        }
        openName = filePath.GetText();
    } else {
        openName = filePath.GetText();
    }

    int32_t library;
    if (strcasecmp(ext.c_str(), "qry") == 0)
        library = wms ? LAYER_RASTER : LAYER_VECTOR;
    else if (IsVectorExt(ext))
        library = LAYER_VECTOR;
    else if (IsRasterExt(ext) || strcasecmp(ext.c_str(), "dat") == 0)
        library = LAYER_RASTER;
    else
        return false;

    return OpenWithDriver(library, openName, selector);
}

// A ".tab" header: an ODBC table is not opened; a raster table opens its image (the layer's
// file name takes the image's extension) with the header's raster style; any other table opens
// as itself. False when the layer cannot be opened.
bool CGisLayerImpl::ReadTabFile(std::string& ext, std::string& openName)
{
    std::string head;
    if (!ReadHead(filePath.GetText(), 2047, head))
        return false;
    std::string upper = head;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    size_t odbc = upper.find("TYPE ODBC");
    if (odbc != std::string::npos && odbc > 0)
        return false;
    size_t raster = upper.find("TYPE \"RASTER\"");
    if (raster == std::string::npos || raster == 0) {
        openName = filePath.GetText();
        return true;
    }
    // The one reading of the entry, which the writers' rule reads too (support/WriteTarget.h).
    std::string rasterName = RasterTabFileEntry(upper);
    // The layer's file name takes the raster file's extension.
    if (rasterName.size() >= 3 && filePath.GetLength() >= 3) {
        std::string p = filePath.GetText();
        p.replace(p.size() - 3, 3, rasterName.substr(rasterName.size() - 3));
        filePath = p.c_str();
        ext = ExtOf(filePath.GetText());
    }
    bool absolute = (rasterName.size() > 1 && rasterName[1] == ':') ||
                    (!rasterName.empty() && (rasterName[0] == '/' || rasterName[0] == '\\'));
    if (!absolute) {
        std::string folder = filePath.GetText();
        size_t slash = folder.find_last_of("/\\");
        folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
        rasterName = folder + rasterName;
    }
    // The header is read in upper case; the file is found without regard to case.
    openName = ResolveSourceFile(rasterName);
    ApplyRasterStyle(upper);
    return true;
}

// The raster style keys of an upper-cased ".tab" header: brightness, contrast, colour key, key
// colour and transparency.
void CGisLayerImpl::ApplyRasterStyle(const std::string& upper)
{
    CImageStyle& img = style.image;
    static const int kKeys[] = {1, 2, 4, 7, 8};
    for (int k : kKeys) {
        char key[16];
        std::snprintf(key, sizeof key, "RASTERSTYLE %d", k);
        size_t pos = upper.find(key);
        if (pos == std::string::npos || pos == 0)
            continue;
        int v = RasterStyleValue(upper, pos);
        switch (k) {
        case 1:
            img.brightness = static_cast<int32_t>(2LL * v - 100);
            break;
        case 2:
            img.contrast = static_cast<int32_t>(2LL * v - 100);
            break;
        case 4:
            img.colourKey = v;
            break;
        case 7: {
            uint32_t u = static_cast<uint32_t>(v);
            img.keyColour =
                ((u & 0xFF) << 16) | (u & 0xFF00) | ((u >> 16) & 0xFF) | (u & 0xFF000000u);
            break;
        }
        case 8:
            img.transparency = static_cast<int32_t>((255LL - v) * 100 / 255);
            break;
        }
    }
    img.curveMode = 0;
}

// A ".qry" file: its first line names the source (a WMS request opens as a whole), a second
// line selects the layer in it. False when the file cannot be read.
bool CGisLayerImpl::ReadQueryFile(std::string& openName, std::string& selector, bool& wms)
{
    std::string text;
    if (!ReadHead(filePath.GetText(), 65536, text))
        return false;
    size_t lf = text.find('\n');
    if (lf != std::string::npos && lf > 0) {
        if (BeginsWithWms(text)) {
            wms = true;
            openName = text;
        } else {
            openName = text.substr(0, lf);
            selector = text.substr(lf + 1);
            TrimLineEnd(openName);
            TrimLineEnd(selector);
            openName = ResolveSourceFile(openName);
        }
    } else {
        openName = text;
        TrimLineEnd(openName);
        wms = BeginsWithWms(openName);
        if (!wms)
            openName = ResolveSourceFile(openName);
    }
    std::free(sourceText);
    sourceText = strdup(openName.c_str());
    return true;
}

// Opens openName with a driver of the library (a vector source selects its layer) and takes
// the source's state; the map's full extent grows by the layer's.
bool CGisLayerImpl::OpenWithDriver(int32_t library, const std::string& openName,
                                   const std::string& selector)
{
    if (RefusedSource(openName))
        return false;
    if (!DescriptorsForALayer()) {
        // Tried again at every use: the log and the map hear of it once.
        openFileLimitRefused = true;
        if (tooManyOpenFilesLogged)
            return false;
        tooManyOpenFilesLogged = true;
        WriteLog(&g_logger, "Layer %s not opened: too many open files (at most %ld)",
                 filePath.GetText(), OpenFileLimit());
        if (map)
            map->TellTooManyOpenFiles(GetLayerName(), filePath.GetText());
        return false;
    }
    openFileLimitRefused = false;
    if (!EnsureDriver(library,
                      library == LAYER_VECTOR ? "Create Ormidal ERROR" : "Create Quintrel ERROR",
                      false))
        return false;
    layerType = library;

    driver->SetDebugLog(debug);
    if (map)
        driver->SetMapSRS(map->GetProjection());
    if (!driver->Open(openName.c_str())) {
        WriteLog(&g_logger, "Driver OpenFile ERROR");
        return false;
    }
    if (!selector.empty() && library == LAYER_VECTOR)
        static_cast<VectorSource*>(driver)->SelectLayer(selector.c_str());
    TakeSourceState();
    if (library == LAYER_VECTOR) {
        // A source opened again (after a failed attempt) lists its fields anew.
        delete fieldNames;
        fieldNames = nullptr;
        TakeFields();
    } else {
        pendingLabelExpression.reset();
        SetReadOnly(1);
    }
    if (map) {
        map->reloadAll = 1;
        map->ExtendFullExtent(CGeoRect(extent[0], extent[1], extent[2], extent[3]));
    }
    return true;
}

bool CGisLayerImpl::OpenVectorLayer(const char* source)
{
    if (editLocked || !source)
        return false;
    std::string text = source;
    std::string selector;
    size_t lf = text.find('\n');
    if (lf != std::string::npos && lf > 0) {
        selector = text.substr(lf + 1);
        text = text.substr(0, lf);
        TrimLineEnd(text);
        TrimLineEnd(selector);
    }
    text = ResolveSourceFile(text);
    if (RefusedSource(text))
        return false;
    std::free(sourceText);
    sourceText = strdup(text.c_str());

    if (!EnsureDriver(LAYER_VECTOR, "CreateOrmidal ERROR", false))
        return false;
    WriteDebugLog(&g_logger, "CreateOrmidal OK");
    layerType = LAYER_VECTOR;
    auto* vector = static_cast<VectorSource*>(driver);
    if (!vector->Open(sourceText)) {
        WriteLog(&g_logger, "Driver Open ERROR");
        return false;
    }
    WriteDebugLog(&g_logger, "Open OK");
    if (!selector.empty())
        vector->SelectLayer(selector.c_str());
    TakeSourceState();
    TakeFields();
    return true;
}

bool CGisLayerImpl::OpenRasterLayer(const char* source)
{
    if (editLocked || !source)
        return false;
    WriteDebugLog(&g_logger, "Open WMS %s", source);
    std::string text = source;
    size_t lf = text.find('\n');
    bool wms = BeginsWithWms(text);
    if (lf != std::string::npos && lf > 0 && !wms)
        return false;
    if (!wms)
        text = ResolveSourceFile(text);
    if (!wms && RefusedSource(text))
        return false;
    if (!EnsureDriver(LAYER_RASTER, "Create Quintrel ERROR", false))
        return false;
    layerType = LAYER_RASTER;
    driver->SetDebugLog(debug);
    if (map)
        driver->SetMapSRS(map->GetProjection());
    if (!driver->Open(text.c_str())) {
        WriteLog(&g_logger, "Driver OpenFile ERROR");
        return false;
    }
    TakeSourceState();
    SetReadOnly(1);
    if (map) {
        map->reloadAll = 1;
        map->ExtendFullExtent(CGeoRect(extent[0], extent[1], extent[2], extent[3]));
    }
    return true;
}

bool CGisLayerImpl::CreateTempLayer(const char* layerName)
{
    filePath.Empty();
    // A new driver every time; one the layer had before goes back to its library.
    if (!EnsureDriver(LAYER_VECTOR, "CreateOrmidal ERROR", true))
        return false;
    WriteDebugLog(&g_logger, "CreateOrmidal OK");
    auto* vector = static_cast<VectorSource*>(driver);
    if (map)
        vector->SetMapSRS(map->GetProjection());
    if (!vector->CreateMemoryLayer(layerName ? layerName : "")) {
        WriteLog(&g_logger, "CreateTempLayer ERROR");
        return false;
    }
    WriteDebugLog(&g_logger, "CreateTempLayer OK");
    drawnFeatures.SetReleaser(vector);
    layerType = LAYER_VECTOR;
    sourceKind = SRC_MEMORY;
    isOpen = true;
    return true;
}

bool CGisLayerImpl::SetMapProjection(const char* srs)
{
    if (!EnsureOpen() || !driver)
        return false;
    if (!driver->SetMapSRS(srs ? srs : ""))
        return false;
    extent = driver->GetExtent();
    return true;
}

void CGisLayerImpl::SetViewFilter(double left, double top, double right, double bottom)
{
    if (editLocked || !EnsureOpen())
        return;
    int type = GetLayerType();
    if (type == LAYER_VECTOR || type == LAYER_RASTER) {
        if (!driver || driverLibrary != type) {
            ErrorBox(&g_logger, "Invalid driver handle");
            return;
        }
        if (type == LAYER_VECTOR)
            static_cast<VectorSource*>(driver)->SetSpatialFilterRect(left, bottom, right, top);
        else
            static_cast<RasterSource*>(driver)->SetImageExtent(left, bottom, right, top,
                                                               map ? map->GetWindowWidth() : 0,
                                                               map ? map->GetWindowHeight() : 0);
        return;
    }
    ErrorBox(&g_logger, "Invalid layer type");
}

// ---- Operations of the interface ----

CGeoRect* CGisLayerImpl::GetLayerExtent(CGeoRect* out)
{
    EnsureOpen();
    if (out)
        *out = extent;
    return out;
}

int CGisLayerImpl::IsVisible()
{
    return visible;
}

const char* CGisLayerImpl::GetLayerName()
{
    return name.GetText();
}

void CGisLayerImpl::SetLayerName(const char* text)
{
    name = text;
    // The collection's index of names is built again at its next use.
    if (map)
        map->layers.NamesChanged();
}

void CGisLayerImpl::SetStyle(const CLayerStyle* s)
{
    if (s)
        style = *s;
}

CLayerStyle* CGisLayerImpl::GetStyle()
{
    return &style;
}

void CGisLayerImpl::SetSelectable(int flag)
{
    selectable = flag;
}

void CGisLayerImpl::SetEditable(int flag)
{
    if (flag && map)
        map->SetEditLayer(nullptr);
    if (flag && flag != editable && (filePath.NotEmpty() || sourceText)) {
        if (!EnsureOpen() || layerType != LAYER_VECTOR || driverLibrary != LAYER_VECTOR ||
            IsReadOnly())
            return;
        auto* vector = static_cast<VectorSource*>(driver);
        const char* source = sourceKind == SRC_ORACLE ? sourceText : filePath.GetText();
        if (source && *source) {
            if (!vector->OpenEx(source, flag)) {
                flag = 0;
                vector->OpenEx(source, 0);
                SetReadOnly(1);
            }
        }
    }
    editable = flag;
}

int CGisLayerImpl::IsSelectable()
{
    return selectable;
}

bool CGisLayerImpl::CanSelect()
{
    if (!selectable || !visible)
        return false;
    // The view width in map units, as the drawing takes it: a layer not drawn is not picked.
    return !map || WithinZoomRange(this, map->GetExtentWidth());
}

int CGisLayerImpl::IsEditable()
{
    return editable;
}

int CGisLayerImpl::GetLayerType()
{
    if (isOpen)
        return layerType;
    if (filePath.IsEmpty())
        return LAYER_UNDECIDED;
    return IsRasterExt(ExtOf(filePath.GetText())) ? LAYER_RASTER : LAYER_VECTOR;
}

void CGisLayerImpl::SetZoomRange(double min, double max)
{
    zoomMin = min;
    zoomMax = max;
    zoomRangeOn = max != min ? 1 : 0;
}

void CGisLayerImpl::EnableZoomRange(int flag)
{
    zoomRangeOn = flag;
}

int CGisLayerImpl::IsZoomRangeOn()
{
    return zoomRangeOn;
}

double CGisLayerImpl::GetZoomMin()
{
    return zoomMin;
}

double CGisLayerImpl::GetZoomMax()
{
    return zoomMax;
}

void CGisLayerImpl::Refresh()
{
    if (editLocked)
        return;
    if (!map) {
        redrawPending = 1;
        return;
    }
    map->Lock();
    redrawPending = 1;
    try {
        map->DrawMap(0);
    } catch (...) {
        WriteLog(&g_logger, "Error occured in CGisLayer::Refresh()");
    }
    map->Unlock();
}

const char* CGisLayerImpl::GetFileName()
{
    return filePath.GetText();
}

int CGisLayerImpl::IsOverlay()
{
    return overlay;
}

void CGisLayerImpl::SetOverlay(bool flag)
{
    if (!EnsureOpen() || layerType == LAYER_RASTER)
        return;
    overlay = flag ? 1 : 0;
}

void CGisLayerImpl::SetVisible(int flag)
{
    if (!visible)
        redrawPending = 1;
    visible = flag;
}

int CGisLayerImpl::IsAutoLabel()
{
    return autoLabel;
}

void CGisLayerImpl::SetAutoLabel(int flag)
{
    autoLabel = flag;
}

void CGisLayerImpl::SetLabelStyle(const CTextStyle* s)
{
    if (s)
        labelStyle = *s;
}

CTextStyle* CGisLayerImpl::GetLabelStyle()
{
    return &labelStyle;
}

void CGisLayerImpl::EnableLabelZoom(int flag)
{
    labelZoomOn = flag;
}

int CGisLayerImpl::IsLabelZoomOn()
{
    return labelZoomOn;
}

void CGisLayerImpl::SetLabelZoomMin(double value)
{
    labelZoomMin = value;
}

void CGisLayerImpl::SetLabelZoomMax(double value)
{
    labelZoomMax = value;
}

double CGisLayerImpl::GetLabelZoomMin()
{
    return labelZoomMin;
}

double CGisLayerImpl::GetLabelZoomMax()
{
    return labelZoomMax;
}

void CGisLayerImpl::SetUserText(const char* text)
{
    userText = text;
}

const char* CGisLayerImpl::GetUserText()
{
    return userText.GetText();
}

int CGisLayerImpl::GetGeometryTypes()
{
    EnsureOpen();
    return geometryTypes;
}

void CGisLayerImpl::SetReadOnly(int flag)
{
    readOnly = flag;
}

int CGisLayerImpl::IsReadOnly()
{
    return readOnly;
}

void CGisLayerImpl::SetLabelOverlap(int flag)
{
    labelOverlap = flag;
}

int CGisLayerImpl::GetLabelOverlap()
{
    return labelOverlap;
}

void CGisLayerImpl::SetLabelDuplicates(int flag)
{
    labelDuplicates = flag;
}

int CGisLayerImpl::GetLabelDuplicates()
{
    return labelDuplicates;
}

int CGisLayerImpl::GetSourceKind()
{
    EnsureOpen();
    return sourceKind;
}

void CGisLayerImpl::SetLabelExpression(const char* expression)
{
    redrawPending = 1;
    if (!EnsureOpen() || layerType != LAYER_VECTOR || !driver || driverLibrary != LAYER_VECTOR)
        return;
    PutLabelExpression(expression, true);
    static_cast<VectorSource*>(driver)->SetLabelExpression(labelExpression.GetText());
    driverLabelExpression = labelExpression.GetText();
}

const char* CGisLayerImpl::GetLabelExpression()
{
    return labelExpression.GetText();
}

void CGisLayerImpl::LockEdits()
{
    editLocked = 1;
}

void CGisLayerImpl::UnlockEdits()
{
    editLocked = 0;
}

int CGisLayerImpl::IsEditLocked()
{
    return editLocked;
}

void CGisLayerImpl::SetUserValue(int value)
{
    userValue = value > 0 ? value : INT_MIN;
}

int CGisLayerImpl::GetUserValue()
{
    return userValue;
}

void CGisLayerImpl::SetLabelPartial(int flag)
{
    labelPartial = flag;
}

int CGisLayerImpl::GetLabelPartial()
{
    return labelPartial;
}

bool CGisLayerImpl::SetKeyField(const char* fieldName)
{
    if (!fieldName) {
        keyField.Empty();
        return true;
    }
    if (!fieldNames)
        return false;
    bool found = false;
    for (int i = 0; i < fieldNames->GetItemCount() && !found; ++i) {
        const char* n = fieldNames->GetValueAt(i);
        found = n && strcasecmp(n, fieldName) == 0;
    }
    if (!found)
        return false;
    keyField = fieldName;
    return true;
}

const char* CGisLayerImpl::GetKeyField()
{
    return keyField.IsEmpty() ? nullptr : keyField.GetText();
}

int CGisLayerImpl::IsRefusedForOpenFileLimit()
{
    return openFileLimitRefused && !isOpen ? 1 : 0;
}
