// The browser engine behind the HTML views: one profile kept in memory only, whose pages come
// from the program alone. Each page's bytes are served at an address of the program's own
// scheme; every other request a page makes (local files, the network, its own images) is
// refused, and scripts, plugins and new windows are off.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include "BrowserView.h"

class QWebEngineProfile;

// The profile of the views; the engine starts with the first call (on the GUI thread), after
// the program has set the engine's environment (drawing without a GPU, the sandbox).
QWebEngineProfile* HtmlViewProfile();
// Serves the page (UTF-8) at a new address of the scheme, with the path and query given (so
// that the page's relative links keep their form); the address is served until dropped.
QUrl PutHtmlPage(QByteArray utf8, const QString& pathAndQuery);
void DropHtmlPage(const QUrl& address);
// Serves the next pages from a host of their own (after a renderer was ended).
void NewRendererHost();
