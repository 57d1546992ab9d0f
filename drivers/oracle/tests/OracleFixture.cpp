/*
 * Loads liboracle.so at run time and wraps its exports in small helpers that the tests share,
 * along with a scratch folder and a database builder. OracleLibrary::Load must succeed before any
 * other member is called, because every helper calls through the function pointers it fills in;
 * the destructor releases the handle. Query and Data turn the Execute, GetColumns, Fetch and
 * GetData sequence into rows of text, and LastError gives the message of the last failure.
 * MakeDatabase and MakeStandsTable use oracle::CreateDatabase, oracle::SetAccount and Execute to
 * give each test the same file, account and four-row spatial table.
 */
#include "OracleFixture.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <random>

#include "Accounts.h"

namespace oracletest {

// An unset variable gives an empty folder, so Load then tries "/liboracle.so" rather than reading
// a null pointer.
std::string BinDir()
{
    const char* dir = std::getenv("TV_BIN_DIR");
    return dir ? dir : "";
}

bool OracleLibrary::Load()
{
    // RTLD_NOW resolves every symbol of the library at load time, so a missing dependency makes
    // Load fail here instead of at a later call; RTLD_LOCAL keeps its symbols out of the global
    // namespace.
    handle = dlopen((BinDir() + "/liboracle.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return false;
    // Looks up one export and casts it to the type of the member it is stored in, so each pointer
    // keeps its declared signature; the result tells whether the symbol was found.
    auto bind = [this](auto& fn, const char* name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(handle, name));
        return fn != nullptr;
    };
    // The && chain stops at the first missing export and leaves the later pointers null, so after
    // a false result the object may be only partly bound and its helpers must not be used.
    return bind(Connect, EXPORT_ORACLE_CONNECT) && bind(Disconnect, EXPORT_ORACLE_DISCONNECT) &&
           bind(Execute, EXPORT_ORACLE_EXECUTE) && bind(Fetch, EXPORT_ORACLE_FETCH) &&
           bind(GetData, EXPORT_ORACLE_GET_DATA) && bind(GetColumns, EXPORT_ORACLE_GET_COLUMNS) &&
           bind(GetField, EXPORT_ORACLE_GET_FIELD) &&
           bind(GetSpatialObject, EXPORT_ORACLE_GET_SPATIAL_OBJECT) &&
           bind(FreeSpatialObject, EXPORT_ORACLE_FREE_SPATIAL_OBJECT) &&
           bind(SetSDO_Object, EXPORT_ORACLE_SET_SDO_OBJECT) &&
           bind(SetBindText, EXPORT_ORACLE_SET_BIND_TEXT) &&
           bind(GetLastErrorMessage, EXPORT_ORACLE_GET_LAST_ERROR_MESSAGE);
}

OracleLibrary::~OracleLibrary()
{
    // Load may fail before dlopen returns a handle, so only a non-null handle is closed.
    if (handle)
        dlclose(handle);
}

std::string OracleLibrary::LastError(intptr_t c) const
{
    // Zero-filled so the text is terminated even when the library writes nothing.
    char buffer[ORACLE_MESSAGE_BUFFER] = {};
    GetLastErrorMessage(c, buffer);
    return buffer;
}

std::string OracleLibrary::Data(intptr_t c, int column) const
{
    // GetData is given the buffer size, so longer values come back cut; the zeroed buffer makes a
    // NULL or a failed call read as an empty string.
    char buffer[4096] = {};
    GetData(c, column, buffer, sizeof buffer);
    return buffer;
}

std::vector<std::vector<std::string>> OracleLibrary::Query(intptr_t c, const std::string& sql) const
{
    std::vector<std::vector<std::string>> rows;
    // Execute reports success as 1. Any other result gives no rows, which callers can tell apart
    // from an empty result only through LastError.
    if (Execute(c, sql.c_str()) != 1)
        return rows;
    // The column count is read once after Execute and applies to every fetched row.
    const int cols = static_cast<int>(GetColumns(c));
    while (Fetch(c) == 1) {
        std::vector<std::string> row;
        for (int i = 0; i < cols; ++i)
            row.push_back(Data(c, i));
        rows.push_back(std::move(row));
    }
    return rows;
}

bool OracleLibrary::Run(intptr_t c, const std::string& sql) const
{
    return Execute(c, sql.c_str()) == 1;
}

TempDir::TempDir()
{
    // The process id and a random number together keep parallel test processes, and several
    // fixtures in one process, from sharing a folder.
    std::random_device rd;
    path = std::filesystem::temp_directory_path() /
           ("tv-oracle-" + std::to_string(getpid()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(path);
}

TempDir::~TempDir()
{
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

std::string MakeDatabase(const std::filesystem::path& folder, const char* fileName)
{
    std::string path = (folder / fileName).string();
    std::string error;
    // Either failure gives an empty path, which callers check; the error text is dropped.
    if (!oracle::CreateDatabase(path, &error) ||
        !oracle::SetAccount(path, kUser, kPassword, 1000, &error))
        return "";
    return path;
}

bool MakeStandsTable(const OracleLibrary& lib, intptr_t c)
{
    // Order matters: the metadata row has to exist before the spatial index is created
    // (MetadataAndSpatialIndexUpkeep shows the index refused without it), and the rows are
    // inserted after the index; O''Brien doubles the quote as SQL literals require.
    const char* const statements[] = {
        "create table forest.stands (id integer primary key, name varchar2(40), area number(12,2), "
        "stand_no number(6), kind char(2), planted date, note varchar2(300), geom sdo_geometry)",
        "insert into user_sdo_geom_metadata values ('STANDS', 'GEOM', "
        "  SDO_DIM_ARRAY(SDO_DIM_ELEMENT('X', 0, 1000, 0.005), SDO_DIM_ELEMENT('Y', 0, 1000, "
        "0.005)), 3301)",
        "create index forest.stands_sx on forest.stands(geom) indextype is mdsys.spatial_index",
        "insert into forest.stands values (1, 'Kuusik', 12.5, 101, 'KU', "
        "  to_date('01.05.2001 10:30:00', 'dd.mm.yyyy hh24:mi:ss'), 'first', "
        "  SDO_GEOMETRY(2003, 3301, NULL, SDO_ELEM_INFO_ARRAY(1, 1003, 1), "
        "    SDO_ORDINATE_ARRAY(100,100, 200,100, 200,200, 100,200, 100,100)))",
        "insert into forest.stands values (2, 'Männik', 3.25, 102, 'MA', NULL, NULL, "
        "  SDO_GEOMETRY(2003, 3301, NULL, SDO_ELEM_INFO_ARRAY(1, 1003, 1, 11, 2003, 1), "
        "    SDO_ORDINATE_ARRAY(600,600, 700,600, 700,700, 600,700, 600,600, "
        "                       620,620, 620,680, 680,680, 680,620, 620,620)))",
        "insert into forest.stands values (3, 'O''Brien', 0, 103, 'LI', "
        "  to_date('31.12.1999', 'dd.mm.yyyy'), 'line', "
        "  SDO_GEOMETRY(2002, 3301, NULL, SDO_ELEM_INFO_ARRAY(1, 2, 1), "
        "SDO_ORDINATE_ARRAY(800,100, 900,150)))",
        "insert into forest.stands values (4, 'Point', NULL, 104, NULL, NULL, NULL, "
        "  SDO_GEOMETRY(2001, 3301, SDO_POINT_TYPE(150, 850, NULL), NULL, NULL))",
    };
    // Stops at the first statement that does not return 1 and keeps whatever ran before it; the
    // caller reads the reason from LastError.
    for (const char* s : statements)
        if (lib.Execute(c, s) != 1)
            return false;
    return true;
}

}  // namespace oracletest
