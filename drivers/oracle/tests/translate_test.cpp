// The statement translation: what SQLite is given for each form the library accepts.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Catalog.h"
#include "SqlTranslate.h"

using namespace oracle;

namespace {

// What one translation produced: ok is false when tokenizing or translating failed, and error then
// holds the message; returning is the translator's flag for a statement whose values come back as
// a row.
struct Result {
    bool ok;
    std::string sql;
    bool returning;
    std::string error;
};

// Tokenizes and translates text as the user FOREST, so every case runs the same steps; a tokenizer
// failure returns before Translate is called, with sql empty and returning false.
Result translate(const std::string& text)
{
    // Only these two names count as existing, so an unqualified stands or roads resolves to
    // FOREST's object while all_tab_columns and user_sdo_geom_metadata, absent here, are left as
    // written.
    static const std::set<std::string> existing = {"FOREST.STANDS", "FOREST.ROADS"};
    std::vector<Token> tokens;
    Result r{false, "", false, ""};
    if (!Tokenize(text, &tokens, &r.error))
        return r;
    TranslateContext context;
    context.user = "FOREST";
    // The lambda uses the static set without capturing it, which a static local allows.
    context.objectExists = [](const std::string& n) { return existing.count(n) > 0; };
    // The function that table(x) becomes; the cases below expect it spelled ora_sdo_dim_elements.
    context.dimElementsFunction = kDimElementsFunction;
    Translation t;
    r.ok = Translate(tokens, context, &t, &r.error);
    // Copied even when Translate fails; the tests read sql only where ok is expected.
    r.sql = t.sql;
    r.returning = t.returning;
    return r;
}

struct Case {
    const char* oracle;
    const char* sqlite;
};

}  // namespace

// Qualified names are upper-cased and quoted as one name joined by a dot, so forest.stands becomes
// "FOREST.STANDS" and quoted parts keep their case, as in "Mixed.Name"; minus becomes EXCEPT, the
// mdsys prefix is dropped and both comment styles disappear.
TEST(Translate, NamesOfSchemaObjects)
{
    const Case cases[] = {
        {"select * from forest.stands", "select * from \"FOREST.STANDS\""},
        {"select * from Other.Roads r where r.id = 1",
         "select * from \"OTHER.ROADS\" r where r.id = 1"},
        // unqualified: the user's own object when it exists, otherwise left (catalogue views)
        {"select * from stands", "select * from \"FOREST.STANDS\""},
        {"select column_name from all_tab_columns", "select column_name from all_tab_columns"},
        {"select * from forest.stands a, roads b where a.id = b.id",
         "select * from \"FOREST.STANDS\" a, \"FOREST.ROADS\" b where a.id = b.id"},
        {"select * from (select * from forest.stands) a where a.geom is not null",
         "select * from (select * from \"FOREST.STANDS\") a where a.geom is not null"},
        {"select * from stands s join roads r on s.id = r.id",
         "select * from \"FOREST.STANDS\" s join \"FOREST.ROADS\" r on s.id = r.id"},
        // alias.column pairs outside table positions are not names of objects
        {"select a.stands from forest.stands a", "select a.stands from \"FOREST.STANDS\" a"},
        {"delete from forest.stands where id = 4", "delete from \"FOREST.STANDS\" where id = 4"},
        {"update forest.stands set name = :v1 where id = 3",
         "update \"FOREST.STANDS\" set name = :v1 where id = 3"},
        {"insert into forest.stands (geom, name) values (:sdo_geom, 'x')",
         "insert into \"FOREST.STANDS\" (geom, name) values (:sdo_geom, 'x')"},
        {"insert into user_sdo_geom_metadata values ('A', 'B', NULL, 1)",
         "insert into user_sdo_geom_metadata values ('A', 'B', NULL, 1)"},
        // creating: unqualified names belong to the user
        {"create table parcels (id integer primary key, geom sdo_geometry)",
         "create table \"FOREST.PARCELS\" (id integer primary key, geom sdo_geometry)"},
        {"create unique index stands_id on stands(id)",
         "create unique index \"FOREST.STANDS_ID\" on \"FOREST.STANDS\"(id)"},
        {"drop table forest.parcels", "drop table \"FOREST.PARCELS\""},
        {"create table \"Mixed\".\"Name\" (a number)", "create table \"Mixed.Name\" (a number)"},
        // literals are never touched
        {"select 'from forest.stands' from forest.stands where name = 'a.b'",
         "select 'from forest.stands' from \"FOREST.STANDS\" where name = 'a.b'"},
        // dialect
        {"select id from stands minus select id from roads",
         "select id from \"FOREST.STANDS\" EXCEPT select id from \"FOREST.ROADS\""},
        {"select mdsys.sdo_geometry(2001, NULL, NULL, NULL, NULL) from stands",
         "select sdo_geometry(2001, NULL, NULL, NULL, NULL) from \"FOREST.STANDS\""},
        {"select t.*, asgm.srid from all_sdo_geom_metadata asgm, table(asgm.diminfo) t where "
         "asgm.owner = 'X'",
         "select t.*, asgm.srid from all_sdo_geom_metadata asgm, "
         "ora_sdo_dim_elements(asgm.diminfo) t "
         "where asgm.owner = 'X'"},
        {"select a from stands -- from roads\n where b = 1 /* from roads */",
         "select a from \"FOREST.STANDS\" where b = 1"},
    };
    // EXPECT rather than ASSERT, so one failing form does not hide the others; each message names
    // the statement.
    for (const Case& c : cases) {
        Result r = translate(c.oracle);
        EXPECT_TRUE(r.ok) << c.oracle << ": " << r.error;
        EXPECT_EQ(r.sql, c.sqlite) << c.oracle;
    }
}

TEST(Translate, RownumBecomesALimit)
{
    // Each rownum bound becomes the LIMIT that keeps the same rows and leaves the where clause
    // with its and: rownum <= 5 keeps 5, rownum < 3 keeps 2, and rownum = 2 keeps none, since no
    // row can be numbered 2 without a row 1 before it, hence LIMIT 0.
    const Case cases[] = {
        {"select * from (select * from forest.stands) where rownum=1",
         "select * from (select * from \"FOREST.STANDS\") LIMIT 1"},
        {"select * from stands where rownum <= 5 and id > 2",
         "select * from \"FOREST.STANDS\" where id > 2 LIMIT 5"},
        {"select * from stands where id > 2 and rownum < 3",
         "select * from \"FOREST.STANDS\" where id > 2 LIMIT 2"},
        {"select * from stands where rownum = 2", "select * from \"FOREST.STANDS\" LIMIT 0"},
        {"select count(1) from (select * from stands where rownum <= 2)",
         "select count(1) from (select * from \"FOREST.STANDS\" LIMIT 2)"},
    };
    for (const Case& c : cases) {
        Result r = translate(c.oracle);
        EXPECT_TRUE(r.ok) << c.oracle << ": " << r.error;
        EXPECT_EQ(r.sql, c.sqlite) << c.oracle;
    }
    // Forms whose meaning a LIMIT cannot keep are refused, not run differently.
    const char* refused[] = {
        "select rownum, id from stands",
        "select * from stands where rownum = 1 or id = 2",
        "select * from stands where rownum <= 3 order by name",
        "select * from stands where rownum > 1",
        "select * from stands where rownum <= :n",
    };
    // Selecting rownum, or-ing it, ordering with it, a lower bound and a bind variable as bound
    // are each refused; rfind at position 0 finds ORA-03001 only as the message's prefix.
    for (const char* text : refused) {
        Result r = translate(text);
        EXPECT_FALSE(r.ok) << text;
        EXPECT_EQ(r.error.rfind("ORA-03001", 0), 0u) << r.error;
    }
}

// A select or filter text of thousands of nested brackets: refused past 255 levels at once,
// and translated in time and memory linear in its length up to that depth (a rewrite per
// bracket level used to copy every inner level and recurse once per bracket).
TEST(Translate, DeepBracketsAreBoundedAndLinear)
{
    // The filter wrapped in depth opening and depth closing brackets; depth 2 gives ((id = 1)).
    auto nested = [](int depth, const char* inner) {
        return "select * from stands where " + std::string(depth, '(') + inner +
               std::string(depth, ')');
    };
    // Ten thousand levels are refused with ORA-03001; 256 and 255 mark the boundary, 255 being the
    // deepest nesting accepted.
    Result r = translate(nested(10000, "id = 1"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error.rfind("ORA-03001", 0), 0u) << r.error;
    r = translate(nested(256, "id = 1"));
    EXPECT_FALSE(r.ok);
    r = translate(nested(255, "id = 1"));
    EXPECT_TRUE(r.ok) << r.error;

    // Many sibling groups at the deepest allowed level, each with a row limit of its own.
    std::string wide = "select * from stands where id in (";
    // 2000 sibling subqueries inside the in list's brackets, each with its own rownum = 1.
    for (int i = 0; i < 2000; ++i)
        wide += std::string(i ? ", " : "") + "(select id from stands where rownum = 1)";
    wide += ")";
    r = translate(wide);
    ASSERT_TRUE(r.ok) << r.error;
    size_t limits = 0;
    // Counts hits by searching again one character past each one; every subquery must get its own
    // LIMIT 1 and no rownum may survive.
    for (size_t at = r.sql.find("LIMIT 1"); at != std::string::npos;
         at = r.sql.find("LIMIT 1", at + 1))
        ++limits;
    EXPECT_EQ(limits, 2000u);
    EXPECT_EQ(r.sql.find("rownum"), std::string::npos);

    // Unpaired brackets are left to the database to report.
    r = translate("select * from stands where rownum = 1 and ((id = 1)");
    EXPECT_TRUE(r.ok);
}

TEST(Translate, ReturningIntoLeavesTheValuesAsARow)
{
    Result r =
        translate("insert into forest.stands (geom) values (:sdo_geom) returning id into :new_id");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.returning);
    // The into clause and its bind variable are removed while returning id stays, so SQLite hands
    // the values back as a result row, and r.returning tells the caller to read that row.
    EXPECT_EQ(r.sql, "insert into \"FOREST.STANDS\" (geom) values (:sdo_geom) returning id");

    r = translate("delete from stands where id = 1");
    EXPECT_FALSE(r.returning);
    // A returning target that is not a bind variable is refused.
    r = translate("update stands set a = 1 returning a into 5");
    EXPECT_FALSE(r.ok);
}

TEST(Translate, UnterminatedQuotesAreRefused)
{
    std::vector<Token> tokens;
    std::string error;
    EXPECT_FALSE(Tokenize("select 'abc from dual", &tokens, &error));
    // An open string literal fails with ORA-01756; an open quoted name and an unclosed block
    // comment fail too, their codes unchecked.
    EXPECT_EQ(error.rfind("ORA-01756", 0), 0u);
    EXPECT_FALSE(Tokenize("select \"abc from dual", &tokens, &error));
    EXPECT_FALSE(Tokenize("select 1 /* open", &tokens, &error));
    // A doubled quote stays inside the literal: tokens[0] is select and tokens[1] keeps the whole
    // literal, quotes included.
    ASSERT_TRUE(Tokenize("select 'it''s' from x", &tokens, &error));
    EXPECT_EQ(tokens[1].text, "'it''s'");
}

TEST(Translate, PlainIdentifiers)
{
    // Accepted names start with a letter and go on with letters, digits, _, $ or #; empty text, a
    // leading digit or underscore, spaces, quotes, semicolons, dots, minus signs and quoted names
    // are refused, and so is a name of 129 characters.
    for (const char* ok : {"STANDS", "a", "T_1", "X$Y", "N#1"})
        EXPECT_TRUE(IsPlainIdentifier(ok)) << ok;
    for (const char* bad : {"", "1A", "_A", "A B", "A'B", "A;B", "A.B", "\"A\"", "A-B"})
        EXPECT_FALSE(IsPlainIdentifier(bad)) << bad;
    EXPECT_FALSE(IsPlainIdentifier(std::string(129, 'A')));
}
