/*
 * Tests the window message layer. SendMessage returns the procedure's reply. Posted messages wait
 * until ProcessPostedMessages. Destroyed windows drop both sends and posts. A custom
 * MessageDispatcher routes cross-thread sends and posts to the window's thread. The key pump hook
 * and IsWindowThread behave as installed. Recorder gathers what recordProc saw and is reached
 * through the window's user data.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/messages.h"

namespace {

struct Recorder {
    std::vector<UINT> messages;
    std::thread::id lastThread;
};

LRESULT recordProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* r = static_cast<Recorder*>(GetWindowUserData(hwnd));
    r->messages.push_back(msg);
    r->lastThread = std::this_thread::get_id();
    // The reply is wParam + lParam so tests can check it: 40 + 2 gives 42.
    return static_cast<LRESULT>(wParam + lParam);
}

// A dispatcher that runs tasks on a thread of its own, standing in for a GUI loop.
class ThreadDispatcher : public MessageDispatcher {
public:
    ThreadDispatcher() : worker([this] { run(); }) { }
    ~ThreadDispatcher() override
    {
        {
            std::lock_guard<std::mutex> lock(m);
            stop = true;
        }
        cv.notify_all();
        worker.join();
    }
    void Post(HWND, std::function<void()> task) override
    {
        {
            std::lock_guard<std::mutex> lock(m);
            tasks.push_back(std::move(task));
        }
        cv.notify_all();
    }
    // Runs f on the dispatcher's thread and waits.
    void RunOn(std::function<void()> f)
    {
        // done and f live in this stack frame. Spinning until the task sets done keeps them alive
        // while the dispatcher thread uses them.
        std::atomic<bool> done{false};
        Post(nullptr, [&] {
            f();
            done = true;
        });
        while (!done)
            std::this_thread::yield();
    }
    std::thread::id id() const { return worker.get_id(); }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(m);
        for (;;) {
            cv.wait(lock, [this] { return stop || !tasks.empty(); });
            // Tasks still queued when stop is set are run before the thread exits.
            if (tasks.empty() && stop)
                return;
            auto t = std::move(tasks.front());
            tasks.pop_front();
            // The lock is released while a task runs, so the task can Post more work without
            // deadlocking.
            lock.unlock();
            t();
            lock.lock();
        }
    }
    std::mutex m;
    std::condition_variable cv;
    std::deque<std::function<void()>> tasks;
    bool stop = false;
    // Declared last because members are built in order, so the mutex, queue and flag exist before
    // the thread starts running run().
    std::thread worker;
};

}  // namespace

TEST(Messages, SendCallsProcedureAndReturnsReply)
{
    Recorder r;
    HWND w = CreatePlatformWindow(recordProc, &r);
    EXPECT_EQ(SendMessage(w, WM_USER + 5, 40, 2), 42);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0], WM_USER + 5);
    DestroyPlatformWindow(w);
}

TEST(Messages, PostWaitsInQueueUntilProcessed)
{
    Recorder r;
    HWND w = CreatePlatformWindow(recordProc, &r);
    EXPECT_TRUE(PostMessage(w, WM_USER + 1, 0, 0));
    EXPECT_TRUE(PostMessage(w, WM_USER + 2, 0, 0));
    EXPECT_TRUE(r.messages.empty());
    // Two messages are pending, and processing returns how many it delivered.
    EXPECT_EQ(PendingPostedMessages(), 2);
    EXPECT_EQ(ProcessPostedMessages(), 2);
    ASSERT_EQ(r.messages.size(), 2u);
    EXPECT_EQ(r.messages[0], WM_USER + 1);
    EXPECT_EQ(r.messages[1], WM_USER + 2);
    DestroyPlatformWindow(w);
}

TEST(Messages, DestroyedWindowDropsMessages)
{
    Recorder r;
    HWND w = CreatePlatformWindow(recordProc, &r);
    EXPECT_TRUE(PostMessage(w, WM_USER, 0, 0));
    DestroyPlatformWindow(w);
    EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(SendMessage(w, WM_USER, 1, 1), 0);
    EXPECT_FALSE(PostMessage(w, WM_USER, 0, 0));
    ProcessPostedMessages();  // the message posted before destruction is dropped, not delivered
    EXPECT_TRUE(r.messages.empty());
    EXPECT_EQ(SendMessage(nullptr, WM_USER, 1, 1), 0);
}

TEST(Messages, CrossThreadSendRunsOnWindowThreadAndWaits)
{
    ThreadDispatcher gui;
    MessageDispatcher* old = SetMessageDispatcher(&gui);
    Recorder r;
    HWND w = nullptr;
    gui.RunOn([&] { w = CreatePlatformWindow(recordProc, &r); });
    LRESULT reply = 0;
    // The send comes from a third thread, so the test expects the dispatcher to run it on gui's
    // thread while this thread waits for the reply: 7 + 8 = 15.
    std::thread worker([&] { reply = SendMessage(w, WM_USER + 9, 7, 8); });
    worker.join();
    EXPECT_EQ(reply, 15);
    EXPECT_EQ(r.lastThread, gui.id());
    // Posted messages go through the dispatcher too.
    EXPECT_TRUE(PostMessage(w, WM_USER + 10, 0, 0));
    // The dispatcher runs tasks in order, so this empty task finishes only after the posted
    // message has been delivered.
    gui.RunOn([] {});
    EXPECT_EQ(r.messages.back(), WM_USER + 10);
    gui.RunOn([&] { DestroyPlatformWindow(w); });
    SetMessageDispatcher(old);
}

TEST(Messages, KeyPumpHookRunsWhenInstalled)
{
    PumpKeyMessages();  // nothing installed: nothing happens
    int calls = 0;
    SetKeyPumpHook([&] { ++calls; });
    PumpKeyMessages();
    PumpKeyMessages();
    SetKeyPumpHook(nullptr);
    PumpKeyMessages();
    EXPECT_EQ(calls, 2);
}

TEST(Messages, IsWindowThreadTellsTheCreatingThread)
{
    Recorder r;
    HWND w = CreatePlatformWindow(recordProc, &r);
    EXPECT_TRUE(IsWindowThread(w));
    BOOL fromOther = TRUE;
    std::thread([&] { fromOther = IsWindowThread(w); }).join();
    EXPECT_FALSE(fromOther);
    DestroyPlatformWindow(w);
    // A destroyed window, like a null handle, belongs to no thread.
    EXPECT_FALSE(IsWindowThread(w));
    EXPECT_FALSE(IsWindowThread(nullptr));
}
