// CQuesselApp: the application object: the start-up sequence, the commands of the program
// (about, help), the window title and the new-version prompt, and the exit.
#pragma once

#include <memory>

#include <QPointer>

#include "InstanceLock.h"

class CMainFrame;
class CSplashWnd;
class QWidget;

class CQuesselApp {
public:
    CQuesselApp();
    ~CQuesselApp();

    // The start-up sequence; false ends the program before the message loop.
    bool InitInstance();
    // The exit code of the program.
    int ExitInstance(int loopResult);

    CMainFrame* GetMainFrame() const { return mainFrame.get(); }

    // Sets the main window's title to "Tarnavel-Druin <version>".
    void SetMainTitle();
    // Offers a newer program version when the setting lastVersion names one.
    void ShowNewVersionPrompt(bool tellWhenCurrent);
    // Tells once, at the start, why the settings were not read (their file is no regular file).
    void TellSettingsNotRead();
    void OnAppAbout();
    void OnHelp();

private:
    CInstanceLock instance;
    std::unique_ptr<CMainFrame> mainFrame;
    QPointer<CSplashWnd> splash;
};

// The program's Fusion style with its dark palette.
void ApplyDarkStyle();
// The program's web site, which offers new versions under "download/".
extern const char* const kProgramSite;
