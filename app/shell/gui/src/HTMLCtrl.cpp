#include "shell/gui/HTMLCtrl.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include "BrowserView.h"
#include "platform/messages.h"
#include "platform/module.h"
#include "platform/qt/ControlTable.h"
#include "platform/qt/Window.h"
#include "shell/AppData.h"
#include "shell/AppLog.h"
#include "shell/HttpClient.h"
#include "shell/gui/ThemedControls.h"

// The page requests: each runs on a thread of its own, which is joined on the GUI thread as
// soon as it has finished; the ones still running are cancelled and waited for when the view
// goes.
struct CHTMLCtrl::Fetches {
    struct Fetch {
        std::thread thread;
        CHttpClient* client = nullptr;  // while the request runs
        bool cancelled = false;
        bool finished = false;
    };
    mutable std::mutex mutex;
    std::list<Fetch> fetches;

    // Cancels every request still running (their pages would be dropped anyway).
    void CancelAll()
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (Fetch& f : fetches) {
            f.cancelled = true;
            if (f.client)
                f.client->Cancel();
        }
    }
    // Joins and forgets the threads that have finished.
    void JoinFinished()
    {
        std::list<Fetch> done;
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (auto it = fetches.begin(); it != fetches.end();) {
                auto next = std::next(it);
                if (it->finished)
                    done.splice(done.end(), fetches, it);
                it = next;
            }
        }
        for (Fetch& f : done)
            f.thread.join();
    }
    int Count() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return int(fetches.size());
    }
    ~Fetches()
    {
        CancelAll();
        for (Fetch& f : fetches)
            f.thread.join();  // the threads never touch the list itself once finished
    }
};

namespace {

constexpr size_t kKeptCommands = 64;
// The source of the view's own note on a page that was not shown.
constexpr char16_t kNoteSource[] = u"note";

// The processor time the process has used, in milliseconds; 0 when it is not known.
qint64 ProcessCpuMs(qint64 pid)
{
    if (pid <= 0)
        return 0;
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = file.readAll();
    // After the command's name in parentheses: state and 10 more fields, then user and system
    // time in clock ticks.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    const qint64 ticks = fields[11].toLongLong() + fields[12].toLongLong();
    return ticks * 1000 / ::sysconf(_SC_CLK_TCK);
}

bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    return CStrW(text.substr(0, prefix.size())).EqualsNoCase(CStrW(prefix));
}

}  // namespace

QT_BEGIN_NAMESPACE
// Qt's own OpenGL context shared by every context of the program (as the engine makes it).
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
QT_END_NAMESPACE

namespace {

// Whether the engine can draw with a GPU: not on the offscreen platform, nor without a render
// node (Xvfb, a virtual machine).
bool HasGpu()
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return false;
    return !QDir(QStringLiteral("/dev/dri"))
                .entryList({QStringLiteral("renderD*")}, QDir::System)
                .isEmpty();
}

// Keeps the graphics drivers the first OpenGL context loaded (Mesa's "…/dri/…_dri.so") loaded to
// the process's exit. Mesa unloads its driver with the last context, at exit; what the driver
// still held then lies in unmapped code and data, which the sanitizer build's leak check reports
// as leaks it cannot name.
void KeepGraphicsDrivers()
{
    std::vector<std::string> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* found) {
            const std::string_view path = info->dlpi_name ? info->dlpi_name : "";
            if (path.find("/dri/") != std::string_view::npos && path.ends_with("_dri.so"))
                static_cast<std::vector<std::string>*>(found)->emplace_back(path);
            return 0;
        },
        &drivers);
    // Opened once more, outside the walk, which holds the loader's lock.
    for (const std::string& path : drivers)
        dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

// The engine's start-up settings, read when it starts: drawing without a GPU where there is
// none, the renderer's sandbox off for root only (Chromium's sandbox refuses to run as root), and
// the OpenGL context the engine shares its drawings through, which it makes itself only when
// loaded before the application.
void PrepareEngine()
{
    if (!HasGpu()) {
        QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        if (!flags.contains("--disable-gpu"))
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (flags + " --disable-gpu").trimmed());
    }
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        WriteAppLog(&TheAppLog(), 0,
                    u"HTML view: the program runs as root, its page renderer runs without the "
                    u"sandbox");
    }
    if (!qt_gl_global_share_context()) {
        auto* context = new QOpenGLContext(qApp);
        context->create();
        qt_gl_set_global_share_context(context);
        KeepGraphicsDrivers();
    }
}

// The maker of browser views from the engine's library, loaded once from the program folder
// (or, for the tests, the build's program folder beside theirs); null when it cannot be loaded.
MakeBrowserViewFn BrowserViewMaker(CStrW* error)
{
    static CStrW failure;
    static const MakeBrowserViewFn make = [] {
        PrepareEngine();
        const std::string file = LibraryFileName(kWebViewLibrary);
        const std::string folder = FolderOf(ExecutablePath());
        void* library = nullptr;
        for (const std::string& dir : {folder, folder + "../bin/"})
            if ((library = LoadLibraryFile(dir + file)))
                break;
        auto found =
            library
                ? reinterpret_cast<MakeBrowserViewFn>(GetExportAddress(library, kMakeBrowserView))
                : nullptr;
        if (!found)
            failure = CStrW(FormatTextOf(u"%s laadimine ei õnnestunud: %s", CStrW(file.c_str()),
                                         CStrW(LastLoadError().c_str())));
        return found;
    }();
    *error = failure;
    return make;
}

}  // namespace

// The owner's side of the browser view: the view's calls, made on the GUI thread.
struct CHTMLCtrl::BrowserOwner : CBrowserView::Owner { };

CHTMLCtrl::CHTMLCtrl(QWidget* parent) : QWidget(parent), fetches(std::make_unique<Fetches>())
{
    // White as a page is, until the engine has drawn the first one.
    QPalette blank = palette();
    blank.setColor(QPalette::Window, Qt::white);
    setPalette(blank);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pageTimer.setSingleShot(true);
    connect(&pageTimer, &QTimer::timeout, this, [this] { OnTimeLimit(); });
}

CHTMLCtrl* CHTMLCtrl::ReplaceControl(QWidget* dialog, int id)
{
    QWidget* placeholder = FindControlWidget(dialog, id);
    if (!placeholder)
        return nullptr;
    auto* view = new CHTMLCtrl(placeholder->parentWidget());
    view->setObjectName(placeholder->objectName());
    view->setProperty("controlStyle", placeholder->property("controlStyle"));
    view->setGeometry(placeholder->geometry());
    view->setVisible(!placeholder->isHidden());
    view->stackUnder(placeholder);
    delete placeholder;
    view->Navigate(CStrW(u"About:Blank"));
    // The empty document is kept, not written: the view is as white as that page would be, and
    // the engine starts with the first page that shows something.
    view->html = CStrW(u"<HTML></HTML>");
    return view;
}

CHTMLCtrl::~CHTMLCtrl()
{
    fetches.reset();  // cancels and waits for the page requests
    pageShowing = false;
    pageTimer.stop();
    if (browser)
        browser->Drop(servedUrl);
    browser.reset();
}

void CHTMLCtrl::SetHtml(const CStrW& text, bool entities)
{
    CStrW t = text;
    if (entities) {
        static const struct {
            const char16_t* letter;
            const char16_t* entity;
        } kEntities[] = {
            {u"à", u"&agrave;"}, {u"á", u"&aacute;"}, {u"è", u"&egrave;"}, {u"é", u"&eacute;"},
            {u"ì", u"&igrave;"}, {u"í", u"&iacute;"}, {u"ò", u"&ograve;"}, {u"ó", u"&oacute;"},
            {u"ù", u"&ugrave;"}, {u"ú", u"&uacute;"},
        };
        for (const auto& e : kEntities)
            t.Replace(e.letter, e.entity);
    }
    html = t.IsEmpty() ? CStrW() : t;
    WriteDocument();
}

void CHTMLCtrl::WriteDocument()
{
    ++fetchSerial;  // a page still being fetched no longer replaces this text
    fetches->CancelAll();
    pageUrl = QUrl();
    ShowPage(QStr(html), CStrW(u"text"));
}

void CHTMLCtrl::Navigate(const CStrW& url)
{
    if (OnBeforeNavigate2(url))
        return;
    const QString u = QStr(url).trimmed();
    const QUrl parsed(u);
    const QString scheme = parsed.scheme().toLower();
    if (u.compare(QLatin1String("about:blank"), Qt::CaseInsensitive) == 0) {
        ++fetchSerial;
        fetches->CancelAll();
        pageUrl = QUrl();
        pageShowing = false;
        pageTimer.stop();
        plainText.clear();
        if (browser) {  // before the first page the engine has not started and nothing is shown
            browser->Drop(servedUrl);
            browser->Load(QUrl(QStringLiteral("about:blank")));
        }
        servedUrl = QUrl();
        OnDocumentComplete(url);
        return;
    }
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        lastError = CStrW(FormatTextOf(u"Vigane URL! URL: %s", url));
        if (errorHandler)
            errorHandler(url, lastError);
        return;
    }
    const int serial = ++fetchSerial;
    fetches->CancelAll();  // an earlier page still on its way is not shown any more
    const int connectMs = connectTimeoutMs, totalMs = totalTimeoutMs;
    Fetches* state = fetches.get();
    QPointer<CHTMLCtrl> self(this);
    std::lock_guard<std::mutex> lock(state->mutex);
    Fetches::Fetch& fetch = state->fetches.emplace_back();
    fetch.thread = std::thread([state, &fetch, self, url, serial, connectMs, totalMs, ctrl = this] {
        CHttpClient client;
        client.SetTimeouts(connectMs, totalMs);
        {
            std::lock_guard<std::mutex> l(state->mutex);
            fetch.client = &client;
            if (fetch.cancelled)
                client.Cancel();
        }
        CStrW page;
        const int ok = client.Get(url, page, 1);
        const CStrW error = ok ? CStrW() : client.errorText;
        {
            std::lock_guard<std::mutex> l(state->mutex);
            fetch.client = nullptr;
            fetch.finished = true;
        }
        // The view outlives this thread (its destruction waits for it); the queued call is
        // dropped when the view is gone by the time it runs. It joins this thread.
        QMetaObject::invokeMethod(
            ctrl,
            [self, url, page, error, serial] {
                if (!self)
                    return;
                self->fetches->JoinFinished();
                self->ShowFetched(url, page, error, serial);
            },
            Qt::QueuedConnection);
    });
}

void CHTMLCtrl::ShowFetched(const CStrW& url, const CStrW& page, const CStrW& error, int serial)
{
    if (serial != fetchSerial)
        return;  // a later text or page replaced this one
    lastError = error;
    if (!error.IsEmpty()) {
        if (errorHandler)
            errorHandler(url, error);
        return;
    }
    pageUrl = QUrl(QStr(url));  // relative links of the page resolve against it
    const std::u16string_view text = page.View();
    ShowPage(QStringView(text.data(), qsizetype(text.size())), url);
}

CBrowserView* CHTMLCtrl::Browser()
{
    if (browser)
        return browser.get();
    CStrW error;
    const MakeBrowserViewFn make = BrowserViewMaker(&error);
    if (!make) {
        WriteAppLog(&TheAppLog(), 0, u"HTML view: %s", error);
        lastError = error;
        return nullptr;
    }
    browserOwner = std::make_unique<BrowserOwner>();
    browserOwner->followLink = [this](const QUrl& url) { return FollowLink(url); };
    browserOwner->mayLoad = [this](const QUrl& url) {
        return url == servedUrl || url == QUrl(QStringLiteral("about:blank"));
    };
    browserOwner->loadFinished = [this](const QUrl& url) {
        if (pageShowing && url == servedUrl)
            OnLoadFinished();
    };
    browserOwner->rendererGone = [this] { OnRendererGone(); };
    browser.reset(make(this, browserOwner.get()));
    layout()->addWidget(browser->Widget());
    return browser.get();
}

void CHTMLCtrl::ShowPage(QStringView text, const CStrW& source)
{
    CBrowserView* view = Browser();
    if (!view) {
        ++pagesDone;
        if (errorHandler)
            errorHandler(source, lastError);
        return;
    }
    view->Drop(servedUrl);
    // A fetched page keeps its path and query, so that its relative links can be followed.
    pagePathAndQuery = pageUrl.isEmpty()
                           ? QString()
                           : pageUrl.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority |
                                              QUrl::RemoveFragment | QUrl::FullyEncoded);
    pageBytes = text.toUtf8();
    const qint64 longer =
        qint64(pageTimeLimitMs) + qint64(pageBytes.size() / (1024 * 1024)) * kPageTimeLimitPerMiBMs;
    pageLimitMs =
        int(std::max<qint64>(pageTimeLimitMs, std::min<qint64>(longer, kPageTimeLimitMaxMs)));
    servedUrl = view->Serve(pageBytes, pagePathAndQuery);
    pageSource = source;
    plainText.clear();
    pageRetried = false;
    LoadUnderTimeLimit();
}

void CHTMLCtrl::LoadUnderTimeLimit()
{
    pageShowing = true;
    ++pageSerial;
    pageRenderer = browser->RendererPid();
    pageRendererCpuMs = ProcessCpuMs(pageRenderer);
    pageClock.start();
    pageTimer.start(pageLimitMs);
    browser->Load(servedUrl);
}

void CHTMLCtrl::OnLoadFinished()
{
    // The page counts as shown once the renderer has laid it out and read its text.
    QPointer<CHTMLCtrl> self(this);
    browser->PlainText([self, serial = pageSerial](const QString& text) {
        if (!self || serial != self->pageSerial || !self->pageShowing)
            return;
        self->pageShowing = false;
        self->pageTimer.stop();
        self->plainText = text;
        self->pageBytes.clear();
        ++self->pagesDone;
        if (!self->pageUrl.isEmpty())
            self->OnDocumentComplete(self->pageSource);
    });
}

void CHTMLCtrl::OnTimeLimit()
{
    if (!pageShowing)
        return;
    // The renderer may have had less of the processor than the time passed: it is given the
    // rest, up to the longest wait.
    const qint64 renderer = browser->RendererPid();
    const qint64 used = ProcessCpuMs(renderer) - (renderer == pageRenderer ? pageRendererCpuMs : 0);
    const qint64 waited = pageClock.elapsed();
    if (used < pageLimitMs && waited < qint64(pageLimitMs) * kPageWaitFactor) {
        pageTimer.start(int(std::clamp<qint64>(pageLimitMs - used, 50, 1000)));
        return;
    }
    if (!pageRetried && pageRenderer > 0) {
        RetryInNewRenderer();
        return;
    }
    pageShowing = false;
    pageBytes.clear();
    browser->EndRenderer();
    ++pagesDone;
    ReportPageFailure(CStrW(FormatTextOf(
        u"Lehe näitamine katkestati: leht ei valminud %d sekundiga", (pageLimitMs + 999) / 1000)));
}

void CHTMLCtrl::RetryInNewRenderer()
{
    // The renderer was shared with earlier pages and may still have been busy with one of them
    // (shown, but worked at further): the time it used is not the page's own. The page gets a
    // renderer of its own and its time limit anew before it is stopped.
    pageRetried = true;
    browser->EndRenderer();
    const QUrl old = servedUrl;
    servedUrl = browser->Serve(pageBytes, pagePathAndQuery);  // from the new renderer's host
    browser->Drop(old);
    LoadUnderTimeLimit();
}

void CHTMLCtrl::OnRendererGone()
{
    const bool wasShowing = pageShowing;
    pageShowing = false;
    pageTimer.stop();
    browser->EndRenderer();
    if (wasShowing)
        ++pagesDone;
    ReportPageFailure(CStrW(u"Lehe näitamine katkestati: lehe joonistaja lõpetas töö ootamatult"));
}

void CHTMLCtrl::ReportPageFailure(const CStrW& reason)
{
    WriteAppLog(&TheAppLog(), 0, u"HTML view: %s (%s)", reason, pageSource);
    lastError = reason;
    const CStrW source = pageSource;
    if (errorHandler) {
        errorHandler(source, reason);
        return;
    }
    if (source == CStrW(kNoteSource))
        return;  // the note itself was not shown: no note of the note
    pageUrl = QUrl();
    ShowPage(QStringLiteral("<p>%1</p>").arg(QStr(reason).toHtmlEscaped()), CStrW(kNoteSource));
}

bool CHTMLCtrl::FollowLink(const QUrl& url)
{
    const QUrl target = url.adjusted(QUrl::RemoveFragment);
    if (target == servedUrl.adjusted(QUrl::RemoveFragment))
        return true;  // a place inside the page
    QUrl next = url;
    if (url.scheme() == QLatin1String(kHtmlPageScheme)) {
        // A relative link of a fetched page: the same path on the page's own server.
        if (pageUrl.isEmpty())
            return false;
        next = pageUrl;
        next.setPath(url.path());
        next.setQuery(url.query(QUrl::FullyEncoded), QUrl::StrictMode);
        next.setFragment(url.fragment());
    }
    // Outside the engine's call: the command or the next page may replace this page.
    QTimer::singleShot(0, this, [this, next] { Navigate(StrW(next.toString())); });
    return false;
}

bool CHTMLCtrl::OnBeforeNavigate2(const CStrW& url)
{
    const std::u16string_view v = url.View();
    if (!StartsWithNoCase(v, u"app:"))
        return false;
    OnAppCommand(CStrW(v.substr(4)));
    return true;
}

void CHTMLCtrl::OnAppCommand(const CStrW& command)
{
    lastCommand = command.IsEmpty() ? CStrW() : command;
    const WPARAM number = nextCommand++;
    commands.emplace_back(number, lastCommand);
    if (commands.size() > kKeptCommands)
        commands.pop_front();
    if (QWidget* parent = parentWidget())
        if (HWND h = HwndFromWidget(parent))
            PostMessage(h, WM_HTML_APPCOMMAND, number, 0);
    if (commandHandler)
        commandHandler(CStrW(lastCommand));
}

void CHTMLCtrl::OnDocumentComplete(const CStrW&)
{
    documentComplete = 1;
}

CStrW CHTMLCtrl::GetCommand(WPARAM number) const
{
    for (const auto& [n, text] : commands)
        if (n == number)
            return text;
    return CStrW();
}

void CHTMLCtrl::SetRequestTimeouts(int connectMs, int totalMs)
{
    connectTimeoutMs = connectMs;
    totalTimeoutMs = totalMs;
}

QWidget* CHTMLCtrl::BrowserWidget() const
{
    return browser ? browser->Widget() : nullptr;
}

qint64 CHTMLCtrl::RendererPid() const
{
    return browser ? browser->RendererPid() : 0;
}

int CHTMLCtrl::FetchThreadCount() const
{
    return fetches ? fetches->Count() : 0;
}
