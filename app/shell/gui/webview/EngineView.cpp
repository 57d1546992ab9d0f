#include "EngineView.h"

#include <QWebEnginePage>
#include <QWebEngineView>

#include "HtmlEngine.h"

// The browser page of a view: it goes only where the owner sends it; a link the user follows is
// handed to the owner, a page never navigates or opens a window by itself.
class EnginePage : public QWebEnginePage {
public:
    explicit EnginePage(const CBrowserView::Owner* owner)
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

EngineView::EngineView(const CBrowserView::Owner* owner) : view(new QWebEngineView), owner(owner)
{
    view->setContextMenuPolicy(Qt::NoContextMenu);  // no "save page", "open in window"
    view->setAcceptDrops(false);
    MakePage();
}

EngineView::~EngineView()
{
    page->disconnect();
    delete view;
    delete page;
}

void EngineView::Load(const QUrl& address)
{
    page->load(address);
}

void EngineView::PlainText(std::function<void(const QString&)> done)
{
    page->toPlainText(std::move(done));
}

qint64 EngineView::RendererPid() const
{
    return page->renderProcessPid();
}

void EngineView::MakePage()
{
    page = new EnginePage(owner);
    // A load cut short by the next one is not told: the page's address may already be the
    // next one's, whose text is not there yet.
    QObject::connect(page, &QWebEnginePage::loadFinished, view, [this](bool ok) {
        if (ok)
            owner->loadFinished(page->url());
    });
    // The compositor tells the size of what it draws of the page shown, once the page's
    // address is the one loaded.
    QObject::connect(page, &QWebEnginePage::contentsSizeChanged, view, [this](const QSizeF& size) {
        if (page->url() != page->requestedUrl())
            return;
        const QSizeF shown = view->size() / page->zoomFactor();
        owner->pageDrawn(page->url(),
                         size.width() > shown.width() + 1 || size.height() > shown.height() + 1);
    });
    QObject::connect(page, &QWebEnginePage::renderProcessPidChanged, view, [this](qint64 pid) {
        if (owner->rendererStarted)
            owner->rendererStarted(pid);
    });
    QObject::connect(page, &QWebEnginePage::renderProcessTerminated, view,
                     [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                         if (status != QWebEnginePage::NormalTerminationStatus)
                             owner->rendererGone();
                     });
    view->setPage(page);
}
