// The feature geometry record handed between the vector driver, the map model, the map
// control and the main program, and the geometry type codes it carries.
#pragma once

#include <cstddef>
#include <cstdint>

#include "GeoRect.h"

class FieldList;

// Geometry type codes: single bits, so that a layer can report the types it holds as an OR.
// no geometry (a source feature without one, an empty record)
constexpr int32_t FT_NONE = 0;
constexpr int32_t FT_POINT = 1;        // one part holding one vertex
constexpr int32_t FT_LINE = 2;         // one or more polylines, one part each
constexpr int32_t FT_POLYGON = 4;      // one or more rings, stored closed, one part each
constexpr int32_t FT_MULTIPOINT = 16;  // one part per vertex, each part count 1
// the map's sketch before its first vertex; no toolkit operation takes it
constexpr int32_t FT_SKETCH = 64;

// One feature: all vertices of all parts one after the other, with the vertex count of each part.
// The record owns its points, partCounts and label blocks and its field list; the library that
// made a record is the one that frees it (toolkit FreeObject, driver FreeFeature).
// Copy records with assignment or sizeof, never with a fixed byte count.
struct CFeature {
    int32_t id = -1;                // identifier in the data source; -1 = none
    CGeoPoint* points = nullptr;    // pointCount vertices, part after part; null when none
    int32_t* partCounts = nullptr;  // vertices of each part, in part order
    int32_t partCount = 0;          // number of parts
    int32_t type = FT_NONE;         // geometry type code (FT_...)
    int32_t pointCount = 0;         // number of vertices in points
    // min x, max y, max x, min y (extent order); all 0 until computed
    CGeoRect bbox;
    char* label = nullptr;        // label text or null
    FieldList* fields = nullptr;  // attribute values or null
};

// The record's layout is shared by every library of the family.
static_assert(sizeof(CGeoPoint) == 16);
static_assert(sizeof(CGeoRect) == 32);
static_assert(offsetof(CFeature, id) == 0);
static_assert(offsetof(CFeature, points) == 8);
static_assert(offsetof(CFeature, partCounts) == 16);
static_assert(offsetof(CFeature, partCount) == 24);
static_assert(offsetof(CFeature, type) == 28);
static_assert(offsetof(CFeature, pointCount) == 32);
static_assert(offsetof(CFeature, bbox) == 40);
static_assert(offsetof(CFeature, label) == 72);
static_assert(offsetof(CFeature, fields) == 80);
static_assert(sizeof(CFeature) == 88);
