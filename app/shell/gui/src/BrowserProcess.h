// The browser view whose engine runs in the browser program, a child process of the view's own:
// the program draws the pages offscreen and sends each picture, which the view's widget shows;
// the widget's input events go to the page. The program starts with the first page served and
// is ended, with its renderers, by EndRenderer and with the view; once ended, or after it ended
// by itself (told as rendererGone), the next page starts it anew.
#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <memory>

#include "BrowserView.h"

// The program and the engine's library are taken from the folder; the program runs with the
// environment given (on the offscreen platform, whatever it holds).
std::unique_ptr<CBrowserView> MakeBrowserProcess(QWidget* parent, const CBrowserView::Owner* owner,
                                                 const QString& folder,
                                                 const QProcessEnvironment& environment);
