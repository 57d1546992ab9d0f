#include "shell/gui/HTMLCtrl.h"

#include <QImage>
#include <QPalette>
#include <QStringList>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <iterator>
#include <list>
#include <mutex>
#include <thread>

#include "platform/messages.h"
#include "platform/qt/ControlTable.h"
#include "platform/qt/Window.h"
#include "shell/AppData.h"
#include "shell/AppLog.h"
#include "shell/HttpClient.h"
#include "shell/gui/PageBounds.h"
#include "shell/gui/PageLengths.h"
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

bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    return CStrW(text.substr(0, prefix.size())).EqualsNoCase(CStrW(prefix));
}

}  // namespace

CHTMLCtrl::CHTMLCtrl(QWidget* parent) : QTextBrowser(parent), fetches(std::make_unique<Fetches>())
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    // Pages are drawn as a browser draws them, dark on white, whatever the program's palette:
    // a page that sets only its text colour stays readable.
    QPalette page = palette();
    page.setColor(QPalette::Base, Qt::white);
    page.setColor(QPalette::Text, Qt::black);
    page.setColor(QPalette::Link, QColor(0, 0, 238));
    page.setColor(QPalette::LinkVisited, QColor(85, 26, 139));
    setPalette(page);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        const QUrl resolved = pageUrl.isEmpty() ? url : pageUrl.resolved(url);
        Navigate(StrW(resolved.toString()));
    });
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
    view->SetHtml(CStrW(u"<HTML></HTML>"), true);
    return view;
}

CHTMLCtrl::~CHTMLCtrl()
{
    fetches.reset();  // cancels and waits for the page requests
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
        clear();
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
    OnDocumentComplete(url);
}

void CHTMLCtrl::ShowPage(QStringView page, const CStrW& source)
{
    const CBoundedPage bounded = BoundPage(page);
    // The page is read into a document of its own, which the view lays out only once its
    // lengths are held: laying out the page as it came could hold the window for good.
    QTextDocument* previous = document();
    auto* shown = new QTextDocument(this);
    shown->setUndoRedoEnabled(false);
    shown->setDefaultFont(previous->defaultFont());
    shown->setDefaultTextOption(previous->defaultTextOption());
    shown->setDocumentMargin(previous->documentMargin());
    shown->setDefaultStyleSheet(previous->defaultStyleSheet());
    shown->setUseDesignMetrics(previous->useDesignMetrics());
    shown->setHtml(bounded.html);
    if (!bounded.plainText.isEmpty()) {
        QTextCursor end(shown);
        end.movePosition(QTextCursor::End);
        end.insertBlock(QTextBlockFormat(), QTextCharFormat());
        end.insertText(bounded.plainText);
    }
    QStringList cut;
    if (!bounded.crossed.isEmpty())
        cut << bounded.crossed;
    const QString held = HoldPageLengths(shown);
    if (!held.isEmpty())
        cut << held;
    if (!cut.isEmpty())
        WriteAppLog(&TheAppLog(), 0, u"Page shown in part (%s): %s",
                    StrW(cut.join(QLatin1String(", "))), source);
    const bool ours = previous->parent() == this;  // the first one is the text control's
    setDocument(shown);
    if (ours)
        delete previous;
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

int CHTMLCtrl::FetchThreadCount() const
{
    return fetches ? fetches->Count() : 0;
}

QVariant CHTMLCtrl::loadResource(int type, const QUrl&)
{
    // Values that are not empty, so that neither the document nor the image drawing goes on
    // to load the name itself: an image is one transparent pixel (a background stays clear),
    // anything else no text.
    if (type == QTextDocument::ImageResource) {
        QImage nothing(1, 1, QImage::Format_ARGB32);
        nothing.fill(Qt::transparent);
        return nothing;
    }
    return QVariant(QByteArray());
}
