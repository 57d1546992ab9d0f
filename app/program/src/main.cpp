// The program Tarnavel-Druin: the global objects in their order, the application, the message
// loop and the exit.
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QShortcut>
#include <QSocketNotifier>
#include <clocale>
#include <csignal>

#include "AppInfo.h"
#include "MainFrame.h"
#include "QuesselApp.h"
#include "SplashWnd.h"
#include "platform/qt/Cursors.h"
#include "platform/qt/MessageLayer.h"
#include "shell/AppData.h"
#include "shell/AppLog.h"
#include "shell/FileRoutines.h"
#include "shell/ProgramTranslator.h"

namespace {

int terminationPipe[2] = {-1, -1};

void OnTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] ssize_t written = ::write(terminationPipe[1], &byte, 1);
}

// A termination request (the session ending, kill) closes the main window as its close button
// does, so the view and the settings are stored.
void InstallTerminationHandler(CQuesselApp& app)
{
    if (::pipe2(terminationPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(terminationPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [&app] {
        char byte;
        while (::read(terminationPipe[0], &byte, 1) > 0) { }
        // A box or dialog that waits for an answer is closed first, as its close button would.
        while (QWidget* modal = QApplication::activeModalWidget()) {
            if (!modal->close())
                break;
        }
        if (CMainFrame* frame = app.GetMainFrame())
            frame->close();
        else
            QCoreApplication::exit(1);
    });
    struct sigaction action = {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv)
{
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
    InstallQtPlatform();
    InstallProgramTranslator();
    SetWaitCursorHook([](bool on) { on ? BeginWaitCursor() : EndWaitCursor(); });
    ApplyDarkStyle();

    CQuesselApp app;
    InstallTerminationHandler(app);
    if (!app.InitInstance())
        return app.ExitInstance(1);
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), app.GetMainFrame());
    QObject::connect(help, &QShortcut::activated, [&app] { app.OnHelp(); });
    const int result = application.exec();
    return app.ExitInstance(result);
}
