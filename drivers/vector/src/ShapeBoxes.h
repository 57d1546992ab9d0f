// The bounds of a layer's shapes by feature id, kept in memory while the layer's spatial index
// file is out of use (a shapefile being written), so that a read of a part of the layer (the
// view at a drawing) visits only the features whose bounds meet it instead of every shape of
// the file. Filled once from a read of the whole layer and kept current by the driver's own
// writes.
#pragma once

#include <cstddef>
#include <vector>

class OGRGeometry;
class OGRLayer;
struct OGREnvelope;

namespace ormidal {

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
    // The ids, ascending, of the features whose bounds meet the box.
    std::vector<int> Meeting(const OGREnvelope& box) const;

private:
    struct Box {
        double minX, minY, maxX, maxY;
    };
    // Shapes lie in blocks of consecutive ids whose bounds hold every box of the block (a
    // recorded track's segments lie close together), so a query passes over most blocks whole.
    static constexpr size_t kBlock = 64;
    void put(long long id, const OGRGeometry* geometry);
    void widenBlock(size_t id, const Box& b);

    std::vector<Box> boxes;
    std::vector<unsigned char> present;  // the feature has a box
    std::vector<Box> blocks;             // by id / kBlock
    std::vector<unsigned char> blockUsed;
    bool known = false;
};

}  // namespace ormidal
