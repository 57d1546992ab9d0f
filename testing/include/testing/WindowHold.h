// How long the window holds: the longest the GUI thread worked without turning its event loop
// while a page was on its way. Each gap between two turns of the event loop counts the time the
// thread ran on a processor in it (its own processor time), not the time it stood ready while
// other processes had the processors, so a loaded machine does not count as a window that waits
// for a page.
#pragma once

#include <QCoreApplication>

#include <algorithm>
#include <cstdint>
#include <ctime>

class WindowHold {
public:
    WindowHold() { Restart(); }
    // Begins a gap now.
    void Restart() { startNs = RunNs(); }
    // Ends the gap begun by the last Restart, Take or Turn, and begins the next.
    void Take()
    {
        const std::uint64_t now = RunNs();
        longestMs = std::max(longestMs, double(now - startNs) / 1e6);
        startNs = now;
    }
    // Runs the events pending (for up to 10 ms) and takes the gap that ends with them.
    void Turn()
    {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        Take();
    }
    double LongestMs() const { return longestMs; }

private:
    // The processor time this thread has run, in nanoseconds.
    static std::uint64_t RunNs()
    {
        timespec t{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return std::uint64_t(t.tv_sec) * 1000000000u + std::uint64_t(t.tv_nsec);
    }

    std::uint64_t startNs = 0;
    double longestMs = 0;
};
