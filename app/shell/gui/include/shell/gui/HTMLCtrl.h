// The HTML view of the panels, on the browser engine (Qt WebEngine): shows an HTML text given to
// it and pages fetched over HTTP(S) by the program's HTTP client on a worker thread, and turns
// "app:" links into commands for its owner instead of navigating. The engine runs in the browser
// program, a child process that parses, lays out, composites and draws the pages offscreen and
// sends their pictures, so no page holds the window and no failure of the engine ends the program;
// a page of which nothing was drawn within the time limit is stopped and its renderer and engine
// ended. Pages come from a service or from data: nothing they name (images, style sheets, frames)
// is read from the local disk or fetched, scripts and plugins do not run, no window opens, and
// costly effects (filters, blend modes, animations, layers of their own) are not drawn. The engine
// starts with the first page shown. A failure (the engine's program or library, its shared memory,
// a renderer or the engine that ends) is told once and shown as a note in place of the page it
// ended; the next page asked for tries the engine again. Pages given to the view while it tells
// of a failure are shown as notes, never handed to the engine.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "platform/wintypes.h"
#include "shell/StrW.h"

// Posted to the parent window for each "app:" command: wParam = the command's number, to be
// read with CHTMLCtrl::GetCommand (the parent gets its own copy of the text).
constexpr UINT WM_HTML_APPCOMMAND = 4024;

class CBrowserView;
class QPlainTextEdit;

// The time a page may take in the renderer until something of it is drawn, in milliseconds of
// the renderer's own work (the processor time of its process, so that a machine loaded by other
// work does not stop a page the renderer is getting on with), and the time added for each whole MiB
// of the page (the renderer parses and lays out a MiB of paragraphs in about 3 s of its time), up
// to kPageTimeLimitMaxMs in all. However busy the machine, a page is stopped after kPageWaitFactor
// times its limit has passed. A page handed to a renderer that earlier pages shared is first given
// a renderer of its own and its limit anew (the renderer may still have been at work on an earlier
// page), and stopped only when it runs over there as well; a page whose renderer dies is given one
// new renderer the same way. A page of which something has been drawn stays, however long the rest
// of it takes.
constexpr int kPageTimeLimitMs = 10000;
constexpr int kPageTimeLimitPerMiBMs = 5000;
constexpr int kPageTimeLimitMaxMs = 30000;
constexpr int kPageWaitFactor = 3;

class CHTMLCtrl : public QWidget {
public:
    explicit CHTMLCtrl(QWidget* parent = nullptr);
    ~CHTMLCtrl() override;

    // Puts a view in place of a dialog's placeholder control (same id, rectangle and
    // visibility; the placeholder is deleted) and gives it a blank page with an empty
    // document, so that a document exists before the first text. Null without the control.
    static CHTMLCtrl* ReplaceControl(QWidget* dialog, int id);

    // Keeps the text (null when empty), with the ten accented vowels à á è é ì í ò ó ù ú as
    // entities when asked, and writes it into the page (WriteDocument).
    void SetHtml(const CStrW& text, bool entities);
    // Writes the kept text into the page, replacing the page as a whole.
    void WriteDocument();
    // Navigates to the URL: "app:" links become commands, http(s) pages are fetched in the
    // background and their bytes shown, "about:blank" clears the page. A page that cannot be
    // fetched leaves what is shown and is told to the error handler; one the user's link led to
    // shows the reason in its place too.
    void Navigate(const CStrW& url);
    // Called before every navigation; answers true when it was cancelled.
    virtual bool OnBeforeNavigate2(const CStrW& url);
    // Keeps the command as the last one, posts WM_HTML_APPCOMMAND to the parent and hands the
    // command to the command handler, when one is set. Taken by value: a command of megabytes
    // made for the call is moved in, not copied again.
    virtual void OnAppCommand(CStrW command);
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
    // The time a page of less than a MiB may take in the renderer (kPageTimeLimitMs unless set);
    // larger pages are given kPageTimeLimitPerMiBMs more for each whole MiB, up to
    // kPageTimeLimitMaxMs.
    void SetPageTimeLimit(int ms) { pageTimeLimitMs = ms; }
    // The text of the page shown, as the renderer reads it (or of the note shown in its place);
    // empty until the page is shown.
    QString toPlainText() const { return plainText; }
    // The folder the browser library is loaded from, the program's own unless set (by tests,
    // whose programs live elsewhere); set before the first page.
    static void SetBrowserLibraryFolder(const std::string& folder);
    // The widget of the browser view, null until the first page.
    QWidget* BrowserWidget() const;
    // The process id of the renderer of the page shown, 0 when none runs.
    qint64 RendererPid() const;
    // The process id of the browser program, 0 when none runs.
    qint64 EnginePid() const;

    CStrW html;
    int documentComplete = 0;
    CStrW lastCommand;
    CStrW lastError;    // the text of the last failed page request or page, null after success
    int pagesDone = 0;  // pages shown, stopped or lost with their renderer since the view was made
    int pagesOnScreen = 0;  // pages told laid out beyond the view, each counted once

private:
    // Navigate's work; followed: a link the user followed in the page.
    void Open(const CStrW& url, bool followed);
    void ShowFetched(const CStrW& url, const CStrW& page, const CStrW& error, int serial,
                     bool followed);
    // A page that could not be fetched (or an address refused): the reason, shown in the page's
    // place for a link the user followed, and told to the error handler.
    void FetchFailed(const CStrW& url, const CStrW& reason, bool followed);
    // Hands the page to the renderer under the time limit; source is the page's address, or
    // "text".
    void ShowPage(QStringView page, const CStrW& source);
    // The browser view, made on first use; null when the engine cannot be started (no shared
    // memory for it, its program or library not there): the reason is logged once in the
    // process, and told once for each view.
    CBrowserView* Browser();
    // Shows why the engine cannot start (lastError) in place of the page; told once.
    void ReportEngineFailure();
    void OnEngineFailed(const CStrW& reason);
    // Shows the text in place of the page, the engine's view hidden; the page counts as done.
    void ShowNote(const QString& text);
    // Hands a page given while a failure is being told to the note.
    void ShowNotePage(QStringView html);
    void OnLoadFinished();
    // The page has been drawn, laid out beyond the view's size or not; once something of it is
    // on screen, it stays there and the time limit no longer runs.
    void OnPageDrawn(bool beyondView);
    void OnTimeLimit();
    // Serves the page again from a renderer of its own, under its time limit anew.
    void RetryInNewRenderer();
    // Loads the page served under the time limit, counted from now.
    void LoadUnderTimeLimit();
    void OnRendererGone();
    // Logs why the page was not shown, shows the reason as a note in its place and tells the
    // error handler (pages it gives meanwhile are notes).
    void ReportPageFailure(const CStrW& reason);
    // Tells the error handler of the failure; the pages it gives are shown as notes.
    void TellFailure(const CStrW& source, const CStrW& reason);
    // A link the user followed inside the page; answers whether the page may go there itself.
    bool FollowLink(const QUrl& url);

    std::function<void(const CStrW&)> commandHandler;
    std::function<void(const CStrW&, const CStrW&)> errorHandler;
    std::deque<std::pair<WPARAM, CStrW>> commands;
    WPARAM nextCommand = 1;
    int fetchSerial = 0;
    QUrl pageUrl;                    // the address of the page shown, empty for a text
    QUrl servedUrl;                  // the address the renderer reads the page from
    QByteArray pageBytes;            // of the page being shown (UTF-8), for a retry
    QString pagePathAndQuery;        // of its address
    bool pageRetried = false;        // the page was handed to a new renderer after its limit
    bool pageDrawn = false;          // something of the page being shown has been drawn
    bool telling = false;            // the error handler is being told of a failure
    bool engineFailureTold = false;  // this view has told that the engine cannot start
    QPlainTextEdit* note = nullptr;  // the note shown in place of a page
    CStrW pageSource;
    int pageSerial = 0;        // of the page being shown
    int textAsked = 0;         // the page whose text was asked for (its serial)
    bool pageShowing = false;  // a page is in the renderer and not yet shown
    QString plainText;
    int pageTimeLimitMs = kPageTimeLimitMs;
    int pageLimitMs = 0;           // of the page being shown
    qint64 pageRenderer = 0;       // the renderer's process id when the page was handed to it
    qint64 pageRendererCpuMs = 0;  // and the processor time it had used by then
    QElapsedTimer pageClock;       // since the page was handed to its (last) renderer
    QElapsedTimer pageWaitClock;   // since the page was given to the view
    QTimer pageTimer;
    struct BrowserOwner;
    std::unique_ptr<BrowserOwner> browserOwner;  // before the view, which it outlives
    std::unique_ptr<CBrowserView> browser;
    int connectTimeoutMs = 10000;
    int totalTimeoutMs = 60000;
    struct Fetches;
    std::unique_ptr<Fetches> fetches;
};
