// Dates, numbers and geometries as the library stores and hands them out.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Catalog.h"
#include "Feature.h"
#include "NumberText.h"
#include "OracleDate.h"
#include "SdoGeometry.h"

using namespace oracle;

// RR takes 24 to 2024 and 87 to 1987, 01 PM gives hour 13 and 12 AM hour 0 whichever meridian word
// the format uses, surrounding spaces are skipped, and a text ending before its format still
// parses with the missing time at zero.
TEST(Dates, ParseByFormat)
{
    struct Case {
        const char* text;
        const char* format;
        const char* iso;
    } cases[] = {
        {"01.05.2001 10:30:00", "dd.mm.yyyy hh24:mi:ss", "2001-05-01 10:30:00"},
        {"5.6.2021", "dd.mm.yyyy hh24:mi:ss", "2021-06-05 00:00:00"},  // the text may end early
        {"31.12.1999", "dd.mm.yyyy", "1999-12-31 00:00:00"},
        {"29-FEB-24", "DD-MON-RR", "2024-02-29 00:00:00"},
        {"15-jun-87", "DD-MON-RR", "1987-06-15 00:00:00"},
        {"2020/01/02 01:02:03 PM", "yyyy/mm/dd hh:mi:ss AM", "2020-01-02 13:02:03"},
        {"2020-01-02 12:00:00 AM", "yyyy-mm-dd hh12:mi:ss pm", "2020-01-02 00:00:00"},
        {"  07.08.2009  ", "dd.mm.yyyy", "2009-08-07 00:00:00"},
        {"07/08/2009", "dd.mm.yyyy", "2009-08-07 00:00:00"},  // any punctuation matches
        {"year 2009", "\"year\" yyyy", "2009-"},
    };
    for (const Case& c : cases) {
        DateTime d;
        std::string error;
        ASSERT_TRUE(ParseDate(c.text, c.format, &d, &error)) << c.text << ": " << error;
        // Only the expected prefix is compared, so "2009-" checks the year alone for the format
        // with a quoted literal.
        EXPECT_EQ(ToIsoText(d).substr(0, std::string(c.iso).size()), c.iso) << c.text;
    }
}

TEST(Dates, RefusedTexts)
{
    struct Case {
        const char* text;
        const char* format;
        const char* code;
    } cases[] = {
        {"32.01.2001", "dd.mm.yyyy", "ORA-01847"},
        {"29.02.2001", "dd.mm.yyyy", "ORA-01847"},
        {"01.13.2001", "dd.mm.yyyy", "ORA-01843"},
        {"01.01.2001 24:00:00", "dd.mm.yyyy hh24:mi:ss", "ORA-01850"},
        {"01.01.2001 10:60:00", "dd.mm.yyyy hh24:mi:ss", "ORA-01851"},
        {"aa.01.2001", "dd.mm.yyyy", "ORA-01858"},
        {"01.01.2001 extra", "dd.mm.yyyy", "ORA-01830"},
        {"01-XYZ-01", "dd-mon-rr", "ORA-01843"},
        {"01.01.2001", "dd.qq.yyyy", "ORA-01821"},
    };
    // Each refusal begins with its code: day 32 and 29 February 2001, not a leap year, share one;
    // month 13 and the month name XYZ share another; hour 24, minute 60, letters for digits, text
    // left over and the unknown element qq each have their own.
    for (const Case& c : cases) {
        DateTime d;
        std::string error;
        EXPECT_FALSE(ParseDate(c.text, c.format, &d, &error)) << c.text;
        EXPECT_EQ(error.rfind(c.code, 0), 0u) << c.text << ": " << error;
    }
}

TEST(Dates, FormatAndIsoRoundTrip)
{
    DateTime d;
    ASSERT_TRUE(FromIsoText("2001-05-01 13:04:05", &d));
    // Month names follow the case of the format word, MON giving MAY and Mon giving May; RR prints
    // two digits, and hh with AM prints 13:04 as 01:04 PM.
    EXPECT_EQ(FormatDate(d, "dd.mm.yyyy hh24:mi:ss"), "01.05.2001 13:04:05");
    EXPECT_EQ(FormatDate(d, "DD-MON-RR"), "01-MAY-01");
    EXPECT_EQ(FormatDate(d, "Mon dd yyyy hh:mi AM"), "May 01 2001 01:04 PM");
    // A date without time reads as midnight, and a T between date and time is accepted.
    ASSERT_TRUE(FromIsoText("2001-05-01", &d));
    EXPECT_EQ(ToIsoText(d), "2001-05-01 00:00:00");
    EXPECT_TRUE(FromIsoText("2001-05-01T10:00:00", &d));
    // Refused: empty text, unpadded month and day, February 30, day-first order, missing seconds
    // and a trailing character.
    for (const char* bad :
         {"", "2001-5-1", "2001-02-30", "01.05.2001", "2001-05-01 10:00", "2001-05-01 10:00:00x"})
        EXPECT_FALSE(FromIsoText(bad, &d)) << bad;
}

TEST(Numbers, StrictTextWithoutLocale)
{
    double d;
    long long i;
    // ParseNumberText takes a sign, a point with digits on either side, an exponent and
    // surrounding spaces; a comma, an inner space, an exponent without digits, two signs, trailing
    // text, a lone point, nan and inf are refused.
    for (const char* ok : {"12", "-3.5", "+4", ".5", "5.", "1e3", " 7 ", "-0.25E-2"})
        EXPECT_TRUE(ParseNumberText(ok, &d)) << ok;
    for (const char* bad :
         {"", "2,5", "1 2", "abc", "1e", "--1", "1;drop table x", ".", "nan", "inf"})
        EXPECT_FALSE(ParseNumberText(bad, &d)) << bad;
    EXPECT_TRUE(ParseIntegerText("-42", &i));
    EXPECT_EQ(i, -42);
    // ParseIntegerText refuses a fraction even when it is zero, and twenty digits, beyond the
    // range of long long.
    EXPECT_FALSE(ParseIntegerText("4.0", &i));
    EXPECT_FALSE(ParseIntegerText("99999999999999999999", &i));
    // FormatNumber drops a zero fraction, prints 0.1 + 0.2 with all seventeen digits that read
    // back to the same double, and prints negative zero as 0.
    EXPECT_EQ(FormatNumber(12.5), "12.5");
    EXPECT_EQ(FormatNumber(3.0), "3");
    EXPECT_EQ(FormatNumber(0.1 + 0.2), "0.30000000000000004");
    EXPECT_EQ(FormatNumber(-0.0), "0");
}

TEST(ColumnTypes, DeclaredTypesAsOracleDescribesThem)
{
    struct Case {
        const char* decl;
        int code, size, precision, scale;
    } cases[] = {
        {"NUMBER(10)", 2, 22, 10, 0},   {"number(12,2)", 2, 22, 12, 2},
        {"NUMBER", 2, 22, 0, -127},     {"NUMBER(5,-2)", 2, 22, 5, -2},
        {"INTEGER", 2, 22, 38, 0},      {"FLOAT", 2, 22, 126, -127},
        {"VARCHAR2(40)", 1, 40, 0, 0},  {"varchar2( 300 )", 1, 300, 0, 0},
        {"CHAR(2)", 96, 2, 0, 0},       {"DATE", 12, 7, 0, 0},
        {"SDO_GEOMETRY", 108, 1, 0, 0}, {"MDSYS.SDO_GEOMETRY", 108, 1, 0, 0},
        {"TIMESTAMP", 187, 11, 0, 6},
    };
    // Letter case, spaces inside the brackets and an MDSYS prefix leave the result unchanged;
    // NUMBER without precision gives precision 0 and scale -127, and a negative scale is kept.
    for (const Case& c : cases) {
        ColumnType t = DescribeColumnType(c.decl, 0);
        EXPECT_EQ(t.code, c.code) << c.decl;
        EXPECT_EQ(t.size, c.size) << c.decl;
        EXPECT_EQ(t.precision, c.precision) << c.decl;
        EXPECT_EQ(t.scale, c.scale) << c.decl;
    }
    // With no declared type the SQLite storage class decides: integer gives code 2 and text code
    // 1, the codes of NUMBER and VARCHAR2 above.
    EXPECT_EQ(DescribeColumnType(nullptr, 1 /*SQLITE_INTEGER*/).code, 2);
    EXPECT_EQ(DescribeColumnType("", 3 /*SQLITE_TEXT*/).code, 1);
}

namespace {

// Converts a geometry to its record, copies each part's coordinates out and frees the record; a
// null record gives no parts and leaves gtype, px and py untouched.
std::vector<std::vector<double>> recordParts(const SdoGeometry& g, int* gtype, double* px,
                                             double* py)
{
    SdoGeometryRecord* r = NewSdoRecord(g);
    std::vector<std::vector<double>> parts;
    if (!r)
        return parts;
    *gtype = r->gtype;
    *px = r->pointX;
    *py = r->pointY;
    for (int i = 0; i < r->partCount; ++i)
        parts.emplace_back(r->parts[i].points, r->parts[i].points + 2 * r->parts[i].pointCount);
    FreeSdoRecord(r);
    return parts;
}

}  // namespace

TEST(Geometry, RecordParts)
{
    int gtype;
    double px, py;
    SdoGeometry g;

    // A stored point has no parts: the record carries it in its point.
    g.gtype = 2001;
    g.hasPoint = true;
    g.point[0] = 5;
    g.point[1] = 6;
    EXPECT_TRUE(recordParts(g, &gtype, &px, &py).empty());
    // px and py come from the record's pointX and pointY.
    EXPECT_EQ(px, 5);
    EXPECT_EQ(py, 6);

    // Polygon with a hole: one part per ring.
    g = SdoGeometry();
    g.gtype = 2003;
    // Triplets of offset, type and interpretation; offsets count ordinates from 1, so offset 11
    // starts the hole at ordinates[10], the value 2 checked below, and the outer ring keeps the 10
    // values before it.
    g.elemInfo = {1, 1003, 1, 11, 2003, 1};
    g.ordinates = {0, 0, 10, 0, 10, 10, 0, 10, 0, 0, 2, 2, 2, 8, 8, 8, 8, 2, 2, 2};
    auto parts = recordParts(g, &gtype, &px, &py);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].size(), 10u);
    EXPECT_EQ(parts[1][0], 2);
    EXPECT_EQ(gtype, 2003);

    // An optimised rectangle becomes its closed ring.
    g = SdoGeometry();
    g.gtype = 2003;
    g.elemInfo = {1, 1003, 3};
    // Corners (1,2) and (5,7) expand to (1,2), (5,2), (5,7), (1,7) and back to (1,2).
    g.ordinates = {1, 2, 5, 7};
    parts = recordParts(g, &gtype, &px, &py);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0], (std::vector<double>{1, 2, 5, 2, 5, 7, 1, 7, 1, 2}));

    // A point cluster: one part per point.
    g = SdoGeometry();
    g.gtype = 2005;
    // elemInfo 1, 1, 3 is a single element holding three points, yet it yields three parts.
    g.elemInfo = {1, 1, 3};
    g.ordinates = {1, 1, 2, 2, 3, 3};
    parts = recordParts(g, &gtype, &px, &py);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[2], (std::vector<double>{3, 3}));

    // Three dimensions: z is dropped. A compound line is one part.
    g = SdoGeometry();
    g.gtype = 3002;
    // A compound header followed by two line pieces at offsets 1 and 7, counted in ordinates of x,
    // y, z triples; the pieces join into one part of four points with every z dropped.
    g.elemInfo = {1, 4, 2, 1, 2, 1, 7, 2, 2};
    g.ordinates = {0, 0, 9, 1, 1, 9, 2, 0, 9, 3, 3, 9};
    parts = recordParts(g, &gtype, &px, &py);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0], (std::vector<double>{0, 0, 1, 1, 2, 0, 3, 3}));

    // Offsets outside the ordinates hand out nothing rather than reading past them.
    g = SdoGeometry();
    g.gtype = 2002;
    // The element starts at offset 7 but only four ordinates exist.
    g.elemInfo = {7, 2, 1};
    g.ordinates = {0, 0, 1, 1};
    EXPECT_TRUE(recordParts(g, &gtype, &px, &py).empty());
}

TEST(Geometry, FromRecordPartsAndStoredRoundTrip)
{
    const double xy[] = {0, 0, 4, 0, 4, 4, 0, 4, 1, 1, 1, 2, 2, 2};  // ring open, hole of 3 points
    const int counts[] = {4, 3};
    SdoGeometry g;
    std::string error;
    // Rings are closed on the way in, 5 + 4 points giving 18 ordinates; the hole offset 11 follows
    // from the outer ring's 10 values, and srid 3301 is stored.
    ASSERT_TRUE(GeometryFromParts(xy, counts, 2, FT_POLYGON, 3301, &g, &error));
    EXPECT_EQ(g.gtype, 2003);
    EXPECT_EQ(g.elemInfo, (std::vector<int32_t>{1, 1003, 1, 11, 2003, 1}));
    EXPECT_EQ(g.ordinates.size(), 18u);  // both rings closed

    // The blob decodes back to the same type, srid and ordinates, and StoredBox reads the box
    // straight from it, its third value 4 matching the far edge of the 4 by 4 ring.
    std::string blob = EncodeGeometry(g);
    SdoGeometry back;
    ASSERT_TRUE(DecodeGeometry(blob.data(), blob.size(), &back));
    EXPECT_EQ(back.gtype, 2003);
    EXPECT_TRUE(back.hasSrid);
    EXPECT_EQ(back.srid, 3301);
    EXPECT_EQ(back.ordinates, g.ordinates);
    double box[4];
    ASSERT_TRUE(StoredBox(blob.data(), blob.size(), box));
    EXPECT_EQ(box[2], 4);
    // A cut blob or another blob is not a geometry.
    EXPECT_FALSE(DecodeGeometry(blob.data(), blob.size() - 1, &back));
    EXPECT_FALSE(DecodeGeometry("SDOX", 4, &back));

    const int one[] = {2};
    // With srid 0 no srid is stored; one part of two points is a line, 2002.
    ASSERT_TRUE(GeometryFromParts(xy, one, 1, FT_LINE, 0, &g, &error));
    EXPECT_EQ(g.gtype, 2002);
    EXPECT_FALSE(g.hasSrid);
    const int two[] = {2, 2};
    // Two parts make 2006, the second starting at offset 5 after the first's four ordinates.
    ASSERT_TRUE(GeometryFromParts(xy, two, 2, FT_LINE, 0, &g, &error));
    EXPECT_EQ(g.gtype, 2006);
    EXPECT_EQ(g.elemInfo, (std::vector<int32_t>{1, 2, 1, 5, 2, 1}));
    const int ones[] = {1, 1, 1};
    // The points go into one element of three points, not one element each.
    ASSERT_TRUE(GeometryFromParts(xy, ones, 3, FT_MULTIPOINT, 0, &g, &error));
    EXPECT_EQ(g.gtype, 2005);
    EXPECT_EQ(g.elemInfo, (std::vector<int32_t>{1, 1, 3}));
    // A single point is kept in the point field.
    ASSERT_TRUE(GeometryFromParts(xy, one, 1, FT_POINT, 0, &g, &error));
    EXPECT_TRUE(g.hasPoint);

    // Refused: the type value 64, a part of zero points and a null coordinate array.
    EXPECT_FALSE(GeometryFromParts(xy, one, 1, 64, 0, &g, &error));
    const int empty[] = {0};
    EXPECT_FALSE(GeometryFromParts(xy, empty, 1, FT_LINE, 0, &g, &error));
    EXPECT_FALSE(GeometryFromParts(nullptr, one, 1, FT_LINE, 0, &g, &error));
}
