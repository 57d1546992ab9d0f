/*
 * Reads a GPX file with GDAL's XML parser and writes its contents as features into an OGR layer
 * that the caller supplies. LoadGpx finds the top-level gpx element and walks the first run of
 * each of the wpt, rte and trk children. The Read methods turn these into one point per waypoint
 * and one line string per route and per track segment, and each goes through writeFeature with the
 * four text values of its element. Every accepted position also widens the extent, which Reset
 * clears at the start of each load. CGpxLoader wraps one reader per loader and is registered under
 * "GPX".
 */
#include "GpxReader.h"

#include <memory>
#include <string>
#include <vector>

#include <cpl_minixml.h>
#include <cpl_string.h>
#include <ogrsf_frmts.h>

#include "SourceBackend.h"
#include "SourceKinds.h"
#include "platform/numbers.h"
#include "support/CLogger.h"

namespace {

// Lets unique_ptr free the whole parsed tree with CPLDestroyXMLNode, so every early return in
// LoadGpx releases it.
struct XmlDeleter {
    void operator()(CPLXMLNode* node) const { CPLDestroyXMLNode(node); }
};

// Paired by index with kValueNames: field i of the layer gets the text of element kValueNames[i],
// so "Description" gets the "desc" element.
const char* const kFieldNames[4] = {"Name", "Description", "Source", "Comment"};
const char* const kValueNames[4] = {"name", "desc", "src", "cmt"};

bool isElement(const CPLXMLNode* node, const char* name)
{
    return node && node->eType == CXT_Element && EQUAL(node->pszValue, name);
}

// The next element after node, skipping comments and text between elements.
const CPLXMLNode* nextElement(const CPLXMLNode* node)
{
    for (node = node->psNext; node; node = node->psNext)
        if (node->eType == CXT_Element)
            return node;
    return nullptr;
}

// The first child element of that name, then the run of its following sibling elements of
// the same name: the first element of another name ends the run.
template <typename Fn> void forEachInFirstRun(const CPLXMLNode* parent, const char* name, Fn fn)
{
    // Only the first run is visited: for children wpt, wpt, rte, wpt, the "wpt" run is the first
    // two, and the last wpt is never read.
    const CPLXMLNode* node = parent->psChild;
    while (node && !isElement(node, name))
        node = node->psNext;
    // isElement is false on null, so the loop also ends after the last sibling.
    for (; isElement(node, name); node = nextElement(node))
        fn(node);
}

// A coordinate attribute (or child element); 0 when missing.
double coordinate(const CPLXMLNode* node, const char* name)
{
    // CPLGetXMLValue finds the name as an attribute or as a child element.
    const char* text = CPLGetXMLValue(node, name, nullptr);
    return text ? StrtodC(text, nullptr) : 0.0;
}

struct Values {
    std::string text[4];
};

Values readValues(const CPLXMLNode* node)
{
    Values v;
    for (int i = 0; i < 4; ++i)
        v.text[i] = CPLGetXMLValue(node, kValueNames[i], "");
    return v;
}

void writeFeature(OGRLayer* layer, const Values& values, std::unique_ptr<OGRGeometry> geometry)
{
    OGRFeature* feature = OGRFeature::CreateFeature(layer->GetLayerDefn());
    if (!feature)
        return;
    // From here on the feature owns the geometry, and DestroyFeature below frees both.
    feature->SetGeometryDirectly(geometry.release());
    for (int i = 0; i < 4; ++i) {
        // A layer passed in with its own fields may lack some of the four names; those values are
        // left out.
        int index = feature->GetFieldIndex(kFieldNames[i]);
        if (index >= 0)
            feature->SetField(index, values.text[i].c_str());
    }
    // A memory layer takes every feature; a refusal would leave just this one out.
    if (layer->CreateFeature(feature) != OGRERR_NONE)
        CPLDebug("GPX", "feature not written");
    // CreateFeature does not take the feature, so it is destroyed here whether or not the layer
    // accepted it.
    OGRFeature::DestroyFeature(feature);
}

}  // namespace

void CGpxReader::Reset()
{
    extent = CGeoRect();
    update = 0;
    layer = nullptr;
}

bool CGpxReader::LoadGpx(const char* fileName, int updateFlag, OGRLayer* target)
{
    // Clears extent and layer first, so a failed or repeated load never keeps the box of an
    // earlier file.
    Reset();
    if (updateFlag != 0 || !fileName || !target)
        return false;
    layer = target;
    // Fields are made only for a layer that has none; a layer that already has fields is used as
    // it is.
    if (layer->GetLayerDefn()->GetFieldCount() == 0 && !CreateGpxFields())
        return false;

    std::unique_ptr<CPLXMLNode, XmlDeleter> tree(CPLParseXMLFile(fileName));
    if (!tree)
        return false;  // GDAL has reported why (the driver's log receives it)
    const CPLXMLNode* gpx = tree.get();
    // The parser returns the first top-level node, which can be the XML declaration before the gpx
    // element, so its siblings are searched.
    while (gpx && !isElement(gpx, "gpx"))
        gpx = gpx->psNext;
    if (!gpx)
        return false;

    // Waypoints come first, then routes, then tracks, so the layer holds features in that order
    // whatever their order in the file.
    forEachInFirstRun(gpx, "wpt", [this](const CPLXMLNode* n) { ReadWaypoint(n); });
    forEachInFirstRun(gpx, "rte", [this](const CPLXMLNode* n) { ReadRoute(n); });
    forEachInFirstRun(gpx, "trk", [this](const CPLXMLNode* n) { ReadTrack(n); });
    return true;
}

bool CGpxReader::CreateGpxFields()
{
    for (const char* name : kFieldNames) {
        OGRFieldDefn field(name, OFTString);
        // A refused field ends the loop with false, and the fields made before it stay in the
        // layer.
        field.SetWidth(254);
        if (layer->CreateField(&field) != OGRERR_NONE)
            return false;
    }
    return true;
}

void CGpxReader::ReadWaypoint(const CPLXMLNode* wpt)
{
    Values values = readValues(wpt);
    double lat = coordinate(wpt, "lat");
    double lon = coordinate(wpt, "lon");
    if (lat == 0.0 || lon == 0.0)
        return;  // a position without a fix
    writeFeature(layer, values, std::make_unique<OGRPoint>(lon, lat));
    ExtendExtent(lon, lat);
}

void CGpxReader::ReadRoute(const CPLXMLNode* rte)
{
    Values values = readValues(rte);
    auto line = std::make_unique<OGRLineString>();
    // Route points with a zero latitude or longitude are skipped, and a route with no points left
    // writes no feature.
    forEachInFirstRun(rte, "rtept", [&](const CPLXMLNode* pt) {
        double lat = coordinate(pt, "lat");
        double lon = coordinate(pt, "lon");
        if (lat == 0.0 || lon == 0.0)
            return;
        line->addPoint(lon, lat);
        ExtendExtent(lon, lat);
    });
    if (line->getNumPoints() > 0)
        writeFeature(layer, values, std::move(line));
}

void CGpxReader::ReadTrack(const CPLXMLNode* trk)
{
    Values values = readValues(trk);
    // Each segment becomes its own feature, and every one of them carries the track's four text
    // values.
    forEachInFirstRun(trk, "trkseg", [&](const CPLXMLNode* seg) {
        auto line = std::make_unique<OGRLineString>();
        const CPLXMLNode* node = seg->psChild;
        while (node && !isElement(node, "trkpt"))
            node = node->psNext;
        // Every element from the first trkpt to the end of the segment that has a position.
        for (; node; node = node->psNext) {
            // Unlike in routes, any element after the first trkpt counts, not only trkpt; nodes
            // that are not elements are skipped.
            if (node->eType != CXT_Element)
                continue;
            double lat = coordinate(node, "lat");
            double lon = coordinate(node, "lon");
            if (lat == 0.0 || lon == 0.0)
                continue;
            line->addPoint(lon, lat);
            ExtendExtent(lon, lat);
        }
        if (line->getNumPoints() > 0)
            writeFeature(layer, values, std::move(line));
    });
}

void CGpxReader::ExtendExtent(double x, double y)
{
    // The first accepted point sets the box to that point, and later ones only widen it: index 0
    // holds the least x, 1 the greatest y, 2 the greatest x and 3 the least y. For example, (10,
    // 50) then (12, 48) gives 10, 50, 12, 48.
    if (extent.IsNull()) {
        extent.Set(x, y, x, y);
        return;
    }
    if (x < extent[0])
        extent[0] = x;
    if (y > extent[1])
        extent[1] = y;
    if (x > extent[2])
        extent[2] = x;
    if (y < extent[3])
        extent[3] = y;
}

namespace {

// The driver's loader for ".gpx" files: one reader per open.
class CGpxLoader final : public ormidal::LayerLoader {
public:
    bool Load(const char* fileName, int updateFlag, OGRLayer* target) override
    {
        // On failure the log names the file; for a nonzero update flag it says the file cannot be
        // opened for writing, since LoadGpx refuses any update.
        if (reader.LoadGpx(fileName, updateFlag, target))
            return true;
        WriteLog(&g_logger,
                 updateFlag ? "GPX %s: cannot be opened for writing"
                            : "GPX %s: not a readable GPX file",
                 fileName ? fileName : "(null)");
        return false;
    }
    CGeoRect GetExtent() override
    {
        CGeoRect e;
        reader.GetExtent(&e);
        return e;
    }

private:
    // The same reader serves every Load, and LoadGpx resets it each time.
    CGpxReader reader;
};

std::unique_ptr<ormidal::LayerLoader> CreateGpxLoader()
{
    return std::make_unique<CGpxLoader>();
}

}  // namespace

ORMIDAL_REGISTER_LOADER("GPX", SRC_GPX, "WGS84", CreateGpxLoader);
