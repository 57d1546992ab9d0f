// Making and freeing the records that the driver hands out, and the conversions between
// records and OGR geometries and features. Every record that leaves the driver and is freed by
// its FreeFeature is made here (backends included), so that one allocator makes and frees it.
#pragma once

#include <string>

#include "Feature.h"
#include "FieldList.h"
#include "support/FeatureBounds.h"

class OGRFeature;
class OGRGeometry;
class CFieldList;

namespace ormidal {

// A new record in its initial state (id -1, everything else zero).
CFeature* NewFeatureRecord();
// A new record with room for pointCount vertices and partCount part counts in the record's
// own memory (one block to make, fill, read and free), counts set, contents undefined; null
// for a negative count or when memory runs out. Those vertices and counts are no heap blocks
// of their own: they go with the record (FreeFeatureRecord) and are never freed or grown alone.
CFeature* NewFeatureRecordFor(int pointCount, int partCount);
// Frees the record with its points, part counts, label and field list; null is ignored.
void FreeFeatureRecord(CFeature* feature);
// Allocates the record's vertex and part-count blocks (replacing none: the record must have
// none yet) and sets pointCount and partCount. False when memory runs out.
bool AllocFeatureBlocks(CFeature* feature, int pointCount, int partCount);
// A heap copy of the text for a record's label (freed by FreeFeatureRecord); null for null.
char* CopyLabel(const char* text);

// The record of an OGR geometry: point, line string, polygon, their multi forms (2.5D read
// the same, z dropped); null for none (type 0 record: see below), a collection or another
// kind, and for a polygon without an outer ring. A null geometry gives a record of type 0
// without vertices and with a zero box. On null *unsupported is set when the geometry exists
// but gives no record.
CFeature* FeatureFromGeometry(const OGRGeometry* geometry, bool* unsupported = nullptr);

// True when the record's counts describe the vertices it holds: no negative count, part
// counts present for its parts, and together no more vertices than it has. Every record from
// a caller is checked so before its vertices are read.
bool RecordPartsFit(const CFeature* feature);

// The OGR geometry of a record: FT_POINT a point, FT_LINE a line string (one part or none) or
// multi line string, FT_POLYGON one polygon of all parts as rings (first outer), FT_MULTIPOINT
// a multipoint of the first partCount vertices. xy, when given, replaces the record's vertices
// (the same count, interleaved x, y). Null for any other type.
OGRGeometry* GeometryFromFeature(const CFeature* feature, const double* xy = nullptr);

// A new attribute list of the feature's values as OGR renders them as text, with OGR field
// type codes; a NULL or unset field gives no text (null), an empty string an empty text.
CFieldList* FieldListFromFeature(OGRFeature* feature);

// Copies text into a buffer of size characters, cut at a UTF-8 character boundary.
void CopyTextCut(char* buffer, int size, const char* text);

}  // namespace ormidal

namespace ormidal {
// The family's field type code of an OGR field type: 64-bit integers count as integers.
int FieldTypeCodeOf(int ogrType);
}  // namespace ormidal
