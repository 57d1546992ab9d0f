#include "shell/gui/HTMLCtrl.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QFile>
#include <QPlainTextEdit>
#include <QProcessEnvironment>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "BrowserProcess.h"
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
// The longest page shown as a note (the program's own texts are far shorter); a longer one is
// not read, the reason of the failure stays.
constexpr qsizetype kLongestNotePage = 64 * 1024;
// The longest note shown and the longest address in one, in characters: a note is laid out
// whole each time the view's width changes.
constexpr qsizetype kLongestNote = 2000;
constexpr qsizetype kLongestNoteAddress = 300;

// The text, cut to the length given with "…" at its end when longer.
QString CutText(const QString& text, qsizetype length)
{
    return text.size() <= length ? text : text.left(length - 1) + QChar(0x2026);
}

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

namespace {

// Adds the switch to the engine's command line in the environment, unless it is there.
void AddEngineSwitch(QProcessEnvironment& environment, const QString& flag)
{
    const QString name = QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS");
    const QString flags = environment.value(name);
    if (!flags.split(QLatin1Char(' ')).contains(flag))
        environment.insert(name, (flags + QLatin1Char(' ') + flag).trimmed());
}

// Whether a file of shared memory can be made, sized and mapped in the folder, as the engine
// makes them; why not in why.
bool SharedMemoryWorks(const std::string& folder, std::string* why)
{
    std::string name = folder + "/.tarnavel-shm-XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    int error = errno;
    bool ok = fd >= 0;
    if (ok) {
        ::unlink(name.c_str());
        // Its blocks taken, not only its size set: a full folder takes a sparse file.
        error = ::posix_fallocate(fd, 0, 4096);
        ok = error == 0;
        void* map =
            ok ? ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
        error = ok ? errno : error;
        ok = map != MAP_FAILED;
        if (ok)
            ::munmap(map, 4096);
        ::close(fd);
    }
    if (!ok)
        *why = folder + ": " + std::strerror(error);
    return ok;
}

// The folder the engine takes for its shared memory with its switch in place of /dev/shm.
std::string TempFolder()
{
    const QByteArray dir = qgetenv("TMPDIR");
    return dir.isEmpty() ? std::string("/tmp") : dir.toStdString();
}

// The environment of the browser program, which the engine reads when it starts: drawing without
// a GPU (the program draws offscreen), the renderer's sandbox off for root only (Chromium's sandbox
// refuses to run as root), and its shared memory: the engine ends its process when it cannot make
// its shared memory, so /dev/shm is tried first and the temporary folder in its place. Null when
// the engine cannot start, with the reason in failure.
std::optional<QProcessEnvironment> EngineEnvironment(CStrW* failure)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    std::string shmFailure;
    if (!SharedMemoryWorks("/dev/shm", &shmFailure)) {
        std::string tmpFailure;
        if (!SharedMemoryWorks(TempFolder(), &tmpFailure)) {
            *failure = CStrW(FormatTextOf(
                u"Lehtede näitaja käivitamine ei õnnestunud: jagatud mälu ei saa luua (%s; %s)",
                CStrW(shmFailure.c_str()), CStrW(tmpFailure.c_str())));
            return std::nullopt;
        }
        AddEngineSwitch(environment, QStringLiteral("--disable-dev-shm-usage"));
        WriteAppLog(&TheAppLog(), 1, u"HTML view: no shared memory in %s, the engine uses %s",
                    CStrW(shmFailure.c_str()), CStrW(TempFolder().c_str()));
    }
    AddEngineSwitch(environment, QStringLiteral("--disable-gpu"));
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
        environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        WriteAppLog(&TheAppLog(), 0,
                    u"HTML view: the program runs as root, its page renderer runs without the "
                    u"sandbox");
    }
    return environment;
}

// The folder of the browser library set for the process, empty: the program's own.
std::string& BrowserLibraryFolder()
{
    static std::string folder;
    return folder;
}

// Why the engine cannot start in this process, empty while it can: found before its first start
// (no shared memory for it), logged once.
CStrW& EngineFailure()
{
    static CStrW failure;
    return failure;
}

void SetEngineFailure(const CStrW& failure)
{
    if (!EngineFailure().IsEmpty())
        return;
    EngineFailure() = failure;
    WriteAppLog(&TheAppLog(), 0, u"HTML view: %s", failure);
}

// The browser program's environment, made once; null when the engine cannot start.
const QProcessEnvironment* BrowserEnvironment()
{
    static const std::optional<QProcessEnvironment> environment = [] {
        CStrW failure;
        auto made = EngineEnvironment(&failure);
        if (!made)
            SetEngineFailure(failure);
        return made;
    }();
    return environment ? &*environment : nullptr;
}

// The folder of the browser program and the engine's library.
QString BrowserFolder()
{
    std::string folder = BrowserLibraryFolder();
    if (folder.empty())
        folder = FolderOf(ExecutablePath());
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return QString::fromStdString(folder);
}

}  // namespace

// The owner's side of the browser view: the view's calls, made on the GUI thread.
struct CHTMLCtrl::BrowserOwner : CBrowserView::Owner { };

void CHTMLCtrl::SetBrowserLibraryFolder(const std::string& folder)
{
    BrowserLibraryFolder() = folder;
}

CHTMLCtrl::CHTMLCtrl(QWidget* parent) : QWidget(parent), fetches(std::make_unique<Fetches>())
{
    // White as a page is, until the engine has drawn the first one.
    QPalette blank = palette();
    blank.setColor(QPalette::Window, Qt::white);
    setPalette(blank);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The note wraps at the view's width, a word too long for it (an address) anywhere, so that
    // the note never asks the view to be wider; a note taller than the view scrolls.
    note = new QPlainTextEdit(this);
    note->setReadOnly(true);
    note->setFrameShape(QFrame::NoFrame);
    note->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    note->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    note->setTextInteractionFlags(Qt::TextSelectableByMouse);
    note->setFocusPolicy(Qt::ClickFocus);
    note->document()->setDocumentMargin(8);
    QPalette ink = note->palette();
    ink.setColor(QPalette::Base, Qt::white);
    ink.setColor(QPalette::Text, Qt::black);
    note->setPalette(ink);
    note->hide();
    layout->addWidget(note);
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
    Open(url, false);
}

void CHTMLCtrl::Open(const CStrW& url, bool followed)
{
    // A page the failure handler asks for while it is told of a failure would start the engine
    // or a renderer again: its notes are texts (ShowPage).
    if (telling || OnBeforeNavigate2(url))
        return;
    const QString u = QStr(url).trimmed();
    // The scheme alone decides (an address of megabytes is not parsed for it).
    const QString scheme = QUrl(u.left(u.indexOf(QLatin1Char(':')) + 1)).scheme().toLower();
    if (u.compare(QLatin1String("about:blank"), Qt::CaseInsensitive) == 0) {
        ++fetchSerial;
        fetches->CancelAll();
        pageUrl = QUrl();
        pageShowing = false;
        pageTimer.stop();
        plainText.clear();
        note->hide();
        if (browser) {  // before the first page the engine has not started and nothing is shown
            browser->Drop(servedUrl);
            browser->Widget()->show();
            browser->Load(QUrl(QStringLiteral("about:blank")));
        }
        servedUrl = QUrl();
        OnDocumentComplete(url);
        return;
    }
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        FetchFailed(url,
                    CStrW(FormatTextOf(u"Vigane URL! URL: %s",
                                       StrW(CutText(QStr(url), kLongestNoteAddress)))),
                    followed);
        return;
    }
    const int serial = ++fetchSerial;
    fetches->CancelAll();  // an earlier page still on its way is not shown any more
    const int connectMs = connectTimeoutMs, totalMs = totalTimeoutMs;
    Fetches* state = fetches.get();
    QPointer<CHTMLCtrl> self(this);
    std::lock_guard<std::mutex> lock(state->mutex);
    Fetches::Fetch& fetch = state->fetches.emplace_back();
    fetch.thread =
        std::thread([state, &fetch, self, url, serial, connectMs, totalMs, followed, ctrl = this] {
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
                [self, url, page, error, serial, followed] {
                    if (!self)
                        return;
                    self->fetches->JoinFinished();
                    self->ShowFetched(url, page, error, serial, followed);
                },
                Qt::QueuedConnection);
        });
}

void CHTMLCtrl::ShowFetched(const CStrW& url, const CStrW& page, const CStrW& error, int serial,
                            bool followed)
{
    if (serial != fetchSerial)
        return;  // a later text or page replaced this one
    if (!error.IsEmpty()) {
        FetchFailed(url, error, followed);
        return;
    }
    lastError = error;
    pageUrl = QUrl(QStr(url));  // relative links of the page resolve against it
    const std::u16string_view text = page.View();
    ShowPage(QStringView(text.data(), qsizetype(text.size())), url);
}

CBrowserView* CHTMLCtrl::Browser()
{
    const QProcessEnvironment* environment = BrowserEnvironment();
    if (!EngineFailure().IsEmpty()) {
        lastError = EngineFailure();
        return nullptr;
    }
    if (browser)
        return browser.get();
    browserOwner = std::make_unique<BrowserOwner>();
    browserOwner->followLink = [this](const QUrl& url) { return FollowLink(url); };
    browserOwner->mayLoad = [this](const QUrl& url) {
        return SameAddress(url, servedUrl) || SameAddress(url, QUrl(QStringLiteral("about:blank")));
    };
    browserOwner->loadFinished = [this](const QUrl& url) {
        if (pageShowing && SameAddress(url, servedUrl))
            OnLoadFinished();
    };
    browserOwner->pageDrawn = [this](const QUrl& url, bool beyondView) {
        if (pageShowing && SameAddress(url, servedUrl))
            OnPageDrawn(beyondView);
    };
    browserOwner->rendererGone = [this] { OnRendererGone(); };
    browserOwner->engineFailed = [this](const QString& reason) { OnEngineFailed(StrW(reason)); };
    browser = MakeBrowserProcess(this, browserOwner.get(), BrowserFolder(), *environment);
    layout()->addWidget(browser->Widget());
    return browser.get();
}

void CHTMLCtrl::ShowPage(QStringView text, const CStrW& source)
{
    if (telling) {
        ShowNotePage(text);
        return;
    }
    pageWaitClock.start();  // the operator waits from here: handing the page over counts too
    CBrowserView* view = Browser();
    if (!view) {
        pageSource = source;
        ReportEngineFailure();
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
    note->hide();
    view->Widget()->show();
    LoadUnderTimeLimit();
}

void CHTMLCtrl::ReportEngineFailure()
{
    // The engine cannot start: its reason is the note of every page, told once.
    ShowNote(QStr(lastError));
    if (!std::exchange(engineFailureTold, true))
        TellFailure(pageSource, lastError);
}

void CHTMLCtrl::OnEngineFailed(const CStrW& reason)
{
    // The engine did not start for the page, or its program gave up: the page is tried once in
    // an engine started anew, as for a renderer that ends, then given up; the next page tries
    // the engine again.
    if (!pageShowing && servedUrl.isEmpty())
        return;  // no page was asked of it
    if (pageShowing && !pageRetried) {
        RetryInNewRenderer();
        return;
    }
    browser->EndRenderer();
    ReportPageFailure(StrW(CutText(QStr(reason), kLongestNote)));
}

void CHTMLCtrl::FetchFailed(const CStrW& url, const CStrW& reason, bool followed)
{
    lastError = reason;
    // The user's click on a link comes to nothing else: the reason takes the page's place. A
    // page the owner asked for keeps what is shown; the owner is told either way.
    if (followed)
        ShowNote(QStr(reason));
    TellFailure(url, reason);
}

void CHTMLCtrl::ShowNote(const QString& text)
{
    pageShowing = false;
    pageTimer.stop();
    pageBytes.clear();
    if (browser) {
        browser->Drop(servedUrl);
        browser->Widget()->hide();
    }
    servedUrl = QUrl();
    plainText = CutText(text, kLongestNote);
    note->setPlainText(plainText);
    note->show();
    ++pagesDone;
}

void CHTMLCtrl::ShowNotePage(QStringView html)
{
    // The handler's own text, read without the engine (a page would start a renderer again).
    if (html.size() <= kLongestNotePage)
        ShowNote(QTextDocumentFragment::fromHtml(html.toString()).toPlainText().trimmed());
    else
        ShowNote(QStr(lastError));
}

void CHTMLCtrl::LoadUnderTimeLimit()
{
    pageShowing = true;
    pageDrawn = false;
    ++pageSerial;
    pageRenderer = browser->RendererPid();
    pageRendererCpuMs = ProcessCpuMs(pageRenderer);
    pageClock.start();
    pageTimer.start(pageLimitMs);
    browser->Load(servedUrl);
}

void CHTMLCtrl::OnLoadFinished()
{
    // The page counts as shown once the renderer has loaded it and read its text; its text is
    // asked for once, however often the page is told loaded.
    if (std::exchange(textAsked, pageSerial) == pageSerial)
        return;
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

void CHTMLCtrl::OnPageDrawn(bool beyondView)
{
    // The compositor draws a new page blank, the size of the view, before anything of it is
    // laid out (and the renderer may read its text long before that): the page is on screen
    // once it was laid out beyond the view. A page within the view counts once loaded.
    if (!beyondView) {
        // The last size told holds: one beyond the view may have been the page before's (its
        // last frame can come after this page's address), and this page is held to its time
        // limit again.
        if (std::exchange(pageDrawn, false) && pageShowing)
            pageTimer.start(0);
        return;
    }
    if (!std::exchange(pageDrawn, true))
        ++pagesOnScreen;
    pageTimer.stop();
}

void CHTMLCtrl::OnTimeLimit()
{
    if (!pageShowing || pageDrawn)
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
    browser->EndRenderer();
    // The time the operator waited for the page, retry included.
    const qint64 seconds = std::max<qint64>(1, (pageWaitClock.elapsed() + 500) / 1000);
    ReportPageFailure(CStrW(
        FormatTextOf(u"Lehe näitamine katkestati: leht ei valminud %d sekundiga", int(seconds))));
}

void CHTMLCtrl::RetryInNewRenderer()
{
    // The renderer was shared with earlier pages and may still have been busy with one of them
    // (shown, but worked at further), or it died: the page gets a renderer of its own and its
    // time limit anew before it is given up.
    pageRetried = true;
    browser->EndRenderer();
    const QUrl old = servedUrl;
    servedUrl = browser->Serve(pageBytes, pagePathAndQuery);  // from the new renderer's host
    browser->Drop(old);
    LoadUnderTimeLimit();
}

void CHTMLCtrl::OnRendererGone()
{
    if (servedUrl.isEmpty())
        return;  // no page was in it (a note or nothing is shown): nothing to tell or restart
    if (pageShowing && !pageRetried) {
        RetryInNewRenderer();
        return;
    }
    browser->EndRenderer();
    ReportPageFailure(CStrW(u"Lehe näitamine katkestati: lehe joonistaja lõpetas töö ootamatult"));
}

void CHTMLCtrl::ReportPageFailure(const CStrW& reason)
{
    WriteAppLog(&TheAppLog(), 0, u"HTML view: %s (%s)", reason, pageSource);
    lastError = reason;
    ShowNote(QStr(reason));
    TellFailure(pageSource, reason);
}

void CHTMLCtrl::TellFailure(const CStrW& source, const CStrW& reason)
{
    if (!errorHandler || telling)
        return;
    telling = true;
    const auto handler = errorHandler;  // the handler may replace itself
    handler(source, reason);
    telling = false;
}

bool CHTMLCtrl::FollowLink(const QUrl& url)
{
    const QUrl target = url.adjusted(QUrl::RemoveFragment);
    if (SameAddress(target, servedUrl.adjusted(QUrl::RemoveFragment)))
        return true;  // a place inside the page
    QUrl next = url;
    if (url.scheme() == QLatin1String(kHtmlPageScheme)) {
        // A relative link of a fetched page: the same path on the page's own server.
        if (pageUrl.isEmpty())
            return false;
        // Its query and fragment only when it has them: an empty one would be served at an
        // address the engine writes without it, and the page would never load.
        next = pageUrl;
        next.setPath(url.path());
        next.setQuery(url.hasQuery() ? url.query(QUrl::FullyEncoded) : QString(), QUrl::StrictMode);
        next.setFragment(url.hasFragment() ? url.fragment() : QString());
    }
    // Outside the engine's call: the command or the next page may replace this page. The address
    // is written out at one turn and followed at the next, so that one of megabytes holds the
    // window for neither.
    QTimer::singleShot(0, this, [this, next] {
        QTimer::singleShot(0, this,
                           [this, address = StrW(next.toString())] { Open(address, true); });
    });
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

void CHTMLCtrl::OnAppCommand(CStrW command)
{
    if (command.IsEmpty())
        command.Empty();  // null for none
    const WPARAM number = nextCommand++;
    commands.emplace_back(number, command);
    lastCommand = std::move(command);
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

qint64 CHTMLCtrl::EnginePid() const
{
    return browser ? browser->EnginePid() : 0;
}

int CHTMLCtrl::FetchThreadCount() const
{
    return fetches ? fetches->Count() : 0;
}
