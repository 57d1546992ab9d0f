// The geoset document's two file forms: the hand-written text fixtures (LF and CRLF, every
// key), the binary fixtures made by tests/data/geoset/make_binary_fixtures.py, the text
// reader's rules, damaged documents, round trips of both forms, and the safe replacement of
// a document file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "testing/ChildRun.h"
#include "support/ProcessIdentity.h"
#include "testing/DeadAndLiveProcess.h"
#include "documents/GeosetDocument.h"

namespace fs = std::filesystem;

namespace {

// Builds a fixture's path from the GEOSET_DATA_DIR folder and a bare file name. The join always
// uses '/', so the folder must not already end in a separator.
std::string DataFile(const char* name)
{
    return std::string(GEOSET_DATA_DIR) + "/" + name;
}

// Reads the whole file in binary mode, so CR bytes and NUL bytes come back unchanged. This matters
// for the CRLF fixture and the binary fixtures. A file that cannot be opened gives an empty
// string.
std::string Slurp(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Feeds a string to ReadText as a read-only memory stream, so the text reader can be tested
// without a file on disk. The const_cast only meets fmemopen's signature; in "rb" mode the buffer
// is not written.
bool ReadTextString(CGeoset& doc, const std::string& text)
{
    FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
    bool ok = doc.ReadText(f);
    std::fclose(f);
    return ok;
}

// Hands bytes to ReadBinary together with their count. An empty input goes to ReadBinary as a null
// stream with length 0, without opening a memory stream at all.
bool ReadBinaryString(CGeoset& doc, const std::string& bytes)
{
    if (bytes.empty())
        return doc.ReadBinary(nullptr, 0);
    FILE* f = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
    bool ok = doc.ReadBinary(f, static_cast<long long>(bytes.size()));
    std::fclose(f);
    return ok;
}

// A document of key lines below "\TABLE\1\" (and the document's own lines as given).
std::string TableDoc(const std::string& lines)
{
    // Only prefixes the "!GEOSET" line. The given lines must bring their own line ends, and no
    // end_metadata line is added.
    return "!GEOSET\n" + lines;
}

// Matches by substring, so a test names only a distinctive part of a problem message. An empty
// problem list always gives false.
bool HasProblem(const CGeoset& doc, const char* text)
{
    for (const std::string& p : doc.problems)
        if (p.find(text) != std::string::npos)
            return true;
    return false;
}

// Gives each test its own empty folder under the system temp folder. The folder name holds the
// process id and the test's name, so two test runs or two tests never share files.
class TempDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() /
              ("geoset-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run may have left if it died before TearDown.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Path(const char* name) { return (dir / name).string(); }
    fs::path dir;
};

// The first table of full.gst: every key of a vector layer's record.
void ExpectRoadsTable(const CGeosetTable& a)
{
    EXPECT_STREQ(a.file, "Data\\ROADS.shp");
    EXPECT_STREQ(a.description, "Teed ja rajad");
    struct Flag {
        const char* name;
        int32_t value, expected;
    };
    const Flag flags[] = {
        {"hasBrush", a.hasBrush, 1},
        {"hasFont", a.hasFont, 1},
        {"hasLinePen", a.hasLinePen, 1},
        {"hasSymbol", a.hasSymbol, 1},
        {"hasLabel", a.hasLabel, 1},
        {"hasZoom", a.hasZoom, 1},
        {"hasRaster", a.hasRaster, 0},
        {"hasLabelZoom", a.hasLabelZoom, 1},
        {"ISVISIBLE", a.isVisible, 1},
        {"AUTOLABEL", a.autoLabel, 1},
        {"DRAWLABELSAFTER", a.drawLabelsAfter, 1},
        {"SHOWLINEDIRECTION", a.showLineDirection, 0},
        {"SHOWNODES", a.showNodes, 1},
        {"SHOWCENTROIDS", a.showCentroids, 1},
        {"EDITABLE", a.editable, 0},
        {"SELECTABLE", a.selectable, 1},
        {"REGISTERINGEOODICT", a.registerInGeoDict, 1},
        {"ZOOM\\UNIT", a.zoomUnit, 7},
        {"BRUSH\\Pattern", a.brushPattern, 5},
        {"BRUSH\\Forecolor", static_cast<int32_t>(a.brushForecolor), 0x0000FF},
        {"BRUSH\\Backcolor", static_cast<int32_t>(a.brushBackcolor), 0x00FF00},
        {"BRUSH\\Transparent", a.brushTransparent, 1},
        {"BRUSH\\Alpha", a.brushAlpha, 30},
        {"PEN\\LineWidth (no first-digit rule)", a.penLineWidth, 13},
        {"PEN\\LineStyle", a.penLineStyle, 1},
        {"PEN\\Pattern", a.penPattern, 4},
        {"PEN\\Color", static_cast<int32_t>(a.penColor), 0x112233},
        {"LINEPEN\\LineWidth 12", a.linePenLineWidth, 1},
        {"LINEPEN\\LineStyle", a.linePenLineStyle, 2},
        {"LINEPEN\\Pattern", a.linePenPattern, 7},
        {"LINEPEN\\Color", static_cast<int32_t>(a.linePenColor), 0x445566},
        {"FONT\\Style", a.fontStyle, 1},
        {"FONT\\ExtStyle", a.fontExtStyle, 1},
        {"FONT\\Size", a.fontSize, 14},
        {"FONT\\Forecolor", static_cast<int32_t>(a.fontForecolor), 0xFF0000},
        {"FONT\\Backcolor", static_cast<int32_t>(a.fontBackcolor), 0xEFCDAB},
        {"FONT\\Opaque", a.fontOpaque, 1},
        {"SYMBOL\\Type", a.symbolType, 0},
        {"SYMBOL\\Code", a.symbolCode, 40},
        {"SYMBOL\\Color", static_cast<int32_t>(a.symbolColor), 0x0000FF},
        {"SYMBOL\\Pointsize", a.symbolPointsize, 11},
        {"SYMBOL\\Font\\Style", a.symbolFontStyle, 2},
        {"SYMBOL\\Font\\ExtStyle", a.symbolFontExtStyle, 3},
        {"SYMBOL\\Font\\Size", a.symbolFontSize, 12},
        {"SYMBOL\\Font\\Forecolor", static_cast<int32_t>(a.symbolFontForecolor), 0xFFFFFF},
        {"SYMBOL\\Font\\Backcolor", static_cast<int32_t>(a.symbolFontBackcolor), 0x030201},
        {"SYMBOL\\Font\\Opaque", a.symbolFontOpaque, 1},
        {"SYMBOL\\Font\\Rotation", a.symbolFontRotation, 45},
        {"LABEL\\FONT\\Style", a.labelFontStyle, 1},
        {"LABEL\\FONT\\ExtStyle", a.labelFontExtStyle, 1},
        {"LABEL\\FONT\\Size", a.labelFontSize, 9},
        {"LABEL\\FONT\\Forecolor", static_cast<int32_t>(a.labelFontForecolor), 0x000080},
        {"LABEL\\FONT\\Backcolor", static_cast<int32_t>(a.labelFontBackcolor), 0xFFFF00},
        {"LABEL\\FONT\\Opaque", a.labelFontOpaque, 1},
        {"LABEL\\DUPLICATE", a.labelDuplicate, 1},
        {"LABEL\\ALONG", a.labelAlong, 3},
        {"LABEL\\OVERLAP", a.labelOverlap, 1},
        {"LABEL\\PARTIALOBJECTS", a.labelPartialObjects, 1},
        {"LABEL\\LINETYPE", a.labelLineType, 1},
        {"LABEL\\OFFSET", a.labelOffset, 2},
        {"LABEL\\POSITION", a.labelPosition, 7},
    };
    // The streamed name labels the failing row, since every row checks the same expression.
    for (const Flag& f : flags)
        EXPECT_EQ(f.value, f.expected) << f.name;
    EXPECT_DOUBLE_EQ(a.zoomMin, 100.0);
    EXPECT_DOUBLE_EQ(a.zoomMax, 5000.0);
    EXPECT_DOUBLE_EQ(a.labelZoomMin, 10.5);
    EXPECT_DOUBLE_EQ(a.labelZoomMax, 2000.25);  // written with a decimal comma
    EXPECT_STREQ(a.fontDescription, "Arial");
    EXPECT_STREQ(a.symbolFontDescription, "Brenvolt Map");
    EXPECT_STREQ(a.labelFontDescription, "Tahoma");
    EXPECT_STREQ(a.labelField, "NIMI");
}

// The values of full.gst, checked for the LF and the CRLF file alike.
void ExpectFullDocument(CGeoset& doc)
{
    EXPECT_EQ(doc.version, 500);
    EXPECT_EQ(doc.projection, "CoordSys Earth Projection 8,104,7");
    EXPECT_DOUBLE_EQ(doc.center.x, 550000.0);
    EXPECT_DOUBLE_EQ(doc.center.y, 6500000.0);
    EXPECT_DOUBLE_EQ(doc.centerUser.x, 551000.5);
    EXPECT_DOUBLE_EQ(doc.centerUser.y, 6501000.25);
    EXPECT_DOUBLE_EQ(doc.mbr[0], 500000.0);
    EXPECT_DOUBLE_EQ(doc.mbr[1], 6400000.0);
    EXPECT_DOUBLE_EQ(doc.mbr[2], 600000.0);
    EXPECT_DOUBLE_EQ(doc.mbr[3], 6600000.0);
    EXPECT_DOUBLE_EQ(doc.zoomLevel, 2500.0);
    EXPECT_EQ(doc.autoLayer, 1);
    EXPECT_EQ(doc.mapUnit, 7);
    EXPECT_EQ(doc.rotation, 15);
    // Stops the test here if the count differs, so the GetTable calls for indexes 0 to 2 below
    // never reach a missing record.
    ASSERT_EQ(doc.GetTableCount(), 3);

    ExpectRoadsTable(*doc.GetTable(0));

    const CGeosetTable& b = *doc.GetTable(1);
    EXPECT_STREQ(b.file, "ORTHO.TIF");
    EXPECT_STREQ(b.description, "Ortofoto");
    EXPECT_EQ(b.hasRaster, 1);
    EXPECT_EQ(b.hasLabel, 1);
    // The five vector group flags of the raster record are checked together as one sum.
    EXPECT_EQ(b.hasBrush + b.hasFont + b.hasLinePen + b.hasSymbol + b.hasZoom, 0);
    EXPECT_EQ(b.rasterTransparent, 1);
    EXPECT_EQ(b.rasterTransparentColor, 0xFFFFFFu);
    EXPECT_EQ(b.rasterAlpha, 40);
    EXPECT_EQ(b.rasterBrightness, -10);
    EXPECT_EQ(b.rasterContrast, 25);
    EXPECT_EQ(b.rasterGrayscale, 1);
    EXPECT_STREQ(b.labelFontDescription, "Verdana");
    // Fields without a line keep their reset values.
    EXPECT_EQ(b.linePenLineWidth, 1);
    EXPECT_EQ(b.fontSize, 10);
    EXPECT_EQ(b.zoomUnit, 7);

    const CGeosetTable& c = *doc.GetTable(2);
    EXPECT_STREQ(c.file, "punktid.shp");
    EXPECT_STREQ(c.description, "punktid");  // from FILE, without its extension
    EXPECT_EQ(c.isVisible, 0);
    EXPECT_EQ(c.selectable, 1);
    EXPECT_EQ(c.hasSymbol, 1);
    EXPECT_EQ(c.symbolCode, 35);
    EXPECT_EQ(c.symbolColor, 0xFF0000u);
    EXPECT_STREQ(c.labelFontDescription, "");
}

}  // namespace

// The LF and CRLF copies of full.gst must read to identical values. The folder is the document's
// own directory with a trailing '/', and records' relative paths are resolved against it.
TEST(GeosetText, FixtureWithEveryKeyReadsTheSameWithLfAndCrlf)
{
    for (const char* name : {"full.gst", "full_crlf.gst"}) {
        SCOPED_TRACE(name);
        CGeoset doc;
        ASSERT_TRUE(doc.ReadGeoset(DataFile(name).c_str()));
        EXPECT_EQ(doc.folder, std::string(GEOSET_DATA_DIR) + "/");
        ExpectFullDocument(doc);
    }
}

// Each case starts from projection "P" and centre (1, 2), so an unchanged value shows the line was
// ignored. A bare "8,104,7" gains the "CoordSys Earth Projection " prefix, while "EPSG:3301" is
// kept as written. Inner quotes are dropped, and an empty value clears the projection. In
// "500000,5,6500000,25" the commas are read as decimal commas, giving (500000.5, 6500000.25).
// "5,6" and "no pair" leave the centre alone. Keys in another letter case are not recognised.
TEST(GeosetText, DocumentValues)
{
    struct Case {
        const char* line;
        const char* projection;
        double x, y;
    };
    // The projection's and the centre's rules, with a start of (1, 2).
    const Case cases[] = {
        {"\"\\GEOSET\\PROJECTION\" = \"8,104,7\"", "CoordSys Earth Projection 8,104,7", 1, 2},
        {"\"\\GEOSET\\PROJECTION\" = \"EPSG:3301\"", "EPSG:3301", 1, 2},
        {"\"\\GEOSET\\PROJECTION\" = \"CoordSys Earth Projection 3,33,\"m\",24\"",
         "CoordSys Earth Projection 3,33,m,24", 1, 2},
        {"\"\\GEOSET\\PROJECTION\" = \"\"", "", 1, 2},
        {"\"\\GEOSET\\CENTER_USER\" = \"5,6\"", "P", 1, 2},
        {"\"\\GEOSET\\CENTER_USER\" = \"500000.0,6500000.0\"", "P", 500000, 6500000},
        {"\"\\GEOSET\\CENTER_USER\" = \"500000,5,6500000,25\"", "P", 500000.5, 6500000.25},
        {"\"\\GEOSET\\CENTER_USER\" = \"  12.5 , 7 \"", "P", 12.5, 7},
        {"\"\\GEOSET\\CENTER_USER\" = \"no pair\"", "P", 1, 2},
        {"\"\\GEOSET\\center_user\" = \"10,20\"", "P", 1, 2},
        {"\"\\geoset\\CENTER_USER\" = \"10,20\"", "P", 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        CGeoset doc;
        doc.projection = "P";
        doc.centerUser = CGeoPoint{1, 2};
        // The result is not checked. A document without a table is refused (see
        // DocumentsThatCannotBeRead), yet the document-level values it read are still expected on
        // doc.
        ReadTextString(doc, TableDoc(std::string(c.line) + "\n"));
        EXPECT_EQ(doc.projection, c.projection);
        EXPECT_DOUBLE_EQ(doc.centerUser.x, c.x);
        EXPECT_DOUBLE_EQ(doc.centerUser.y, c.y);
    }
}

// Records follow runs of lines with one table number, not the number itself. The second "\TABLE\1"
// after "\TABLE\2" starts a third record, and later lines fill that one. "!VERSION 450 " followed
// by CRLF still gives 450. A ZOOM\MIN line also turns on hasZoom.
TEST(GeosetText, TableRunsValuesAndVersion)
{
    CGeoset doc;
    ASSERT_TRUE(ReadTextString(doc, TableDoc("!VERSION 450 \r\n"
                                             "\"\\TABLE\\1\\FILE\" = \"a.tab\"\n"
                                             "\"\\TABLE\\2\\FILE\" = \"b.tab\"\n"
                                             "\"\\TABLE\\1\\FILE\" = \"c.tab\"\n"
                                             "\"\\TABLE\\1\\ZOOM\\MIN\" = \"1\"\n"
                                             "\"\\TABLE\\1\\ISVISIBLE\" = \"true\"\n"
                                             "\"\\TABLE\\1\\SELECTABLE\" = \"TRUE\"\n"
                                             "\"\\TABLE\\1\\DESCRIPTION\" = \"C name\"\n"
                                             "\"\\TABLE\\1\\DISPLAY\\PEN\" = \"\"\n")));
    EXPECT_EQ(doc.version, 450);
    ASSERT_EQ(doc.GetTableCount(), 3);
    EXPECT_STREQ(doc.GetTable(0)->file, "a.tab");
    EXPECT_STREQ(doc.GetTable(1)->file, "b.tab");
    const CGeosetTable& c = *doc.GetTable(2);
    EXPECT_STREQ(c.file, "c.tab");
    EXPECT_STREQ(c.description, "C name");
    EXPECT_EQ(c.hasZoom, 1);
    EXPECT_DOUBLE_EQ(c.zoomMin, 1.0);
    EXPECT_EQ(c.isVisible, 0);  // only "TRUE" is true
    EXPECT_EQ(c.selectable, 1);
    EXPECT_EQ(c.hasBrush, 0);  // a group line without value sets nothing
}

// A line pen width above 10 keeps only its first digit: 12 gives 1, 25 gives 2 and 100 gives 1.
// Exactly 10 and negative values stay as written, and "x" reads as 0. hasLinePen is set even when
// the value is not a number.
TEST(GeosetText, LinePenWidthsAboveTenKeepTheirFirstDigit)
{
    struct Case {
        const char* value;
        int width;
    };
    const Case cases[] = {{"10", 10}, {"12", 1}, {"25", 2}, {"100", 1}, {"-3", -3}, {"x", 0}};
    for (const Case& c : cases) {
        CGeoset doc;
        ASSERT_TRUE(ReadTextString(
            doc, TableDoc(std::string("\"\\TABLE\\1\\DISPLAY\\LINEPEN\\LineWidth\" = \"") +
                          c.value + "\"\n")));
        EXPECT_EQ(doc.GetTable(0)->linePenLineWidth, c.width) << c.value;
        EXPECT_EQ(doc.GetTable(0)->hasLinePen, 1);
    }
}

// Numbers beyond the int range are held at its ends, sizes of text and symbols at 1000, in the
// text form and in the binary form alike.
TEST(GeosetText, NumbersAreHeldToTheirRanges)
{
    // A pointer to member lets one loop check fields of different names.
    struct Case {
        const char* key;
        const char* value;
        int32_t CGeosetTable::*field;
        int32_t held;
    };
    const Case cases[] = {
        {"DISPLAY\\BRUSH\\Pattern", "-2147483649", &CGeosetTable::brushPattern, INT32_MIN},
        {"DISPLAY\\BRUSH\\Pattern", "99999999999999999999", &CGeosetTable::brushPattern, INT32_MAX},
        {"DISPLAY\\PEN\\LineWidth", "2147483648", &CGeosetTable::penLineWidth, INT32_MAX},
        {"DISPLAY\\SYMBOL\\Font\\Size", "2147483648", &CGeosetTable::symbolFontSize, 1000},
        {"DISPLAY\\SYMBOL\\Pointsize", "1001", &CGeosetTable::symbolPointsize, 1000},
        {"DISPLAY\\FONT\\Size", "1000", &CGeosetTable::fontSize, 1000},
        {"LABEL\\FONT\\Size", "40000", &CGeosetTable::labelFontSize, 1000},
        {"LABEL\\FONT\\Size", "-5", &CGeosetTable::labelFontSize, -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value);
        CGeoset doc;
        ASSERT_TRUE(ReadTextString(
            doc, TableDoc(std::string("\"\\TABLE\\1\\") + c.key + "\" = \"" + c.value + "\"\n")));
        // A 32-bit field is held at INT32_MIN or INT32_MAX. A size field is held at 1000, while -5
        // passes unchanged.
        EXPECT_EQ(doc.GetTable(0)->*c.field, c.held);
        // The binary form holds every 32-bit value; the sizes are held the same way.
        doc.GetTable(0)->*c.field = std::strtoll(c.value, nullptr, 10) > 1000 ? INT32_MAX : c.held;
        std::string bytes;
        // An empty folder is passed, so no file path is turned relative.
        ASSERT_TRUE(doc.FormatBinary("", bytes));
        CGeoset back;
        ASSERT_TRUE(ReadBinaryString(back, bytes));
        EXPECT_EQ(back.GetTable(0)->*c.field, c.held);
    }
}

// Cases in order: empty input; a document without any table line; a table line cut before its line
// end, which is not taken; and table lines whose values are all empty. Each must make ReadText
// return false, as must a path that does not exist.
TEST(GeosetText, DocumentsThatCannotBeRead)
{
    const char* cases[] = {
        "",
        "!GEOSET\n\"\\GEOSET\\PROJECTION\" = \"EPSG:3301\"\n",  // no table
        "!GEOSET\n\"\\TABLE\\1\\FILE\" = \"a.tab\"",            // its only table line has no end
        "!GEOSET\n\"\\TABLE\\1\" = \"\"\n\"\\TABLE\\1\\FILE\" = \"\"\n",  // no values
    };
    for (const char* text : cases) {
        CGeoset doc;
        EXPECT_FALSE(ReadTextString(doc, text)) << text;
    }
    CGeoset doc;
    EXPECT_FALSE(doc.ReadGeoset("/no/such/folder/map.gst"));
}

// The damaged fixture still loads. A key whose value is bad keeps its reset value (line pen colour
// 0, zoom minimum 0) while its group flag is set all the same. Text is cut to the record's size,
// and a missing line end is listed in problems.
TEST(GeosetText, DamagedDocumentLoadsWhatItCan)
{
    CGeoset doc;
    ASSERT_TRUE(doc.ReadGeoset(DataFile("damaged.gst").c_str()));
    EXPECT_EQ(doc.version, 0);  // "!VERSION" without a number
    ASSERT_EQ(doc.GetTableCount(), 3);
    const CGeosetTable& a = *doc.GetTable(0);
    EXPECT_STREQ(a.file, "roads.shp");
    EXPECT_EQ(a.linePenColor, 0u);
    EXPECT_EQ(a.hasLinePen, 1);
    EXPECT_EQ(a.hasZoom, 1);
    EXPECT_DOUBLE_EQ(a.zoomMin, 0.0);
    EXPECT_STREQ(doc.GetTable(1)->file, "unterminated quote");
    const CGeosetTable& c = *doc.GetTable(2);
    EXPECT_STREQ(c.file, "missing.shp");
    EXPECT_EQ(std::string(c.description), std::string(49, 'x'));
    EXPECT_DOUBLE_EQ(doc.centerUser.x, 0.0);
    EXPECT_DOUBLE_EQ(doc.zoomLevel, 0.0);  // "1e999" is no finite number
    EXPECT_TRUE(HasProblem(doc, "no line end"));
}

// A 5004-character path, a 3000-character key and a 70000-character line are all read without
// overrunning the record. The path is cut to 149 bytes in the record, but TableFile still returns
// it whole. With no DESCRIPTION line, the description comes from the file name, cut to 49 bytes.
// The overlong LABEL\FIELD line is dropped and noted as a problem.
TEST(GeosetText, LongLinesAndKeysDoNotOverrunTheRecord)
{
    std::string longFile(5000, 'f');
    std::string text =
        TableDoc("\"\\TABLE\\1\\FILE\" = \"" + longFile + ".shp\"\n" + "\"\\TABLE\\1\\" +
                 std::string(3000, 'K') + "\\x\" = \"1\"\n" + "\"\\TABLE\\1\\LABEL\\FIELD\" = \"" +
                 std::string(70000, 'v') + "\"\n" +
                 "\"\\TABLE\\1\\LABEL\\FONT\\Description\" = \"Ääääääääääääääääääääääääääää\"\n");
    CGeoset doc;
    ASSERT_TRUE(ReadTextString(doc, text));
    const CGeosetTable& t = *doc.GetTable(0);
    EXPECT_EQ(std::strlen(t.file), 149u);
    EXPECT_EQ(doc.TableFile(t), longFile + ".shp");  // the document keeps the whole path
    EXPECT_EQ(std::strlen(t.description), 49u);
    EXPECT_STREQ(t.labelField, "");  // the line was longer than the reader takes
    EXPECT_TRUE(HasProblem(doc, "longer than the reader takes"));
    // Cut without splitting a two-byte letter: 24 letters fit in 49 bytes.
    EXPECT_EQ(std::strlen(t.labelFontDescription), 48u);
}

TEST(GeosetText, TextsTheFormCannotKeepRefuseTheDocument)
{
    // A quotation mark is dropped by the reader and a line break ends the line: a layer text
    // holding either would come back as another file or name, or start lines of its own.
    struct Case {
        const char* file;
        const char* description;
        const char* labelField;
        const char* projection;
        int refusal;
    };
    const Case cases[] = {
        {"/maps/a.shp", "a", "NIMI", "EPSG:3301", 0},
        {"/maps/Kvartal \"A\".shp", "Kvartal A", "", "EPSG:3301", SAVE_REFUSED_CHARACTER},
        {"/maps/kaks\nrida.shp", "kaks", "", "EPSG:3301", SAVE_REFUSED_CHARACTER},
        {"/maps/a.shp", "x\"\n\"\\TABLE\\2\\FILE\" = \"evil.shp", "", "EPSG:3301",
         SAVE_REFUSED_CHARACTER},
        {"/maps/a.shp", "a", "a\r\nb", "EPSG:3301", SAVE_REFUSED_CHARACTER},
        {"/maps/a.shp", "a", "\"ha \"+PINDALA", "EPSG:3301", SAVE_REFUSED_CHARACTER},
        {"/maps/a.shp", "a", "", "EPSG:3301\n\"\\GEOSET\\ZOOMLEVEL\" = \"99\"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + std::string(" ") + c.description + " " + c.labelField);
        CGeoset doc;
        // Only one record is made; the test never calls ReadText, so every record value comes from
        // these assignments.
        CGeosetTable* t = doc.NewTable(1);
        doc.SetTableFile(*t, c.file);
        std::strcpy(t->description, c.description);
        std::strcpy(t->labelField, c.labelField);
        t->hasLabel = 1;
        doc.projection = c.projection;
        // Preset so that a refused FormatText can be shown to leave its output untouched.
        std::string text = "untouched";
        // A line break in the projection also makes FormatText fail, yet the last case expects
        // refusal 0 for it, so success is computed apart from the refusal.
        const bool kept = !c.refusal && !std::strchr(c.projection, '\n');
        EXPECT_EQ(doc.FormatText("/maps/", text), kept);
        EXPECT_EQ(doc.refusal, c.refusal);
        if (!kept) {
            EXPECT_EQ(text, "untouched");
            if (c.refusal) {
                // The refused layer is named by its description, which is how a caller can report
                // which layer holds the text.
                EXPECT_EQ(doc.refusedLayer, c.description);
            }
            continue;
        }
        CGeoset back;
        ASSERT_TRUE(ReadTextString(back, text));
        ASSERT_EQ(back.GetTableCount(), 1);
        // "/maps/a.shp" written for the folder "/maps/" comes back as "a.shp".
        EXPECT_EQ(back.TableFile(*back.GetTable(0)), "a.shp");
        EXPECT_STREQ(back.GetTable(0)->labelField, c.labelField);
    }
}

// The file holds colours with red and blue swapped. Stored 0x0000FF is written as 16711680, which
// is 0xFF0000. Stored 0x123456 is written as 5649426, which is 0x563412. Reading swaps them back,
// so the round trip returns the stored values.
TEST(GeosetText, ColoursTradeRedAndBlue)
{
    CGeoset doc;
    CGeosetTable* t = doc.NewTable(1);
    std::strcpy(t->file, "a.shp");
    t->hasSymbol = t->hasBrush = 1;
    t->symbolColor = 0x0000FF;  // pure red
    t->brushForecolor = 0x123456;
    std::string text;
    ASSERT_TRUE(doc.FormatText("/", text));
    EXPECT_NE(text.find("\"\\TABLE\\1\\DISPLAY\\SYMBOL\\Color\" = \"16711680\"\n"),
              std::string::npos);
    EXPECT_NE(text.find("\"\\TABLE\\1\\DISPLAY\\BRUSH\\Forecolor\" = \"5649426\"\n"),
              std::string::npos);
    CGeoset back;
    ASSERT_TRUE(ReadTextString(back, text));
    EXPECT_EQ(back.GetTable(0)->symbolColor, 0x0000FFu);
    EXPECT_EQ(back.GetTable(0)->brushForecolor, 0x123456u);
}

// Under a locale whose decimal mark is a comma, the writer must still write '.' and the reader
// must still read it. The zoom level is written with six decimals and LABEL\ZOOM\MAX with five.
TEST(GeosetText, NumbersIgnoreTheLocale)
{
    if (!std::setlocale(LC_NUMERIC, "et_EE.utf8") && !std::setlocale(LC_NUMERIC, "de_DE.utf8"))
        GTEST_SKIP() << "no locale with a decimal comma";
    CGeoset doc;
    CGeosetTable* t = doc.NewTable(1);
    std::strcpy(t->file, "a.shp");
    t->hasZoom = t->hasLabel = t->hasLabelZoom = 1;
    t->zoomMin = 1.5;
    t->labelZoomMax = 0.25;
    doc.zoomLevel = 2500.75;
    doc.centerUser = CGeoPoint{1.5, 2.5};
    std::string text;
    ASSERT_TRUE(doc.FormatText("/", text));
    CGeoset back;
    bool ok = ReadTextString(back, text);
    // The locale is reset before any ASSERT, so a failed check cannot leave the comma locale set
    // for the tests that follow.
    std::setlocale(LC_NUMERIC, "C");
    ASSERT_TRUE(ok);
    EXPECT_NE(text.find("\"\\GEOSET\\ZOOMLEVEL\" = \"2500.750000\""), std::string::npos);
    EXPECT_NE(text.find("\"\\TABLE\\1\\LABEL\\ZOOM\\MAX\" = \"0.25000\""), std::string::npos);
    EXPECT_DOUBLE_EQ(back.zoomLevel, 2500.75);
    EXPECT_DOUBLE_EQ(back.centerUser.y, 2.5);
    EXPECT_DOUBLE_EQ(back.GetTable(0)->zoomMin, 1.5);
}

// Writes full.gst for another folder and reads the text back. Only the file path may differ; the
// rest is compared byte for byte.
TEST(GeosetText, RoundTripKeepsEveryWrittenField)
{
    CGeoset doc;
    ASSERT_TRUE(doc.ReadGeoset(DataFile("full.gst").c_str()));
    CGeoset back;
    std::string text;
    ASSERT_TRUE(doc.FormatText("/elsewhere/", text));
    ASSERT_TRUE(ReadTextString(back, text));
    ASSERT_EQ(back.GetTableCount(), doc.GetTableCount());
    EXPECT_EQ(back.projection, doc.projection);
    for (int i = 0; i < doc.GetTableCount(); ++i) {
        CGeosetTable a = *doc.GetTable(i);
        CGeosetTable b = *back.GetTable(i);
        // The line pen's width of 1 came from 12 and stays 1; the FILE is written with '/'.
        EXPECT_EQ(std::string(b.file), CGeoset::RelativeFile(a.file, "/elsewhere/")) << i;
        // The file arrays are cleared on both sides after the path check. memcmp then needs every
        // other byte of the records to be equal, reserved fields included.
        std::memset(a.file, 0, sizeof a.file);
        std::memset(b.file, 0, sizeof b.file);
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "record " << i;
    }
}

// Windows-style paths match their folder regardless of letter case, while '/' paths must match
// exactly. A folder matches only a whole path component: "/data/mapsx/" is not inside
// "/data/maps", and "C:\maps2\" is not inside "C:\maps\". Backslashes are written as '/'. A path
// that is already relative, or equal to the folder itself, is kept.
TEST(GeosetPaths, RelativeFiles)
{
    struct Case {
        const char* file;
        const char* folder;
        const char* written;
    };
    const Case cases[] = {
        {"C:\\maps2\\roads.tab", "C:\\maps\\", "C:/maps2/roads.tab"},
        {"C:\\Maps\\roads.tab", "C:\\maps\\", "roads.tab"},
        {"C:\\maps\\sub\\roads.tab", "C:/maps/", "sub/roads.tab"},
        {"/data/maps/roads.shp", "/data/maps/", "roads.shp"},
        {"/data/maps/sub/roads.shp", "/data/maps/", "sub/roads.shp"},
        {"/data/Maps/roads.shp", "/data/maps/", "/data/Maps/roads.shp"},
        {"/data/mapsx/roads.shp", "/data/maps", "/data/mapsx/roads.shp"},
        {"/data/maps/roads.shp", "/data/maps", "roads.shp"},
        {"roads.shp", "/data/maps/", "roads.shp"},
        {"/data/maps/", "/data/maps/", "/data/maps/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CGeoset::RelativeFile(c.file, c.folder), c.written)
            << c.file << " in " << c.folder;
    // FolderOf keeps everything up to and including the last '\' or '/', and gives an empty string
    // when there is none.
    EXPECT_EQ(CGeoset::FolderOf("C:\\maps\\a.gst"), "C:\\maps\\");
    EXPECT_EQ(CGeoset::FolderOf("/x/y.gst"), "/x/");
    EXPECT_EQ(CGeoset::FolderOf("a.gst"), "");
    // The binary form is chosen by a ".bgs" ending in any letter case; a name with no dot before
    // "gs" does not qualify.
    EXPECT_TRUE(CGeoset::IsBinaryName("map.BGS"));
    EXPECT_TRUE(CGeoset::IsBinaryName("map.bGs"));
    EXPECT_FALSE(CGeoset::IsBinaryName("map.gst"));
    EXPECT_FALSE(CGeoset::IsBinaryName("gs"));
}

// ---- The binary form ----

TEST(GeosetBinary, ScriptFixtureReadsFieldByField)
{
    // Reads the fixture made by the generator script; every field the script set must come back,
    // reserved ones included, and no problem may be listed.
    CGeoset doc;
    ASSERT_TRUE(doc.ReadGeoset(DataFile("two_layers.bgs").c_str()));
    EXPECT_TRUE(doc.problems.empty());
    EXPECT_EQ(doc.version, 500);
    EXPECT_EQ(doc.projection, "EPSG:3301");
    EXPECT_DOUBLE_EQ(doc.center.x, 550000.0);
    EXPECT_DOUBLE_EQ(doc.center.y, 6500000.0);
    EXPECT_DOUBLE_EQ(doc.centerUser.x, 551000.5);
    EXPECT_DOUBLE_EQ(doc.centerUser.y, 6501000.25);
    EXPECT_DOUBLE_EQ(doc.mbr[0], 500000.0);
    EXPECT_DOUBLE_EQ(doc.mbr[3], 6600000.0);
    EXPECT_DOUBLE_EQ(doc.zoomLevel, 2500.0);
    EXPECT_EQ(doc.autoLayer, 1);
    EXPECT_EQ(doc.mapUnit, 7);
    ASSERT_EQ(doc.GetTableCount(), 2);
    const CGeosetTable& a = *doc.GetTable(0);
    EXPECT_EQ(a.reserved0, 0x5A5A5A5A);
    EXPECT_EQ(a.reserved2, 77);
    // The binary reader keeps 12, while text reading of the same width gives 1.
    EXPECT_EQ(a.linePenLineWidth, 12);  // no first-digit rule in the binary form
    EXPECT_EQ(a.linePenColor, 0x445566u);
    EXPECT_EQ(a.penColor, 0x112233u);
    EXPECT_EQ(a.brushForecolor, 0x0000FFu);
    EXPECT_EQ(a.symbolFontRotation, 45);
    EXPECT_EQ(a.labelPosition, 7);
    EXPECT_DOUBLE_EQ(a.zoomMax, 5000.0);
    EXPECT_DOUBLE_EQ(a.labelZoomMin, 10.5);
    EXPECT_DOUBLE_EQ(a.labelZoomMax, 2000.25);
    EXPECT_EQ(a.hasLabelZoom, 1);
    EXPECT_STREQ(a.file, "Data\\ROADS.shp");
    EXPECT_STREQ(a.description, "Teed");
    EXPECT_STREQ(a.labelField, "NIMI");
    EXPECT_STREQ(a.labelFontDescription, "Tahoma");
    EXPECT_STREQ(a.symbolFontDescription, "Brenvolt Map");
    const CGeosetTable& b = *doc.GetTable(1);
    EXPECT_EQ(b.hasRaster, 1);
    EXPECT_EQ(b.rasterBrightness, -10);
    EXPECT_EQ(b.fontSize, 10);
    EXPECT_STREQ(b.file, "ortho.tif");
}

TEST(GeosetBinary, OurWriterGivesTheScriptsBytes)
{
    // Reads the script's bytes and writes them again for a folder that does not hold the file. The
    // output must be the same bytes, apart from the path's separator.
    const std::string fixture = Slurp(DataFile("two_layers.bgs"));
    CGeoset doc;
    ASSERT_TRUE(ReadBinaryString(doc, fixture));
    std::string written;
    ASSERT_TRUE(doc.FormatBinary("/somewhere/", written));
    // Only FILE changes: it is written with '/'.
    std::string expected = fixture;
    // The first record's file text starts 312 bytes after the header. Its fifth byte, index 4, is
    // the '\' of "Data\ROADS.shp", which the writer turns into '/'.
    expected[GEOSET_HEADER_SIZE + 312 + 4] = '/';
    // == is used on the strings rather than EXPECT_EQ, so the check is one byte-for-byte
    // comparison of the two files.
    EXPECT_TRUE(written == expected);
}

// Unlike empty text, an empty binary file reads as a document with no records. A header too short
// to read refuses the file. Every other damage loads what it can and lists a problem. A record
// count above what the file holds reads only the records present, and a negative count reads none.
TEST(GeosetBinary, DamagedFiles)
{
    struct Case {
        const char* file;
        bool read;
        int tables;
        const char* problem;
    };
    const Case cases[] = {
        {"empty.bgs", true, 0, nullptr},
        {"short_header.bgs", false, 0, "header"},
        {"truncated_record.bgs", true, 2, "record 2 ends after 400"},
        {"count_too_large.bgs", true, 1, "announces 1000000 records, the file holds 1"},
        {"count_negative.bgs", true, 0, "announces -5 records"},
        {"no_terminator.bgs", true, 1, "record 1: file has no terminator"},
        {"not_a_number.bgs", true, 1, "zoomMax is not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        CGeoset doc;
        EXPECT_EQ(doc.ReadGeoset(DataFile(c.file).c_str()), c.read);
        EXPECT_EQ(doc.GetTableCount(), c.tables);
        if (c.problem) {
            EXPECT_TRUE(HasProblem(doc, c.problem));
        }
    }

    // The second record ends after 400 bytes: fields inside them are read, and later fields keep
    // their reset values.
    CGeoset truncated;
    ASSERT_TRUE(truncated.ReadGeoset(DataFile("truncated_record.bgs").c_str()));
    const CGeosetTable& t = *truncated.GetTable(1);
    EXPECT_STREQ(t.file, "ortho.tif");  // within the 400 bytes the file holds
    EXPECT_STREQ(t.description, "");    // beyond them: the reset values
    EXPECT_EQ(t.hasRaster, 1);

    // Texts that fill their whole field without a terminator are cut: 149 for file, 49 for
    // description, 255 for the projection. Each cut is listed as a problem.
    CGeoset cut;
    ASSERT_TRUE(cut.ReadGeoset(DataFile("no_terminator.bgs").c_str()));
    EXPECT_EQ(std::string(cut.GetTable(0)->file), std::string(149, 'a'));
    EXPECT_EQ(std::string(cut.GetTable(0)->description), std::string(49, 'b'));
    EXPECT_EQ(cut.projection, std::string(255, 'P'));
    EXPECT_TRUE(HasProblem(cut, "record 1: description has no terminator"));
    EXPECT_TRUE(HasProblem(cut, "the projection has no terminator"));

    // Values that are not numbers are read as 0.0, both in the header and in a record.
    CGeoset nan;
    ASSERT_TRUE(nan.ReadGeoset(DataFile("not_a_number.bgs").c_str()));
    EXPECT_DOUBLE_EQ(nan.zoomLevel, 0.0);
    EXPECT_DOUBLE_EQ(nan.GetTable(0)->zoomMax, 0.0);
}

// An upper-case ".BGS" name is written in the binary form. Its first four bytes are 01 00 00 00,
// where a text document starts with '!'.
TEST_F(TempDir, BinaryRoundTripAndUpperCaseName)
{
    CGeoset doc;
    ASSERT_TRUE(doc.ReadGeoset(DataFile("two_layers.bgs").c_str()));
    const std::string path = Path("copy.BGS");
    ASSERT_TRUE(doc.WriteGeoset(path.c_str()));
    EXPECT_EQ(Slurp(path).substr(0, 4), std::string("\x01\0\0\0", 4));
    CGeoset back;
    ASSERT_TRUE(back.ReadGeoset(path.c_str()));
    ASSERT_EQ(back.GetTableCount(), 2);
    for (int i = 0; i < 2; ++i) {
        CGeosetTable a = *doc.GetTable(i), b = *back.GetTable(i);
        // The binary file is also written with paths relative to its own folder, so the file field
        // is compared through RelativeFile.
        EXPECT_EQ(std::string(b.file), CGeoset::RelativeFile(a.file, dir.string() + "/"));
        std::memset(a.file, 0, sizeof a.file);
        std::memset(b.file, 0, sizeof b.file);
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << i;
    }

    // No record: no binary file; the text form is written all the same.
    CGeoset none;
    // A document without records is not written in the binary form, and no file appears. The text
    // form is written, but cannot be read back, since a text document without a table is refused.
    EXPECT_FALSE(none.WriteGeoset(Path("none.bgs").c_str()));
    EXPECT_FALSE(fs::exists(Path("none.bgs")));
    EXPECT_TRUE(none.WriteGeoset(Path("none.gst").c_str()));
    CGeoset noneBack;
    EXPECT_FALSE(noneBack.ReadGeoset(Path("none.gst").c_str()));

    // A projection the header cannot hold is refused rather than cut.
    doc.projection = std::string(300, 'W');
    // A 300-character projection makes the binary save fail and create no file.
    EXPECT_FALSE(doc.WriteGeoset(Path("long.bgs").c_str()));
    EXPECT_FALSE(fs::exists(Path("long.bgs")));
}

// ---- Saving safely ----

TEST_F(TempDir, AFailedWriteLeavesTheOldDocumentWhole)
{
    // Both forms are checked: a save that fails midway must leave the old file's bytes intact and
    // no other file in the folder.
    CGeoset doc;
    ASSERT_TRUE(doc.ReadGeoset(DataFile("full.gst").c_str()));
    for (const char* name : {"map.gst", "map.bgs"}) {
        SCOPED_TRACE(name);
        const std::string path = Path(name);
        const std::string old = "old document that must survive";
        // The old content is far shorter than the new document, so a replacement that kept a piece
        // of either would show.
        std::ofstream(path, std::ios::binary) << old;
        // The child runs out of disk space (a file size limit) in the middle of the save.
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // A file size limit of 300 bytes, which the saved document exceeds, makes the write
            // fail partway. SIGXFSZ is ignored so the child gets a write error instead of being
            // killed by the signal.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            limit.rlim_cur = limit.rlim_max = 300;
            setrlimit(RLIMIT_FSIZE, &limit);
            // _exit skips atexit handlers and stdio flushing, so the child cannot touch the
            // parent's test output. Exit code 0 means WriteGeoset reported failure.
            _exit(doc.WriteGeoset(path.c_str()) ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the save reported success";
        EXPECT_EQ(Slurp(path), old);
        // Only the document itself may remain; any temporary the failed save made must be gone.
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string file = e.path().filename().string();
            EXPECT_TRUE(file == "map.gst" || file == "map.bgs") << "left behind: " << file;
        }
    }
}

// Saving through a symbolic link replaces the linked file, not the link. The target keeps its 0640
// permissions.
TEST_F(TempDir, SavingReplacesKeepsModeAndFollowsLinks)
{
    CGeoset doc;
    ASSERT_TRUE(doc.ReadGeoset(DataFile("full.gst").c_str()));
    const std::string real = Path("real.gst");
    std::ofstream(real) << "old";
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink(real, Path("link.gst"));
    ASSERT_TRUE(doc.WriteGeoset(Path("link.gst").c_str()));
    EXPECT_TRUE(fs::is_symlink(Path("link.gst")));
    EXPECT_EQ(Slurp(real).substr(0, 8), "!GEOSET\n");
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // A save into a folder that does not exist fails, with a problem naming the step that could
    // not create the file.
    EXPECT_FALSE(doc.WriteGeoset(Path("no/such/folder/map.gst").c_str()));
    EXPECT_TRUE(HasProblem(doc, "create"));
}

// A save that was killed leaves its temporary "<name>.<tag>-<n>.tmp" behind; the next save of
// the document removes those of processes that have ended, and nothing else (a bare number of
// an ended process's names no temporary of the program's).
TEST_F(TempDir, SavingClearsTheTemporariesOfDeadProcesses)
{
    // Gives the id and start of one ended process and one running process, so their tags can be
    // built like a real save's.
    const DeadAndLiveProcess p;  // ended and reaped when the test ends, also on a failure
    const std::string d = ProcessTagOf(p.dead, p.deadStart), l = ProcessTagOf(p.live, p.liveStart),
                      own = OwnProcessTag();
    struct Entry {
        std::string name;
        bool stays;
    } entries[] = {
        {"default.gst." + d + "-0.tmp", false},
        {"default.gst." + d + "-17.tmp", false},
        {"default.gst." + l + "-0.tmp", true},      // its process still runs
        {"default.gst." + own + "-5.tmp", true},    // this process's own
        {"other.gst." + d + "-0.tmp", true},        // another document's
        {"default.gst." + d + "-0.tmp.bak", true},  // other names
        {"default.gst." + d + "-0.tmpx", true},
        {"default.gst." + d + ".tmp", true},
        {"default.gst.x" + d + "-0.tmp", true},
        {"default.gst." + d + "-0x.tmp", true},
        {"default.gst.-0.tmp", true},
        {"default.gst." + d + "-.tmp", true},
        {"xdefault.gst." + d + "-0.tmp", true},
        {"default.gst." + std::to_string(p.dead) + "-0.tmp", true},
        // A library's form, which the document is never written in: a user's files.
        {"default." + d + "-7.tmp.gst", true},
        {"default." + d + "-7.tmp.docx", true},
    };
    // Every name gets a small file, so the only change the save can make is to remove some of
    // them.
    for (const Entry& e : entries)
        std::ofstream(Path(e.name.c_str())) << "partial";
    // Named as a temporary but no file: a folder, and a link whose target must stay.
    fs::create_directory(Path(("default.gst." + d + "-1.tmp").c_str()));
    std::ofstream(Path("target.txt")) << "kept";
    fs::create_symlink(Path("target.txt"), Path(("default.gst." + d + "-2.tmp").c_str()));

    CGeoset doc;
    ASSERT_TRUE(doc.ReadGeoset(DataFile("full.gst").c_str()));
    // Saving default.gst is what triggers the clearing of the temporaries.
    ASSERT_TRUE(doc.WriteGeoset(Path("default.gst").c_str()));

    for (const Entry& e : entries)
        EXPECT_EQ(fs::exists(Path(e.name.c_str())), e.stays) << e.name;
    // The link must stay as a link, and its target's content must be unchanged.
    EXPECT_TRUE(fs::is_directory(Path(("default.gst." + d + "-1.tmp").c_str())));
    EXPECT_TRUE(fs::is_symlink(Path(("default.gst." + d + "-2.tmp").c_str())));
    EXPECT_EQ(Slurp(Path("target.txt")), "kept");
    EXPECT_EQ(Slurp(Path("default.gst")).substr(0, 8), "!GEOSET\n");
}

// A device or a named pipe given as the document is refused at once, in either form, instead
// of being read for ever or waited on.
TEST_F(TempDir, DevicesAndPipesAreNoDocuments)
{
    // A named pipe with no writer makes a plain open for reading wait, and /dev/zero never ends.
    // Each path is tried under both the text and the binary name.
    const std::string pipeText = Path("pipe.gst"), pipeBinary = Path("pipe.bgs");
    ASSERT_EQ(mkfifo(pipeText.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(pipeBinary.c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", Path("zero.bgs").c_str()), 0);
    for (const std::string& path :
         {std::string("/dev/zero"), pipeText, pipeBinary, Path("zero.bgs")}) {
        // Each read runs in a child process, so a read that hangs cannot hang the test itself.
        // Child result 0 means ReadGeoset refused the path.
        EXPECT_EQ(RunInChild(10,
                             [&] {
                                 CGeoset doc;
                                 return doc.ReadGeoset(path.c_str()) ? 1 : 0;
                             }),
                  0)
            << path;
    }
}

TEST_F(TempDir, ADocumentWithoutItsClosingLineIsReadAndSaidToBeCutShort)
{
    // A minimal document with one record, closed by an end_metadata line.
    const std::string whole = "!GEOSET\n!VERSION 500\nbegin_metadata\n\"\\TABLE\\1\\FILE\" = "
                              "\"a.shp\"\n\"\\TABLE\\1\\DESCRIPTION\" = \"a\"\nend_metadata\n";
    struct Case {
        const char* what;
        std::string text;
        bool cut;
    };
    // Blank lines after the closing line are fine. The third case stops just before
    // "end_metadata". The fourth drops the last five characters, leaving "end_meta" without a line
    // end. Both cut cases must still read their one record and report the document cut short.
    const Case cases[] = {
        {"whole", whole, false},
        {"whole, blank lines after", whole + "\n\r\n\n", false},
        {"cut after its last table line", whole.substr(0, whole.find("end_metadata")), true},
        {"cut inside its closing line", whole.substr(0, whole.size() - 5), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Binary mode writes the CRLF of the blank-lines case unchanged.
        std::ofstream(Path("doc.gst"), std::ios::binary) << c.text;
        CGeoset doc;
        ASSERT_TRUE(doc.ReadGeoset(Path("doc.gst").c_str()));
        EXPECT_EQ(doc.GetTableCount(), 1);
        EXPECT_EQ(HasProblem(doc, "cut short: no end_metadata"), c.cut);
    }
}
