/*
 * Emulates window handles and message passing. Each window is a heap record whose address serves
 * as its handle, kept in one process-wide registry together with its procedure, user data and
 * creating thread. SendMessage calls the procedure directly on the creating thread, or when no
 * dispatcher is set; otherwise it hands a task to the dispatcher and blocks on the reply.
 * PostMessage always enqueues; with no dispatcher installed, tasks wait in the registry queue
 * until ProcessPostedMessages runs them. Delivery looks the window up again, so a message for a
 * destroyed window is dropped with result 0.
 */
#include "platform/messages.h"

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <unordered_map>

// thread records the creating thread, which IsWindowThread and SendMessage compare with the
// caller's.
struct PlatformWindow {
    WNDPROC proc;
    void* userData;
    std::thread::id thread;
};

namespace {

struct Registry {
    std::mutex mutex;
    std::unordered_map<HWND, PlatformWindow*> windows;
    MessageDispatcher* dispatcher = nullptr;
    std::deque<std::function<void()>> queue;
    std::function<void()> keyPump;
};

Registry& registry()
{
    static Registry* r = new Registry;  // lives for the whole process
    return *r;
}

// Copies the procedure and thread out under the lock, so callers run the procedure without holding
// the mutex; false for an unknown handle.
bool lookup(HWND hwnd, WNDPROC& proc, std::thread::id& thread)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.windows.find(hwnd);
    if (it == r.windows.end())
        return false;
    proc = it->second->proc;
    thread = it->second->thread;
    return true;
}

// The dispatcher is read under the lock, but Post is called outside it.
void enqueue(HWND hwnd, std::function<void()> task)
{
    Registry& r = registry();
    MessageDispatcher* dispatcher;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        dispatcher = r.dispatcher;
        if (!dispatcher) {
            r.queue.push_back(std::move(task));
            return;
        }
    }
    dispatcher->Post(hwnd, std::move(task));
}

// Runs a message now when the window still exists.
LRESULT deliver(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    WNDPROC proc;
    std::thread::id thread;
    // A window destroyed after the message was queued, or one made with a null procedure, yields 0
    // without a call.
    if (!lookup(hwnd, proc, thread) || !proc)
        return 0;
    return proc(hwnd, msg, wParam, lParam);
}

}  // namespace

HWND CreatePlatformWindow(WNDPROC proc, void* userData)
{
    auto* w = new PlatformWindow{proc, userData, std::this_thread::get_id()};
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // The record's address is both key and handle, so a handle stays unique while its record
    // lives.
    r.windows[w] = w;
    return w;
}

void DestroyPlatformWindow(HWND hwnd)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.windows.find(hwnd);
    if (it == r.windows.end())
        return;
    // Once the record is gone, lookups fail and deliver drops any queued messages for it.
    delete it->second;
    r.windows.erase(it);
}

BOOL IsWindow(HWND hwnd)
{
    if (!hwnd)
        return FALSE;
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.windows.count(hwnd) ? TRUE : FALSE;
}

void* GetWindowUserData(HWND hwnd)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.windows.find(hwnd);
    return it == r.windows.end() ? nullptr : it->second->userData;
}

void SetWindowUserData(HWND hwnd, void* userData)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.windows.find(hwnd);
    if (it != r.windows.end())
        it->second->userData = userData;
}

BOOL IsWindowThread(HWND hwnd)
{
    WNDPROC proc;
    std::thread::id thread;
    if (!hwnd || !lookup(hwnd, proc, thread))
        return FALSE;
    return thread == std::this_thread::get_id() ? TRUE : FALSE;
}

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    WNDPROC proc;
    std::thread::id thread;
    if (!hwnd || !lookup(hwnd, proc, thread) || !proc)
        return 0;
    bool hasDispatcher;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        hasDispatcher = r.dispatcher != nullptr;
    }
    // Same thread, or nobody runs the window's thread: call the procedure directly.
    if (thread == std::this_thread::get_id() || !hasDispatcher)
        return proc(hwnd, msg, wParam, lParam);
    // Another thread: run on the window's thread and wait for the reply.
    auto promise = std::make_shared<std::promise<LRESULT>>();
    std::future<LRESULT> reply = promise->get_future();
    // The shared promise keeps the task's copy valid; reply.get blocks until the task has run.
    enqueue(hwnd, [=] { promise->set_value(deliver(hwnd, msg, wParam, lParam)); });
    return reply.get();
}

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // FALSE only for an unknown handle; the window may still be destroyed before delivery.
    if (!IsWindow(hwnd))
        return FALSE;
    enqueue(hwnd, [=] { deliver(hwnd, msg, wParam, lParam); });
    return TRUE;
}

MessageDispatcher* SetMessageDispatcher(MessageDispatcher* dispatcher)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    MessageDispatcher* old = r.dispatcher;
    r.dispatcher = dispatcher;
    return old;
}

int ProcessPostedMessages()
{
    Registry& r = registry();
    int ran = 0;
    // Each task is taken out under the lock and run without it, so a task may post more tasks,
    // which this loop also runs before returning the count.
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard<std::mutex> lock(r.mutex);
            if (r.queue.empty())
                break;
            task = std::move(r.queue.front());
            r.queue.pop_front();
        }
        task();
        ++ran;
    }
    return ran;
}

int PendingPostedMessages()
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return static_cast<int>(r.queue.size());
}

void SetKeyPumpHook(std::function<void()> hook)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.keyPump = std::move(hook);
}

void PumpKeyMessages()
{
    std::function<void()> hook;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        // The hook is copied under the lock and called outside it, so it may replace itself.
        hook = r.keyPump;
    }
    if (hook)
        hook();
}
