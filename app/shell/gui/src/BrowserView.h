// The browser view behind CHTMLCtrl. It comes from the library that links the browser engine
// (libTarnavelWebView.so, webview/), loaded when the first page is shown: the engine's library
// sets up OpenGL as soon as it is loaded, which a program linked with it would pay at every start.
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
        // The renderer of the page ended abnormally.
        std::function<void()> rendererGone;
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
    // Drops the page and ends its renderer (it may be busy with the page for minutes); the next
    // Load shows in a page of its own.
    virtual void EndRenderer() = 0;
};

// The library's one export: makes a view in the parent for the owner (which outlives it).
using MakeBrowserViewFn = CBrowserView* (*)(QWidget* parent, const CBrowserView::Owner* owner);
inline constexpr char kWebViewLibrary[] = "TarnavelWebView";
inline constexpr char kMakeBrowserView[] = "TvMakeBrowserView";
