// The browser view behind CHTMLCtrl. The engine runs in the browser program (TarnavelWebView,
// webview/), a child process of the view's own that loads the engine's library
// (libTarnavelWebView.so) and draws the pages offscreen: whatever a page costs the engine, and
// however the engine fails, it is that process's, which the view ends with the page.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

// The scheme of the addresses the pages are served at.
inline constexpr char kHtmlPageScheme[] = "tarnavel-page";

class CBrowserView {
public:
    // What the view asks of its owner, on the GUI thread.
    struct Owner {
        // A link the user followed in the page; answers whether the page may go there itself.
        std::function<bool(const QUrl&)> followLink;
        // Whether the page may load the address by itself (only the owner's own loads).
        std::function<bool(const QUrl&)> mayLoad;
        // The page at the address has been loaded.
        std::function<void(const QUrl&)> loadFinished;
        // The compositor has drawn the page at the address (possibly long before it is loaded),
        // laid out beyond the view's size or not (a new page is drawn blank at first).
        std::function<void(const QUrl&, bool beyondView)> pageDrawn;
        // The renderer of the page ended abnormally (or the browser program did).
        std::function<void()> rendererGone;
        // The page's renderer process started (in the browser program).
        std::function<void(qint64 pid)> rendererStarted;
        // The engine did not start for the page (its library did not load, the browser program
        // did not start): the reason. The next page served tries again.
        std::function<void(const QString& reason)> engineFailed;
    };
    virtual ~CBrowserView() = default;
    // The view's widget (a child of the parent it was made with).
    virtual QWidget* Widget() const = 0;
    // Serves the page (UTF-8) at a new address of the program's own scheme, with the path and
    // query given (so that the page's relative links keep their form), until dropped.
    virtual QUrl Serve(QByteArray utf8, const QString& pathAndQuery) = 0;
    virtual void Drop(const QUrl& address) = 0;
    virtual void Load(const QUrl& address) = 0;
    // Hands the text of the page, as the renderer reads it, to done (later, on the GUI thread).
    virtual void PlainText(std::function<void(const QString&)> done) = 0;
    // The process id of the page's renderer, 0 when none runs.
    virtual qint64 RendererPid() const = 0;
    // Drops the page and ends its renderer and the engine's process (either may be busy with the
    // page for minutes); the next Load shows in an engine of its own.
    virtual void EndRenderer() = 0;
    // The process id of the browser program, 0 when none runs.
    virtual qint64 EnginePid() const = 0;
};

// The engine's library and its one export, the browser program's main: int (int argc, char**
// argv) with the channel at kBrowserChannelFd.
inline constexpr char kWebViewLibrary[] = "TarnavelWebView";
inline constexpr char kRunBrowserHost[] = "TvRunBrowserHost";
using RunBrowserHostFn = int (*)(int argc, char** argv);

// Whether the addresses are the same as written: addresses made here and the engine's own of the
// same page may differ inside QUrl (an empty part kept or not) and compare unequal.
inline bool SameAddress(const QUrl& a, const QUrl& b)
{
    // Scheme and host first: an address of megabytes is written out only to be told from one
    // of its own server.
    if (a.scheme() != b.scheme() || a.host() != b.host())
        return false;
    return a.toEncoded(QUrl::FullyEncoded) == b.toEncoded(QUrl::FullyEncoded);
}

// The scheme's default port, never given to a page (an address with it has no port at all).
inline constexpr int kNoPagePort = 65535;

// The address of the page served at the port, with the path and query given; host names the
// engine the page is served by, so that no page goes to a renderer of an engine ended before.
inline QUrl HtmlPageAddress(int host, int port, const QString& pathAndQuery)
{
    QUrl address(
        QStringLiteral("%1://page%2:%3").arg(QLatin1String(kHtmlPageScheme)).arg(host).arg(port));
    const QUrl rest(pathAndQuery.isEmpty() ? QStringLiteral("/") : pathAndQuery);
    address.setPath(rest.path().isEmpty() ? QStringLiteral("/") : rest.path());
    if (rest.hasQuery())
        address.setQuery(rest.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return address;
}
