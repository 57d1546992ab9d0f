#include "HtmlEngine.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QHash>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

namespace {

// Pages are served from one host, told apart by the port of their address: pages of one site
// share one renderer process, which a new host per page would start anew for each page. A
// renderer that was ended gives way to a new host, so that no page is given to the dying process.
int hostGeneration = 1;
// The scheme's default port, never given to a page (an address with it has no port at all).
constexpr int kNoPagePort = 65535;

// The pages being shown, by the port of their address.
QHash<int, QByteArray>& Pages()
{
    static QHash<int, QByteArray> pages;
    return pages;
}

// Answers a main-frame request of the scheme with the page kept for its host; anything else
// of the scheme (a page's own images, style sheets) is not found.
class PageSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        const auto it = Pages().constFind(job->requestUrl().port());
        if (it == Pages().constEnd() || job->requestMethod() != "GET") {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        auto* bytes = new QBuffer(job);
        bytes->setData(*it);
        bytes->open(QIODevice::ReadOnly);
        job->reply("text/html;charset=utf-8", bytes);
    }
};

// Lets through only the pages themselves: no file, no address on the network, no resource of a
// page (images, style sheets, frames, fonts) is read.
class PageRequestGuard : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const bool page = info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame &&
                          info.requestUrl().scheme() == QLatin1String(kHtmlPageScheme);
        info.block(!page);
    }
};

// The scheme, registered before the engine starts.
void RegisterScheme()
{
    QWebEngineUrlScheme scheme(kHtmlPageScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::HostAndPort);
    scheme.setDefaultPort(kNoPagePort);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
}

}  // namespace

QWebEngineProfile* HtmlViewProfile()
{
    static QWebEngineProfile* profile = [] {
        RegisterScheme();
        // No storage name: an off-the-record profile, nothing of it is written to the disk.
        auto* p = new QWebEngineProfile(qApp);
        p->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        p->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        p->setSpellCheckEnabled(false);
        p->installUrlSchemeHandler(kHtmlPageScheme, new PageSchemeHandler(p));
        p->setUrlRequestInterceptor(new PageRequestGuard(p));
        QWebEngineSettings* s = p->settings();
        using S = QWebEngineSettings;
        for (const S::WebAttribute off :
             {S::JavascriptEnabled, S::JavascriptCanOpenWindows, S::JavascriptCanAccessClipboard,
              S::PluginsEnabled, S::LocalContentCanAccessFileUrls,
              S::LocalContentCanAccessRemoteUrls, S::LocalStorageEnabled, S::WebGLEnabled,
              S::Accelerated2dCanvasEnabled, S::AutoLoadIconsForPage, S::TouchIconsEnabled,
              S::DnsPrefetchEnabled, S::NavigateOnDropEnabled, S::PdfViewerEnabled,
              S::ScreenCaptureEnabled, S::ErrorPageEnabled, S::FullScreenSupportEnabled})
            s->setAttribute(off, false);
        return p;
    }();
    return profile;
}

QUrl PutHtmlPage(QByteArray utf8, const QString& pathAndQuery)
{
    static int serial = 0;
    serial = serial % (kNoPagePort - 1) + 1;
    Pages().insert(serial, std::move(utf8));
    QUrl address(QStringLiteral("%1://page%2:%3")
                     .arg(QLatin1String(kHtmlPageScheme))
                     .arg(hostGeneration)
                     .arg(serial));
    const QUrl rest(pathAndQuery.isEmpty() ? QStringLiteral("/") : pathAndQuery);
    address.setPath(rest.path().isEmpty() ? QStringLiteral("/") : rest.path());
    if (rest.hasQuery())
        address.setQuery(rest.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return address;
}

void NewRendererHost()
{
    ++hostGeneration;
}

void DropHtmlPage(const QUrl& address)
{
    if (address.port() > 0)
        Pages().remove(address.port());
}
