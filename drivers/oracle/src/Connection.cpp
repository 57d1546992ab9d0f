/*
 * Runs Oracle-dialect statements for one logged-on account against a SQLite file and presents
 * errors as ORA- texts. Open resolves the file, checks the account in ora_users and installs the
 * session functions, catalogue views and statement guard. Execute takes one statement, runs the
 * session commands and spatial-index statements itself, and sends the rest through Translate and
 * SQLite with the named binds set before the call. A query's first row is stepped inside Execute;
 * Fetch, GetData, GetField and GetSpatialObject then read the current row, or the single row a
 * RETURNING statement captured. Connections are reached from outside by integer handles held in a
 * locked, process-wide registry.
 */
#include "Connection.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <unordered_map>

#include "Accounts.h"
#include "NumberText.h"
#include "OracleDate.h"
#include "SdoGeometry.h"
#include "platform/module.h"

namespace oracle {

namespace {

const char* const kLogonDenied = "ORA-01017: invalid username/password; logon denied";
const char* const kNoSuchDatabase =
    "ORA-12154: TNS:could not resolve the connect identifier specified";

std::string upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// True only for an existing regular file, so a directory or a missing path counts as absent.
bool fileExists(const std::string& path)
{
    struct stat st { };
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The database alias names the database file: as written, or, for a relative name that does
// not exist as written, in the folder of the library (the program folder).
std::string resolveDatabase(const std::string& alias)
{
    // An alias that already names a file, an empty one and an absolute path are returned
    // untouched. Example: "data.db" missing from the working folder becomes the library folder
    // joined with "data.db" if that file exists; otherwise "data.db" is returned and Open's own
    // existence check rejects it.
    if (fileExists(alias) || alias.empty() || alias[0] == '/')
        return alias;
    // The address of this function locates the module that contains this code, so the folder is
    // the library's, whatever the working folder is.
    std::string folder = FolderOf(ModulePathOf(reinterpret_cast<const void*>(&resolveDatabase)));
    std::string candidate = folder + alias;
    return fileExists(candidate) ? candidate : alias;
}

bool startsWith(const std::string& s, const char* prefix)
{
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// SQLite's error texts in the form callers of an Oracle library expect; our own functions
// already answer with ORA- texts.
std::string oracleMessage(const std::string& m)
{
    // The order of the tests matters: texts already starting with ORA- pass unchanged before any
    // pattern is tried. Example: "no such table: EMP" becomes "ORA-00942: table or view does not
    // exist (no such table: EMP)"; a text matching no pattern gets the prefix "ORA-20000: ".
    if (startsWith(m, "ORA-"))
        return m;
    if (startsWith(m, "no such table:") || startsWith(m, "no such view:"))
        return "ORA-00942: table or view does not exist (" + m + ")";
    if (startsWith(m, "no such column:"))
        return "ORA-00904: invalid identifier (" + m + ")";
    if (startsWith(m, "no such function:"))
        return "ORA-00904: invalid identifier (" + m + ")";
    if (startsWith(m, "UNIQUE constraint failed") || startsWith(m, "PRIMARY KEY constraint failed"))
        return "ORA-00001: unique constraint violated (" + m + ")";
    if (startsWith(m, "NOT NULL constraint failed"))
        return "ORA-01400: cannot insert NULL (" + m + ")";
    if (startsWith(m, "CHECK constraint failed"))
        return "ORA-02290: check constraint violated (" + m + ")";
    if (startsWith(m, "FOREIGN KEY constraint failed"))
        return "ORA-02291: integrity constraint violated (" + m + ")";
    if (m.find("syntax error") != std::string::npos || startsWith(m, "incomplete input"))
        return "ORA-00900: invalid SQL statement (" + m + ")";
    if (m.find("already exists") != std::string::npos)
        return "ORA-00955: name is already used by an existing object (" + m + ")";
    if (startsWith(m, "not authorized") ||
        (startsWith(m, "access to ") && m.find(" is prohibited") != std::string::npos))
        return "ORA-01031: insufficient privileges (" + m + ")";
    if (startsWith(m, "database is locked") || startsWith(m, "database table is locked"))
        return "ORA-00054: resource busy (" + m + ")";
    if (m.find("readonly database") != std::string::npos)
        return "ORA-16000: database open for read-only access (" + m + ")";
    return "ORA-20000: " + m;
}

// Copies at most size-1 bytes and always terminates the buffer; a null buffer or a size of zero or
// less writes nothing. Example: "abc" into size 2 gives "a".
void copyCut(char* buffer, int size, const std::string& text)
{
    if (!buffer || size <= 0)
        return;
    size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    // Never end inside a UTF-8 sequence.
    if (n < text.size())
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
}

// "name" or "owner.name" starting at tokens[at]; the index after it.
size_t readName(const std::vector<Token>& t, size_t at, const std::string& user, std::string* owner,
                std::string* name)
{
    // Returns 0 when no name starts at `at`; callers start at index 2 or later, so 0 can never be
    // a real end index.
    if (at >= t.size() || !(t[at].kind == Token::Word || t[at].kind == Token::QuotedName))
        return 0;
    // Example: tokens DROP INDEX S . IDX read from 2 give owner S, name IDX and return 5; a bare
    // IDX takes the session user as owner and returns 3.
    if (at + 2 < t.size() && t[at + 1].IsSymbol(".") &&
        (t[at + 2].kind == Token::Word || t[at + 2].kind == Token::QuotedName)) {
        *owner = NameOf(t[at]);
        *name = NameOf(t[at + 2]);
        return at + 3;
    }
    *owner = user;
    *name = NameOf(t[at]);
    return at + 1;
}

// Finalizes its statement when the scope ends, so every early return in the helpers below releases
// it; finalizing a null statement is a no-op in SQLite.
struct Statement {
    sqlite3_stmt* stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
};

}  // namespace

Connection::~Connection()
{
    // Finalizes any open statement before the connection is closed.
    ClearResult();
    if (db)
        sqlite3_close_v2(db);
}

std::unique_ptr<Connection> Connection::Open(const char* database, const char* user,
                                             const char* password, std::string* error)
{
    // An empty alias is reported as an unknown database, while a bad user name or empty password
    // reads as a failed logon.
    if (!database || !*database) {
        *error = kNoSuchDatabase;
        return nullptr;
    }
    if (!user || !IsPlainIdentifier(user) || !password || !*password) {
        *error = kLogonDenied;
        return nullptr;
    }
    std::unique_ptr<Connection> c(new Connection());
    const std::string path = resolveDatabase(database);
    // The file is opened without SQLITE_OPEN_CREATE, so an alias never makes a new database.
    if (!fileExists(path) ||
        sqlite3_open_v2(path.c_str(), &c->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        *error = kNoSuchDatabase;
        return nullptr;
    }
    // Waits up to 5000 ms for another connection's lock before SQLite reports busy.
    sqlite3_busy_timeout(c->db, 5000);
    {
        Statement probe;
        // Distinguishes a file without the accounts table, a refused logon, from a file SQLite
        // cannot read at all, reported as an unknown database with SQLite's text appended.
        if (sqlite3_prepare_v2(c->db, "SELECT count(*) FROM ora_users", -1, &probe.stmt, nullptr) !=
            SQLITE_OK) {
            std::string m = sqlite3_errmsg(c->db);
            // A database without accounts admits nobody.
            *error = startsWith(m, "no such table") ? std::string(kLogonDenied)
                                                    : std::string(kNoSuchDatabase) + " (" + m + ")";
            return nullptr;
        }
    }
    if (!CheckAccount(c->db, user, password)) {
        *error = kLogonDenied;
        return nullptr;
    }
    // Stored in upper case; it is the default owner in readName and the user that translation
    // receives.
    c->session.user = upper(user);
    c->session.dateFormat = kDefaultDateFormat;
    // A database made elsewhere gets the library's tables and the log mode that lets one
    // connection write while another holds a statement open; a read-only file keeps its own.
    std::string ignored;
    sqlite3_exec(c->db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    CreateCatalogTables(c->db, &ignored);
    std::string setupError;
    if (!InstallSession(c->db, &c->session, &setupError) ||
        !InstallStatementGuard(c->db, &c->guard, &setupError)) {
        *error = oracleMessage(setupError);
        return nullptr;
    }
    return c;
}

void Connection::ClearResult()
{
    if (stmt) {
        sqlite3_finalize(stmt);
        stmt = nullptr;
    }
    // Resets every row-position flag so the accessors report no row until the next Execute or
    // Fetch.
    firstRowPending = rowReady = returnedRow = ended = false;
    returned.clear();
    returnedNames.clear();
    returnedDecls.clear();
}

bool Connection::Fail(const std::string& message)
{
    lastError = message;
    return false;
}

bool Connection::FailSqlite()
{
    lastError = oracleMessage(sqlite3_errmsg(db));
    ClearResult();
    return false;
}

// Case-insensitive match over tables and views of the main database only; a failed prepare also
// answers false.
bool Connection::ObjectExists(const std::string& sqliteName)
{
    Statement s;
    if (sqlite3_prepare_v2(db,
                           "SELECT 1 FROM main.sqlite_schema WHERE type IN ('table', 'view') "
                           "AND name = ?1 COLLATE NOCASE",
                           -1, &s.stmt, nullptr) != SQLITE_OK)
        return false;
    sqlite3_bind_text(s.stmt, 1, sqliteName.c_str(), -1, SQLITE_TRANSIENT);
    return sqlite3_step(s.stmt) == SQLITE_ROW;
}

// Sets *handled false for any statement it does not run itself, so Execute goes on to translate
// it; a false return is a failure that was handled here.
bool Connection::RunSpecial(const std::vector<Token>& t, bool* handled)
{
    *handled = true;
    // ALTER SESSION SET NLS_DATE_FORMAT = '...'
    if (t.size() >= 2 && t[0].Is("ALTER") && t[1].Is("SESSION")) {
        if (t.size() == 6 && t[2].Is("SET") && t[3].Is("NLS_DATE_FORMAT") && t[4].IsSymbol("=") &&
            t[5].kind == Token::String) {
            std::string format;
            const std::string& q = t[5].text;
            // The token text keeps its quotes; this drops them and turns each doubled quote into
            // one. Example: 'DD''MON' yields DD'MON.
            for (size_t i = 1; i + 1 < q.size(); ++i) {
                format += q[i];
                if (q[i] == '\'' && q[i + 1] == '\'')
                    ++i;
            }
            std::string error;
            if (!IsValidDateFormat(format, &error))
                return Fail(error);
            session.dateFormat = format;
            return true;
        }
        return Fail("ORA-02248: invalid option for ALTER SESSION");
    }
    // COMMIT / ROLLBACK [WORK]: statements commit as they run unless a transaction was begun.
    if ((t[0].Is("COMMIT") || t[0].Is("ROLLBACK")) &&
        (t.size() == 1 || (t.size() == 2 && t[1].Is("WORK")))) {
        // With autocommit on, no transaction is open and COMMIT or ROLLBACK succeed without
        // reaching SQLite.
        if (!sqlite3_get_autocommit(db) &&
            sqlite3_exec(db, t[0].Is("COMMIT") ? "COMMIT" : "ROLLBACK", nullptr, nullptr,
                         nullptr) != SQLITE_OK)
            return FailSqlite();
        return true;
    }
    // CREATE INDEX ... INDEXTYPE IS MDSYS.SPATIAL_INDEX
    if (t.size() > 3 && t[0].Is("CREATE") && t[1].Is("INDEX")) {
        for (const Token& k : t)
            if (k.Is("INDEXTYPE"))
                return CreateSpatialIndex(t);
    }
    // DROP INDEX of a spatial index
    if (t.size() >= 3 && t[0].Is("DROP") && t[1].Is("INDEX")) {
        std::string owner, name;
        // Only a DROP INDEX whose name uses every remaining token is tried here; an index that is
        // not in ora_spatial_indexes leaves dropped false and goes on as an ordinary statement.
        size_t end = readName(t, 2, session.user, &owner, &name);
        bool dropped = false;
        if (end == t.size() && !DropSpatialIndex(owner, name, &dropped))
            return false;
        if (dropped)
            return true;
    }
    *handled = false;
    return true;
}

bool Connection::CreateSpatialIndex(const std::vector<Token>& t)
{
    // CREATE INDEX [owner.]name ON [owner.]table ( column ) INDEXTYPE IS [MDSYS.]SPATIAL_INDEX[_V2]
    //   [PARAMETERS ('...')]
    std::string indexOwner, indexName, tableOwner, tableName;
    size_t i = readName(t, 2, session.user, &indexOwner, &indexName);
    bool ok = i && i < t.size() && t[i].Is("ON");
    if (ok)
        i = readName(t, i + 1, session.user, &tableOwner, &tableName);
    // Six tokens must follow the table name: "(", the column, ")", INDEXTYPE, IS and at least the
    // indextype name.
    ok = ok && i && i + 6 <= t.size() && t[i].IsSymbol("(") &&
         (t[i + 1].kind == Token::Word || t[i + 1].kind == Token::QuotedName) &&
         t[i + 2].IsSymbol(")") && t[i + 3].Is("INDEXTYPE") && t[i + 4].Is("IS");
    if (!ok)
        return Fail("ORA-02158: invalid CREATE INDEX option");
    const std::string column = NameOf(t[i + 1]);
    size_t k = i + 5;
    if (k + 2 < t.size() && t[k].Is("MDSYS") && t[k + 1].IsSymbol("."))
        k += 2;
    if (k >= t.size() || !(t[k].Is("SPATIAL_INDEX") || t[k].Is("SPATIAL_INDEX_V2")))
        return Fail("ORA-29833: indextype does not exist");
    ++k;
    if (k < t.size()) {
        // PARAMETERS must be the last four tokens, PARAMETERS ( 'text' ); the string is checked
        // for form only and not read.
        if (!(t[k].Is("PARAMETERS") && k + 4 == t.size() && t[k + 1].IsSymbol("(") &&
              t[k + 2].kind == Token::String && t[k + 3].IsSymbol(")")))
            return Fail("ORA-02158: invalid CREATE INDEX option");
    }
    // The checks run in this order: the table exists, the column exists and is declared
    // SDO_GEOMETRY, geometry metadata for the column exists, and the index name is not taken by a
    // table or view.
    const std::string table = ObjectName(tableOwner, tableName);
    if (!ObjectExists(table))
        return Fail("ORA-00942: table or view does not exist");
    {
        Statement s;
        sqlite3_prepare_v2(db,
                           "SELECT type FROM pragma_table_info(?1) WHERE upper(name) = upper(?2)",
                           -1, &s.stmt, nullptr);
        sqlite3_bind_text(s.stmt, 1, table.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s.stmt, 2, column.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(s.stmt) != SQLITE_ROW)
            return Fail("ORA-00904: invalid identifier (" + column + ")");
        const char* decl = reinterpret_cast<const char*>(sqlite3_column_text(s.stmt, 0));
        // Only declarations that DescribeColumnType reports as ORA_OBJECT pass.
        if (DescribeColumnType(decl, 0).code != ORA_OBJECT)
            return Fail("ORA-29855: error occurred in the execution of ODCIINDEXCREATE routine "
                        "(the column is not of type SDO_GEOMETRY)");
    }
    {
        Statement s;
        sqlite3_prepare_v2(db,
                           "SELECT 1 FROM ora_sdo_geom_metadata WHERE owner = upper(?1) "
                           "AND table_name = upper(?2) AND column_name = upper(?3)",
                           -1, &s.stmt, nullptr);
        sqlite3_bind_text(s.stmt, 1, tableOwner.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s.stmt, 2, tableName.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s.stmt, 3, column.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(s.stmt) != SQLITE_ROW)
            return Fail("ORA-13203: failed to read USER_SDO_GEOM_METADATA view");
    }
    if (ObjectExists(ObjectName(indexOwner, indexName)))
        return Fail("ORA-00955: name is already used by an existing object");
    Statement s;
    sqlite3_prepare_v2(
        db,
        "INSERT INTO ora_spatial_indexes(owner, index_name, table_owner, table_name, column_name) "
        "VALUES (upper(?1), upper(?2), upper(?3), upper(?4), upper(?5))",
        -1, &s.stmt, nullptr);
    const std::string* values[] = {&indexOwner, &indexName, &tableOwner, &tableName, &column};
    for (int v = 0; v < 5; ++v)
        sqlite3_bind_text(s.stmt, v + 1, values[v]->c_str(), -1, SQLITE_TRANSIENT);
    // A UNIQUE constraint failure on this insert is reported as an index name already in use.
    if (sqlite3_step(s.stmt) != SQLITE_DONE) {
        std::string m = sqlite3_errmsg(db);
        return Fail(startsWith(m, "UNIQUE")
                        ? std::string("ORA-00955: name is already used by an existing object")
                        : oracleMessage(m));
    }
    return true;
}

bool Connection::DropSpatialIndex(const std::string& owner, const std::string& name, bool* dropped)
{
    Statement s;
    // owner and name are matched upper-cased; sqlite3_changes tells the caller whether a row was
    // actually deleted.
    sqlite3_prepare_v2(
        db, "DELETE FROM ora_spatial_indexes WHERE owner = upper(?1) AND index_name = upper(?2)",
        -1, &s.stmt, nullptr);
    sqlite3_bind_text(s.stmt, 1, owner.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s.stmt, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(s.stmt) != SQLITE_DONE)
        return FailSqlite();
    *dropped = sqlite3_changes(db) > 0;
    return true;
}

void Connection::ForgetSpatialIndexes(const std::string& owner, const std::string& table)
{
    Statement s;
    // Removes the spatial index entries of a dropped table; the result of the step is not
    // examined.
    sqlite3_prepare_v2(
        db,
        "DELETE FROM ora_spatial_indexes WHERE table_owner = upper(?1) AND table_name = upper(?2)",
        -1, &s.stmt, nullptr);
    sqlite3_bind_text(s.stmt, 1, owner.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s.stmt, 2, table.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(s.stmt);
}

bool Connection::Execute(const char* statement)
{
    ClearResult();
    lastError.clear();
    std::map<std::string, Bind> pending;
    // Binds set before this call are taken over here, so they serve this statement and are gone
    // whatever the outcome.
    pending.swap(binds);  // binds serve the next statement only

    if (!statement)
        return Fail("ORA-00900: invalid SQL statement");
    std::vector<Token> tokens;
    std::string error;
    if (!Tokenize(statement, &tokens, &error))
        return Fail(error);
    // Trailing semicolons are dropped before the empty check, so ";" alone is reported as an
    // invalid statement.
    while (!tokens.empty() && tokens.back().IsSymbol(";"))
        tokens.pop_back();
    if (tokens.empty())
        return Fail("ORA-00900: invalid SQL statement");

    bool handled = false;
    if (!RunSpecial(tokens, &handled))
        return false;
    if (handled)
        return true;

    TranslateContext context;
    context.user = session.user;
    context.objectExists = [this](const std::string& name) { return ObjectExists(name); };
    context.dimElementsFunction = kDimElementsFunction;
    Translation translation;
    if (!Translate(tokens, context, &translation, &error))
        return Fail(error);

    Guarded guarded(guard);
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, translation.sql.c_str(), -1, &stmt, &tail) != SQLITE_OK)
        return FailSqlite();
    if (!stmt)
        return Fail("ORA-00900: invalid SQL statement");
    // After trailing whitespace and semicolons, any remaining text is a second statement and the
    // prepared one is discarded.
    while (tail && *tail && (std::isspace(static_cast<unsigned char>(*tail)) || *tail == ';'))
        ++tail;
    if (tail && *tail) {
        ClearResult();
        return Fail("ORA-00933: SQL command not properly ended (one statement per call)");
    }

    const int params = sqlite3_bind_parameter_count(stmt);
    for (int p = 1; p <= params; ++p) {
        const char* name = sqlite3_bind_parameter_name(stmt, p);
        // Only :name parameters are accepted; SQLite's other forms (?, ?NNN, @name, $name) fail
        // with ORA-01036.
        if (!name || name[0] != ':') {
            ClearResult();
            return Fail("ORA-01036: illegal variable name/number");
        }
        // SetTextBind stores keys lower-cased with a leading colon, so :ID in the statement finds
        // a bind set as "id".
        auto found = pending.find(lower(name));
        if (found == pending.end()) {
            std::string message = std::string("ORA-01008: not all variables bound (") + name + ")";
            ClearResult();  // the name belongs to the statement
            return Fail(message);
        }
        const Bind& b = found->second;
        if (b.isNull)
            sqlite3_bind_null(stmt, p);
        else if (b.isBlob)
            sqlite3_bind_blob64(stmt, p, b.data.data(), b.data.size(), SQLITE_TRANSIENT);
        else
            sqlite3_bind_text64(stmt, p, b.data.data(), b.data.size(), SQLITE_TRANSIENT,
                                SQLITE_UTF8);
    }

    // Statements with result columns and no RETURNING stay open as a cursor; everything else is
    // stepped to completion here.
    if (sqlite3_column_count(stmt) > 0 && !translation.returning) {
        // A query: its first row is read now, so that errors show at Execute.
        int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW)
            firstRowPending = true;
        else if (rc == SQLITE_DONE)
            ended = true;
        else
            return FailSqlite();
        return true;
    }

    int rc = sqlite3_step(stmt);
    // Only the first RETURNING row is kept, with its names and declared types; the loop steps any
    // further rows until the statement ends.
    if (translation.returning && rc == SQLITE_ROW) {
        const int cols = sqlite3_column_count(stmt);
        for (int c = 0; c < cols; ++c) {
            Value v;
            v.type = sqlite3_column_type(stmt, c);
            if (v.type == SQLITE_INTEGER)
                v.integer = sqlite3_column_int64(stmt, c);
            else if (v.type == SQLITE_FLOAT)
                v.real = sqlite3_column_double(stmt, c);
            else if (v.type != SQLITE_NULL)
                v.text.assign(static_cast<const char*>(sqlite3_column_blob(stmt, c)),
                              static_cast<size_t>(sqlite3_column_bytes(stmt, c)));
            returned.push_back(std::move(v));
            const char* n = sqlite3_column_name(stmt, c);
            const char* d = sqlite3_column_decltype(stmt, c);
            returnedNames.push_back(n ? n : "");
            returnedDecls.push_back(d ? d : "");
        }
        while (rc == SQLITE_ROW)
            rc = sqlite3_step(stmt);
    }
    if (rc != SQLITE_DONE)
        return FailSqlite();
    sqlite3_finalize(stmt);
    stmt = nullptr;
    // Makes the captured row current for the accessors, which fall back to these vectors when no
    // statement is open.
    returnedRow = !returned.empty();

    guard.guarding = false;  // the library's own upkeep follows
    // Spatial index entries of a table are removed only after DROP TABLE succeeded.
    if (tokens.size() >= 3 && tokens[0].Is("DROP") && tokens[1].Is("TABLE")) {
        std::string owner, name;
        if (readName(tokens, 2, session.user, &owner, &name))
            ForgetSpatialIndexes(owner, name);
    }
    return true;
}

bool Connection::Fetch()
{
    // The captured RETURNING row is no longer current after any Fetch call.
    returnedRow = false;
    if (!stmt) {
        lastError = "ORA-01002: fetch out of sequence";
        return false;
    }
    // The first row was already stepped in Execute, so the first Fetch only exposes it.
    if (firstRowPending) {
        firstRowPending = false;
        rowReady = true;
        return true;
    }
    rowReady = false;
    // Once the end or an error was reached, later calls report no row without stepping again.
    if (ended)
        return false;
    int rc;
    {
        Guarded guarded(guard);  // a step may prepare the statement again
        rc = sqlite3_step(stmt);
    }
    if (rc == SQLITE_ROW) {
        rowReady = true;
        return true;
    }
    ended = true;
    if (rc != SQLITE_DONE) {
        lastError = oracleMessage(sqlite3_errmsg(db));
        return false;
    }
    return false;
}

int Connection::GetColumns() const
{
    if (stmt)
        return sqlite3_column_count(stmt);
    // With no open statement, columns exist only while the captured RETURNING row is current.
    return returnedRow ? static_cast<int>(returned.size()) : 0;
}

std::string Connection::ColumnDecl(int column) const
{
    if (stmt) {
        const char* d = sqlite3_column_decltype(stmt, column);
        return d ? d : "";
    }
    // Indexes outside the captured columns give an empty declaration.
    return static_cast<size_t>(column) < returnedDecls.size()
               ? returnedDecls[static_cast<size_t>(column)]
               : "";
}

Connection::Value Connection::CurrentValue(int column) const
{
    Value v;
    // The captured row takes precedence over any statement; a column out of range yields a default
    // Value.
    if (returnedRow) {
        if (static_cast<size_t>(column) < returned.size())
            v = returned[static_cast<size_t>(column)];
        return v;
    }
    v.type = sqlite3_column_type(stmt, column);
    if (v.type == SQLITE_INTEGER)
        v.integer = sqlite3_column_int64(stmt, column);
    else if (v.type == SQLITE_FLOAT)
        v.real = sqlite3_column_double(stmt, column);
    else if (v.type != SQLITE_NULL)
        v.text.assign(static_cast<const char*>(sqlite3_column_blob(stmt, column)),
                      static_cast<size_t>(sqlite3_column_bytes(stmt, column)));
    return v;
}

bool Connection::GetData(int column, char* buffer, int bufferSize)
{
    // Clears the buffer first so that every failure leaves an empty string.
    copyCut(buffer, bufferSize, "");
    if (!OnRow() || column < 0 || column >= GetColumns()) {
        lastError =
            OnRow() ? "ORA-01007: variable not in select list" : "ORA-01002: fetch out of sequence";
        return false;
    }
    Value v = CurrentValue(column);
    std::string text;
    switch (v.type) {
    case SQLITE_INTEGER:
        text = std::to_string(v.integer);
        break;
    case SQLITE_FLOAT:
        text = FormatNumber(v.real);
        break;
    case SQLITE_TEXT: {
        DateTime d;
        // Text is shown as a date only when the column is declared DATE and the value parses as
        // ISO text; otherwise the stored text is returned.
        if (DescribeColumnType(ColumnDecl(column).c_str(), SQLITE_TEXT).code == ORA_DATE &&
            FromIsoText(v.text, &d))
            text = FormatDate(d, session.dateFormat);
        else
            text = v.text;
        break;
    }
    default:
        break;  // NULL, and objects (geometries) that have no text form
    }
    copyCut(buffer, bufferSize, text);
    return true;
}

bool Connection::GetField(int column, char* name, int* type, int* size, int* precision, int* scale)
{
    if (column < 0 || column >= GetColumns()) {
        lastError = "ORA-24334: no descriptor for this position";
        return false;
    }
    // With no statement, the column index is within returnedNames because GetColumns then counts
    // returned, which is filled together with returnedNames.
    const char* n = stmt ? sqlite3_column_name(stmt, column)
                         : returnedNames[static_cast<size_t>(column)].c_str();
    // A value type is sampled only while a row is current; before the first row or after the end
    // it is 0.
    int sample = stmt && (firstRowPending || rowReady) ? sqlite3_column_type(stmt, column) : 0;
    ColumnType t = DescribeColumnType(ColumnDecl(column).c_str(), sample);
    // Column names are reported upper-cased and cut to ORACLE_NAME_BUFFER bytes.
    copyCut(name, ORACLE_NAME_BUFFER, upper(n ? n : ""));
    if (type)
        *type = t.code;
    if (size)
        *size = t.size;
    if (precision)
        *precision = t.precision;
    if (scale)
        *scale = t.scale;
    return true;
}

bool Connection::GetSpatialObject(SdoGeometryRecord** record)
{
    if (!record)
        return false;
    *record = nullptr;
    if (!OnRow())
        return false;
    const int cols = GetColumns();
    int column = -1;
    // A column declared SDO_GEOMETRY is preferred; the first such column wins.
    for (int c = 0; c < cols && column < 0; ++c)
        if (DescribeColumnType(ColumnDecl(c).c_str(), 0).code == ORA_OBJECT)
            column = c;
    // Failing that, the first BLOB value that IsStoredGeometry accepts is taken.
    for (int c = 0; c < cols && column < 0; ++c) {
        Value v = CurrentValue(c);
        if (v.type == SQLITE_BLOB && IsStoredGeometry(v.text.data(), v.text.size()))
            column = c;
    }
    if (column < 0)
        return false;
    Value v = CurrentValue(column);
    SdoGeometry g;
    if (v.type != SQLITE_BLOB || !DecodeGeometry(v.text.data(), v.text.size(), &g))
        return false;
    *record = NewSdoRecord(g);
    return *record != nullptr;
}

bool Connection::SetGeometryBind(const double* xy, const int* partCounts, int partCount, int type,
                                 int srid)
{
    SdoGeometry g;
    std::string error;
    if (!GeometryFromParts(xy, partCounts, partCount, type, srid, &g, &error))
        return Fail(error);
    Bind b;
    b.isNull = false;
    b.isBlob = true;
    b.data = EncodeGeometry(g);
    // Stored under the fixed key :sdo_geom, so the statement must name that parameter to use the
    // geometry.
    binds[":sdo_geom"] = std::move(b);
    return true;
}

bool Connection::SetTextBind(const char* name, const char* value)
{
    if (!name || !*name)
        return Fail("ORA-01036: illegal variable name/number");
    // Example: "Id" and ":ID" both become ":id"; a name that is only ":" becomes too short and is
    // rejected.
    std::string key = lower(name[0] == ':' ? name : std::string(":") + name);
    if (key.size() < 2)
        return Fail("ORA-01036: illegal variable name/number");
    for (size_t i = 1; i < key.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(key[i]);
        if (!(std::isalnum(c) || c == '_' || c == '$' || c == '#'))
            return Fail("ORA-01036: illegal variable name/number");
    }
    Bind b;
    // A null or empty value is bound as NULL, following Oracle's treatment of ''.
    b.isNull = value == nullptr || *value == 0;  // '' is NULL
    if (!b.isNull)
        b.data = value;
    binds[key] = std::move(b);
    return true;
}

// ---- handles ----

namespace {

std::mutex& registryMutex()
{
    static std::mutex m;
    return m;
}

std::unordered_map<intptr_t, std::shared_ptr<Connection>>& registry()
{
    static std::unordered_map<intptr_t, std::shared_ptr<Connection>> r;
    return r;
}

}  // namespace

intptr_t RegisterConnection(std::unique_ptr<Connection> connection)
{
    std::shared_ptr<Connection> shared(std::move(connection));
    // The object's address serves as the handle, so it stays unique while the object lives in the
    // registry.
    intptr_t handle = reinterpret_cast<intptr_t>(shared.get());
    std::lock_guard<std::mutex> lock(registryMutex());
    registry()[handle] = std::move(shared);
    return handle;
}

std::shared_ptr<Connection> FindConnection(intptr_t handle)
{
    std::lock_guard<std::mutex> lock(registryMutex());
    auto found = registry().find(handle);
    // Returns a shared copy, so a caller's Connection stays alive even if it is unregistered
    // meanwhile.
    return found == registry().end() ? nullptr : found->second;
}

bool UnregisterConnection(intptr_t handle)
{
    std::shared_ptr<Connection> gone;
    {
        std::lock_guard<std::mutex> lock(registryMutex());
        auto found = registry().find(handle);
        if (found == registry().end())
            return false;
        gone = std::move(found->second);
        registry().erase(found);
    }
    // Declared after `gone`, so the mutex is released before the last reference may destroy the
    // Connection on return.
    std::lock_guard<std::mutex> wait(gone->mutex);  // let a running call end first
    return true;
}

}  // namespace oracle
