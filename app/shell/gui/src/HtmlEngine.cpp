#include "HtmlEngine.h"

#include <unistd.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QHash>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

#include "shell/AppLog.h"

namespace {

// Every page is served from one host, told apart by the port of its address: pages of one site
// share one renderer process, which a new host per page would start anew for each page.
constexpr char kPageHost[] = "page";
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

// The engine's start-up settings, read once when it starts: the scheme, drawing without a GPU
// where there is none, and the renderer's sandbox off for root only (Chromium's sandbox refuses
// to run as root).
void PrepareEngine()
{
    QWebEngineUrlScheme scheme(kHtmlPageScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::HostAndPort);
    scheme.setDefaultPort(kNoPagePort);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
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
}

}  // namespace

QWebEngineProfile* HtmlViewProfile()
{
    static QWebEngineProfile* profile = [] {
        PrepareEngine();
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
    QUrl address(QStringLiteral("%1://%2:%3")
                     .arg(QLatin1String(kHtmlPageScheme), QLatin1String(kPageHost))
                     .arg(serial));
    const QUrl rest(pathAndQuery.isEmpty() ? QStringLiteral("/") : pathAndQuery);
    address.setPath(rest.path().isEmpty() ? QStringLiteral("/") : rest.path());
    if (rest.hasQuery())
        address.setQuery(rest.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return address;
}

void DropHtmlPage(const QUrl& address)
{
    if (address.port() > 0)
        Pages().remove(address.port());
}
