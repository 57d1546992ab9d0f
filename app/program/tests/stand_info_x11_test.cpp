// The forest-stand page in the real program under a real X server (run by xvfb-run): with the
// service setting pointing at a server of the test, the stands layer shown through the layer
// panel's first theme, a click on a stand of the sample map and a double click show the
// stand's page from the server in the information panel. Text typed into the search panel
// goes to its field, not to the map.
#include <gdal.h>
#include <gtest/gtest.h>
#include <ogr_api.h>
#include <signal.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <cmath>
#include <memory>
#include <set>

#include "SampleStands.h"
#include "ScreenCheck.h"
#include "testing/ProcessStat.h"
#include "testing/TestHttpServer.h"

namespace {

// Starts the program with the test's server as its service (and any further settings already
// written), waits for its first map and past the splash window; *screen and *map are the
// screen then and the map's area on it.
void StartOnTheService(ProgramRun& run, const TestHttpServer& server, Running& program,
                       QImage* screen, QRect* map)
{
    run.WriteSetting("LogLevel", 3);
    run.WriteSetting("serviceUrl", QString::fromStdString(server.BaseUrl() + "/"));
    run.MarkLog();
    program.process.reset(run.Start());
    ASSERT_TRUE(run.WaitForLog("Map drawn", 60000)) << run.LogSinceMark().toStdString();
    QThread::msleep(2500);  // the splash window stays at least 2 s
    *screen = GrabStableScreen();
    *map = MapArea(*screen);
    ASSERT_FALSE(map->isEmpty());
}

// The browser program the program started, 0 when none runs.
long long BrowserProgramOf(long long program)
{
    for (const long long pid : RunningPids()) {
        const auto stat = ReadProcessStat(pid);
        if (stat && stat->name == "TarnavelWebView" && stat->parent == program)
            return pid;
    }
    return 0;
}

// The running processes of the group (the browser program's own: its engine's renderers and
// helpers).
int ProcessesOfGroup(long long group)
{
    int n = 0;
    for (const long long pid : RunningPids()) {
        const auto stat = ReadProcessStat(pid);
        n += stat && stat->group == group && stat->state != 'Z';
    }
    return n;
}

// A stand page whose effects would keep a compositor busy for minutes: 300 boxes over the whole
// view with backdrop filters and blend modes, and a blur animated for ever.
TestHttpReply CostlyStandPage(const TestHttpRequest& r)
{
    TestHttpReply reply = StandPage(r);
    std::string boxes;
    for (int i = 0; i < 300; ++i)
        boxes += "<div style=\"position:fixed;inset:0;backdrop-filter:blur(8px) invert(1);"
                 "mix-blend-mode:difference;opacity:.9\"></div>";
    boxes += "<style>@keyframes b{to{filter:blur(20px)}}</style><div style=\"width:300px;"
             "height:300px;background:#080;animation:b 1s infinite alternate\"></div>";
    const size_t end = reply.body.rfind("</body>");
    if (end != std::string::npos)
        reply.body.insert(end, boxes);
    return reply;
}

// Shows the page of the stand at the view's centre from a service serving it as given, and ends
// the program; the pictures are saved under the name given.
void ShowAStandsPageAndEnd(TestHttpReply (*serve)(const TestHttpRequest&), const char* picture)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
    const Stand stand = SampleStand();
    ASSERT_FALSE(stand.id.empty());
    TestHttpServer server(serve);
    ASSERT_TRUE(server.Ok());

    ProgramRun run(QDir::tempPath() + "/tv-stand-x11-" + QString::number(::getpid()));
    run.WriteSetting("mapX", int(std::lround(stand.x)));
    run.WriteSetting("mapY", int(std::lround(stand.y)));
    run.WriteSetting("mapZ", 400);
    Running program;
    QImage screen;
    QRect map;
    StartOnTheService(run, server, program, &screen, &map);
    if (::testing::Test::HasFatalFailure())
        return;
    // The stand is where the view's centre is: the map's centre, up to the rounding of the
    // stored centre.
    const QPoint standPixel = map.center();

    // The layer panel's first theme shows the stands layer.
    const std::vector<int> buttons = PanelButtonMiddles(screen, 6);
    ASSERT_EQ(buttons.size(), 13u);
    ClickAt(QPoint(30, buttons[10]));  // "Kihid"
    const QRect layers = WindowGeometry("^Kihtide haldus$");
    ASSERT_FALSE(layers.isEmpty());
    ClickAt(layers.topLeft() + QPoint(layers.width() / 2, 12));
    run.WaitForLog("\x01", 1500);

    // A click picks what lies on top there (the cadastral unit); the selection bar's "Vali
    // järgmine" takes the stand below it and its "Info" shows the stand's information.
    ClickAt(standPixel);
    run.WaitForLog("\x01", 1500);
    QRect bar;
    for (int i = 0; i < 3 && bar.isEmpty(); ++i) {
        const QRect any = WindowGeometry("^Objekt on valitud kihilt");
        ASSERT_FALSE(any.isEmpty()) << "no selection bar";
        bar = WindowGeometry("kihilt +eraldised$", 5);
        if (bar.isEmpty()) {
            ClickAt(any.topLeft() +
                    QPoint(any.width() * 5 / 12, any.height() / 2));  // "Vali järgmine"
            run.WaitForLog("\x01", 1500);
        }
    }
    ASSERT_FALSE(bar.isEmpty()) << "the stand was not selected";
    ClickAt(bar.topLeft() + QPoint(bar.width() * 7 / 12, bar.height() / 2));  // "Info"
    // The page of the stand there is asked for by its ID (the stand near the view's centre;
    // which one depends on how the window's size moved the stored view).
    std::string asked;
    for (int i = 0; i < 100 && asked.empty(); ++i) {
        for (const TestHttpRequest& r : server.Requests())
            if (r.path == "/request/eraldis_info.php")
                asked = QueryParam(r.query, "id");
        run.WaitForLog("\x01", 200);
    }
    EXPECT_EQ(stand.allIds.count(asked), 1u) << "asked for \"" << asked << "\"\n"
                                             << run.LogSinceMark().toStdString();
    const QRect info = WindowGeometry("^Info$");
    EXPECT_FALSE(info.isEmpty());
    const QImage shown = GrabStableScreen();
    SavePicture(shown, QStringLiteral("%1.png").arg(picture));
    if (!info.isEmpty())
        SavePicture(shown.copy(info), QStringLiteral("%1-panel.png").arg(picture));

    const long long browser = BrowserProgramOf(program.process->processId());
    EXPECT_GT(browser, 0);
    QThread::msleep(3000);  // the page's effects at work meanwhile, were they drawn
    QElapsedTimer ending;
    ending.start();
    ::kill(pid_t(program.process->processId()), SIGTERM);
    EXPECT_TRUE(program.process->waitForFinished(30000));
    EXPECT_LT(ending.elapsed(), 5000);
    for (int i = 0; i < 50 && browser > 0 && ProcessesOfGroup(browser) > 0; ++i)
        QThread::msleep(100);
    EXPECT_EQ(ProcessesOfGroup(browser), 0);
    server.Stop();
}

// A click on a stand shows its page from the service in the info panel; the program then ends at
// once when asked (the system's request to end, as at "Välju"), its browser program with it,
// whatever the page.
TEST(StandInfoX11, AClickOnAStandShowsItsPageFromTheService)
{
    const struct {
        const char* page;
        TestHttpReply (*serve)(const TestHttpRequest&);
        const char* picture;
    } cases[] = {
        {"a stand page", StandPage, "stand-info-x11"},
        {"a stand page of costly effects", CostlyStandPage, "stand-info-x11-costly"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        ShowAStandsPageAndEnd(c.serve, c.picture);
        if (HasFatalFailure())
            return;
    }
}

TEST(StandInfoX11, TextTypedIntoTheSearchPanelGoesToItsField)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
    TestHttpServer server([](const TestHttpRequest&) {
        TestHttpReply reply;
        reply.body = "küla;Metsas;678100;6457500\n";
        return reply;
    });
    ASSERT_TRUE(server.Ok());
    ProgramRun run(QDir::tempPath() + "/tv-search-x11-" + QString::number(::getpid()));
    Running program;
    QImage screen;
    QRect map;
    StartOnTheService(run, server, program, &screen, &map);
    if (HasFatalFailure())
        return;
    // The map has the keyboard after a click on it; then "Otsi" shows the search panel and
    // the operator types at once, as on a screen without a window manager.
    ClickAt(map.center());
    run.WaitForLog("\x01", 1000);
    const std::vector<int> buttons = PanelButtonMiddles(screen, 6);
    ASSERT_EQ(buttons.size(), 13u);
    ClickAt(QPoint(30, buttons[5]));  // "Otsi"
    ASSERT_TRUE(WaitForWindow("^Otsing$", 10000));
    run.WaitForLog("\x01", 500);
    RunTool("xdotool", {"type", "--delay", "30", "Metsas 5"});
    RunTool("xdotool", {"key", "Return"});
    std::string asked;
    for (int i = 0; i < 50 && asked.empty(); ++i) {
        for (const TestHttpRequest& r : server.Requests())
            if (r.path == "/request/searchaddress.php")
                asked = QueryParam(r.query, "search");
        run.WaitForLog("\x01", 200);
    }
    EXPECT_EQ(asked, "Metsas%205") << "the typed text is what the panel searches";
    const QRect panel = WindowGeometry("^Otsing$");
    if (!panel.isEmpty())
        SavePicture(GrabStableScreen().copy(panel), "search-x11-panel.png");

    ::kill(pid_t(program.process->processId()), SIGTERM);
    EXPECT_TRUE(program.process->waitForFinished(30000));
    server.Stop();
}

}  // namespace
