// Shared pieces of the workspace's window tests: the program folder, recorded message boxes.
#pragma once

#include <string>
#include <vector>

#include "testing/BinDir.h"
#include "platform/msgbox.h"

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
