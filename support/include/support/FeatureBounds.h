// A feature record's bounding box, the one rule every library uses for it.
#pragma once

#include "Feature.h"

// Sets feature->bbox to the box of its vertices over all parts, in extent order (min x, max y,
// max x, min y). A record without vertices gets the null box (all zero), which callers read as
// "no box" (CGeoRect::IsNull) and leave out of extents and selection bounds.
void ComputeFeatureBounds(CFeature* feature);
