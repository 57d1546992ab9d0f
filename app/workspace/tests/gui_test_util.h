// Shared pieces of the workspace's window tests: the program folder, recorded message boxes.
#pragma once

#include <string>
#include <vector>

#include "platform/msgbox.h"

inline std::string BinDir()
{
    const char* env = std::getenv("TV_BIN_DIR");
    std::string dir = env ? env : "../bin";
    if (dir.back() != '/')
        dir += '/';
    return dir;
}

struct RecordedBox {
    std::string text, title;
    UINT type;
};

// Records every message box shown while it lives and answers with the given button.
class BoxRecorder {
public:
    explicit BoxRecorder(int answer = IDYES)
    {
        previous = SetMessageBoxHandler(
            [this, answer](HWND, const std::string& text, const std::string& title, UINT type) {
                boxes.push_back({text, title, type});
                return answer;
            });
    }
    ~BoxRecorder() { SetMessageBoxHandler(previous); }
    std::vector<RecordedBox> boxes;

private:
    MessageBoxHandler previous;
};
