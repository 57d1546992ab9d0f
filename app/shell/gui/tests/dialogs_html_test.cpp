// The text input dialog through the modal-run hook, and the HTML view with a real page server.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "GuiTestUtil.h"
#include "platform/messages.h"
#include "platform/qt/ControlTable.h"
#include "platform/qt/Dialogs.h"
#include "shell/AppData.h"
#include "shell/gui/DialogInputText.h"
#include "shell/gui/HTMLCtrl.h"
#include "shell/gui/ThemedControls.h"
#include "testing/TestHttpServer.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

// Runs the dialog with a "user" who types a text (null: types nothing) and presses a button.
struct InputCase {
    const char* name;
    const char16_t* initial;
    const char16_t* typed;  // replaces the field's text when not null
    int button;
    int result;
    const char16_t* value;  // null: a null value
};

TEST(DialogInputText, OkEmptyAndCancel)
{
    const InputCase cases[] = {
        {"OK with a typed value", u"10", u"25,5", IDOK, IDOK, u"25,5"},
        {"OK keeps the initial value", u"Kuusik", nullptr, IDOK, IDOK, u"Kuusik"},
        {"OK on an empty field gives null", u"10", u"", IDOK, IDOK, nullptr},
        {"Cancel after typing keeps the initial value", u"10", u"99", IDCANCEL, IDCANCEL, u"10"},
        {"Cancel without an initial value", nullptr, u"x", IDCANCEL, IDCANCEL, nullptr},
    };
    for (const InputCase& c : cases) {
        CDialogInputText dlg(CStrW(u"Puhver"), CStrW(u"Puhvri laius (m)"), CStrW(c.initial),
                             nullptr);
        QString shownPrompt, shownValue;
        SetModalRunHook([&](QDialog* d) {
            auto* field = FindControl<QLineEdit>(d, 1096);
            shownPrompt = FindControl<QLabel>(d, 1095)->text();
            shownValue = field->text();
            if (c.typed)
                field->setText(QStr(CStrW(c.typed)));
            FindControl<QPushButton>(d, c.button)->click();
            Grab(d, "input-dialog");
            return d->result();
        });
        EXPECT_EQ(dlg.DoModal(), c.result) << c.name;
        SetModalRunHook({});
        EXPECT_EQ(shownPrompt, QStringLiteral("Puhvri laius (m)")) << c.name;
        EXPECT_EQ(shownValue, QStr(CStrW(c.initial))) << c.name;
        if (c.value)
            EXPECT_EQ(dlg.value.Utf8(), CStrW(c.value).Utf8()) << c.name;
        else
            EXPECT_EQ(dlg.value.text, nullptr) << c.name;
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Puhver")) << c.name;
    }
}

// The prompt is a plain label, no field: no frame, no box of its own, its whole line shown; the
// value's field below it shows its whole line inside its frame.
TEST(DialogInputText, PromptIsAPlainLabelAboveTheField)
{
    CDialogInputText dlg(CStrW(u"Töö tsoon"), CStrW(u"Alarm kui piir on lähemal kui (m)"),
                         CStrW(u"5.0"), nullptr);
    SetModalRunHook([&](QDialog* d) {
        d->show();
        Settle();
        auto* prompt = FindControl<QLabel>(d, 1095);
        auto* field = FindControl<QLineEdit>(d, 1096);
        EXPECT_EQ(FindControl<QLineEdit>(d, 1095), nullptr);
        if (!prompt) {
            ADD_FAILURE() << "the prompt is no label";
            return int(IDCANCEL);
        }
        EXPECT_EQ(prompt->frameShape(), QFrame::NoFrame);
        EXPECT_FALSE(prompt->autoFillBackground());
        EXPECT_GE(prompt->height(), prompt->fontMetrics().height());
        EXPECT_LE(prompt->geometry().bottom(), field->geometry().top());
        // The line's height and the frame's two pixels above and below it.
        EXPECT_GE(field->height(), field->fontMetrics().height() + 4);
        // The label is drawn on the dialog's own background: its text in the text colour and
        // no field's white around it.
        const QImage picture = Grab(d, "input-dialog-prompt");
        const QRect place = prompt->geometry();
        const QRgb back = picture.pixel(place.right() - 2, place.center().y());
        EXPECT_EQ(back & 0xFFFFFF, picture.pixel(place.right() + 3, place.center().y()) & 0xFFFFFF);
        EXPECT_EQ(CountColor(picture.copy(place), 0xFFFFFF), 0);
        return int(IDCANCEL);
    });
    dlg.DoModal();
    SetModalRunHook({});
}

TEST(DialogInputText, EnterConfirmsAndEscCancels)
{
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Escape)}) {
        CDialogInputText dlg(CStrW(u"Silt"), CStrW(u"Tekst"), CStrW(u"a"), nullptr);
        SetModalRunHook([&](QDialog* d) {
            d->show();  // as exec() shows it
            auto* field = FindControl<QLineEdit>(d, 1096);
            field->setText(QStringLiteral("Kuusik 12"));
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(field, &press);
            return d->result();
        });
        const int result = dlg.DoModal();
        SetModalRunHook({});
        EXPECT_EQ(result, key == Qt::Key_Return ? IDOK : IDCANCEL);
        EXPECT_EQ(dlg.value.Utf8(), key == Qt::Key_Return ? "Kuusik 12" : "a");
    }
}

TEST(DialogInputText, TextsFocusAndNullTitle)
{
    TheAppData().SetText(CStrW(u"BT_CANCEL"), CStrW(u"Katkesta"));
    CDialogInputText dlg(CStrW(), CStrW(u"Silt"), CStrW(), nullptr);
    SetModalRunHook([&](QDialog* d) {
        QApplication::setActiveWindow(d);
        Settle();
        EXPECT_EQ(QApplication::focusWidget(), FindControl<QLineEdit>(d, 1096));
        EXPECT_EQ(FindControl<QPushButton>(d, IDOK)->text(), QStringLiteral("OK"));
        EXPECT_EQ(FindControl<QPushButton>(d, IDCANCEL)->text(), QStringLiteral("Katkesta"));
        EXPECT_TRUE(d->windowTitle().isEmpty());
        return IDCANCEL;
    });
    dlg.show();
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    SetModalRunHook({});
    TheAppData().SetText(CStrW(u"BT_CANCEL"), CStrW());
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
    view.SetHtml(CStrW(u"<p>Kuusik &eacute;</p>"), true);
    EXPECT_EQ(view.toPlainText(), QStringLiteral("Kuusik é"));
    view.SetHtml(CStrW(), true);  // an empty text clears the page
    EXPECT_EQ(view.html.text, nullptr);
    EXPECT_TRUE(view.toPlainText().isEmpty());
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

TEST(HTMLCtrl, AppLinksBecomeCommandsWithoutNavigating)
{
    CommandPanel panel;
    auto* view = new CHTMLCtrl(&panel);
    panel.view = view;
    std::vector<std::string> handled;
    view->SetCommandHandler([&](const CStrW& c) { handled.push_back(c.Utf8()); });
    view->SetHtml(CStrW(u"<a href=\"APP:stand=123\">Eraldis</a>"), true);
    // A click on the link, as the view reports it.
    emit view->anchorClicked(QUrl(QStringLiteral("APP:stand=123")));
    view->Navigate(CStrW(u"app:stand=456"));
    EXPECT_EQ(view->lastCommand.Utf8(), "stand=456");
    SpinUntil([&] { return panel.received.size() >= 2; });
    // Each message reads its own command, although a later command replaced the last one.
    EXPECT_EQ(panel.received, (std::vector<std::string>{"stand=123", "stand=456"}));
    EXPECT_EQ(handled, (std::vector<std::string>{"stand=123", "stand=456"}));
    // No navigation: the page is still the text.
    EXPECT_EQ(view->toPlainText(), QStringLiteral("Eraldis"));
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
    EXPECT_EQ(dialog.findChildren<QFrame*>(QStringLiteral("1021")).size(), 1);  // the view only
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
    ASSERT_TRUE(SpinUntil([&] { return view.documentComplete == 1; }));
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

// The page's images, style sheets and backgrounds laid out and painted.
void ShowWhole(CHTMLCtrl& view)
{
    view.document()->documentLayout()->documentSize();
    view.grab();
}

// Neither a text nor a page from a server makes the view read a local file, a device or a pipe:
// absolute and relative names, file: addresses, images, style sheets and backgrounds.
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
        page("", "<table background=\"" + d + "/pilt.png\"><tr><td>x</td></tr></table>"),
        "<html><body background=\"pilt.png\"><p>Eraldis 12</p></body></html>",
    };
    TestHttpServer server([&](const TestHttpRequest&) {
        TestHttpReply reply;
        reply.contentType = "text/html; charset=utf-8";
        reply.body = "<html><head><link rel=\"stylesheet\" href=\"stiil.css\"></head><body "
                     "background=\"pilt.png\"><img src=\"/dev/zero\"><img src=\"pilt.png\">"
                     "<img src=\"file://" +
                     files.dir + "/pilt.png\"><img src=\"" + files.dir +
                     "/toru\"><p>Eraldis 12</p></body></html>";
        return reply;
    });
    CHTMLCtrl view;
    view.resize(300, 200);
    view.show();
    const auto t0 = std::chrono::steady_clock::now();
    for (const std::string& c : cases) {
        view.SetHtml(CStrW(c.c_str()), false);
        ShowWhole(view);
        EXPECT_TRUE(view.toPlainText().contains(QStringLiteral("Eraldis 12"))) << c;
        EXPECT_EQ(files.Touched(), std::vector<std::string>()) << c;
    }
    view.Navigate(CStrW((server.BaseUrl() + "/eraldis").c_str()));
    ASSERT_TRUE(SpinUntil([&] { return view.documentComplete == 1; }));
    ShowWhole(view);
    EXPECT_EQ(files.Touched(), std::vector<std::string>());
    EXPECT_EQ(server.RequestCount(), 1u);  // nothing the page names is fetched either
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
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
    ASSERT_TRUE(SpinUntil([&] { return view.FetchThreadCount() == 0; }));
    for (int n = 1; n <= 150; ++n) {
        view.Navigate(page(n));
        const QString shown = QStringLiteral("Eraldis %1").arg(n);
        ASSERT_TRUE(SpinUntil([&] { return view.toPlainText() == shown; })) << n;
    }
    EXPECT_TRUE(SpinUntil([&] { return view.FetchThreadCount() == 0; }));
    for (int n = 151; n <= 200; ++n)
        view.Navigate(page(n));  // each one replaces the one before
    EXPECT_TRUE(SpinUntil([&] { return view.toPlainText() == QStringLiteral("Eraldis 200"); }));
    EXPECT_TRUE(SpinUntil([&] { return view.FetchThreadCount() == 0; }));
}

}  // namespace
