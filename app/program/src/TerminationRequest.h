// A termination request (SIGTERM, SIGINT: the session ending, kill) ends the program as the main
// window's close button does, so the view and the settings are stored, at any moment:
// - in the message loop: the open boxes and dialogs are closed as their close buttons would,
//   then the program ends (endProgram);
// - while the program starts: the open box is closed, and every box the start still shows is
//   closed as it shows; once the start is done, Exec ends the program instead of running the
//   loop.
// - after the loop, while the application is torn down: nothing more; the program ends itself.
// One object, made after the application and before the start; its signal handlers stay
// installed until the process ends.
#pragma once

#include <functional>

#include <QObject>

class TerminationRequest : public QObject {
public:
    // Handles SIGTERM and SIGINT from now on; endProgram closes the main window as its close
    // button does (the loop then ends).
    explicit TerminationRequest(std::function<void()> endProgram);
    ~TerminationRequest() override;
    TerminationRequest(const TerminationRequest&) = delete;
    TerminationRequest& operator=(const TerminationRequest&) = delete;

    bool Requested() const { return requested; }
    // The message loop's result; after a request during the start, endProgram and 0 at once.
    int Exec();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnRequest();

    std::function<void()> endProgram;
    bool requested = false;
    bool looping = false;
    bool ended = false;  // endProgram ran
};
