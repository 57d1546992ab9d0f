// One session of the library: an SQLite database opened for a user, the statement last
// executed with its current row, the binds waiting for the next statement and the last error.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Catalog.h"
#include "Exports.h"
#include "SqlTranslate.h"

struct sqlite3;
struct sqlite3_stmt;

namespace oracle {

class Connection {
public:
    ~Connection();

    // Opens the database file for the user; null with an Oracle-style message (which never
    // holds the password) on failure.
    static std::unique_ptr<Connection> Open(const char* database, const char* user,
                                            const char* password, std::string* error);

    bool Execute(const char* statement);
    bool Fetch();
    int GetColumns() const;
    bool GetData(int column, char* buffer, int bufferSize);
    bool GetField(int column, char* name, int* type, int* size, int* precision, int* scale);
    bool GetSpatialObject(SdoGeometryRecord** record);
    bool SetGeometryBind(const double* xy, const int* partCounts, int partCount, int type,
                         int srid);
    bool SetTextBind(const char* name, const char* value);
    const std::string& LastError() const { return lastError; }

    std::mutex mutex;  // one call at a time per connection

private:
    struct Value {
        int type = 0;  // SQLITE_NULL...
        std::string text;
        long long integer = 0;
        double real = 0;
    };
    struct Bind {
        bool isNull = true;
        bool isBlob = false;
        std::string data;
    };

    Connection() = default;
    void ClearResult();
    bool Fail(const std::string& message);
    bool FailSqlite();
    bool RunSpecial(const std::vector<Token>& tokens, bool* handled);
    bool CreateSpatialIndex(const std::vector<Token>& tokens);
    bool DropSpatialIndex(const std::string& owner, const std::string& name, bool* dropped);
    void ForgetSpatialIndexes(const std::string& owner, const std::string& table);
    bool ObjectExists(const std::string& sqliteName);
    bool OnRow() const { return returnedRow || (stmt && rowReady); }
    std::string ColumnDecl(int column) const;
    Value CurrentValue(int column) const;

    // Marks the statement given by the caller while SQLite prepares and steps it.
    struct Guarded {
        explicit Guarded(StatementGuard& g) : guard(g)
        {
            guard.guarding = true;
            guard.definitionSeen = false;
            guard.selectSeen = false;
        }
        ~Guarded() { guard.guarding = false; }
        StatementGuard& guard;
    };

    sqlite3* db = nullptr;
    SessionState session;
    StatementGuard guard;
    sqlite3_stmt* stmt = nullptr;  // the query last executed
    bool firstRowPending = false;  // Execute stepped onto the first row; Fetch hands it out
    bool rowReady = false;         // a current row is available
    bool ended = false;            // the query has no further row
    bool returnedRow = false;      // the current row is what RETURNING gave
    std::vector<Value> returned;
    std::vector<std::string> returnedNames, returnedDecls;
    std::map<std::string, Bind> binds;  // by parameter name, lower case, with its ':'
    std::string lastError;
};

// Handles are checked: a handle that is not a live connection is refused.
intptr_t RegisterConnection(std::unique_ptr<Connection> connection);
std::shared_ptr<Connection> FindConnection(intptr_t handle);
bool UnregisterConnection(intptr_t handle);

}  // namespace oracle
