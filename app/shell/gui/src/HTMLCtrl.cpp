#include "shell/gui/HTMLCtrl.h"

#include <QPalette>
#include <QUrl>

#include <mutex>
#include <thread>
#include <vector>

#include "platform/messages.h"
#include "platform/qt/ControlTable.h"
#include "platform/qt/Window.h"
#include "shell/HttpClient.h"
#include "shell/gui/ThemedControls.h"

// The page requests in flight: cancelled and waited for when the view goes.
struct CHTMLCtrl::Fetches {
    std::mutex mutex;
    std::vector<CHttpClient*> active;
    std::vector<std::thread> threads;

    // Cancels the requests and waits for their threads (which never own this state).
    ~Fetches()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (CHttpClient* c : active)
                c->Cancel();
        }
        for (std::thread& t : threads)
            t.join();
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
    pageUrl = QUrl();
    QTextBrowser::setHtml(QStr(html));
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
        pageUrl = QUrl();
        clear();
        OnDocumentComplete(url);
        return;
    }
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        lastError = CStrW(u"Unsupported address");
        if (errorHandler)
            errorHandler(url, lastError);
        return;
    }
    const int serial = ++fetchSerial;
    const int connectMs = connectTimeoutMs, totalMs = totalTimeoutMs;
    Fetches* state = fetches.get();
    QPointer<CHTMLCtrl> self(this);
    std::lock_guard<std::mutex> lock(state->mutex);
    state->threads.emplace_back([state, self, url, serial, connectMs, totalMs, ctrl = this] {
        CHttpClient client;
        client.SetTimeouts(connectMs, totalMs);
        {
            std::lock_guard<std::mutex> l(state->mutex);
            state->active.push_back(&client);
        }
        CStrW page;
        const int ok = client.Get(url, page, 1);
        const CStrW error =
            ok ? CStrW() : (client.errorText.IsEmpty() ? CStrW(u"HTTP error") : client.errorText);
        {
            std::lock_guard<std::mutex> l(state->mutex);
            std::erase(state->active, &client);
        }
        // The view outlives this thread (its destruction waits for it); the queued call is
        // dropped when the view is gone by the time it runs.
        QMetaObject::invokeMethod(
            ctrl,
            [self, url, page, error, serial] {
                if (self)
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
    QTextBrowser::setHtml(QStr(page));
    OnDocumentComplete(url);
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
