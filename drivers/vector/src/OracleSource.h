// The Oracle Spatial source ("OCI:user/password@database:owner.table|select"): a table or query
// with an SDO_GEOMETRY column, read and, when opened for update, edited through the outside
// library "oracle" (liboracle.so in the library's folder), whose exports it calls by name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Exports.h"
#include "Feature.h"
#include "GeoRect.h"
#include "LabelExpression.h"
#include "SourceBackend.h"
#include "support/CDllLoader.h"
#include "support/CStr.h"

class CFieldList;

namespace ormidal {

// The parts of a connection text. The password is kept only until the connection is made.
struct OciConnectionText {
    std::string user, password, database, owner, table;
    std::string tablePart;   // "owner.table" or "table", as written
    std::string selectText;  // the select statement after '|', or "select * from <table part>"
};

// Splits the source name (prefix "OCI:" included): "/" ends the user, "@" the password, ":"
// the database, "|" the table part. False when the name is shorter than the prefix, or when the
// owner or the table is not a plain Oracle identifier (a letter, then letters, digits, '_', '$',
// '#'): such names are never put into a statement.
bool ParseOciConnectionText(const char* name, OciConnectionText* out);
// The source name as it may be written to a log or a message: the password of an "OCI:" name
// replaced by "***"; any other name unchanged.
std::string SourceNameForLog(const char* name);
bool IsOracleIdentifier(const std::string& name);
// A column name for a statement: as it is when it is a plain identifier, otherwise quoted.
std::string OracleColumnName(const std::string& name);

// The record of a geometry as the library hands it out; null for no geometry or a kind above 7.
CFeature* FeatureFromSdo(const SdoGeometryRecord* sdo);

// True when an update through this select text is refused: a from-list with a comma (a join).
bool SelectIsJoin(const std::string& selectText);

struct OracleField {
    std::string name;
    int32_t width = 0;
    int32_t type = 0;  // OGR field type code
    int32_t precision = 0;
    int32_t column = 0;  // position in the rows of the select text
};

class COracleSource final : public SourceBackend {
public:
    explicit COracleSource(BackendHost* host);
    ~COracleSource() override;

    bool Open(const char* name, int update) override;
    bool GetExtent(CGeoRect* extent) override;
    const char* GetSRSText() override;

    CFeature* GetFirstFeature(int withFields) override;
    CFeature* GetNextFeature(int withFields) override;
    CFeature* GetFeature(int id, int withFields) override;
    BOOL ReadAttributes(CFeature* feature) override;
    int GetFeatureCount() override;
    int GetGeometryTypes() override { return typeMask; }

    void ClearSpatialFilter() override { hasFilter = false; }
    int SetSpatialFilterRect(double minX, double minY, double maxX, double maxY) override;
    BOOL SetSpatialFilterGeometry(CFeature* feature) override;
    BOOL SetAttributeFilter(const char* where) override;
    void SetLabelExpression(const char* expression) override;

    int GetFieldCount() override { return static_cast<int>(fields.size()); }
    int GetFieldInfo(int index, char* name, int* type, int* width, int* precision) override;

    BOOL AddFeature(CFeature* feature, FieldList* list) override;
    BOOL UpdateFeature(CFeature* feature, FieldList* list) override;
    BOOL DeleteFeature(CFeature* feature) override;

    bool LibraryLoaded() const { return loader.IsLoaded(); }

private:
    void Reset();
    void Disconnect();
    bool FailOpen();  // a failed statement of the open: reset and disconnect
    // The steps of Open after the connection.
    bool FindGeometryColumn();
    bool ReadExtent();
    bool ReadFirstRow();
    static bool FieldOfColumn(int type, int size, int precision, int scale, OracleField& out);
    bool FindIdField();
    bool Execute(const std::string& statement);
    bool Fetch();
    std::string Data(int column, int width = 0);
    std::string LastErrorMessage();
    CFeature* ReadRow(int withFields, bool orTypes);
    std::string BuildLabel();
    const OracleField* IdFieldInfo() const;
    bool Writable() const { return connection && !table.empty() && editable; }
    // The value part of one item for a write: a bind (or NULL) by the field's type; false for
    // a type that is not written.
    bool ValueSql(const OracleField& field, const char* value, int* bindNo, std::string* sql);
    bool Commit();

    BackendHost* host;
    CDllLoader loader;
    intptr_t connection = 0;
    std::string table, geometryColumn, selectText, user, database, owner;
    int32_t labelColumn = -1;
    CStr labelExpression;
    std::vector<LabelToken> labelTokens;
    CGeoRect extent;
    int32_t typeMask = 0;
    int32_t idField = -1;
    bool hasWhere = false;
    std::string whereClause;
    int32_t srid = 0;
    std::vector<OracleField> fields;
    bool hasFilter = false;
    CGeoRect filterRect;     // min x, max y, max x, min y
    std::string sourceText;  // the source name with the password blanked out
    bool editable = false;
};

}  // namespace ormidal
