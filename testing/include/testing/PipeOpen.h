// Runs an open that may wait on a named pipe, so that a test fails instead of hanging.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>

// Runs open on a thread of its own. When it has not returned after a generous bound, every
// pipe of the folder is opened for writing and closed again (which ends a reader's wait) until
// it returns, and the result is -1.
inline int OpenWithoutWaiting(const std::string& folder, const std::function<int()>& open)
{
    std::packaged_task<int()> task(open);
    std::future<int> done = task.get_future();
    std::thread worker(std::move(task));
    int result = -1;
    if (done.wait_for(std::chrono::seconds(30)) == std::future_status::ready) {
        result = done.get();
    } else {
        while (done.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
            for (const auto& e : std::filesystem::directory_iterator(folder)) {
                if (!e.is_fifo())
                    continue;
                const int fd = ::open(e.path().c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0)
                    ::close(fd);
            }
        }
    }
    worker.join();
    return result;
}
