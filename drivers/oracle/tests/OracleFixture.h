// Test support for liboracle: a database file in a fresh folder with an account, and the
// built liboracle.so bound by its full path with its exports as typed pointers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Exports.h"

namespace oracletest {

// The program folder of the build (TV_BIN_DIR, set by CTest).
std::string BinDir();

struct OracleLibrary {
    void* handle = nullptr;
    OracleConnectFn Connect = nullptr;
    OracleDisconnectFn Disconnect = nullptr;
    OracleExecuteFn Execute = nullptr;
    OracleFetchFn Fetch = nullptr;
    OracleGetDataFn GetData = nullptr;
    OracleGetColumnsFn GetColumns = nullptr;
    OracleGetFieldFn GetField = nullptr;
    OracleGetSpatialObjectFn GetSpatialObject = nullptr;
    OracleFreeSpatialObjectFn FreeSpatialObject = nullptr;
    OracleSetSdoObjectFn SetSDO_Object = nullptr;
    OracleSetBindTextFn SetBindText = nullptr;
    OracleGetLastErrorMessageFn GetLastErrorMessage = nullptr;

    bool Load();  // liboracle.so from BinDir()
    ~OracleLibrary();

    // Helpers over one connection.
    std::string LastError(intptr_t c) const;
    std::string Data(intptr_t c, int column) const;
    // Execute and fetch every row as texts; empty on failure (the error in LastError).
    std::vector<std::vector<std::string>> Query(intptr_t c, const std::string& sql) const;
    bool Run(intptr_t c, const std::string& sql) const;  // Execute, true when it gave 1
};

// A scratch folder removed at the end.
struct TempDir {
    std::filesystem::path path;
    TempDir();
    ~TempDir();
};

constexpr const char* kUser = "forest";
constexpr const char* kPassword = "Pa$$w0rd-o'k";

// Makes a database file with the account kUser / kPassword (a low hash cost: the tests log in
// often) in the folder, and returns its path.
std::string MakeDatabase(const std::filesystem::path& folder, const char* fileName = "forest.db");

// The spatial table FOREST.STANDS: ID integer primary key, NAME varchar2(40), AREA number(12,2),
// STAND_NO number(6), KIND char(2), PLANTED date, NOTE varchar2(300), GEOM sdo_geometry, with
// geometry metadata (0..1000 x 0..1000, SRID 3301) and a spatial index; and four rows:
//   1 'Kuusik'   polygon 100..200 x 100..200                    planted 01.05.2001 10:30:00
//   2 'Männik'   polygon 600..700 x 600..700 with a hole         no date
//   3 'O''Brien' line (800,100)-(900,150)                        planted 31.12.1999
//   4 'Point'    point 150,850
bool MakeStandsTable(const OracleLibrary& lib, intptr_t connection);

}  // namespace oracletest
