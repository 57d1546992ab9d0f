// The HTML view on the browser engine, with real pages: texts and pages from a server on
// 127.0.0.1, links clicked in the page, pages that would hold a rich-text view for minutes, the
// time limit and a renderer that dies.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>

#include "GuiTestUtil.h"
#include "platform/messages.h"
#include "platform/qt/ControlTable.h"
#include "platform/qt/Dialogs.h"
#include "shell/AppData.h"
#include "shell/gui/FormTemplate.h"
#include "shell/gui/HTMLCtrl.h"
#include "shell/gui/ThemedControls.h"
#include "testing/BinDir.h"
#include "testing/LogFolder.h"
#include "testing/ProcessStat.h"
#include "testing/ScopedEnv.h"
#include "testing/SlowPages.h"
#include "testing/TestHttpServer.h"
#include "testing/WindowHold.h"
#include "../src/BrowserChannel.h"
#include "../src/UserActivation.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace {

// The browser library is the build's, in its program folder.
const bool kBrowserLibraryOfTheBuild = (CHTMLCtrl::SetBrowserLibraryFolder(BinDir()), true);

// The first page of a process starts the engine; page waits leave room for a loaded machine.
constexpr int kPageWaitMs = 60000;

// Runs the event loop until the view has ended one page more than done (shown or stopped), or
// the time is up; the longest the window ran no events meanwhile (from hold's last gap on), in
// milliseconds.
double WaitForPage(CHTMLCtrl& view, int done, WindowHold hold = {}, int timeoutMs = kPageWaitMs)
{
    QElapsedTimer total;
    total.start();
    while (view.pagesDone <= done && total.elapsed() < timeoutMs)
        hold.Turn();
    return hold.LongestMs();
}

// Shows the text (no entities) and waits until it is shown or stopped; the longest the window
// ran no events from the call on, in milliseconds.
double ShowText(CHTMLCtrl& view, const std::string& text)
{
    const int done = view.pagesDone;
    WindowHold hold;
    view.SetHtml(CStrW(text.c_str()), false);
    return WaitForPage(view, done, hold);
}

// A page that is one link over the whole view.
std::string LinkPage(const std::string& href)
{
    return "<html><body style=\"margin:0\"><a href=\"" + href +
           "\" style=\"display:block;width:100%;height:400px;font-size:40px\">Eraldis</a>"
           "</body></html>";
}

// Clicks in the middle of the page as the user does, every everyMs, until done() holds or the time
// is up.
bool ClickUntil(CHTMLCtrl& view, const std::function<bool()>& done, int timeoutMs = 15000,
                int everyMs = 500)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs) {
        QTest::mouseClick(view.BrowserWidget(), Qt::LeftButton, {}, QPoint(60, 40));
        SpinUntil(done, everyMs);
    }
    return done();
}

// Moves the mouse over the middle of the widget as the user does, until done() holds or the time
// is up.
bool HoverUntil(QWidget* widget, const std::function<bool()>& done, int timeoutMs = 10000)
{
    return SpinUntil(
        [&] {
            QTest::mouseMove(widget, QPoint(100, 100));
            QTest::mouseMove(widget, QPoint(102, 101));
            return SpinUntil(done, 500);
        },
        timeoutMs);
}

TEST(HTMLCtrl, EntitiesForTheTenVowelsOnly)
{
    const struct {
        const char16_t* text;
        const char16_t* kept;
    } cases[] = {
        {u"é", u"&eacute;"},
        {u"à á è é ì í ò ó ù ú", u"&agrave; &aacute; &egrave; &eacute; &igrave; &iacute; &ograve; "
                                 u"&oacute; &ugrave; &uacute;"},
        {u"É ü ä õ ö", u"É ü ä õ ö"},
        {u"<b>Kõrgus</b>", u"<b>Kõrgus</b>"},
    };
    CHTMLCtrl view;
    for (const auto& c : cases) {
        view.SetHtml(CStrW(c.text), true);
        EXPECT_EQ(view.html.Utf8(), CStrW(c.kept).Utf8());
    }
    view.SetHtml(CStrW(u"é"), false);
    EXPECT_EQ(view.html.Utf8(), "é");
    int done = view.pagesDone;
    view.SetHtml(CStrW(u"<p>Kuusik &eacute; é ü É</p>"), true);
    WaitForPage(view, done);
    EXPECT_EQ(view.toPlainText(), QStringLiteral("Kuusik é é ü É"));
    const qint64 renderer = view.RendererPid();
    done = view.pagesDone;
    view.SetHtml(CStrW(), true);  // an empty text clears the page
    EXPECT_EQ(view.html.text, nullptr);
    EXPECT_TRUE(view.toPlainText().isEmpty());
    WaitForPage(view, done);
    EXPECT_TRUE(view.toPlainText().isEmpty());
    EXPECT_TRUE(view.lastError.IsEmpty());
    EXPECT_EQ(view.RendererPid(), renderer);  // pages share a renderer
}

class CommandPanel : public CFormTemplate {
public:
    CommandPanel() : CFormTemplate(901, nullptr) { }
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == WM_HTML_APPCOMMAND)
            received.push_back(view->GetCommand(wParam).Utf8());
        return CFormTemplate::WindowProc(msg, wParam, lParam);
    }
    CHTMLCtrl* view = nullptr;
    std::vector<std::string> received;
};

// A click on an "app:" link is a command for the parent and leaves the page; a page that sends
// itself to an "app:" address gives no command.
TEST(HTMLCtrl, AppLinksBecomeCommandsWithoutNavigating)
{
    CommandPanel panel;
    panel.resize(400, 300);
    auto* view = new CHTMLCtrl(&panel);
    view->setGeometry(0, 0, 400, 300);
    panel.view = view;
    panel.show();
    std::vector<std::string> handled;
    view->SetCommandHandler([&](const CStrW& c) { handled.push_back(c.Utf8()); });
    ShowText(*view, "<meta http-equiv=\"refresh\" content=\"0;url=app:stand=999\">Suunamine");
    SpinUntil([] { return false; }, 1500);
    EXPECT_EQ(handled, std::vector<std::string>());
    ShowText(*view, LinkPage("APP:stand=123"));
    ASSERT_EQ(view->toPlainText(), QStringLiteral("Eraldis"));
    const int done = view->pagesDone;
    QImage shown;
    SpinUntil([&] {
        shown = view->BrowserWidget()->grab().toImage();
        return qGray(shown.pixel(60, 40)) < 128;  // the link's text, drawn
    });
    ASSERT_TRUE(ClickUntil(*view, [&] { return !panel.received.empty(); }));
    view->Navigate(CStrW(u"app:stand=456"));
    EXPECT_EQ(view->lastCommand.Utf8(), "stand=456");
    SpinUntil([&] { return panel.received.size() >= 2; });
    // Each message reads its own command, although a later command replaced the last one.
    EXPECT_EQ(panel.received, (std::vector<std::string>{"stand=123", "stand=456"}));
    EXPECT_EQ(handled, (std::vector<std::string>{"stand=123", "stand=456"}));
    // No navigation: the page stays as it was shown, and its link still gives the command.
    SpinUntil([] { return false; }, 1000);  // time for a navigation to begin
    EXPECT_EQ(view->pagesDone, done);
    EXPECT_EQ(view->BrowserWidget()->grab().toImage(), shown);
    ASSERT_TRUE(ClickUntil(*view, [&] { return handled.size() >= 3; }));
    EXPECT_EQ(handled.back(), "stand=123");
    EXPECT_EQ(view->documentComplete, 0);
}

TEST(HTMLCtrl, TakesThePlaceOfADialogsPlaceholder)
{
    QDialog dialog;
    const ControlRow rows[] = {{1021, ControlKind::Frame, 4, 4, 100, 60},
                               {1, ControlKind::Button, 4, 70, 40, 14, "OK"}};
    BuildDialog(&dialog, {110, "Info", "Tahoma", 12, 120, 90}, rows);
    const QRect place = FindControlWidget(&dialog, 1021)->geometry();
    CHTMLCtrl* view = CHTMLCtrl::ReplaceControl(&dialog, 1021);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(FindControl<CHTMLCtrl>(&dialog, 1021), view);
    EXPECT_EQ(view->geometry(), place);
    EXPECT_EQ(view->documentComplete, 1);
    EXPECT_EQ(view->html.Utf8(), "<HTML></HTML>");
    EXPECT_EQ(dialog.findChildren<QWidget*>(QStringLiteral("1021")).size(), 1);  // the view only
    EXPECT_EQ(CHTMLCtrl::ReplaceControl(&dialog, 4711), nullptr);
}

TEST(HTMLCtrl, ShowsAPageFromAServer)
{
    TestHttpServer server([](const TestHttpRequest& r) {
        TestHttpReply reply;
        reply.contentType = "text/html; charset=utf-8";
        if (r.path == "/eraldis")
            reply.body = "<html><body><h1>Eraldis 12</h1><p>Kuusik, 45 a</p></body></html>";
        else
            reply.status = 404;
        return reply;
    });
    ASSERT_TRUE(server.Ok());
    CHTMLCtrl view;
    view.resize(300, 200);
    view.show();
    view.Navigate(CStrW(QStringLiteral("%1/eraldis")
                            .arg(QString::fromStdString(server.BaseUrl()))
                            .toStdU16String()));
    ASSERT_TRUE(SpinUntil([&] { return view.documentComplete == 1; }, kPageWaitMs));
    EXPECT_TRUE(view.toPlainText().contains(QStringLiteral("Eraldis 12")));
    EXPECT_TRUE(view.toPlainText().contains(QStringLiteral("Kuusik, 45 a")));
    Grab(&view, "html-page");
    // A page that fails keeps what is shown and tells why.
    view.Navigate(CStrW(QStringLiteral("%1/puudub")
                            .arg(QString::fromStdString(server.BaseUrl()))
                            .toStdU16String()));
    ASSERT_TRUE(SpinUntil([&] { return !view.lastError.IsEmpty(); }));
    EXPECT_TRUE(view.toPlainText().contains(QStringLiteral("Eraldis 12")));
}

// A page of 3 MB from a server is shown whole; a relative link of it is fetched from its server.
TEST(HTMLCtrl, AThreeMegabytePageIsShown)
{
    std::string big = "<html><body><h1>Algus</h1>";
    for (int i = 0; big.size() < 3u * 1024 * 1024; ++i)
        big += "<p>Kuusik " + std::to_string(i) + ", 45 aastat, I boniteet</p>\n";
    big += "<a href=\"teine?id=7\" style=\"position:fixed;left:0;top:0;width:100%;"
           "height:100%\"></a><p>Lõpp</p></body></html>";
    TestHttpServer server([&](const TestHttpRequest& r) {
        TestHttpReply reply;
        reply.contentType = "text/html; charset=utf-8";
        reply.body = r.path == "/teenus/teine" ? "<p>Teine leht " + r.query + "</p>" : big;
        return reply;
    });
    CHTMLCtrl view;
    view.resize(470, 310);
    view.show();
    const int done = view.pagesDone;
    view.Navigate(CStrW((server.BaseUrl() + "/teenus/suur").c_str()));
    // Waited for as long as the view gives the page (twice its longest wait, the engine's start
    // and the fetch within that of a first page).
    WaitForPage(view, done, {}, 2 * kPageTimeLimitMaxMs * kPageWaitFactor + kPageWaitMs);
    ASSERT_EQ(view.documentComplete, 1)
        << view.lastError.Utf8() << " requests " << server.RequestCount() << " fetching "
        << view.FetchThreadCount() << " done " << view.pagesDone;
    EXPECT_TRUE(view.toPlainText().startsWith(QStringLiteral("Algus")));
    EXPECT_TRUE(view.toPlainText().endsWith(QStringLiteral("Lõpp")));
    EXPECT_TRUE(view.lastError.IsEmpty()) << view.lastError.Utf8();
    ASSERT_TRUE(ClickUntil(
        view, [&] { return view.toPlainText().contains("Teine leht"); }, kPageWaitMs));
    EXPECT_EQ(view.toPlainText(), QStringLiteral("Teine leht id=7"));
}

// The threads of this process.
int ThreadCount()
{
    int n = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

TEST(HTMLCtrl, AViewGoneBeforeItsPageArrivesIsLeftAlone)
{
    // A server of one connection that takes the page request, never answers and watches for
    // the client to close; after 20 s it closes the connection itself, which ends a request
    // that was never cancelled.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    const int threads = ThreadCount();
    std::atomic<bool> asked{false}, closedByClient{false};
    std::thread server([&] {
        pollfd p{listener, POLLIN, 0};
        if (::poll(&p, 1, 20000) <= 0)
            return;
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::string request;
        char buf[4096];
        while (fd >= 0 && std::chrono::steady_clock::now() < end) {
            pollfd q{fd, POLLIN, 0};
            if (::poll(&q, 1, 20) <= 0)
                continue;
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) {
                closedByClient = n == 0;
                break;
            }
            request.append(buf, size_t(n));
            if (request.find("\r\n\r\n") != std::string::npos)
                asked = true;
        }
        if (fd >= 0)
            ::close(fd);
    });
    {
        CHTMLCtrl view;
        view.SetRequestTimeouts(10000, 3600000);  // only a cancel ends the request early
        view.Navigate(
            CStrW(QString("http://127.0.0.1:%1/x").arg(ntohs(addr.sin_port)).toStdU16String()));
        EXPECT_TRUE(SpinUntil([&] { return asked.load(); }));
    }  // the request is cancelled and waited for
    server.join();
    ::close(listener);
    Settle();
    EXPECT_TRUE(closedByClient) << "the request was not cancelled";
    EXPECT_TRUE(SpinUntil([&] { return ThreadCount() <= threads; }))
        << "the request's thread is still there: " << ThreadCount() << " threads, " << threads
        << " before";
}

// A folder of the test with a real picture, a style sheet and a pipe (FIFO) in it, watched for
// every opening of a file inside it.
class LocalFiles {
public:
    LocalFiles()
    {
        char templ[] = "/tmp/htmlctrl-XXXXXX";
        dir = ::mkdtemp(templ);
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::red);
        picture.save(QString::fromStdString(dir + "/pilt.png"));
        std::ofstream(dir + "/stiil.css") << "p { color: red; }";
        ::mkfifo((dir + "/toru").c_str(), 0600);
        watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ::inotify_add_watch(watch, dir.c_str(), IN_OPEN | IN_ACCESS);
        // A pipe blocks its reader until a writer comes: a writer that comes only when someone
        // reads it, and leaves at once, so that a reader is seen and never hangs.
        pipeWatcher = std::thread([this] {
            while (!stop) {
                const int fd = ::open((dir + "/toru").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    pipeOpened = true;
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    ~LocalFiles()
    {
        stop = true;
        pipeWatcher.join();
        ::close(watch);
        QDir(QString::fromStdString(dir)).removeRecursively();
    }
    // The files opened or read inside the folder since the last call.
    std::vector<std::string> Touched()
    {
        std::vector<std::string> names;
        alignas(inotify_event) char buf[4096];
        for (ssize_t n; (n = ::read(watch, buf, sizeof buf)) > 0;)
            for (char* p = buf; p < buf + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                names.push_back(e->len ? e->name : "(folder)");
                p += sizeof(inotify_event) + e->len;
            }
        if (pipeOpened.exchange(false))
            names.push_back("toru (read)");
        return names;
    }

    std::string dir;

private:
    int watch = -1;
    std::atomic<bool> stop{false};
    std::atomic<bool> pipeOpened{false};
    std::thread pipeWatcher;
};

// Neither a text nor a page from a server makes the view read a local file, a device or a pipe:
// absolute and relative names, file: addresses, images, style sheets, frames and backgrounds; a
// click on a file: link opens nothing.
TEST(HTMLCtrl, PagesReadNothingFromTheLocalDisk)
{
    LocalFiles files;
    const QString kept = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(files.dir));  // where relative names would point
    const std::string d = files.dir;
    auto page = [](const std::string& head, const std::string& body) {
        return "<html><head>" + head + "</head><body>" + body + "<p>Eraldis 12</p></body></html>";
    };
    const std::string cases[] = {
        page("", "<img src=\"/dev/zero\">"),
        page("", "<img src=\"" + d + "/toru\">"),
        page("", "<img src=\"toru\">"),
        page("", "<img src=\"" + d + "/pilt.png\">"),
        page("", "<img src=\"file://" + d + "/pilt.png\">"),
        page("", "<img src=\"pilt.png\">"),
        page("", "<img src=\"./pilt.png\" width=\"40\" height=\"30\">"),
        page("<link rel=\"stylesheet\" href=\"stiil.css\">", ""),
        page("<link rel=\"stylesheet\" href=\"file://" + d + "/stiil.css\">", ""),
        page("<style>@import url(\"file://" + d + "/stiil.css\");</style>", ""),
        page("", "<iframe src=\"file://" + d + "/stiil.css\"></iframe>"),
        page("", "<object data=\"file://" + d + "/pilt.png\"></object>"),
        page("", "<table background=\"" + d + "/pilt.png\"><tr><td>x</td></tr></table>"),
        page("", "<div style=\"background:url(file://" + d + "/pilt.png)\">x</div>"),
        "<html><body background=\"pilt.png\"><p>Eraldis 12</p></body></html>",
    };
    TestHttpServer server([&](const TestHttpRequest&) {
        TestHttpReply reply;
        reply.contentType = "text/html; charset=utf-8";
        reply.body = "<html><head><link rel=\"stylesheet\" href=\"stiil.css\"></head><body "
                     "background=\"pilt.png\"><img src=\"/dev/zero\"><img src=\"pilt.png\">"
                     "<img src=\"file://" +
                     files.dir + "/pilt.png\"><img src=\"" + files.dir + "/toru\"><img src=\"" +
                     server.BaseUrl() + "/pilt.png\"><p>Eraldis 12</p></body></html>";
        return reply;
    });
    CHTMLCtrl view;
    view.resize(300, 200);
    view.show();
    for (const std::string& c : cases) {
        ShowText(view, c);
        Grab(&view, "html-local");
        EXPECT_TRUE(view.toPlainText().contains(QStringLiteral("Eraldis 12"))) << c;
        EXPECT_EQ(files.Touched(), std::vector<std::string>()) << c;
    }
    view.Navigate(CStrW((server.BaseUrl() + "/eraldis").c_str()));
    ASSERT_TRUE(SpinUntil([&] { return view.documentComplete == 1; }, kPageWaitMs));
    Grab(&view, "html-local");
    EXPECT_EQ(files.Touched(), std::vector<std::string>());
    EXPECT_EQ(server.RequestCount(), 1u);  // nothing the page names is fetched either
    // A file: link clicked: not followed.
    ShowText(view, LinkPage("file://" + d + "/pilt.png"));
    ClickUntil(
        view, [] { return false; }, 2000);
    EXPECT_EQ(view.toPlainText(), QStringLiteral("Eraldis"));
    EXPECT_EQ(files.Touched(), std::vector<std::string>());
    QDir::setCurrent(kept);
}

// Each page request's thread is joined as soon as it has finished: many pages leave no thread
// and no stack behind, also when pages are asked for faster than they arrive.
TEST(HTMLCtrl, FinishedPageRequestsLeaveNoThreads)
{
    TestHttpServer server([](const TestHttpRequest& r) {
        TestHttpReply reply;
        reply.contentType = "text/html; charset=utf-8";
        reply.body = "<p>Eraldis " + r.query + "</p>";
        return reply;
    });
    CHTMLCtrl view;
    auto page = [&](int n) {
        return CStrW((server.BaseUrl() + "/eraldis?" + std::to_string(n)).c_str());
    };
    view.Navigate(page(0));
    ASSERT_TRUE(SpinUntil([&] { return view.FetchThreadCount() == 0; }, kPageWaitMs));
    for (int n = 1; n <= 150; ++n) {
        view.Navigate(page(n));
        const QString shown = QStringLiteral("Eraldis %1").arg(n);
        ASSERT_TRUE(SpinUntil([&] { return view.toPlainText() == shown; }, kPageWaitMs)) << n;
    }
    EXPECT_TRUE(SpinUntil([&] { return view.FetchThreadCount() == 0; }));
    for (int n = 151; n <= 200; ++n)
        view.Navigate(page(n));  // each one replaces the one before
    EXPECT_TRUE(SpinUntil([&] { return view.toPlainText() == QStringLiteral("Eraldis 200"); },
                          kPageWaitMs));
    EXPECT_TRUE(SpinUntil([&] { return view.FetchThreadCount() == 0; }));
}

// The window's hold is timed in the normal build only: under AddressSanitizer every allocation
// of this process, the browser's own side of each page among them, goes through the sanitizer,
// and a time says nothing of the program. The pages still go through the view there.
// Nor is a growth of the process's memory by a MiB or two measured there: the blocks the
// sanitizer's allocator once held stay with the process, in size classes of its own.
#ifdef __SANITIZE_ADDRESS__
constexpr bool kTimesTheHold = false;
constexpr bool kMeasuresMemoryClosely = false;
#else
constexpr bool kTimesTheHold = true;
constexpr bool kMeasuresMemoryClosely = true;
#endif

// Pages that held the window of a rich-text view for seconds to minutes: the browser lays them
// out in its renderer, the window never waits for them more than a second (the engine is started
// before the timing).
TEST(HTMLCtrl, NoPageHoldsTheWindow)
{
    const std::string pages[] = {
        // Conditions inside one selector step, attribute selectors, declarations of one rule.
        "<style>" + Repeat(".a", 3995) + ".z i{color:red}</style>" + Repeat("<b class=a>", 60) +
            Repeat("<i>x</i>", 14000),
        "<style>" + Repeat("[class]", 2000) + " i{color:red}</style>" + Repeat("<b class=a>", 60) +
            Repeat("<i>x</i>", 14000),
        "<style>i{" + Repeat("color:red;", 4000) + "}</style>" + Repeat("<i>x</i>", 14000),
        // Floats, long lists, quotes across line ends in a style sheet.
        Repeat("<table style=\"float:left\"><tr><td>x</td></tr></table>", 1900) + "kuusk",
        "<ul>" + Repeat("<li>x", 26200),
        "<style>*{x:'}\n}" + Repeat("p br{color:red}", 1350) + "*{x:'}\n}</style><p>" +
            Repeat("<br>", 30000),
        // The pages of the earlier rounds.
        NestedTables(22),
        Grid(300, 300),
        Repeat("<div>", 20000) + "mänd",
        StyleSheet(3000),
        HugeLengthPage("cellpadding=\"2147483647\""),
        HugeLengthPage("style=\"margin:100000000px\""),
        ManyMargins(3000, 20000),
        "<p style=\"font-size:2147483647px; line-height:2147483647px\">" +
            Repeat("kuusk<br>", 2000),
        UniversalRules(),
        DeepSelectors(),
        EmptyElementsInTables("<br>", 30000),
    };
    // Four views, each with its engine, take the pages in turn: each page followed by a plain one.
    struct Lane {
        std::unique_ptr<CHTMLCtrl> view = std::make_unique<CHTMLCtrl>();
        size_t page = 0;
        bool heavy = false;  // the heavy page is on its way, else the plain one after it
        int done = 0, onScreen = 0;
        QElapsedTimer since;
    };
    std::vector<Lane> lanes(4);
    for (Lane& lane : lanes) {
        lane.view->resize(470, 310);
        lane.view->show();
        ShowText(*lane.view, "<p>Eraldis</p>");
        ASSERT_EQ(lane.view->toPlainText(), QStringLiteral("Eraldis"));
    }
    size_t next = 0;
    const auto give = [&](Lane& lane, bool heavy) {
        lane.done = lane.view->pagesDone;
        lane.onScreen = lane.view->pagesOnScreen;
        lane.heavy = heavy;
        // A heavy page stopped ends its wait as well as one shown; the plain page after it is
        // given the view's own limit (it may start an engine anew on a busy machine).
        lane.view->SetPageTimeLimit(heavy ? 5000 : kPageTimeLimitMs);
        lane.since.start();
        lane.view->SetHtml(
            CStrW(heavy ? pages[lane.page].c_str()
                        : ("<p>Eraldis " + std::to_string(lane.page) + "</p>").c_str()),
            false);
    };
    size_t busy = 0;
    for (Lane& lane : lanes)
        if (next < std::size(pages)) {
            lane.page = next++;
            give(lane, true);
            ++busy;
        }
    WindowHold hold;
    while (busy > 0) {
        hold.Turn();
        for (Lane& lane : lanes) {
            // A heavy page's wait ends once it is shown, on screen (the rest of it may take the
            // renderer minutes) or stopped.
            const bool ended = lane.view->pagesDone > lane.done ||
                               (lane.heavy && lane.view->pagesOnScreen > lane.onScreen);
            if (!lane.since.isValid() || (!ended && lane.since.elapsed() < 2 * kPageWaitMs))
                continue;
            if (lane.heavy) {
                std::printf("page %zu: %s in %lld ms\n", lane.page,
                            !lane.view->lastError.IsEmpty()            ? "stopped"
                            : lane.view->pagesDone > lane.done         ? "shown"
                            : lane.view->pagesOnScreen > lane.onScreen ? "on screen"
                                                                       : "not ended",
                            static_cast<long long>(lane.since.elapsed()));
                give(lane, false);
                continue;
            }
            EXPECT_EQ(lane.view->toPlainText().toStdString(),
                      "Eraldis " + std::to_string(lane.page))
                << "last error: " << lane.view->lastError.Utf8();
            lane.since.invalidate();
            --busy;
            if (next < std::size(pages)) {
                lane.page = next++;
                give(lane, true);
                ++busy;
            }
        }
    }
    EXPECT_TRUE(!kTimesTheHold || hold.LongestMs() < 1000.0)
        << "held " << hold.LongestMs() << " ms";
}

// A page under a MiB that the renderer takes seconds to lay out, none of it to be seen.
std::string NothingDrawnForSeconds()
{
    return "<div style=\"height:0;overflow:hidden\">" + Grid(260, 260) + "</div>";
}

// A page whose first paragraphs are drawn at once, while the rest takes the renderer minutes.
std::string DrawnAtOnceLoadedInMinutes()
{
    return Repeat("<p>Eraldis, kuusik 45 aastat</p>", 200) + "<style>" + Repeat(".a", 3995) +
           ".z i{color:red}</style>" + Repeat("<b class=a>", 60) + Repeat("<i>x</i>", 14000);
}

// A page of which nothing is drawn within the time limit is stopped and its renderer ended;
// the reason, with the time waited for the page, is handed to the error handler and logged, and
// the next page shows. A renderer that dies is told the same way; without an error handler the
// view shows the reason itself.
TEST(HTMLCtrl, APageOverTheTimeLimitIsStopped)
{
    LogFolder log;
    CHTMLCtrl view;
    view.resize(470, 310);
    view.show();
    ShowText(view, "<p>Eraldis</p>");
    const qint64 renderer = view.RendererPid();
    ASSERT_GT(renderer, 0);
    std::vector<std::string> told;
    // The test's clock brackets the view's: the view's wait begins within the call that gives it
    // the page, and its note is made in the turn of the event loop that tells the failure.
    QElapsedTimer clock;
    qint64 turnBegun = 0, toldAt = 0;  // milliseconds of the test's clock
    view.SetErrorHandler([&](const CStrW& url, const CStrW& error) {
        told.push_back(url.Utf8() + ": " + error.Utf8());
        toldAt = clock.elapsed();
    });
    ASSERT_LT(NothingDrawnForSeconds().size(), 1024u * 1024);
    view.SetPageTimeLimit(800);  // under a MiB: the limit as set
    const int before = view.pagesDone;
    WindowHold hold;
    clock.start();
    view.SetHtml(CStrW(NothingDrawnForSeconds().c_str()), false);
    const qint64 handedOver = clock.elapsed();
    while (view.pagesDone <= before && clock.elapsed() < kPageWaitMs) {
        turnBegun = clock.elapsed();
        hold.Turn();
    }
    const double held = hold.LongestMs();
    EXPECT_TRUE(!kTimesTheHold || held < 1000.0) << "held " << held << " ms";
    // The page had its limit twice, the second time in a renderer of its own: the note tells
    // the seconds the page was waited for, not its limit.
    const std::string stopped = view.lastError.Utf8();
    const std::string note = "Lehe näitamine katkestati: leht ei valminud ";
    ASSERT_EQ(stopped.rfind(note, 0), 0u) << stopped;
    const int seconds = std::atoi(stopped.c_str() + note.size());
    EXPECT_EQ(stopped, note + std::to_string(seconds) + " sekundiga");
    EXPECT_GE(seconds, 2) << stopped;
    // Rounded to whole seconds, from a wait of at least turnBegun - handedOver and at most
    // toldAt milliseconds.
    EXPECT_GE(seconds, (turnBegun - handedOver + 500) / 1000)
        << stopped << ": the page handed over within " << handedOver << " ms, told in the turn "
        << "begun at " << turnBegun << " ms";
    EXPECT_LE(seconds, std::max<qint64>(1, (toldAt + 500) / 1000))
        << stopped << ": told at " << toldAt << " ms";
    EXPECT_EQ(told, std::vector<std::string>{"text: " + stopped});
    EXPECT_TRUE(SpinUntil([&] { return ProcessEnded(renderer); }, 10000))
        << "the renderer still runs";
    EXPECT_NE(log.Text().find("HTML view: " + stopped + " (text)"), std::string::npos)
        << log.Text();
    view.SetPageTimeLimit(kPageTimeLimitMs);
    ShowText(view, "<p>Eraldis 2</p>");
    EXPECT_EQ(view.toPlainText(), QStringLiteral("Eraldis 2"));
    // A renderer that dies: the view shows why, and the next page shows.
    view.SetErrorHandler({});
    const int done = view.pagesDone;
    ::kill(pid_t(view.RendererPid()), SIGKILL);
    WaitForPage(view, done);  // the note
    const std::string died = "Lehe näitamine katkestati: lehe joonistaja lõpetas töö ootamatult";
    EXPECT_EQ(view.toPlainText().toStdString(), died);
    EXPECT_NE(log.Text().find("HTML view: " + died + " (text)"), std::string::npos) << log.Text();
    Grab(&view, "html-renderer-ended");
    ShowText(view, "<p>Eraldis 3</p>");
    EXPECT_EQ(view.toPlainText(), QStringLiteral("Eraldis 3"));
}

// A page of which something is on screen stays there, however long the renderer takes with
// the rest of it: no time limit, no note; the next page shows (in a renderer of its own).
TEST(HTMLCtrl, APageOnScreenStaysOnScreen)
{
    CHTMLCtrl view;
    view.resize(470, 310);
    view.show();
    ShowText(view, "<p>Eraldis</p>");
    std::vector<std::string> told;
    view.SetErrorHandler([&](const CStrW& url, const CStrW& error) {
        told.push_back(url.Utf8() + ": " + error.Utf8());
    });
    // A limit the first paragraphs are drawn well within on a busy machine (a tenth of a
    // processor for the renderer).
    constexpr int kLimitMs = 3000;
    view.SetPageTimeLimit(kLimitMs);
    const int done = view.pagesDone, onScreen = view.pagesOnScreen;
    view.SetHtml(CStrW(DrawnAtOnceLoadedInMinutes().c_str()), false);
    // Twice the longest wait for a page of which nothing is drawn.
    SpinUntil([&] { return !told.empty(); }, 2 * kLimitMs * kPageWaitFactor + 1000);
    EXPECT_EQ(told, std::vector<std::string>());
    EXPECT_TRUE(view.lastError.IsEmpty()) << view.lastError.Utf8();
    EXPECT_EQ(view.pagesDone, done);
    EXPECT_EQ(view.pagesOnScreen, onScreen + 1);
    Grab(&view, "html-drawn-page");
    view.SetPageTimeLimit(kPageTimeLimitMs);
    ShowText(view, "<p>Eraldis 2</p>");
    EXPECT_EQ(view.toPlainText(), QStringLiteral("Eraldis 2"));
    EXPECT_EQ(told, std::vector<std::string>());
}

// The colour of a case's marker strip: each case has its own, so that a picture that shows it
// is of that case's page.
QRgb MarkerColour(int index)
{
    return qRgb(40 + 12 * (index % 16), 200, 40 + 50 * (index / 16 % 4));
}

// A page of a case: what comes before its body (a document type), a white body with the case's
// marker strip right of the middle, then the case's content.
std::string MarkedPage(int index, const std::string& start, const std::string& content)
{
    const QRgb marker = MarkerColour(index);
    return start +
           "<body style=\"margin:0;background:#fff\"><div style=\"position:absolute;z-index:2;" +
           "left:420px;top:0;width:50px;height:310px;background:rgb(" +
           std::to_string(qRed(marker)) + "," + std::to_string(qGreen(marker)) + "," +
           std::to_string(qBlue(marker)) + ")\"></div>" + content;
}

// Whether the colours are the same but for rounding.
bool SameColour(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) <= 4 && std::abs(qGreen(a) - qGreen(b)) <= 4 &&
           std::abs(qBlue(a) - qBlue(b)) <= 4;
}

// The middle of the view once the case's own page is drawn (its marker shown) and has had time
// to change: black, unless an effect of the page was drawn (each case turns its black square
// white or moves it away). A shadow tree's host is drawn with its children, those read after its
// tree too. The cases after a document type are in standards mode, where a white cover of the
// body's full height is of no height; in quirks mode it hides the square.
TEST(HTMLCtrl, CostlyEffectsAreNotDrawn)
{
    const std::string box = "position:absolute;left:0;top:0;width:400px;height:300px;";
    const std::string black = box + "background:#000;";
    // A box over the black square that inverts what is behind it, by its own style or a sheet;
    // the square with such a box in a shadow tree made of a template.
    const std::string invertInline =
        "<p style=\"" + box + "margin:0;backdrop-filter:invert(1)\"></p>";
    const std::string invertBySheet = "<style>p{backdrop-filter:invert(1)!important}</style><p "
                                      "style=\"" +
                                      box + "margin:0\"></p>";
    // So many elements that the parser reads the page in parts, the guard running between them.
    std::string many;
    for (int i = 0; i < 20000; ++i)
        many += "<i>x</i>";
    const auto shadowTree = [&](const char* attribute, const std::string& inside) {
        return "<div style=\"" + black + "\"></div><div><template " + attribute + ">" + inside +
               "</template></div>";
    };
    const std::string cover =
        "<div style=\"position:relative;z-index:1;height:100%;background:#fff\"></div>";
    const std::string filtered = "<div style=\"" + black + "filter:invert(1)\"></div>" + cover;
    const struct {
        const char* effect;
        std::string start;
        std::string content;
    } cases[] = {
        {"filter", "", "<div style=\"" + black + "filter:invert(1)\">x</div>"},
        {"filter, important inline", "",
         "<div style=\"" + black + "filter:invert(1)!important\"></div>"},
        {"filter, important in a sheet", "",
         "<style>#b{filter:invert(1)!important}</style><div id=b style=\"" + black + "\"></div>"},
        {"filter, important in a layer", "",
         "<style>@layer x{#b{filter:invert(1)!important}}</style><div id=b style=\"" + black +
             "\"></div>"},
        {"backdrop filter", "",
         "<div style=\"" + black + "\"></div><div style=\"" + box +
             "backdrop-filter:invert(1)\"></div>"},
        {"blend mode", "", "<div style=\"" + black + "mix-blend-mode:difference\"></div>"},
        {"animation", "",
         "<style>@keyframes w{from,to{background:#fff}}</style><div style=\"" + black +
             "animation:w 1s infinite\"></div>"},
        {"transform", "", "<div style=\"" + black + "transform:translateX(500px)\"></div>"},
        {"frame", "",
         "<div style=\"" + black + "\"></div><iframe style=\"" + box +
             "border:0\" srcdoc=\"<body style='background:#fff'>\"></iframe>"},
        {"shadow tree, its style sheet", "", shadowTree("shadowroot=open", invertBySheet)},
        {"shadow tree, closed", "", shadowTree("shadowroot=closed", invertBySheet)},
        {"shadow tree, inline style", "", shadowTree("shadowroot=open", invertInline)},
        {"shadow tree in a shadow tree", "",
         shadowTree("shadowroot=open", shadowTree("shadowroot=closed", invertInline))},
        {"shadow tree, its host's children read later", "",
         "<div><template shadowroot=open><style>p{filter:invert(1)!important}</style><p style=\"" +
             black + "margin:0\"></p></template>" + many + "<div style=\"" + black +
             "\"></div></div>"},
        {"shadow tree of the body", "",
         "<div style=\"" + black + "\"></div><template shadowroot=closed><slot></slot>" +
             invertBySheet + "</template>" + many},
        {"shadow tree, read in parts", "", shadowTree("shadowroot=closed", many + invertInline)},
        {"shadow tree, mode attribute", "", shadowTree("shadowrootmode=open", invertBySheet)},
        {"shadow tree, mode attribute, inline style", "",
         shadowTree("shadowrootmode=closed", invertInline)},
        {"document type first", "<!DOCTYPE html>", filtered},
        {"white space before the document type", " \r\n\t<!doctype html>", filtered},
        {"byte order mark before the document type", "\xEF\xBB\xBF<!DOCTYPE html>", filtered},
        {"comments before the document type",
         "<!-- Eraldis > 1 -- --><!----><!--->\n<!DOCTYPE html>", filtered},
        {"byte order mark, comment, XML declaration",
         "\xEF\xBB\xBF<!-- x --!> <?xml version=\"1.0\"?>\n<!DOCTYPE html PUBLIC "
         "\"-//W3C//DTD XHTML 1.0 Strict//EN\" "
         "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">",
         filtered},
    };
    CHTMLCtrl view;
    view.resize(470, 310);
    view.show();
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.effect);
        const QRgb marker = MarkerColour(index);
        ShowText(view, MarkedPage(index++, c.start, c.content));
        ASSERT_TRUE(view.lastError.IsEmpty()) << view.lastError.Utf8();
        const auto picture = [&] { return view.BrowserWidget()->grab().toImage(); };
        ASSERT_TRUE(
            SpinUntil([&] { return SameColour(picture().pixel(445, 150), marker); }, kPageWaitMs));
        SpinUntil([] { return false; }, 500);
        const QImage drawn = picture();
        EXPECT_TRUE(SameColour(drawn.pixel(445, 150), marker));
        EXPECT_LT(qGray(drawn.pixel(200, 150)), 64);
    }
}

// Pages that would move for as long as they are shown stand still: two pictures of each, taken
// apart once its marker is drawn, are the same.
TEST(HTMLCtrl, NothingMovesForever)
{
    const std::string pages[] = {
        "<marquee scrollamount=40 style=\"font-size:60px\">Kuusik kuusik</marquee>",
        "<svg width=400 height=300><rect width=40 height=300><animate attributeName=x "
        "values=\"0;360;0\" dur=\"1s\" repeatCount=\"indefinite\"/></rect></svg>",
        "<style>@keyframes m{from{margin-left:0}to{margin-left:300px}}</style><div "
        "style=\"width:60px;height:200px;background:#000;animation:m 1s infinite alternate\">"
        "</div>",
    };
    CHTMLCtrl view;
    view.resize(470, 310);
    view.show();
    int index = 0;
    for (const std::string& page : pages) {
        SCOPED_TRACE(page);
        const QRgb marker = MarkerColour(index);
        ShowText(view, MarkedPage(index++, "", page));
        const auto picture = [&] { return view.BrowserWidget()->grab().toImage(); };
        ASSERT_TRUE(
            SpinUntil([&] { return SameColour(picture().pixel(445, 150), marker); }, kPageWaitMs));
        SpinUntil([] { return false; }, 300);
        const QImage first = picture();
        SpinUntil([] { return false; }, 700);
        EXPECT_EQ(picture(), first);
    }
}

// The tests of a process of their own: the engine starts once in a process, with the settings
// of that moment; each is run by a test of the normal run (named in its skip note).
bool RunsAlone()
{
    return std::getenv("TV_HTML_VIEW_ALONE") != nullptr;
}

struct AloneRun {
    int exitCode = -1;  // -1: ended by a signal or not ended in time
    std::string output;
};

// Runs this program's test HTMLCtrlAlone.<test> in a process of its own with the environment
// added, under the wrapper command when given.
AloneRun RunAlone(const std::string& test, const std::vector<std::string>& env,
                  const QStringList& wrapper = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TV_HTML_VIEW_ALONE"), QStringLiteral("1"));
    // The one test named runs, whatever share of the tests this process runs.
    environment.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    environment.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    for (const std::string& e : env) {
        const size_t eq = e.find('=');
        environment.insert(QString::fromStdString(e.substr(0, eq)),
                           QString::fromStdString(e.substr(eq + 1)));
    }
    QStringList command = wrapper;
    command << QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()
            << QString::fromStdString("--gtest_filter=HTMLCtrlAlone." + test);
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(command.takeFirst(), command);
    AloneRun run;
    if (!child.waitForFinished(240000))
        child.kill();
    child.waitForFinished();
    if (child.exitStatus() == QProcess::NormalExit)
        run.exitCode = child.exitCode();
    run.output = child.readAll().toStdString();
    return run;
}

// The owner of a view as the info panel is: every failure it is told becomes a note page of its
// own, given to the view from inside the handler.
struct NoteWriter {
    explicit NoteWriter(CHTMLCtrl& view) : view(view)
    {
        view.SetErrorHandler([this](const CStrW&, const CStrW& error) {
            told.push_back(error.Utf8());
            this->view.SetHtml(CStrW(QStringLiteral("<p>Päringu tegemine ei õnnestunud!<br>%1</p>")
                                         .arg(QStr(error).toHtmlEscaped())
                                         .toStdU16String()),
                               true);
        });
    }
    CHTMLCtrl& view;
    std::vector<std::string> told;
};

// The lines of the text that hold the part.
int LinesWith(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// However the engine's program ends (a crash of its compositor or GPU thread, an abort of the
// engine, a kill), only the view is touched: a page on screen gives way to the note, told once;
// a page being shown is tried once in a new engine; the next page shows in a new engine.
TEST(HTMLCtrl, AnEngineThatEndsEndsOnlyTheView)
{
    const std::string died = "Lehe näitamine katkestati: lehe joonistaja lõpetas töö ootamatult";
    for (const int signal : {SIGSEGV, SIGABRT, SIGKILL}) {
        SCOPED_TRACE(strsignal(signal));
        CHTMLCtrl view;
        view.resize(470, 310);
        view.show();
        NoteWriter owner(view);
        ShowText(view, "<p>Eraldis</p>");
        ASSERT_EQ(view.toPlainText(), QStringLiteral("Eraldis"));
        const qint64 engine = view.EnginePid();
        ASSERT_GT(engine, 0);
        const int done = view.pagesDone;
        ::kill(pid_t(engine), signal);
        WaitForPage(view, done);
        EXPECT_EQ(owner.told, std::vector<std::string>{died});
        EXPECT_EQ(view.toPlainText().toStdString(), "Päringu tegemine ei õnnestunud!\n" + died);
        // A page the engine ends under is shown by a new one.
        ShowText(view, "<p>Eraldis 2</p>");
        const qint64 second = view.EnginePid();
        ASSERT_GT(second, 0);
        EXPECT_NE(second, engine);
        const int before = view.pagesDone;
        view.SetHtml(CStrW(u"<p>Eraldis 3</p>"), false);
        ::kill(pid_t(second), signal);
        WaitForPage(view, before);
        EXPECT_EQ(view.toPlainText(), QStringLiteral("Eraldis 3"));
        EXPECT_EQ(owner.told.size(), 1u);
        // A killed process may take a while to end on a busy machine (its channel closes
        // before it is gone).
        EXPECT_TRUE(SpinUntil([&] { return ProcessEnded(engine) && ProcessEnded(second); }, 10000));
    }
}

// Whatever a page costs ends with it: the engine's program and the page's renderer end with the
// view, at once, while the page's effects would have kept them busy.
TEST(HTMLCtrl, TheEngineEndsWithTheView)
{
    std::string boxes;
    for (int i = 0; i < 300; ++i)
        boxes += "<div style=\"position:fixed;inset:0;backdrop-filter:blur(8px) invert(1);"
                 "mix-blend-mode:difference;opacity:.9\">" +
                 std::to_string(i) + "</div>";
    auto view = std::make_unique<CHTMLCtrl>();
    view->resize(470, 310);
    view->show();
    ShowText(*view, boxes);
    ASSERT_TRUE(view->lastError.IsEmpty()) << view->lastError.Utf8();
    const qint64 engine = view->EnginePid(), renderer = view->RendererPid();
    ASSERT_GT(engine, 0);
    ASSERT_GT(renderer, 0);
    QElapsedTimer clock;
    clock.start();
    view.reset();
    EXPECT_TRUE(SpinUntil([&] { return ProcessEnded(engine) && ProcessEnded(renderer); }, 5000))
        << "engine ended " << ProcessEnded(engine) << ", renderer ended " << ProcessEnded(renderer);
    EXPECT_LT(clock.elapsed(), 5000);
}

// A view closed as the program ends: the program ends only once the browser program did (it was
// told to end and ends in milliseconds), none is left running or destroyed while it runs.
TEST(HTMLCtrlAlone, AViewClosedAsTheProgramEnds)
{
    if (!RunsAlone())
        GTEST_SKIP() << "run by HTMLCtrl.AViewClosedAsTheProgramEnds";
    CHTMLCtrl view;
    view.resize(300, 200);
    view.show();
    ShowText(view, "<p>Eraldis</p>");
    ASSERT_GT(view.EnginePid(), 0);
    std::printf("browser program %lld\n", static_cast<long long>(view.EnginePid()));
}

TEST(HTMLCtrl, AViewClosedAsTheProgramEnds)
{
    for (int run = 0; run < 3; ++run) {
        const AloneRun alone = RunAlone("AViewClosedAsTheProgramEnds", {});
        EXPECT_EQ(alone.exitCode, 0) << alone.output;
        EXPECT_EQ(alone.output.find("Destroyed while process"), std::string::npos) << alone.output;
        const size_t at = alone.output.find("browser program ");
        ASSERT_NE(at, std::string::npos) << alone.output;
        const qint64 pid = std::atoll(alone.output.c_str() + at + 16);
        EXPECT_TRUE(ProcessEnded(pid)) << pid;
    }
}

// The view's mouse wheel and keys reach the page: each moves a long page.
TEST(HTMLCtrl, TheViewsInputReachesThePage)
{
    std::string page = "<body style=\"margin:0\">";
    for (int i = 0; i < 200; ++i)
        page += "<div style=\"height:40px;background:" + std::string(i % 2 ? "#000" : "#fff") +
                "\"></div>";
    const struct {
        const char* input;
        std::function<void(QWidget*)> give;
    } cases[] = {
        {"wheel",
         [](QWidget* w) {
             QWheelEvent wheel(QPointF(100, 100), w->mapToGlobal(QPointF(100, 100)), QPoint(),
                               QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                               false);
             QApplication::sendEvent(w, &wheel);
         }},
        {"key End", [](QWidget* w) { QTest::keyClick(w, Qt::Key_End); }},
    };
    CHTMLCtrl view;
    view.resize(470, 310);
    view.show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        ShowText(view, page);
        QWidget* frame = view.BrowserWidget();
        frame->setFocus();
        QImage first;
        // The page's first picture: white at the top, black from 40 pixels down.
        ASSERT_TRUE(SpinUntil([&] {
            first = frame->grab().toImage();
            return qGray(first.pixel(10, 10)) > 192 && qGray(first.pixel(10, 50)) < 64;
        }));
        c.give(frame);
        EXPECT_TRUE(SpinUntil([&] { return frame->grab().toImage() != first; }, 5000));
    }
}

// The mouse over the page and out of the view: what the page shows under the mouse comes and
// goes with it.
TEST(HTMLCtrl, TheMouseLeavingTheViewLeavesThePage)
{
    CHTMLCtrl view;
    view.resize(470, 310);
    view.show();
    ShowText(view, "<style>div:hover{background:#000}</style><body style=\"margin:0\">"
                   "<div style=\"height:300px\"></div>");
    QWidget* frame = view.BrowserWidget();
    auto grey = [&] { return qGray(frame->grab().toImage().pixel(100, 100)); };
    ASSERT_TRUE(HoverUntil(frame, [&] { return grey() < 64; }));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(frame, &leave);
    EXPECT_TRUE(SpinUntil([&] { return grey() > 192; }, 5000));
}

// The tooltip of what the mouse is over in the page is the view's.
TEST(HTMLCtrl, ThePagesTooltipIsTheViews)
{
    CHTMLCtrl view;
    view.resize(470, 310);
    view.show();
    ShowText(view, "<body style=\"margin:0\"><div title=\"Kuusik, 45 aastat &lt;img "
                   "src=x&gt;\" style=\"height:300px\">Eraldis</div>");
    QWidget* frame = view.BrowserWidget();
    EXPECT_TRUE(HoverUntil(frame, [&] { return frame->toolTip().contains("Kuusik, 45 aastat"); }))
        << frame->toolTip().toStdString();
    // The page's markup is shown as the text it is, never read as markup.
    EXPECT_TRUE(frame->toolTip().contains("Kuusik, 45 aastat &lt;img src=x&gt;"))
        << frame->toolTip().toStdString();
}

// Text the user selects and copies in the page reaches the program's clipboard.
TEST(HTMLCtrl, TextCopiedFromThePageReachesTheClipboard)
{
    CHTMLCtrl view;
    view.resize(470, 310);
    view.show();
    ShowText(view, "<p>Eraldis 7, kuusik</p>");
    QGuiApplication::clipboard()->clear();
    QWidget* frame = view.BrowserWidget();
    frame->setFocus();
    EXPECT_TRUE(SpinUntil(
        [&] {
            QTest::keyClick(frame, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(frame, Qt::Key_C, Qt::ControlModifier);
            return SpinUntil(
                [] { return QGuiApplication::clipboard()->text().contains("Eraldis 7"); }, 500);
        },
        10000))
        << QGuiApplication::clipboard()->text().toStdString();
}

// Without its browser library (or program) the page asked for ends with the reason, told once to
// the owner, whose note is shown; no page calls back into a page of its own. The next page asked
// for tries the engine again and ends the same way: the failure was the page's, not the view's.
TEST(HTMLCtrlAlone, ALibraryThatDoesNotLoadIsToldOnce)
{
    if (!RunsAlone())
        GTEST_SKIP() << "run by HTMLCtrl.ALibraryThatDoesNotLoadIsToldOnce";
    CHTMLCtrl::SetBrowserLibraryFolder(std::getenv("TV_LIBRARY_FOLDER"));
    LogFolder log;
    CHTMLCtrl view;
    view.resize(300, 200);
    view.show();
    NoteWriter owner(view);
    ShowText(view, "<p>Eraldis</p>");
    const std::string reason = std::getenv("TV_FAILURE");
    ASSERT_EQ(owner.told.size(), 1u);
    EXPECT_EQ(owner.told[0].rfind(reason, 0), 0u) << owner.told[0];
    EXPECT_EQ(view.toPlainText().toStdString(),
              "Päringu tegemine ei õnnestunud!\n" + owner.told[0]);
    Grab(&view, "html-no-library");
    for (const char* page : {"<p>Eraldis 2</p>", "", "<p>Eraldis 3</p>"}) {
        const size_t told = owner.told.size();
        ShowText(view, page);
        ASSERT_EQ(owner.told.size(), told + 1) << page;
        EXPECT_EQ(owner.told.back(), owner.told[0]) << page;
        EXPECT_EQ(view.toPlainText().toStdString(),
                  "Päringu tegemine ei õnnestunud!\n" + owner.told[0])
            << page;
    }
    view.Navigate(CStrW(u"about:blank"));
    SpinUntil([] { return false; }, 1000);
    EXPECT_EQ(owner.told.size(), 4u);
    EXPECT_EQ(LinesWith(log.Text(), reason), 4) << log.Text();
}

TEST(HTMLCtrl, ALibraryThatDoesNotLoadIsToldOnce)
{
    const struct {
        const char* leftOut;
        const char* failure;
    } cases[] = {
        {"libTarnavelWebView.so", "libTarnavelWebView.so laadimine ei õnnestunud: "},
        {"TarnavelWebView", "TarnavelWebView käivitamine ei õnnestunud: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.leftOut);
        // A copy of the program folder without the engine's library or program.
        QTemporaryDir copy;
        for (const auto& entry : std::filesystem::directory_iterator(BinDir()))
            if (entry.path().filename() != c.leftOut)
                std::filesystem::create_symlink(std::filesystem::absolute(entry.path()),
                                                copy.path().toStdString() /
                                                    entry.path().filename());
        const AloneRun run = RunAlone("ALibraryThatDoesNotLoadIsToldOnce",
                                      {"TV_LIBRARY_FOLDER=" + copy.path().toStdString(),
                                       std::string("TV_FAILURE=") + c.failure});
        EXPECT_EQ(run.exitCode, 0)
            << run.output.substr(run.output.size() > 6000 ? run.output.size() - 6000 : 0);
    }
}

// A renderer that cannot start: the page is tried in one engine more, then the owner's note is
// shown and nothing is started again until the next page is asked for. Each engine may start a
// renderer of its own beside the page's, so a page starts at most four.
TEST(HTMLCtrlAlone, ARendererThatAlwaysDiesIsNotStartedAgainAndAgain)
{
    if (!RunsAlone())
        GTEST_SKIP() << "run by HTMLCtrl.ARendererThatAlwaysDiesIsNotStartedAgainAndAgain";
    const std::string launches = std::getenv("TV_RENDERER_LAUNCHES");
    auto launched = [&] {
        std::ifstream file(launches);
        return int(std::count(std::istreambuf_iterator<char>(file),
                              std::istreambuf_iterator<char>(), '\n'));
    };
    CHTMLCtrl view;
    view.resize(300, 200);
    view.show();
    NoteWriter owner(view);
    const std::string died = "Lehe näitamine katkestati: lehe joonistaja lõpetas töö ootamatult";
    ShowText(view, "<p>Eraldis</p>");
    ASSERT_EQ(owner.told, std::vector<std::string>{died});
    EXPECT_EQ(view.toPlainText().toStdString(), "Päringu tegemine ei õnnestunud!\n" + died);
    const int first = launched();
    EXPECT_GE(first, 1);
    EXPECT_LE(first, 4);  // two engines, each the page's renderer and one of its own
    SpinUntil([] { return false; }, 6000);
    EXPECT_EQ(owner.told.size(), 1u);
    EXPECT_EQ(launched(), first);
    // The next page asked for is tried anew, the same way.
    ShowText(view, "<p>Eraldis 2</p>");
    const int second = launched();
    SpinUntil([] { return false; }, 3000);
    EXPECT_EQ(owner.told, (std::vector<std::string>{died, died}));
    EXPECT_GE(second - first, 1);
    EXPECT_LE(second - first, 4);
    EXPECT_EQ(launched(), second);
}

TEST(HTMLCtrl, ARendererThatAlwaysDiesIsNotStartedAgainAndAgain)
{
    QTemporaryDir dir;
    const std::string launches = dir.path().toStdString() + "/launches";
    const std::string renderer = dir.path().toStdString() + "/renderer";
    std::ofstream(renderer) << "#!/bin/sh\necho started >> " << launches << "\nexit 1\n";
    std::filesystem::permissions(renderer, std::filesystem::perms::owner_all);
    const AloneRun run = RunAlone("ARendererThatAlwaysDiesIsNotStartedAgainAndAgain",
                                  {"TV_RENDERER_LAUNCHES=" + launches,
                                   "QTWEBENGINE_CHROMIUM_FLAGS=--renderer-cmd-prefix=" + renderer});
    EXPECT_EQ(run.exitCode, 0) << run.output.substr(
        run.output.size() > 6000 ? run.output.size() - 6000 : 0);
}

// Where /dev/shm refuses the engine its shared memory, the engine takes the temporary folder;
// where that refuses it as well, the engine is not started and the view tells why, once: the
// process goes on either way.
TEST(HTMLCtrlAlone, SharedMemoryRefused)
{
    if (!RunsAlone())
        GTEST_SKIP() << "run by HTMLCtrl.SharedMemoryRefused";
    LogFolder log;
    TheAppLog().SetLevel(1);  // the warning of the temporary folder taken
    // The engine's temporary folder, once the test's own folders are made.
    const char* noTemporaryFolder = std::getenv("TV_NO_SHARED_MEMORY");
    ScopedEnv temporaryFolder("TMPDIR",
                              noTemporaryFolder ? noTemporaryFolder : std::getenv("TMPDIR"));
    CHTMLCtrl view;
    view.resize(300, 200);
    view.show();
    NoteWriter owner(view);
    ShowText(view, "<p>Eraldis</p>");
    if (noTemporaryFolder) {
        const std::string reason =
            "Lehtede näitaja käivitamine ei õnnestunud: jagatud mälu ei saa luua (/dev/shm: ";
        ASSERT_EQ(owner.told.size(), 1u);
        EXPECT_EQ(owner.told[0].rfind(reason, 0), 0u) << owner.told[0];
        ShowText(view, "<p>Eraldis 2</p>");
        EXPECT_EQ(owner.told.size(), 1u);
        EXPECT_EQ(LinesWith(log.Text(), reason), 1) << log.Text();
    } else {
        EXPECT_EQ(owner.told, std::vector<std::string>());
        EXPECT_EQ(view.toPlainText(), QStringLiteral("Eraldis"));
        EXPECT_NE(log.Text().find("HTML view: no shared memory in /dev/shm"), std::string::npos)
            << log.Text();
    }
}

TEST(HTMLCtrl, SharedMemoryRefused)
{
    QTemporaryDir dir;
    const std::string readOnly = dir.path().toStdString() + "/ro";
    std::filesystem::create_directory(readOnly);
    for (const bool temporaryFolderToo : {false, true}) {
        SCOPED_TRACE(temporaryFolderToo ? "no shared memory at all" : "none in /dev/shm");
        // /dev/shm (and the temporary folder) read-only file systems of the child's own.
        const QString mounts =
            QStringLiteral("mount -t tmpfs -o ro,size=1m tv-test /dev/shm && "
                           "mount -t tmpfs -o ro,size=1m tv-test %1 && exec \"$0\" \"$@\"")
                .arg(QString::fromStdString(readOnly));
        std::vector<std::string> env;
        if (temporaryFolderToo)
            env = {"TV_NO_SHARED_MEMORY=" + readOnly};
        const AloneRun run = RunAlone("SharedMemoryRefused", env,
                                      {QStringLiteral("unshare"), QStringLiteral("-m"),
                                       QStringLiteral("sh"), QStringLiteral("-c"), mounts});
        if (run.output.find("Operation not permitted") != std::string::npos)
            GTEST_SKIP() << "no file system can be mounted here";
        EXPECT_EQ(run.exitCode, 0)
            << run.output.substr(run.output.size() > 6000 ? run.output.size() - 6000 : 0);
    }
}

// A program folder whose browser library misbehaves as the mode says (MisbehavingWebView.cpp):
// the build's browser program runs the test's library. Views whose first page comes while it
// lives start their program from it.
class MisbehavingBrowser {
public:
    explicit MisbehavingBrowser(const std::string& mode)
    {
        const std::string dir = Dir();
        std::filesystem::create_symlink(BinDir() + "TarnavelWebView", dir + "/TarnavelWebView");
        std::filesystem::create_symlink(BinDir() + "libMisbehavingWebView.so",
                                        dir + "/libTarnavelWebView.so");
        SetMode(mode);
        CHTMLCtrl::SetBrowserLibraryFolder(dir);
    }
    ~MisbehavingBrowser() { CHTMLCtrl::SetBrowserLibraryFolder(BinDir()); }
    void SetMode(const std::string& mode) const { Write("mode", mode); }
    void Write(const std::string& name, const std::string& text) const
    {
        std::ofstream(Dir() + "/" + name) << text;
    }
    // What the library wrote into the file, empty until it did.
    std::string Read(const std::string& name) const
    {
        std::ifstream file(Dir() + "/" + name);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    std::string Dir() const { return folder.path().toStdString(); }

private:
    QTemporaryDir folder;
};

#if defined(__SANITIZE_ADDRESS__)
// Of the address sanitizer's run-time: its freed blocks set aside, and free memory, given back.
extern "C" void __sanitizer_purge_allocator();
#endif

// The memory this process holds, in KiB.
long ResidentKiB()
{
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer keeps freed blocks aside for a while: what the program holds counts.
    __sanitizer_purge_allocator();
#endif
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

// Runs the event loop for the time given, waiting for events: the processor time this thread
// worked meanwhile, in milliseconds.
double WorkingMs(int ms)
{
    const auto cpuMs = [] {
        timespec t{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1000 + double(t.tv_nsec) / 1e6;
    };
    const double before = cpuMs();
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return cpuMs() - before;
}

// The most messages, and bytes, a misbehaving browser's stream sent within any kFloodWindowMs, by
// the lines "<ms> <messages> <bytes>" of its file "sent" (what it had sent by then).
struct SentMost {
    long long messages = 0, bytes = 0;
};
SentMost SentWithinAWindow(const std::string& sent)
{
    struct Line {
        long long ms, messages, bytes;
    };
    std::vector<Line> lines;
    std::istringstream in(sent);
    for (Line l{}; in >> l.ms >> l.messages >> l.bytes;)
        lines.push_back(l);
    SentMost most;
    size_t from = 0;
    for (const Line& to : lines) {
        while (to.ms - lines[from].ms > kFloodWindowMs)
            ++from;
        most.messages = std::max(most.messages, to.messages - lines[from].messages);
        most.bytes = std::max(most.bytes, to.bytes - lines[from].bytes);
    }
    return most;
}

// Runs the event loop for the time given; the longest the window ran no events meanwhile.
double HoldOver(int ms)
{
    WindowHold hold;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        hold.Turn();
    return hold.LongestMs();
}

// Browser programs that stream pictures without being asked, send texts and messages of hundreds
// of MiB, a kind of message that does not exist, a picture that is not one, leave a process
// behind that writes on, stream small or long messages without end or tell the page loaded over
// and over: the window goes on answering, the view's memory stays within twice what it holds with
// a still page, and the page such a program shows ends with a note (a stream where it comes faster
// than its bounds in number or bytes, as it does but on a busy machine); ending the view waits
// for none of it.
TEST(HTMLCtrl, AMisbehavingBrowserNeverHoldsTheWindow)
{
    const std::string died = "Lehe näitamine katkestati: lehe joonistaja lõpetas töö ootamatult";
    long still = 0;
    {
        CHTMLCtrl view;
        view.resize(300, 300);
        view.show();
        ShowText(view, "<p>Eraldis</p>");
        HoverUntil(
            view.BrowserWidget(), [] { return false; }, 1000);
        still = ResidentKiB();
    }
    const struct {
        const char* mode;
        double mostMs;        // the longest the window may hold
        bool stream = false;  // a stream that only its rate ends
    } cases[] = {
        {"big-frames", 1000},
        {"unasked-frames", 1000},
        {"library-failed 4000000", 1000},
        {"huge-tip 100000000", 1000},
        {"huge-copy 100000000", 1000},
        {"huge-text 268000000", 1000},
        {"unknown-kind", 1000},
        {"bad-frame", 1000},
        {"writes-after-end", 1000},
        {"stream-pid", 100, true},
        {"stream-cursor", 100, true},
        {"stream-tip", 100, true},
        {"loaded-again", 100, true},
        {"stream-link", 100, true},
        {"stream-loaded", 100, true},
        {"stream-drawn", 100, true},
    };
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        MisbehavingBrowser browser(c.mode);
        auto view = std::make_unique<CHTMLCtrl>();
        view->resize(300, 300);
        view->show();
        NoteWriter owner(*view);
        const int done = view->pagesDone;
        WindowHold hold;
        view->SetHtml(CStrW(u"<p>Eraldis</p>"), false);
        const double shown = WaitForPage(*view, done, hold, 30000);
        const double after = HoldOver(2000);
        const double working = c.stream ? WorkingMs(2000) : 0;
        const long resident = ResidentKiB();
        WindowHold endHold;
        view.reset();
        endHold.Take();
        const double ending = endHold.LongestMs();
        const double settled = HoldOver(500);
        std::printf("%s: window held %.1f ms while shown, %.1f ms after (then working %.1f ms of "
                    "2 s), ending took %.1f ms, %.1f ms after; %ld KiB (still page %ld KiB)\n",
                    c.mode, shown, after, working, ending, settled, resident, still);
        EXPECT_TRUE(!kTimesTheHold || std::max({shown, after, ending, settled}) < c.mostMs);
        EXPECT_LT(resident, 2 * still);
        if (c.stream && owner.told.empty()) {
            // A busy machine may give the program too few turns to send the stream faster than
            // the view's bounds, and then it is not ended; one that came faster must have been.
            // What the socket holds unread comes on top of what the view counted.
            const SentMost most = SentWithinAWindow(browser.Read("sent"));
            std::printf("%s: not ended, sent %lld messages, %lld bytes within 2 s at most\n",
                        c.mode, most.messages, most.bytes);
            EXPECT_LT(most.messages, kMostMessages * 21 / 20) << "the stream was never ended";
            EXPECT_LT(most.bytes, kMostUnaskedBytes * 21 / 20) << "the stream was never ended";
        } else {
            EXPECT_EQ(owner.told, std::vector<std::string>{died});
        }
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
        if (const std::string child = browser.Read("child"); !child.empty()) {
            EXPECT_TRUE(SpinUntil([&] { return ProcessEnded(std::stoll(child)); }, 5000))
                << "the program's process " << child << " outlived it";
        }
    }
}

// The streams a misbehaving browser's file "sent" tells of: for each, how long it went on (from
// its first line to its last, in milliseconds) and the bytes it had sent by its last line.
struct StreamTold {
    long long ms = 0, bytes = 0;
};
std::vector<StreamTold> StreamsTold(const std::string& sent)
{
    std::vector<StreamTold> streams;
    std::istringstream in(sent);
    long long first = 0;
    for (long long ms = 0, messages = 0, bytes = 0; in >> ms >> messages >> bytes;) {
        if (messages == 0) {  // a stream begins
            streams.emplace_back();
            first = ms;
        }
        if (!streams.empty())
            streams.back() = StreamTold{ms - first, bytes};
    }
    return streams;
}

// The processor time this thread has used, in milliseconds.
double ThreadCpuMs()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000 + double(t.tv_nsec) / 1e6;
}

// A browser program that answers the view's ask for the page's text with texts of 64 KiB
// numbered for a request the view never gave, as fast as they are read: the first one's header
// ends the program, logged with its kind and number, and the page (tried once more in a program
// of its own, which does the same) ends with the note of a renderer that ended. Neither program
// streams for long or sends much.
TEST(HTMLCtrl, ATextForNoRequestEndsTheProgramAtItsHeader)
{
    const std::string died = "Lehe näitamine katkestati: lehe joonistaja lõpetas töö ootamatult";
    LogFolder log;
    MisbehavingBrowser browser("stream-text");
    CHTMLCtrl view;
    view.resize(300, 300);
    view.show();
    NoteWriter owner(view);
    const int done = view.pagesDone;
    WindowHold hold;
    QElapsedTimer clock;
    clock.start();
    const double cpu = ThreadCpuMs();
    view.SetHtml(CStrW(u"<p>Eraldis</p>"), false);
    WaitForPage(view, done, hold, 60000);
    const double worked = ThreadCpuMs() - cpu;
    const std::vector<StreamTold> streams = StreamsTold(browser.Read("sent"));
    std::printf("the window worked %.1f ms of %lld ms, held %.1f ms; %zu streams\n", worked,
                static_cast<long long>(clock.elapsed()), hold.LongestMs(), streams.size());
    EXPECT_EQ(owner.told, std::vector<std::string>{died});
    EXPECT_EQ(LinesWith(log.Text(), "of kind Text (69)"), 2) << log.Text();
    EXPECT_EQ(LinesWith(log.Text(), "which the view did not give or had its answer to"), 2);
    EXPECT_EQ(LinesWith(log.Text(), "within 2 s"), 0) << "refused, not counted as a flood";
    EXPECT_EQ(streams.size(), 2u);
    for (const StreamTold& stream : streams) {
        std::printf("a stream of texts went on %lld ms, %lld bytes\n", stream.ms, stream.bytes);
        EXPECT_LT(stream.ms, 2000);
        EXPECT_LT(stream.bytes, 16 << 20);
    }
    EXPECT_TRUE(!kTimesTheHold || hold.LongestMs() < 1000.0) << hold.LongestMs();
}

// A browser program that stops reading once its page is shown: the pointer moved over the view
// for seconds, as often as a fast mouse tells, leaves the view's memory flat and the program
// running; a page larger than what may
// wait for it then ends it as not answering at once (it has taken nothing for longer than the
// while allowed), and the page, tried once more in a program that never reads either, ends with
// the note that the program does not answer, told once.
TEST(HTMLCtrl, AProgramThatStopsReadingIsEndedAsNotAnswering)
{
    const std::string notAnswering = "Lehe näitamine katkestati: lehtede näitaja ei vasta";
    LogFolder log;
    MisbehavingBrowser browser("stops-reading");
    CHTMLCtrl view;
    view.resize(300, 300);
    view.show();
    NoteWriter owner(view);
    ShowText(view, "<p>Eraldis</p>");
    ASSERT_EQ(view.toPlainText(), QStringLiteral("Eraldis"));
    ASSERT_TRUE(SpinUntil([&] { return browser.Read("stopped") == "1"; }));
    const qint64 program = view.EnginePid();
    QWidget* frame = view.BrowserWidget();
    const long before = ResidentKiB();
    QElapsedTimer moving;
    moving.start();
    int moves = 0;
    while (moving.elapsed() < kLongestUnreadMs + 2000) {  // as often as a mouse of 1 000 Hz
        QTest::mouseMove(frame, QPoint(40 + moves % 200, 40 + moves % 7));
        ++moves;
        QTest::qWait(1);
    }
    const long after = ResidentKiB();
    std::printf("%d moves in %lld ms: %ld KiB before, %ld KiB after\n", moves,
                static_cast<long long>(moving.elapsed()), before, after);
    EXPECT_TRUE(!kMeasuresMemoryClosely || after - before < 2048) << after - before << " KiB";
    EXPECT_EQ(view.EnginePid(), program) << "a program whose input waits under the bound runs on";
    EXPECT_TRUE(owner.told.empty());
    // The page asked for now is served by the program started for it anew, which never reads.
    browser.SetMode("mute");
    const int done = view.pagesDone;
    QElapsedTimer clock;
    clock.start();
    view.SetHtml(
        CStrW(("<p>Eraldis</p>" + std::string(kMostWaitingBytes + (2 << 20), ' ')).c_str()), false);
    WaitForPage(view, done, {}, 120000);
    std::printf("told %lld ms after the page was given\n", static_cast<long long>(clock.elapsed()));
    EXPECT_EQ(owner.told, std::vector<std::string>{notAnswering});
    EXPECT_EQ(LinesWith(log.Text(), "took none of the"), 2) << log.Text();
}

// A link the user followed that cannot be fetched shows why in the page's place, and the owner is
// told: the server's refusal, and an address longer than the HTTP client sends, which is refused
// before anything is sent.
TEST(HTMLCtrl, ALinkThatCannotBeFetchedShowsWhy)
{
    std::atomic<int> asked{0};
    TestHttpServer server([&](const TestHttpRequest&) {
        ++asked;
        TestHttpReply reply;
        reply.status = 404;
        reply.contentType.clear();
        return reply;
    });
    const struct {
        std::string link;
        std::string reason;  // the start of the note
        int asked;           // requests the server got
    } cases[] = {
        {server.BaseUrl() + "/puudub", "Päritud URL-i ei leitud. Vea kood:404 URL: ", 1},
        {server.BaseUrl() + "/x?" + std::string(1100000, 'a'),
         "Vigane URL! Aadress on liiga pikk (", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        asked = 0;
        CHTMLCtrl view;
        view.resize(300, 300);
        view.show();
        std::vector<std::string> told;
        view.SetErrorHandler(
            [&](const CStrW&, const CStrW& error) { told.push_back(error.Utf8()); });
        ShowText(view, LinkPage(c.link));
        ASSERT_TRUE(ClickUntil(
            view, [&] { return !told.empty(); }, kPageWaitMs, 12000));
        EXPECT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].rfind(c.reason, 0), 0u) << told[0].substr(0, 200);
        EXPECT_EQ(view.toPlainText().toStdString().rfind(c.reason, 0), 0u)
            << view.toPlainText().left(200).toStdString();
        EXPECT_LE(view.toPlainText().size(), 2000);
        EXPECT_EQ(asked.load(), c.asked);
        // The note wraps within the view, its address too: the view is not made wider.
        QApplication::processEvents();
        EXPECT_EQ(view.width(), 300);
    }
}

// A link the browser program sends is followed, and a text it sends reaches the clipboard,
// only just after the user clicked or pressed a key in the page; else nothing is fetched, no
// command given, the clipboard kept. A program that sends its link as the button is let go
// (as the engine does) has it followed after a press held for seconds too.
TEST(HTMLCtrl, LinksAndCopiesOnlyAfterTheUsersInput)
{
    std::atomic<int> unclicked{0}, clicked{0};
    TestHttpServer server([&](const TestHttpRequest& r) {
        ++(r.query == "clicked" ? clicked : unclicked);
        TestHttpReply reply;
        reply.contentType = "text/html; charset=utf-8";
        reply.body = "<p>Muu</p>";
        return reply;
    });
    const struct {
        std::string link;
        int heldMs;  // the button held down
    } cases[] = {
        {server.BaseUrl() + "/muu", 0},
        {"app:stand=1", 0},
        {"app:stand=1", 2500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        SCOPED_TRACE(c.heldMs);
        MisbehavingBrowser browser("links");
        browser.Write("link", c.link);
        CHTMLCtrl view;
        view.resize(300, 300);
        view.show();
        std::vector<std::string> commands;
        view.SetCommandHandler([&](const CStrW& c) { commands.push_back(c.Utf8()); });
        ShowText(view, "<p>Eraldis</p>");
        SpinUntil([] { return false; }, 2500);
        EXPECT_EQ(unclicked.load(), 0);
        EXPECT_EQ(commands, std::vector<std::string>());
        EXPECT_EQ(view.toPlainText(), QStringLiteral("Eraldis"));
        clicked = 0;
        QTest::mousePress(view.BrowserWidget(), Qt::LeftButton, {}, QPoint(60, 40));
        SpinUntil([] { return false; }, c.heldMs);
        QTest::mouseRelease(view.BrowserWidget(), Qt::LeftButton, {}, QPoint(60, 40));
        if (c.link.rfind("app:", 0) == 0)
            EXPECT_TRUE(SpinUntil([&] { return !commands.empty(); }));
        else
            EXPECT_TRUE(SpinUntil([&] { return clicked.load() == 1; }));
        EXPECT_EQ(unclicked.load(), 0);
    }
    MisbehavingBrowser browser("copies");
    CHTMLCtrl view;
    view.resize(300, 300);
    view.show();
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    ShowText(view, "<p>Eraldis</p>");
    SpinUntil([] { return false; }, 2500);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
    view.BrowserWidget()->setFocus();
    QTest::keyClick(view.BrowserWidget(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(SpinUntil([] { return QGuiApplication::clipboard()->text() == "Eraldis 7"; }));
}

// A page of a browser program that answers each input event with a link and a copy, at once and
// again later ("answers"), shown in a view that counts the links followed and the copies that
// reached the clipboard.
struct AnsweringPage {
    MisbehavingBrowser browser{"answers"};
    CHTMLCtrl view;
    int links = 0, copies = 0;
    AnsweringPage()
    {
        browser.Write("link", "app:stand=1");
        view.resize(300, 300);
        view.show();
        view.SetCommandHandler([this](const CStrW&) { ++links; });
        QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, &view,
                         [this] { ++copies; });
        ShowText(view, "<p>Eraldis</p>");
    }
};

// A browser program that answers each input event with a link and a copy, at once and again
// later: each activation of the user's (a press of a button, a key pressed that is not a
// modifier, not Escape, not held) lets one link and one copy through; a button or key let go,
// Shift, Escape and a held key's repeats none. A held key's repeats are told by the key's own
// state: a press of a key already down, or (X's repeats, which the platform may not mark) a
// release and a press at one X time.
TEST(HTMLCtrl, OneLinkAndOneCopyForEachActivation)
{
    AnsweringPage page;
    CHTMLCtrl& view = page.view;
    int &links = page.links, &copies = page.copies;
    QWidget* frame = view.BrowserWidget();
    frame->setFocus();
    // A key event as X gives it: its X time (0: none), and the platform's mark of a repeat.
    const auto key = [frame](QEvent::Type type, Qt::Key k, bool repeat, quint32 scanCode = 0,
                             ulong time = 0) {
        QKeyEvent event(type, k, Qt::NoModifier, scanCode, 0, 0, QString(), repeat);
        event.setTimestamp(time);
        QApplication::sendEvent(frame, &event);
    };
    const auto wait = [](int ms) { SpinUntil([] { return false; }, ms); };
    const struct {
        const char* input;
        std::function<void()> give;
        int least, most;  // links and copies each
    } cases[] = {
        {"click", [&] { QTest::mouseClick(frame, Qt::LeftButton, {}, QPoint(60, 40)); }, 1, 1},
        {"held click",
         [&] {
             QTest::mousePress(frame, Qt::LeftButton, {}, QPoint(60, 40));
             wait(150);
             QTest::mouseRelease(frame, Qt::LeftButton, {}, QPoint(60, 40));
         },
         1, 1},
        {"double click", [&] { QTest::mouseDClick(frame, Qt::LeftButton, {}, QPoint(60, 40)); }, 1,
         2},
        {"key held",
         [&] {
             key(QEvent::KeyPress, Qt::Key_Down, false);
             for (int i = 0; i < 10; ++i) {
                 wait(40);
                 key(QEvent::KeyPress, Qt::Key_Down, true);
             }
             key(QEvent::KeyRelease, Qt::Key_Down, false);
         },
         1, 1},
        {"key held, X's repeats unmarked",
         [&] {
             // Down (scan code 116) held 1.5 s: X's repeats from 0.66 s on, 25 a second, each a
             // release and a press at one X time.
             ulong time = 500000;
             key(QEvent::KeyPress, Qt::Key_Down, false, 116, time);
             time += 660;
             for (int i = 0; i < 21; ++i, time += 40) {
                 wait(40);
                 key(QEvent::KeyRelease, Qt::Key_Down, false, 116, time);
                 key(QEvent::KeyPress, Qt::Key_Down, false, 116, time);
             }
             key(QEvent::KeyRelease, Qt::Key_Down, false, 116, time + 17);
         },
         1, 1},
        {"a key pressed twice, 1 s apart",
         [&] {
             key(QEvent::KeyPress, Qt::Key_Down, false, 116, 600000);
             key(QEvent::KeyRelease, Qt::Key_Down, false, 116, 600090);
             wait(1000);
             key(QEvent::KeyPress, Qt::Key_Down, false, 116, 601090);
             key(QEvent::KeyRelease, Qt::Key_Down, false, 116, 601170);
         },
         2, 2},
        {"Shift",
         [&] {
             key(QEvent::KeyPress, Qt::Key_Shift, false);
             key(QEvent::KeyRelease, Qt::Key_Shift, false);
         },
         0, 0},
        {"Escape",
         [&] {
             key(QEvent::KeyPress, Qt::Key_Escape, false);
             key(QEvent::KeyRelease, Qt::Key_Escape, false);
         },
         0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        links = copies = 0;
        c.give();
        wait(2500);  // the answers and their repeats
        EXPECT_LE(links, c.most);
        EXPECT_LE(copies, c.most);
        EXPECT_GE(links, c.least);
        EXPECT_GE(copies, c.least);
    }
}

// Counts the key presses the widget gets while it lives.
class KeyCounter : public QObject {
public:
    KeyCounter(QWidget* widget, int* presses) : presses(presses)
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            ++*presses;
        return false;
    }

private:
    int* presses;
};

// Runs xdotool with the arguments given (input through the X server's test extension, as a
// keyboard's); whether it ran.
bool XDoTool(const QStringList& arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

// On an X server (the test html_view_x11 runs this program under xvfb-run): a key held down
// 1.5 s, which the server repeats as releases and presses at one X time, is one activation of
// the user's, one link and one copy; a key pressed twice, 1 s apart, two.
TEST(HTMLCtrlX11, AHeldKeyIsOneActivation)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (the test html_view_x11)";
    AnsweringPage page;
    CHTMLCtrl& view = page.view;
    int &links = page.links, &copies = page.copies;
    QWidget* frame = view.BrowserWidget();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(XDoTool(
        {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(view.winId())}));
    frame->setFocus();
    ASSERT_TRUE(SpinUntil([&] { return frame->hasFocus() && view.isActiveWindow(); }));
    int presses = 0;  // as the view gets them
    KeyCounter counter(frame, &presses);
    const struct {
        const char* input;
        std::vector<std::pair<QStringList, int>> steps;  // xdotool's arguments, then a wait
        int leastPresses;  // the view gets (the server's repeats among them)
        int activations;
    } cases[] = {
        {"Down held 1.5 s",
         {{{QStringLiteral("keydown"), QStringLiteral("Down")}, 1500},
          {{QStringLiteral("keyup"), QStringLiteral("Down")}, 0}},
         5,
         1},
        {"Down pressed twice, 1 s apart",
         {{{QStringLiteral("key"), QStringLiteral("Down")}, 1000},
          {{QStringLiteral("key"), QStringLiteral("Down")}, 0}},
         2,
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        links = copies = presses = 0;
        for (const auto& [arguments, waitMs] : c.steps) {
            ASSERT_TRUE(XDoTool(arguments));
            SpinUntil([] { return false; }, waitMs);
        }
        SpinUntil([] { return false; }, 2500);  // the answers and their repeats
        std::printf("%s: %d presses, %d links, %d copies\n", c.input, presses, links, copies);
        EXPECT_GE(presses, c.leastPresses);
        EXPECT_EQ(links, c.activations);
        EXPECT_EQ(copies, c.activations);
    }
}

// A link of the longest kind the user clicked, whose message began to arrive just inside the time
// a link is followed after the click and ended past it, is followed; the window answers
// meanwhile: the view's work on the link is spread over turns, none of which holds the window for
// most of it (measured as a share, so that a slower machine or build holds each turn longer alike).
// A second click while the body is still read does not hide the click the link answers.
TEST(HTMLCtrl, ALongLinkClickedIsFollowed)
{
    // An app: link becomes a command; a link the view cannot open is told as a note.
    const struct {
        const char* link;
        const char* followed;  // the start of the command or of the note's reason
    } cases[] = {
        {"app:stand=1", "stand=1&x=aaaaaaaa"},
        {"x-tv:stand=1", "Vigane URL! URL: x-tv:stand=1&x=aaaaaaaa"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        MisbehavingBrowser browser("late-long-link");
        browser.Write("link", c.link);
        CHTMLCtrl view;
        view.resize(300, 300);
        view.show();
        std::vector<size_t> followed;  // the length of each command, or of each reason told
        std::string first;             // the start of the first: which press's link it is
        const size_t start = std::strlen(c.followed);
        view.SetCommandHandler([&](const CStrW& command) {  // its own work kept small
            const std::u16string_view text = command.View();
            if (followed.empty())
                first = Utf16ToUtf8(text.substr(0, start));
            followed.push_back(text.size());
        });
        view.SetErrorHandler([&](const CStrW&, const CStrW& reason) {
            const std::u16string_view text = reason.View();
            if (followed.empty())
                first = Utf16ToUtf8(text.substr(0, start));
            followed.push_back(text.size());
        });
        ShowText(view, "<p>Eraldis</p>");
        QTest::mouseClick(view.BrowserWidget(), Qt::LeftButton, {}, QPoint(60, 40));
        std::vector<double> turns;  // each turn's hold, in milliseconds
        QElapsedTimer clock;
        clock.start();
        int clickedAgain = 0;
        qint64 lastClick = 0;
        while (followed.empty() && clock.elapsed() < 10000) {
            // Clicked again and again while the link's body is still on its way (its header came
            // at 1.5 s, the rest comes at 2.6 s), more often than the view keeps inputs: the later
            // clicks must not hide the one the link answers.
            const qint64 now = clock.elapsed();
            if (clickedAgain < 24 && now >= 1700 && now >= lastClick + 30) {
                QTest::mouseClick(view.BrowserWidget(), Qt::LeftButton, {}, QPoint(60, 40));
                ++clickedAgain;
                lastClick = now;
            }
            WindowHold turn;
            turn.Turn();
            turns.push_back(turn.LongestMs());
        }
        ASSERT_EQ(followed.size(), 1u);
        EXPECT_GT(clickedAgain, 0);
        EXPECT_EQ(first, c.followed);  // the first click's link, not the second's
        if (c.link[0] == 'a') {
            EXPECT_GT(followed[0], 1900u * 1000);
        } else {  // the note names the address cut short
            EXPECT_LT(followed[0], 2000u);
        }
        // The turns that did the link's work: those far longer than an idle turn.
        double work = 0, worst = 0;
        for (double t : turns)
            if (t > 2.0) {
                work += t;
                worst = std::max(worst, t);
            }
        std::printf("%s: a link of 1.9 MB followed, window held %.1f ms of %.1f ms of work\n",
                    c.link, worst, work);
        // Spread over turns, measured as a share whatever the machine's speed (in one turn it was
        // 87-96% of it); work too small to hold the window (memory the process had touched
        // before makes it so) is not looked at.
        if (work >= 30.0) {
            EXPECT_LT(worst, 0.8 * work) << worst << " ms of " << work << " ms";
        }
    }
}

// The engine follows a link as the button is let go: a link pressed for seconds (longer than an
// activation lasts after its input, too) is followed.
TEST(HTMLCtrl, ASlowClickFollowsItsLink)
{
    std::atomic<int> asked{0};
    TestHttpServer server([&](const TestHttpRequest& r) {
        TestHttpReply reply;
        reply.contentType = "text/html; charset=utf-8";
        if (r.path == "/muu")
            ++asked;
        reply.body = "<p>Muu</p>";
        return reply;
    });
    for (const int heldMs : {2500, int(kActivationMs) + 1500}) {
        SCOPED_TRACE(heldMs);
        CHTMLCtrl view;
        view.resize(300, 300);
        view.show();
        ShowText(view, LinkPage(server.BaseUrl() + "/muu"));
        QWidget* frame = view.BrowserWidget();
        ASSERT_TRUE(SpinUntil([&] { return qGray(frame->grab().toImage().pixel(60, 40)) < 128; },
                              kPageWaitMs));  // the link's text
        asked = 0;
        QTest::mousePress(frame, Qt::LeftButton, {}, QPoint(60, 40));
        SpinUntil([] { return false; }, heldMs);
        EXPECT_EQ(asked.load(), 0);
        QTest::mouseRelease(frame, Qt::LeftButton, {}, QPoint(60, 40));
        EXPECT_TRUE(SpinUntil([&] { return asked.load() > 0; }, kPageWaitMs));
        EXPECT_EQ(asked.load(), 1);
    }
}

// A link is judged once, as its header arrives: one whose header comes 3 s after a click (an
// engine on a busy machine) is followed; one whose body ends more than 10 s after its header is
// dropped with a log line; a second link's header that came after the click's link is not
// allowed by a click made while its body is on its way.
TEST(HTMLCtrl, ALinkIsJudgedOnceAsItsHeaderArrives)
{
    const struct {
        const char* mode;
        int followed;    // links followed
        int logLines;    // lines that a link came whole too late
        int clickAgain;  // ms after the first click (0: none)
        int waitMs;      // after the first click: past the link's body and its activation
    } cases[] = {
        {"late-long-link 3000 3100", 1, 0, 0, 6000},
        {"late-long-link 200 12500", 0, 1, 0, 15000},
        {"second-header", 1, 0, 3000, 6000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        LogFolder log;
        MisbehavingBrowser browser(c.mode);
        browser.Write("link", "app:stand=1");
        CHTMLCtrl view;
        view.resize(300, 300);
        view.show();
        std::vector<std::string> followed;  // each command (the end of a long one)
        view.SetCommandHandler([&](const CStrW& command) {
            const std::string text = command.Utf8();
            followed.push_back(text.substr(text.size() > 40 ? text.size() - 8 : 0));
        });
        ShowText(view, "<p>Eraldis</p>");
        QTest::mouseClick(view.BrowserWidget(), Qt::LeftButton, {}, QPoint(60, 40));
        if (c.clickAgain > 0) {
            SpinUntil([] { return false; }, c.clickAgain);
            QTest::mouseClick(view.BrowserWidget(), Qt::LeftButton, {}, QPoint(60, 40));
        }
        SpinUntil([&] { return false; }, c.waitMs - c.clickAgain);
        EXPECT_EQ(int(followed.size()), c.followed);
        if (c.clickAgain > 0 && !followed.empty()) {
            EXPECT_EQ(followed[0], "stand=1&n=1");
        }
        EXPECT_EQ(LinesWith(log.Text(), "came whole"), c.logLines) << log.Text();
    }
}

// A page told laid out beyond the view and then within it (the page before's last frame came
// after this page's address, while that page kept its renderer busy) is held to its time limit
// again: stopped, never left waiting for good.
TEST(HTMLCtrl, APageToldWithinTheViewAgainIsHeldToItsLimit)
{
    MisbehavingBrowser browser("stale-size");
    CHTMLCtrl view;
    view.resize(300, 300);
    view.show();
    // The program's start counts in the page's time: the limit leaves room for a start on a busy
    // machine before the page is told beyond the view.
    view.SetPageTimeLimit(2000);
    const int done = view.pagesDone;
    view.SetHtml(CStrW(u"<p>Eraldis</p>"), false);
    WaitForPage(view, done, {}, 30000);
    EXPECT_EQ(view.pagesOnScreen, 1);  // it was taken as on screen for a while
    EXPECT_EQ(view.lastError.Utf8().rfind("Lehe näitamine katkestati: leht ei valminud ", 0), 0u)
        << view.lastError.Utf8();
}

// An engine that kills the program's reaper leaves nothing behind (a process it started in a
// session of its own ends too), and the view sends no signal to the reaper's process group once
// the reaper was reaped: a process of this one that joined that group runs on.
TEST(HTMLCtrl, AKilledReaperLeavesNothingAndNothingElseIsSignalled)
{
    MisbehavingBrowser browser("kills-reaper");
    CHTMLCtrl view;
    view.resize(300, 300);
    view.show();
    NoteWriter owner(view);
    const int done = view.pagesDone;
    view.SetHtml(CStrW(u"<p>Eraldis</p>"), false);
    ASSERT_TRUE(SpinUntil([&] { return !browser.Read("group").empty(); }, kPageWaitMs));
    const pid_t group = pid_t(std::stoll(browser.Read("group")));
    QProcess other;  // in the engine's group, once its reaper is gone no process of the view's
    other.setChildProcessModifier([group] { ::setpgid(0, group); });
    other.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(other.waitForStarted());
    ASSERT_EQ(::getpgid(pid_t(other.processId())), group);
    browser.Write("joined", "");
    WaitForPage(view, done);
    SpinUntil([] { return false; }, 1000);
    EXPECT_EQ(other.state(), QProcess::Running) << "the view signalled a group it no longer owns";
    std::istringstream children(browser.Read("children"));
    int started = 0;
    for (long long child; children >> child; ++started)
        EXPECT_TRUE(SpinUntil([&] { return ProcessEnded(child); }, 5000))
            << "the engine's process " << child << " outlived its reaper";
    EXPECT_GE(started, 1);
    other.kill();
    other.waitForFinished();
}

// What the browser program starts ends with it, also a process that left the program's session.
TEST(HTMLCtrl, WhatTheBrowserProgramStartsEndsWithIt)
{
    MisbehavingBrowser browser("escapee");
    auto view = std::make_unique<CHTMLCtrl>();
    view->resize(300, 300);
    view->show();
    ShowText(*view, "<p>Eraldis</p>");
    ASSERT_TRUE(SpinUntil([&] { return !browser.Read("child").empty(); }));
    const long long child = std::stoll(browser.Read("child"));
    EXPECT_FALSE(ProcessEnded(child));
    view.reset();
    EXPECT_TRUE(SpinUntil([&] { return ProcessEnded(child); }, 5000));
}

// The browser program and the engine's processes hold only the channel and the standard streams
// of this process: no file it has open (an open layer's, for writing) is theirs.
TEST(HTMLCtrl, TheBrowserProgramGetsNoOtherDescriptors)
{
    QTemporaryDir dir;
    const std::string layer = dir.path().toStdString() + "/kataster.dbf";
    const int fd = ::open(layer.c_str(), O_RDWR | O_CREAT, 0600);  // as GDAL opens, inherited
    ASSERT_GE(fd, 0);
    CHTMLCtrl view;
    view.resize(300, 300);
    view.show();
    ShowText(view, "<p>Eraldis</p>");
    const long long engine = view.EnginePid();
    ASSERT_GT(engine, 0);
    std::vector<std::string> holders;
    for (const long long pid : RunningPids()) {
        const auto stat = ReadProcessStat(pid);
        if (!stat || (pid != engine && stat->group != engine && stat->parent != engine))
            continue;
        std::error_code error;
        for (const auto& entry :
             std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
            if (std::filesystem::read_symlink(entry.path(), error) == layer)
                holders.push_back(stat->name + " " + std::to_string(pid));
    }
    EXPECT_EQ(holders, std::vector<std::string>());
    MisbehavingBrowser browser("descriptors");
    CHTMLCtrl alone;
    ShowText(alone, "<p>Eraldis</p>");
    std::string descriptors = browser.Read("descriptors");
    std::vector<std::string> numbers;
    for (std::istringstream lines(descriptors); std::getline(lines, descriptors);)
        numbers.push_back(descriptors.substr(0, descriptors.find(' ')));
    EXPECT_EQ(numbers, (std::vector<std::string>{"0", "1", "2", "3"}))
        << browser.Read("descriptors");
    ::close(fd);
}

// A failure ends the page it concerns, not the view nor the process: the next page asked for
// starts the engine again (each page the program at most twice).
TEST(HTMLCtrl, AFailureEndsOnlyItsPage)
{
    const std::string failed = "libTarnavelWebView.so laadimine ei õnnestunud: ";
    MisbehavingBrowser browser("library-failed 30");
    CHTMLCtrl view;
    view.resize(300, 300);
    view.show();
    NoteWriter owner(view);
    ShowText(view, "<p>Eraldis</p>");
    ASSERT_EQ(owner.told.size(), 1u);
    EXPECT_EQ(owner.told[0], failed + std::string(30, 'a'));
    SpinUntil([] { return false; }, 1000);
    EXPECT_EQ(owner.told.size(), 1u);
    const int starts = LinesWith(browser.Read("starts"), "start");
    EXPECT_GE(starts, 1);
    EXPECT_LE(starts, 2);
    browser.SetMode("answers");
    ShowText(view, "<p>Eraldis 2</p>");
    EXPECT_EQ(view.toPlainText(), QStringLiteral("Eraldis"));  // the program's answer
    EXPECT_EQ(owner.told.size(), 1u);
    // Another view of the process is not touched either.
    CHTMLCtrl::SetBrowserLibraryFolder(BinDir());
    CHTMLCtrl other;
    ShowText(other, "<p>Eraldis 3</p>");
    EXPECT_EQ(other.toPlainText(), QStringLiteral("Eraldis 3"));
}

// Texts of any length the view lays out are cut before: an address in a note, a long reason from
// the browser program, the tooltip of a page. None holds the window.
TEST(HTMLCtrl, LongTextsAreCutBeforeTheyAreLaidOut)
{
    const std::string address = "x-tv:" + std::string(1900000, 'a');
    CHTMLCtrl view;
    view.resize(300, 300);
    view.show();
    ShowText(view, "<p>Eraldis</p>");
    NoteWriter owner(view);  // shows the reason, the address in it, as a note
    const CStrW wide(address.c_str());
    WindowHold hold;
    view.Navigate(wide);
    hold.Take();
    const double held = std::max(hold.LongestMs(), HoldOver(300));
    EXPECT_TRUE(!kTimesTheHold || held < 1000.0) << held;
    EXPECT_EQ(view.lastError.Utf8().rfind("Vigane URL! URL: x-tv:aaa", 0), 0u);
    EXPECT_LT(view.lastError.Utf8().size(), 2000u);
    EXPECT_LE(view.toPlainText().size(), 2000);
    // A link of the page to the address, clicked (again every 12 s until it is told: on a slow
    // machine more than one click's link may be told at one turn; each click has the engine send
    // the whole address again, and clicks much faster pile those up behind each other until
    // every link's body comes too late to be followed).
    ShowText(view, LinkPage(address));
    WindowHold clickHold;
    ASSERT_TRUE(ClickUntil(
        view, [&] { return owner.told.size() >= 2; }, kPageWaitMs, 12000))
        << owner.told.size();
    const double clickHeld = std::max(clickHold.LongestMs(), HoldOver(300));
    EXPECT_TRUE(!kTimesTheHold || clickHeld < 1000.0) << clickHeld;
    EXPECT_LT(owner.told[1].size(), 2000u);
    EXPECT_LE(view.toPlainText().size(), 2000);
    // A reason from the program, within what its message may hold.
    MisbehavingBrowser browser("library-failed 8000");
    CHTMLCtrl failing;
    failing.resize(300, 300);
    failing.show();
    WindowHold failHold;
    failing.SetHtml(CStrW(u"<p>Eraldis</p>"), false);
    WaitForPage(failing, 0, failHold, 30000);
    std::printf("window held: address %.1f ms, link clicked %.1f ms, reason %.1f ms\n", held,
                clickHeld, failHold.LongestMs());
    EXPECT_TRUE(!kTimesTheHold || failHold.LongestMs() < 1000.0) << failHold.LongestMs();
    EXPECT_EQ(failing.toPlainText().toStdString().rfind("libTarnavelWebView.so laadimine", 0), 0u)
        << failing.toPlainText().left(200).toStdString();
    EXPECT_LE(failing.toPlainText().size(), 2000);
}

// A page reached by a link shows, the mouse never moved: whatever its address ends in.
TEST(HTMLCtrl, APageReachedByALinkShowsWithoutAMouseMove)
{
    std::atomic<bool> asked{false};
    TestHttpServer server([&](const TestHttpRequest& r) {
        asked = r.path != "/algus";
        TestHttpReply reply;
        reply.contentType = "text/html; charset=utf-8";
        if (r.path == "/algus")
            reply.body = LinkPage(r.query);
        else
            reply.body = "<body style=\"margin:0;background:#000\"><p>Muu</p>";
        return reply;
    });
    for (const std::string link : {"muu2.html", "/muu2.html", "muu.php"}) {
        SCOPED_TRACE(link);
        const std::string target = link == "/muu2.html" ? server.BaseUrl() + link : link;
        CHTMLCtrl view;
        view.resize(300, 300);
        view.show();
        view.Navigate(CStrW((server.BaseUrl() + "/algus?" + target).c_str()));
        ASSERT_TRUE(SpinUntil([&] { return view.documentComplete == 1; }, kPageWaitMs));
        QWidget* frame = view.BrowserWidget();
        ASSERT_TRUE(SpinUntil([&] { return qGray(frame->grab().toImage().pixel(60, 40)) < 128; },
                              kPageWaitMs));  // the link's text
        asked = false;
        QTest::mousePress(frame, Qt::LeftButton, {}, QPoint(60, 40));
        QTest::mouseRelease(frame, Qt::LeftButton, {}, QPoint(60, 40));
        ASSERT_TRUE(SpinUntil([&] { return asked.load(); }, kPageWaitMs));
        QElapsedTimer clock;
        clock.start();
        const bool black = SpinUntil(
            [&] { return qGray(frame->grab().toImage().pixel(250, 250)) < 32; }, kPageWaitMs);
        std::printf("%s: shown %lld ms after it was asked for\n", link.c_str(),
                    static_cast<long long>(clock.elapsed()));
        EXPECT_TRUE(black) << view.toPlainText().toStdString();
    }
}

}  // namespace
