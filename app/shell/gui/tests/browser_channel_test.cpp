// The channel between the HTML view and its browser program: messages of every size the view and
// the program exchange arrive whole, and a length no message may have ends the channel.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <QtEndian>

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
// taken at all) ends the channel before a byte of its body is read; one within it arrives.
TEST(BrowserChannel, EachKindIsBoundedBeforeItsBodyIsRead)
{
    const struct {
        BrowserMessage type;
        quint32 length;  // of the payload announced
        bool taken;
    } cases[] = {
        {BrowserMessage::Tip, 100, true},          {BrowserMessage::Tip, 101, false},
        {BrowserMessage::Cursor, 4, true},         {BrowserMessage::Cursor, 5, false},
        {BrowserMessage::Frame, 1, false},         {BrowserMessage(99), 0, false},
        {BrowserMessage::Text, 100u << 20, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.type));
        SCOPED_TRACE(c.length);
        ChannelPair pair;
        ASSERT_TRUE(pair.view);
        pair.view->longest = [](BrowserMessage type) -> qint64 {
            return type == BrowserMessage::Tip ? 100 : type == BrowserMessage::Cursor ? 4 : -1;
        };
        bool arrived = false, closed = false;
        qint64 refused = -1;
        pair.view->received = [&](BrowserMessage, QByteArray& payload) {
            arrived = payload.size() == qsizetype(c.length);
        };
        pair.view->refused = [&](BrowserMessage, qint64 length) { refused = length; };
        pair.view->closed = [&] { closed = true; };
        unsigned char header[5];
        qToLittleEndian<quint32>(c.length + 1, header);
        header[4] = uchar(c.type);
        ASSERT_EQ(::write(pair.rawEnd, header, sizeof header), ssize_t(sizeof header));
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

}  // namespace
