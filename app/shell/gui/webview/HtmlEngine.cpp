#include "HtmlEngine.h"

#include "BrowserView.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QHash>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

namespace {

// Served before every page: the effects the compositor of the program's own process would draw
// (filters, backdrop filters, blend modes, masks, reflections, 3D and transforms, layers of their
// own) and animations are off, and frames are not drawn (their documents are not served). The
// rules are important ones in an unnamed cascade layer declared first: important rules of the
// first layer win over every later layer and every unlayered rule of the page, and nothing of the
// page can add to an unnamed layer. Inline styles are seen to by kInlineGuard.
constexpr char kEffectGuard[] =
    "<style>@layer{"
    "*,*::before,*::after{filter:none!important;backdrop-filter:none!important;"
    "-webkit-backdrop-filter:none!important;mix-blend-mode:normal!important;"
    "animation:none!important;transition:none!important;will-change:auto!important;"
    "transform:none!important;translate:none!important;rotate:none!important;"
    "scale:none!important;perspective:none!important;transform-style:flat!important;"
    "backface-visibility:visible!important;mask:none!important;-webkit-mask:none!important;"
    "-webkit-mask-box-image:none!important;clip-path:none!important;"
    "-webkit-box-reflect:none!important}"
    "iframe,frame,frameset,object,embed,portal{display:none!important}}</style>";

// The inline styles (which win over every style sheet) lose the same properties as each element
// comes into the document, before it is drawn; inline SVG documents and marquees do not move. Runs
// beside the page's own scripts, which are off.
constexpr char kInlineGuard[] = R"((function () {
  const off = ['filter', 'backdrop-filter', '-webkit-backdrop-filter', 'mix-blend-mode',
    'animation', 'transition', 'will-change', 'transform', 'translate', 'rotate', 'scale',
    'perspective', 'transform-style', 'mask', '-webkit-mask', '-webkit-mask-box-image',
    'clip-path', '-webkit-box-reflect'];
  function clean(e) {
    if (e.nodeType !== 1)
      return;
    if (e.hasAttribute('style'))
      for (const p of off)
        if (e.style.getPropertyValue(p) !== '')
          e.style.removeProperty(p);
    if (e instanceof SVGSVGElement)
      e.pauseAnimations();
    else if (e instanceof HTMLMarqueeElement)
      e.stop();
  }
  new MutationObserver(function (records) {
    for (const r of records) {
      if (r.type === 'attributes')
        clean(r.target);
      else
        for (const n of r.addedNodes)
          clean(n);
    }
  }).observe(document, {childList: true, subtree: true, attributes: true,
                        attributeFilter: ['style']});
})();)";

// The page with the guard of kEffectGuard before it (after its document type, which must come
// first).
QByteArray Guarded(const QByteArray& page)
{
    qsizetype at = 0;
    while (at < page.size() && QChar::isSpace(uchar(page[at])))
        ++at;
    if (page.mid(at, 9).compare("<!doctype", Qt::CaseInsensitive) == 0) {
        const qsizetype end = page.indexOf('>', at);
        at = end < 0 ? page.size() : end + 1;
    } else {
        at = 0;
    }
    QByteArray guarded = page.left(at);
    guarded.append(kEffectGuard).append(page.mid(at));
    return guarded;
}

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
        QWebEngineScript inlineGuard;
        inlineGuard.setName(QStringLiteral("inline-guard"));
        inlineGuard.setInjectionPoint(QWebEngineScript::DocumentCreation);
        inlineGuard.setWorldId(QWebEngineScript::ApplicationWorld);
        inlineGuard.setRunsOnSubFrames(true);
        inlineGuard.setSourceCode(QString::fromLatin1(kInlineGuard));
        p->scripts()->insert(inlineGuard);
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

void PutHtmlPage(int port, const QByteArray& utf8)
{
    Pages().insert(port, Guarded(utf8));
}

void DropHtmlPage(int port)
{
    Pages().remove(port);
}
