// The plain exports of every library of the family, as function types for callers that bind
// them at run time, with their export names. Every library also exports SetOwnerWnd, the owner
// window of its logged message boxes. Create exports return null on failure; free exports
// ignore null. No export carries a pointer in 32 bits: handles and results that the call-by-name
// helper passes are pointer-sized.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/wintypes.h"

class GisMap;
class MapControl;
class RenderEngine;
class VectorSource;
class RasterSource;

// Library names; the platform maps a name to its file (libLumbra.so).
constexpr const char* LIB_SORVIK = "Sorvik";      // map control
constexpr const char* LIB_LUMBRA = "Lumbra";      // map model
constexpr const char* LIB_PENTREL = "Pentrel";    // drawing engine
constexpr const char* LIB_ORMIDAL = "Ormidal";    // vector data driver
constexpr const char* LIB_QUINTREL = "Quintrel";  // raster data driver
constexpr const char* LIB_ORACLE = "oracle";      // Oracle access, bound by bare name

// Every library.
using SetOwnerWndFn = void (*)(HWND owner);
constexpr const char* EXPORT_SET_OWNER_WND = "SetOwnerWnd";

// Map control (Sorvik). The main program passes its map dialog, MAP_CONTROL_ID and debug 0.
using CreateMapControlFn = MapControl* (*)(HWND owner, UINT ctrlId, int debug);
using FreeMapControlFn = void (*)(MapControl* control);
constexpr const char* EXPORT_CREATE_MAP_CONTROL = "CreateMapControl";
constexpr const char* EXPORT_FREE_MAP_CONTROL = "FreeMapControl";

// Map model (Lumbra).
using CreateGisMapFn = GisMap* (*)(int debug);
using FreeGisMapFn = void (*)(GisMap* map);
constexpr const char* EXPORT_CREATE_GIS_MAP = "CreateGisMap";
constexpr const char* EXPORT_FREE_GIS_MAP = "FreeGisMap";

// Drawing engine (Pentrel).
using CreatePentrelFn = RenderEngine* (*)(int debug);
using FreePentrelFn = void (*)(RenderEngine* engine);
constexpr const char* EXPORT_CREATE_PENTREL = "CreatePentrel";
constexpr const char* EXPORT_FREE_PENTREL = "FreePentrel";

// Vector data driver (Ormidal).
using CreateOrmidalFn = VectorSource* (*)();
using FreeOrmidalFn = void (*)(VectorSource* source);
constexpr const char* EXPORT_CREATE_ORMIDAL = "CreateOrmidal";
constexpr const char* EXPORT_FREE_ORMIDAL = "FreeOrmidal";

// Raster data driver (Quintrel).
using CreateQuintrelFn = RasterSource* (*)();
using FreeQuintrelFn = void (*)(RasterSource* source);
constexpr const char* EXPORT_CREATE_QUINTREL = "CreateQuintrel";
constexpr const char* EXPORT_FREE_QUINTREL = "FreeQuintrel";

// ---- Oracle access (oracle), called by the vector driver's Oracle Spatial source ----
// A connection is a pointer-sized handle, 0 when none. Results are pointer-sized words.

constexpr int ORACLE_MESSAGE_BUFFER = 1024;  // Connect and GetLastErrorMessage buffers
constexpr int ORACLE_NAME_BUFFER = 256;      // GetField name buffer

// Oracle external data type codes that GetField reports.
constexpr int32_t ORA_VARCHAR2 = 1;
constexpr int32_t ORA_NUMBER = 2;
constexpr int32_t ORA_DATE = 12;
constexpr int32_t ORA_CHAR = 96;
constexpr int32_t ORA_OBJECT = 108;  // object types such as SDO_GEOMETRY
constexpr int32_t ORA_ANSI_DATE = 184;

// One part of a geometry: its points as interleaved x, y doubles.
struct SdoPartRecord {
    int32_t reserved[2];  // not read
    int32_t pointCount;
    const double* points;  // pointCount x, y pairs
};

// A row's geometry as GetSpatialObject hands it back; owned by the library until
// FreeSpatialObject.
struct SdoGeometryRecord {
    int32_t gtype;     // SDO_GTYPE; the geometry kind is gtype % 100
    int32_t reserved;  // not read
    double pointX;     // the stored point (SDO_POINT)
    double pointY;
    int32_t partCount;
    const SdoPartRecord* parts;  // partCount parts, or null
};

static_assert(offsetof(SdoPartRecord, pointCount) == 8);
static_assert(offsetof(SdoPartRecord, points) == 16);
static_assert(sizeof(SdoPartRecord) == 24);
static_assert(offsetof(SdoGeometryRecord, gtype) == 0);
static_assert(offsetof(SdoGeometryRecord, pointX) == 8);
static_assert(offsetof(SdoGeometryRecord, pointY) == 16);
static_assert(offsetof(SdoGeometryRecord, partCount) == 24);
static_assert(offsetof(SdoGeometryRecord, parts) == 32);
static_assert(sizeof(SdoGeometryRecord) == 40);

// (database alias, 0, user, password, 0, message buffer of ORACLE_MESSAGE_BUFFER, 1):
// a nonzero connection, 0 when the connection failed.
using OracleConnectFn = intptr_t (*)(const char* database, int reserved1, const char* user,
                                     const char* password, int reserved2, char* message, int mode);
using OracleDisconnectFn = intptr_t (*)(intptr_t connection);
// 1 when executed; a query's rows are then fetched one by one. After an insert or update with
// "returning <columns> into :<binds>" the returned values are the current row (GetData).
using OracleExecuteFn = intptr_t (*)(intptr_t connection, const char* statement);
// 1 when a row was fetched.
using OracleFetchFn = intptr_t (*)(intptr_t connection);
// The current row's value at that column (from 0) as text, dates in the session's date format,
// cut to fit bufferSize bytes including the terminator. Nonzero when the column exists.
using OracleGetDataFn = intptr_t (*)(intptr_t connection, int column, char* buffer, int bufferSize);
// Number of columns of the last executed query.
using OracleGetColumnsFn = intptr_t (*)(intptr_t connection);
// Nonzero when the column exists: its name (ORACLE_NAME_BUFFER), ORA_ type code, size,
// precision and scale.
using OracleGetFieldFn = intptr_t (*)(intptr_t connection, int column, char* name, int* type,
                                      int* size, int* precision, int* scale);
// The current row's geometry into *record, null when it has none.
using OracleGetSpatialObjectFn = intptr_t (*)(intptr_t connection, SdoGeometryRecord** record);
// Releases what GetSpatialObject gave; *record becomes null.
using OracleFreeSpatialObjectFn = intptr_t (*)(intptr_t connection, SdoGeometryRecord** record);
// Binds a geometry (interleaved x, y doubles, part counts, FT_ type code, srid) as the
// parameter ":sdo_geom" of the next Execute; 1 when bound.
using OracleSetSdoObjectFn = intptr_t (*)(intptr_t connection, const double* xy,
                                          const int* partCounts, int partCount, int type, int srid);
// Binds a text value (null or "" = NULL) as the parameter ":name" of the next Execute, so that
// attribute values never become part of the statement text; 1 when bound.
using OracleSetBindTextFn = intptr_t (*)(intptr_t connection, const char* name, const char* value);
// The text of the last error into a buffer of ORACLE_MESSAGE_BUFFER.
using OracleGetLastErrorMessageFn = intptr_t (*)(intptr_t connection, char* buffer);

constexpr const char* EXPORT_ORACLE_CONNECT = "Connect";
constexpr const char* EXPORT_ORACLE_DISCONNECT = "Disconnect";
constexpr const char* EXPORT_ORACLE_EXECUTE = "Execute";
constexpr const char* EXPORT_ORACLE_FETCH = "Fetch";
constexpr const char* EXPORT_ORACLE_GET_DATA = "GetData";
constexpr const char* EXPORT_ORACLE_GET_COLUMNS = "GetColumns";
constexpr const char* EXPORT_ORACLE_GET_FIELD = "GetField";
constexpr const char* EXPORT_ORACLE_GET_SPATIAL_OBJECT = "GetSpatialObject";
constexpr const char* EXPORT_ORACLE_FREE_SPATIAL_OBJECT = "FreeSpatialObject";
constexpr const char* EXPORT_ORACLE_SET_SDO_OBJECT = "SetSDO_Object";
constexpr const char* EXPORT_ORACLE_SET_BIND_TEXT = "SetBindText";
constexpr const char* EXPORT_ORACLE_GET_LAST_ERROR_MESSAGE = "GetLastErrorMessage";
