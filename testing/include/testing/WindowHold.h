// How long the window holds: the longest the GUI thread ran no events while a page was on its
// way. Each gap between two turns of the event loop is counted less the time the thread stood
// ready to run while other processes had the processors (the kernel's run-queue wait of the
// thread), so a loaded machine does not count as a window that waits for a page.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdint>
#include <fstream>

class WindowHold {
public:
    WindowHold() { Restart(); }
    // Begins a gap now.
    void Restart()
    {
        timer.start();
        queuedNs = RunQueueWaitNs();
    }
    // Ends the gap begun by the last Restart, Take or Turn, and begins the next.
    void Take()
    {
        const double ns = double(timer.nsecsElapsed()) - double(RunQueueWaitNs() - queuedNs);
        longestMs = std::max(longestMs, ns / 1e6);
        Restart();
    }
    // Runs the events pending (for up to 10 ms) and takes the gap that ends with them.
    void Turn()
    {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        Take();
    }
    double LongestMs() const { return longestMs; }

private:
    // The time this thread has waited for a processor since it started, in nanoseconds (0 where
    // the kernel does not tell).
    static std::uint64_t RunQueueWaitNs()
    {
        std::ifstream stat("/proc/thread-self/schedstat");
        std::uint64_t running = 0, waiting = 0;
        stat >> running >> waiting;
        return stat ? waiting : 0;
    }

    QElapsedTimer timer;
    std::uint64_t queuedNs = 0;
    double longestMs = 0;
};
