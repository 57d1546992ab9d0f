#include "BrowserProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QClipboard>
#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>
#include <QWidget>

#include <cerrno>
#include <cstring>
#include <map>
#include <utility>

#include "BrowserChannel.h"

namespace {

class BrowserProcess;

// The widget of the view: the last picture of the page, white around it; its input events go
// to the page.
class BrowserFrame : public QWidget {
public:
    BrowserFrame(QWidget* parent, BrowserProcess* process) : QWidget(parent), process(process)
    {
        setFocusPolicy(Qt::StrongFocus);
        setMouseTracking(true);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    void Show(QImage image)
    {
        picture = std::move(image);
        update();
    }
    // The page's tooltip of what the mouse is over (empty: none), shown at once: it comes after
    // the mouse came to rest. Plain text, whatever it holds: never markup that could name a
    // file to show.
    void ShowTip(const QString& tip)
    {
        setToolTip(tip.isEmpty() ? QString()
                                 : QStringLiteral("<p style=\"white-space:pre-wrap\">%1</p>")
                                       .arg(tip.left(4096).toHtmlEscaped()));
        if (toolTip().isEmpty())
            QToolTip::hideText();
        else if (underMouse())
            QToolTip::showText(QCursor::pos(), toolTip(), this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        if (!picture.isNull())
            painter.drawImage(0, 0, picture);
    }
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* event) override { Mouse(event); }
    void mouseReleaseEvent(QMouseEvent* event) override { Mouse(event); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { Mouse(event); }
    void mouseMoveEvent(QMouseEvent* event) override { Mouse(event); }
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override { Key(event); }
    void keyReleaseEvent(QKeyEvent* event) override { Key(event); }
    void leaveEvent(QEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;

private:
    void Mouse(QMouseEvent* event);
    void Key(QKeyEvent* event);

    BrowserProcess* process;
    QImage picture;
};

class BrowserProcess final : public CBrowserView {
public:
    BrowserProcess(QWidget* parent, const Owner* owner, QString folder,
                   QProcessEnvironment environment)
        : frame(new BrowserFrame(parent, this)), owner(owner), folder(std::move(folder)),
          environment(std::move(environment))
    {
    }
    ~BrowserProcess() override
    {
        Stop();
        delete frame;
    }
    QWidget* Widget() const override { return frame; }
    QUrl Serve(QByteArray utf8, const QString& pathAndQuery) override
    {
        if (!Start())
            return QUrl();
        nextPort = nextPort % (kNoPagePort - 1) + 1;
        channel->Send(BrowserMessage::Put, nextPort, utf8);
        return HtmlPageAddress(host, nextPort, pathAndQuery);
    }
    void Drop(const QUrl& address) override
    {
        if (channel && address.port() > 0 && address.host() == QStringLiteral("page%1").arg(host))
            channel->Send(BrowserMessage::Drop, address.port());
    }
    void Load(const QUrl& address) override
    {
        if (Start())
            channel->Send(BrowserMessage::Load, address);
    }
    void PlainText(std::function<void(const QString&)> done) override
    {
        if (!channel)
            return;  // no page: nothing is read
        texts.emplace(++nextRequest, std::move(done));
        channel->Send(BrowserMessage::PlainText, nextRequest);
    }
    qint64 RendererPid() const override { return rendererPid; }
    void EndRenderer() override { Stop(); }
    qint64 EnginePid() const override { return enginePid; }

    // To the page, while the program runs.
    template <class... Fields> void Send(BrowserMessage type, const Fields&... fields)
    {
        if (channel)
            channel->Send(type, fields...);
    }
    void SendBytes(BrowserMessage type)
    {
        if (channel)
            channel->SendBytes(type, {});
    }

private:
    bool Start();
    // Ends the program with its renderers (its process group), at once.
    void Stop();
    // The program ended, or its channel did: told as the renderer's end.
    void Ended();
    void Failed(const QString& reason);
    void Received(BrowserMessage type, QDataStream& in);
    void ShowFrame(QDataStream& in);

    BrowserFrame* frame;
    const Owner* owner;
    const QString folder;
    QProcessEnvironment environment;
    QProcess* process = nullptr;
    CBrowserChannel* channel = nullptr;
    int host = 0;  // one per program started: its pages' addresses name it
    int nextPort = 0;
    int nextRequest = 0;
    std::map<int, std::function<void(const QString&)>> texts;
    qint64 rendererPid = 0;
    qint64 enginePid = 0;
    bool failed = false;  // the engine cannot start: it is not started again
};

bool BrowserProcess::Start()
{
    if (process)
        return true;
    if (failed)
        return false;
    const QString program = folder + QLatin1Char('/') + QLatin1String(kBrowserProgram);
    const QFileInfo file(program);
    int ends[2];
    const int error = !file.exists()                                                    ? ENOENT
                      : !file.isExecutable()                                            ? EACCES
                      : ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0 ? errno
                                                                                        : 0;
    if (error) {
        Failed(QStringLiteral("%1 käivitamine ei õnnestunud: %2: %3")
                   .arg(QLatin1String(kBrowserProgram), program,
                        QString::fromLocal8Bit(std::strerror(error))));
        return false;
    }
    ++host;
    process = new QProcess(frame);  // gone with the view at the latest
    process->setProgram(program);
    process->setArguments(
        {QStringLiteral("--library"),
         folder + QStringLiteral("/lib%1.so").arg(QLatin1String(kWebViewLibrary))});
    QProcessEnvironment env = environment;
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Drawn at the screen's own pixels, as sharp as the view's other widgets.
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(frame->devicePixelRatioF()));
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    const int childEnd = ends[1];
    const pid_t parent = ::getpid();
    process->setChildProcessModifier([childEnd, parent] {
        // A group of its own, so that its renderers end with it; it ends with this process
        // (also when this process ended before the request took hold).
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(1);
        if (childEnd == kBrowserChannelFd)
            ::fcntl(childEnd, F_SETFD, 0);
        else
            ::dup2(childEnd, kBrowserChannelFd);
    });
    QObject::connect(
        process, &QProcess::errorOccurred, frame,
        [this, started = QPointer<QProcess>(process)](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart && started && started == process)
                Failed(QStringLiteral("%1 käivitamine ei õnnestunud: %2")
                           .arg(QLatin1String(kBrowserProgram), process->errorString()));
        },
        Qt::QueuedConnection);
    QObject::connect(process, &QProcess::finished, frame, [this] { Ended(); });
    process->start();
    ::close(childEnd);
    enginePid = process->processId();
    channel = new CBrowserChannel(ends[0], frame);
    channel->received = [this](BrowserMessage type, QDataStream& in) { Received(type, in); };
    channel->closed = [this] { Ended(); };
    channel->Send(BrowserMessage::Resize, frame->width(), frame->height());
    if (frame->hasFocus())
        channel->Send(BrowserMessage::Focus, true);
    return true;
}

void BrowserProcess::Stop()
{
    if (!process)
        return;
    QProcess* ended = std::exchange(process, nullptr);
    ended->disconnect();
    if (enginePid > 0)
        ::kill(-pid_t(enginePid), SIGKILL);
    ended->kill();
    ended->deleteLater();  // reaped; possibly inside one of its own signals
    CBrowserChannel* old = std::exchange(channel, nullptr);
    old->received = nullptr;
    old->closed = nullptr;
    old->deleteLater();
    texts.clear();
    rendererPid = 0;
    enginePid = 0;
    frame->Show(QImage());
}

void BrowserProcess::Ended()
{
    if (!process)
        return;
    channel->Drain();  // what it said before its end (why its library did not load)
    if (!process)
        return;
    Stop();
    if (!failed)
        owner->rendererGone();
}

void BrowserProcess::Failed(const QString& reason)
{
    failed = true;
    Stop();
    // Outside the call that started the program, which may be the owner's own.
    QTimer::singleShot(0, frame, [this, reason] { owner->engineFailed(reason); });
}

void BrowserProcess::Received(BrowserMessage type, QDataStream& in)
{
    switch (type) {
    case BrowserMessage::LibraryFailed:
        Failed(QStringLiteral("lib%1.so laadimine ei õnnestunud: %2")
                   .arg(QLatin1String(kWebViewLibrary), QString::fromUtf8(in.device()->readAll())));
        break;
    case BrowserMessage::Loaded: {
        QUrl url;
        in >> url;
        owner->loadFinished(url);
        break;
    }
    case BrowserMessage::Drawn: {
        QUrl url;
        bool beyondView = false;
        in >> url >> beyondView;
        owner->pageDrawn(url, beyondView);
        break;
    }
    case BrowserMessage::RendererPid:
        in >> rendererPid;
        break;
    case BrowserMessage::RendererGone:
        owner->rendererGone();
        break;
    case BrowserMessage::Text: {
        int request = 0;
        QByteArray text;
        in >> request >> text;
        const auto it = texts.find(request);
        if (it == texts.end())
            break;
        const auto done = std::move(it->second);
        texts.erase(it);
        done(QString::fromUtf8(text));
        break;
    }
    case BrowserMessage::Link: {
        QUrl url;
        in >> url;
        owner->followLink(url);
        break;
    }
    case BrowserMessage::Frame:
        ShowFrame(in);
        break;
    case BrowserMessage::Cursor: {
        int shape = 0;
        in >> shape;
        if (shape >= 0 && shape <= Qt::LastCursor)
            frame->setCursor(Qt::CursorShape(shape));
        break;
    }
    case BrowserMessage::Tip: {
        QString tip;
        in >> tip;
        frame->ShowTip(tip);
        break;
    }
    case BrowserMessage::Copied: {
        QByteArray text;
        in >> text;
        QGuiApplication::clipboard()->setText(QString::fromUtf8(text));
        break;
    }
    default:
        break;  // not a message of this end
    }
}

void BrowserProcess::ShowFrame(QDataStream& in)
{
    int width = 0, height = 0;
    double scale = 1;
    QByteArray rows;
    in >> width >> height >> scale >> rows;
    if (width <= 0 || height <= 0 || width > kLargestBrowserFrame ||
        height > kLargestBrowserFrame || rows.size() != qsizetype(width) * height * 4 ||
        !(scale >= 0.25 && scale <= 8))
        return;  // not a picture
    QImage image(reinterpret_cast<const uchar*>(rows.constData()), width, height, width * 4,
                 QImage::Format_ARGB32_Premultiplied);
    QImage picture = image.copy();
    picture.setDevicePixelRatio(scale);
    frame->Show(std::move(picture));
    channel->SendBytes(BrowserMessage::FrameTaken, {});
}

void BrowserFrame::resizeEvent(QResizeEvent*)
{
    process->Send(BrowserMessage::Resize, width(), height());
}

void BrowserFrame::Mouse(QMouseEvent* event)
{
    process->Send(BrowserMessage::Mouse, int(event->type()), event->position(),
                  int(event->button()), int(event->buttons()), int(event->modifiers()));
}

void BrowserFrame::wheelEvent(QWheelEvent* event)
{
    process->Send(BrowserMessage::Wheel, event->position(), event->pixelDelta(),
                  event->angleDelta(), int(event->buttons()), int(event->modifiers()));
}

void BrowserFrame::Key(QKeyEvent* event)
{
    process->Send(BrowserMessage::Key, int(event->type()), event->key(), int(event->modifiers()),
                  event->text(), event->isAutoRepeat(), event->nativeScanCode(),
                  event->nativeVirtualKey(), event->nativeModifiers());
}

void BrowserFrame::leaveEvent(QEvent*)
{
    process->SendBytes(BrowserMessage::Leave);
}

void BrowserFrame::focusInEvent(QFocusEvent*)
{
    process->Send(BrowserMessage::Focus, true);
}

void BrowserFrame::focusOutEvent(QFocusEvent*)
{
    process->Send(BrowserMessage::Focus, false);
}

}  // namespace

std::unique_ptr<CBrowserView> MakeBrowserProcess(QWidget* parent, const CBrowserView::Owner* owner,
                                                 const QString& folder,
                                                 const QProcessEnvironment& environment)
{
    return std::make_unique<BrowserProcess>(parent, owner, folder, environment);
}
