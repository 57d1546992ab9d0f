// The polygon clipper applied to feature records.
#include <cstdlib>

#include "Internal.h"
#include "clipper/FeatureClip.h"

namespace geo {

bool ClipRecords(int operation, const CFeature* subject, const CFeature* clip, CFeature* result,
                 std::vector<int>* holes)
{
    if (holes)
        holes->clear();
    int* flags = nullptr;
    // Hole flags are requested only when the caller wants them; they come back as one int per
    // result part, are copied into holes, and the block is then freed.
    if (!ClipPolygons(operation, subject, clip, result, holes ? &flags : nullptr))
        return false;
    if (holes && flags) {
        holes->assign(flags, flags + result->partCount);
        std::free(flags);
    }
    return true;
}

}  // namespace geo
