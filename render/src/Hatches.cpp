// The built-in hatch patterns (ids 3-175). The table is made by tools/hatchgen.
#include <cstdint>

#include "CRenderEngine.h"

namespace pentrel {

namespace {
#include "HatchTable.inc"
static_assert(sizeof(kHatchRows) / sizeof(kHatchRows[0]) == kHatchCount);
}  // namespace

const uint32_t* HatchCell(int hatchId)
{
    if (hatchId < 3 || hatchId > 175)
        return nullptr;
    return kHatchRows[hatchId - 3];
}

}  // namespace pentrel
