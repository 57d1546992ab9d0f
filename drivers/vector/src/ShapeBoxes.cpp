#include "ShapeBoxes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <cpl_error.h>
#include <ogrsf_frmts.h>

namespace ormidal {

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kNone = std::numeric_limits<float>::quiet_NaN();

// The float at or below the value, and at or above it: a box kept in floats still holds the
// bounds it was made from. A bound that is not a number holds everything.
float down(double v)
{
    if (std::isnan(v))
        return -kInfinity;
    float f = static_cast<float>(v);
    if (static_cast<double>(f) > v)
        f = std::nextafter(f, -kInfinity);
    return f;
}

float up(double v)
{
    if (std::isnan(v))
        return kInfinity;
    float f = static_cast<float>(v);
    if (static_cast<double>(f) < v)
        f = std::nextafter(f, kInfinity);
    return f;
}

// True when the filter is a polygon that is its own box: one ring of four axis-parallel sides.
bool isBox(const OGRGeometry* filter)
{
    if (wkbFlatten(filter->getGeometryType()) != wkbPolygon)
        return false;
    const OGRPolygon* polygon = filter->toPolygon();
    const OGRLinearRing* ring = polygon->getExteriorRing();
    if (polygon->getNumInteriorRings() != 0 || !ring || ring->getNumPoints() != 5)
        return false;
    for (int i = 0; i < 4; ++i) {
        const bool sameX = ring->getX(i) == ring->getX(i + 1);
        const bool sameY = ring->getY(i) == ring->getY(i + 1);
        if (sameX == sameY)
            return false;
    }
    return ring->getX(0) == ring->getX(4) && ring->getY(0) == ring->getY(4);
}

bool inside(double x, double y, const OGREnvelope& e)
{
    return x >= e.MinX && x <= e.MaxX && y >= e.MinY && y <= e.MaxY;
}

}  // namespace

bool MeetsFilter(const OGRGeometry* filter, const OGRGeometry* g)
{
    if (!g || g->IsEmpty())
        return false;
    OGREnvelope box, bounds;
    filter->getEnvelope(&box);
    g->getEnvelope(&bounds);
    if (!box.Intersects(bounds))
        return false;
    if (isBox(filter)) {
        if (box.Contains(bounds))
            return true;
        if (wkbFlatten(g->getGeometryType()) == wkbLineString) {
            const OGRLineString* line = g->toLineString();
            for (int i = 0; i < line->getNumPoints(); ++i)
                if (inside(line->getX(i), line->getY(i), box))
                    return true;
        }
    }
    return filter->Intersects(g);
}

void ShapeBoxes::Forget()
{
    boxes = {};
    blocks = {};
    known = false;
}

bool ShapeBoxes::Fill(OGRLayer* layer)
{
    Forget();
    if (!layer)
        return false;
    // Only the geometries are read: the fields are left unparsed for the read and restored.
    OGRFeatureDefn* defn = layer->GetLayerDefn();
    std::vector<OGRFieldDefn*> marked;
    for (int i = 0; i < defn->GetFieldCount(); ++i)
        if (!defn->GetFieldDefn(i)->IsIgnored()) {
            defn->GetFieldDefn(i)->SetIgnored(TRUE);
            marked.push_back(defn->GetFieldDefn(i));
        }
    CPLErrorReset();
    layer->ResetReading();
    while (OGRFeature* f = layer->GetNextFeature()) {
        put(f->GetFID(), f->GetGeometryRef());
        OGRFeature::DestroyFeature(f);
    }
    layer->ResetReading();
    for (OGRFieldDefn* field : marked)
        field->SetIgnored(FALSE);
    // A read that met a failure may have stopped short: the bounds would miss features.
    if (CPLGetLastErrorType() >= CE_Failure) {
        Forget();
        return false;
    }
    known = true;
    return true;
}

void ShapeBoxes::widenBlock(size_t id, const Box& b)
{
    const size_t k = id / kBlock;
    if (k >= blocks.size())
        blocks.resize(k + 1, Box{kNone, kNone, kNone, kNone});
    Box& block = blocks[k];
    if (std::isnan(block.minX)) {
        block = b;
        return;
    }
    block.minX = std::min(block.minX, b.minX);
    block.minY = std::min(block.minY, b.minY);
    block.maxX = std::max(block.maxX, b.maxX);
    block.maxY = std::max(block.maxY, b.maxY);
}

void ShapeBoxes::Set(long long id, const OGRGeometry* geometry)
{
    if (known)
        put(id, geometry);
}

void ShapeBoxes::put(long long id, const OGRGeometry* geometry)
{
    if (id < 0 || id > INT32_MAX)
        return;
    const size_t i = static_cast<size_t>(id);
    if (!geometry || geometry->IsEmpty()) {
        Remove(id);
        return;
    }
    OGREnvelope e;
    geometry->getEnvelope(&e);
    if (i >= boxes.size())
        boxes.resize(i + 1, Box{kNone, kNone, kNone, kNone});
    boxes[i] = {down(e.MinX), down(e.MinY), up(e.MaxX), up(e.MaxY)};
    // A block only widens: one that holds more than its boxes still holds them all.
    widenBlock(i, boxes[i]);
}

void ShapeBoxes::Remove(long long id)
{
    if (id >= 0 && static_cast<unsigned long long>(id) < boxes.size())
        boxes[static_cast<size_t>(id)] = Box{kNone, kNone, kNone, kNone};
}

std::vector<int> ShapeBoxes::Meeting(const OGREnvelope& e) const
{
    std::vector<int> ids;
    const auto meets = [&e](const Box& b) {
        return b.maxX >= e.MinX && b.minX <= e.MaxX && b.maxY >= e.MinY && b.minY <= e.MaxY;
    };
    for (size_t k = 0; k < blocks.size(); ++k) {
        if (!meets(blocks[k]))
            continue;
        const size_t end = std::min(boxes.size(), (k + 1) * kBlock);
        for (size_t i = k * kBlock; i < end; ++i)
            if (meets(boxes[i]))
                ids.push_back(static_cast<int>(i));
    }
    return ids;
}

}  // namespace ormidal
