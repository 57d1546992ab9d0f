// The Oracle Spatial source ("OCI:") of libOrmidal.so, end to end against liboracle.so and a
// database file made by the test: open, catalogue, filtered reading, attributes, writes, export.
#include <gdal.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <cfloat>
#include <string>
#include <vector>

#include "OracleFixture.h"
#include "SourceKinds.h"
#include "FeatureRecords.h"
#include "TestSupport.h"
#include "OracleSource.h"
#include "support/CFieldList.h"

using namespace testsupport;

namespace {

// ---- parts of the source that need no database ----

TEST(OciConnectionText, Split)
{
    // Each case gives a connection text and the parts it should split into. The password runs from
    // the first slash to the at sign, so se/cret keeps its slash; a table without an owner takes
    // the user as owner; and text after a bar that is only spaces gives the default statement,
    // which names the table as it was written.
    struct Case {
        const char* name;
        const char* user;
        const char* password;
        const char* database;
        const char* owner;
        const char* table;
        const char* select;
    } cases[] = {
        {"OCI:forest/secret@maps.db:forest.stands", "forest", "secret", "maps.db", "forest",
         "stands", "select * from forest.stands"},
        {"OCI:forest/se/cret@/data/maps.db:stands", "forest", "se/cret", "/data/maps.db", "forest",
         "stands", "select * from stands"},
        {"OCI:forest/pw@db:other.roads|select id, geom from other.roads where id > 1", "forest",
         "pw", "db", "other", "roads", "select id, geom from other.roads where id > 1"},
        {"OCI:forest/pw@db:stands|   ", "forest", "pw", "db", "forest", "stands",
         "select * from stands"},
        {"oci:a/b@c:d", "a", "b", "c", "a", "d", "select * from d"},
    };
    for (const Case& c : cases) {
        ormidal::OciConnectionText t;
        ASSERT_TRUE(ormidal::ParseOciConnectionText(c.name, &t)) << c.name;
        EXPECT_EQ(t.user, c.user);
        EXPECT_EQ(t.password, c.password);
        EXPECT_EQ(t.database, c.database);
        EXPECT_EQ(t.owner, c.owner);
        EXPECT_EQ(t.table, c.table);
        EXPECT_EQ(t.selectText, c.select);
    }
    // Owner and table names that are not plain identifiers never reach a statement.
    for (const char* bad : std::initializer_list<const char*>{
             "OCI:forest/pw@db:stands x", "OCI:forest/pw@db:forest.stands;drop table x",
             "OCI:forest/pw@db:own'er.stands", "OCI:forest/pw@db:forest.", "OCI:/pw@db:stands",
             "OCI:forest/pw@db:forest.\"Stands\"", "OCI", nullptr}) {
        // Any refused text, null included, must leave no password behind in the output record.
        ormidal::OciConnectionText t;
        EXPECT_FALSE(ormidal::ParseOciConnectionText(bad, &t)) << (bad ? bad : "null");
        EXPECT_TRUE(t.password.empty());
    }
}

TEST(OciConnectionText, NamesForLogsHaveNoPassword)
{
    // Everything between the first slash and the at sign becomes three asterisks, so a password
    // holding a slash is hidden whole; names without that pattern pass unchanged, and null gives
    // an empty string.
    EXPECT_EQ(ormidal::SourceNameForLog("OCI:forest/secret@maps.db:forest.stands"),
              "OCI:forest/***@maps.db:forest.stands");
    EXPECT_EQ(ormidal::SourceNameForLog("oci:a/p/w@db:t|select 1"), "oci:a/***@db:t|select 1");
    EXPECT_EQ(ormidal::SourceNameForLog("/data/roads.shp"), "/data/roads.shp");
    EXPECT_EQ(ormidal::SourceNameForLog("OCI:forest:stands"), "OCI:forest:stands");
    EXPECT_EQ(ormidal::SourceNameForLog(nullptr), "");
}

// The cases tell a join by a comma between table names after a from: commas in the select list, in
// an in list, inside a quoted string, after order by or in a subquery's select list do not count,
// and the from inside datefrom is not the keyword.
TEST(OciSelect, JoinsAreTold)
{
    struct Case {
        const char* select;
        bool join;
    } cases[] = {
        {"select * from forest.stands", false},
        {"select a, b from forest.stands", false},
        {"select * from forest.stands a, forest.roads b where a.id = b.id", true},
        {"SELECT * FROM forest.stands a,forest.roads b", true},
        {"select * from forest.stands where id in (1, 2)", false},
        {"select * from forest.stands where name = 'a, from b, c'", false},
        {"select * from (select a, b from x) q", false},
        {"select * from (select * from x, y) q", true},
        {"select datefrom, x from forest.stands", false},
        {"select * from forest.stands order by a, b", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ormidal::SelectIsJoin(c.select), c.join) << c.select;
}

// Three shared parts, a closed ring, a hole inside it and a three-vertex line, are handed to
// records of each gtype; counts lists the vertex count of each part the result keeps.
TEST(OciRecords, FromGeometryRecords)
{
    const double ring[] = {0, 0, 4, 0, 4, 4, 0, 0};
    const double hole[] = {1, 1, 2, 1, 1, 2, 1, 1};
    const double line[] = {5, 5, 6, 7, 8, 9};
    SdoPartRecord parts[3] = {};
    parts[0].pointCount = 4;
    parts[0].points = ring;
    parts[1].pointCount = 4;
    parts[1].points = hole;
    parts[2].pointCount = 3;
    parts[2].points = line;
    struct Case {
        int gtype;
        int partCount;  // of the parts above
        int type;       // -1: no record
        std::vector<int> counts;
    } cases[] = {
        {2001, 0, FT_POINT, {1}},         {2001, 1, FT_POINT, {1}},
        {2002, 3, FT_LINE, {4}},          {2003, 2, FT_POLYGON, {4, 4}},
        {2007, 3, FT_POLYGON, {4, 4, 3}}, {2005, 3, FT_MULTIPOINT, {1, 1, 1}},
        {2006, 3, FT_LINE, {4, 4, 3}},    {2000, 3, FT_NONE, {}},
        {2004, 3, FT_NONE, {}},           {2008, 3, -1, {}},
    };
    // From the cases: 2001 without parts uses the stored point, x 9; 2002 keeps only the first
    // part; 2003 keeps two parts, 2006 and 2007 all three; 2005 gives one vertex per part; 2000
    // and 2004 give a record without geometry, and 2008 no record at all.
    for (const Case& c : cases) {
        SdoGeometryRecord r{};
        r.gtype = c.gtype;
        r.pointX = 9;
        r.pointY = 8;
        r.partCount = c.partCount;
        r.parts = c.partCount ? parts : nullptr;
        // The record comes back owned by the caller and is released with FreeFeatureRecord.
        CFeature* f = ormidal::FeatureFromSdo(&r);
        if (c.type < 0) {
            EXPECT_EQ(f, nullptr) << c.gtype;
            continue;
        }
        ASSERT_NE(f, nullptr) << c.gtype;
        EXPECT_EQ(f->type, c.type) << c.gtype;
        std::vector<int> counts(f->partCounts, f->partCounts + f->partCount);
        EXPECT_EQ(counts, c.counts) << c.gtype;
        if (c.gtype == 2001 && c.partCount == 0) {
            EXPECT_EQ(f->points[0].x, 9);  // the stored point
        }
        if (c.type == FT_NONE) {
            EXPECT_TRUE(f->bbox.IsNull()) << c.gtype;  // no vertices: the null box
        } else if (c.gtype == 2003) {
            // For the 2003 polygon, whose vertices run from 0 to 4, the first two box values are 0
            // and 4.
            EXPECT_EQ(f->bbox.r[0], 0);
            EXPECT_EQ(f->bbox.r[1], 4);
        }
        ormidal::FreeFeatureRecord(f);
    }
    EXPECT_EQ(ormidal::FeatureFromSdo(nullptr), nullptr);
}

TEST(OciSource, WithoutTheLibraryNothingOpens)
{
    // Made inside the test program, whose folder holds no liboracle.so.
    ormidal::COracleSource source(nullptr);
    // Without the library the source reports it as not loaded, refuses to open, gives -1 as the
    // feature count and no first feature.
    EXPECT_FALSE(source.LibraryLoaded());
    EXPECT_FALSE(source.Open("OCI:forest/pw@db:forest.stands", 0));
    EXPECT_EQ(source.GetFeatureCount(), -1);
    EXPECT_EQ(source.GetFirstFeature(1), nullptr);
}

// ---- through the driver ----

class OciDriverTest : public ::testing::Test {
protected:
    // Each test gets a new fixture, so a new database file in its own temporary folder with the
    // stands table made afresh; a failed connection reports the library's message.
    void SetUp() override
    {
        ASSERT_TRUE(lib.Load());
        database = oracletest::MakeDatabase(dir.path);
        ASSERT_FALSE(database.empty());
        char message[ORACLE_MESSAGE_BUFFER] = {};
        c = lib.Connect(database.c_str(), 0, oracletest::kUser, oracletest::kPassword, 0, message,
                        1);
        ASSERT_NE(c, 0) << message;
        ASSERT_TRUE(oracletest::MakeStandsTable(lib, c)) << lib.LastError(c);
    }
    void TearDown() override { lib.Disconnect(c); }

    // Builds the connection text OCI:user/password@database:tablePart; the second argument
    // replaces the password, as in the failed-login case.
    std::string Name(const std::string& tablePart,
                     const char* password = oracletest::kPassword) const
    {
        return std::string("OCI:") + oracletest::kUser + "/" + password + "@" + database + ":" +
               tablePart;
    }
    bool Sql(const std::string& statement) { return lib.Run(c, statement); }

    oracletest::OracleLibrary lib;
    oracletest::TempDir dir;
    std::string database;
    // The connection handle, 0 until SetUp connects.
    intptr_t c = 0;
};

// Sorted so that comparisons do not depend on the order rows come back in.
std::vector<int> ids(const std::vector<RecordInfo>& records)
{
    std::vector<int> out;
    for (const RecordInfo& r : records)
        out.push_back(r.id);
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(OciDriverTest, OpensWithItsMetadataAndFields)
{
    Driver d;
    ASSERT_NE(d->Open(Name("forest.stands").c_str()), 0);
    EXPECT_EQ(d->GetSourceKind(), SRC_ORACLE);
    CGeoRect e = d->GetExtent();
    EXPECT_EQ(e.r[0], 0);
    EXPECT_EQ(e.r[1], 1000);
    EXPECT_EQ(e.r[2], 1000);
    EXPECT_EQ(e.r[3], 0);
    EXPECT_TRUE(d->IsProjected());
    EXPECT_EQ(d->GetGeometryTypes(), FT_POLYGON);  // of the first row
    // The seven columns in table order with the type code, width and precision the driver reports
    // for each; an index past the last gives 0.
    struct Want {
        const char* name;
        int type, width, precision;
    } want[] = {{"ID", 0, 22, 0},  {"NAME", 4, 40, 0},    {"AREA", 2, 12, 2}, {"STAND_NO", 0, 6, 0},
                {"KIND", 4, 2, 0}, {"PLANTED", 9, 19, 0}, {"NOTE", 4, 300, 0}};
    ASSERT_EQ(d->GetFieldCount(), 7);
    for (int i = 0; i < 7; ++i) {
        char name[FIELD_NAME_BUFFER];
        int type, width, precision;
        ASSERT_EQ(d->GetFieldInfo(i, name, &type, &width, &precision), 1);
        EXPECT_STREQ(name, want[i].name);
        EXPECT_EQ(type, want[i].type) << name;
        EXPECT_EQ(width, want[i].width) << name;
        EXPECT_EQ(precision, want[i].precision) << name;
    }
    EXPECT_EQ(d->GetFieldInfo(7, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(d->GetFeatureCount(), 4);
    // The source takes no new fields and has no layer to select.
    EXPECT_EQ(d->CreateField("X", 4, 10, 0), 0);
    EXPECT_FALSE(d->SelectLayer("stands"));
}

TEST_F(OciDriverTest, ReadsRecordsWithAttributesOfEveryType)
{
    Driver d;
    ASSERT_NE(d->Open(Name("forest.stands").c_str()), 0);
    // With true the attributes are read too: dates come out as day.month.year with the time, a
    // NULL as an empty string, and text with non-ASCII letters or apostrophes whole.
    auto records = ReadAll(d.get(), true);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].id, 1);
    EXPECT_EQ(records[0].type, FT_POLYGON);
    EXPECT_EQ(records[0].values, (std::vector<std::string>{"1", "Kuusik", "12.5", "101", "KU",
                                                           "01.05.2001 10:30:00", "first"}));
    EXPECT_EQ(records[0].bbox.r[0], 100);
    EXPECT_EQ(records[0].bbox.r[1], 200);
    EXPECT_EQ(records[1].partCount, 2);  // the ring and its hole
    EXPECT_EQ(records[1].values[1], "Männik");
    EXPECT_EQ(records[1].values[5], "");  // NULL date
    EXPECT_EQ(records[2].type, FT_LINE);
    EXPECT_EQ(records[2].values[1], "O'Brien");
    EXPECT_EQ(records[2].values[5], "31.12.1999 00:00:00");
    EXPECT_EQ(records[3].type, FT_POINT);
    EXPECT_EQ(records[3].points[0].x, 150);
    EXPECT_EQ(d->GetGeometryTypes(), FT_POINT);  // the last record read

    // A second argument of 0 returns the record without attributes; ReadAttributes fills them
    // afterwards and may be called again on the same record.
    CFeature* f = d->GetFeature(3, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->id, 3);
    EXPECT_EQ(f->fields, nullptr);
    ASSERT_TRUE(d->ReadAttributes(f));
    EXPECT_STREQ(f->fields->GetValueAt(1), "O'Brien");
    ASSERT_TRUE(d->ReadAttributes(f));  // replaces the list
    d->FreeFeature(f);
    // An identifier with no row gives null.
    EXPECT_EQ(d->GetFeature(99, 1), nullptr);
}

TEST_F(OciDriverTest, ReadsTheFeaturesInsideARectangle)
{
    Driver d;
    // The debug log is switched on before opening, so the statements checked below are written to
    // it.
    d->SetDebugLog(1);
    ASSERT_NE(d->Open(Name("forest.stands").c_str()), 0);
    struct Case {
        double x1, y1, x2, y2;
        std::vector<int> ids;
    } cases[] = {
        {150, 150, 160, 160, {1}},        {190, 0, 850, 650, {1, 2, 3}}, {201, 201, 599, 599, {}},
        {0, 0, 1000, 1000, {1, 2, 3, 4}}, {0, 0, 0, 0, {1, 2, 3, 4}},  // no filter
    };
    // Each rectangle is set, then read back as sorted identifiers: one inside stand 1 only, one
    // over a gap that finds none, and the zero rectangle that removes the filter.
    for (const Case& k : cases) {
        EXPECT_EQ(d->SetSpatialFilterRect(k.x1, k.y1, k.x2, k.y2), 1);
        EXPECT_EQ(ids(ReadAll(d.get())), k.ids) << k.x1 << " " << k.y1;
    }
    // A rectangle equal to the metadata extent reads without the spatial condition: shown by the
    // statement of a failing read in the debug log.
    d->SetAttributeFilter("no_such_column = 1");
    d->SetSpatialFilterRect(0, 0, 1000, 1000);
    // Both reads fail because the filter names no column, and each leaves its statement in the
    // log.
    EXPECT_EQ(d->GetFirstFeature(0), nullptr);
    d->SetSpatialFilterRect(0, 0, 500, 500);
    EXPECT_EQ(d->GetFirstFeature(0), nullptr);
    std::string log = ReadLibraryLog();
    // The attribute condition wraps the source's select as a subquery aliased a; with the smaller
    // rectangle the sdo_filter condition, ordinates written to two decimals, comes first and the
    // attribute condition follows after and.
    EXPECT_NE(log.find("select * from (select * from forest.stands) a where no_such_column = 1"),
              std::string::npos);
    EXPECT_NE(
        log.find("a where sdo_filter(a.GEOM, SDO_GEOMETRY(2003, 3301, "
                 "NULL,SDO_ELEM_INFO_ARRAY(1,1003,3),"
                 "SDO_ORDINATE_ARRAY(0.00,0.00, 500.00,500.00))) = 'TRUE' and no_such_column = 1"),
        std::string::npos);

    // SetSpatialFilterGeometry filters by the record's box.
    CFeature* probe = MakeTestRecord(FT_LINE, {{590, 590}, {610, 605}}, {2});
    // A null attribute filter clears the failing one before the geometry filter is tried.
    EXPECT_TRUE(d->SetAttributeFilter(nullptr));
    EXPECT_TRUE(d->SetSpatialFilterGeometry(probe));
    EXPECT_EQ(ids(ReadAll(d.get())), (std::vector<int>{2}));
    EXPECT_EQ(probe->bbox.r[0], 590);  // recomputed on the caller's record
    FreeTestRecord(probe);
    // A record without vertices has no box and is refused as a filter.
    CFeature* empty = MakeTestRecord(FT_LINE, {}, {});
    EXPECT_FALSE(d->SetSpatialFilterGeometry(empty));
    FreeTestRecord(empty);
}

TEST_F(OciDriverTest, AttributeFiltersAndLabels)
{
    Driver d;
    ASSERT_NE(d->Open(Name("forest.stands").c_str()), 0);
    d->SetSpatialFilterRect(150, 150, 160, 160);
    EXPECT_TRUE(d->SetAttributeFilter("   name like 'M%' or kind = 'LI'"));  // clears the rectangle
    // Leading spaces are allowed, and the two conditions joined by or select stands 2 and 3.
    EXPECT_EQ(ids(ReadAll(d.get())), (std::vector<int>{2, 3}));
    EXPECT_TRUE(d->SetAttributeFilter(" x"));  // one character: ignored
    EXPECT_EQ(ReadAll(d.get()).size(), 4u);
    // The ignored filter leaves the count at all four rows as well.
    EXPECT_EQ(d->GetFeatureCount(), 4);

    d->SetLabelExpression("name");
    auto records = ReadAll(d.get());
    EXPECT_EQ(records[2].label, "O'Brien");
    // A label expression joins quoted text, field names in any letter case and \n for a line break
    // with +; a name that is no field, such as misspelt, adds nothing.
    d->SetLabelExpression("\"Stand \" + NAME + \\n + kind + misspelt");
    records = ReadAll(d.get());
    EXPECT_EQ(records[0].label, "Stand Kuusik\nKU");
    // Null removes the expression, and the labels become empty.
    d->SetLabelExpression(nullptr);
    EXPECT_EQ(ReadAll(d.get())[0].label, "");
}

TEST_F(OciDriverTest, InsertsUpdatesAndDeletesThatReadBackAfterReopening)
{
    {
        // This driver lives in its own block so its source is closed before the reopening below
        // reads the rows back.
        Driver d;
        ASSERT_NE(d->OpenEx(Name("forest.stands").c_str(), 1), 0);
        // A new feature: apostrophes, an empty value (NULL), a date and numbers.
        CFeature* f =
            MakeTestRecord(FT_POLYGON, {{300, 300}, {400, 300}, {400, 400}, {300, 300}}, {4});
        // Seven values, one per column; item 0, the ID column, is left unset, and AddFeature
        // writes the new row's identifier into f->id.
        CFieldList list(7);
        list.SetItem(1, "D'Arcy's stand", FIELD_STRING);
        list.SetItem(2, "1.75", FIELD_REAL);
        list.SetItem(3, "205", FIELD_INTEGER);
        list.SetItem(4, "", FIELD_STRING);
        list.SetItem(5, "24.12.2020 18:00:00", FIELD_DATE);
        // Text shaped like a statement must be stored as a value, as the read-back below checks.
        list.SetItem(6, "'); delete from forest.stands; --", FIELD_STRING);
        ASSERT_TRUE(d->AddFeature(f, &list, nullptr));
        EXPECT_EQ(f->id, 5);  // the row's real identifier
        // Moving it: an update of that row, not a second insert.
        f->points[1].x = 450;
        list.SetItem(1, "D'Arcy", FIELD_STRING);
        // An empty real is stored as NULL and reads back as an empty string.
        list.SetItem(2, "", FIELD_REAL);
        ASSERT_TRUE(d->UpdateFeature(f, &list, nullptr, 1));
        // Four rows plus the one added: the update did not insert again.
        EXPECT_EQ(d->GetFeatureCount(), 5);
        // An update of a record without identifier inserts it.
        CFeature* g = MakeTestRecord(FT_POINT, {{10, 20}}, {1});
        ASSERT_TRUE(d->UpdateFeature(g, nullptr, nullptr, 1));
        EXPECT_EQ(g->id, 6);
        // A move without attributes keeps them.
        CFeature* line = d->GetFeature(3, 0);
        ASSERT_NE(line, nullptr);
        line->points[0].y = 120;
        ASSERT_TRUE(d->UpdateFeature(line, nullptr, nullptr, 1));
        d->FreeFeature(line);
        CFeature* gone = MakeTestRecord(FT_POINT, {{0, 0}}, {1});
        // Only the identifier selects the row to delete.
        gone->id = 4;
        ASSERT_TRUE(d->DeleteFeature(gone));
        FreeTestRecord(gone);
        FreeTestRecord(g);
        FreeTestRecord(f);
    }
    Driver d;
    ASSERT_NE(d->Open(Name("forest.stands").c_str()), 0);
    auto records = ReadAll(d.get(), true);
    // After reopening, row 4 is gone and rows 5 and 6 are there.
    ASSERT_EQ(ids(records), (std::vector<int>{1, 2, 3, 5, 6}));
    const RecordInfo& added =
        *std::find_if(records.begin(), records.end(), [](auto& r) { return r.id == 5; });
    EXPECT_EQ(added.values,
              (std::vector<std::string>{"5", "D'Arcy", "", "205", "", "24.12.2020 18:00:00",
                                        "'); delete from forest.stands; --"}));
    EXPECT_EQ(added.type, FT_POLYGON);
    EXPECT_EQ(added.points[1].x, 450);
    const RecordInfo& line =
        *std::find_if(records.begin(), records.end(), [](auto& r) { return r.id == 3; });
    EXPECT_EQ(line.points[0].y, 120);
    EXPECT_EQ(line.values[1], "O'Brien");
    EXPECT_EQ(line.values[6], "line");
}

TEST_F(OciDriverTest, FailuresGiveFalseAndLogWithoutThePassword)
{
    {
        Driver d;
        // Each open fails: a wrong password, a missing table, a select with a typo, and table text
        // that is not an identifier.
        EXPECT_EQ(d->OpenEx(Name("forest.stands", "not-the-password").c_str(), 1), 0);
        EXPECT_EQ(d->OpenEx(Name("forest.nothing").c_str(), 0), 0);
        EXPECT_EQ(d->OpenEx(Name("forest.stands|select * fro forest.stands").c_str(), 0), 0);
        EXPECT_EQ(d->OpenEx(Name("forest.stands;drop").c_str(), 0), 0);
    }
    {
        Driver d;
        ASSERT_NE(d->Open(Name("forest.stands").c_str()), 0);
        CFeature* f = MakeTestRecord(FT_POINT, {{1, 1}}, {1});
        EXPECT_FALSE(d->AddFeature(f, nullptr, nullptr));  // opened for reading
        FreeTestRecord(f);
    }
    Driver d;
    ASSERT_NE(d->OpenEx(Name("forest.stands").c_str(), 1), 0);
    // The row's own values are copied into a list, then the area is given with a comma, which the
    // database rejects with ORA-01722.
    CFeature* f = d->GetFeature(1, 1);
    ASSERT_NE(f, nullptr);
    CFieldList values(7);
    for (int i = 0; i < 7; ++i)
        values.SetItem(i, f->fields->GetValueAt(i), f->fields->GetTypeAt(i));
    values.SetItem(2, "12,5", FIELD_REAL);  // a decimal comma is not a number
    EXPECT_FALSE(d->UpdateFeature(f, &values, nullptr, 1));
    CFieldList bad(7);
    bad.SetItem(0, "1", FIELD_INTEGER);  // the identifier of an existing row
    f->id = -1;
    // The insert collides with row 1's key, fails with ORA-00001, and leaves the record's
    // identifier at -1.
    EXPECT_FALSE(d->AddFeature(f, &bad, nullptr));
    EXPECT_EQ(f->id, -1);
    d->FreeFeature(f);
    std::string log = ReadLibraryLog();
    EXPECT_NE(log.find("UpdateFeature : ORA-01722: invalid number, update forest.stands set "
                       "GEOM=:sdo_geom,ID="),
              std::string::npos);
    EXPECT_NE(log.find("AddFeature : ORA-00001"), std::string::npos);
    // Neither message may hold the password, though the connection text carried it.
    EXPECT_EQ(log.find(oracletest::kPassword), std::string::npos);
    // A map system that gives no transformation is logged with the source's name, without its
    // password.
    Driver other;
    // EPSG:abc is accepted as the map system; the failure shows only when the opened layer asks
    // for a transformation.
    ASSERT_TRUE(other->SetMapSRS("EPSG:abc"));
    ASSERT_NE(other->Open(Name("forest.stands").c_str()), 0);
    log = ReadLibraryLog();
    EXPECT_NE(log.find("CreateCoordinateTransformation layer2map failed (Layer OCI:forest/***@"),
              std::string::npos);
    EXPECT_EQ(log.find(oracletest::kPassword), std::string::npos);
    // The row is unchanged.
    EXPECT_EQ(lib.Query(c, "select area from forest.stands where id = 1")[0][0], "12.5");
}

TEST_F(OciDriverTest, SourcesThatAreRefused)
{
    // A join opens for reading and is refused for update.
    std::string join =
        Name("forest.stands|select a.* from forest.stands a, forest.stands b where a.id = b.id");
    Driver d;
    // Reading the join gives each stand once, since a.id = b.id pairs each row with itself.
    EXPECT_NE(d->OpenEx(join.c_str(), 0), 0);
    EXPECT_EQ(ReadAll(d.get()).size(), 4u);
    EXPECT_EQ(d->OpenEx(join.c_str(), 1), 0);
    // A select with a where clause but no join opens for update and reads only its two rows.
    EXPECT_NE(
        d->OpenEx(Name("forest.stands|select * from forest.stands where id in (1, 2)").c_str(), 1),
        0);
    EXPECT_EQ(ReadAll(d.get()).size(), 2u);

    // No spatial index; no numeric column under a unique index.
    ASSERT_TRUE(Sql("create table forest.plain (id integer primary key, geom sdo_geometry)"));
    ASSERT_TRUE(Sql(
        "insert into user_sdo_geom_metadata values ('PLAIN', 'GEOM', "
        "SDO_DIM_ARRAY(SDO_DIM_ELEMENT('X', 0, 10, 1), SDO_DIM_ELEMENT('Y', 0, 10, 1)), NULL)"));
    // The table has metadata and a primary key but no spatial index and is refused; once the index
    // exists it opens, empty, with no geometry types and no first record.
    EXPECT_EQ(d->Open(Name("forest.plain").c_str()), 0);
    ASSERT_TRUE(
        Sql("create index forest.plain_sx on forest.plain(geom) indextype is mdsys.spatial_index"));
    EXPECT_NE(d->Open(Name("forest.plain").c_str()), 0);  // an empty table passes
    EXPECT_EQ(d->GetGeometryTypes(), 0);
    EXPECT_EQ(d->GetFirstFeature(1), nullptr);

    ASSERT_TRUE(Sql("create table forest.noid (code varchar2(5), geom sdo_geometry)"));
    ASSERT_TRUE(Sql(
        "insert into user_sdo_geom_metadata values ('NOID', 'GEOM', "
        "SDO_DIM_ARRAY(SDO_DIM_ELEMENT('X', 0, 10, 1), SDO_DIM_ELEMENT('Y', 0, 10, 1)), NULL)"));
    ASSERT_TRUE(
        Sql("create index forest.noid_sx on forest.noid(geom) indextype is mdsys.spatial_index"));
    // With only a text column beside the geometry, no numeric column under a unique index exists
    // and the table is refused.
    EXPECT_EQ(d->Open(Name("forest.noid").c_str()), 0);
}

TEST_F(OciDriverTest, IdentifierAfterTheGeometryColumn)
{
    // The identifier is the not-null number column under a unique index, placed after both the
    // geometry and the text column.
    ASSERT_TRUE(Sql("create table forest.late (geom sdo_geometry, label varchar2(10), num "
                    "number(8) not null)"));
    ASSERT_TRUE(Sql("create unique index forest.late_num on forest.late(num)"));
    ASSERT_TRUE(Sql(
        "insert into user_sdo_geom_metadata values ('LATE', 'GEOM', "
        "SDO_DIM_ARRAY(SDO_DIM_ELEMENT('X', 0, 10, 1), SDO_DIM_ELEMENT('Y', 0, 10, 1)), 3301)"));
    ASSERT_TRUE(
        Sql("create index forest.late_sx on forest.late(geom) indextype is mdsys.spatial_index"));
    ASSERT_TRUE(Sql("insert into forest.late values (SDO_GEOMETRY(2001, 3301, SDO_POINT_TYPE(1, 2, "
                    "NULL), NULL, "
                    "NULL), 'a', 42)"));
    Driver d;
    ASSERT_NE(d->Open(Name("forest.late").c_str()), 0);
    auto records = ReadAll(d.get(), true);
    ASSERT_EQ(records.size(), 1u);
    // The record's identifier comes from num, and the values list every column but the geometry,
    // in table order.
    EXPECT_EQ(records[0].id, 42);
    EXPECT_EQ(records[0].values, (std::vector<std::string>{"a", "42"}));
}

// A text column declared far wider than any value (2 000 000 000 characters, and beyond 32
// bits): values are read whole and sized by themselves, not by the declared width.
TEST_F(OciDriverTest, DeclaredWidthsDoNotSizeValueBuffers)
{
    ASSERT_TRUE(Sql("create table forest.wide (id integer primary key, note varchar2(2000000000), "
                    "memo varchar2(99999999999), geom sdo_geometry)"));
    ASSERT_TRUE(Sql(
        "insert into user_sdo_geom_metadata values ('WIDE', 'GEOM', "
        "SDO_DIM_ARRAY(SDO_DIM_ELEMENT('X', 0, 10, 1), SDO_DIM_ELEMENT('Y', 0, 10, 1)), 3301)"));
    ASSERT_TRUE(
        Sql("create index forest.wide_sx on forest.wide(geom) indextype is mdsys.spatial_index"));
    // A 5000-character value in a column declared two billion wide.
    const std::string longNote(5000, 'n');
    ASSERT_TRUE(Sql("insert into forest.wide values (1, '" + longNote +
                    "', 'short', "
                    "SDO_GEOMETRY(2001, 3301, SDO_POINT_TYPE(1, 2, NULL), NULL, NULL))"));
    Driver d;
    ASSERT_NE(d->Open(Name("forest.wide").c_str()), 0);
    int width = 0;
    char name[FIELD_NAME_BUFFER] = {};
    ASSERT_EQ(d->GetFieldInfo(1, name, nullptr, &width, nullptr), 1);
    // The reported width is the declared one, which still fits an int.
    EXPECT_EQ(width, 2000000000);
    auto records = ReadAll(d.get(), true);
    ASSERT_EQ(records.size(), 1u);
    // The long note comes back whole and the short memo is not padded to any width.
    EXPECT_EQ(records[0].values, (std::vector<std::string>{"1", longNote, "short"}));
}

// A record whose part counts claim more vertices than it holds is refused before anything of
// it is read, by insert and update alike.
TEST_F(OciDriverTest, RecordsWhosePartsDoNotFitAreRefused)
{
    Driver d;
    ASSERT_NE(d->OpenEx(Name("forest.stands").c_str(), 1), 0);
    // Four points with one part of 4 fit; each change below breaks that: a part of a million
    // points, a negative part count, a negative point count.
    CFeature* bad = MakeTestRecord(FT_POLYGON, {{1, 1}, {2, 1}, {2, 2}, {1, 1}}, {4});
    bad->partCounts[0] = 1000000;
    EXPECT_FALSE(d->AddFeature(bad, nullptr, nullptr));
    // With the identifier of an existing row the update path meets the same check.
    bad->id = 1;
    EXPECT_FALSE(d->UpdateFeature(bad, nullptr, nullptr, 1));
    bad->partCounts[0] = -4;
    EXPECT_FALSE(d->UpdateFeature(bad, nullptr, nullptr, 1));
    bad->partCounts[0] = 4;
    bad->pointCount = -1;
    EXPECT_FALSE(d->AddFeature(bad, nullptr, nullptr));
    FreeTestRecord(bad);
    // No insert reached the table.
    EXPECT_EQ(d->GetFeatureCount(), 4);
}

TEST_F(OciDriverTest, ExportsRecordByRecord)
{
    Driver d;
    ASSERT_NE(d->Open(Name("forest.stands").c_str()), 0);
    // MapInfo keeps polygons, lines and points in one layer (a shapefile holds one kind).
    std::string out = (dir.path / "stands.tab").string();
    // The export to a MapInfo table succeeds and is opened again through GDAL to check it.
    ASSERT_EQ(d->ExportLayer(out.c_str()), 1);
    GDALDataset* ds = GDALDataset::Open(out.c_str(), GDAL_OF_VECTOR);
    ASSERT_NE(ds, nullptr);
    OGRLayer* layer = ds->GetLayer(0);
    EXPECT_EQ(layer->GetFeatureCount(), 4);
    OGRFeatureDefn* defn = layer->GetLayerDefn();
    EXPECT_EQ(defn->GetFieldDefn(defn->GetFieldIndex("PLANTED"))->GetType(),
              OFTString);  // dates as text
    EXPECT_EQ(defn->GetFieldDefn(defn->GetFieldIndex("ID"))->GetType(),
              OFTReal);  // integers as reals
    // An apostrophe inside an OGR filter's quoted text is written twice.
    layer->SetAttributeFilter("NAME = 'O''Brien'");
    OGRFeature* f = layer->GetNextFeature();
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->GetFieldAsString("PLANTED"), "31.12.1999 00:00:00");
    OGRFeature::DestroyFeature(f);
    GDALClose(ds);
    // A name ending in .csv, which the name test maps to no driver, is refused.
    EXPECT_EQ(d->ExportLayer((dir.path / "stands.csv").c_str()), 0);
}

TEST_F(OciDriverTest, ReadsInTheMapsCoordinateSystem)
{
    Driver d;
    ASSERT_TRUE(d->SetMapSRS("EPSG:3301"));
    ASSERT_NE(d->Open(Name("forest.stands").c_str()), 0);
    // The source's L-EST97 clause and EPSG:3301 are the same grid.
    CGeoRect e = d->GetExtent();
    // Read in EPSG:3301, the extent's third value stays within a hundredth of 1000.
    EXPECT_NEAR(e.r[2], 1000, 0.01);
    d->SetSpatialFilterRect(150, 150, 160, 160);
    // The rectangle is in map coordinates and still selects only stand 1.
    EXPECT_EQ(ids(ReadAll(d.get())), (std::vector<int>{1}));
}

}  // namespace
