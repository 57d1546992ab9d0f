// The clipper and the ring normalisation on feature records (CFeature).
//
// Blocks follow the record's convention: points and partCounts are heap blocks of the C
// allocator (malloc/realloc/free), freed by the toolkit's FreeObject; the hole-flag array that
// ClipPolygons hands out is freed by the caller with free().
#pragma once

#include "Feature.h"
#include <vector>

#include "clipper/ClipPolygons.h"

// The polygon of a feature as the clipper reads it (its type is not looked at).
ClipPolygonView ViewOfFeature(const CFeature* ft);

// Clips subject by clip (ClipOperation) into result, which should be an empty record: its point
// array, part counts, part count and point count are overwritten. With at least one result
// ring, result->type becomes FT_POLYGON and, when holeFlags is not null, *holeFlags receives a
// new array of one int per ring (1 hole, 0 outer ring). Rings are closed; outer rings run
// clockwise, holes counter-clockwise; the bounding box is not computed.
// Returns false, with an empty result and *holeFlags untouched, for a null record, malformed
// input or exhausted memory (logged). subject and clip may be the same record; neither is
// written, so other threads may clip or read them at the same time.
bool ClipPolygons(int operation, const CFeature* subject, const CFeature* clip, CFeature* result,
                  int** holeFlags);

// The union of the polygons of all records (each record's own rings taken by the even-odd rule)
// into result, as ClipPolygons(CLIP_UNION) would give it when the records were united one after
// the other, but in one balanced pass (UnitePolygonViews): the covered area, rings and holes are
// the same; the order of the rings may differ. A record the clipper refuses is left out.
// Returns false, with an empty result, only when memory runs out (logged).
bool UnitePolygons(const std::vector<const CFeature*>& polygons, CFeature* result);

// Brings the rings of a polygon feature into canonical form in place: every outer ring followed
// by its holes, outer rings counter-clockwise, holes clockwise. With selfClip the feature is
// first replaced by its even-odd interior (its intersection with itself), which removes
// self-crossings; an empty interior leaves no parts and no points. The bounding box, type,
// identifier, label and attributes are not touched. Does nothing for a null feature. Returns
// false, with the feature unchanged, when memory runs out (logged) or the record is malformed.
bool NormalizeRings(CFeature* ft, int selfClip);
