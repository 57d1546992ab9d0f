// The fields of an exported layer: each field as the target format can hold it.
#pragma once

#include <ogr_core.h>

#include <vector>

class GDALDriver;
class OGRFieldDefn;
class OGRLayer;

namespace ormidal {

// GDAL's list of the field types a format creates (null: the format has a fixed schema).
const char* CreatableFieldTypes(GDALDriver* driver);

// The type a field of `type` is written with in a format that creates `creatable`, converted
// as GDAL's translation tool converts a type the format lacks: a 64-bit integer to an integer
// when `valuesFitInteger`, else to a real; lists, raw bytes, dates and times to text. A type
// the format creates (or a fixed schema) stays.
OGRFieldType ExportFieldType(OGRFieldType type, const char* creatable, bool valuesFitInteger);

// The field as `driver`'s format holds it: a text field wider than the format's widest (254
// characters in a shapefile's table and a MapInfo table) gets that width, so GDAL is never
// asked for a width it would cut with a warning.
void FitFieldWidth(OGRFieldDefn& field, GDALDriver* driver);

// Adds the fields of `source` to `target` (made by `driver`): map[i] becomes the index in
// `target` of source field i, -1 when it has none. False when a field was left out although
// the format takes fields. Reads the source's features (restarting its reading) when a 64-bit
// integer field must be converted, to see whether its values fit an integer.
bool CreateExportFields(OGRLayer* source, OGRLayer* target, GDALDriver* driver,
                        std::vector<int>& map);

}  // namespace ormidal
