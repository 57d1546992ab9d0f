// The dispatcher of posted messages over the Qt event loop, and the key pump that lets only an
// Esc through while a long drawing runs.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <thread>

#include "QtTestUtil.h"
#include "platform/qt/MessageLayer.h"
#include "platform/qt/Window.h"

namespace {

// Reduces recorded messages to their message codes, so that the order of kinds can be searched.
std::vector<UINT> Kinds(const std::vector<Msg>& m)
{
    std::vector<UINT> k;
    for (const Msg& x : m)
        k.push_back(x.msg);
    return k;
}

// Posted messages go through the Qt event loop: none runs while PostMessage is called, and they
// reach the window procedure in the order they were posted.
TEST(MessageLayer, PostedMessagesRunInOrderOnTheEventLoop)
{
    Recorder rec;
    HWND hwnd = CreatePlatformWindow(RecordProc, &rec);
    EXPECT_TRUE(PostMessage(hwnd, WM_USER + 1, 1, 10));
    EXPECT_TRUE(PostMessage(hwnd, WM_USER + 2, 2, 20));
    // No event loop has turned since the posts, so nothing can have been delivered yet.
    EXPECT_EQ(rec.Count(), 0u) << "a posted message waits for the event loop";
    // PendingPostedMessages counts a separate process queue; it stays at 0 because the posts went
    // to the Qt loop.
    EXPECT_EQ(PendingPostedMessages(), 0) << "the Qt loop, not the process queue, holds them";
    ASSERT_TRUE(SpinUntil([&] { return rec.Count() == 2; }));
    auto m = rec.Take();
    EXPECT_EQ(m[0].msg, WM_USER + 1u);
    EXPECT_EQ(m[0].lParam, 10);
    EXPECT_EQ(m[1].msg, WM_USER + 2u);
    DestroyPlatformWindow(hwnd);
}

// A worker's PostMessage and SendMessage both run on the GUI thread, in the order they were
// issued, and the send returns the procedure's reply.
TEST(MessageLayer, WorkerPostsAndSendsRunOnTheGuiThread)
{
    Recorder rec;
    rec.reply = [](UINT msg, WPARAM w, LPARAM) -> LRESULT {
        // The reply is twice wParam for WM_USER, so sending 21 must give 42.
        return msg == WM_USER ? LRESULT(w * 2) : 0;
    };
    HWND hwnd = CreatePlatformWindow(RecordProc, &rec);
    std::atomic<LRESULT> reply{-1};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        PostMessage(hwnd, WM_USER + 5, 0, 0);
        reply = SendMessage(hwnd, WM_USER, 21, 0);  // waits for the GUI thread
        done = true;
    });
    // The send waits for the GUI thread, so this thread keeps spinning until the worker has its
    // reply and finishes.
    ASSERT_TRUE(SpinUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(reply.load(), 42);
    auto m = rec.Take();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].msg, WM_USER + 5u) << "the post came first and runs first";
    for (const Msg& x : m)
        EXPECT_TRUE(x.onGuiThread);
    DestroyPlatformWindow(hwnd);
}

// A message posted before its window is destroyed is dropped instead of reaching the procedure,
// and posting to the destroyed handle fails.
TEST(MessageLayer, MessageToAForgottenWindowIsDropped)
{
    Recorder rec;
    HWND hwnd = CreatePlatformWindow(RecordProc, &rec);
    EXPECT_TRUE(PostMessage(hwnd, WM_USER, 0, 0));
    DestroyPlatformWindow(hwnd);
    Settle();
    EXPECT_EQ(rec.Count(), 0u);
    EXPECT_FALSE(PostMessage(hwnd, WM_USER, 0, 0));
}

// Fixture with a shown MessageWidget; the messages from showing it are taken, so each test sees
// only what it posts itself.
class KeyPump : public ::testing::Test {
protected:
    void SetUp() override
    {
        widget = new MessageWidget;
        hwnd = widget->Attach(RecordProc, &rec);
        widget->resize(50, 40);
        widget->show();
        Settle();
        rec.Take();
        // The pump looks at most every few milliseconds: start with a fresh interval.
        QThread::msleep(30);
    }
    void TearDown() override { delete widget; }

    // Posts rather than sends, so the key waits in Qt's queue, where PumpKeyMessages can pick it
    // up or hold it back.
    void PostKey(QEvent::Type type, int key)
    {
        QCoreApplication::postEvent(widget, new QKeyEvent(type, key, Qt::NoModifier));
    }
    // The screen position is mapped from the widget point, so the local and global positions of
    // the press agree.
    void PostPress(int x, int y)
    {
        QCoreApplication::postEvent(widget, new QMouseEvent(QEvent::MouseButtonPress, QPointF(x, y),
                                                            widget->mapToGlobal(QPointF(x, y)),
                                                            Qt::LeftButton, Qt::LeftButton,
                                                            Qt::NoModifier));
    }

    Recorder rec;
    MessageWidget* widget = nullptr;
    HWND hwnd = nullptr;
};

// While a drawing pumps, only the Esc press and release get through; the mouse press, the A key
// and the posted message wait until the event loop runs again, with the mouse press still ahead of
// the key.
TEST_F(KeyPump, OnlyEscReachesTheWindowDuringTheDrawing)
{
    PostPress(5, 6);
    PostKey(QEvent::KeyPress, Qt::Key_A);
    PostMessage(hwnd, WM_USER + 7, 0, 0);
    PostKey(QEvent::KeyPress, Qt::Key_Escape);
    PostKey(QEvent::KeyRelease, Qt::Key_Escape);

    PumpKeyMessages();  // as a drawing does between its layers
    auto during = rec.Take();
    std::vector<UINT> keys;
    // Any WM_CHAR from the Esc text is set aside; only the key-down and key-up are checked for
    // order.
    for (const Msg& m : during)
        if (m.msg != WM_CHAR)
            keys.push_back(m.msg);
    EXPECT_EQ(keys, (std::vector<UINT>{WM_KEYDOWN, WM_KEYUP}));
    for (const Msg& m : during) {
        if (m.msg != WM_CHAR) {
            EXPECT_EQ(m.wParam, VK_ESCAPE);
        }
    }

    // Back in the event loop, everything kept back arrives, the mouse before the key.
    ASSERT_TRUE(SpinUntil(
        [&] { return rec.Of(WM_USER + 7).size() == 1 && rec.Of(WM_KEYDOWN).size() == 1; }));
    auto after = Kinds(rec.Take());
    // Gives the index of the first message of kind k, or after.size() if there is none; the ASSERT
    // below rules that out for the mouse press before the order is compared.
    auto pos = [&](UINT k) { return std::find(after.begin(), after.end(), k) - after.begin(); };
    ASSERT_NE(pos(WM_LBUTTONDOWN), (long)after.size());
    EXPECT_LT(pos(WM_LBUTTONDOWN), pos(WM_KEYDOWN));
}

// A key held back by one pump stays held through the later pumps of the same drawing, and is
// delivered exactly once when the loop is back.
TEST_F(KeyPump, HeldEventsWaitThroughEveryPumpOfTheDrawing)
{
    PostKey(QEvent::KeyPress, Qt::Key_B);
    PumpKeyMessages();
    // The drawing goes on and pumps again before the loop is back.
    QThread::msleep(30);
    PumpKeyMessages();
    QThread::msleep(30);
    PumpKeyMessages();
    // After three pumps there is still no key-down: B is held back.
    EXPECT_TRUE(rec.Of(WM_KEYDOWN).empty());
    ASSERT_TRUE(SpinUntil([&] { return rec.Of(WM_KEYDOWN).size() == 1; }));
    Settle();
    EXPECT_EQ(rec.Of(WM_KEYDOWN).size(), 1u) << "delivered once";
    // The virtual key of a letter is its uppercase character.
    EXPECT_EQ(rec.Of(WM_KEYDOWN)[0].wParam, static_cast<WPARAM>('B'));
}

// A timer that falls due during a drawing does not fire inside PumpKeyMessages, and fires once
// afterwards.
TEST_F(KeyPump, ATimerDueDuringTheDrawingRunsOnceAfterIt)
{
    int fired = 0;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++fired; });
    timer.start(1);
    // Sleeping 15 ms makes the 1 ms timer due before the pump runs.
    QThread::msleep(15);
    PumpKeyMessages();
    EXPECT_EQ(fired, 0) << "no timer runs inside the drawing";
    ASSERT_TRUE(SpinUntil([&] { return fired > 0; }));
    Settle();
    EXPECT_EQ(fired, 1);
}

// PumpKeyMessages on a worker thread delivers nothing, not even Esc; the GUI loop delivers it
// later, once.
TEST_F(KeyPump, AWorkerThreadPumpsNothing)
{
    PostKey(QEvent::KeyPress, Qt::Key_Escape);
    std::thread worker([] { PumpKeyMessages(); });
    worker.join();
    EXPECT_TRUE(rec.Of(WM_KEYDOWN).empty());
    Settle();
    EXPECT_EQ(rec.Of(WM_KEYDOWN).size(), 1u);
}

}  // namespace
