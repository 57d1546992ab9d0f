// Helpers shared by the shell tests: temporary folders and a recording message-box handler.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/msgbox.h"

// Makes a fresh uniquely named folder under the system temporary folder on construction, and
// deletes it with all its contents on destruction.
struct TempDir {
    TempDir()
    {
        // mkdtemp rewrites the trailing XXXXXX of its argument in place, so the template must end
        // in exactly those six characters and be a writable buffer, which t.data() gives.
        std::string t = (std::filesystem::temp_directory_path() / "shell-test-XXXXXX").string();
        path = mkdtemp(t.data());
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string path;
};

inline std::string ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Records every box instead of showing it; answers the given button.
struct BoxRecorder {
    struct Box {
        std::string text, title;
        unsigned type;
        HWND owner;
    };
    explicit BoxRecorder(int answer = IDOK)
    {
        // The earlier handler is kept so the destructor can put it back; each box is recorded
        // under the mutex and answered with the constructor's button.
        previous = SetMessageBoxHandler([this, answer](HWND owner, const std::string& text,
                                                       const std::string& title, UINT type) {
            std::lock_guard<std::mutex> lock(mutex);
            boxes.push_back({text, title, type, owner});
            return answer;
        });
    }
    // The handler captures this, so it must be swapped out before the members it uses are
    // destroyed.
    ~BoxRecorder() { SetMessageBoxHandler(previous); }
    std::mutex mutex;
    std::vector<Box> boxes;
    MessageBoxHandler previous;
};
