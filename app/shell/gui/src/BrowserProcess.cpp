#include "BrowserProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <dirent.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QClipboard>
#include <QCursor>
#include <QElapsedTimer>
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

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "BrowserChannel.h"
#include "UserActivation.h"
#include "shell/AppLog.h"

namespace {

// The longest a link or copy the user's activation allowed may take to arrive whole after its
// header: a body that ends later is no answer to the user (a page's link of megabytes comes in
// well under a second, even on a busy machine).
constexpr qint64 kLongestAnswerMs = 10000;
// The most lines and characters of a tooltip shown.
constexpr int kLongestTipLines = 24;
constexpr qsizetype kLongestTipShown = 1000;
// What is read of the channel once the program has ended: what it said before its end.
constexpr qint64 kReadAfterEnd = 64 << 10;
// The time an ended program is given to end what it started, before it is killed itself.
constexpr int kReapingMs = 10000;
// As the application closes: the time it waits for such a program, and again once it killed it.
constexpr int kReapingAtExitMs = 2000;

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
        // A tip shown already is not laid out again; one of many lines is cut to a few.
        if (tip == shownTip)
            return;
        shownTip = tip;
        QString cut = tip.left(kLongestTipShown);
        for (qsizetype at = 0, lines = 0; (at = cut.indexOf(QLatin1Char('\n'), at)) >= 0; ++at)
            if (++lines == kLongestTipLines) {
                cut.truncate(at);
                break;
            }
        setToolTip(tip.isEmpty() ? QString()
                                 : QStringLiteral("<p style=\"white-space:pre-wrap\">%1</p>")
                                       .arg(cut.toHtmlEscaped()));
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
    QString shownTip;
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
        failed = false;  // a page asked for tries the engine again
        if (!Start())
            return QUrl();
        largestPage = std::max(largestPage, qint64(utf8.size()));
        lastPage = utf8.size();
        nextPort = nextPort % (kNoPagePort - 1) + 1;
        channel->Send(BrowserMessage::Put, nextPort, utf8);
        const QUrl address = HtmlPageAddress(host, nextPort, pathAndQuery);
        longestAddress = std::max(longestAddress, qint64(address.toEncoded().size()));
        return address;
    }
    void Drop(const QUrl& address) override
    {
        if (channel && address.port() > 0 && address.host() == QStringLiteral("page%1").arg(host))
            channel->Send(BrowserMessage::Drop, address.port());
    }
    void Load(const QUrl& address) override
    {
        if (!failed && Start())
            channel->Send(BrowserMessage::Load, address);
    }
    void PlainText(std::function<void(const QString&)> done) override
    {
        if (!channel)
            return;  // no page: nothing is read
        // The text of the page last served, as long as a page of its size can have.
        const qint64 longest = LongestPageText(lastPage);
        texts.emplace(++nextRequest, TextAsked{longest, std::move(done)});
        channel->Send(BrowserMessage::PlainText, nextRequest, longest);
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
    // The view's size was sent to the program: pictures of it are taken.
    void Resized(QSize size) { sizeSinceAsked = sizeSinceAsked.expandedTo(size); }
    // The user's input in the page, which may allow the page's answer with a link or a copy.
    CUserActivations& Activations() { return activations; }

private:
    bool Start();
    // Ends the program with its renderers (its process group), at once.
    void Stop();
    // The program ended, or its channel did: told as the renderer's end.
    void Ended();
    void Failed(const QString& reason);
    // The longest message of the kind the view takes now (negative: none); a page's text only
    // as the answer to a request given, of the length that request allows.
    qint64 Longest(BrowserMessage type) const;
    // A message over its bound, before the channel ends: logged with its kind and why.
    void Refused(BrowserMessage type, qint64 length, qint64 most) const;
    // The program took nothing of what waits for it for too long: it is ended as not answering.
    void Stalled(qint64 waiting, qint64 unreadMs);
    // The largest picture the view takes now, in pixels.
    QSize LargestFrame() const;
    void Received(BrowserMessage type, QByteArray& payload);
    // Handles the messages held back in a reading turn; false when the program was ended
    // meanwhile.
    bool Flush();
    void Handle(BrowserMessage type, QByteArray& payload);
    // Whether the message can still be of use, told from its kind and length before it is read.
    bool OfUse(BrowserMessage type, const QByteArray& payload) const;
    // A message whose fields were not what its kind has: the channel ends.
    void Malformed(BrowserMessage type);
    // Decides, once, whether the message whose header was just read is the answer to an
    // activation of the user's (a link or a copy): the activation is taken for it.
    void HeaderArrived(BrowserMessage type);
    // Whether a link or copy the user's activation allowed came whole in time: else it is
    // dropped with a log line.
    bool CameInTime(BrowserMessage type) const;
    void ShowFrame(QByteArray& payload);
    // The picture was taken: the next is asked for.
    void FrameTaken();

    BrowserFrame* frame;
    const Owner* owner;
    const QString folder;
    QProcessEnvironment environment;
    QProcess* process = nullptr;
    CBrowserChannel* channel = nullptr;
    int host = 0;  // one per program started: its pages' addresses name it
    int nextPort = 0;
    int nextRequest = 0;
    // The page's texts asked for and not yet answered, by the request's number: the longest
    // text in bytes the request allows, and who takes it.
    struct TextAsked {
        qint64 longest;
        std::function<void(const QString&)> done;
    };
    std::map<int, TextAsked> texts;
    qint64 rendererPid = 0;
    qint64 enginePid = 0;
    bool failed = false;  // the engine did not start for the page: not tried again for it
    double scale = 1;     // the program's pixels per unit
    bool frameAsked = false;
    QSize sizeSinceAsked;    // the largest size sent since the last picture was asked for
    QSize sizeBeforeAsked;   // and before that
    qint64 largestPage = 0;  // of the pages served by the program
    qint64 lastPage = 0;     // the size of the page served last
    CUserActivations activations;
    bool answerAllowed = false;  // the message being read is a link or copy an activation allowed
    qint64 longestAddress = 0;   // of the pages served, encoded
    // Messages of which the last alone counts, held until the end of the reading turn.
    std::vector<std::pair<BrowserMessage, QByteArray>> held;
    QString tip;  // the tooltip to show at the next turn
    bool tipPending = false;
};

// An address field as the engine writes it (a QDataStream byte array of the encoded address),
// read where it stands in the message: an address of megabytes is not copied out first.
void ReadUrl(QDataStream& in, const QByteArray& payload, QUrl& url)
{
    quint32 size = 0;
    in >> size;
    const qint64 at = in.device() ? in.device()->pos() : -1;
    if (size == 0xffffffffu)  // a null array
        size = 0;
    if (in.status() != QDataStream::Ok || at < 0 || size > payload.size() - at ||
        in.skipRawData(int(size)) != int(size)) {
        in.setStatus(QDataStream::ReadPastEnd);
        return;
    }
    // Tolerantly: an address valid in strict mode reads the same, any other would be read so
    // after a strict pass failed (for megabytes the strict pass alone costs as much or more).
    url.setUrl(QString::fromLatin1(payload.constData() + at, qsizetype(size)), QUrl::TolerantMode);
}

// The programs told to end that were still ending when last looked at. The application waits
// for them as it closes (they end in milliseconds; one that does not is killed), so that none is
// destroyed running with the application.
std::vector<QPointer<QProcess>>& Ending()
{
    static std::vector<QPointer<QProcess>> ending;
    return ending;
}

void WaitForEnding()
{
    for (const QPointer<QProcess>& process : std::exchange(Ending(), {}))
        if (process && process->state() != QProcess::NotRunning &&
            !process->waitForFinished(kReapingAtExitMs)) {
            process->kill();
            process->waitForFinished(kReapingAtExitMs);
        }
}

void KeepUntilEnded(QProcess* ended)
{
    static const bool waited = (qAddPostRoutine(WaitForEnding), true);
    (void)waited;
    auto& ending = Ending();
    ending.erase(std::remove(ending.begin(), ending.end(), nullptr), ending.end());
    ending.emplace_back(ended);
}

// Whether the program's first process (its reaper, a child of this one) has not ended: only then
// are its number and its group's the program's own. An ended one is looked at, not reaped.
bool ReaperRuns(QProcess* process, qint64 pid)
{
    if (pid <= 0 || process->state() == QProcess::NotRunning)
        return false;
    siginfo_t info{};
    return ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

// Marks every descriptor above the channel's to be closed when the program starts, so that it
// gets the channel and the standard streams only. Between fork and exec: async-signal-safe.
void CloseOnExecAboveChannel()
{
    if (::close_range(kBrowserChannelFd + 1, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
    // A kernel without close_range: the descriptors the process has, as /proc lists them.
    const int list = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (list < 0)
        return;
    alignas(dirent64) char entries[4096];
    for (ssize_t n; (n = ::getdents64(list, entries, sizeof entries)) > 0;)
        for (ssize_t at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
            at += entry->d_reclen;
            int fd = 0;
            const char* c = entry->d_name;
            for (; *c >= '0' && *c <= '9'; ++c)
                fd = fd * 10 + (*c - '0');
            if (*c == '\0' && c != entry->d_name && fd > kBrowserChannelFd && fd != list)
                ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    ::close(list);
}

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
    process = new QProcess;  // kept until it has ended what it started (Stop), past the view
    process->setProgram(program);
    process->setArguments(
        {QStringLiteral("--library"),
         folder + QStringLiteral("/lib%1.so").arg(QLatin1String(kWebViewLibrary))});
    QProcessEnvironment env = environment;
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Drawn at the screen's own pixels, as sharp as the view's other widgets.
    scale = frame->devicePixelRatioF();
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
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
        CloseOnExecAboveChannel();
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
    frameAsked = true;
    sizeSinceAsked = sizeBeforeAsked = frame->size();
    largestPage = 0;
    activations.ProgramStarted();
    channel = new CBrowserChannel(ends[0], frame);
    channel->longest = [this](BrowserMessage type) {
        HeaderArrived(type);
        return Longest(type);
    };
    channel->unasked = [this](BrowserMessage type) {
        // A picture and a page's text are taken only as the answer to the view's ask, one for
        // each (refused at their header otherwise), a link or copy an activation allowed one for
        // each time the user asked.
        return type != BrowserMessage::Frame && type != BrowserMessage::Text && !answerAllowed;
    };
    channel->received = [this](BrowserMessage type, QByteArray& payload) {
        Received(type, payload);
    };
    channel->refused = [this](BrowserMessage type, qint64 length, qint64 most) {
        Refused(type, length, most);
    };
    channel->closed = [this] { Ended(); };
    channel->flooded = [](qint64 count, qint64 bytes) {
        WriteAppLog(&TheAppLog(), 0,
                    u"HTML view: the browser program sent more than a page causes: %d messages, "
                    u"%d bytes of them unasked, read by the view within 2 s: it is ended",
                    count, bytes);
    };
    channel->stalled = [this](qint64 waiting, qint64 unreadMs) { Stalled(waiting, unreadMs); };
    channel->turnEnded = [this] { Flush(); };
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
    // Its group at once (the engine, its renderers, whatever they are busy with); the program's
    // own reaper, outside the group, then ends what left it and ends itself (or is ended here
    // when it had not yet started). Only while the reaper is not reaped: its number, and its
    // group's, may be another process's once it is.
    if (ReaperRuns(ended, enginePid)) {
        ::kill(-pid_t(enginePid), SIGKILL);
        ::kill(pid_t(enginePid), SIGTERM);
    }
    if (ended->state() == QProcess::NotRunning) {
        ended->deleteLater();
    } else {
        // Owned by the application until it ends, so a program that closes first still ends it.
        ended->setParent(QCoreApplication::instance());
        QObject::connect(ended, &QProcess::finished, ended, &QObject::deleteLater);
        QTimer::singleShot(kReapingMs, ended, [ended] { ended->kill(); });
        KeepUntilEnded(ended);
    }
    // What it wrote and was not read yet goes with the channel.
    CBrowserChannel* old = std::exchange(channel, nullptr);
    old->longest = nullptr;
    old->received = nullptr;
    old->refused = nullptr;
    old->closed = nullptr;
    old->deleteLater();
    texts.clear();
    held.clear();
    longestAddress = 0;
    rendererPid = 0;
    enginePid = 0;
    frame->Show(QImage());
}

void BrowserProcess::Ended()
{
    if (!process)
        return;
    // Whatever of it still runs is ended first (when its reaper has ended, nothing of it runs:
    // the reaper waited for all, or what it started died with it); what it said before its end
    // (why its library did not load) is read as far as it has come, never waited for.
    if (ReaperRuns(process, enginePid))
        ::kill(-pid_t(enginePid), SIGKILL);
    channel->ReadAvailable(kReadAfterEnd);
    if (!process)
        return;
    Stop();
    owner->rendererGone();
}

void BrowserProcess::Failed(const QString& reason)
{
    failed = true;
    Stop();
    // Outside the call that started the program, which may be the owner's own.
    QTimer::singleShot(0, frame, [this, reason] { owner->engineFailed(reason); });
}

qint64 BrowserProcess::Longest(BrowserMessage type) const
{
    switch (type) {
    case BrowserMessage::LibraryFailed:
        return kLongestLibraryFailure;
    case BrowserMessage::Loaded:
    case BrowserMessage::Link:
        return UrlFieldBytes();
    case BrowserMessage::Drawn:
        return UrlFieldBytes() + 1;
    case BrowserMessage::RendererPid:
        return 8;
    case BrowserMessage::RendererGone:
        return 0;
    case BrowserMessage::Text: {
        const std::optional<qint32> request = channel->Request();
        const auto asked = request ? texts.find(*request) : texts.end();
        return asked == texts.end() ? -1 : 8 + asked->second.longest;
    }
    case BrowserMessage::Frame: {
        if (!frameAsked)
            return -1;
        const QSize largest = LargestFrame();
        return kFrameFieldsBytes + 4 * qint64(largest.width()) * largest.height();
    }
    case BrowserMessage::Cursor:
        return 4;
    case BrowserMessage::Copied:
        return 4 + LongestPageText(largestPage);
    case BrowserMessage::Tip:
        return 4 + 2 * kLongestBrowserTip;
    default:
        return -1;  // not a message of this end
    }
}

void BrowserProcess::Refused(BrowserMessage type, qint64 length, qint64 most) const
{
    const std::optional<qint32> request = channel->Request();
    std::string why;
    if (type == BrowserMessage::Text && !request)
        why = "without the number of a request";
    else if (type == BrowserMessage::Text && most < 0)
        why = "answering request " + std::to_string(*request) +
              ", which the view did not give or had its answer to";
    else if (most < 0)
        why = "of a kind the view does not take now";
    else
        why = "longer than the " + std::to_string(most) + " bytes the view takes now";
    WriteAppLog(&TheAppLog(), 0,
                u"HTML view: the browser program sent a message of kind %s (%d) of %d bytes %s: "
                u"it is ended",
                BrowserMessageName(type), int(type), length, why);
}

void BrowserProcess::Stalled(qint64 waiting, qint64 unreadMs)
{
    WriteAppLog(&TheAppLog(), 0,
                u"HTML view: the browser program took none of the %d bytes waiting for it for %d "
                u"ms: it is ended",
                waiting, unreadMs);
    Failed(QStringLiteral("Lehe näitamine katkestati: lehtede näitaja ei vasta"));
}

QSize BrowserProcess::LargestFrame() const
{
    // A picture on its way may be of a size sent before the last was asked for.
    const QSize size = sizeSinceAsked.expandedTo(sizeBeforeAsked).expandedTo(QSize(1, 1));
    return QSize(std::min(kLargestBrowserFrame, int(std::ceil(size.width() * scale))),
                 std::min(kLargestBrowserFrame, int(std::ceil(size.height() * scale))));
}

void BrowserProcess::Malformed(BrowserMessage type)
{
    WriteAppLog(&TheAppLog(), 0,
                u"HTML view: the browser program sent a message of kind %d whose fields are not "
                u"of it: it is ended",
                int(type));
    channel->Fault();
}

void BrowserProcess::HeaderArrived(BrowserMessage type)
{
    // Judged by the activations made before the header arrived, as they stood then: an input
    // made while the body is read allows only a later message.
    answerAllowed = (type == BrowserMessage::Link &&
                     activations.Take(CUserActivations::Answer::Link, channel->Arrived())) ||
                    (type == BrowserMessage::Copied &&
                     activations.Take(CUserActivations::Answer::Copy, channel->Arrived()));
}

bool BrowserProcess::CameInTime(BrowserMessage type) const
{
    const qint64 took = CBrowserChannel::Now() - channel->Arrived();
    if (took <= kLongestAnswerMs)
        return true;
    WriteAppLog(&TheAppLog(), 0,
                u"HTML view: a %s the browser program began to send at the user's input came "
                u"whole %s ms later: it is dropped",
                type == BrowserMessage::Link ? u"link" : u"copied text",
                CStrW(std::to_string(took).c_str()));
    return false;
}

bool BrowserProcess::OfUse(BrowserMessage type, const QByteArray& payload) const
{
    switch (type) {
    case BrowserMessage::Link:
    case BrowserMessage::Copied:
        // Decided once, as its header arrived (a message held to the end of the turn is of
        // neither kind).
        return answerAllowed && CameInTime(type);
    case BrowserMessage::Loaded:
    case BrowserMessage::Drawn:
        // Only a page served counts: an address far longer than any of them is none (the
        // engine's form of an address may differ a little from the view's).
        return payload.size() <= 2 * longestAddress + 64;
    default:
        return true;
    }
}

void BrowserProcess::Received(BrowserMessage type, QByteArray& payload)
{
    switch (type) {
    case BrowserMessage::RendererPid:
    case BrowserMessage::Cursor:
    case BrowserMessage::Tip:
    case BrowserMessage::Drawn:
    case BrowserMessage::Loaded: {
        // Repeated, the last alone counts: the others are never read.
        const auto same = [type](const auto& kept) { return kept.first == type; };
        held.erase(std::remove_if(held.begin(), held.end(), same), held.end());
        held.emplace_back(type, std::move(payload));
        return;
    }
    default:
        break;
    }
    if (Flush())
        Handle(type, payload);
}

bool BrowserProcess::Flush()
{
    const int started = host;
    auto list = std::exchange(held, {});
    for (auto& [type, payload] : list) {
        if (!channel || host != started)
            return false;
        Handle(type, payload);
    }
    return channel && host == started;
}

void BrowserProcess::Handle(BrowserMessage type, QByteArray& payload)
{
    if (!OfUse(type, payload))
        return;
    if (type == BrowserMessage::Frame) {
        ShowFrame(payload);
        return;
    }
    if (type == BrowserMessage::LibraryFailed) {
        Failed(QStringLiteral("lib%1.so laadimine ei õnnestunud: %2")
                   .arg(QLatin1String(kWebViewLibrary), QString::fromUtf8(payload)));
        return;
    }
    QDataStream in(payload);
    QUrl url;
    bool beyondView = false;
    int number = 0;
    QByteArray text;
    QString tipText;
    switch (type) {
    case BrowserMessage::Loaded:
    case BrowserMessage::Link:
        ReadUrl(in, payload, url);
        break;
    case BrowserMessage::Drawn:
        ReadUrl(in, payload, url);
        in >> beyondView;
        break;
    case BrowserMessage::RendererPid:
        in >> rendererPid;
        break;
    case BrowserMessage::Text:
        in >> number >> text;
        break;
    case BrowserMessage::Cursor:
        in >> number;
        break;
    case BrowserMessage::Copied:
        in >> text;
        break;
    case BrowserMessage::Tip:
        in >> tipText;
        break;
    default:
        break;
    }
    if (in.status() != QDataStream::Ok) {
        Malformed(type);
        return;
    }
    switch (type) {
    case BrowserMessage::Loaded:
        owner->loadFinished(url);
        break;
    case BrowserMessage::Drawn:
        owner->pageDrawn(url, beyondView);
        break;
    case BrowserMessage::RendererGone:
        owner->rendererGone();
        break;
    case BrowserMessage::Text: {
        // Its request was found as its header came (Longest).
        const auto it = texts.find(number);
        if (it == texts.end())
            break;
        const auto done = std::move(it->second.done);
        texts.erase(it);
        done(QString::fromUtf8(text));
        break;
    }
    case BrowserMessage::Link:
        owner->followLink(url);
        break;
    case BrowserMessage::Cursor:
        if (number >= 0 && number <= Qt::LastCursor)
            frame->setCursor(Qt::CursorShape(number));
        break;
    case BrowserMessage::Tip:
        // The last of the tooltips that came at once is shown.
        tip = tipText.left(kLongestBrowserTip);
        if (!std::exchange(tipPending, true))
            QTimer::singleShot(0, frame, [this] {
                tipPending = false;
                frame->ShowTip(tip);
            });
        break;
    case BrowserMessage::Copied:
        QGuiApplication::clipboard()->setText(QString::fromUtf8(text));
        break;
    default:
        break;
    }
}

void BrowserProcess::ShowFrame(QByteArray& payload)
{
    QDataStream in(payload);
    int width = 0, height = 0;
    double pixelRatio = 0;
    quint32 rowBytes = 0;
    in >> width >> height >> pixelRatio >> rowBytes;
    const QSize largest = LargestFrame();
    if (in.status() != QDataStream::Ok || width <= 0 || height <= 0 || width > largest.width() ||
        height > largest.height() || qint64(rowBytes) != qint64(width) * height * 4 ||
        payload.size() != kFrameFieldsBytes + qint64(rowBytes) ||
        !(pixelRatio >= 0.25 && pixelRatio <= 8)) {
        Malformed(BrowserMessage::Frame);
        return;
    }
    frameAsked = false;
    // The picture is the message's own bytes, kept with it.
    auto* kept = new QByteArray(std::move(payload));
    uchar* rows = reinterpret_cast<uchar*>(kept->data()) + kFrameFieldsBytes;
    QImage picture;
    if (quintptr(rows) % 4 == 0) {
        picture = QImage(
            rows, width, height, width * 4, QImage::Format_ARGB32_Premultiplied,
            [](void* bytes) { delete static_cast<QByteArray*>(bytes); }, kept);
    } else {
        picture =
            QImage(rows, width, height, width * 4, QImage::Format_ARGB32_Premultiplied).copy();
        delete kept;
    }
    picture.setDevicePixelRatio(pixelRatio);
    frame->Show(std::move(picture));
    // The next is asked for at the next turn of the event loop: a picture that came with this one
    // was not waited for.
    QTimer::singleShot(0, frame, [this, started = host] {
        if (channel && started == host)
            FrameTaken();
    });
}

void BrowserProcess::FrameTaken()
{
    frameAsked = true;
    sizeBeforeAsked = sizeSinceAsked;
    sizeSinceAsked = frame->size();
    channel->SendBytes(BrowserMessage::FrameTaken, {});
}

void BrowserFrame::resizeEvent(QResizeEvent*)
{
    process->Send(BrowserMessage::Resize, width(), height());
    process->Resized(size());
}

void BrowserFrame::Mouse(QMouseEvent* event)
{
    const qint64 now = CBrowserChannel::Now();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        process->Activations().ButtonPressed(int(event->button()), now);
        break;
    case QEvent::MouseButtonRelease:
        process->Activations().ButtonReleased(int(event->button()), now);
        break;
    default:
        break;
    }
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
    // The page is told a held key's repeat as the view counts it.
    bool repeat = event->isAutoRepeat();
    if (event->type() == QEvent::KeyPress)
        repeat = process->Activations().KeyPressed(*event, CBrowserChannel::Now());
    else
        process->Activations().KeyReleased(*event);
    process->Send(BrowserMessage::Key, int(event->type()), event->key(), int(event->modifiers()),
                  event->text(), repeat, event->nativeScanCode(), event->nativeVirtualKey(),
                  event->nativeModifiers());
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
    process->Activations().InputLost(CBrowserChannel::Now());
    process->Send(BrowserMessage::Focus, false);
}

}  // namespace

std::unique_ptr<CBrowserView> MakeBrowserProcess(QWidget* parent, const CBrowserView::Owner* owner,
                                                 const QString& folder,
                                                 const QProcessEnvironment& environment)
{
    return std::make_unique<BrowserProcess>(parent, owner, folder, environment);
}
