/*
 * Serves an Oracle spatial table as a vector source through a helper library loaded from the
 * library's folder, reaching every call through CallExport. Open parses the connection text,
 * connects, sets the session date format, and then in order finds the geometry column, reads the
 * extent, reads the first row and its fields, and finds the identifier field. Any of these failing
 * fails the open. The later reads turn each fetched row's SDO geometry into a feature record and
 * attach its label, id and fields. Writes build update, insert and delete statements in which
 * names are checked identifiers, ids are formatted integers and values are bound parameters.
 */
#include "OracleSource.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>

#include "FeatureRecords.h"
#include "Library.h"
#include "SourceKinds.h"
#include "VectorSource.h"
#include "platform/module.h"
#include "platform/numbers.h"
#include "support/CFieldList.h"
#include "support/CLogger.h"
#include "support/SqlName.h"

namespace ormidal {

namespace {

// The coordinate system of Oracle sources: L-EST97 as a MapInfo CoordSys clause.
const char* const kOracleCoordSys = "CoordSys Earth Projection 3, 115, \"m\", 24, 57.51755394, 58, "
                                    "59.33333333, 500000.000, 6375000.000";

const char* const kDateFormat = "dd.mm.yyyy hh24:mi:ss";
// Its width is the length of the text kDateFormat produces, which is 19 characters.
const int kDateTextWidth = 19;  // "31.12.1999 23:59:59"

std::string lowerWord(const std::string& s)
{
    std::string out = s;
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Overwrites a secret before its memory is given back.
void wipe(std::string& secret)
{
    if (!secret.empty()) {
        // Stores through a volatile pointer cannot be removed by the compiler, so the bytes really
        // are zeroed before clear.
        volatile char* p = secret.data();
        for (size_t i = 0; i < secret.size(); ++i)
            p[i] = 0;
    }
    secret.clear();
}

bool isWordChar(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    // The characters Oracle allows in an unquoted name after its first letter.
    return std::isalnum(u) || u == '_' || u == '$' || u == '#';
}

long long toInteger(const std::string& text)
{
    const char* s = text.c_str();
    char* end = nullptr;
    // Parsed as a number, so "12.0" and "1e3" also give integers. Text with no number gives -1,
    // which callers treat as no count or no srid.
    double d = StrtodC(s, &end);
    if (end == s)
        return -1;
    return static_cast<long long>(d);
}

}  // namespace

bool IsOracleIdentifier(const std::string& name)
{
    // A plain Oracle name starts with a letter, has at most 128 characters and uses only letters,
    // digits, '_', '$' and '#'.
    if (name.empty() || name.size() > 128 || !std::isalpha(static_cast<unsigned char>(name[0])))
        return false;
    for (char c : name)
        if (!isWordChar(c))
            return false;
    return true;
}

std::string OracleColumnName(const std::string& name)
{
    // Plain names go into statements as they are; any other name is quoted by QuoteSqlName.
    return IsOracleIdentifier(name) ? name : QuoteSqlName(name);
}

bool ParseOciConnectionText(const char* name, OciConnectionText* out)
{
    *out = OciConnectionText();
    if (!name || std::strlen(name) < 4)
        return false;
    // The first four characters are a prefix and are skipped. Example: "u/pw@db:o.t|select x from
    // o.t" after the prefix gives user u, password pw, database db, owner o, table t and that
    // select.
    std::string rest = name + 4;
    // Takes the text before the separator and removes it from rest. When the separator is missing,
    // the field stays empty and rest is left whole for the next cut.
    auto cut = [&rest](char separator, std::string* before) {
        size_t at = rest.find(separator);
        if (at == std::string::npos)
            return false;
        *before = rest.substr(0, at);
        rest.erase(0, at + 1);
        return true;
    };
    cut('/', &out->user);
    cut('@', &out->password);
    cut(':', &out->database);
    // Without '|' the remaining text is the table part and there is no select text.
    if (!cut('|', &out->tablePart)) {
        out->tablePart = rest;
        rest.clear();
    } else {
        out->selectText = rest;
    }
    size_t dot = out->tablePart.find('.');
    if (dot != std::string::npos) {
        out->owner = out->tablePart.substr(0, dot);
        out->table = out->tablePart.substr(dot + 1);
    } else {
        // A table without an owner belongs to the connecting user.
        out->owner = out->user;
        out->table = out->tablePart;
    }
    // Owner and table go into statements as names: only plain identifiers are taken.
    if (!IsOracleIdentifier(out->owner) || !IsOracleIdentifier(out->table)) {
        wipe(out->password);
        return false;
    }
    size_t first = out->selectText.find_first_not_of(" \t\r\n");
    // A select that is empty or only white space becomes a select of the whole table.
    if (first == std::string::npos)
        out->selectText = "select * from " + out->tablePart;
    return true;
}

std::string SourceNameForLog(const char* name)
{
    if (!name)
        return "";
    std::string s = name;
    // Only texts starting with "OCI", in any letter case, can hold a password.
    if (s.size() < 4 || strncasecmp(name, "OCI", 3) != 0)
        return s;
    size_t slash = s.find('/', 4);
    size_t at = slash == std::string::npos ? std::string::npos : s.find('@', slash + 1);
    if (at == std::string::npos)
        return s;
    return s.substr(0, slash + 1) + "***" + s.substr(at);
}

bool SelectIsJoin(const std::string& s)
{
    bool quoted = false, inFrom = false;
    int depth = 0, fromDepth = 0;
    // Looks for a comma in a FROM list at the bracket depth where that FROM appeared. Text inside
    // single quotes and the tails of longer words are skipped, so "fromage" or 'a,b' do not count.
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '\'') {
            quoted = !quoted;
            continue;
        }
        if (quoted)
            continue;
        if (c == '(') {
            ++depth;
            continue;
        }
        if (c == ')') {
            // A bracket that closes around the FROM ends its list.
            if (inFrom && depth == fromDepth)
                inFrom = false;
            --depth;
            continue;
        }
        if (c == ',' && inFrom && depth == fromDepth)
            return true;
        if (!isWordChar(c) || (i > 0 && isWordChar(s[i - 1])))
            continue;
        size_t end = i;
        while (end < s.size() && isWordChar(s[end]))
            ++end;
        std::string word = lowerWord(s.substr(i, end - i));
        if (word == "from") {
            inFrom = true;
            fromDepth = depth;
        } else if (inFrom && depth == fromDepth &&
                   (word == "where" || word == "group" || word == "order" || word == "having" ||
                    word == "connect" || word == "start" || word == "union" || word == "minus" ||
                    word == "intersect")) {
            inFrom = false;
        }
        // Moves past the whole word; the loop's ++i then continues after it.
        i = end - 1;
    }
    return false;
}

CFeature* FeatureFromSdo(const SdoGeometryRecord* sdo)
{
    if (!sdo)
        return nullptr;
    // The last two digits of the SDO type give the kind. Example: 2003 gives 3, a polygon. A
    // negative type gives a kind below 0 and no record.
    const int kind = sdo->gtype % 100;
    if (kind < 0 || kind > 7)
        return nullptr;
    CFeature* f = NewFeatureRecord();
    if (!f)
        return nullptr;
    const int partCount = sdo->parts ? sdo->partCount : 0;
    auto partPoints = [sdo](int i) { return sdo->parts[i].points ? sdo->parts[i].pointCount : 0; };
    // The parts the record takes, with how many points of each.
    std::vector<std::pair<int, int>> take;  // (SDO part, points)
    int type = FT_NONE;
    switch (kind) {
    case 1:
        type = FT_POINT;
        // A point comes from the first ordinate pair if there is one, and otherwise from the SDO
        // point fields (part -1).
        if (partCount > 0 && partPoints(0) > 0)
            take.push_back({0, 1});
        else
            take.push_back({-1, 1});  // the stored point
        break;
    case 2:
        type = FT_LINE;
        // Only the first part of a line is taken.
        if (partCount > 0)
            take.push_back({0, partPoints(0)});
        break;
    case 3:
    case 7:
    case 6:
        // Kind 6 is read as a line with several parts; kinds 3 and 7 become polygons with one part
        // for each SDO part.
        type = kind == 6 ? FT_LINE : FT_POLYGON;
        for (int i = 0; i < partCount; ++i)
            take.push_back({i, partPoints(i)});
        break;
    case 5:
        type = FT_MULTIPOINT;
        for (int i = 0; i < partCount; ++i)
            if (partPoints(i) > 0)
                take.push_back({i, 1});
        break;
    default:  // 0 no kind, 4 collection: an empty record
        break;
    }
    int points = 0;
    for (auto& t : take)
        points += t.second;
    f->type = type;
    // Nothing is allocated when no part is taken: kind 0, kind 4, or a line with no parts gives a
    // record of type FT_NONE, or FT_LINE for that line, with no points.
    if (!take.empty() && !AllocFeatureBlocks(f, points, static_cast<int>(take.size()))) {
        FreeFeatureRecord(f);
        return nullptr;
    }
    int at = 0;
    for (size_t p = 0; p < take.size(); ++p) {
        const auto [part, n] = take[p];
        f->partCounts[p] = n;
        for (int k = 0; k < n; ++k, ++at) {
            if (part < 0) {
                f->points[at].x = sdo->pointX;
                f->points[at].y = sdo->pointY;
            } else {
                // Ordinates are stored as x,y pairs, so point k of a part is at 2k and 2k+1.
                f->points[at].x = sdo->parts[part].points[2 * k];
                f->points[at].y = sdo->parts[part].points[2 * k + 1];
            }
        }
    }
    ComputeFeatureBounds(f);
    return f;
}

// ---- the source ----

COracleSource::COracleSource(BackendHost* h) : host(h)
{
    // Bound by its full path in the library's own folder, never through the system's search
    // order, so that no other file of that name can stand in for it.
    std::string path = LibraryFolder() + LibraryFileName("oracle");
    loader.Load(path.c_str());
}

COracleSource::~COracleSource()
{
    Disconnect();
}

void COracleSource::Disconnect()
{
    if (connection)
        CallExport(&loader, EXPORT_ORACLE_DISCONNECT, connection);
    // Cleared even when there is no connection, so the source never keeps a handle it has closed.
    connection = 0;
}

void COracleSource::Reset()
{
    // Everything Open derives is cleared, but not the connection; callers that also need it closed
    // use FailOpen.
    table.clear();
    geometryColumn.clear();
    selectText.clear();
    user.clear();
    database.clear();
    owner.clear();
    labelColumn = -1;
    labelExpression.Empty();
    labelTokens.clear();
    extent = CGeoRect();
    typeMask = 0;
    idField = -1;
    hasWhere = false;
    whereClause.clear();
    srid = 0;
    fields.clear();
    hasFilter = false;
    filterRect = CGeoRect();
    sourceText.clear();
    editable = false;
}

bool COracleSource::FailOpen()
{
    Reset();
    Disconnect();
    return false;
}

bool COracleSource::Execute(const std::string& statement)
{
    return CallExport(&loader, EXPORT_ORACLE_EXECUTE, connection, statement.c_str()) == 1;
}

bool COracleSource::Fetch()
{
    return CallExport(&loader, EXPORT_ORACLE_FETCH, connection) == 1;
}

std::string COracleSource::Data(int column, int width)
{
    // Whole values: a value cut here would be written back cut by the next update. The buffer
    // grows with the value (the library cuts a value to the buffer, never inside a UTF-8
    // character), up to four bytes for each character of the declared width: a declared width
    // alone never sizes it.
    const size_t limit = std::max<size_t>(256, 4 * static_cast<size_t>(std::max(width, 0)) + 1);
    size_t size = 256;
    for (;;) {
        std::vector<char> buffer(size, 0);
        CallExport(&loader, EXPORT_ORACLE_GET_DATA, connection, column, buffer.data(),
                   static_cast<int>(size));
        buffer[size - 1] = 0;
        const size_t length = std::strlen(buffer.data());
        // A length at least 4 bytes short of the buffer cannot have been cut, because the library
        // cuts only between UTF-8 characters of at most 4 bytes.
        if (length + 4 < size || size >= limit)
            return std::string(buffer.data(), length);
        // Doubles each time, but never beyond the limit or the int that the export takes.
        size = std::min({limit, 2 * size, static_cast<size_t>(INT32_MAX)});
    }
}

std::string COracleSource::LastErrorMessage()
{
    char buffer[ORACLE_MESSAGE_BUFFER] = {};
    CallExport(&loader, EXPORT_ORACLE_GET_LAST_ERROR_MESSAGE, connection, buffer);
    // Terminated here so the copy into a string always stops within the buffer.
    buffer[ORACLE_MESSAGE_BUFFER - 1] = 0;
    return buffer;
}

bool COracleSource::Open(const char* name, int update)
{
    Reset();
    // Without the helper library no call can be made.
    if (!loader.IsLoaded())
        return false;
    Disconnect();
    OciConnectionText text;
    if (!ParseOciConnectionText(name, &text))
        return false;
    user = text.user;
    database = text.database;
    owner = text.owner;
    table = text.table;
    selectText = text.selectText;
    // The copy of the name keeps no password.
    sourceText = SourceNameForLog(name);

    char message[ORACLE_MESSAGE_BUFFER] = {};
    connection = CallExport(&loader, EXPORT_ORACLE_CONNECT, database.c_str(), 0, user.c_str(),
                            text.password.c_str(), 0, message, 1);
    wipe(text.password);
    if (!connection) {
        table.clear();
        return false;
    }
    // Dates are then read and written as text in kDateFormat, the same format that ValueSql's
    // to_date uses.
    Execute(std::string("alter session set nls_date_format = '") + kDateFormat + "'");

    // A select that joins tables cannot be opened for update.
    if (update == 1 && SelectIsJoin(selectText))
        return false;
    editable = update == 1;

    // Each step uses what the earlier ones set: the geometry column, then the extent and srid,
    // then the fields, which FindIdField searches.
    if (!FindGeometryColumn() || !ReadExtent() || !ReadFirstRow())
        return false;
    return FindIdField();
}

// The geometry column of the table, which must have a spatial index.
bool COracleSource::FindGeometryColumn()
{
    // The geometry column.
    std::string sql =
        FormatC("select column_name from all_tab_columns where upper(table_name) = upper('%s') "
                "and upper(owner) = upper('%s') and data_type = 'SDO_GEOMETRY'",
                table.c_str(), owner.c_str());
    // Only the first SDO_GEOMETRY column found is used.
    if (!Execute(sql) || !Fetch())
        return FailOpen();
    geometryColumn = Data(0);

    // Its spatial index.
    sql = FormatC("select count(1) from all_indexes ind, all_ind_columns uic where ind.table_name "
                  "= uic.table_name "
                  "and ind.index_name = uic.index_name and ind.table_name = upper('%s') "
                  "and ind.table_owner = upper('%s') and ind.table_owner = uic.table_owner "
                  "and uic.COLUMN_NAME = upper('%s') and ind.ityp_name = 'SPATIAL_INDEX' ",
                  table.c_str(), owner.c_str(), geometryColumn.c_str());
    if (!IsOracleIdentifier(geometryColumn))
        return false;  // not a name this source can put into its statements
    if (!Execute(sql) || !Fetch())
        return FailOpen();
    // Exactly one spatial index must cover the column; none, several or a count that cannot be
    // parsed (-1) fails the open.
    return toInteger(Data(0)) == 1;
}

// The extent and coordinate system from the geometry metadata.
bool COracleSource::ReadExtent()
{
    std::string sql =
        FormatC("select t.*, asgm.srid from all_sdo_geom_metadata asgm, table(asgm.diminfo) t "
                "where asgm.table_name = upper('%s') and asgm.column_name = '%s' and asgm.owner = "
                "upper('%s')",
                table.c_str(), geometryColumn.c_str(), owner.c_str());
    if (!Execute(sql) || !Fetch())
        return FailOpen();
    // Columns of the dimension rows: 1 is the lower bound and 2 the upper bound. The first row
    // gives x and the second row gives y.
    double minX = StrtodC(Data(1).c_str(), nullptr), maxX = StrtodC(Data(2).c_str(), nullptr);
    if (!Fetch())
        return FailOpen();
    double minY = StrtodC(Data(1).c_str(), nullptr), maxY = StrtodC(Data(2).c_str(), nullptr);
    // Column 4 is the srid selected after t.*. A missing or negative srid is stored as 0, which
    // the spatial filter later writes as NULL.
    srid = static_cast<int32_t>(toInteger(Data(4)));
    if (srid < 0)
        srid = 0;
    extent.Set(minX, minY, maxX, maxY);
    return true;
}

// The first row: its geometry type, and the fields of the select text, which must hold the
// geometry column.
bool COracleSource::ReadFirstRow()
{
    // Wrapped and limited to one row, so only the first row is fetched to learn the geometry type
    // and the columns.
    if (!Execute("select * from (" + selectText + ") where rownum=1"))
        return FailOpen();
    if (CallExport(&loader, EXPORT_ORACLE_FETCH, connection) != 0) {
        SdoGeometryRecord* sdo = nullptr;
        CallExport(&loader, EXPORT_ORACLE_GET_SPATIAL_OBJECT, connection, &sdo);
        CFeature* f = FeatureFromSdo(sdo);
        CallExport(&loader, EXPORT_ORACLE_FREE_SPATIAL_OBJECT, connection, &sdo);
        if (f) {
            // A table with no rows, or a first geometry that gives no record, leaves typeMask at
            // 0.
            typeMask = f->type;
            FreeFeatureRecord(f);
        }
    }
    const int columns =
        static_cast<int>(CallExport(&loader, EXPORT_ORACLE_GET_COLUMNS, connection));
    bool geometryFound = false;
    for (int i = 0; i < columns; ++i) {
        char columnName[ORACLE_NAME_BUFFER] = {};
        int type = 0, size = 0, precision = 0, scale = 0;
        if (!CallExport(&loader, EXPORT_ORACLE_GET_FIELD, connection, i, columnName, &type, &size,
                        &precision, &scale))
            return false;
        columnName[ORACLE_NAME_BUFFER - 1] = 0;
        if (strcasecmp(columnName, geometryColumn.c_str()) == 0)
            geometryFound = true;
        OracleField field;
        field.name = columnName;
        field.column = i;
        if (!FieldOfColumn(type, size, precision, scale, field))
            continue;  // objects (the geometry) and other types make no field
        fields.push_back(std::move(field));
    }
    // A select that does not return the geometry column fails the open.
    return geometryFound;
}

// The field a column of the given type makes; false for objects (the geometry) and other
// types, which make none.
bool COracleSource::FieldOfColumn(int type, int size, int precision, int scale, OracleField& out)
{
    if (type == ORA_VARCHAR2 || type == ORA_CHAR) {
        out.type = FIELD_STRING;
        out.width = size;
    } else if (type == ORA_NUMBER) {
        // A negative scale gives a real field as wide as the column size.
        if (scale < 0) {
            out.type = FIELD_REAL;
            out.width = size;
        } else if (scale > 0) {
            out.type = FIELD_REAL;
            // Example: NUMBER(10,2) becomes a real field of width 10 with precision 2.
            out.width = precision;
            out.precision = scale;
        } else {
            out.type = FIELD_INTEGER;
            // A precision of 38 or more falls back to the column size for the width; NUMBER(9)
            // gives width 9.
            out.width = precision < 38 ? precision : size;
        }
    } else if (type == ORA_DATE || type == ORA_ANSI_DATE) {
        // The width of the text the field's values have ("dd.mm.yyyy hh24:mi:ss"), not the 7
        // bytes of the stored date: an export turns the field into text of this width.
        out.type = FIELD_DATE;
        out.width = std::max(size, kDateTextWidth);
    } else {
        return false;
    }
    return true;
}

// The identifier: the first numeric field with a unique index of its own.
bool COracleSource::FindIdField()
{
    for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].type != FIELD_INTEGER && fields[i].type != FIELD_REAL)
            continue;
        std::string sql = FormatC(
            "select count(1) from all_indexes ind, all_ind_columns uic where ind.table_name = "
            "uic.table_name and ind.index_name = uic.index_name and ind.table_name = upper('%s') "
            "and ind.table_owner = upper('%s') and ind.table_owner = uic.table_owner "
            "and uic.COLUMN_NAME = upper('%s') and ind.uniqueness = 'UNIQUE'",
            table.c_str(), owner.c_str(), fields[i].name.c_str());
        // Names that are not plain identifiers are skipped, because they cannot be put into the
        // upper('%s') of the query.
        if (!IsOracleIdentifier(fields[i].name))
            continue;
        if (!Execute(sql) || !Fetch())
            return FailOpen();
        if (toInteger(Data(0)) == 1) {
            idField = static_cast<int32_t>(i);
            return true;
        }
    }
    // Returning false here fails Open, because every identifier-based read and write needs this
    // field.
    return false;
}

bool COracleSource::GetExtent(CGeoRect* out)
{
    if (!connection || table.empty())
        return false;
    *out = extent;
    return true;
}

const char* COracleSource::GetSRSText()
{
    return kOracleCoordSys;
}

const OracleField* COracleSource::IdFieldInfo() const
{
    return idField >= 0 && static_cast<size_t>(idField) < fields.size()
               ? &fields[static_cast<size_t>(idField)]
               : nullptr;
}

std::string COracleSource::BuildLabel()
{
    std::deque<std::string> values;
    // A deque keeps earlier values at their places as more are added, so every pointer handed to
    // EvaluateLabel stays valid until the label is built. A name that matches no field gives null.
    return EvaluateLabel(labelTokens, [this, &values](const std::string& name) -> const char* {
        for (const OracleField& f : fields) {
            if (strcasecmp(f.name.c_str(), name.c_str()) == 0) {
                values.push_back(Data(f.column, f.width));
                return values.back().c_str();
            }
        }
        return nullptr;
    });
}

CFeature* COracleSource::ReadRow(int withFields, bool orTypes)
{
    SdoGeometryRecord* sdo = nullptr;
    CallExport(&loader, EXPORT_ORACLE_GET_SPATIAL_OBJECT, connection, &sdo);
    CFeature* f = FeatureFromSdo(sdo);
    CallExport(&loader, EXPORT_ORACLE_FREE_SPATIAL_OBJECT, connection, &sdo);
    if (!f)
        return nullptr;
    // GetFeature adds the record's type to the mask, while sequential reads replace it.
    if (orTypes)
        typeMask |= f->type;
    else
        typeMask = f->type;
    // A label expression that is just a field name reads that column directly; any other
    // expression is evaluated from the fields it names.
    if (labelColumn >= 0)
        f->label = CopyLabel(Data(labelColumn).c_str());
    else if (labelExpression.NotEmpty())
        f->label = CopyLabel(BuildLabel().c_str());
    if (const OracleField* id = IdFieldInfo())
        f->id = static_cast<int32_t>(toInteger(Data(id->column)));
    if (withFields) {
        auto* list = new CFieldList(static_cast<int>(fields.size()));
        for (size_t i = 0; i < fields.size(); ++i)
            list->SetItem(static_cast<int>(i), Data(fields[i].column, fields[i].width).c_str(),
                          fields[i].type);
        f->fields = list;
    }
    return f;
}

CFeature* COracleSource::GetFirstFeature(int withFields)
{
    if (!connection || table.empty())
        return nullptr;
    std::string sql;
    bool differs = false;
    // A filter equal to the extent would select everything, so sdo_filter is only added when the
    // two differ in some coordinate.
    for (int i = 0; i < 4; ++i)
        differs = differs || filterRect.r[i] != extent.r[i];
    if (hasFilter && differs) {
        std::string sridText = srid ? FormatC("%d", srid) : std::string("NULL");
        // The corners go in as two x,y pairs of an optimised rectangle (interpretation 3), rounded
        // to two decimals.
        sql = FormatC(
            "select * from (%s) a where sdo_filter(a.%s, SDO_GEOMETRY(2003, %s, NULL,"
            "SDO_ELEM_INFO_ARRAY(1,1003,3),SDO_ORDINATE_ARRAY(%.2f,%.2f, %.2f,%.2f))) = 'TRUE'",
            selectText.c_str(), geometryColumn.c_str(), sridText.c_str(), filterRect.r[0],
            filterRect.r[3], filterRect.r[2], filterRect.r[1]);
        // An attribute filter is joined to the spatial one with "and".
        if (hasWhere)
            sql += " and " + whereClause;
    } else if (hasWhere) {
        sql = "select * from (" + selectText + ") a where " + whereClause;
    } else {
        sql = selectText;
    }
    if (!Execute(sql)) {
        WriteDebugLog(&g_logger, "Execution failed\n%s", sql.c_str());
        return nullptr;
    }
    return Fetch() ? ReadRow(withFields, false) : nullptr;
}

CFeature* COracleSource::GetNextFeature(int withFields)
{
    if (!connection || table.empty())
        return nullptr;
    return Fetch() ? ReadRow(withFields, false) : nullptr;
}

CFeature* COracleSource::GetFeature(int id, int withFields)
{
    const OracleField* idf = IdFieldInfo();
    if (!connection || table.empty() || !idf)
        return nullptr;
    // The id goes in as a formatted integer and the column as a checked or quoted name, so nothing
    // from outside enters the text.
    std::string sql = "select * from (" + selectText + ") a where a." +
                      OracleColumnName(idf->name) + " = " + FormatC("%d", id);
    if (!Execute(sql) || !Fetch())
        return nullptr;
    // The type is added to the mask, so fetching single records widens the types known without
    // replacing them.
    return ReadRow(withFields, true);
}

BOOL COracleSource::ReadAttributes(CFeature* feature)
{
    const OracleField* idf = IdFieldInfo();
    if (!connection || table.empty() || !feature || !idf)
        return FALSE;
    std::string columns;
    for (const OracleField& f : fields)
        columns += (columns.empty() ? "" : ",") + OracleColumnName(f.name);
    std::string sql = "select " + columns + " from (" + selectText + ") a where a." +
                      OracleColumnName(idf->name) + " = " + FormatC("%d", feature->id);
    if (!Execute(sql) || !Fetch())
        return FALSE;
    // Any fields already on the record are dropped before the new list replaces them.
    if (feature->fields) {
        static_cast<CFieldList*>(feature->fields)->Delete();
        feature->fields = nullptr;
    }
    auto* list = new CFieldList(static_cast<int>(fields.size()));
    for (size_t j = 0; j < fields.size(); ++j)
        list->SetItem(static_cast<int>(j), Data(static_cast<int>(j), fields[j].width).c_str(),
                      fields[j].type);
    feature->fields = list;
    return list->GetItemCount() > 0;
}

int COracleSource::GetFeatureCount()
{
    if (!connection)
        return -1;
    if (!Execute("select count(1) from (" + selectText + ")") || !Fetch())
        return -1;
    // A count that cannot be parsed gives -1, the same as a failed query.
    return static_cast<int>(toInteger(Data(0)));
}

int COracleSource::SetSpatialFilterRect(double minX, double minY, double maxX, double maxY)
{
    hasFilter = true;
    filterRect.Set(minX, minY, maxX, maxY);
    return 1;
}

BOOL COracleSource::SetSpatialFilterGeometry(CFeature* feature)
{
    // A record without points has no bounds to filter by.
    if (!connection || table.empty() || !feature || feature->pointCount < 1 || !feature->points)
        return FALSE;
    ComputeFeatureBounds(feature);
    // The record is in map coordinates; the rectangle is wanted in the source's.
    double xy[4] = {feature->bbox.r[0], feature->bbox.r[3], feature->bbox.r[2], feature->bbox.r[1]};
    if (host)
        host->MapToLayer(xy, 2);
    hasFilter = true;
    filterRect.Set(std::min(xy[0], xy[2]), std::min(xy[1], xy[3]), std::max(xy[0], xy[2]),
                   std::max(xy[1], xy[3]));
    return TRUE;
}

BOOL COracleSource::SetAttributeFilter(const char* where)
{
    // Every call clears both filters, including the spatial one, before taking the new clause.
    hasFilter = false;
    hasWhere = false;
    whereClause.clear();
    if (!where)
        return TRUE;
    while (*where && std::isspace(static_cast<unsigned char>(*where)))
        ++where;
    // A clause of one character or less, after leading white space, leaves no attribute filter
    // set.
    if (std::strlen(where) > 1) {
        whereClause = where;
        hasWhere = true;
    }
    return TRUE;
}

void COracleSource::SetLabelExpression(const char* expression)
{
    labelColumn = -1;
    labelExpression.Empty();
    labelTokens.clear();
    if (!expression)
        return;
    labelExpression = expression;
    labelTokens = ParseLabelExpression(expression);
    for (const OracleField& f : fields) {
        // Only a whole field name, compared without regard to case, makes the label a direct
        // column read.
        if (strcasecmp(f.name.c_str(), expression) == 0) {
            labelColumn = f.column;
            break;
        }
    }
}

int COracleSource::GetFieldInfo(int index, char* name, int* type, int* width, int* precision)
{
    if (index < 0 || static_cast<size_t>(index) >= fields.size())
        return 0;
    const OracleField& f = fields[static_cast<size_t>(index)];
    if (name)
        CopyTextCut(name, FIELD_NAME_BUFFER, f.name.c_str());
    if (type)
        *type = f.type;
    if (width)
        *width = f.width;
    if (precision)
        *precision = f.precision;
    return 1;
}

// ---- writing ----

bool COracleSource::ValueSql(const OracleField& field, const char* value, int* bindNo,
                             std::string* sql)
{
    // Only these four field types can be written; any other field is left out of the statement.
    if (field.type != FIELD_STRING && field.type != FIELD_DATE && field.type != FIELD_INTEGER &&
        field.type != FIELD_REAL)
        return false;
    // An empty value is written as NULL and takes no bind number.
    if (!*value) {
        *sql = "NULL";
        return true;
    }
    // Values go in as bound parameters, never as part of the statement text.
    std::string bind = ":v" + FormatC("%d", ++*bindNo);
    CallExport(&loader, EXPORT_ORACLE_SET_BIND_TEXT, connection, bind.c_str(), value);
    if (field.type == FIELD_STRING)
        *sql = bind;
    else if (field.type == FIELD_DATE)
        *sql = "to_date(" + bind + ",'" + kDateFormat + "')";
    else
        *sql = "to_number(" + bind + ")";
    return true;
}

bool COracleSource::Commit()
{
    return Execute("commit");
}

BOOL COracleSource::UpdateFeature(CFeature* feature, FieldList* list)
{
    if (!Writable() || !feature)
        return FALSE;
    // A record with id -1 has no row yet, so it is inserted.
    if (feature->id == -1)
        return AddFeature(feature, list);
    const OracleField* idf = IdFieldInfo();
    if (!idf || !RecordPartsFit(feature))
        return FALSE;
    // The geometry is handed to the library before the statement that names :sdo_geom runs.
    if (CallExport(&loader, EXPORT_ORACLE_SET_SDO_OBJECT, connection,
                   reinterpret_cast<const double*>(feature->points), feature->partCounts,
                   feature->partCount, feature->type, srid) != 1)
        return FALSE;
    std::string sql = "update " + owner + "." + table + " set " + geometryColumn + "=:sdo_geom";
    int binds = 0;
    const int items = list ? list->GetItemCount() : 0;
    // List items are matched to fields by position. Items past the last field are ignored, and
    // null values leave their column unchanged.
    for (int i = 0; i < items && static_cast<size_t>(i) < fields.size(); ++i) {
        const char* value = list->GetValueAt(i);
        std::string valueSql;
        if (value && ValueSql(fields[static_cast<size_t>(i)], value, &binds, &valueSql))
            sql += "," + OracleColumnName(fields[static_cast<size_t>(i)].name) + "=" + valueSql;
    }
    sql += " where " + OracleColumnName(idf->name) + "=" + FormatC("%d", feature->id);
    // Each change is committed at once, so a failed commit also reports failure.
    if (Execute(sql) && Commit())
        return TRUE;
    WriteLog(&g_logger, "UpdateFeature : %s, %s", LastErrorMessage().c_str(), sql.c_str());
    return FALSE;
}

BOOL COracleSource::AddFeature(CFeature* feature, FieldList* list)
{
    if (!Writable() || !feature || !RecordPartsFit(feature))
        return FALSE;
    if (CallExport(&loader, EXPORT_ORACLE_SET_SDO_OBJECT, connection,
                   reinterpret_cast<const double*>(feature->points), feature->partCounts,
                   feature->partCount, feature->type, srid) != 1)
        return FALSE;
    std::string names = geometryColumn, values = ":sdo_geom";
    int binds = 0;
    const int items = list ? list->GetItemCount() : 0;
    for (int i = 0; i < items && static_cast<size_t>(i) < fields.size(); ++i) {
        const char* value = list->GetValueAt(i);
        std::string valueSql;
        if (value && ValueSql(fields[static_cast<size_t>(i)], value, &binds, &valueSql)) {
            names += "," + OracleColumnName(fields[static_cast<size_t>(i)].name);
            values += "," + valueSql;
        }
    }
    std::string sql =
        "insert into " + owner + "." + table + " (" + names + ") values (" + values + ")";
    const OracleField* idf = IdFieldInfo();
    if (idf)
        sql += " returning " + OracleColumnName(idf->name) + " into :new_id";
    if (!Execute(sql)) {
        WriteLog(&g_logger, "AddFeature : %s, %s", LastErrorMessage().c_str(), sql.c_str());
        return FALSE;
    }
    // The row's identifier, so that a later update of this record changes this row instead of
    // inserting it again.
    if (idf) {
        // Data(0) reads the value returned into :new_id. An empty value leaves the record's id
        // unchanged.
        std::string id = Data(0);
        if (!id.empty())
            feature->id = static_cast<int32_t>(toInteger(id));
    }
    if (!Commit()) {
        WriteLog(&g_logger, "AddFeature : %s, %s", LastErrorMessage().c_str(), "commit");
        return FALSE;
    }
    return TRUE;
}

BOOL COracleSource::DeleteFeature(CFeature* feature)
{
    const OracleField* idf = IdFieldInfo();
    if (!Writable() || !feature || !idf)
        return FALSE;
    // The id goes into the text only as a formatted integer.
    std::string sql = "delete from " + owner + "." + table + " where " +
                      OracleColumnName(idf->name) + " = " + FormatC("%d", feature->id);
    return Execute(sql) && Commit();
}

namespace {

std::unique_ptr<SourceBackend> CreateOracleSource(BackendHost* host)
{
    return std::make_unique<COracleSource>(host);
}

}  // namespace

// Registers the factory for source names of kind SRC_ORACLE under "OCI".
ORMIDAL_REGISTER_BACKEND("OCI", SRC_ORACLE, CreateOracleSource);

}  // namespace ormidal
