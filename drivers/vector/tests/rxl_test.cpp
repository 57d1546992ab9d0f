// The web object layer: requests to an HTTP server on 127.0.0.1 inside the test, the reply
// variants, the rectangle test that saves requests, time-outs, and its own WKT reader.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "FeatureRecords.h"
#include "TestSupport.h"
#include "testing/TestHttpServer.h"
#include "WebObjectReader.h"
#include "WebObjectWkt.h"
#include "support/CFieldList.h"
#include "support/CLogger.h"

using namespace testsupport;

namespace {

const char* kObjects =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<objects>\n"
    "  <object id=\"A1\" label=\"Stand A\" ttip=\"pine 80\" url=\"http://x/a\""
    " wkt=\"POLYGON ((100 100, 200 100, 200 300, 100 100))\"/>\n"
    "  <object><label>no id</label><wkt>POINT (5 5)</wkt></object>\n"
    "  <object><id>B2</id><label>Line B</label><ttip>road</ttip><url>http://x/b</url>"
    "<wkt>LINESTRING (150 50, 400 250)</wkt></object>\n"
    "  <object id=\"C3\" label=\"no geometry\"/>\n"
    "  <object id=\"D4\" label=\"curve\" wkt=\"CIRCULARSTRING (1 1, 3 3, 5 1)\"/>\n"
    "  <object id=\"E5\" label=\"on the axis\" ttip=\"t5\" url=\"u5\" wkt=\"POINT (0 6400000)\"/>\n"
    "  <object id=\"F6\" label=\"Point F\" ttip=\"tip F\" url=\"http://x/f\""
    " wkt=\"MULTIPOINT ((120 120), (130 140))\"/>\n"
    "</objects>\n";

// Replies by path: the variants a web object service can give.
TestHttpReply Serve(const TestHttpRequest& req)
{
    TestHttpReply r;
    r.contentType = "text/xml";
    if (req.path == "/objects")
        r.body = kObjects;
    else if (req.path == "/empty")
        r.body = "<objects></objects>";
    else if (req.path == "/malformed")
        r.body = "<objects><object id=\"1\" wkt=\"POINT (1 1)\"></objects";
    else if (req.path == "/html")
        r.body = "<html><body>Not here</body></html>";
    else if (req.path == "/attributes")
        r.body = "<objects version=\"2\"><object id=\"1\" wkt=\"POINT (1 1)\"/></objects>";
    else if (req.path == "/nested")
        r.body = "<reply><objects><object id=\"1\" wkt=\"POINT (1 1)\"/></objects></reply>";
    else if (req.path == "/badwkt")
        r.body = "<objects><object id=\"1\" wkt=\"POINT Z (1 2 3)\"/>"
                 "<object id=\"2\" wkt=\"GEOMETRYCOLLECTION (POINT (1 2))\"/>"
                 "<object id=\"3\" wkt=\"LINESTRING EMPTY\"/></objects>";
    else if (req.path == "/axis")
        r.body = "<objects><object id=\"1\" wkt=\"POINT (0 6400000)\"/></objects>";
    else if (req.path == "/silent")
        r.silent = true;
    else if (req.path == "/huge")  // one byte more than the reader takes
        r.body = "<objects>" + std::string(CWebObjectReader::kMaxReplyBytes - 8, ' ');
    else
        r.status = 404;
    return r;
}

class RxlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Ok());
        // The reader's lines go to this program's copy of the library log: put it where the
        // library's log is, which the tests read.
        g_logger.SetLogDir(TestLogFolder().c_str(), nullptr);
    }
    std::string Source(const char* path)
    {
        return "RXL:" + server.BaseUrl() + path + "?layer=stands";
    }

    TestHttpServer server{Serve};
};

TEST_F(RxlTest, OpeningFetchesNothingAndNeedsAnAddressOfElevenCharacters)
{
    CWebObjectReader reader;
    EXPECT_FALSE(reader.Open("RXL:http://a.b"));  // 10 characters
    EXPECT_TRUE(reader.Open("RXL:http://a.bc"));  // 11
    EXPECT_STREQ(reader.GetUrl(), "http://a.bc");
    EXPECT_TRUE(reader.Open("http://a.bcd"));  // the prefix is optional
    EXPECT_FALSE(reader.Open(nullptr));
    EXPECT_TRUE(reader.Open(Source("/objects").c_str()));
    EXPECT_EQ(reader.GetFirst(1), nullptr);  // no rectangle yet
    EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(RxlTest, TheRequestCarriesTheRectangleExactly)
{
    EXPECT_EQ(CWebObjectReader::FormatQuery(1.5, 2, 3, 4.25),
              "&width=1920&height=1080&e1=1.5000&n1=2.0000&e2=3.0000&n2=4.2500");
    CWebObjectReader reader;
    ASSERT_TRUE(reader.Open(Source("/empty").c_str()));
    EXPECT_EQ(reader.SetFilterRect(1.5, 2, 3, 4.25), 1);
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target,
              "/empty?layer=stands&width=1920&height=1080&e1=1.5000&n1=2.0000&e2=3.0000&n2=4.2500");
    EXPECT_NE(requests[0].head.find("User-Agent: libcurl-agent/1.0"), std::string::npos);
    // Negative and large coordinates keep four decimals and a decimal point.
    server.ClearRequests();
    EXPECT_EQ(reader.SetFilterRect(-10.25, 6400000.125, 700000, 6600000.5), 1);
    ASSERT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(QueryParam(server.Requests()[0].query, "e1"), "-10.2500");
    EXPECT_EQ(QueryParam(server.Requests()[0].query, "n1"), "6400000.1250");
    EXPECT_EQ(QueryParam(server.Requests()[0].query, "n2"), "6600000.5000");
}

TEST_F(RxlTest, ObjectsOfTheReplyBecomeRecords)
{
    CWebObjectReader reader;
    ASSERT_TRUE(reader.Open(Source("/objects").c_str()));
    ASSERT_EQ(reader.SetFilterRect(0, 0, 1000, 1000), 1);
    // Without id, without wkt, and the curve are skipped; the point on the axis stays, empty.
    ASSERT_EQ(reader.GetRecordCount(), 4);
    struct Expect {
        int type, points, parts;
        const char* values[4];
    } expect[] = {
        {FT_POLYGON, 4, 1, {"A1", "Stand A", "pine 80", "http://x/a"}},
        {FT_LINE, 2, 1, {"B2", "Line B", "road", "http://x/b"}},
        {FT_POINT, 0, 1, {"E5", "on the axis", "t5", "u5"}},
        {FT_MULTIPOINT, 2, 2, {"F6", "Point F", "tip F", "http://x/f"}},
    };
    int i = 0;
    for (CFeature* f = reader.GetFirst(1); f; f = reader.GetNext(1), ++i) {
        SCOPED_TRACE(i);
        ASSERT_LT(i, 4);
        EXPECT_EQ(f->id, i);
        EXPECT_EQ(f->type, expect[i].type);
        EXPECT_EQ(f->pointCount, expect[i].points);
        EXPECT_EQ(f->partCount, expect[i].parts);
        EXPECT_STREQ(f->label, expect[i].values[1]);
        ASSERT_NE(f->fields, nullptr);
        auto* list = static_cast<CFieldList*>(f->fields);
        ASSERT_EQ(list->GetItemCount(), 4);
        for (int k = 0; k < 4; ++k) {
            EXPECT_STREQ(list->GetValueAt(k), expect[i].values[k]);
            EXPECT_EQ(list->GetTypeAt(k), 4);
        }
    }
    EXPECT_EQ(i, 4);
    EXPECT_EQ(reader.GetNext(1), nullptr);  // past the end stays at the end
    EXPECT_EQ(reader.GetTypeMask(), FT_POLYGON | FT_LINE | FT_POINT | FT_MULTIPOINT);

    // The extent is the union of the boxes of the records with vertices.
    const CGeoRect& e = reader.GetExtent();
    EXPECT_DOUBLE_EQ(e[0], 100);
    EXPECT_DOUBLE_EQ(e[1], 300);
    EXPECT_DOUBLE_EQ(e[2], 400);
    EXPECT_DOUBLE_EQ(e[3], 50);
}

TEST_F(RxlTest, LabelsAndAttributes)
{
    CWebObjectReader reader;
    ASSERT_TRUE(reader.Open(Source("/objects").c_str()));
    ASSERT_EQ(reader.SetFilterRect(0, 0, 1000, 1000), 1);
    struct Case {
        const char* expression;
        const char* labels[4];
    } cases[] = {
        {nullptr, {"Stand A", "Line B", "on the axis", "Point F"}},
        {"ttip", {"pine 80", "road", "t5", "tip F"}},
        {"URL", {"http://x/a", "http://x/b", "u5", "http://x/f"}},
        {"Name + ttip", {"Stand A", "Line B", "on the axis", "Point F"}},  // not a field name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression ? c.expression : "(none)");
        reader.SetLabelExpression(c.expression);
        int i = 0;
        for (CFeature* f = reader.GetFirst(0); f; f = reader.GetNext(0), ++i)
            EXPECT_STREQ(f->label, c.labels[i]);
        EXPECT_EQ(i, 4);
    }
    // The record handed out at position 2 carries the third object's list.
    CFeature* f = reader.GetFirst(0);
    f = reader.GetNext(0);
    f = reader.GetNext(0);
    ASSERT_NE(f, nullptr);
    f->fields = nullptr;
    ASSERT_TRUE(reader.ReadAttributes(f));
    EXPECT_STREQ(f->fields->GetValueAt(0), "E5");
    // Records that are not the reader's, or ids out of range, get nothing.
    CFeature stranger;
    stranger.id = 4;
    EXPECT_FALSE(reader.ReadAttributes(&stranger));
    stranger.id = -1;
    EXPECT_FALSE(reader.ReadAttributes(&stranger));
    EXPECT_FALSE(reader.ReadAttributes(nullptr));
}

TEST_F(RxlTest, NoRequestWhileTheViewStaysInsideTheObjectsHeld)
{
    CWebObjectReader reader;
    ASSERT_TRUE(reader.Open(Source("/objects").c_str()));
    ASSERT_EQ(reader.SetFilterRect(0, 0, 1000, 1000), 1);
    EXPECT_EQ(server.RequestCount(), 1u);
    // The objects' box is 100..400 x 50..300: rectangles inside it (edges included) ask nothing.
    EXPECT_EQ(reader.SetFilterRect(150, 60, 350, 250), 1);
    EXPECT_EQ(reader.SetFilterRect(100, 50, 400, 300), 1);
    EXPECT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(reader.GetRecordCount(), 4);
    // Across its edge: a new request, and the records are replaced.
    EXPECT_EQ(reader.SetFilterRect(90, 60, 350, 250), 1);
    EXPECT_EQ(server.RequestCount(), 2u);
    // The rectangle just requested asks again, as the objects' box does not cover it.
    EXPECT_EQ(reader.SetFilterRect(90, 60, 350, 250), 1);
    EXPECT_EQ(server.RequestCount(), 3u);
    // All zero drops the rectangle: no request, nothing handed out.
    EXPECT_EQ(reader.SetFilterRect(0, 0, 0, 0), 0);
    EXPECT_EQ(server.RequestCount(), 3u);
    EXPECT_EQ(reader.GetFirst(0), nullptr);
    // Set again inside the box: the records held are handed out without a request.
    EXPECT_EQ(reader.SetFilterRect(150, 60, 350, 250), 1);
    EXPECT_NE(reader.GetFirst(0), nullptr);
    EXPECT_EQ(server.RequestCount(), 3u);
}

TEST_F(RxlTest, EmptyAndPointlessRepliesAskAgainAtEveryRectangle)
{
    for (const char* path : {"/empty", "/axis"}) {
        SCOPED_TRACE(path);
        server.ClearRequests();
        CWebObjectReader reader;
        ASSERT_TRUE(reader.Open(Source(path).c_str()));
        EXPECT_EQ(reader.SetFilterRect(0, 0, 1000, 1000), 1);
        EXPECT_TRUE(reader.GetExtent().IsNull());
        EXPECT_EQ(reader.SetFilterRect(10, 10, 20, 20), 1);
        EXPECT_EQ(server.RequestCount(), 2u);
    }
}

TEST_F(RxlTest, RefusedRepliesLeaveTheLayerEmptyAndAreLogged)
{
    struct Case {
        const char* path;
        const char* logged;
    } cases[] = {
        {"/malformed", "is not an objects document"},  {"/html", "holds no <objects> element"},
        {"/attributes", "holds no <objects> element"}, {"/nested", "is not an objects document"},
        {"/missing", "holds no <objects> element"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CWebObjectReader reader;
        ASSERT_TRUE(reader.Open(Source("/objects").c_str()));
        ASSERT_EQ(reader.SetFilterRect(0, 0, 1000, 1000), 1);
        ASSERT_EQ(reader.GetRecordCount(), 4);
        // The same reader pointed at a service that answers badly.
        ASSERT_TRUE(reader.Open(Source(c.path).c_str()));
        EXPECT_EQ(reader.SetFilterRect(0, 0, 1000, 1000), 0);
        EXPECT_EQ(reader.GetRecordCount(), 0);
        EXPECT_EQ(reader.GetFirst(0), nullptr);
        EXPECT_TRUE(reader.GetExtent().IsNull());
        std::string log = ReadLibraryLog();
        std::string line = "RXL: reply of " + server.BaseUrl() + c.path + " refused";
        EXPECT_NE(log.find(line), std::string::npos) << line;
        EXPECT_NE(log.find(c.logged), std::string::npos);
        // The query (which may carry keys) is not written to the log.
        EXPECT_EQ(log.find("layer=stands"), std::string::npos);
    }
    // Objects with WKT that gives no geometry are skipped silently.
    CWebObjectReader reader;
    ASSERT_TRUE(reader.Open(Source("/badwkt").c_str()));
    EXPECT_EQ(reader.SetFilterRect(0, 0, 10, 10), 1);
    EXPECT_EQ(reader.GetRecordCount(), 0);
}

TEST_F(RxlTest, ASilentServerEndsWithinTheTimeOut)
{
    CWebObjectReader reader;
    reader.SetTimeouts(500, 1000);
    ASSERT_TRUE(reader.Open(Source("/silent").c_str()));
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(reader.SetFilterRect(0, 0, 10, 10), 0);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(seconds, 0.9);
    EXPECT_LT(seconds, 5.0);
    EXPECT_EQ(server.RequestCount(), 1u);
    EXPECT_NE(ReadLibraryLog().find("RXL: request to " + server.BaseUrl() + "/silent failed"),
              std::string::npos);
    // A port where nothing listens fails at once.
    TestHttpServer gone{Serve};
    std::string closed = "RXL:" + gone.BaseUrl() + "/objects?x=1";
    gone.Stop();
    ASSERT_TRUE(reader.Open(closed.c_str()));
    EXPECT_EQ(reader.SetFilterRect(0, 0, 10, 10), 0);
}

// Replies are taken up to 32 MiB; a larger one is refused with a log line before it is
// parsed (it used to be buffered without limit and crash the XML parser at 2 GiB).
TEST_F(RxlTest, RepliesLargerThanTheCapAreRefusedAndLogged)
{
    CWebObjectReader reader;
    ASSERT_TRUE(reader.Open(Source("/huge").c_str()));
    EXPECT_EQ(reader.SetFilterRect(0, 0, 10, 10), 0);
    EXPECT_EQ(reader.GetRecordCount(), 0);
    EXPECT_NE(ReadLibraryLog().find("RXL: reply of " + server.BaseUrl() +
                                    "/huge refused: larger than " +
                                    std::to_string(CWebObjectReader::kMaxReplyBytes) + " bytes"),
              std::string::npos);
    // The cap itself is taken; one byte less refuses the same reply.
    const size_t size = std::string(kObjects).size();
    reader.SetReplyLimit(size);
    ASSERT_TRUE(reader.Open(Source("/objects").c_str()));
    EXPECT_EQ(reader.SetFilterRect(0, 0, 1000, 1000), 1);
    EXPECT_EQ(reader.GetRecordCount(), 4);
    reader.SetReplyLimit(size - 1);
    ASSERT_TRUE(reader.Open(Source("/objects").c_str()));
    EXPECT_EQ(reader.SetFilterRect(0, 0, 1000, 1000), 0);
    EXPECT_EQ(reader.GetRecordCount(), 0);
}

// A web object layer waiting for its service holds up no other layer: the network wait is
// made without the driver lock.
TEST_F(RxlTest, ASilentServiceHoldsUpNoOtherLayer)
{
    Driver web;
    ASSERT_NE(web->Open(Source("/silent").c_str()), 0);
    std::atomic<bool> done{false};
    std::thread waiting([&] {
        web->SetSpatialFilterRect(0, 0, 10, 10);
        done = true;
    });
    for (int i = 0; i < 1000 && server.RequestCount() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(server.RequestCount(), 1u);
    Driver other;
    ASSERT_TRUE(other->CreateMemoryLayer("other"));
    EXPECT_EQ(other->GetFeatureCount(), 0);
    EXPECT_FALSE(done) << "the other layer had to wait for the silent service";
    server.Stop();  // the silent service goes away: the request ends
    waiting.join();
    EXPECT_TRUE(done);
}

TEST_F(RxlTest, OnlyHttpAndHttpsAddressesAreAsked)
{
    CWebObjectReader reader;
    for (const char* source : {"RXL:file:///etc/passwd?x=1", "RXL:ftp://127.0.0.1/objects?x=1",
                               "RXL:gopher://127.0.0.1:70/x?", "RXL:127.0.0.1/objects?x=1"}) {
        SCOPED_TRACE(source);
        ASSERT_TRUE(reader.Open(source));
        EXPECT_EQ(reader.SetFilterRect(0, 0, 10, 10), 0);
        EXPECT_EQ(reader.GetRecordCount(), 0);
    }
    EXPECT_NE(ReadLibraryLog().find("only http and https addresses are accepted"),
              std::string::npos);
    EXPECT_EQ(server.RequestCount(), 0u);
}

// ---- the layer's own WKT reader ----

TEST(RxlWkt, Texts)
{
    struct Case {
        const char* text;
        bool record;
        int type, points;
        std::vector<int> parts;
    } cases[] = {
        {"POLYGON ((1 1, 2 1, 2 2, 1 1))", true, FT_POLYGON, 4, {4}},
        {"point(10 20)", true, FT_POINT, 1, {1}},
        {"MULTIPOINT (1 2, 3 4)", true, FT_MULTIPOINT, 2, {2}},
        {"MULTIPOINT ((1 2), (3 4))", true, FT_MULTIPOINT, 2, {1, 1}},
        {"MULTILINESTRING ((1 1, 2 2), (3 3, 4 4, 5 5))", true, FT_LINE, 5, {2, 3}},
        {"MULTIPOLYGON (((1 1, 5 1, 5 5, 1 1)), ((6 6, 8 6, 8 8, 6 6)))",
         true,
         FT_POLYGON,
         8,
         {4, 4}},
        {"POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0))", true, FT_POLYGON, 1, {1}},
        {"POINT (0 6400000)", true, FT_POINT, 0, {0}},
        {"LINESTRING (1 2, 3 4\n)", true, FT_LINE, 2, {}},  // a line break ends the text
        {"POINT Z (1 2 3)", false, 0, 0, {}},
        {"LINESTRING EMPTY", false, 0, 0, {}},
        {"CIRCULARSTRING (1 1, 3 3, 5 1)", false, 0, 0, {}},
        {"CURVEPOLYGON ((1 1, 3 3, 5 1, 1 1))", false, 0, 0, {}},
        {"GEOMETRYCOLLECTION (POINT (1 2))", false, 0, 0, {}},
        {"POINT", false, 0, 0, {}},
        {"", false, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CFeature* f = ormidal::ReadWebObjectWkt(c.text);
        ASSERT_EQ(f != nullptr, c.record);
        if (!f)
            continue;
        EXPECT_EQ(f->type, c.type);
        EXPECT_EQ(f->pointCount, c.points);
        ASSERT_EQ(f->partCount, static_cast<int>(c.parts.size()));
        for (size_t k = 0; k < c.parts.size(); ++k)
            EXPECT_EQ(f->partCounts[k], c.parts[k]);
        ormidal::FreeFeatureRecord(f);
    }
    EXPECT_EQ(ormidal::ReadWebObjectWkt(nullptr), nullptr);

    CFeature* f = ormidal::ReadWebObjectWkt("LINESTRING (3 -4, -1 7.5)");
    ASSERT_NE(f, nullptr);
    EXPECT_DOUBLE_EQ(f->bbox[0], -1);
    EXPECT_DOUBLE_EQ(f->bbox[1], 7.5);
    EXPECT_DOUBLE_EQ(f->bbox[2], 3);
    EXPECT_DOUBLE_EQ(f->bbox[3], -4);
    EXPECT_DOUBLE_EQ(f->points[1].y, 7.5);
    ormidal::FreeFeatureRecord(f);
    // Without kept vertices the box keeps its starting values.
    f = ormidal::ReadWebObjectWkt("POINT (0 6400000)");
    ASSERT_NE(f, nullptr);
    EXPECT_DOUBLE_EQ(f->bbox[0], 2147483647.0);
    EXPECT_DOUBLE_EQ(f->bbox[1], -2147483648.0);
    ormidal::FreeFeatureRecord(f);
    // A third coordinate is read as the next x.
    f = ormidal::ReadWebObjectWkt("LINESTRING (1 2 3, 4 5 6)");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->pointCount, 2);
    EXPECT_DOUBLE_EQ(f->points[1].x, 4);
    EXPECT_DOUBLE_EQ(f->points[1].y, 5);
    ormidal::FreeFeatureRecord(f);
}

// ---- through the driver library, as the map model uses a web object layer ----

TEST_F(RxlTest, DriverServesTheLayer)
{
    Driver driver;
    std::string source = Source("/objects");
    ASSERT_NE(driver->Open(source.c_str()), 0);
    EXPECT_EQ(driver->GetSourceKind(), SRC_WEBOBJECTS);
    EXPECT_TRUE(driver->GetExtent().IsNull());
    EXPECT_TRUE(driver->IsProjected());
    EXPECT_EQ(server.RequestCount(), 0u);

    ASSERT_EQ(driver->GetFieldCount(), 4);
    const char* names[] = {"id", "label", "ttip", "url"};
    for (int i = 0; i < 4; ++i) {
        char name[FIELD_NAME_BUFFER] = {};
        int type = -1, width = -1, precision = -1;
        ASSERT_EQ(driver->GetFieldInfo(i, name, &type, &width, &precision), 1);
        EXPECT_STREQ(name, names[i]);
        EXPECT_EQ(type, 4);
        EXPECT_EQ(width, 200);
        EXPECT_EQ(precision, 0);
    }
    EXPECT_EQ(driver->GetFieldInfo(4, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(driver->GetFieldInfo(-1, nullptr, nullptr, nullptr, nullptr), 0);

    EXPECT_EQ(driver->GetFirstFeature(1), nullptr);  // nothing asked yet
    ASSERT_EQ(driver->SetSpatialFilterRect(0, 0, 1000, 1000), 1);
    EXPECT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(driver->GetFeatureCount(), 4);
    std::vector<RecordInfo> records = ReadAll(driver.get(), true);  // FreeFeature leaves them
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].label, "Stand A");
    EXPECT_EQ(records[1].values.size(), 4u);
    EXPECT_EQ(records[3].type, FT_MULTIPOINT);
    EXPECT_EQ(driver->GetGeometryTypes(), FT_POLYGON | FT_LINE | FT_POINT | FT_MULTIPOINT);
    EXPECT_EQ(ReadAll(driver.get()).size(), 4u);  // still there after FreeFeature

    driver->SetLabelExpression("ttip");
    CFeature* f = driver->GetFirstFeature(0);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->label, "pine 80");
    EXPECT_TRUE(driver->ReadAttributes(f));
    driver->FreeFeature(f);
    EXPECT_EQ(driver->GetFeature(0, 1), nullptr);

    // Read-only.
    CFeature* mine = MakeTestRecord(FT_POINT, {{1, 1}}, {1});
    EXPECT_FALSE(driver->AddFeature(mine, nullptr, nullptr));
    EXPECT_FALSE(driver->UpdateFeature(mine, nullptr, nullptr, 1));
    mine->id = 0;
    EXPECT_TRUE(driver->DeleteFeature(mine));
    FreeTestRecord(mine);
    EXPECT_EQ(driver->GetFeatureCount(), 4);

    // Inside the objects' box: no request.
    EXPECT_EQ(driver->SetSpatialFilterRect(120, 60, 300, 200), 1);
    EXPECT_EQ(server.RequestCount(), 1u);
    // An attribute filter drops the rectangle: nothing until a rectangle is set again.
    EXPECT_TRUE(driver->SetAttributeFilter("id = 'A1'"));
    EXPECT_EQ(driver->GetFirstFeature(0), nullptr);
    EXPECT_EQ(driver->SetSpatialFilterRect(120, 60, 300, 200), 1);
    EXPECT_NE(driver->GetFirstFeature(0), nullptr);
    EXPECT_EQ(server.RequestCount(), 1u);

    // Ten characters after the prefix do not open.
    Driver other;
    EXPECT_EQ(other->Open("RXL:http://a.b"), 0);
}

}  // namespace

namespace {

// The map model clears the spatial filter with four zeros before it walks or counts a layer:
// the web object layer keeps its rectangle and its objects then, and makes no request.
TEST_F(RxlTest, FourZerosKeepTheRectangleSoTheObjectsCanBeWalked)
{
    Driver driver;
    ASSERT_NE(driver->Open(Source("/objects").c_str()), 0);
    EXPECT_EQ(driver->SetSpatialFilterRect(0, 0, 0, 0), 1);
    EXPECT_EQ(driver->GetFirstFeature(1), nullptr);  // nothing asked yet
    ASSERT_EQ(driver->SetSpatialFilterRect(0, 0, 1000, 1000), 1);
    EXPECT_EQ(driver->SetSpatialFilterRect(0, 0, 0, 0), 1);
    EXPECT_EQ(driver->GetFeatureCount(), 4);
    const std::vector<RecordInfo> records = ReadAll(driver.get(), true);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].label, "Stand A");
    EXPECT_EQ(records[3].type, FT_MULTIPOINT);
    EXPECT_EQ(server.RequestCount(), 1u);
    // An attribute filter still drops it.
    EXPECT_TRUE(driver->SetAttributeFilter(nullptr));
    EXPECT_EQ(driver->GetFirstFeature(0), nullptr);
}

}  // namespace
