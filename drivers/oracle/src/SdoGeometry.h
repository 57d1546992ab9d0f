// SDO_GEOMETRY values as the library stores them in SQLite, and the geometry record handed to
// the Oracle source (SdoGeometryRecord, include/Exports.h).
//
// A stored geometry is a blob, little-endian, read and written field by field:
//
//   offset  size  field
//   0       4     magic "SDO1"
//   4       4     SDO_GTYPE (int32)
//   8       4     SDO_SRID (int32; meaningful when flags bit 0 is set)
//   12      4     flags: bit 0 SRID set, bit 1 SDO_POINT set, bit 2 box set
//   16      24    SDO_POINT x, y, z (doubles; z NaN when absent)
//   40      32    box: min x, min y, max x, max y of the point and all ordinates
//   72      4     number of SDO_ELEM_INFO entries (int32, a multiple of 3)
//   76      4     number of SDO_ORDINATES (int32)
//   80      4n    SDO_ELEM_INFO (int32 each)
//   80+4n   8m    SDO_ORDINATES (doubles)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Exports.h"

namespace oracle {

struct SdoGeometry {
    int32_t gtype = 0;
    bool hasSrid = false;
    int32_t srid = 0;
    bool hasPoint = false;
    double point[3] = {0, 0, 0};
    std::vector<int32_t> elemInfo;
    std::vector<double> ordinates;

    int Dimensions() const;  // from the thousands digit of the gtype; 2 when not given
    // min x, min y, max x, max y; false when there is no coordinate at all.
    bool Box(double box[4]) const;
};

constexpr size_t kSdoHeaderSize = 80;

std::string EncodeGeometry(const SdoGeometry& g);
// False for a blob that is not a stored geometry.
bool DecodeGeometry(const void* data, size_t size, SdoGeometry* g);
// The box kept in a stored geometry's header, without reading its ordinates.
bool StoredBox(const void* data, size_t size, double box[4]);
bool IsStoredGeometry(const void* data, size_t size);

// The geometry made of a record's vertices for SetSDO_Object: FT_POINT a stored point,
// FT_LINE a line (one part) or multiline, FT_POLYGON one polygon whose first part is the
// exterior ring and every further part an interior ring (rings are closed when they are not),
// FT_MULTIPOINT a point cluster. False for another type, no parts or a part without points.
bool GeometryFromParts(const double* xy, const int* partCounts, int partCount, int type, int srid,
                       SdoGeometry* g, std::string* error);

// The record for GetSpatialObject: one part per element (compound elements as one part, an
// optimised rectangle as its closed five-point ring, a point cluster as one part per point);
// the z of 3- and 4-dimensional geometries is dropped. Freed with FreeSdoRecord.
SdoGeometryRecord* NewSdoRecord(const SdoGeometry& g);
void FreeSdoRecord(SdoGeometryRecord* record);

// Dimension arrays of the geometry metadata (SDO_DIM_ARRAY of SDO_DIM_ELEMENT), stored as a
// blob: magic "SDOD", int32 count, then per element int32 name length, the name bytes and the
// doubles lower bound, upper bound, tolerance.
struct DimElement {
    std::string name;
    double lower = 0, upper = 0, tolerance = 0;
};
// The parts of an SDO_GEOMETRY while a statement builds one: SDO_ELEM_INFO_ARRAY ("SDOE",
// int32 count, int32 values), SDO_ORDINATE_ARRAY ("SDOO", int32 count, doubles) and
// SDO_POINT_TYPE ("SDOP", three doubles, z NaN when null).
std::string EncodeElemInfo(const std::vector<int32_t>& values);
bool DecodeElemInfo(const void* data, size_t size, std::vector<int32_t>* values);
std::string EncodeOrdinates(const std::vector<double>& values);
bool DecodeOrdinates(const void* data, size_t size, std::vector<double>* values);
std::string EncodePointType(double x, double y, double z);
bool DecodePointType(const void* data, size_t size, double xyz[3]);

std::string EncodeDimArray(const std::vector<DimElement>& dims);
bool DecodeDimArray(const void* data, size_t size, std::vector<DimElement>* dims);

}  // namespace oracle
