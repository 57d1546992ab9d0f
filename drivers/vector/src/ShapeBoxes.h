// The bounds of a layer's shapes by feature id, kept in memory while a shapefile open for
// writing has no spatial index file GDAL reads (its index out of use while it is written, or
// none at all), so that a read of a part of the layer (the view at a drawing) visits only the
// features whose bounds meet it instead of every shape of the file. Filled once from a read of the
// whole layer and kept current by the driver's own writes.
#pragma once

#include <cstddef>
#include <vector>

class OGRGeometry;
class OGRLayer;
class OGREnvelope;

namespace ormidal {

// GDAL's test of a feature's geometry against a spatial filter: a non-empty geometry that meets
// it. A geometry inside a rectangle filter, or a line with a vertex in it, is taken without
// GEOS, as GDAL takes it.
bool MeetsFilter(const OGRGeometry* filter, const OGRGeometry* geometry);

class ShapeBoxes {
public:
    // True once filled: every feature of the layer that has a geometry has its bounds here.
    bool Known() const { return known; }
    void Forget();
    // Fills the bounds from a read of every feature of the layer (without filters: the caller
    // clears them first and sets them again after); false, and nothing known, when the read
    // gave no answer.
    bool Fill(OGRLayer* layer);
    // The feature's geometry written (null or empty: the feature has none to find); nothing
    // while the bounds are not known.
    void Set(long long id, const OGRGeometry* geometry);
    void Remove(long long id);
    // The ids, ascending, of the features whose bounds meet the box: every feature whose
    // geometry's bounds meet it, and maybe a few more (the bounds are kept widened to the
    // next float outwards); the caller tests each.
    std::vector<int> Meeting(const OGREnvelope& box) const;

private:
    // A box of a feature that has no geometry to find holds NaN, which meets nothing.
    struct Box {
        float minX, minY, maxX, maxY;
    };
    // Shapes lie in blocks of consecutive ids whose bounds hold every box of the block (a
    // recorded track's segments lie close together), so a query passes over most blocks whole.
    static constexpr size_t kBlock = 64;
    void put(long long id, const OGRGeometry* geometry);
    void widenBlock(size_t id, const Box& b);

    std::vector<Box> boxes;
    std::vector<Box> blocks;  // by id / kBlock; NaN while the block holds no box
    bool known = false;
};

}  // namespace ormidal
