// What a connection adds to its SQLite database so that the Oracle dialect runs on it: the
// SQL functions (SDO_GEOMETRY and its parts, SDO_FILTER, TO_DATE, TO_NUMBER), the table
// function behind TABLE(diminfo), and the catalogue views (ALL_TAB_COLUMNS, ALL_INDEXES,
// ALL_IND_COLUMNS, ALL_SDO_GEOM_METADATA, USER_SDO_GEOM_METADATA) as temporary views of the
// connection over the database's own tables.
//
// The database file holds, besides the user tables ("OWNER.NAME"):
//   ora_users(username, salt, hash, iterations)        the accounts (passwords only as hashes)
//   ora_sdo_geom_metadata(owner, table_name, column_name, diminfo, srid)
//   ora_spatial_indexes(owner, index_name, table_owner, table_name, column_name)
#pragma once

#include <string>

struct sqlite3;

namespace oracle {

constexpr const char* kDimElementsFunction = "ora_sdo_dim_elements";

// The session state the SQL functions read (user, date format); owned by the connection.
struct SessionState {
    std::string user;
    std::string dateFormat;
};

// The tables of the database itself; false with a message when they cannot be made.
bool CreateCatalogTables(sqlite3* db, std::string* error);
// Functions, table function and temporary catalogue views of one connection.
bool InstallSession(sqlite3* db, SessionState* session, std::string* error);

// What the statements of an account may reach. While `guarding` is set (the library sets it
// while it prepares and steps a statement it was given), the database refuses a statement
// that touches the accounts table in any way; that reaches SQLite's own tables, the library's
// catalogue tables or the pragma functions other than through the library's catalogue views
// and their triggers; that makes, drops or alters an object under one of their names; or that
// attaches another database file.
struct StatementGuard {
    bool guarding = false;
    // Kept by the guard while SQLite prepares one statement (reset before each): SQLite's own
    // upkeep of its schema table for a definition reads that table, a query never may.
    bool definitionSeen = false;
    bool selectSeen = false;
};
// Installs the guard on the connection for its whole life; the guard object must outlive it.
bool InstallStatementGuard(sqlite3* db, StatementGuard* guard, std::string* error);

// Oracle's description of a column from its declared type (NUMBER(10,2), VARCHAR2(40),
// DATE, SDO_GEOMETRY...), as GetField and the catalogue report it. sampleType is the SQLite
// type of a value of the column (SQLITE_INTEGER...) used for columns without a declared type,
// or 0.
struct ColumnType {
    int code;          // Oracle external type code (ORA_...)
    std::string name;  // data type name (NUMBER, VARCHAR2, CHAR, DATE, SDO_GEOMETRY...)
    int size;
    int precision;
    int scale;
};
ColumnType DescribeColumnType(const char* declared, int sampleType);

}  // namespace oracle
