#include "BrowserChannel.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

namespace {

// The bytes read at one turn of the event loop, about: a picture of a large screen takes a few.
constexpr qint64 kReadAtOnce = 4 << 20;
// The time spent reading at one turn, about: the rest waits for the next turn.
constexpr qint64 kReadAtOnceNs = 4'000'000;

}  // namespace

const char* BrowserMessageName(BrowserMessage type)
{
    switch (type) {
    case BrowserMessage::Resize:
        return "Resize";
    case BrowserMessage::Put:
        return "Put";
    case BrowserMessage::Drop:
        return "Drop";
    case BrowserMessage::Load:
        return "Load";
    case BrowserMessage::PlainText:
        return "PlainText";
    case BrowserMessage::Mouse:
        return "Mouse";
    case BrowserMessage::Wheel:
        return "Wheel";
    case BrowserMessage::Key:
        return "Key";
    case BrowserMessage::Focus:
        return "Focus";
    case BrowserMessage::Leave:
        return "Leave";
    case BrowserMessage::FrameTaken:
        return "FrameTaken";
    case BrowserMessage::LibraryFailed:
        return "LibraryFailed";
    case BrowserMessage::Loaded:
        return "Loaded";
    case BrowserMessage::Drawn:
        return "Drawn";
    case BrowserMessage::RendererPid:
        return "RendererPid";
    case BrowserMessage::RendererGone:
        return "RendererGone";
    case BrowserMessage::Text:
        return "Text";
    case BrowserMessage::Link:
        return "Link";
    case BrowserMessage::Frame:
        return "Frame";
    case BrowserMessage::Cursor:
        return "Cursor";
    case BrowserMessage::Copied:
        return "Copied";
    case BrowserMessage::Tip:
        return "Tip";
    }
    return "unknown";
}

qint64 LongestToProgram(BrowserMessage type)
{
    switch (type) {
    case BrowserMessage::Resize:
        return 8;
    case BrowserMessage::Put:
        return kLongestBrowserMessage - 1;
    case BrowserMessage::Drop:
        return 4;
    case BrowserMessage::PlainText:
        return 4 + 8;
    case BrowserMessage::Load:
        return UrlFieldBytes();
    case BrowserMessage::Mouse:
        return 4 + 16 + 12;
    case BrowserMessage::Wheel:
        return 16 + 8 + 8 + 8;
    case BrowserMessage::Key:
        return 12 + 4 + 2 * 1024 + 1 + 12;  // a key's text is a few characters
    case BrowserMessage::Focus:
        return 1;
    case BrowserMessage::Leave:
    case BrowserMessage::FrameTaken:
        return 0;
    default:
        return -1;
    }
}

CBrowserChannel::CBrowserChannel(int fd, QObject* parent)
    : QObject(parent), fd(fd), reader(new QSocketNotifier(fd, QSocketNotifier::Read, this)),
      writer(new QSocketNotifier(fd, QSocketNotifier::Write, this)), unread(new QTimer(this))
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    writer->setEnabled(false);
    unread->setSingleShot(true);
    connect(reader, &QSocketNotifier::activated, this, [this] { ReadAvailable(kReadAtOnce); });
    connect(writer, &QSocketNotifier::activated, this, [this] { Write(); });
    connect(unread, &QTimer::timeout, this, [this] { CheckWaiting(); });
}

CBrowserChannel::~CBrowserChannel()
{
    if (open)
        ::close(fd);
    open = false;
}

bool CBrowserChannel::SendBytes(BrowserMessage type, const QByteArray& payload)
{
    if (!open)
        return true;  // the other end is gone: nothing waits for it
    if (quint64(payload.size()) + 1 > kLongestBrowserMessage)
        return false;
    if (outputAt > 0 && outputAt == output.size()) {
        output.clear();
        outputAt = 0;
    }
    char head[5];
    qToLittleEndian<quint32>(quint32(payload.size() + 1), head);
    head[4] = char(type);
    if (output.size() == outputAt)
        lastTaken = Clock();  // nothing waited: these bytes wait from now
    output.append(head, 5).append(payload);
    Write();
    CheckWaiting();
    return true;
}

void CBrowserChannel::Write()
{
    while (open && outputAt < output.size()) {
        const ssize_t n = ::send(fd, output.constData() + outputAt,
                                 size_t(output.size() - outputAt), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (n <= 0) {
            Close();  // the other end is gone
            return;
        }
        outputAt += n;
        lastTaken = Clock();
    }
    if (!open)
        return;
    if (outputAt == output.size()) {
        output.clear();
        outputAt = 0;
    } else if (outputAt > (1 << 20)) {
        output.remove(0, outputAt);
        outputAt = 0;
    }
    writer->setEnabled(!output.isEmpty());
}

qint64 CBrowserChannel::Pending() const
{
    return output.size() - outputAt;
}

void CBrowserChannel::CheckWaiting()
{
    if (!stalled || !open || !heard || Pending() <= kMostWaitingBytes) {
        unread->stop();
        return;
    }
    const qint64 unreadMs = Clock() - lastTaken;
    if (unreadMs < kLongestUnreadMs) {
        unread->start(int(kLongestUnreadMs - unreadMs));
        return;
    }
    const auto tell = stalled;  // a copy: the call may replace it
    tell(Pending(), unreadMs);
    Fault();
}

void CBrowserChannel::ReadAvailable(qint64 budget)
{
    const QPointer<CBrowserChannel> self(this);  // a message may end the channel's owner
    QElapsedTimer turn;
    turn.start();
    ReadFor(budget, turn);
    if (self && open)
        if (const auto tell = turnEnded)
            tell();
}

void CBrowserChannel::ReadFor(qint64 budget, const QElapsedTimer& turn)
{
    const QPointer<CBrowserChannel> self(this);
    while (open && budget > 0 && turn.nsecsElapsed() < kReadAtOnceNs) {
        const bool inHeader = headerRead < HeaderSize();
        char* into =
            inHeader ? reinterpret_cast<char*>(header) + headerRead : body.data() + bodyRead;
        const qint64 wanted = inHeader ? HeaderSize() - headerRead : body.size() - bodyRead;
        ssize_t n = wanted > 0 ? ::recv(fd, into, size_t(wanted), MSG_DONTWAIT) : 0;
        if (wanted > 0) {
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            if (n <= 0) {
                Close();  // the other end closed, amid a message or not
                return;
            }
            budget -= n;
        }
        if (inHeader) {
            headerRead += int(n);
            // The header is whole once its length and kind, and the request's number of a kind
            // that answers one, have come.
            if (headerRead < HeaderSize())
                continue;
            if (!TakeHeader())
                return;
            continue;
        }
        bodyRead += n;
        if (bodyRead < body.size())
            continue;
        headerRead = 0;
        QByteArray payload = std::exchange(body, QByteArray());
        if (const auto take = received)  // a copy: the call may replace the receiver
            take(BrowserMessage(header[4]), payload);
        if (!self)
            return;
        budget -= 64;  // each message counts, however short
    }
}

int CBrowserChannel::HeaderSize() const
{
    if (headerRead < 5)
        return 5;
    // A payload of at least the number's 4 bytes: the length counts the kind's byte too.
    const bool numbered =
        AnswersARequest(BrowserMessage(header[4])) && qFromLittleEndian<quint32>(header) >= 5;
    return numbered ? 9 : 5;
}

bool CBrowserChannel::TakeHeader()
{
    arrived = Clock();
    if (!std::exchange(heard, true)) {
        lastTaken = arrived;  // the other end is up: what waits for it is timed from now
        CheckWaiting();
    }
    const qint64 length = qint64(qFromLittleEndian<quint32>(header)) - 1;
    const auto type = BrowserMessage(header[4]);
    request =
        headerRead > 5 ? std::optional<qint32>(qFromBigEndian<qint32>(header + 5)) : std::nullopt;
    // Judged by its own bound first: a message refused is told as what it is, never counted.
    const qint64 most = std::min(longest ? longest(type) : qint64(kLongestBrowserMessage),
                                 qint64(kLongestBrowserMessage) - 1);
    if (length < 0 || length > most) {
        if (refused)
            refused(type, length, most);
        Fault();
        return false;
    }
    if (Flooded(type, length))
        return false;
    body = QByteArray(qsizetype(length), Qt::Uninitialized);
    bodyRead = headerRead - 5;  // the request's number is the payload's start
    std::memcpy(body.data(), header + 5, size_t(bodyRead));
    return true;
}

qint64 CBrowserChannel::Now()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool CBrowserChannel::Flooded(BrowserMessage type, qint64 length)
{
    // The window slides: each message counts until kFloodWindowMs after it arrived.
    while (!recent.empty() && arrived - recent.front().first >= kFloodWindowMs) {
        recentBytes -= recent.front().second;
        recent.pop_front();
    }
    const qint64 bytes = unasked && unasked(type) ? std::max<qint64>(length, 0) : 0;
    recent.emplace_back(arrived, bytes);
    recentBytes += bytes;
    if (qint64(recent.size()) <= kMostMessages && recentBytes <= kMostUnaskedBytes)
        return false;
    if (const auto tell = flooded)
        tell(qint64(recent.size()), recentBytes);
    Fault();
    return true;
}

void CBrowserChannel::Fault()
{
    Close();
}

void CBrowserChannel::Close()
{
    if (!open)
        return;
    open = false;
    reader->setEnabled(false);
    writer->setEnabled(false);
    unread->stop();
    ::close(fd);
    body.clear();
    recent.clear();
    output.clear();
    outputAt = 0;
    if (const auto tell = closed)  // a copy: the call may replace it
        tell();
}
