#include "ShapeBoxes.h"

#include <algorithm>
#include <cstdint>

#include <cpl_error.h>
#include <ogrsf_frmts.h>

namespace ormidal {

void ShapeBoxes::Forget()
{
    boxes.clear();
    present.clear();
    blocks.clear();
    blockUsed.clear();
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
    if (k >= blocks.size()) {
        blocks.resize(k + 1);
        blockUsed.resize(k + 1, 0);
    }
    Box& block = blocks[k];
    if (!blockUsed[k]) {
        block = b;
        blockUsed[k] = 1;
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
        if (i < present.size())
            present[i] = 0;
        return;
    }
    OGREnvelope e;
    geometry->getEnvelope(&e);
    if (i >= boxes.size()) {
        boxes.resize(i + 1);
        present.resize(i + 1, 0);
    }
    boxes[i] = {e.MinX, e.MinY, e.MaxX, e.MaxY};
    present[i] = 1;
    // A block only widens: one that holds more than its boxes still holds them all.
    widenBlock(i, boxes[i]);
}

void ShapeBoxes::Remove(long long id)
{
    if (id >= 0 && static_cast<unsigned long long>(id) < present.size())
        present[static_cast<size_t>(id)] = 0;
}

std::vector<int> ShapeBoxes::Meeting(const OGREnvelope& e) const
{
    std::vector<int> ids;
    const auto meets = [&e](const Box& b) {
        return b.maxX >= e.MinX && b.minX <= e.MaxX && b.maxY >= e.MinY && b.minY <= e.MaxY;
    };
    for (size_t k = 0; k < blocks.size(); ++k) {
        if (!blockUsed[k] || !meets(blocks[k]))
            continue;
        const size_t end = std::min(boxes.size(), (k + 1) * kBlock);
        for (size_t i = k * kBlock; i < end; ++i)
            if (present[i] && meets(boxes[i]))
                ids.push_back(static_cast<int>(i));
    }
    return ids;
}

}  // namespace ormidal
