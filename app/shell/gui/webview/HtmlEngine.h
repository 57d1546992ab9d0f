// The browser engine behind the HTML views: one profile kept in memory only, whose pages come
// from the program alone. Each page's bytes are served at an address of the program's own
// scheme; every other request a page makes (local files, the network, its own images) is
// refused, and scripts, plugins and new windows are off.
#pragma once

#include <QByteArray>

class QWebEngineProfile;

// The profile of the views; the engine starts with the first call (on the GUI thread), after
// the program has set the engine's environment (drawing without a GPU, the sandbox).
QWebEngineProfile* HtmlViewProfile();
// Serves the page (UTF-8) at the port of the scheme's addresses (HtmlPageAddress), until dropped.
void PutHtmlPage(int port, const QByteArray& utf8);
void DropHtmlPage(int port);
