#include "Catalog.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "Exports.h"
#include "NumberText.h"
#include "OracleDate.h"
#include "SdoGeometry.h"

namespace oracle {

namespace {

std::string upperText(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// SQLITE_TRANSIENT makes SQLite copy the bytes, so the temporary string may be destroyed as soon
// as this returns.
void resultBlob(sqlite3_context* ctx, const std::string& blob)
{
    sqlite3_result_blob64(ctx, blob.data(), blob.size(), SQLITE_TRANSIENT);
}

// Only BLOB values pass; text or numbers are refused rather than converted, so a geometry part
// cannot be given as a plain string.
bool blobArg(sqlite3_value* v, const void** data, size_t* size)
{
    if (sqlite3_value_type(v) != SQLITE_BLOB)
        return false;
    *data = sqlite3_value_blob(v);
    *size = static_cast<size_t>(sqlite3_value_bytes(v));
    return true;
}

bool numberArg(sqlite3_value* v, double* out)
{
    // Integers and floats are read as double and text goes through ParseNumberText; NULL and BLOB
    // values are refused.
    int t = sqlite3_value_type(v);
    if (t == SQLITE_INTEGER || t == SQLITE_FLOAT) {
        *out = sqlite3_value_double(v);
        return true;
    }
    if (t == SQLITE_TEXT) {
        const char* s = reinterpret_cast<const char*>(sqlite3_value_text(v));
        return ParseNumberText(s ? s : "", out);
    }
    return false;
}

// ---- SDO_GEOMETRY and its parts ----

void fnElemInfoArray(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    std::vector<int32_t> values;
    for (int i = 0; i < argc; ++i) {
        double d;
        // Each value must be whole and within 32 bits: 3.5 or 1e10 ends the call with ORA-13032
        // and nothing is encoded.
        if (!numberArg(argv[i], &d) || d != std::floor(d) || std::fabs(d) > 2147483647.0) {
            sqlite3_result_error(ctx, "ORA-13032: invalid SDO_ELEM_INFO_ARRAY value", -1);
            return;
        }
        values.push_back(static_cast<int32_t>(d));
    }
    resultBlob(ctx, EncodeElemInfo(values));
}

void fnOrdinateArray(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    // Any count of numeric arguments is taken, including none, which encodes an empty array.
    std::vector<double> values;
    for (int i = 0; i < argc; ++i) {
        double d;
        if (!numberArg(argv[i], &d)) {
            sqlite3_result_error(ctx, "ORA-13033: invalid SDO_ORDINATE_ARRAY value", -1);
            return;
        }
        values.push_back(d);
    }
    resultBlob(ctx, EncodeOrdinates(values));
}

void fnPointType(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    double xyz[3];
    // Exactly three arguments are read; an SQL NULL coordinate is carried as a quiet NaN instead
    // of being refused.
    for (int i = 0; i < 3; ++i) {
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL)
            xyz[i] = std::numeric_limits<double>::quiet_NaN();
        else if (!numberArg(argv[i], &xyz[i])) {
            sqlite3_result_error(ctx, "ORA-13034: invalid SDO_POINT_TYPE value", -1);
            return;
        }
    }
    resultBlob(ctx, EncodePointType(xyz[0], xyz[1], xyz[2]));
}

// SDO_GEOMETRY(gtype, srid, point, elem_info, ordinates)
void fnGeometry(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // The five arguments are checked in order and the first bad one ends the call with its own ORA
    // code; NULL for srid, point, element info or ordinates leaves that part absent.
    SdoGeometry g;
    double gtype;
    // The gtype must be a whole number from 0 to 9999: 2001 passes, while 2001.5 and -1 are
    // refused.
    if (!numberArg(argv[0], &gtype) || gtype != std::floor(gtype) || gtype < 0 || gtype > 9999) {
        sqlite3_result_error(ctx, "ORA-13029: invalid SDO_GTYPE", -1);
        return;
    }
    g.gtype = static_cast<int32_t>(gtype);
    if (sqlite3_value_type(argv[1]) != SQLITE_NULL) {
        double srid;
        if (!numberArg(argv[1], &srid) || srid != std::floor(srid) ||
            std::fabs(srid) > 2147483647.0) {
            sqlite3_result_error(ctx, "ORA-13030: invalid SDO_SRID", -1);
            return;
        }
        g.hasSrid = true;
        g.srid = static_cast<int32_t>(srid);
    }
    const void* data;
    size_t size;
    // The point must be a blob that DecodePointType accepts, such as one made by SDO_POINT_TYPE.
    if (sqlite3_value_type(argv[2]) != SQLITE_NULL) {
        if (!blobArg(argv[2], &data, &size) || !DecodePointType(data, size, g.point)) {
            sqlite3_result_error(ctx, "ORA-13034: invalid SDO_POINT", -1);
            return;
        }
        g.hasPoint = true;
    }
    if (sqlite3_value_type(argv[3]) != SQLITE_NULL &&
        (!blobArg(argv[3], &data, &size) || !DecodeElemInfo(data, size, &g.elemInfo))) {
        sqlite3_result_error(ctx, "ORA-13032: invalid SDO_ELEM_INFO", -1);
        return;
    }
    if (sqlite3_value_type(argv[4]) != SQLITE_NULL &&
        (!blobArg(argv[4], &data, &size) || !DecodeOrdinates(data, size, &g.ordinates))) {
        sqlite3_result_error(ctx, "ORA-13033: invalid SDO_ORDINATES", -1);
        return;
    }
    // Element info comes in triplets: six values describe two elements, while four values are
    // refused.
    if (g.elemInfo.size() % 3 != 0) {
        sqlite3_result_error(ctx, "ORA-13032: SDO_ELEM_INFO must hold triplets", -1);
        return;
    }
    // Only the first value of each triplet is checked, as a 1-based ordinate offset: with 4
    // ordinates, offsets 1 to 4 pass and 0 or 5 are refused.
    for (size_t i = 0; i < g.elemInfo.size(); i += 3) {
        int32_t offset = g.elemInfo[i];
        if (offset < 1 || static_cast<size_t>(offset) > g.ordinates.size()) {
            sqlite3_result_error(ctx, "ORA-13032: SDO_ELEM_INFO offset outside SDO_ORDINATES", -1);
            return;
        }
    }
    resultBlob(ctx, EncodeGeometry(g));
}

// SDO_FILTER(geometry, window[, params]): 'TRUE' when the boxes of the two geometries meet.
void fnFilter(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // Only the first two arguments are read, so the three-argument form ignores its parameters. A
    // first argument with no box gives 'FALSE', so rows with a NULL geometry drop out, but a bad
    // window is an error.
    const void* a;
    const void* b;
    size_t na, nb;
    double ba[4], bb[4];
    if (!blobArg(argv[0], &a, &na) || !StoredBox(a, na, ba)) {
        sqlite3_result_text(ctx, "FALSE", -1, SQLITE_STATIC);
        return;
    }
    if (!blobArg(argv[1], &b, &nb) || !StoredBox(b, nb, bb)) {
        sqlite3_result_error(
            ctx, "ORA-13226: interface not supported without a spatial index (invalid window)", -1);
        return;
    }
    // Boxes are read as min x, min y, max x, max y, and touching edges count as meeting: 0,0,1,1
    // and 1,1,2,2 give 'TRUE'.
    bool meet = ba[0] <= bb[2] && bb[0] <= ba[2] && ba[1] <= bb[3] && bb[1] <= ba[3];
    sqlite3_result_text(ctx, meet ? "TRUE" : "FALSE", -1, SQLITE_STATIC);
}

// ---- metadata dimension arrays ----

void fnDimElement(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // Encodes a one-element dimension array, so SDO_DIM_ARRAY can join the results by
    // concatenation; a NULL name becomes an empty string.
    DimElement d;
    const unsigned char* name = sqlite3_value_text(argv[0]);
    d.name = name ? reinterpret_cast<const char*>(name) : "";
    if (!numberArg(argv[1], &d.lower) || !numberArg(argv[2], &d.upper) ||
        !numberArg(argv[3], &d.tolerance)) {
        sqlite3_result_error(ctx, "ORA-13011: invalid SDO_DIM_ELEMENT value", -1);
        return;
    }
    resultBlob(ctx, EncodeDimArray({d}));
}

void fnDimArray(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    // Elements are appended in argument order, so an SDO_DIM_ARRAY given as an argument is
    // flattened into the result.
    std::vector<DimElement> all;
    for (int i = 0; i < argc; ++i) {
        const void* data;
        size_t size;
        std::vector<DimElement> one;
        if (!blobArg(argv[i], &data, &size) || !DecodeDimArray(data, size, &one)) {
            sqlite3_result_error(ctx, "ORA-13011: SDO_DIM_ARRAY takes SDO_DIM_ELEMENT values", -1);
            return;
        }
        all.insert(all.end(), one.begin(), one.end());
    }
    resultBlob(ctx, EncodeDimArray(all));
}

// ---- dates and numbers ----

SessionState* sessionOf(sqlite3_context* ctx)
{
    // The SessionState given at registration; it must outlive the functions registered on the
    // connection.
    return static_cast<SessionState*>(sqlite3_user_data(ctx));
}

void fnToDate(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    // NULL in either argument gives NULL, and text that trims to nothing also gives NULL. Without
    // a format, the session's dateFormat is used, which is why TO_DATE is not registered as
    // deterministic.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL ||
        (argc > 1 && sqlite3_value_type(argv[1]) == SQLITE_NULL)) {
        sqlite3_result_null(ctx);
        return;
    }
    const char* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    std::string format = argc > 1 ? reinterpret_cast<const char*>(sqlite3_value_text(argv[1]))
                                  : sessionOf(ctx)->dateFormat;
    std::string value = text ? text : "";
    if (TrimmedText(value).empty()) {
        sqlite3_result_null(ctx);  // '' is NULL
        return;
    }
    DateTime d;
    std::string error;
    if (!ParseDate(value, format, &d, &error)) {
        sqlite3_result_error(ctx, error.c_str(), -1);
        return;
    }
    // The parsed date is returned as ISO text from ToIsoText, not as the input text.
    std::string iso = ToIsoText(d);
    sqlite3_result_text(ctx, iso.c_str(), static_cast<int>(iso.size()), SQLITE_TRANSIENT);
}

void fnToNumber(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    int t = sqlite3_value_type(argv[0]);
    if (t == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // Numbers pass through unchanged, keeping their integer or real type.
    if (t == SQLITE_INTEGER || t == SQLITE_FLOAT) {
        sqlite3_result_value(ctx, argv[0]);
        return;
    }
    const char* s = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    std::string text = TrimmedText(s ? s : "");
    if (text.empty()) {
        sqlite3_result_null(ctx);
        return;
    }
    long long i;
    double d;
    // Integer text is tried first, so ' 42 ' gives the integer 42 and '4.2' gives a real; text
    // that neither parser accepts raises ORA-01722.
    if (ParseIntegerText(text, &i))
        sqlite3_result_int64(ctx, i);
    else if (ParseNumberText(text, &d))
        sqlite3_result_double(ctx, d);
    else
        sqlite3_result_error(ctx, "ORA-01722: invalid number", -1);
}

// ---- catalogue helpers ----

void fnUser(sqlite3_context* ctx, int, sqlite3_value**)
{
    // The session user can change while the connection lives, so this is not registered as
    // deterministic.
    const std::string& user = sessionOf(ctx)->user;
    sqlite3_result_text(ctx, user.c_str(), static_cast<int>(user.size()), SQLITE_TRANSIENT);
}

// ora_owner(sqlite name): the owner of "OWNER.NAME", null for other names.
void fnOwner(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const char* s = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const char* dot = s ? std::strchr(s, '.') : nullptr;
    // Names with no dot, a leading dot, nothing after the dot, or the sqlite_ prefix give NULL,
    // and the views drop those tables: "SCOTT.EMP" gives "SCOTT", "emp" gives NULL.
    if (!dot || dot == s || !dot[1] || std::strncmp(s, "sqlite_", 7) == 0) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlite3_result_text(ctx, s, static_cast<int>(dot - s), SQLITE_TRANSIENT);
}

// ora_object(sqlite name): the NAME of "OWNER.NAME".
void fnObject(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const char* s = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const char* dot = s ? std::strchr(s, '.') : nullptr;
    // Takes the text after the first dot, or the whole name when there is none: "SCOTT.EMP" gives
    // "EMP"; NULL gives ''.
    sqlite3_result_text(ctx, dot ? dot + 1 : (s ? s : ""), -1, SQLITE_TRANSIENT);
}

// ora_index_name(sqlite index name): the index's Oracle name; the indexes SQLite makes for
// primary keys and unique constraints are named SYS_C_<table>_<n>.
void fnIndexName(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const char* s = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    std::string name = s ? s : "";
    const std::string autoPrefix = "sqlite_autoindex_";
    // "sqlite_autoindex_SCOTT.EMP_1" becomes "SYS_C_SCOTT_EMP_1" and "SCOTT.EMP_IX" becomes
    // "EMP_IX"; both are then upper-cased.
    if (name.compare(0, autoPrefix.size(), autoPrefix) == 0) {
        name = "SYS_C_" + name.substr(autoPrefix.size());
        for (char& c : name)
            if (c == '.')
                c = '_';
    } else if (size_t dot = name.find('.'); dot != std::string::npos) {
        name = name.substr(dot + 1);
    }
    name = upperText(name);
    sqlite3_result_text(ctx, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
}

// ora_type(declared type, 'NAME' | 'LENGTH' | 'PRECISION' | 'SCALE')
void fnType(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const char* decl = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const char* what = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    // Sample type 0 matches no SQLite type code, so a column without a declared type reports
    // VARCHAR2. For example, 'NUMBER(10,2)' gives precision 10 and scale 2, bare 'NUMBER' gives
    // NULL for both, and 'VARCHAR2(30)' gives length 30 with NULL precision.
    ColumnType t = DescribeColumnType(decl, 0);
    std::string w = upperText(what ? what : "");
    if (w == "NAME")
        sqlite3_result_text(ctx, t.name.c_str(), -1, SQLITE_TRANSIENT);
    else if (w == "LENGTH")
        sqlite3_result_int(ctx, t.size);
    else if (t.code != ORA_NUMBER || (w == "PRECISION" && t.precision == 0) ||
             (w == "SCALE" && t.scale == -127))
        sqlite3_result_null(ctx);
    else
        sqlite3_result_int(ctx, w == "PRECISION" ? t.precision : t.scale);
}

// ---- TABLE(diminfo): the elements of a dimension array, one row each ----

struct DimTable {
    // Holds no state beyond the base, so the zeroed allocation is all that connect needs.
    sqlite3_vtab base;
};

struct DimCursor {
    sqlite3_vtab_cursor base;
    // Filled by dimFilter from the diminfo argument; row indexes into it and is turned into a
    // 1-based rowid.
    std::vector<DimElement> elements;
    size_t row = 0;
};

// Must follow the column order declared in dimConnect; kColArray is the hidden diminfo column that
// carries the argument.
enum { kColName, kColLower, kColUpper, kColTolerance, kColArray };

int dimConnect(sqlite3* db, void*, int, const char* const*, sqlite3_vtab** out, char**)
{
    // The HIDDEN column makes diminfo the table function's argument, so a dimension array is
    // passed in as the diminfo value.
    int rc = sqlite3_declare_vtab(db, "CREATE TABLE x(sdo_dimname VARCHAR2(64), sdo_lb NUMBER, "
                                      "sdo_ub NUMBER, sdo_tolerance NUMBER, diminfo HIDDEN)");
    if (rc != SQLITE_OK)
        return rc;
    auto* table = static_cast<DimTable*>(sqlite3_malloc(sizeof(DimTable)));
    if (!table)
        return SQLITE_NOMEM;
    // The base is zeroed so its fields start empty before SQLite fills them.
    std::memset(table, 0, sizeof *table);
    *out = &table->base;
    return SQLITE_OK;
}

int dimDisconnect(sqlite3_vtab* vtab)
{
    sqlite3_free(vtab);
    return SQLITE_OK;
}

int dimBestIndex(sqlite3_vtab*, sqlite3_index_info* info)
{
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        // An equality on the hidden column becomes argv[0] in dimFilter, and omit stops SQLite
        // from re-testing it; idxNum 1 tells dimFilter that the argument is present.
        if (c.iColumn == kColArray && c.op == SQLITE_INDEX_CONSTRAINT_EQ) {
            // SQLITE_CONSTRAINT rejects this plan, so the planner looks for a join order that
            // supplies diminfo first; if no plan supplies it, the query fails.
            if (!c.usable)
                return SQLITE_CONSTRAINT;
            info->aConstraintUsage[i].argvIndex = 1;
            info->aConstraintUsage[i].omit = 1;
            info->idxNum = 1;
            info->estimatedCost = 2;
            info->estimatedRows = 2;
            return SQLITE_OK;
        }
    }
    return SQLITE_CONSTRAINT;  // TABLE() needs its collection
}

int dimOpen(sqlite3_vtab*, sqlite3_vtab_cursor** out)
{
    // nothrow new turns allocation failure into SQLITE_NOMEM instead of an exception thrown
    // through SQLite's C callbacks. The casts back to DimCursor rely on base being the first
    // member.
    auto* cursor = new (std::nothrow) DimCursor();
    if (!cursor)
        return SQLITE_NOMEM;
    *out = &cursor->base;
    return SQLITE_OK;
}

int dimClose(sqlite3_vtab_cursor* cur)
{
    delete reinterpret_cast<DimCursor*>(cur);
    return SQLITE_OK;
}

int dimFilter(sqlite3_vtab_cursor* cur, int idxNum, const char*, int argc, sqlite3_value** argv)
{
    auto* cursor = reinterpret_cast<DimCursor*>(cur);
    // The cursor is reset because a join may filter it again for each outer row; an argument that
    // is missing or cannot be decoded leaves zero rows.
    cursor->elements.clear();
    cursor->row = 0;
    const void* data;
    size_t size;
    if (idxNum == 1 && argc == 1 && blobArg(argv[0], &data, &size))
        DecodeDimArray(data, size, &cursor->elements);
    return SQLITE_OK;
}

int dimNext(sqlite3_vtab_cursor* cur)
{
    ++reinterpret_cast<DimCursor*>(cur)->row;
    return SQLITE_OK;
}

int dimEof(sqlite3_vtab_cursor* cur)
{
    auto* cursor = reinterpret_cast<DimCursor*>(cur);
    return cursor->row >= cursor->elements.size();
}

int dimColumn(sqlite3_vtab_cursor* cur, sqlite3_context* ctx, int column)
{
    auto* cursor = reinterpret_cast<DimCursor*>(cur);
    // SQLite reads columns only while dimEof is false, so row is in range here.
    const DimElement& d = cursor->elements[cursor->row];
    switch (column) {
    case kColName:
        sqlite3_result_text(ctx, d.name.c_str(), static_cast<int>(d.name.size()), SQLITE_TRANSIENT);
        break;
    case kColLower:
        sqlite3_result_double(ctx, d.lower);
        break;
    case kColUpper:
        sqlite3_result_double(ctx, d.upper);
        break;
    case kColTolerance:
        sqlite3_result_double(ctx, d.tolerance);
        break;
    // The hidden diminfo column reads as NULL.
    default:
        sqlite3_result_null(ctx);
        break;
    }
    return SQLITE_OK;
}

int dimRowid(sqlite3_vtab_cursor* cur, sqlite3_int64* rowid)
{
    *rowid = static_cast<sqlite3_int64>(reinterpret_cast<DimCursor*>(cur)->row + 1);
    return SQLITE_OK;
}

const sqlite3_module* dimModule()
{
    // Built once. A null xCreate makes the module eponymous only: it works as a table function
    // under its registered name, and CREATE VIRTUAL TABLE with it fails. xDestroy reuses
    // disconnect because nothing is stored.
    static sqlite3_module module = [] {
        sqlite3_module m;
        std::memset(&m, 0, sizeof m);
        m.iVersion = 0;
        m.xCreate = nullptr;  // eponymous only: used as a table function, never created
        m.xConnect = dimConnect;
        m.xBestIndex = dimBestIndex;
        m.xDisconnect = dimDisconnect;
        m.xDestroy = dimDisconnect;
        m.xOpen = dimOpen;
        m.xClose = dimClose;
        m.xFilter = dimFilter;
        m.xNext = dimNext;
        m.xEof = dimEof;
        m.xColumn = dimColumn;
        m.xRowid = dimRowid;
        return m;
    }();
    return &module;
}

// ---- catalogue views of one connection ----

const char* const kCatalogTables =
    "CREATE TABLE IF NOT EXISTS ora_users(username TEXT PRIMARY KEY COLLATE NOCASE, "
    "  salt BLOB NOT NULL, hash BLOB NOT NULL, iterations INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS ora_sdo_geom_metadata(owner TEXT NOT NULL, table_name TEXT NOT "
    "NULL, "
    "  column_name TEXT NOT NULL, diminfo BLOB, srid INTEGER, "
    "  PRIMARY KEY(owner, table_name, column_name));"
    "CREATE TABLE IF NOT EXISTS ora_spatial_indexes(owner TEXT NOT NULL, index_name TEXT NOT NULL, "
    "  table_owner TEXT NOT NULL, table_name TEXT NOT NULL, column_name TEXT NOT NULL, "
    "  PRIMARY KEY(owner, index_name));";

const char* const kSessionViews =
    "CREATE TEMP VIEW all_tab_columns AS "
    "SELECT upper(ora_owner(m.name)) AS owner, upper(ora_object(m.name)) AS table_name, "
    "  upper(c.name) AS column_name, ora_type(c.type, 'NAME') AS data_type, "
    "  ora_type(c.type, 'LENGTH') AS data_length, ora_type(c.type, 'PRECISION') AS data_precision, "
    "  ora_type(c.type, 'SCALE') AS data_scale, "
    "  CASE c.\"notnull\" WHEN 0 THEN 'Y' ELSE 'N' END AS nullable, c.cid + 1 AS column_id "
    "FROM main.sqlite_schema AS m, pragma_table_info(m.name, 'main') AS c "
    "WHERE m.type IN ('table', 'view') AND ora_owner(m.name) IS NOT NULL;"

    "CREATE TEMP VIEW all_indexes AS "
    "SELECT upper(ora_owner(m.name)) AS owner, ora_index_name(l.name) AS index_name, "
    "  upper(ora_owner(m.name)) AS table_owner, upper(ora_object(m.name)) AS table_name, "
    "  CASE l.\"unique\" WHEN 1 THEN 'UNIQUE' ELSE 'NONUNIQUE' END AS uniqueness, "
    "  'NORMAL' AS index_type, NULL AS ityp_owner, NULL AS ityp_name "
    "FROM main.sqlite_schema AS m, pragma_index_list(m.name, 'main') AS l "
    "WHERE m.type = 'table' AND ora_owner(m.name) IS NOT NULL "
    "UNION ALL "
    "SELECT upper(ora_owner(m.name)), 'PK_' || upper(ora_object(m.name)), "
    "upper(ora_owner(m.name)), "
    "  upper(ora_object(m.name)), 'UNIQUE', 'NORMAL', NULL, NULL "
    "FROM main.sqlite_schema AS m, pragma_table_info(m.name, 'main') AS c "
    "WHERE m.type = 'table' AND ora_owner(m.name) IS NOT NULL AND c.pk = 1 "
    "  AND upper(c.type) = 'INTEGER' "
    "  AND (SELECT count(*) FROM pragma_table_info(m.name, 'main') AS k WHERE k.pk > 0) = 1 "
    "UNION ALL "
    "SELECT owner, index_name, table_owner, table_name, 'NONUNIQUE', 'DOMAIN', 'MDSYS', "
    "'SPATIAL_INDEX' "
    "FROM main.ora_spatial_indexes;"

    "CREATE TEMP VIEW all_ind_columns AS "
    "SELECT upper(ora_owner(m.name)) AS index_owner, ora_index_name(l.name) AS index_name, "
    "  upper(ora_owner(m.name)) AS table_owner, upper(ora_object(m.name)) AS table_name, "
    "  upper(i.name) AS column_name, i.seqno + 1 AS column_position "
    "FROM main.sqlite_schema AS m, pragma_index_list(m.name, 'main') AS l, "
    "  pragma_index_info(l.name, 'main') AS i "
    "WHERE m.type = 'table' AND ora_owner(m.name) IS NOT NULL "
    "UNION ALL "
    "SELECT upper(ora_owner(m.name)), 'PK_' || upper(ora_object(m.name)), "
    "upper(ora_owner(m.name)), "
    "  upper(ora_object(m.name)), upper(c.name), 1 "
    "FROM main.sqlite_schema AS m, pragma_table_info(m.name, 'main') AS c "
    "WHERE m.type = 'table' AND ora_owner(m.name) IS NOT NULL AND c.pk = 1 "
    "  AND upper(c.type) = 'INTEGER' "
    "  AND (SELECT count(*) FROM pragma_table_info(m.name, 'main') AS k WHERE k.pk > 0) = 1 "
    "UNION ALL "
    "SELECT owner, index_name, table_owner, table_name, column_name, 1 FROM "
    "main.ora_spatial_indexes;"

    "CREATE TEMP VIEW all_sdo_geom_metadata AS "
    "SELECT owner, table_name, column_name, diminfo, srid FROM main.ora_sdo_geom_metadata;"

    "CREATE TEMP VIEW user_sdo_geom_metadata AS "
    "SELECT table_name, column_name, diminfo, srid FROM main.ora_sdo_geom_metadata "
    "WHERE owner = ora_user();"

    "CREATE TEMP TRIGGER user_sdo_geom_metadata_insert INSTEAD OF INSERT ON user_sdo_geom_metadata "
    "BEGIN INSERT INTO ora_sdo_geom_metadata(owner, table_name, column_name, diminfo, srid) "
    "  VALUES (ora_user(), upper(NEW.table_name), upper(NEW.column_name), NEW.diminfo, NEW.srid); "
    "END;"

    "CREATE TEMP TRIGGER user_sdo_geom_metadata_update INSTEAD OF UPDATE ON user_sdo_geom_metadata "
    "BEGIN UPDATE ora_sdo_geom_metadata SET table_name = upper(NEW.table_name), "
    "  column_name = upper(NEW.column_name), diminfo = NEW.diminfo, srid = NEW.srid "
    "  WHERE owner = ora_user() AND table_name = OLD.table_name AND column_name = OLD.column_name; "
    "END;"

    "CREATE TEMP TRIGGER user_sdo_geom_metadata_delete INSTEAD OF DELETE ON user_sdo_geom_metadata "
    "BEGIN DELETE FROM ora_sdo_geom_metadata "
    "  WHERE owner = ora_user() AND table_name = OLD.table_name AND column_name = OLD.column_name; "
    "END;";

bool exec(sqlite3* db, const char* sql, std::string* error)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    *error = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return false;
}

// The views and triggers that InstallSession makes: the only way statements reach the
// catalogue tables.
bool isSessionObject(const char* name)
{
    // These names must match the objects in kSessionViews: a view added there but not here would
    // be denied its reads of the catalogue tables, and statements could drop it.
    static const char* const objects[] = {"all_tab_columns",
                                          "all_indexes",
                                          "all_ind_columns",
                                          "all_sdo_geom_metadata",
                                          "user_sdo_geom_metadata",
                                          "user_sdo_geom_metadata_insert",
                                          "user_sdo_geom_metadata_update",
                                          "user_sdo_geom_metadata_delete"};
    for (const char* o : objects)
        if (name && sqlite3_stricmp(name, o) == 0)
            return true;
    return false;
}

// The library's catalogue tables.
bool isCatalogueTable(const char* name)
{
    // ora_users is not listed here; guardStatement denies it under every name.
    return name && (sqlite3_stricmp(name, "ora_sdo_geom_metadata") == 0 ||
                    sqlite3_stricmp(name, "ora_spatial_indexes") == 0);
}

// SQLite's own tables, as read (SQLite itself writes its schema table for every object made
// or dropped). The pragma table functions are held by the pragmas they may ask for.
bool isDatabaseCatalogue(const char* name)
{
    // The prefix test covers every sqlite_ name, whatever its case.
    return name && sqlite3_strnicmp(name, "sqlite_", 7) == 0;
}

bool isDefinition(int action)
{
    // Relies on SQLite numbering the create and drop actions from SQLITE_CREATE_INDEX to
    // SQLITE_DROP_VIEW, with SQLITE_DELETE among them.
    return (action >= SQLITE_CREATE_INDEX && action <= SQLITE_DROP_VIEW &&
            action != SQLITE_DELETE && action != SQLITE_INSERT) ||
           action == SQLITE_ALTER_TABLE;
}

int guardStatement(void* data, int action, const char* a3, const char* a4, const char*,
                   const char* via)
{
    auto* guard = static_cast<StatementGuard*>(data);
    // When guarding is false, every action passes. definitionSeen and selectSeen are only ever set
    // here, so they carry over between callbacks until they are cleared elsewhere.
    if (!guard->guarding)
        return SQLITE_OK;
    if (isDefinition(action))
        guard->definitionSeen = true;
    if (action == SQLITE_SELECT)
        guard->selectSeen = true;
    // Attaching and detaching are always refused, so statements reach no file but the one already
    // open.
    if (action == SQLITE_ATTACH || action == SQLITE_DETACH)
        return SQLITE_DENY;
    if (action == SQLITE_FUNCTION)
        return SQLITE_OK;  // a4 names a function, not a table
    // Both object arguments are checked. ora_users is refused even through a view, and the
    // catalogue tables pass only when the innermost view or trigger is a session object.
    for (const char* name : {a3, a4}) {
        if (name && sqlite3_stricmp(name, "ora_users") == 0)
            return SQLITE_DENY;
        // SQLite names no view when a count over one reads no column.
        const bool countOnly = action == SQLITE_READ && a4 && !*a4;
        if (isCatalogueTable(name) && !isSessionObject(via) && !countOnly)
            return SQLITE_DENY;
    }
    // Direct reads of sqlite_ tables are refused except for rowids and a definition's own upkeep.
    // In CREATE TABLE t AS SELECT, the SELECT is seen after the definition, so its query part
    // cannot read sqlite_schema.
    if (action == SQLITE_READ && isDatabaseCatalogue(a3) && !isSessionObject(via)) {
        // A definition's own upkeep (before any query part of it) and row ids pass.
        const bool upkeep = guard->definitionSeen && !guard->selectSeen;
        if (!upkeep && !(a4 && sqlite3_stricmp(a4, "ROWID") == 0))
            return SQLITE_DENY;
    }
    switch (action) {
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TEMP_TABLE:
    case SQLITE_CREATE_VIEW:
    case SQLITE_CREATE_TEMP_VIEW:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_TEMP_TRIGGER:
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TEMP_INDEX:
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TEMP_TABLE:
    case SQLITE_DROP_VIEW:
    case SQLITE_DROP_TEMP_VIEW:
    case SQLITE_DROP_TRIGGER:
    case SQLITE_DROP_TEMP_TRIGGER:
    case SQLITE_DROP_INDEX:
    case SQLITE_DROP_TEMP_INDEX:
    case SQLITE_CREATE_VTABLE:
    case SQLITE_DROP_VTABLE:
        // Statements may define any objects except the session views and triggers, which they can
        // neither make, replace nor drop.
        return isSessionObject(a3) || isSessionObject(a4) ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_ALTER_TABLE:
        // For ALTER TABLE, the fourth argument holds the table name.
        return isSessionObject(a4) ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_PRAGMA:
        // The catalogue views' table functions ask for these (SQLite names no view then);
        // settings and every other pragma are out of reach.
        for (const char* p :
             {"table_info", "table_xinfo", "index_list", "index_info", "index_xinfo"})
            if (a3 && sqlite3_stricmp(a3, p) == 0)
                return SQLITE_OK;
        return SQLITE_DENY;
    default:
        return SQLITE_OK;
    }
}

}  // namespace

bool InstallStatementGuard(sqlite3* db, StatementGuard* guard, std::string* error)
{
    // The authorizer keeps the guard pointer, so the guard must outlive the connection or the
    // authorizer must be removed first.
    if (sqlite3_set_authorizer(db, guardStatement, guard) == SQLITE_OK)
        return true;
    *error = sqlite3_errmsg(db);
    return false;
}

bool CreateCatalogTables(sqlite3* db, std::string* error)
{
    // IF NOT EXISTS makes this repeatable on a file that already has the tables.
    return exec(db, kCatalogTables, error);
}

bool InstallSession(sqlite3* db, SessionState* session, std::string* error)
{
    // DETERMINISTIC lets SQLite reuse results and use the functions in index expressions;
    // INNOCUOUS lets them run inside views and triggers on connections that allow only innocuous
    // functions there.
    const int pure = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    struct Fn {
        const char* name;
        int args;
        int flags;
        void (*fn)(sqlite3_context*, int, sqlite3_value**);
    };
    const Fn functions[] = {
        {"SDO_GEOMETRY", 5, pure, fnGeometry},
        {"SDO_POINT_TYPE", 3, pure, fnPointType},
        {"SDO_ELEM_INFO_ARRAY", -1, pure, fnElemInfoArray},
        {"SDO_ORDINATE_ARRAY", -1, pure, fnOrdinateArray},
        {"SDO_DIM_ELEMENT", 4, pure, fnDimElement},
        {"SDO_DIM_ARRAY", -1, pure, fnDimArray},
        {"SDO_FILTER", 2, pure, fnFilter},
        {"SDO_FILTER", 3, pure, fnFilter},
        {"TO_DATE", 1, SQLITE_UTF8 | SQLITE_INNOCUOUS, fnToDate},
        {"TO_DATE", 2, SQLITE_UTF8 | SQLITE_INNOCUOUS, fnToDate},
        {"TO_NUMBER", 1, pure, fnToNumber},
        {"ORA_USER", 0, SQLITE_UTF8 | SQLITE_INNOCUOUS, fnUser},
        {"ORA_OWNER", 1, pure, fnOwner},
        {"ORA_OBJECT", 1, pure, fnObject},
        {"ORA_INDEX_NAME", 1, pure, fnIndexName},
        {"ORA_TYPE", 2, pure, fnType},
    };
    // Registration stops at the first failure, and functions registered before it stay on the
    // connection.
    for (const Fn& f : functions) {
        if (sqlite3_create_function_v2(db, f.name, f.args, f.flags, session, f.fn, nullptr, nullptr,
                                       nullptr) != SQLITE_OK) {
            *error = sqlite3_errmsg(db);
            return false;
        }
    }
    // Registered under kDimElementsFunction with no client data and no destructor.
    if (sqlite3_create_module_v2(db, kDimElementsFunction, dimModule(), nullptr, nullptr) !=
        SQLITE_OK) {
        *error = sqlite3_errmsg(db);
        return false;
    }
    // The views come last because they call the functions above and read the catalogue tables.
    return exec(db, kSessionViews, error);
}

ColumnType DescribeColumnType(const char* declared, int sampleType)
{
    // Splits text such as 'number(10, 2)' into the base NUMBER and the arguments {10, 2}; an
    // argument that does not parse reads as 0.
    std::string decl = upperText(TrimmedText(declared ? declared : ""));
    std::string base = decl;
    std::vector<int> args;
    if (size_t open = decl.find('('); open != std::string::npos) {
        base = TrimmedText(decl.substr(0, open));
        size_t close = decl.find(')', open);
        std::string inner = decl.substr(open + 1, close == std::string::npos ? std::string::npos
                                                                             : close - open - 1);
        size_t at = 0;
        // The <= bound lets empty parentheses yield one argument of 0 rather than none.
        while (at <= inner.size()) {
            size_t comma = inner.find(',', at);
            std::string part = TrimmedText(
                inner.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
            // A declared size is kept within 32 bits, whatever the text says.
            long long v = std::strtoll(part.c_str(), nullptr, 10);
            args.push_back(static_cast<int>(std::clamp<long long>(v, INT32_MIN, INT32_MAX)));
            if (comma == std::string::npos)
                break;
            at = comma + 1;
        }
    }
    if (size_t dot = base.rfind('.'); dot != std::string::npos)
        base = base.substr(dot + 1);  // MDSYS.SDO_GEOMETRY

    // With no declared base, the sample value's type decides: numbers report NUMBER, blobs
    // SDO_GEOMETRY, and anything else VARCHAR2.
    if (base.empty()) {
        switch (sampleType) {
        case SQLITE_INTEGER:
        case SQLITE_FLOAT:
            // A scale of -127 marks a number with no fixed scale; ora_type reports NULL for it.
            return {ORA_NUMBER, "NUMBER", 22, 0, -127};
        case SQLITE_BLOB:
            return {ORA_OBJECT, "SDO_GEOMETRY", 1, 0, 0};
        default:
            return {ORA_VARCHAR2, "VARCHAR2", 4000, 0, 0};
        }
    }
    if (base == "NUMBER" || base == "NUMERIC" || base == "DECIMAL") {
        if (args.empty())
            return {ORA_NUMBER, "NUMBER", 22, 0, -127};
        // NUMBER(5) gives precision 5 with scale 0, and NUMBER(10,2) gives 10 and 2.
        return {ORA_NUMBER, "NUMBER", 22, args[0], args.size() > 1 ? args[1] : 0};
    }
    if (base == "INTEGER" || base == "INT" || base == "SMALLINT")
        return {ORA_NUMBER, "NUMBER", 22, 38, 0};
    if (base == "FLOAT" || base == "REAL" || base == "DOUBLE" || base == "DOUBLE PRECISION")
        return {ORA_NUMBER, "FLOAT", 22, 126, -127};
    if (base == "VARCHAR2" || base == "VARCHAR" || base == "NVARCHAR2" || base == "TEXT")
        return {ORA_VARCHAR2, "VARCHAR2", args.empty() ? 4000 : args[0], 0, 0};
    if (base == "CHAR" || base == "NCHAR" || base == "CHARACTER")
        return {ORA_CHAR, "CHAR", args.empty() ? 1 : args[0], 0, 0};
    if (base == "DATE")
        return {ORA_DATE, "DATE", 7, 0, 0};
    if (base == "SDO_GEOMETRY")
        return {ORA_OBJECT, "SDO_GEOMETRY", 1, 0, 0};
    if (base == "TIMESTAMP")
        return {187, "TIMESTAMP", 11, 0, 6};
    if (base == "CLOB")
        return {112, "CLOB", 4000, 0, 0};
    if (base == "BLOB")
        return {113, "BLOB", 4000, 0, 0};
    // Any type not named above reports as VARCHAR2 with length 4000.
    return {ORA_VARCHAR2, "VARCHAR2", 4000, 0, 0};
}

}  // namespace oracle
