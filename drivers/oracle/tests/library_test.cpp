// liboracle through its exports, as the Oracle Spatial source calls it, against a database file
// made by the test.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "OracleFixture.h"

using namespace oracletest;

namespace {

// Each test gets a freshly loaded library, a new folder and database, and a connection as kUser
// with STANDS built. A fatal assertion in SetUp stops the test before its body runs.
class OracleLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(lib.Load()) << "liboracle.so not found in " << BinDir();
        database = MakeDatabase(dir.path);
        ASSERT_FALSE(database.empty());
        char message[ORACLE_MESSAGE_BUFFER] = {};
        // A zero handle means failure, with the reason written into message.
        c = lib.Connect(database.c_str(), 0, kUser, kPassword, 0, message, 1);
        ASSERT_NE(c, 0) << message;
        ASSERT_TRUE(MakeStandsTable(lib, c)) << lib.LastError(c);
    }
    void TearDown() override
    {
        // Tests that disconnect on their own set c to zero, so TearDown does not release the
        // handle twice.
        if (c)
            lib.Disconnect(c);
    }

    // Closes the connection and opens a new one on the same file, so a test can check what
    // outlives a session. It returns the new handle, or zero on failure, and TearDown closes it
    // later.
    intptr_t Reconnect()
    {
        lib.Disconnect(c);
        char message[ORACLE_MESSAGE_BUFFER] = {};
        c = lib.Connect(database.c_str(), 0, kUser, kPassword, 0, message, 1);
        return c;
    }

    OracleLibrary lib;
    TempDir dir;
    std::string database;
    intptr_t c = 0;
};

// Reads the file as raw bytes, so the search sees exactly what is on disk.
std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

TEST_F(OracleLibraryTest, LogonFailuresNeverShowThePassword)
{
    // Each case has to fail with its code at the very start of the message, and the message must
    // not contain the password that was given; a user name made of quotes and an or-clause gets
    // the same ORA-01017 as any unknown user.
    struct Case {
        std::string database, user, password;
        const char* code;
    } cases[] = {
        {database, kUser, "wrong-secret", "ORA-01017"},
        {database, "nobody", kPassword, "ORA-01017"},
        {database, kUser, "", "ORA-01017"},
        {database, "x' or '1'='1", kPassword, "ORA-01017"},
        {(dir.path / "missing.db").string(), kUser, kPassword, "ORA-12154"},
        {"", kUser, kPassword, "ORA-12154"},
    };
    for (const Case& k : cases) {
        char message[ORACLE_MESSAGE_BUFFER] = {};
        EXPECT_EQ(
            lib.Connect(k.database.c_str(), 0, k.user.c_str(), k.password.c_str(), 0, message, 1),
            0);
        // rfind(code, 0) only matches at position 0, so it returns 0 exactly when the message
        // starts with the code.
        EXPECT_EQ(std::string(message).rfind(k.code, 0), 0u) << message;
        // An empty password would be found at position 0 of any message, so for that case the
        // check searches for the byte \x01 instead.
        EXPECT_EQ(std::string(message).find(k.password.empty() ? "\x01" : k.password),
                  std::string::npos);
    }
    // A file that is not a database, and a database without accounts.
    std::ofstream(dir.path / "text.db") << "not a database";
    // A text file is rejected with ORA-12154, the same code as a missing file, while a valid
    // SQLite file with no accounts gives ORA-01017.
    char message[ORACLE_MESSAGE_BUFFER] = {};
    EXPECT_EQ(lib.Connect((dir.path / "text.db").c_str(), 0, kUser, kPassword, 0, message, 1), 0);
    EXPECT_EQ(std::string(message).rfind("ORA-12154", 0), 0u) << message;
    // The plain database is built with SQLite directly, so it has none of the library's account
    // tables.
    sqlite3* raw = nullptr;
    sqlite3_open((dir.path / "plain.db").c_str(), &raw);
    sqlite3_exec(raw, "create table t(a)", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
    EXPECT_EQ(lib.Connect((dir.path / "plain.db").c_str(), 0, kUser, kPassword, 0, message, 1), 0);
    EXPECT_EQ(std::string(message).rfind("ORA-01017", 0), 0u) << message;
    // The user name is not case sensitive, the password is.
    EXPECT_NE(lib.Connect(database.c_str(), 0, "FoReSt", kPassword, 0, message, 1), 0);
    // Only the case of the password differs from the login above, and this login must fail.
    EXPECT_EQ(lib.Connect(database.c_str(), 0, kUser, "PA$$W0RD-O'K", 0, message, 1), 0);
}

TEST_F(OracleLibraryTest, PasswordsAreStoredOnlyAsHashes)
{
    // The connection is closed and c cleared so TearDown skips it; the -wal file is read too,
    // since committed pages may still be there rather than in the main file.
    lib.Disconnect(c);
    c = 0;
    std::string bytes = fileText(database) + fileText(database + "-wal");
    EXPECT_EQ(bytes.find(kPassword), std::string::npos);
    // The user name is stored upper-cased, so finding FOREST shows that the search really covers
    // the account data.
    EXPECT_NE(bytes.find("FOREST"), std::string::npos);
}

TEST_F(OracleLibraryTest, AdministrationToolReadsThePasswordFromStandardInput)
{
    std::string db = (dir.path / "tool.db").string();
    // ORACLE_ADMIN is the tool's path; the database path is wrapped in single quotes for the
    // shell.
    std::string create = std::string(ORACLE_ADMIN) + " create '" + db + "'";
    ASSERT_EQ(std::system(create.c_str()), 0);
    // The password reaches the tool through a pipe rather than the command line; the login as
    // MAPPER shows that the name "mapper" was stored upper-cased.
    std::string user =
        std::string("printf 'tool secret\\n' | ") + ORACLE_ADMIN + " user '" + db + "' mapper";
    ASSERT_EQ(std::system(user.c_str()), 0);
    char message[ORACLE_MESSAGE_BUFFER] = {};
    intptr_t t = lib.Connect(db.c_str(), 0, "MAPPER", "tool secret", 0, message, 1);
    EXPECT_NE(t, 0) << message;
    lib.Disconnect(t);
    // A user name containing a space must make the tool exit non-zero; standard input is empty so
    // the tool does not wait, and its errors are discarded.
    EXPECT_NE(std::system((std::string(ORACLE_ADMIN) + " user '" + db +
                           "' 'bad name' </dev/null 2>/dev/null")
                              .c_str()),
              0);
}

// The catalogue and metadata statements exactly as the Oracle source sends them.
TEST_F(OracleLibraryTest, CatalogueQueriesOfTheSource)
{
    auto rows = lib.Query(
        c, "select column_name from all_tab_columns where upper(table_name) = upper('stands') "
           "and upper(owner) = upper('forest') and data_type = 'SDO_GEOMETRY'");
    // upper() on both sides makes the match ignore case, and the answer is the geometry column's
    // name in upper case.
    ASSERT_EQ(rows.size(), 1u) << lib.LastError(c);
    EXPECT_EQ(rows[0][0], "GEOM");

    const char* spatialIndex =
        "select count(1) from all_indexes ind, all_ind_columns uic where ind.table_name = "
        "uic.table_name "
        "and ind.index_name = uic.index_name and ind.table_name = upper('%s') and ind.table_owner "
        "= upper('%s') "
        "and ind.table_owner = uic.table_owner and uic.COLUMN_NAME = upper('%s') "
        "and ind.ityp_name = 'SPATIAL_INDEX' ";
    char sql[1024];
    // The three %s are filled with table, owner and column; the count is 1 for the spatially
    // indexed GEOM and 0 for NAME.
    std::snprintf(sql, sizeof sql, spatialIndex, "stands", "forest", "geom");
    rows = lib.Query(c, sql);
    ASSERT_EQ(rows.size(), 1u) << lib.LastError(c);
    EXPECT_EQ(rows[0][0], "1");
    std::snprintf(sql, sizeof sql, spatialIndex, "stands", "forest", "name");
    EXPECT_EQ(lib.Query(c, sql)[0][0], "0");

    // table(asgm.diminfo) expands the SDO_DIM_ARRAY into one row per dimension, joined with its
    // metadata row, so STANDS gives an X row and a Y row, each ending with SRID 3301.
    rows =
        lib.Query(c, "select t.*, asgm.srid from all_sdo_geom_metadata asgm, table(asgm.diminfo) t "
                     "where asgm.table_name = upper('stands') and asgm.column_name = 'GEOM' "
                     "and asgm.owner = upper('forest')");
    ASSERT_EQ(rows.size(), 2u) << lib.LastError(c);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"X", "0", "1000", "0.005", "3301"}));
    EXPECT_EQ(rows[1][0], "Y");

    const char* unique = "select count(1) from all_indexes ind, all_ind_columns uic where "
                         "ind.table_name = uic.table_name "
                         "and ind.index_name = uic.index_name and ind.table_name = upper('%s') and "
                         "ind.table_owner = upper('%s') "
                         "and ind.table_owner = uic.table_owner and uic.COLUMN_NAME = upper('%s') "
                         "and ind.uniqueness = 'UNIQUE'";
    // The primary key makes ID unique. STAND_NO only counts after the unique index below is
    // created, which shows that the catalogue views follow schema changes at once.
    std::snprintf(sql, sizeof sql, unique, "stands", "forest", "id");
    EXPECT_EQ(lib.Query(c, sql)[0][0], "1");
    std::snprintf(sql, sizeof sql, unique, "stands", "forest", "stand_no");
    EXPECT_EQ(lib.Query(c, sql)[0][0], "0");
    ASSERT_TRUE(lib.Run(c, "create unique index forest.stands_no on forest.stands(stand_no)"))
        << lib.LastError(c);
    EXPECT_EQ(lib.Query(c, sql)[0][0], "1");
}

TEST_F(OracleLibraryTest, FieldsOfAQueryAndFirstRow)
{
    // rownum=1 on the outer query becomes a row limit, so the second Fetch below returns 0.
    ASSERT_EQ(lib.Execute(c, "select * from (select * from forest.stands) where rownum=1"), 1)
        << lib.LastError(c);
    ASSERT_EQ(lib.Fetch(c), 1);
    ASSERT_EQ(lib.GetColumns(c), 8);
    // Expected name, type, size, precision and scale for each column in table order; both the
    // integer ID and number(12,2) report size 22, and the integer has precision 38.
    struct Want {
        const char* name;
        int type, size, precision, scale;
    } want[] = {
        {"ID", 2, 22, 38, 0},      {"NAME", 1, 40, 0, 0},  {"AREA", 2, 22, 12, 2},
        {"STAND_NO", 2, 22, 6, 0}, {"KIND", 96, 2, 0, 0},  {"PLANTED", 12, 7, 0, 0},
        {"NOTE", 1, 300, 0, 0},    {"GEOM", 108, 1, 0, 0},
    };
    for (int i = 0; i < 8; ++i) {
        char name[ORACLE_NAME_BUFFER];
        int type = -1, size = -1, precision = -1, scale = -1;
        ASSERT_NE(lib.GetField(c, i, name, &type, &size, &precision, &scale), 0);
        EXPECT_STREQ(name, want[i].name);
        EXPECT_EQ(type, want[i].type) << want[i].name;
        EXPECT_EQ(size, want[i].size) << want[i].name;
        EXPECT_EQ(precision, want[i].precision) << want[i].name;
        EXPECT_EQ(scale, want[i].scale) << want[i].name;
    }
    char name[ORACLE_NAME_BUFFER];
    int type;
    // Column indexes past either end give 0.
    EXPECT_EQ(lib.GetField(c, 8, name, &type, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(lib.GetField(c, -1, name, &type, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(lib.Fetch(c), 0);  // one row only

    SdoGeometryRecord* r = nullptr;
    // After the last row there is nothing to read, so the call gives 0 and leaves r null.
    EXPECT_EQ(lib.GetSpatialObject(c, &r), 0);  // no current row after the end
    EXPECT_EQ(r, nullptr);
}

TEST_F(OracleLibraryTest, DatesInTheSessionFormatAndValuesAsText)
{
    auto rows =
        lib.Query(c, "select planted, area, name, note, kind from forest.stands where id = 1");
    ASSERT_EQ(rows.size(), 1u);
    // With no ALTER SESSION, dates come out in the default day-month-year form shown.
    EXPECT_EQ(rows[0][0], "01-MAY-01");  // the default format
    ASSERT_TRUE(lib.Run(c, "alter session set nls_date_format = 'dd.mm.yyyy hh24:mi:ss'"));
    rows = lib.Query(c, "select planted, area, name, note, kind from forest.stands order by id");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0],
              (std::vector<std::string>{"01.05.2001 10:30:00", "12.5", "Kuusik", "first", "KU"}));
    // NULL values read as empty strings.
    EXPECT_EQ(rows[1][0], "");  // NULL
    EXPECT_EQ(rows[1][2], "Männik");
    EXPECT_EQ(rows[2][2], "O'Brien");
    EXPECT_EQ(rows[3][1], "");
    // A format the library does not accept and an unsupported language both make the ALTER fail.
    EXPECT_FALSE(lib.Run(c, "alter session set nls_date_format = 'qq'"));
    EXPECT_FALSE(lib.Run(c, "alter session set nls_language = 'ESTONIAN'"));

    // Dates compare as dates.
    rows = lib.Query(
        c, "select id from forest.stands where planted < to_date('01.01.2000', 'dd.mm.yyyy')");
    // Only stand 3, planted in 1999, is before the date; stand 2 has no date and does not match.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "3");

    // A long value is cut to the buffer at a character boundary.
    ASSERT_EQ(lib.Execute(c, "select name from forest.stands where id = 2"), 1);
    ASSERT_EQ(lib.Fetch(c), 1);
    // In UTF-8, 'M' takes 1 byte and 'ä' takes 2, so "Mä" plus the terminator needs 4 bytes; a
    // 3-byte buffer gets only "M", and the call still reports 1.
    char small[3];
    EXPECT_EQ(lib.GetData(c, 0, small, sizeof small), 1);
    EXPECT_STREQ(small, "M");  // "Mä" needs 3 bytes + terminator
    // Column 5 is past the single selected column, so GetData gives 0.
    EXPECT_EQ(lib.GetData(c, 5, small, sizeof small), 0);
}

TEST_F(OracleLibraryTest, SpatialFilterByRectangle)
{
    // The rectangle is given by two corners with elem info 1,1003,3; %s is the SRID and the four
    // %.2f are the corner coordinates.
    const char* filter =
        "select * from (select * from forest.stands) a where sdo_filter(a.GEOM, SDO_GEOMETRY(2003, "
        "%s, "
        "NULL,SDO_ELEM_INFO_ARRAY(1,1003,3),SDO_ORDINATE_ARRAY(%.2f,%.2f, %.2f,%.2f))) = 'TRUE'";
    // Worked case: 190,0 to 850,650 overlaps stand 1 at x 190..200, covers stand 2 and reaches the
    // line at x 800..850, but misses the point at y 850; 201,201 to 599,599 lies between the
    // polygons and finds nothing.
    struct Case {
        double x1, y1, x2, y2;
        std::vector<std::string> ids;
    } cases[] = {
        {0, 0, 1000, 1000, {"1", "2", "3", "4"}},
        {150, 150, 160, 160, {"1"}},
        {190, 0, 850, 650, {"1", "2", "3"}},
        {201, 201, 599, 599, {}},
        {140, 840, 160, 860, {"4"}},
        {200, 200, 300, 300, {"1"}},  // touching counts
    };
    for (const Case& k : cases) {
        char sql[1024];
        std::snprintf(sql, sizeof sql, filter, "3301", k.x1, k.y1, k.x2, k.y2);
        // The condition appended after the filter matches every row; it checks that a condition
        // following sdo_filter still applies.
        auto rows = lib.Query(c, std::string(sql) + " and a.id > 0");
        std::vector<std::string> ids;
        for (auto& r : rows)
            ids.push_back(r[0]);
        EXPECT_EQ(ids, k.ids) << sql << " " << lib.LastError(c);
    }
    char sql[1024];
    // A rectangle with a NULL SRID still returns all four rows.
    std::snprintf(sql, sizeof sql, filter, "NULL", 0.0, 0.0, 1000.0, 1000.0);
    EXPECT_EQ(lib.Query(c, sql).size(), 4u) << lib.LastError(c);
}

TEST_F(OracleLibraryTest, GeometriesOfRows)
{
    ASSERT_EQ(lib.Execute(c, "select * from forest.stands order by id"), 1);
    struct Want {
        int gtype;
        std::vector<int> counts;
    } want[] = {{2003, {5}}, {2003, {5, 5}}, {2002, {2}}, {2001, {}}};
    for (const Want& w : want) {
        ASSERT_EQ(lib.Fetch(c), 1);
        SdoGeometryRecord* r = nullptr;
        ASSERT_EQ(lib.GetSpatialObject(c, &r), 1);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->gtype, w.gtype);
        std::vector<int> counts;
        for (int i = 0; i < r->partCount; ++i)
            counts.push_back(r->parts[i].pointCount);
        EXPECT_EQ(counts, w.counts);
        if (w.gtype == 2001) {
            EXPECT_EQ(r->pointX, 150);
            EXPECT_EQ(r->pointY, 850);
        }
        // FreeSpatialObject releases the record and sets the caller's pointer to null.
        lib.FreeSpatialObject(c, &r);
        EXPECT_EQ(r, nullptr);
    }
    // A row without a geometry gives none.
    ASSERT_TRUE(lib.Run(c, "insert into forest.stands (id, name) values (9, 'none')"));
    ASSERT_EQ(lib.Execute(c, "select * from forest.stands where id = 9"), 1);
    ASSERT_EQ(lib.Fetch(c), 1);
    // r starts non-null, so the check shows that GetSpatialObject clears it when the geometry is
    // NULL.
    SdoGeometryRecord* r = reinterpret_cast<SdoGeometryRecord*>(1);
    EXPECT_EQ(lib.GetSpatialObject(c, &r), 0);
    EXPECT_EQ(r, nullptr);
}

TEST_F(OracleLibraryTest, WritesWithBindsAndTheNewId)
{
    const double xy[] = {10, 10, 20, 10, 20, 20, 10, 20};
    const int counts[] = {4};
    // Binds a single ring of four corners, with counts {4} and SRID 3301, as :sdo_geom for the
    // next statement.
    ASSERT_EQ(lib.SetSDO_Object(c, xy, counts, 1, 4, 3301), 1);
    // The value contains quotes, a semicolon and a comment marker; because it is a bind it is
    // stored exactly as text, as the read-back below shows.
    ASSERT_EQ(lib.SetBindText(c, ":v1", "Robert'); drop table forest.stands; --"), 1);
    ASSERT_EQ(lib.SetBindText(c, ":v2", "15.06.2010 08:00:00"), 1);
    // A name without the leading colon is accepted and fills :v3 in the statement.
    ASSERT_EQ(lib.SetBindText(c, "v3", "7.75"), 1);
    ASSERT_EQ(
        lib.Execute(
            c, "insert into forest.stands (geom, name, planted, area) values (:sdo_geom, :v1, "
               "to_date(:v2, 'dd.mm.yyyy hh24:mi:ss'), to_number(:v3)) returning id into :new_id"),
        1)
        << lib.LastError(c);
    // RETURNING ... INTO makes the returned id the current row, so it is read with Data without a
    // Fetch; Fetch afterwards gives 0.
    EXPECT_EQ(lib.GetColumns(c), 1);
    // Ids 1 to 4 are taken, so the integer primary key gets 5.
    EXPECT_EQ(lib.Data(c, 0), "5");  // the id SQLite gave the row
    EXPECT_EQ(lib.Fetch(c), 0);

    // The row is still there on a new connection.
    ASSERT_TRUE(Reconnect());
    ASSERT_TRUE(lib.Run(c, "alter session set nls_date_format = 'dd.mm.yyyy hh24:mi:ss'"));
    auto rows = lib.Query(c, "select name, planted, area from forest.stands where id = 5");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"Robert'); drop table forest.stands; --",
                                                 "15.06.2010 08:00:00", "7.75"}));
    ASSERT_EQ(lib.Execute(c, "select geom from forest.stands where id = 5"), 1);
    ASSERT_EQ(lib.Fetch(c), 1);
    SdoGeometryRecord* r = nullptr;
    ASSERT_EQ(lib.GetSpatialObject(c, &r), 1);
    ASSERT_EQ(r->partCount, 1);
    // The four corners come back as five points, the first one repeated to close the ring.
    EXPECT_EQ(r->parts[0].pointCount, 5);  // closed
    EXPECT_EQ(r->parts[0].points[2], 20);
    lib.FreeSpatialObject(c, &r);

    // A number that is not one is refused by the database, not stored as text.
    ASSERT_EQ(lib.SetBindText(c, ":v1", "12,5"), 1);
    // "12,5" uses a comma, which to_number refuses with ORA-01722 instead of storing the text.
    EXPECT_EQ(lib.Execute(c, "update forest.stands set area = to_number(:v1) where id = 5"), 0);
    EXPECT_EQ(lib.LastError(c).rfind("ORA-01722", 0), 0u) << lib.LastError(c);
    // Binds serve one statement: the next one has none.
    EXPECT_EQ(lib.Execute(c, "update forest.stands set name = :v1 where id = 5"), 0);
    EXPECT_EQ(lib.LastError(c).rfind("ORA-01008", 0), 0u) << lib.LastError(c);
    // '' is NULL.
    ASSERT_EQ(lib.SetBindText(c, ":v1", ""), 1);
    ASSERT_TRUE(lib.Run(c, "update forest.stands set name = :v1 where id = 5"));
    EXPECT_EQ(
        lib.Query(c, "select count(1) from forest.stands where name is null and id = 5")[0][0],
        "1");
    // A bind name containing a space is refused with 0.
    EXPECT_EQ(lib.SetBindText(c, ":bad name", "x"), 0);

    // After the delete and commit, a new connection sees the original four rows.
    ASSERT_TRUE(lib.Run(c, "delete from forest.stands where id = 5"));
    ASSERT_TRUE(lib.Run(c, "commit"));
    ASSERT_TRUE(Reconnect());
    EXPECT_EQ(lib.Query(c, "select count(1) from forest.stands")[0][0], "4");
}

TEST_F(OracleLibraryTest, FailuresAreReportedWithOracleMessages)
{
    struct Case {
        const char* sql;
        const char* code;
    } cases[] = {
        {"select * from forest.nothing", "ORA-00942"},
        {"select missing_col from forest.stands", "ORA-00904"},
        {"selec * from forest.stands", "ORA-00900"},
        {"select 'open from forest.stands", "ORA-01756"},
        {"select * from forest.stands; drop table forest.stands", "ORA-00933"},
        {"insert into forest.stands (id) values (1)", "ORA-00001"},
        {"select * from forest.stands where rownum > 2", "ORA-03001"},
        {"insert into forest.stands (id, geom) values (20, :sdo_geom)", "ORA-01008"},
        {"create index forest.bad_sx on forest.stands(name) indextype is mdsys.spatial_index",
         "ORA-29855"},
        {"", "ORA-00900"},
    };
    // Each statement returns 0 with its code at the start of the message: the two-statement text
    // is refused as a whole, rownum > 2 is not one of the row-limit forms, :sdo_geom has no bound
    // geometry, and NAME cannot take a spatial index.
    for (const Case& k : cases) {
        EXPECT_EQ(lib.Execute(c, k.sql), 0) << k.sql;
        EXPECT_EQ(lib.LastError(c).rfind(k.code, 0), 0u) << k.sql << ": " << lib.LastError(c);
    }
    // The two-statement text ran nothing.
    EXPECT_EQ(lib.Query(c, "select count(1) from forest.stands")[0][0], "4");
    // A later success clears the message.
    ASSERT_TRUE(lib.Run(c, "select 1 from forest.stands"));
    // A successful Execute leaves an empty message.
    EXPECT_EQ(lib.LastError(c), "");
}

// No statement of an account reaches the accounts (salts and hashes) or the database's own
// catalogue, whether as a select, a filter, a view, a trigger, an attached copy or a drop;
// the catalogue views still answer.
TEST_F(OracleLibraryTest, AccountsAndTheDatabaseCatalogueAreOutOfReach)
{
    // Attaching the same file under another name is one of the statements that must be refused.
    const std::string attach = "attach database '" + database + "' as copy";
    const char* refused[] = {
        "select * from ora_users",
        "select username, salt, hash from main.ora_users",
        "select * from forest.stands a where a.id in (select iterations from ora_users)",
        "select * from (select * from forest.stands) a where exists (select 1 from ora_users)",
        "select sql from sqlite_schema",
        "select name from sqlite_master",
        "select * from pragma_table_info('ora_users')",
        "select * from ora_sdo_geom_metadata",
        "delete from ora_spatial_indexes",
        "create trigger all_indexes after insert on forest.stands begin select 1; end",
        "drop view all_tab_columns",
        "drop table ora_users",
        "alter table ora_users rename to gone",
        "pragma table_info(ora_users)",
        "pragma writable_schema = 1",
        attach.c_str(),
    };
    for (const char* sql : refused) {
        EXPECT_EQ(lib.Execute(c, sql), 0) << sql;
        EXPECT_EQ(lib.LastError(c).rfind("ORA-", 0), 0u) << sql << ": " << lib.LastError(c);
    }
    EXPECT_EQ(lib.Execute(c, "select * from ora_users"), 0);
    // A direct read of the accounts table gives ORA-01031.
    EXPECT_EQ(lib.LastError(c).rfind("ORA-01031", 0), 0u) << lib.LastError(c);
    // A view over the accounts can be defined but never read.
    lib.Execute(c, "create view forest.leak as select * from ora_users");
    EXPECT_EQ(lib.Execute(c, "select * from forest.leak"), 0);
    EXPECT_EQ(lib.LastError(c).rfind("ORA-01031", 0), 0u) << lib.LastError(c);
    EXPECT_TRUE(lib.Run(c, "drop view forest.leak")) << lib.LastError(c);
    // The catalogue views and the metadata view's triggers still work, as does the account.
    auto columns = lib.Query(c, "select count(1) from all_tab_columns where table_name = 'STANDS'");
    ASSERT_EQ(columns.size(), 1u) << lib.LastError(c);
    // STANDS still shows 8 columns and 2 indexes (the primary key and the spatial index) through
    // the views.
    EXPECT_EQ(columns[0][0], "8");
    auto indexes = lib.Query(c, "select count(1) from all_indexes where table_name = 'STANDS'");
    ASSERT_EQ(indexes.size(), 1u) << lib.LastError(c);
    EXPECT_EQ(indexes[0][0], "2");
    EXPECT_TRUE(
        lib.Run(c, "update user_sdo_geom_metadata set srid = 3301 where table_name = 'STANDS'"))
        << lib.LastError(c);
    // Dropping the table and logging in again both work after all the refusals, so the account and
    // the user's tables are left usable.
    EXPECT_TRUE(lib.Run(c, "drop table forest.stands")) << lib.LastError(c);
    EXPECT_NE(Reconnect(), 0);
}

TEST_F(OracleLibraryTest, HandlesAreChecked)
{
    // c + 8, 0 and 12345 are not handles the library gave out; Execute and Fetch give 0 for them,
    // and the message for an unknown handle is ORA-03114.
    EXPECT_EQ(lib.Execute(c + 8, "select 1 from forest.stands"), 0);
    EXPECT_EQ(lib.Fetch(0), 0);
    char buffer[ORACLE_MESSAGE_BUFFER];
    lib.GetLastErrorMessage(12345, buffer);
    EXPECT_EQ(std::string(buffer).rfind("ORA-03114", 0), 0u);
    // A second Disconnect of the same handle gives 0, and so does using it afterwards; c is
    // cleared so TearDown does not try a third time.
    EXPECT_EQ(lib.Disconnect(c), 1);
    EXPECT_EQ(lib.Disconnect(c), 0);
    EXPECT_EQ(lib.Execute(c, "select 1 from forest.stands"), 0);
    c = 0;
}

TEST_F(OracleLibraryTest, AnOpenQueryDoesNotHoldUpAnotherConnectionsWrite)
{
    char message[ORACLE_MESSAGE_BUFFER] = {};
    intptr_t other = lib.Connect(database.c_str(), 0, kUser, kPassword, 0, message, 1);
    ASSERT_NE(other, 0) << message;
    ASSERT_EQ(lib.Execute(c, "select * from forest.stands"), 1);
    // The reader's statement stays open on its first row while the other connection writes; the
    // write must succeed and the reader can still fetch the next row.
    ASSERT_EQ(lib.Fetch(c), 1);  // the reader stays on its first row
    EXPECT_TRUE(lib.Run(other, "update forest.stands set note = 'changed' where id = 2"))
        << lib.LastError(other);
    EXPECT_EQ(lib.Fetch(c), 1);
    lib.Disconnect(other);
}

TEST_F(OracleLibraryTest, MetadataAndSpatialIndexUpkeep)
{
    // parcels is unqualified and is being created, so it belongs to the session user as
    // FOREST.PARCELS.
    ASSERT_TRUE(lib.Run(c, "create table parcels (id integer primary key, shape sdo_geometry)"));
    // No metadata yet: no spatial index.
    EXPECT_FALSE(
        lib.Run(c, "create index parcels_sx on parcels(shape) indextype is mdsys.spatial_index"));
    // Without a metadata row, the spatial index is refused with ORA-13203.
    EXPECT_EQ(lib.LastError(c).rfind("ORA-13203", 0), 0u);
    // The lower-case names are stored upper-cased, as the read-back below shows, and the NULL SRID
    // reads back as an empty string.
    ASSERT_TRUE(lib.Run(c, "insert into user_sdo_geom_metadata values ('parcels', 'shape', "
                           "SDO_DIM_ARRAY(SDO_DIM_ELEMENT('X', -5, 5, 0.1), SDO_DIM_ELEMENT('Y', "
                           "-6, 6, 0.1)), NULL)"));
    // spatial_index_v2 with parameters is accepted like spatial_index; a second spatial index on
    // the same column is then refused.
    ASSERT_TRUE(
        lib.Run(c, "create index parcels_sx on parcels(shape) indextype is mdsys.spatial_index_v2 "
                   "parameters('sdo_indx_dims=2')"))
        << lib.LastError(c);
    EXPECT_FALSE(
        lib.Run(c, "create index parcels_sx on parcels(shape) indextype is mdsys.spatial_index"));
    auto rows =
        lib.Query(c, "select index_name, ityp_name from all_indexes where table_name = 'PARCELS'");
    ASSERT_EQ(rows.size(), 2u);  // the primary key and the spatial index
    rows = lib.Query(
        c, "select table_name, column_name, srid from user_sdo_geom_metadata order by table_name");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"PARCELS", "SHAPE", ""}));
    // Dropping the index removes it from all_indexes while its metadata row stays until deleted;
    // after that delete, only the STANDS row is left.
    ASSERT_TRUE(lib.Run(c, "drop index parcels_sx"));
    EXPECT_EQ(lib.Query(c, "select count(1) from all_indexes where ityp_name = 'SPATIAL_INDEX' "
                           "and table_name = 'PARCELS'")[0][0],
              "0");
    ASSERT_TRUE(lib.Run(c, "delete from user_sdo_geom_metadata where table_name = 'PARCELS'"));
    EXPECT_EQ(lib.Query(c, "select count(1) from all_sdo_geom_metadata")[0][0], "1");
    // Dropping a table drops its spatial index.
    ASSERT_TRUE(lib.Run(c, "drop table forest.stands"));
    // PARCELS lost its index earlier, so a count of 0 shows that the STANDS index went with its
    // table.
    EXPECT_EQ(
        lib.Query(c, "select count(1) from all_indexes where ityp_name = 'SPATIAL_INDEX'")[0][0],
        "0");
}
