// The engine's view of the pages in the browser program: one page at a time in a view of its own
// (a top-level window of the program's offscreen screen).
#pragma once

#include <QString>
#include <QUrl>

#include <functional>

#include "BrowserView.h"

class EnginePage;
class QWebEngineView;

class EngineView {
public:
    // The owner outlives the view.
    explicit EngineView(const CBrowserView::Owner* owner);
    ~EngineView();
    EngineView(const EngineView&) = delete;
    EngineView& operator=(const EngineView&) = delete;

    QWebEngineView* Widget() const { return view; }
    void Load(const QUrl& address);
    // Hands the text of the page, as the renderer reads it, to done (later).
    void PlainText(std::function<void(const QString&)> done);
    // The process id of the page's renderer, 0 when none runs.
    qint64 RendererPid() const;

private:
    void MakePage();

    QWebEngineView* view;
    EnginePage* page = nullptr;
    const CBrowserView::Owner* owner;
};
