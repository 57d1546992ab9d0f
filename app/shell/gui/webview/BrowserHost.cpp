// The browser program's work: the engine's view of the pages on the program's offscreen screen,
// driven by the HTML view over the channel. Each picture the view draws goes back as pixels, and
// each input event the HTML view gets is given to the page. The program ends with the channel.
#include <unistd.h>

#include <QApplication>
#include <QChildEvent>
#include <QClipboard>
#include <QCursor>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWebEngineView>
#include <QWheelEvent>

#include <algorithm>
#include <memory>

#include "BrowserChannel.h"
#include "EngineView.h"
#include "HtmlEngine.h"

namespace {

// The pause after a change is drawn before its picture is taken, so that a burst of changes
// goes as one picture.
constexpr int kFramePauseMs = 15;

class BrowserHost : public QObject {
public:
    explicit BrowserHost(int fd) : channel(fd)
    {
        owner.followLink = [this](const QUrl& url) { return FollowLink(url); };
        owner.mayLoad = [this](const QUrl& url) {
            return SameAddress(url, loaded) ||
                   SameAddress(url, QUrl(QStringLiteral("about:blank")));
        };
        owner.loadFinished = [this](const QUrl& url) {
            TellRenderer();
            channel.Send(BrowserMessage::Loaded, url);
        };
        owner.pageDrawn = [this](const QUrl& url, bool beyondView) {
            TellRenderer();
            channel.Send(BrowserMessage::Drawn, url, beyondView);
        };
        owner.rendererGone = [this] { channel.SendBytes(BrowserMessage::RendererGone, {}); };
        owner.rendererStarted = [this](qint64) { TellRenderer(); };
        view = std::make_unique<EngineView>(&owner);
        view->Widget()->resize(300, 200);
        view->Widget()->show();
        frameTimer.setSingleShot(true);
        connect(&frameTimer, &QTimer::timeout, this, [this] { SendFrame(); });
        // The program's clipboard is its own screen's: what the user copies from the page (the
        // engine's copy keys; scripts are off) goes to the view's.
        connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
            const QByteArray copied = QGuiApplication::clipboard()->text().toUtf8();
            if (copied.size() <= LongestPageText(largestPage))  // else more than a page holds
                channel.Send(BrowserMessage::Copied, copied);
        });
        view->Widget()->installEventFilter(this);
        for (QObject* child : view->Widget()->findChildren<QObject*>())
            child->installEventFilter(this);
        channel.longest = LongestToProgram;
        channel.received = [this](BrowserMessage type, QByteArray& payload) {
            QDataStream in(payload);
            Handle(type, in);
        };
        // The view is gone (or its process): so is the program, at once; nothing of it is kept.
        channel.closed = [] { ::_exit(0); };
    }

protected:
    // Watches the view's widgets (each child as it comes) for what they draw and the page's
    // cursor.
    bool eventFilter(QObject* object, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::ChildAdded:
            static_cast<QChildEvent*>(event)->child()->installEventFilter(this);
            break;
        case QEvent::Paint:
            if (grabbing)
                break;
            dirty = true;
            if (!frameTimer.isActive())
                frameTimer.start(kFramePauseMs);
            break;
        case QEvent::CursorChange:
            if (object == view->Widget()->focusProxy())
                channel.Send(BrowserMessage::Cursor,
                             int(static_cast<QWidget*>(object)->cursor().shape()));
            break;
        case QEvent::ToolTipChange:
            // The engine sets the page's tooltip (its title text, as the page has it) on its view.
            if (object == view->Widget())
                channel.Send(BrowserMessage::Tip,
                             view->Widget()->toolTip().left(kLongestBrowserTip));
            break;
        default:
            break;
        }
        return false;
    }

private:
    // Tells the view the process id of the page's renderer when it changed.
    void TellRenderer()
    {
        const qint64 pid = view->RendererPid();
        if (pid != toldRenderer)
            channel.Send(BrowserMessage::RendererPid, toldRenderer = pid);
    }

    bool FollowLink(const QUrl& url)
    {
        if (SameAddress(url.adjusted(QUrl::RemoveFragment), loaded.adjusted(QUrl::RemoveFragment)))
            return true;  // a place inside the page
        channel.Send(BrowserMessage::Link, url);
        return false;
    }

    // The widget the page draws on and takes its input events in (made anew with each page the
    // renderer shows).
    QWidget* Surface() const
    {
        QWidget* proxy = view->Widget()->focusProxy();
        return proxy ? proxy : view->Widget();
    }

    void SendFrame()
    {
        if (!dirty || frameOut)
            return;  // the next picture follows the one the view has not taken yet
        grabbing = true;
        const QImage image =
            view->Widget()->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        grabbing = false;
        dirty = false;
        if (image == lastFrame || image.width() > kLargestBrowserFrame ||
            image.height() > kLargestBrowserFrame)
            return;
        lastFrame = image;
        channel.Send(
            BrowserMessage::Frame, image.width(), image.height(), image.devicePixelRatio(),
            QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
        frameOut = true;
    }

    void Handle(BrowserMessage type, QDataStream& in)
    {
        switch (type) {
        case BrowserMessage::Resize: {
            int width = 0, height = 0;
            in >> width >> height;
            view->Widget()->resize(std::clamp(width, 1, kLargestBrowserFrame),
                                   std::clamp(height, 1, kLargestBrowserFrame));
            break;
        }
        case BrowserMessage::Put: {
            int port = 0;
            QByteArray page;
            in >> port >> page;
            largestPage = std::max(largestPage, qint64(page.size()));
            PutHtmlPage(port, page);
            break;
        }
        case BrowserMessage::Drop: {
            int port = 0;
            in >> port;
            DropHtmlPage(port);
            break;
        }
        case BrowserMessage::Load:
            in >> loaded;
            view->Load(loaded);
            break;
        case BrowserMessage::PlainText: {
            // Answered with the page's text, cut to the length the request allows.
            int request = 0;
            qint64 longest = 0;
            in >> request >> longest;
            view->PlainText([this, request, longest](const QString& text) {
                channel.Send(BrowserMessage::Text, request,
                             text.toUtf8().left(qsizetype(std::max<qint64>(longest, 0))));
            });
            break;
        }
        case BrowserMessage::FrameTaken:
            frameOut = false;
            if (dirty && !frameTimer.isActive())
                frameTimer.start(0);
            break;
        default:
            HandleInput(type, in);
            break;
        }
    }

    void HandleInput(BrowserMessage type, QDataStream& in)
    {
        int kind = 0, button = 0, buttons = 0, modifiers = 0;
        QPointF at;
        QWidget* surface = Surface();
        switch (type) {
        case BrowserMessage::Mouse: {
            in >> kind >> at >> button >> buttons >> modifiers;
            const auto event = QEvent::Type(kind);
            if (event != QEvent::MouseButtonPress && event != QEvent::MouseButtonRelease &&
                event != QEvent::MouseButtonDblClick && event != QEvent::MouseMove)
                return;
            QMouseEvent mouse(event, at, surface->mapToGlobal(at), Qt::MouseButton(button),
                              Qt::MouseButtons(buttons), Qt::KeyboardModifiers(modifiers));
            QCoreApplication::sendEvent(surface, &mouse);
            break;
        }
        case BrowserMessage::Wheel: {
            QPoint pixels, angle;
            in >> at >> pixels >> angle >> buttons >> modifiers;
            QWheelEvent wheel(at, surface->mapToGlobal(at), pixels, angle,
                              Qt::MouseButtons(buttons), Qt::KeyboardModifiers(modifiers),
                              Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(surface, &wheel);
            break;
        }
        case BrowserMessage::Key: {
            int key = 0;
            QString text;
            bool repeat = false;
            quint32 scanCode = 0, virtualKey = 0, nativeModifiers = 0;
            in >> kind >> key >> modifiers >> text >> repeat >> scanCode >> virtualKey >>
                nativeModifiers;
            const auto event = QEvent::Type(kind);
            if (event != QEvent::KeyPress && event != QEvent::KeyRelease)
                return;
            surface->setFocus(Qt::OtherFocusReason);
            QKeyEvent keyEvent(event, key, Qt::KeyboardModifiers(modifiers), scanCode, virtualKey,
                               nativeModifiers, text, repeat);
            QCoreApplication::sendEvent(surface, &keyEvent);
            break;
        }
        case BrowserMessage::Leave: {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(surface, &leave);
            break;
        }
        case BrowserMessage::Focus: {
            bool focusIn = false;
            in >> focusIn;
            if (focusIn) {
                view->Widget()->activateWindow();
                surface->setFocus(Qt::OtherFocusReason);
            } else {
                surface->clearFocus();
            }
            break;
        }
        default:
            break;  // not a message of this end
        }
    }

    CBrowserChannel channel;
    CBrowserView::Owner owner;
    std::unique_ptr<EngineView> view;
    QUrl loaded;  // the address the view was last sent to
    qint64 toldRenderer = 0;
    QTimer frameTimer;
    QImage lastFrame;
    bool dirty = false;     // drawn since the last picture
    bool frameOut = false;  // a picture sent and not yet taken
    bool grabbing = false;
    qint64 largestPage = 0;  // of the pages served: what the view takes of a copy from them
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int TvRunBrowserHost(int argc, char** argv)
{
    // The engine shares its drawings through one OpenGL context, which it makes itself when
    // loaded before the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    BrowserHost host(kBrowserChannelFd);
    app.exec();
    ::_exit(0);
}
