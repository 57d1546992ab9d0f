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
        pair.view->received = [&](BrowserMessage type, QDataStream& in) {
            EXPECT_EQ(type, BrowserMessage::Text);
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
        pair.view->received = [&](BrowserMessage, QDataStream&) { arrived = true; };
        pair.view->closed = [&] { closed = true; };
        unsigned char header[5];
        qToLittleEndian<quint32>(length, header);
        header[4] = uchar(BrowserMessage::Frame);
        ASSERT_EQ(::write(pair.rawEnd, header, sizeof header), ssize_t(sizeof header));
        EXPECT_TRUE(SpinUntil([&] { return closed; }, 5000));
        EXPECT_FALSE(arrived);
    }
}

}  // namespace
