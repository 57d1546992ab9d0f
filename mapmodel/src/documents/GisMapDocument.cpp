// Geoset map documents: LoadGeoset replaces the map's layers by a document's tables (with
// their styles, flags and label settings) and restores its view, and keeps the tables whose
// layer did not open; SaveGeoset writes the map's file layers and those kept tables as a
// document. The document and its file forms are GeosetDocument.h.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "documents/DocumentRecord.h"
#include "documents/GeosetDocument.h"
#include "map/GisLayerImpl.h"
#include "map/CGisMap.h"
#include "SourceKinds.h"
#include "geometry/GeoToolkit.h"
#include "platform/paths.h"
#include "support/CLogger.h"

namespace {

// A layer file named in a document: a drive path ("C:...") or a path from the root stays as
// it is, anything else lies below the document's folder.
bool IsAbsoluteFile(const std::string& file)
{
    return (file.size() >= 2 && file[1] == ':') ||
           (!file.empty() && (file[0] == '/' || file[0] == '\\'));
}

std::string CurrentFolder()
{
    char cwd[PATH_MAX];
    return getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" : std::string();
}

// Copies a text into a record field of size bytes, cut without splitting a character; false
// when it had to be cut.
bool PutField(char* field, size_t size, const char* text)
{
    size_t n = std::strlen(text);
    bool whole = n <= size - 1;
    if (!whole) {
        n = size - 1;
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    }
    std::memset(field, 0, size);
    std::memcpy(field, text, n);
    return whole;
}

void PutName(char (&name)[STYLE_NAME_SIZE], const char* field)
{
    std::memset(name, 0, sizeof name);
    std::strncpy(name, field, sizeof name - 1);
}

// The file a document path names here: as written when it exists, else with '/' separators,
// the file or its folder found without regard to letter case.
std::string LocalDocumentPath(const std::string& path)
{
    if (FileExists(path))
        return path;
    std::string slashed = ToSlashes(path);
    std::string found = FindFileNoCase(slashed);
    if (!found.empty())
        return found;
    size_t slash = slashed.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
        std::string folder = FindFileNoCase(slashed.substr(0, slash));
        if (!folder.empty())
            return folder + slashed.substr(slash);
    }
    return slashed;
}

void LogProblems(const CGeoset& doc, const char* path)
{
    for (const std::string& p : doc.problems)
        WriteLog(&g_logger, "Geoset %s: %s", path, p.c_str());
}

// A table's style parts into a layer's style, each only when its group is present; the rest
// keeps the map's default style.
void ApplyTableStyle(CLayerStyle& style, const CGeosetTable& t)
{
    CLayerStyle* s = &style;
    if (t.hasLinePen) {
        s->line.colour = t.linePenColor;
        s->line.style = t.linePenPattern;
        s->line.width = t.linePenLineWidth;
    }
    if (t.hasBrush) {
        s->area.backColour = t.brushBackcolor;
        s->area.mode = t.brushTransparent;
        s->area.fillColour = t.brushForecolor;
        s->area.hatch = t.brushPattern;
        s->area.transparency = t.brushAlpha;
        s->area.outlinePen.transparency = t.brushAlpha;
        s->area.outlinePen.colour = t.penColor;
        s->area.outlinePen.style = t.penPattern;
        s->area.outlinePen.width = t.penLineWidth;
    }
    if (t.hasSymbol) {
        s->symbol.kind = t.symbolType;
        s->symbol.colour = t.symbolColor;
        s->symbol.code = t.symbolCode;
        s->symbol.haloColour = t.symbolFontForecolor;
        s->symbol.halo = t.symbolFontOpaque;
        s->symbol.angle = static_cast<uint32_t>(t.symbolFontRotation);
        s->symbol.size = t.symbolFontSize;
        PutName(s->symbol.name, t.symbolFontDescription);
    }
    if (t.hasFont) {
        s->text.bold = t.fontStyle == 1 ? 1 : 0;
        s->text.colour = t.fontForecolor;
        PutName(s->text.face, t.fontDescription);
        s->text.halo = t.fontOpaque;
        s->text.italic = t.fontExtStyle == 1 ? 1 : 0;
        s->text.size = t.fontSize;
    }
}

// A layer's style into its table record: the raster settings and the style values.
void PutTableStyle(CGeosetTable& t, const CLayerStyle& s)
{
    const CImageStyle& image = s.image;
    if (image.transparency || image.brightness || image.contrast || image.greyscale ||
        image.colourKey) {
        t.hasRaster = 1;
    }
    t.rasterTransparent = image.colourKey;
    t.rasterTransparentColor = image.keyColour;
    t.rasterAlpha = image.transparency;
    t.rasterBrightness = image.brightness;
    t.rasterContrast = image.contrast;
    t.rasterGrayscale = image.greyscale;

    // The style values go into every record, also where the group stays off: the binary
    // form keeps them.
    t.linePenColor = s.line.colour;
    t.linePenPattern = s.line.style;
    t.linePenLineWidth = s.line.width;
    t.brushBackcolor = s.area.backColour;
    t.brushTransparent = s.area.mode;
    t.brushForecolor = s.area.fillColour;
    t.brushPattern = s.area.hatch;
    t.brushAlpha = s.area.transparency;
    t.penColor = s.area.outlinePen.colour;
    t.penPattern = s.area.outlinePen.style;
    t.penLineWidth = s.area.outlinePen.width;
    t.symbolType = s.symbol.kind;
    t.symbolColor = s.symbol.colour;
    t.symbolCode = s.symbol.code;
    t.symbolPointsize = s.symbol.size;
    t.symbolFontForecolor = s.symbol.haloColour;
    t.symbolFontOpaque = s.symbol.halo;
    t.symbolFontRotation = static_cast<int32_t>(s.symbol.angle);
    t.symbolFontSize = s.symbol.size;
    t.fontStyle = s.text.bold;
    t.fontForecolor = s.text.colour;
    t.fontOpaque = s.text.halo;
    t.fontExtStyle = s.text.italic;
    t.fontSize = s.text.size;
}

// A layer's zoom range (in zoomUnit), switches and label settings into its table record.
void PutTableSwitches(CGeosetTable& t, CGisLayerImpl& layer, const CTextStyle& label,
                      int32_t zoomUnit)
{
    t.hasZoom = layer.IsZoomRangeOn() == 1 ? 1 : 0;
    if (layer.IsZoomRangeOn()) {
        t.zoomMin = layer.GetZoomMin();
        t.zoomMax = layer.GetZoomMax();
        ConvertLength(t.zoomMin, UNIT_METRE, zoomUnit);
        ConvertLength(t.zoomMax, UNIT_METRE, zoomUnit);
    }
    t.selectable = layer.IsSelectable() == 1 ? 1 : 0;
    t.editable = layer.IsEditable() == 1 ? 1 : 0;
    t.isVisible = layer.IsVisible() == 1 ? 1 : 0;
    t.autoLabel = layer.IsAutoLabel() == 1 ? 1 : 0;
    t.labelDuplicate = layer.GetLabelDuplicates() == 1 ? 1 : 0;

    t.hasLabelZoom = layer.IsLabelZoomOn();
    t.labelZoomMax = layer.GetLabelZoomMax();
    t.labelZoomMin = layer.GetLabelZoomMin();
    t.labelPosition = label.placement;
    t.labelFontBackcolor = label.haloColour;
    t.labelFontForecolor = label.colour;
    t.labelFontSize = label.size;
}

// A reset record filled from a layer as the saver writes it, all but its file; false when
// the label expression had to be cut.
bool FillTable(CGeosetTable& t, CGisLayerImpl& layer, int32_t zoomUnit)
{
    t.Reset();
    const CLayerStyle* s = layer.GetStyle();
    const CTextStyle* label = layer.GetLabelStyle();
    PutField(t.description, sizeof t.description, layer.GetLayerName());
    const bool whole = PutField(t.labelField, sizeof t.labelField, layer.GetLabelExpression());
    PutField(t.symbolFontDescription, sizeof t.symbolFontDescription, s->symbol.name);
    PutField(t.fontDescription, sizeof t.fontDescription, s->text.face);
    PutField(t.labelFontDescription, sizeof t.labelFontDescription, label->face);
    if (layer.GetLayerType() == LAYER_VECTOR)
        t.hasBrush = t.hasFont = t.hasLinePen = t.hasSymbol = 1;
    t.hasLabel = 1;
    PutTableStyle(t, *s);
    PutTableSwitches(t, layer, *label, zoomUnit);
    return whole;
}

}  // namespace

int CGisMap::LoadGeoset(const char* path, int deferOpen)
{
    selection.ClearSelection();
    if (!path || !*path)
        return 0;
    CGeoset doc;
    const bool read = doc.ReadGeoset(path);
    LogProblems(doc, path);
    if (!read)
        return 0;

    documentPath = path;
    layers.RemoveAllLayers();
    documentHeader.mbr = doc.mbr;
    documentHeader.center = doc.center;
    documentHeader.rotation = doc.rotation;
    documentHeader.autoLayer = doc.autoLayer;
    // Zoom ranges of documents before version 500 are in miles.
    documentHeader.zoomUnit = doc.version >= 500 ? doc.mapUnit : UNIT_MILE;
    // Set directly: the layers receive it themselves below, and the hidden transformation
    // layer keeps the system it has.
    projection = doc.projection.c_str();

    unopenedTables.clear();
    tooManyOpenFilesTold = false;
    int added = 0;
    std::vector<std::pair<CGisLayerImpl*, int>> loaded;  // each layer added and its table
    for (int i = 0; i < doc.GetTableCount(); ++i) {
        const CGeosetTable& t = *doc.GetTable(i);
        const std::string file = doc.TableFile(t);
        const std::string layerPath = IsAbsoluteFile(file) ? file : doc.folder + file;
        const int index = file.empty()
                              ? -1
                              : layers.InsertLayer(t.description[0] ? t.description : nullptr,
                                                   layerPath.c_str(), added, nullptr, deferOpen);
        if (index < 0) {
            WriteLog(&g_logger, "Add layer %s error", layerPath.c_str());
            UnopenedTable kept;
            kept.read = t;
            if (!file.empty())
                kept.file = IsAbsoluteFile(layerPath) ? layerPath : CurrentFolder() + layerPath;
            kept.tableIndex = i;
            kept.layerName = t.description[0] ? std::string(t.description) : LayerNameOfFile(file);
            unopenedTables.push_back(std::move(kept));
            continue;
        }
        ++added;
        CGisLayerImpl* layer = layers.LayerAt(index);
        CLayerStyle* s = layer ? layer->GetStyle() : nullptr;
        if (!s)
            continue;
        loaded.emplace_back(layer, i);

        ApplyTableStyle(*s, t);
        if (t.hasZoom) {
            double min = t.zoomMin, max = t.zoomMax;
            ConvertLength(min, documentHeader.zoomUnit, UNIT_METRE);
            ConvertLength(max, documentHeader.zoomUnit, UNIT_METRE);
            layer->SetZoomRange(min, max);
        }
        if (t.hasRaster) {
            s->image.colourKey = t.rasterTransparent;
            s->image.keyColour = t.rasterTransparentColor;
            s->image.transparency = t.rasterAlpha;
            s->image.brightness = t.rasterBrightness;
            s->image.contrast = t.rasterContrast;
            s->image.greyscale = t.rasterGrayscale;
        }

        layer->SetSelectable(t.selectable);
        layer->SetAutoLabel(t.autoLabel);
        layer->SetVisible(t.isVisible);
        // A deferred layer is not opened for its label expression or its coordinate system:
        // it keeps the expression until it opens, and the open hands it the map's system.
        if (deferOpen)
            layer->SetLabelExpressionWhenOpen(t.labelField);
        else
            layer->SetLabelExpression(t.labelField);
        CTextStyle* label = layer->GetLabelStyle();
        label->placement = t.labelPosition;
        label->haloColour = t.labelFontBackcolor;
        label->colour = t.labelFontForecolor;
        label->size = t.labelFontSize;
        layer->SetLabelDuplicates(t.labelDuplicate);
        layer->SetUserValue(0);
        PutName(label->face, t.labelFontDescription);
        layer->EnableLabelZoom(t.hasLabelZoom);
        layer->SetLabelZoomMin(t.labelZoomMin);
        layer->SetLabelZoomMax(t.labelZoomMax);
        layer->SetEditable(t.editable);
        if (!deferOpen)
            layer->SetMapProjection(projection.GetText());
    }

    // The extents of layers not opened are not known yet: the view is restored as given.
    viewRestored = 0;
    if (deferOpen)
        RestoreView(doc.zoomLevel, doc.centerUser.x, doc.centerUser.y);
    else
        SetView(doc.zoomLevel, doc.centerUser.x, doc.centerUser.y);

    // Each layer keeps its table as read and as a save right now would fill it (after every
    // layer was set up: a later edit layer takes the flag from an earlier one).
    for (const auto& [layer, i] : loaded) {
        auto record = std::make_unique<DocumentRecord>();
        record->read = *doc.GetTable(i);
        FillTable(record->atLoad, *layer, documentHeader.zoomUnit);
        record->tableIndex = i;
        layer->documentRecord = std::move(record);
    }
    doc.ClearTables();
    ShowPendingNotices();
    return 1;
}

int CGisMap::OpenGeoset(const char* path)
{
    return LoadGeoset(path, 0);
}

int CGisMap::SaveGeoset(const char* path)
{
    const bool ownPath = path && *path;
    saveRefusal = 0;
    refusedLayer.clear();
    if (!ownPath && documentPath.IsEmpty())
        return 0;
    if (layers.GetLayerCount() == 0)
        return 0;
    const std::string target = LocalDocumentPath(ownPath ? path : documentPath.GetText());

    CGeoset doc;
    doc.version = 500;
    // The values of the document loaded last that the map does not use go back as read.
    doc.rotation = documentHeader.rotation;
    doc.autoLayer = documentHeader.autoLayer;
    doc.projection = projection.GetText();
    doc.mbr = SavedExtent();
    const CGeoRect& readMbr = documentHeader.mbr;
    if (doc.mbr[0] == readMbr[0] && doc.mbr[1] == readMbr[1] && doc.mbr[2] == readMbr[2] &&
        doc.mbr[3] == readMbr[3]) {
        doc.center = documentHeader.center;
    } else {
        doc.center.x = (doc.mbr[0] + doc.mbr[2]) / 2;
        doc.center.y = (doc.mbr[1] + doc.mbr[3]) / 2;
    }
    doc.centerUser.x = (view[0] + view[2]) / 2;
    doc.centerUser.y = (view[1] + view[3]) / 2;
    doc.zoomLevel = std::fabs(view[2] - view[0]);

    // The zoom ranges are written in metres, whatever unit the document was read in.
    doc.mapUnit = UNIT_METRE;
    AddLayerTables(doc);

    const bool written = doc.WriteGeoset(target.c_str());
    LogProblems(doc, target.c_str());
    saveRefusal = doc.refusal;
    refusedLayer = doc.refusedLayer;
    return written ? 1 : 0;
}

int CGisMap::GetSaveRefusal(const char** layerName)
{
    if (layerName)
        *layerName = refusedLayer.c_str();
    return saveRefusal;
}

CGeoRect CGisMap::SavedExtent()
{
    // Once every layer has been opened the data's extent is known: the map's full extent.
    // Before, and while the document has layers that did not open, the extent of those is only
    // in the document read.
    bool allOpened = unopenedTables.empty();
    for (int i = 0; i < layers.GetLayerCount(); ++i)
        allOpened = allOpened && layers.LayerAt(i)->isOpen;
    CGeoRect mbr = documentHeader.mbr;
    if ((allOpened && !fullExtent.IsNull()) || mbr.IsNull())
        return fullExtent;
    if (!fullExtent.IsNull()) {
        mbr[0] = std::min(mbr[0], fullExtent[0]);
        mbr[1] = std::min(mbr[1], fullExtent[1]);
        mbr[2] = std::max(mbr[2], fullExtent[2]);
        mbr[3] = std::max(mbr[3], fullExtent[3]);
    }
    return mbr;
}

void CGisMap::AddLayerTables(CGeoset& doc)
{
    const bool sameUnit = doc.mapUnit == documentHeader.zoomUnit;
    CGeosetTable t;
    size_t unopened = 0;  // the kept tables written so far, in document order
    for (int i = 0; i < layers.GetLayerCount(); ++i) {
        CGisLayerImpl* layer = layers.LayerAt(i);
        // The tables of layers that did not open go back before the first layer of the
        // document that followed them.
        if (const DocumentRecord* r = layer->documentRecord.get())
            for (; unopened < unopenedTables.size() &&
                   unopenedTables[unopened].tableIndex < r->tableIndex;
                 ++unopened)
                AddUnopenedTable(doc, unopenedTables[unopened]);
        const int type = layer->GetLayerType();
        std::string file = layer->GetFileName();
        if ((type != LAYER_VECTOR && type != LAYER_RASTER) || file.empty())
            continue;
        // A path relative to the current folder would be read against the document's.
        if (!IsAbsoluteFile(file))
            file = CurrentFolder() + file;
        if (!FillTable(t, *layer, doc.mapUnit))
            doc.problems.push_back(std::string("layer ") + layer->GetLayerName() +
                                   ": label expression cut to 49 characters");
        const DocumentRecord* record = layer->documentRecord.get();
        if (record)
            KeepUnchangedValues(t, *record, sameUnit);
        doc.SetTableFile(*doc.GetTable(doc.AddTable(&t)), file);
    }
    for (; unopened < unopenedTables.size(); ++unopened)
        AddUnopenedTable(doc, unopenedTables[unopened]);
}

void CGisMap::AddUnopenedTable(CGeoset& doc, const UnopenedTable& kept)
{
    // A layer of the map now holds that file (added since the load): it takes the table's
    // place, the file is not named twice.
    if (!kept.file.empty() && LayerHoldsFile(kept.file))
        return;
    CGeosetTable t = kept.read;
    if (t.hasZoom && doc.mapUnit != documentHeader.zoomUnit) {
        ConvertLength(t.zoomMin, documentHeader.zoomUnit, UNIT_METRE);
        ConvertLength(t.zoomMax, documentHeader.zoomUnit, UNIT_METRE);
        ConvertLength(t.zoomMin, UNIT_METRE, doc.mapUnit);
        ConvertLength(t.zoomMax, UNIT_METRE, doc.mapUnit);
    }
    CGeosetTable& added = *doc.GetTable(doc.AddTable(&t));
    if (!kept.file.empty())
        doc.SetTableFile(added, kept.file);
}

bool CGisMap::LayerHoldsFile(const std::string& file)
{
    struct stat kept { };
    if (::stat(LocalDocumentPath(file).c_str(), &kept) != 0)
        return false;
    for (int i = 0; i < layers.GetLayerCount(); ++i) {
        const char* own = layers.LayerAt(i)->GetFileName();
        struct stat st { };
        if (own && *own && ::stat(own, &st) == 0 && st.st_dev == kept.st_dev &&
            st.st_ino == kept.st_ino)
            return true;
    }
    return false;
}

const char* CGisMap::GetUnopenedLayerFile(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= unopenedTables.size())
        return nullptr;
    return unopenedTables[static_cast<size_t>(index)].file.c_str();
}

const char* CGisMap::GetUnopenedLayerName(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= unopenedTables.size())
        return nullptr;
    return unopenedTables[static_cast<size_t>(index)].layerName.c_str();
}

bool CGisMap::DropUnopenedLayer(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= unopenedTables.size())
        return false;
    unopenedTables.erase(unopenedTables.begin() + index);
    return true;
}
