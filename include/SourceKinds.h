// Kinds of layer source, as a driver reports them (GetSourceKind) and the map model keeps them.
#pragma once

#include <cstdint>

constexpr int32_t SRC_NONE = 0;  // nothing open, or an OGR source of an unlisted driver
// OGR "Memory" source (the map model's in-memory layers too)
constexpr int32_t SRC_MEMORY = 1;
constexpr int32_t SRC_MAPINFO = 2;     // "MapInfo File" (.tab, .mif)
constexpr int32_t SRC_SHAPE = 3;       // "ESRI Shapefile" (.shp)
constexpr int32_t SRC_DGN = 4;         // "DGN" (.dgn)
constexpr int32_t SRC_GPX = 5;         // GPX file
constexpr int32_t SRC_ORACLE = 6;      // Oracle Spatial source ("OCI:")
constexpr int32_t SRC_WEBOBJECTS = 7;  // web object layer ("RXL:")
constexpr int32_t SRC_SDE = 8;         // "SDE"
constexpr int32_t SRC_POSTGRESQL = 9;  // "PostgreSQL"

// Layer types (GetLayerType of a map layer).
constexpr int32_t LAYER_UNDECIDED = 0;
constexpr int32_t LAYER_VECTOR = 1;
constexpr int32_t LAYER_RASTER = 2;
