// The program Tarnavel-Druin: the global objects in their order, the application, the message
// loop and the exit.
#include <QApplication>
#include <QShortcut>
#include <clocale>
#include <cstdio>

#include "AppInfo.h"
#include "MainFrame.h"
#include "OpenFileLimit.h"
#include "QuesselApp.h"
#include "SplashWnd.h"
#include "TerminationRequest.h"
#include "platform/qt/Cursors.h"
#include "platform/qt/MessageLayer.h"
#include "shell/AppData.h"
#include "shell/AppLog.h"
#include "shell/FileRoutines.h"
#include "shell/ProgramTranslator.h"
#include "shell/Settings.h"

int main(int argc, char** argv)
{
    RaiseOpenFileLimit();
    // The global objects, in this order: application data, program information, log.
    TheAppData();
    TheAppInfo();
    TheAppLog();

    QApplication application(argc, argv);
    // Numbers are read and written without the desktop's locale.
    std::setlocale(LC_NUMERIC, "C");
    QCoreApplication::setOrganizationName(QStringLiteral("Brenvolt"));
    QCoreApplication::setApplicationName(QStringLiteral("Tarnavel-Druin"));
    QGuiApplication::setDesktopFileName(QStringLiteral("Brenvolt.Tarnavel.1"));
    // Without a folder of the program's own Qt's dialog state is not kept (never at Qt's place);
    // said on stderr, as the log has no folder yet.
    if (!KeepQtStateInOwnFolder())
        std::fputs("Qt's dialog state is not kept: no folder of the program's own could be made in "
                   "the temporary or the runtime folder\n",
                   stderr);
    InstallQtPlatform();
    InstallProgramTranslator();
    SetWaitCursorHook([](bool on) { on ? BeginWaitCursor() : EndWaitCursor(); });
    ApplyDarkStyle();

    CQuesselApp app;
    // SIGTERM and SIGINT close the main window as its close button does, so the view and the
    // settings are stored; during the start, once the start is done.
    TerminationRequest termination([&app] {
        if (CMainFrame* frame = app.GetMainFrame())
            frame->close();
        else
            QCoreApplication::exit(1);
    });
    if (!app.InitInstance())
        return app.ExitInstance(1);
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), app.GetMainFrame());
    QObject::connect(help, &QShortcut::activated, [&app] { app.OnHelp(); });
    const int result = termination.Exec();
    return app.ExitInstance(result);
}
