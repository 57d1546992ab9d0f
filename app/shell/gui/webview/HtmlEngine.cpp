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

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace {

// Served before every page: the effects the engine's compositor would draw at length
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
// comes into the document, before it is drawn; inline SVG documents and marquees do not move. A
// shadow tree the parser makes of a template (open or closed) is out of reach of the page's
// guard and of this observer: its host is put in its place again as a copy of itself, which has
// its children and no shadow tree, as an engine without such trees shows the page. Runs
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
  function makesShadowTree(n) {
    return n instanceof HTMLTemplateElement &&
      (n.hasAttribute('shadowroot') || n.hasAttribute('shadowrootmode'));
  }
  // The copies of the hosts put back, by host: what the parser still puts into a host (which it
  // goes on reading into) is moved into its copy. Its templates stay with it: a template still
  // being read makes its shadow tree for the host, never for the copy.
  const copies = new Map();
  const watched = {childList: true, subtree: true, attributes: true, attributeFilter: ['style']};
  const observer = new MutationObserver(function (records) {
    const hosts = new Set();
    for (const r of records) {
      if (r.type === 'attributes') {
        clean(r.target);
        continue;
      }
      for (const n of r.addedNodes) {
        clean(n);
        if (makesShadowTree(n))
          hosts.add(r.target);
        else if (copies.has(r.target) && n.parentNode === r.target)
          copies.get(r.target).appendChild(n);
      }
    }
    for (const host of hosts)
      if (!copies.has(host) && host.parentNode) {
        const copy = host.cloneNode(false);
        for (const n of Array.from(host.childNodes))
          if (!makesShadowTree(n))
            copy.appendChild(n);
        host.replaceWith(copy);
        copies.set(host, copy);
        observer.observe(host, watched);
      }
  });
  observer.observe(document, watched);
})();)";

// The end of what comes at the start of the page before its document type (a byte order mark,
// white space, comments, an XML declaration, which the parser reads as a comment) and of the
// document type when one follows. The guard goes there: anything else before the document type
// would be read as the start of a page without one, laid out in quirks mode.
qsizetype PlaceOfTheGuard(const QByteArray& page)
{
    const qsizetype size = page.size();
    qsizetype at = page.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    const auto startsWith = [&](const char* text) {
        return page.mid(at, qstrlen(text)).compare(text, Qt::CaseInsensitive) == 0;
    };
    const auto isAsciiLetter = [](char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; };
    // Past the first of the endings after from, or to the end of the page without one.
    const auto past = [&](qsizetype from, std::initializer_list<const char*> endings) {
        qsizetype end = size;
        for (const char* ending : endings) {
            const qsizetype found = page.indexOf(ending, from);
            if (found >= 0)
                end = std::min(end, found + qsizetype(qstrlen(ending)));
        }
        return end;
    };
    for (;;) {
        while (at < size && std::memchr(" \t\n\f\r", page[at], 5))
            ++at;
        if (startsWith("<!-->"))
            at += 5;
        else if (startsWith("<!--->"))
            at += 6;
        else if (startsWith("<!--"))
            at = past(at + 4, {"-->", "--!>"});
        else if (startsWith("<!doctype"))
            return past(at, {">"});
        else if (startsWith("<!") || startsWith("<?") ||
                 (startsWith("</") && at + 2 < size && !isAsciiLetter(page[at + 2])))
            at = past(at + 2, {">"});  // read as a comment, or left out (</>)
        else
            return at;
    }
}

// The page with the guard of kEffectGuard before its content.
QByteArray Guarded(const QByteArray& page)
{
    const qsizetype at = PlaceOfTheGuard(page);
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
