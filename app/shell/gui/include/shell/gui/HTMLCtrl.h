// The HTML view of the panels: shows an HTML text given to it, pages fetched over HTTP(S) by
// the program's HTTP client on a worker thread, and turns "app:" links into commands for its
// owner instead of navigating. Pages come from a service or from data: nothing they name
// (images, style sheets, backgrounds) is read from the local disk or fetched.
#pragma once

#include <QPointer>
#include <QTextBrowser>

#include <deque>
#include <functional>
#include <memory>

#include "platform/wintypes.h"
#include "shell/StrW.h"

// Posted to the parent window for each "app:" command: wParam = the command's number, to be
// read with CHTMLCtrl::GetCommand (the parent gets its own copy of the text).
constexpr UINT WM_HTML_APPCOMMAND = 4024;

class CHTMLCtrl : public QTextBrowser {
public:
    explicit CHTMLCtrl(QWidget* parent = nullptr);
    ~CHTMLCtrl() override;

    // Puts a view in place of a dialog's placeholder control (same id, rectangle and
    // visibility; the placeholder is deleted) and gives it a blank page with an empty
    // document, so that a document exists before the first text. Null without the control.
    static CHTMLCtrl* ReplaceControl(QWidget* dialog, int id);

    // Keeps the text (null when empty), with the ten accented vowels à á è é ì í ò ó ù ú as
    // entities when asked, and writes it into the page (within the bounds of a page).
    void SetHtml(const CStrW& text, bool entities);
    // Writes the kept text into the page, replacing the page as a whole.
    void WriteDocument();
    // Navigates to the URL: "app:" links become commands, http(s) pages are fetched in the
    // background and shown within the bounds of PageBounds.h (a page shown in part is logged),
    // "about:blank" clears the page.
    void Navigate(const CStrW& url);
    // Called before every navigation; answers true when it was cancelled.
    virtual bool OnBeforeNavigate2(const CStrW& url);
    // Keeps the command as the last one, posts WM_HTML_APPCOMMAND to the parent and hands the
    // command to the command handler, when one is set.
    virtual void OnAppCommand(const CStrW& command);
    virtual void OnDocumentComplete(const CStrW& url);

    // The command of a WM_HTML_APPCOMMAND message (the last 64 are kept), null when unknown.
    CStrW GetCommand(WPARAM number) const;
    // Receives each command as its own copy.
    void SetCommandHandler(std::function<void(const CStrW&)> handler)
    {
        commandHandler = std::move(handler);
    }
    // Time-outs of page requests in milliseconds.
    void SetRequestTimeouts(int connectMs, int totalMs);
    // Receives the address and the HTTP client's error text of each page request that failed.
    void SetErrorHandler(std::function<void(const CStrW& url, const CStrW& error)> handler)
    {
        errorHandler = std::move(handler);
    }
    // Page requests whose threads are not yet joined (each is joined as it finishes).
    int FetchThreadCount() const;

    CStrW html;
    int documentComplete = 0;
    CStrW lastCommand;
    CStrW lastError;  // the text of the last failed page request, null after success

protected:
    // Every resource a page names is answered with nothing: no file is opened (a device or a
    // pipe would never end), no address is fetched. Images stay empty.
    QVariant loadResource(int type, const QUrl& name) override;

private:
    void ShowFetched(const CStrW& url, const CStrW& page, const CStrW& error, int serial);
    // Shows the page within the bounds of PageBounds.h and PageLengths.h; what was cut or held
    // is logged with the source (the page's address, or "text").
    void ShowPage(QStringView page, const CStrW& source);

    std::function<void(const CStrW&)> commandHandler;
    std::function<void(const CStrW&, const CStrW&)> errorHandler;
    std::deque<std::pair<WPARAM, CStrW>> commands;
    WPARAM nextCommand = 1;
    int fetchSerial = 0;
    QUrl pageUrl;  // the address of the page shown, empty for a text
    int connectTimeoutMs = 10000;
    int totalTimeoutMs = 60000;
    struct Fetches;
    std::unique_ptr<Fetches> fetches;
};
