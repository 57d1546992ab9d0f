// The channel between the HTML view and its browser program: messages of every size the view and
// the program exchange arrive whole, a length no message may have ends the channel, and so do
// more messages, or bytes of unasked ones, within any 2 s than the channel takes.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "../src/BrowserChannel.h"
#include "testing/QtWait.h"

namespace {

struct ChannelPair {
    ChannelPair()
    {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0) {
            view = std::make_unique<CBrowserChannel>(ends[0]);
            rawEnd = ::dup(ends[1]);
            program = std::make_unique<CBrowserChannel>(ends[1]);
        }
    }
    ~ChannelPair()
    {
        if (rawEnd >= 0)
            ::close(rawEnd);
    }
    std::unique_ptr<CBrowserChannel> view, program;
    int rawEnd = -1;  // the program's end, for bytes that are no message
};

TEST(BrowserChannel, MessagesOfEverySizeArriveWhole)
{
    // A page's text, a table and a page over the first limit (64 MiB) the channel had.
    for (const qsizetype size : {qsizetype(0), qsizetype(5) << 20, qsizetype(70) << 20}) {
        SCOPED_TRACE(size);
        ChannelPair pair;
        ASSERT_TRUE(pair.view);
        QByteArray got;
        int request = 0;
        bool arrived = false, closed = false;
        pair.view->received = [&](BrowserMessage type, QByteArray& payload) {
            EXPECT_EQ(type, BrowserMessage::Text);
            QDataStream in(payload);
            in >> request >> got;
            arrived = true;
        };
        pair.view->closed = [&] { closed = true; };
        const QByteArray text(size, 'k');
        ASSERT_TRUE(pair.program->Send(BrowserMessage::Text, 7, text));
        EXPECT_TRUE(SpinUntil([&] { return arrived || closed; }, 60000));
        EXPECT_FALSE(closed);
        EXPECT_EQ(request, 7);
        EXPECT_TRUE(got == text) << got.size();
    }
}

TEST(BrowserChannel, ALengthNoMessageMayHaveEndsTheChannel)
{
    for (const quint32 length : {0u, kLongestBrowserMessage + 1, 0xffffffffu}) {
        SCOPED_TRACE(length);
        ChannelPair pair;
        ASSERT_TRUE(pair.view);
        bool arrived = false, closed = false;
        pair.view->received = [&](BrowserMessage, QByteArray&) { arrived = true; };
        pair.view->closed = [&] { closed = true; };
        unsigned char header[5];
        qToLittleEndian<quint32>(length, header);
        header[4] = uchar(BrowserMessage::Frame);
        ASSERT_EQ(::write(pair.rawEnd, header, sizeof header), ssize_t(sizeof header));
        EXPECT_TRUE(SpinUntil([&] { return closed; }, 5000));
        EXPECT_FALSE(arrived);
    }
}

// Each kind of message has its bound, read from its header: a message over it (or of a kind not
// taken at all, or longer than any message may be whatever its kind's bound) ends the channel
// before a byte of its body is read; one within it arrives.
TEST(BrowserChannel, EachKindIsBoundedBeforeItsBodyIsRead)
{
    const struct {
        BrowserMessage type;
        quint32 length;  // of the payload announced
        bool taken;
    } cases[] = {
        {BrowserMessage::Tip, 100, true},
        {BrowserMessage::Tip, 101, false},
        {BrowserMessage::Cursor, 4, true},
        {BrowserMessage::Cursor, 5, false},
        {BrowserMessage::Frame, 1, false},
        {BrowserMessage(99), 0, false},
        {BrowserMessage::Text, 100u << 20, false},
        {BrowserMessage::Link, kLongestBrowserMessage, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.type));
        SCOPED_TRACE(c.length);
        ChannelPair pair;
        ASSERT_TRUE(pair.view);
        pair.view->longest = [](BrowserMessage type) -> qint64 {
            return type == BrowserMessage::Tip      ? 100
                   : type == BrowserMessage::Cursor ? 4
                   : type == BrowserMessage::Link   ? qint64(1) << 30
                                                    : -1;
        };
        bool arrived = false, closed = false;
        qint64 refused = -1;
        pair.view->received = [&](BrowserMessage, QByteArray& payload) {
            arrived = payload.size() == qsizetype(c.length);
        };
        pair.view->refused = [&](BrowserMessage, qint64 length, qint64) { refused = length; };
        pair.view->closed = [&] { closed = true; };
        // The header of an answer holds the number of its request (here 1) too.
        unsigned char header[9] = {0, 0, 0, 0, 0, 0, 0, 0, 1};
        qToLittleEndian<quint32>(c.length + 1, header);
        header[4] = uchar(c.type);
        const size_t headerSize = AnswersARequest(c.type) ? 9 : 5;
        ASSERT_EQ(::write(pair.rawEnd, header, headerSize), ssize_t(headerSize));
        if (c.taken) {
            const std::vector<char> body(c.length, 'k');
            ASSERT_EQ(::write(pair.rawEnd, body.data(), body.size()), ssize_t(body.size()));
            EXPECT_TRUE(SpinUntil([&] { return arrived || closed; }));
            EXPECT_TRUE(arrived);
            EXPECT_FALSE(closed);
        } else {
            // Only the header was written: the channel ends without waiting for the body.
            EXPECT_TRUE(SpinUntil([&] { return closed; }));
            EXPECT_FALSE(arrived);
            EXPECT_EQ(refused, qint64(c.length));
        }
    }
}

// The messages given, each of the kind and with a payload of the length given, as they are
// written.
QByteArray Messages(BrowserMessage type, qsizetype length, int count)
{
    QByteArray one(5 + length, 'k');
    qToLittleEndian<quint32>(quint32(length + 1), one.data());
    one[4] = char(type);
    QByteArray all;
    all.reserve(one.size() * count);
    for (int i = 0; i < count; ++i)
        all.append(one);
    return all;
}

// Writes the bytes the number of times given on a thread of its own (the channel is read
// meanwhile), until written or the other end is gone. The descriptor may not block.
std::thread WriteOn(int fd, QByteArray bytes, int times = 1)
{
    return std::thread([fd, bytes = std::move(bytes), times] {
        for (int i = 0; i < times; ++i)
            for (qsizetype at = 0; at < bytes.size();) {
                const ssize_t n =
                    ::send(fd, bytes.constData() + at, size_t(bytes.size() - at), MSG_NOSIGNAL);
                if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                    pollfd writable{fd, POLLOUT, 0};
                    ::poll(&writable, 1, 1000);
                    continue;
                }
                if (n <= 0)
                    return;
                at += n;
            }
    });
}

// Runs the event loop, waiting for events rather than sleeping between turns, until done()
// holds or the time is up.
bool ReadUntil(const std::function<bool()>& done, int timeoutMs = 60000)
{
    QElapsedTimer clock;
    clock.start();
    QTimer tick;  // wakes the wait now and then
    tick.start(50);
    while (!done() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

// The messages are bounded within any 2 s, wherever the 2 s begin: 15 000 at 1.5 s after the
// first message and 15 000 more at 2.5 s, each burst within the bound alone, end the channel.
// The channel's clock is the test's.
TEST(BrowserChannel, TheBoundOnMessagesSlides)
{
    ChannelPair pair;
    ASSERT_TRUE(pair.view);
    qint64 now = 0;
    pair.view->clock = [&now] { return now; };
    int arrived = 0;
    bool closed = false, flooded = false;
    pair.view->received = [&](BrowserMessage, QByteArray&) { ++arrived; };
    pair.view->closed = [&] { closed = true; };
    pair.view->flooded = [&](qint64, qint64) { flooded = true; };
    const QByteArray burst = Messages(BrowserMessage::Cursor, 4, 15000);
    ASSERT_EQ(::write(pair.rawEnd, burst.constData(), 9), 9);
    ASSERT_TRUE(ReadUntil([&] { return arrived == 1; }));
    now = 1500;
    std::thread writer = WriteOn(pair.rawEnd, burst);
    EXPECT_TRUE(ReadUntil([&] { return arrived == 15001 || closed; }));
    writer.join();
    EXPECT_FALSE(flooded);
    now = 2500;
    writer = WriteOn(pair.rawEnd, burst);
    EXPECT_TRUE(ReadUntil([&] { return closed; }));
    writer.join();
    EXPECT_TRUE(flooded);
    EXPECT_EQ(arrived, 15001 + 20000 - 15000);  // the first is out of the while
}

// The bytes of the messages that come unasked are bounded within 2 s as their number is (five of
// 64 MiB at once end the channel at the fifth's header); those that come asked for, one at a
// time, are not.
TEST(BrowserChannel, TheBytesOfUnaskedMessagesAreBounded)
{
    constexpr int kSent = 5;
    constexpr qint64 kLength = 64 << 20;
    for (const BrowserMessage type : {BrowserMessage::Link, BrowserMessage::Frame}) {
        const bool unasked = type == BrowserMessage::Link;
        SCOPED_TRACE(unasked ? "unasked" : "asked");
        ChannelPair pair;
        ASSERT_TRUE(pair.view);
        pair.view->clock = [] { return qint64(0); };  // all at once
        pair.view->unasked = [](BrowserMessage kind) { return kind != BrowserMessage::Frame; };
        int arrived = 0;
        bool closed = false;
        qint64 floodedBytes = -1;
        pair.view->received = [&](BrowserMessage, QByteArray&) { ++arrived; };
        pair.view->closed = [&] { closed = true; };
        pair.view->flooded = [&](qint64, qint64 bytes) { floodedBytes = bytes; };
        std::thread writer = WriteOn(pair.rawEnd, Messages(type, kLength, 1), kSent);
        EXPECT_TRUE(ReadUntil([&] { return arrived == kSent || closed; }, 300000));
        ::shutdown(pair.rawEnd, SHUT_RDWR);  // a writer the view no longer reads ends
        writer.join();
        EXPECT_EQ(closed, unasked);
        EXPECT_EQ(arrived, unasked ? kSent - 1 : kSent);
        EXPECT_EQ(floodedBytes, unasked ? kSent * kLength : -1);
    }
}

// An answer is judged by the request it names, read with its header: a Text whose number was
// never given, or that is longer than its request allows, ends the channel before a byte of its
// body is read, told as refused (never counted as a flood); one for a request given, within its
// length, arrives. A Text too short to name a request is refused too.
TEST(BrowserChannel, AnAnswerIsJudgedByItsRequestAtItsHeader)
{
    const struct {
        qint32 request;
        quint32 length;  // of the payload announced
        bool taken;
    } cases[] = {
        {7, 4 + 4 + 92, true},   {7, 4 + 4 + 93, false}, {1007, 4 + 4 + 10, false},
        {-7, 4 + 4 + 10, false}, {7, 4, true},           {7, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        SCOPED_TRACE(c.length);
        ChannelPair pair;
        ASSERT_TRUE(pair.view);
        std::optional<qint32> named;
        // Request 7 is the one given, with 100 bytes of payload: its number and a text of 92.
        pair.view->longest = [&](BrowserMessage type) -> qint64 {
            named = pair.view->Request();
            return type == BrowserMessage::Text && named == 7 ? 100 : -1;
        };
        pair.view->unasked = [](BrowserMessage) { return true; };
        bool arrived = false, closed = false, flooded = false;
        qint64 refused = -1;
        pair.view->received = [&](BrowserMessage, QByteArray& payload) {
            arrived = payload.size() == qsizetype(c.length) &&
                      qFromBigEndian<qint32>(payload.constData()) == c.request;
        };
        pair.view->refused = [&](BrowserMessage, qint64 length, qint64) { refused = length; };
        pair.view->flooded = [&](qint64, qint64) { flooded = true; };
        pair.view->closed = [&] { closed = true; };
        QByteArray message(9, '\0');
        qToLittleEndian<quint32>(c.length + 1, message.data());
        message[4] = char(BrowserMessage::Text);
        qToBigEndian<qint32>(c.request, message.data() + 5);
        message.truncate(5 + std::min<qsizetype>(4, c.length));
        ASSERT_EQ(::write(pair.rawEnd, message.constData(), size_t(message.size())),
                  ssize_t(message.size()));
        if (c.taken) {
            const std::vector<char> rest(c.length - 4, 'k');
            ASSERT_EQ(::write(pair.rawEnd, rest.data(), rest.size()), ssize_t(rest.size()));
            EXPECT_TRUE(SpinUntil([&] { return arrived || closed; }));
            EXPECT_TRUE(arrived);
            EXPECT_FALSE(closed);
            EXPECT_EQ(named, c.request);
        } else {
            // Only the header and the number (when the payload has room for it) were written.
            EXPECT_TRUE(SpinUntil([&] { return closed; }));
            EXPECT_FALSE(arrived);
            EXPECT_EQ(refused, qint64(c.length));
            EXPECT_EQ(named, c.length >= 4 ? std::optional<qint32>(c.request) : std::nullopt);
        }
        EXPECT_FALSE(flooded);
    }
}

// A header announcing more than its kind takes is refused as that kind, whatever bytes of unasked
// messages it would have brought: never counted as a flood.
TEST(BrowserChannel, AnOverlongHeaderIsRefusedAsItsKind)
{
    ChannelPair pair;
    ASSERT_TRUE(pair.view);
    pair.view->longest = [](BrowserMessage) -> qint64 { return 4096; };
    pair.view->unasked = [](BrowserMessage) { return true; };
    bool closed = false, flooded = false;
    qint64 refused = -1;
    pair.view->refused = [&](BrowserMessage type, qint64 length, qint64 most) {
        EXPECT_EQ(type, BrowserMessage::Link);
        EXPECT_EQ(most, 4096);
        refused = length;
    };
    pair.view->flooded = [&](qint64, qint64) { flooded = true; };
    pair.view->closed = [&] { closed = true; };
    unsigned char header[5];
    qToLittleEndian<quint32>(1882140542u + 1, header);
    header[4] = uchar(BrowserMessage::Link);
    ASSERT_EQ(::write(pair.rawEnd, header, sizeof header), ssize_t(sizeof header));
    EXPECT_TRUE(SpinUntil([&] { return closed; }));
    EXPECT_EQ(refused, 1882140542);
    EXPECT_FALSE(flooded);
}

// What waits for the other end is bounded in bytes and time: more than kMostWaitingBytes of which
// it took nothing for kLongestUnreadMs ends the channel, told; an end that takes some now and
// then, or that leaves less than the bound waiting, is not ended; nor is one not yet heard from
// (a program still starting). The channel's clock is the test's.
TEST(BrowserChannel, WhatWaitsForTheOtherEndIsBounded)
{
    const struct {
        const char* what;
        qint64 sent;     // bytes of pages sent while the other end reads nothing
        bool heard;      // the other end spoke first
        bool takesSome;  // it takes a little before the time is up
        bool stalled;
    } cases[] = {
        {"a page over the bound, unread", 3 * kMostWaitingBytes, true, false, true},
        {"a page over the bound, read a little", 3 * kMostWaitingBytes, true, true, false},
        {"under the bound", kMostWaitingBytes / 2, true, false, false},
        {"the other end still starting", 3 * kMostWaitingBytes, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ChannelPair pair;
        ASSERT_TRUE(pair.view);
        pair.program.reset();  // its end is read by the test alone
        qint64 now = 0;
        pair.view->clock = [&now] { return now; };
        qint64 waiting = -1;
        bool closed = false;
        pair.view->stalled = [&](qint64 bytes, qint64) { waiting = bytes; };
        pair.view->closed = [&] { closed = true; };
        if (c.heard) {
            unsigned char cursor[9] = {5, 0, 0, 0, uchar(BrowserMessage::Cursor), 0, 0, 0, 2};
            ASSERT_EQ(::write(pair.rawEnd, cursor, sizeof cursor), ssize_t(sizeof cursor));
            bool arrived = false;
            pair.view->received = [&](BrowserMessage, QByteArray&) { arrived = true; };
            ASSERT_TRUE(ReadUntil([&] { return arrived; }));
        }
        ASSERT_TRUE(pair.view->Send(BrowserMessage::Put, 1, QByteArray(c.sent, 'p')));
        now = kLongestUnreadMs - 1;
        pair.view->SendBytes(BrowserMessage::Leave, {});
        if (c.takesSome) {
            // What the socket holds is taken; the view writes more into it as it takes it.
            char taken[65536];
            qint64 took = 0;
            for (ssize_t n; (n = ::recv(pair.rawEnd, taken, sizeof taken, MSG_DONTWAIT)) > 0;)
                took += n;
            ASSERT_GT(took, 0);
            ReadUntil([] { return false; }, 100);
        }
        now = kLongestUnreadMs + 100;
        pair.view->SendBytes(BrowserMessage::Leave, {});
        EXPECT_EQ(closed, c.stalled);
        EXPECT_EQ(waiting >= 0, c.stalled);
        if (c.stalled) {
            EXPECT_GT(waiting, kMostWaitingBytes);
        }
    }
}

}  // namespace
