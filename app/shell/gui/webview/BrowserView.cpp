// The browser view of CHTMLCtrl on Qt WebEngine, built as a library of its own that the program
// loads with the first page it shows.
#include "BrowserView.h"

#include <signal.h>

#include <QWebEnginePage>
#include <QWebEngineView>

#include "HtmlEngine.h"

namespace {

// The browser page of a view: it goes only where the owner sends it; a link the user follows is
// handed to the owner, a page never navigates or opens a window by itself.
class Page : public QWebEnginePage {
public:
    explicit Page(const CBrowserView::Owner* owner)
        : QWebEnginePage(HtmlViewProfile()), owner(owner)
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        if (!isMainFrame)
            return false;
        if (type == NavigationTypeLinkClicked)
            return owner->followLink(url);
        // Only the owner's own loads: no reload, no redirect a page makes (a refresh), no form.
        return (type == NavigationTypeTyped || type == NavigationTypeOther) && owner->mayLoad(url);
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
    // Scripts are off; what the engine refuses (local files) is not written to the output.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                  const QString&) override
    {
    }

private:
    const CBrowserView::Owner* owner;
};

class BrowserView : public CBrowserView {
public:
    BrowserView(QWidget* parent, const Owner* owner)
        : view(new QWebEngineView(parent)), owner(owner)
    {
        view->setContextMenuPolicy(Qt::NoContextMenu);  // no "save page", "open in window"
        view->setAcceptDrops(false);
        MakePage();
    }
    ~BrowserView() override
    {
        page->disconnect();
        delete view;
        delete page;
    }
    QWidget* Widget() const override { return view; }
    QUrl Serve(QByteArray utf8, const QString& pathAndQuery) override
    {
        return PutHtmlPage(std::move(utf8), pathAndQuery);
    }
    void Drop(const QUrl& address) override { DropHtmlPage(address); }
    void Load(const QUrl& address) override { page->load(address); }
    void PlainText(std::function<void(const QString&)> done) override
    {
        page->toPlainText(std::move(done));
    }
    qint64 RendererPid() const override { return page->renderProcessPid(); }
    void EndRenderer() override
    {
        Page* old = page;
        old->disconnect();
        old->triggerAction(QWebEnginePage::Stop);
        // The renderer may be busy with the page for minutes: it is ended, not asked to stop.
        const qint64 pid = old->renderProcessPid();
        if (pid > 0)
            ::kill(pid_t(pid), SIGKILL);
        NewRendererHost();
        MakePage();
        old->deleteLater();  // possibly inside one of its own signals
    }

private:
    void MakePage()
    {
        page = new Page(owner);
        QObject::connect(page, &QWebEnginePage::loadFinished, view,
                         [this](bool) { owner->loadFinished(page->url()); });
        // The compositor tells the size of what it draws of the page shown, once the page's
        // address is the one loaded.
        QObject::connect(page, &QWebEnginePage::contentsSizeChanged, view,
                         [this](const QSizeF& size) {
                             if (page->url() != page->requestedUrl())
                                 return;
                             const QSizeF shown = view->size() / page->zoomFactor();
                             owner->pageDrawn(page->url(), size.width() > shown.width() + 1 ||
                                                               size.height() > shown.height() + 1);
                         });
        QObject::connect(page, &QWebEnginePage::renderProcessTerminated, view,
                         [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                             if (status != QWebEnginePage::NormalTerminationStatus)
                                 owner->rendererGone();
                         });
        view->setPage(page);
    }

    QWebEngineView* view;
    Page* page = nullptr;
    const Owner* owner;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) CBrowserView*
TvMakeBrowserView(QWidget* parent, const CBrowserView::Owner* owner)
{
    return new BrowserView(parent, owner);
}
