// The forest-stand information and the address search against a service on 127.0.0.1: the
// stand query and its replies, the pick that asks for a stand, the stand page and the
// attribute table of the information panel, the search panel, and closing the map dialog
// while a request runs.
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QWindow>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "FieldList.h"
#include "MapModes.h"
#include "Units.h"
#include "map_fixture.h"
#include "shell/HttpClient.h"
#include "shell/gui/HTMLCtrl.h"
#include "workspace/map/ServiceUrls.h"
#include "shell/gui/ThemedControls.h"
#include "testing/BinDir.h"
#include "testing/QtWait.h"
#include "testing/TestHttpServer.h"
#include "workspace/panels/DialogInfo.h"
#include "workspace/panels/DialogOtsing.h"
#include "workspace/mapdialog/InfoWorker.h"
#include "workspace/map/MapHost.h"
#include "platform/qt/Window.h"
#include "testing/WindowPictures.h"
#include "workspace/map/LayerNames.h"

namespace {

// The info panel's browser library is the build's, in its program folder.
const bool kBrowserLibraryOfTheBuild = (CHTMLCtrl::SetBrowserLibraryFolder(BinDir()), true);

// A square of 20 m about the point, as WKT.
std::string SquareAbout(double x, double y)
{
    char wkt[200];
    std::snprintf(wkt, sizeof wkt,
                  "POLYGON ((%.2f %.2f, %.2f %.2f, %.2f %.2f, %.2f %.2f, %.2f %.2f))", x - 10,
                  y - 10, x + 10, y - 10, x + 10, y + 10, x - 10, y + 10, x - 10, y - 10);
    return wkt;
}

TestHttpReply Reply(int status, const std::string& body)
{
    TestHttpReply reply;
    reply.status = status;
    reply.body = body;
    return reply;
}

double QueryNumber(const TestHttpRequest& r, const char* name)
{
    return std::strtod(QueryParam(r.query, name).c_str(), nullptr);
}

void SavePicture(QWidget* window, const char* name)
{
    if (qEnvironmentVariableIsEmpty("TV_WINDOW_PICTURES"))
        return;
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();  // lists lay their items out late
    GrabWindowPicture(window, name);
}

// A port of 127.0.0.1 that nothing listens on.
int ClosedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// Service addresses that cannot be reached: a closed port and a name that does not resolve.
std::vector<std::string> UnreachableServices()
{
    return {"http://127.0.0.1:" + std::to_string(ClosedPort()) + "/teenus/",
            "http://nonexistent.invalid/teenus/"};
}

// The client's error table, as the operator reads it, for the unreachable services above: a
// closed port is a server that does not answer, a name that does not resolve a bad address;
// the table names the address with its port.
std::string UnreachableText(const std::string& service, std::string url)
{
    const std::string name = "nonexistent.invalid/";
    if (const size_t at = url.find(name); at != std::string::npos) {
        url.replace(at, name.size(), "nonexistent.invalid:80/");
        return "Vigane URL! Veakood: 6, URL: " + url;
    }
    return "Server ei vasta! Veakood: 7, URL: " + url;
}

// The stand query's address for the point, as the service is asked.
std::string StandQueryAt(const std::string& service, double x, double y)
{
    char query[100];
    std::snprintf(query, sizeof query, "request/info_bycoord.php?x=%.2f&y=%.2f", x, y);
    return service + query;
}

// What the operator is told of the request: the request failed, and the client's reason.
std::string RequestFailed(const std::string& clientError)
{
    return "Päringu tegemine ei õnnestunud!\r\n" + clientError;
}

class StandInfoTest : public MapFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Ok());
        TheAppData().serviceUrl = CStrW((server.BaseUrl() + "/teenus/").c_str());
        MapFixture::SetUp();
        stands = layers->GetLayerByName(STAND_INFO_LAYER);
        ASSERT_NE(stands, nullptr);
    }
    void TearDown() override
    {
        OpenGate();
        MapFixture::TearDown();
        server.Stop();
    }

    // The reply of the next requests; a closed gate holds every reply back until it opens.
    void Serve(TestHttpReply reply)
    {
        std::lock_guard<std::mutex> lock(mutex);
        next = std::move(reply);
    }
    void CloseGate()
    {
        std::lock_guard<std::mutex> lock(mutex);
        gateOpen = false;
    }
    void OpenGate()
    {
        std::lock_guard<std::mutex> lock(mutex);
        gateOpen = true;
        gate.notify_all();
    }
    TestHttpReply Answer(const TestHttpRequest& r)
    {
        std::unique_lock<std::mutex> lock(mutex);
        gate.wait_for(lock, std::chrono::seconds(20), [this] { return gateOpen; });
        TestHttpReply reply = next;
        if (r.path == "/teenus/request/info_bycoord.php" && reply.body == "<square>")
            reply.body = "[{\"id\": \"" + standId + "\", \"geom\": \"" +
                         SquareAbout(QueryNumber(r, "x"), QueryNumber(r, "y")) + "\"}]";
        return reply;
    }
    // Runs events until the condition holds (at most 60 s: a page waits for the browser engine's
    // start and its renderer, which a loaded machine slows most).
    static bool PumpUntil(const std::function<bool()>& done) { return SpinUntil(done, 60000); }
    // A visible stands layer "eraldised", so that picks ask for stands.
    void AddStandsLayer()
    {
        const int index = layers->AddTempLayer(STANDS_LAYER, 0, nullptr);
        ASSERT_GE(index, 0);
        layers->GetLayer(index)->SetVisible(1);
    }
    CInfoJob Job(double x, double y)
    {
        CInfoJob job;
        job.mapControl = control;
        job.tools = tools;
        job.layerName = CStrW(STAND_INFO_LAYER);
        job.mapWorkDone = [this] { ++dialog->selectionNotices; };
        job.x = x;
        job.y = y;
        job.baseUrl = TheAppData().serviceUrl;
        job.connectTimeoutMs = 5000;
        job.totalTimeoutMs = 20000;
        return job;
    }
    std::string IdOf(CGisLayer* layer, CFeature* feature)
    {
        FieldList* fields = feature ? layer->GetAttributes(feature) : nullptr;
        const char* id = fields ? fields->GetValue("ID") : nullptr;
        return id ? id : "";
    }

    std::mutex mutex;
    std::condition_variable gate;
    bool gateOpen = true;
    TestHttpReply next;
    std::string standId = "1234";
    TestHttpServer server{[this](const TestHttpRequest& r) { return Answer(r); }};
    CGisLayer* stands = nullptr;
};

TEST_F(StandInfoTest, RepliesOfTheStandQuery)
{
    const std::string square = SquareAbout(1500, 1500);
    TestHttpReply array;
    array.body = "[{\"id\": 1234, \"kataster\": \"1:2:3\", \"geom\": \"" + square + "\"}]";
    TestHttpReply object;
    object.body = "{\"ID \": \"55\", \"Geom\": \"" + square + "\"}";
    TestHttpReply error;
    error.body = "  error  ";
    TestHttpReply malformed;
    malformed.body = "{\"id\": 1234, \"geom\": POLYGON ((0 0, 1 0, 1 1, 0 0))}";
    TestHttpReply missing404;
    missing404.status = 404;
    missing404.body = "Eraldist ei leitud";
    TestHttpReply empty404;
    empty404.status = 404;
    TestHttpReply page;
    page.contentType = "text/html";
    page.body = "<html><body>Hooldustööd</body></html>";
    TestHttpReply badWkt;
    badWkt.body = "[{\"id\": 9, \"geom\": \"KOLMNURK (1 2)\"}]";
    TestHttpReply noGeom;
    noGeom.body = "[{\"id\": 9}]";
    TestHttpReply nanWkt;
    nanWkt.body = "[{\"id\": 9, \"geom\": \"POLYGON ((nan nan, 2 1, 1 2, nan nan))\"}]";
    TestHttpReply infWkt;
    infWkt.body = "[{\"id\": 9, \"geom\": \"POLYGON ((1 1, inf 1, 1 2, 1 1))\"}]";

    struct Case {
        const char* name;
        TestHttpReply reply;
        bool added;
        std::string id;     // of the stand added
        std::string error;  // the job's error text starts with it
        int notices;        // selection notices sent
    };
    const std::string notFound = "Päritud URL-i ei leitud. Vea kood:404 URL: http://127.0.0.1:" +
                                 std::to_string(server.Port()) +
                                 "/teenus/request/info_bycoord.php?x=1500.25&y=1499.75";
    const Case cases[] = {
        {"array", array, true, "1234", "", 1},
        {"object", object, true, "55", "", 1},
        {"error", error, false, "", "Eraldise info päring serverist ei õnnestunud!", 0},
        {"malformed", malformed, false, "", "Server tagastas vigase vastuse", 0},
        {"404 with body", missing404, false, "", "Eraldist ei leitud", 0},
        {"404 without body", empty404, false, "", notFound, 0},
        {"html page", page, false, "", "Server tagastas vigase vastuse", 0},
        {"wkt that does not parse", badWkt, false, "",
         "Serveri vastuses on eraldise geomeetria vigane", 1},
        {"no geometry", noGeom, false, "", "Serveri vastuses puudub eraldise id või geom", 0},
        {"wkt with nan", nanWkt, false, "", "Serveri vastuses on eraldise geomeetria vigane", 1},
        {"wkt with inf", infWkt, false, "", "Serveri vastuses on eraldise geomeetria vigane", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stands->DeleteAllFeatures();
        control->GetSelection()->ClearSelection();
        server.ClearRequests();
        Serve(c.reply);
        const int before = dialog->selectionNotices;
        CInfoJob job = Job(1500.25, 1499.75);
        EXPECT_EQ(InfoWorker(&job), c.added);
        EXPECT_EQ(job.errorText.Utf8().substr(0, c.error.size()), c.error);
        EXPECT_EQ(c.error.empty(), job.errorText.IsEmpty()) << job.errorText.Utf8();
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].line,
                  "GET /teenus/request/info_bycoord.php?x=1500.25&y=1499.75 HTTP/1.0");
        EXPECT_EQ(dialog->selectionNotices - before, c.notices);
        EXPECT_EQ(stands->GetFeatureCount(), c.added ? 1 : 0);
        CGisSelection* selection = control->GetSelection();
        if (c.added) {
            ASSERT_EQ(selection->GetSelCount(), 1);
            EXPECT_STREQ(selection->GetSelLayerName(), STAND_INFO_LAYER);
            EXPECT_EQ(IdOf(stands, selection->GetSelFeature(0)), c.id);
        } else {
            EXPECT_EQ(selection->GetSelCount(), 0);
        }
    }
}

TEST_F(StandInfoTest, AStandIdThatLooksLikeAFilterSelectsOnlyTheNewStand)
{
    // Two stands already there; the server's id would select every feature as a filter.
    for (const char* id : {"1", "2"}) {
        standId = id;
        Serve(Reply(200, "<square>"));
        CInfoJob job = Job(1500, 1500 + 100 * std::atoi(id));
        ASSERT_TRUE(InfoWorker(&job)) << job.errorText.Utf8();
    }
    standId = "1 OR 1=1";
    CInfoJob job = Job(1500, 1800);
    ASSERT_TRUE(InfoWorker(&job)) << job.errorText.Utf8();
    CGisSelection* selection = control->GetSelection();
    ASSERT_EQ(selection->GetSelCount(), 1);
    EXPECT_EQ(IdOf(stands, selection->GetSelFeature(0)), "1 OR 1=1");
}

TEST_F(StandInfoTest, APickOnEmptyGroundAddsTheStandOnTheGuiThread)
{
    AddStandsLayer();
    Serve(Reply(200, "<square>"));
    CloseGate();
    ClickMap(1500, 1500);
    ASSERT_TRUE(PumpUntil([&] { return server.RequestCount() == 1; }));
    const int before = dialog->selectionNotices;
    OpenGate();
    ASSERT_TRUE(PumpUntil([&] {
        return dialog->GetInfoRequests().Running() == 0 && stands->GetFeatureCount() == 1;
    }));
    Pump();
    EXPECT_EQ(dialog->selectionNotices - before, 1);
    const TestHttpRequest r = server.Requests()[0];
    EXPECT_EQ(r.path, "/teenus/request/info_bycoord.php");
    EXPECT_NEAR(QueryNumber(r, "x"), 1500, 2);
    EXPECT_NEAR(QueryNumber(r, "y"), 1500, 2);
    CGisSelection* selection = control->GetSelection();
    ASSERT_EQ(selection->GetSelCount(), 1);
    EXPECT_STREQ(selection->GetSelLayerName(), STAND_INFO_LAYER);
    EXPECT_EQ(IdOf(stands, selection->GetSelFeature(0)), "1234");
    EXPECT_TRUE(dialog->GetInfoJob().errorText.IsEmpty());
    EXPECT_TRUE(dialog->IsPanelVisible(MapPanel::Selection))
        << "the selection bar offers the stand";

    // With select several a pick elsewhere adds the next stand to the selection.
    standId = "1235";
    dialog->SetSelectSeveral(true);
    ClickMap(1500, 1300);
    ASSERT_TRUE(PumpUntil([&] {
        return dialog->GetInfoRequests().Running() == 0 && stands->GetFeatureCount() == 2;
    }));
    Pump();
    ASSERT_EQ(selection->GetSelCount(), 2);
    EXPECT_EQ(IdOf(stands, selection->GetSelFeature(1)), "1235");
    EXPECT_EQ(server.RequestCount(), 2u);
}

TEST_F(StandInfoTest, NoRequestWithTheStandsLayerHiddenOrAPickThatFoundSomething)
{
    const int area =
        Add(areas, "POLYGON ((1400 1400, 1600 1400, 1600 1600, 1400 1600, 1400 1400))");
    ASSERT_GE(area, 0);
    ClickMap(1700, 1700);  // no layer "eraldised"
    AddStandsLayer();
    ClickMap(1500, 1500);  // the pick found the area
    Pump();
    EXPECT_EQ(control->GetSelection()->GetSelCount(), 1);
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_EQ(dialog->GetInfoRequests().Running(), 0);
}

TEST_F(StandInfoTest, AFailedRequestKeepsItsReasonAndLeavesTheMap)
{
    AddStandsLayer();
    Serve(Reply(200, "  error  "));
    ClickMap(1500, 1500);
    ASSERT_TRUE(PumpUntil(
        [&] { return server.RequestCount() == 1 && dialog->GetInfoRequests().Running() == 0; }));
    ASSERT_TRUE(PumpUntil([&] { return !dialog->GetInfoJob().errorText.IsEmpty(); }));
    EXPECT_EQ(dialog->GetInfoJob().errorText.Utf8(),
              "Eraldise info päring serverist ei õnnestunud!");
    EXPECT_EQ(stands->GetFeatureCount(), 0);
    EXPECT_EQ(control->GetSelection()->GetSelCount(), 0);
}

// Lines of the log text that hold the part.
int LinesWith(const std::string& log, const std::string& part)
{
    int n = 0;
    size_t begin = 0;
    while (begin < log.size()) {
        size_t end = log.find('\n', begin);
        if (end == std::string::npos)
            end = log.size();
        if (log.substr(begin, end - begin).find(part) != std::string::npos)
            ++n;
        begin = end + 1;
    }
    return n;
}

TEST_F(StandInfoTest, EveryFailedStandRequestAfterAPickWritesOneLogLineAndShowsNothing)
{
    AddStandsLayer();
    LogFolder log;
    const std::string own = TheAppData().serviceUrl.Utf8();
    const std::string noStand = "Serveri vastuses puudub eraldise id või geom";
    const std::string badOutline = "Serveri vastuses on eraldise geomeetria vigane";
    const std::string square = SquareAbout(1500, 1500);
    struct Case {
        std::string service;
        TestHttpReply reply;
        std::string reason;  // the job's error text ("<url>": the query's address; "": the
                             // client's error table for an unreachable service)
    };
    std::vector<Case> cases;
    for (const std::string& service : UnreachableServices())
        cases.push_back({service, {}, ""});
    cases.push_back(
        {own, Reply(200, "{\"id\": 1, \"geom\": POLYGON}"), "Server tagastas vigase vastuse"});
    cases.push_back({own, Reply(500, "katki"), "Tundmatu serveri viga. Vea kood:500  URL:  <url>"});
    // The service's word that it has no stand there.
    cases.push_back({own, Reply(200, " ERROR "), "Eraldise info päring serverist ei õnnestunud!"});
    // JSON read whole that holds no stand, or a stand without a usable outline.
    cases.push_back({own, Reply(200, "[{\"geom\": \"" + square + "\"}]"), noStand});
    cases.push_back({own, Reply(200, "[{\"id\": \"7\"}]"), noStand});
    cases.push_back({own, Reply(200, "[{\"id\": \"\", \"geom\": \"" + square + "\"}]"), noStand});
    cases.push_back({own, Reply(200, "[1, 2]"), noStand});
    cases.push_back({own, Reply(200, "{}"), noStand});
    cases.push_back({own, Reply(200, "[{\"id\": \"7\", \"geom\": \"POLYGON ((1490 1490, 1510\"}]"),
                     badOutline});
    cases.push_back(
        {own, Reply(200, "[{\"id\": \"7\", \"geom\": \"KOLMNURK (1 2)\"}]"), badOutline});
    cases.push_back(
        {own, Reply(200, "[{\"id\": \"7\", \"geom\": \"POINT (nan 1500)\"}]"), badOutline});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.service + " " + c.reply.body);
        TheAppData().serviceUrl = CStrW(c.service.c_str());
        Serve(c.reply);
        const CGeoRect view = control->GetViewExtent();
        const std::string before = log.Text();
        BoxRecorder boxes(IDOK);
        ClickMap(1500, 1500);
        ASSERT_TRUE(PumpUntil([&] {
            return dialog->GetInfoRequests().Running() == 0 &&
                   !dialog->GetInfoJob().errorText.IsEmpty();
        }));
        Pump();
        const CInfoJob& job = dialog->GetInfoJob();
        const std::string url = StandQueryAt(c.service, job.x, job.y);
        std::string reason = c.reason.empty() ? UnreachableText(c.service, url) : c.reason;
        if (const size_t at = reason.find("<url>"); at != std::string::npos)
            reason.replace(at, 5, url);
        EXPECT_EQ(job.errorText.Utf8(), reason);
        EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text;
        EXPECT_EQ(stands->GetFeatureCount(), 0);
        EXPECT_EQ(control->GetSelection()->GetSelCount(), 0);
        const CGeoRect after = control->GetViewExtent();
        for (int i = 0; i < 4; ++i)
            EXPECT_DOUBLE_EQ(after[i], view[i]);
        // One new line, at the default level, with the reason and the address.
        const std::string added = log.Text().substr(before.size());
        EXPECT_EQ(LinesWith(added, url), 1) << added;
        EXPECT_EQ(LinesWith(added, reason + " (" + url + ")"), 1) << added;
    }
}

TEST_F(StandInfoTest, AStandPageThatCannotBeFetchedIsToldInThePanelAndLogged)
{
    CFeature* f = tools->FeatureFromWkt(SquareAbout(1500, 1500).c_str());
    FieldList* fields = stands->NewFieldList();
    fields->SetValue("ID", "77");
    ASSERT_TRUE(stands->AddFeature(f, fields, nullptr));
    const int id = f->id;
    tools->FreeObject(f);
    LogFolder log;
    for (const std::string& service : UnreachableServices()) {
        SCOPED_TRACE(service);
        TheAppData().serviceUrl = CStrW(service.c_str());
        Select(stands, {id});
        dialog->ShowInfoPanel();
        auto* info = dynamic_cast<CDialogInfo*>(dialog->GetPanel(MapPanel::Info));
        ASSERT_NE(info, nullptr);
        CHTMLCtrl* view = info->GetView();
        const std::string reason =
            UnreachableText(service, service + "request/eraldis_info.php?id=77");
        ASSERT_TRUE(PumpUntil([&] { return !view->toPlainText().isEmpty(); }));
        EXPECT_EQ(view->toPlainText().toStdString(), "Päringu tegemine ei õnnestunud!\n" + reason);
        EXPECT_NE(log.Text().find(reason), std::string::npos) << log.Text();
        if (service.find("invalid") != std::string::npos)
            SavePicture(info, "stand-info-offline");
        view->SetHtml(CStrW(), false);
    }
}

TEST_F(StandInfoTest, StandPagesOfTheStandLayers)
{
    TestHttpReply page;
    page.contentType = "text/html; charset=utf-8";
    page.body = "<html><body><h2>Eraldis</h2><p>Kuusik, 45 aastat</p></body></html>";
    Serve(page);
    struct Case {
        const char* layer;
        const char* id;
        const char* target;  // the page asked for, null: "Infot ei leitud"
    };
    const Case cases[] = {
        {"ZOD", "77", "/teenus/request/eraldis_info.php?id=77"},
        {"Eraldised", "1:2 3&x=1", "/teenus/request/eraldis_info.php?id=1%3A2%203%26x%3D1"},
        {STAND_INFO_LAYER, "Tõ", "/teenus/request/eraldis_info.php?id=T%C3%B5"},
        {ZOD_LAYER, "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layer);
        server.ClearRequests();
        CGisLayer* layer = layers->GetLayerByName(c.layer);
        if (!layer) {
            layer = layers->GetLayer(layers->AddTempLayer(c.layer, 0, nullptr));
            layer->CreateField("ID", 4, 256, 0);
            layer->SetSelectable(1);
        }
        CFeature* f = tools->FeatureFromWkt(SquareAbout(1500, 1500).c_str());
        FieldList* fields = layer->NewFieldList();
        fields->SetValue("ID", c.id);
        ASSERT_TRUE(layer->AddFeature(f, fields, nullptr));
        const int id = f->id;
        tools->FreeObject(f);
        Select(layer, {id});
        if (auto* shown = dynamic_cast<CDialogInfo*>(dialog->GetPanel(MapPanel::Info)))
            shown->GetView()->SetHtml(CStrW(), false);
        dialog->ShowInfoPanel();
        auto* info = dynamic_cast<CDialogInfo*>(dialog->GetPanel(MapPanel::Info));
        ASSERT_NE(info, nullptr);
        EXPECT_TRUE(info->isVisible());
        CHTMLCtrl* view = info->GetView();
        ASSERT_NE(view, nullptr);
        if (!c.target) {
            ASSERT_TRUE(PumpUntil([&] { return !view->toPlainText().isEmpty(); }));
            EXPECT_EQ(view->toPlainText().toStdString(), "Infot ei leitud");
            EXPECT_EQ(server.RequestCount(), 0u);
            continue;
        }
        // Until the page is shown or fails (a page stopped or lost tells why at once).
        PumpUntil(
            [&] { return view->toPlainText().contains("Kuusik") || !view->lastError.IsEmpty(); });
        ASSERT_TRUE(view->toPlainText().contains("Kuusik")) << view->lastError.Utf8();
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].target, c.target);
        if (std::string(c.layer) == "ZOD")
            SavePicture(info, "stand-info-page");
    }
}

TEST_F(StandInfoTest, AttributeTableOfTwoLines)
{
    const int index = layers->AddTempLayer("teed", 0, nullptr);
    CGisLayer* roads = layers->GetLayer(index);
    roads->CreateField("NIMI", 4, 256, 0);
    roads->CreateField("KATE", 4, 256, 0);
    roads->SetSelectable(1);
    const char* names[] = {"<b>x</b>", "Metsa & Põllu"};
    const char* wkts[] = {"LINESTRING (1000 1000, 1100 1000)", "LINESTRING (1000 1100, 1000 1350)"};
    std::vector<int> ids;
    for (int i = 0; i < 2; ++i) {
        CFeature* f = tools->FeatureFromWkt(wkts[i]);
        FieldList* fields = roads->NewFieldList();
        fields->SetValue("NIMI", names[i]);
        fields->SetValue("KATE", i == 0 ? "kruus" : "");
        ASSERT_TRUE(roads->AddFeature(f, fields, nullptr));
        ids.push_back(f->id);
        tools->FreeObject(f);
    }
    Select(roads, {ids[0], ids[1]});
    dialog->ShowInfoPanel();
    auto* info = dynamic_cast<CDialogInfo*>(dialog->GetPanel(MapPanel::Info));
    ASSERT_NE(info, nullptr);
    const std::string page = info->GetView()->html.Utf8();
    const std::string unit = dialog->GetHost()->GetDistanceUnitName().Utf8();
    const char* parts[] = {
        "<h3>teed</h3><table class='altrows'><tr><th> </th><th>1</th><th>2</th>",
        "<tr><td class='color2'>NIMI</td><td class='color1'>&lt;b&gt;x&lt;/b&gt;</td>"
        "<td class='color1'>Metsa &amp; Põllu</td></tr>",
        "<tr><td class='color2'>KATE</td><td class='color1'>kruus</td><td  "
        "class='color1'></td></tr>",
    };
    for (const char* part : parts)
        EXPECT_NE(page.find(part), std::string::npos) << part << "\n" << page;
    const std::string lengths =
        "<tr><td class='color2'>Pikkus/Pindala</td><td class='color1'>100,000 " + unit +
        "</td><td class='color1'>250,000 " + unit + "</td></tr></table></body></html>";
    EXPECT_NE(page.find(lengths), std::string::npos) << page;
    // The value is shown as text, not as bold.
    ASSERT_TRUE(PumpUntil([&] { return !info->GetView()->toPlainText().isEmpty(); }));
    const QString shown = info->GetView()->toPlainText();
    EXPECT_TRUE(shown.contains("<b>x</b>")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("Metsa & Põllu"));
    SavePicture(info, "stand-info-table");

    // Cancel hides the panel.
    info->GetDlgItem<QPushButton>(IDCANCEL)->click();
    EXPECT_FALSE(info->isVisible());
}

TEST_F(StandInfoTest, AHeavySelectionShowsTheTableThatFitsAndWhatIsLeftOut)
{
    struct Case {
        const char* name;
        int fields, objects, valueLength;
        int shownObjects;  // -1: fewer than all, as the characters allow
        int leftFields;
    };
    // 20 fields make rows of 22 cells: 44 objects fill 45 columns of the 1 000 cells the table
    // may have. 2 000 fields are cut to 498, so that one object fits with every row.
    const Case cases[] = {
        {"1 000 objects of 20 fields", 20, 1000, 8, 44, 0},
        {"3 objects of 2 000 fields", 2000, 3, 4, 1, 1502},
        {"100 objects of long values", 5, 100, 250, -1, 0},
        {"2 objects of 3 fields", 3, 2, 8, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int index = layers->AddTempLayer(c.name, 0, nullptr);
        CGisLayer* layer = layers->GetLayer(index);
        for (int i = 0; i < c.fields; ++i)
            layer->CreateField(("F" + std::to_string(i)).c_str(), 4, 256, 0);
        layer->SetSelectable(1);
        std::vector<int> ids;
        for (int o = 0; o < c.objects; ++o) {
            CFeature* f = tools->FeatureFromWkt("POINT (1000 1000)");
            FieldList* fields = layer->NewFieldList();
            for (int i = 0; i < c.fields; ++i)
                fields->SetValue(("F" + std::to_string(i)).c_str(),
                                 std::string(size_t(c.valueLength), char('a' + o % 26)).c_str());
            ASSERT_TRUE(layer->AddFeature(f, fields, nullptr));
            ids.push_back(f->id);
            tools->FreeObject(f);
        }
        control->GetSelection()->ClearSelection();
        for (const int id : ids)
            control->GetSelection()->SelectId(layer, id, 1);
        dialog->ShowInfoPanel();
        auto* info = dynamic_cast<CDialogInfo*>(dialog->GetPanel(MapPanel::Info));
        ASSERT_NE(info, nullptr);
        const QString page = QString::fromStdString(info->GetView()->html.Utf8());
        const int columns = int(page.count(QStringLiteral("<th>"))) - 1;
        const int rows = int(page.count(QStringLiteral("<tr>")));
        EXPECT_LE(qsizetype(rows) * (columns + 1), 1000);
        if (c.shownObjects >= 0)
            EXPECT_EQ(columns, c.shownObjects);
        else
            EXPECT_TRUE(columns > 1 && columns < c.objects) << columns;
        EXPECT_EQ(rows, std::min(c.fields, c.fields - c.leftFields) + 2);
        ASSERT_TRUE(PumpUntil([&] { return !info->GetView()->toPlainText().isEmpty(); }));
        ASSERT_TRUE(PumpUntil([&] { return !info->GetView()->toPlainText().isEmpty(); }));
        const QString shown = info->GetView()->toPlainText();
        const bool cut = columns < c.objects || c.leftFields > 0;
        EXPECT_EQ(shown.contains(QStringLiteral("Tabel on näitamiseks liiga suur.")), cut);
        EXPECT_EQ(shown.contains(QStringLiteral("Näitamata objekte: %1").arg(c.objects - columns)),
                  columns < c.objects)
            << shown.left(300).toStdString();
        EXPECT_EQ(shown.contains(QStringLiteral("Näitamata välju: %1").arg(c.leftFields)),
                  c.leftFields > 0);
        if (c.objects == 1000)
            SavePicture(info, "stand-info-table-cut");
    }
}

TEST_F(StandInfoTest, ClosingTheMapDialogDuringARequestReturnsAtOnce)
{
    AddStandsLayer();
    TestHttpReply silent;
    silent.silent = true;
    Serve(silent);
    dialog->StartInfoRequest(1500, 1500);
    dialog->StartInfoRequest(1600, 1600);
    ASSERT_TRUE(PumpUntil([&] { return server.RequestCount() == 2; }));
    const auto start = std::chrono::steady_clock::now();
    dialog.reset();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(2));
}

TEST_F(StandInfoTest, ClosingTheMapDialogWhileAStandWaitsForTheMapFreesIt)
{
    AddStandsLayer();
    Serve(Reply(200, "<square>"));
    const int threads = CInfoRequests::LiveThreads();
    dialog->StartInfoRequest(1500, 1500);
    // The reply is read and the stand handed over, but the GUI thread runs no events.
    CInfoRequests& requests = dialog->GetInfoRequests();
    for (int i = 0; i < 4000 && requests.WaitingForMap() == 0; ++i)
        QThread::msleep(5);
    ASSERT_EQ(requests.WaitingForMap(), 1);
    EXPECT_EQ(CInfoRequests::LiveThreads(), threads + 1);
    dialog.reset();
    // The worker was woken, freed the stand and ended (a loaded machine may take it past the
    // dialog's wait at closing: it then ends on its own).
    for (int i = 0; i < 2000 && CInfoRequests::LiveThreads() != threads; ++i)
        QThread::msleep(5);
    EXPECT_EQ(CInfoRequests::LiveThreads(), threads);
    Pump();  // the queued map work of the gone dialog is dropped
}

class SearchPanelTest : public StandInfoTest {
protected:
    CDialogOtsing* Panel()
    {
        dialog->ShowSearchPanel(true);
        return dynamic_cast<CDialogOtsing*>(dialog->GetPanel(MapPanel::Search));
    }
    void Search(CDialogOtsing* panel, const char16_t* text)
    {
        panel->GetDlgItem<QLineEdit>(IDC_SEARCH_TEXT)->setText(QString::fromUtf16(text));
        panel->GetDlgItem<QPushButton>(IDOK)->click();
    }
};

TEST_F(SearchPanelTest, RepliesBecomeEntries)
{
    CDialogOtsing* panel = Panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(checked[IDC_TB_SEARCH]);
    TestHttpReply reply;
    reply.contentType = "text/plain; charset=utf-8";
    reply.body = "küla;Tõravere;\"678100,5\";6457500\r\n"
                 "alevik;\"Suur;Küla\";678200.25;6457600\r\n"
                 "katastritunnus;79401:001:0001;678300\n";
    Serve(reply);
    BoxRecorder boxes;
    Search(panel, u"Tõravere");
    EXPECT_TRUE(boxes.boxes.empty());
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/teenus/request/searchaddress.php?search=T%C3%B5ravere");
    const auto& results = panel->GetResults();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].text.Utf8(), "Tõravere (küla)");
    EXPECT_DOUBLE_EQ(results[0].x, 678100.5);
    EXPECT_DOUBLE_EQ(results[0].y, 6457500);
    EXPECT_EQ(results[1].text.Utf8(), "Suur;Küla (alevik)");
    EXPECT_DOUBLE_EQ(results[1].x, 678200.25);
    auto* list = panel->GetDlgItem<CColorListBox>(IDC_SEARCH_RESULTS);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(1)->text().toStdString(), "Suur;Küla (alevik)");
    SavePicture(panel, "address-search");

    // A text with '&' stays one parameter.
    server.ClearRequests();
    Search(panel, u"Tamme & Kase 5");
    ASSERT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(server.Requests()[0].target,
              "/teenus/request/searchaddress.php?search=Tamme%20%26%20Kase%205");
}

TEST_F(SearchPanelTest, OneLetterAsksForMoreAndAFailureIsReported)
{
    CDialogOtsing* panel = Panel();
    BoxRecorder boxes(IDOK);
    Search(panel, u"T");
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "Otsitav peab olema vähemalt 2 tähemärki pikk");
    EXPECT_EQ(boxes.boxes[0].title, "Teade");
    EXPECT_EQ(server.RequestCount(), 0u);

    Serve(Reply(500, "katki"));
    Search(panel, u"Tartu");
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[1].title, "Viga");
    EXPECT_EQ(boxes.boxes[1].text.rfind(
                  "Päringu tegemine ei õnnestunud!\r\nTundmatu serveri viga. Vea kood:500", 0),
              0u)
        << boxes.boxes[1].text;
    EXPECT_TRUE(panel->GetResults().empty());

    // An empty reply: an empty list without a message.
    Serve(Reply(200, ""));
    Search(panel, u"Tartu");
    EXPECT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(panel->GetDlgItem<CColorListBox>(IDC_SEARCH_RESULTS)->count(), 0);
}

TEST_F(SearchPanelTest, TypedTextGoesIntoTheSearchFieldNotToTheMap)
{
    // The map has the keyboard, as after a click on it.
    QWidget* map = WidgetFromHwnd(control->GetHwnd());
    ASSERT_NE(map, nullptr);
    dialog->activateWindow();
    map->setFocus();
    ASSERT_TRUE(PumpUntil([&] { return map->hasFocus(); }));
    const bool snapping = control->IsSnapBufferOn();
    CDialogOtsing* panel = Panel();
    ASSERT_NE(panel, nullptr);
    auto* field = panel->GetDlgItem<QLineEdit>(IDC_SEARCH_TEXT);
    field->clear();
    Pump();
    // The keys as the program gets them: from the system, to the window that is active.
    QWindow* active = QGuiApplication::focusWindow();
    ASSERT_NE(active, nullptr);
    for (const char c : std::string("Metsas 5"))
        QTest::keyClick(active, c);
    Pump();
    EXPECT_EQ(field->text().toStdString(), "Metsas 5");
    EXPECT_EQ(control->IsSnapBufferOn(), snapping) << "an 's' typed for the search";
    EXPECT_FALSE(map->hasFocus());
}

TEST_F(SearchPanelTest, AnUnreachableServiceIsToldWithTheClientsReasonAndLogged)
{
    CDialogOtsing* panel = Panel();
    LogFolder log;
    for (const std::string& service : UnreachableServices()) {
        SCOPED_TRACE(service);
        TheAppData().serviceUrl = CStrW(service.c_str());
        BoxRecorder boxes(IDOK);
        Search(panel, u"Tartu");
        const std::string reason =
            UnreachableText(service, service + "request/searchaddress.php?search=Tartu");
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].title, "Viga");
        EXPECT_EQ(boxes.boxes[0].text, RequestFailed(reason));
        EXPECT_NE(log.Text().find(reason), std::string::npos) << log.Text();
        EXPECT_TRUE(panel->GetResults().empty());
    }
}

TEST_F(SearchPanelTest, PlacesThatAreNoFiniteNumbersAreSkipped)
{
    CDialogOtsing* panel = Panel();
    Serve(Reply(200, "küla;Üks;nan;nan\nküla;Kaks;inf;6457500\nküla;Kolm;678100;-inf\n"
                     "küla;Neli;678100,5;6457500\n"));
    Search(panel, u"küla");
    const auto& results = panel->GetResults();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].text.Utf8(), "Neli (küla)");
    control->SetView(1000, 1500, 1500);
    panel->GetDlgItem<CColorListBox>(IDC_SEARCH_RESULTS)->setCurrentRow(0);
    EXPECT_DOUBLE_EQ(control->GetCenter().x, 678100.5);
    EXPECT_DOUBLE_EQ(control->GetViewWidth(), 1000);
}

TEST_F(SearchPanelTest, AChosenResultIsMarkedAndCentredAtMost2500Wide)
{
    CDialogOtsing* panel = Panel();
    Serve(Reply(200, "küla;Esimene;1500;1500\nküla;Teine;3000;4000\n"));
    Search(panel, u"küla");
    auto* list = panel->GetDlgItem<CColorListBox>(IDC_SEARCH_RESULTS);
    ASSERT_EQ(list->count(), 2);
    struct Case {
        double widthBefore, widthAfter;
        int row;
    };
    const Case cases[] = {{10000, 2500, 0}, {800, 800, 1}};
    for (const Case& c : cases) {
        control->SetView(c.widthBefore, 1500, 1500);
        const int before = userDraw->GetFeatureCount();
        list->setCurrentRow(c.row);
        EXPECT_NEAR(control->GetViewWidth(), c.widthAfter, 1e-6);
        const CGeoPoint centre = control->GetCenter();
        const SearchResult& r = panel->GetResults()[size_t(c.row)];
        EXPECT_NEAR(centre.x, r.x, 1e-6);
        EXPECT_NEAR(centre.y, r.y, 1e-6);
        EXPECT_EQ(userDraw->GetFeatureCount(), before + 1);
        CGisSelection* selection = control->GetSelection();
        ASSERT_EQ(selection->GetSelCount(), 1);
        EXPECT_EQ(selection->GetSelLayer(), userDraw);
    }
    // Cancel hides the panel and releases the tool panel's button.
    panel->GetDlgItem<QPushButton>(IDCANCEL)->click();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(checked[IDC_TB_SEARCH]);
}

// The 2500 m limit and the kept width are in map units, whatever the distance unit.
TEST_F(SearchPanelTest, AChosenResultsViewIsInMapUnitsWhateverTheDistanceUnit)
{
    CDialogOtsing* panel = Panel();
    Serve(Reply(200, "küla;Esimene;1500;1500\n"));
    Search(panel, u"küla");
    auto* list = panel->GetDlgItem<CColorListBox>(IDC_SEARCH_RESULTS);
    ASSERT_EQ(list->count(), 1);
    const struct {
        const char* name;
        int unit;
    } units[] = {{"metres", UNIT_METRE}, {"kilometres", UNIT_KILOMETRE}, {"miles", UNIT_MILE}};
    const struct {
        double before, after;
    } widths[] = {{10000, 2500}, {800, 800}};
    for (const auto& u : units) {
        control->SetDistanceUnit(u.unit);
        for (const auto& w : widths) {
            control->SetView(w.before, 3000, 4000);
            list->setCurrentRow(-1);
            list->setCurrentRow(0);
            EXPECT_NEAR(control->GetExtentWidth(), w.after, 1e-6) << u.name << ", " << w.before;
            EXPECT_NEAR(control->GetCenter().x, 1500, 1e-6) << u.name;
        }
    }
    control->SetDistanceUnit(UNIT_METRE);
}

}  // namespace

TEST_F(StandInfoTest, AReplyCutShortAddsNothing)
{
    const std::string kBadOutline = "Serveri vastuses on eraldise geomeetria vigane";
    // One stand there already, selected.
    standId = "1";
    Serve(Reply(200, "<square>"));
    CInfoJob first = Job(1500, 1500);
    ASSERT_TRUE(InfoWorker(&first)) << first.errorText.Utf8();
    const std::string whole = "[{\"id\": \"2\", \"geom\": \"" + SquareAbout(1600, 1600) + "\"}]";
    struct Case {
        std::string reply;
        std::string error;
    };
    std::vector<Case> cases = {
        {"[{\"id\": \"1\", \"geom\": \"POLYGON ((0 0", "Server tagastas vigase vastuse"},
        {"{\"id\": \"2\", \"geom\": \"" + SquareAbout(1600, 1600) + "\"",
         "Server tagastas vigase vastuse"},
        // The text is whole JSON; its geometry is cut.
        {"[{\"id\": \"2\", \"geom\": \"POLYGON ((0 0\"}]", kBadOutline},
        {"[{\"id\": \"2\", \"geom\": \"POLYGON ((1590 1590, 1610 1590, 1610 1610, 1590 1590)\"}]",
         kBadOutline},
        {"[{\"id\": \"2\", \"geom\": \"MULTIPOLYGON (((1590 1590, 1610 1590, 1610 1610, 1590 "
         "1590)),(\"}]",
         kBadOutline},
    };
    // The whole reply cut after its geometry's first vertex and at each of its last characters.
    const size_t vertex = whole.find(',');
    cases.push_back({whole.substr(0, vertex), "Server tagastas vigase vastuse"});
    for (size_t cut = 1; cut <= 4; ++cut)
        cases.push_back({whole.substr(0, whole.size() - cut), "Server tagastas vigase vastuse"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        Serve(Reply(200, c.reply));
        CInfoJob job = Job(1600, 1600);
        EXPECT_FALSE(InfoWorker(&job));
        EXPECT_EQ(job.errorText.Utf8(), c.error);
        ASSERT_EQ(stands->GetFeatureCount(), 1);
        CGisSelection* selection = control->GetSelection();
        ASSERT_EQ(selection->GetSelCount(), 1);
        EXPECT_EQ(IdOf(stands, selection->GetSelFeature(0)), "1");
    }
}
