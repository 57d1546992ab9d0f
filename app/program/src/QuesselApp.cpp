/*
 * Runs the program's start-up: the single-instance check, then a splash while settings and log are
 * prepared, then the main frame is made and attached to a native-style handle, then come the
 * warnings that need an owner window. The same object handles the exit, the window title, the
 * new-version prompt, which can open the download page and close the frame, the about box and the
 * help page.
 */
#include "QuesselApp.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QIcon>
#include <QPixmap>
#include <QLabel>
#include <QPalette>
#include <QStyleFactory>
#include <QUrl>
#include <QVBoxLayout>

#include "AppInfo.h"
#include "MainFrame.h"
#include "SplashWnd.h"
#include "platform/module.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/Window.h"
#include "shell/AppData.h"
#include "shell/AppLog.h"
#include "shell/FileRefusal.h"
#include "shell/FileRoutines.h"
#include "shell/ImageList.h"
#include "shell/QtText.h"
#include "shell/Settings.h"

const char* const kProgramSite = "https://tarnavel.brenvolt.ee/";

namespace {

// Shorthand for the UI text of key, passing def as its default.
CStrW Ui(const char16_t* key, const char16_t* def)
{
    return GetUITextStr(TheAppData(), CStrW(key), CStrW(def));
}

// The main window's handle: the owner of boxes shown without one; WM_CLOSE closes the frame.
LRESULT FrameProc(HWND hwnd, UINT message, WPARAM, LPARAM)
{
    // WM_CLOSE, as the new-version prompt posts it, closes the frame through its close event;
    // every message returns 0.
    if (message == WM_CLOSE)
        if (QWidget* frame = WidgetFromHwnd(hwnd))
            frame->close();
    return 0;
}

}  // namespace

void ApplyDarkStyle()
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette p;
    // A dark grey window, near-black fields, light text and a blue accent for highlight and links.
    const QColor window(37, 37, 38), base(24, 24, 24), text(230, 230, 230), accent(0, 109, 204);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, QColor(51, 51, 51));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(45, 45, 48));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Link, accent.lighter(130));
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, Qt::white);
    // Disabled text of all three kinds shares one mid grey.
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(110, 110, 110));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(110, 110, 110));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(110, 110, 110));
    QApplication::setPalette(p);
}

// The lock file name adds the user id, so the lock allows one running copy per user.
CQuesselApp::CQuesselApp() : instance("Tarnavel-Druin") { }

CQuesselApp::~CQuesselApp()
{
    // The frame goes before the splash; the splash pointer is already null once that window has
    // closed and deleted itself.
    mainFrame.reset();
    delete splash.data();
}

bool CQuesselApp::InitInstance()
{
    // Checked before anything is shown or loaded, so a second copy only tells the user and ends.
    if (!instance.Acquire()) {
        MessageFailure(
            &TheAppLog(),
            Ui(u"ERR_APP_RUN", u"Tarkvara on juba käivitatud ja teist korda ei saa käivitada")
                .View());
        return false;
    }
    // The wait cursor lasts until InitInstance returns.
    CWaitCursor wait;
    // A log that cannot be written under its own name is told in the window, once per file.
    SetLogRefusalTeller(&TellRefusedLogInWindow);

    splash = new CSplashWnd;
    splash->show();
    // Lets the splash paint before the slow steps below.
    QCoreApplication::processEvents();

    LoadAppSettings();
    CAppLog& log = TheAppLog();
    const CStrW logFolder(LogFolderOf(TheAppInfo().programFolder.Utf8()).c_str());
    // The log folder is made before the log writes into it; mkpath also succeeds when the folder
    // already exists.
    QDir().mkpath(ToQString(logFolder));
    log.SetFolder(logFolder);
    WriteAppLog(&log, 2, u"---- Started %s ver %s ----", "Tarnavel-Druin",
                TheAppInfo().fileVersion);

    mainFrame = std::make_unique<CMainFrame>();
    // The frame is attached only after construction; until then the handle stays empty.
    SetMainWindowHandle(AttachWindow(mainFrame.get(), &FrameProc, nullptr));
    mainFrame->showMaximized();
    SetMainTitle();
    const QImage icon = LoadProgramBitmap(IDR_MAINFRAME);
    if (!icon.isNull())
        mainFrame->setWindowIcon(QIcon(QPixmap::fromImage(icon)));
    // The start-up's half of the splash's two closing events; the splash may already be gone.
    if (splash)
        splash->CountDown();
    TellSettingsNotRead();
    // Both boxes come after the frame is shown, so the frame is their owner.
    ShowNewVersionPrompt(false);
    return true;
}

void CQuesselApp::TellSettingsNotRead()
{
    const CStrW problem = AppSettingsStore().Problem();
    // An empty problem means the settings file was read.
    if (problem.IsEmpty())
        return;
    // Logged whatever the log's threshold: the stored one was not read.
    WriteAppLog(&TheAppLog(), 0, u"Settings not read: %s", problem);
    MessageWarning(mainFrame ? HwndFromWidget(mainFrame.get()) : nullptr, &TheAppLog(),
                   Ui(u"WN_WARNING", u"Hoiatus"),
                   Ui(u"MSG_SETTINGS_NOT_READ",
                      u"Seadeid ei loetud failist %s. Programm kasutab vaikeseadeid ega salvesta "
                      u"neid sinna.")
                       .View(),
                   problem);
}

int CQuesselApp::ExitInstance(int loopResult)
{
    mainFrame.reset();
    SetMainWindowHandle(nullptr);
    return loopResult;
}

void CQuesselApp::SetMainTitle()
{
    if (mainFrame)
        mainFrame->setWindowTitle(QStringLiteral("Tarnavel-Druin ") +
                                  ToQString(TheAppInfo().fileVersion));
}

void CQuesselApp::ShowNewVersionPrompt(bool tellWhenCurrent)
{
    const CStrW& offered = TheAppData().lastVersion;
    if (offered.IsEmpty())
        return;
    HWND owner = mainFrame ? HwndFromWidget(mainFrame.get()) : nullptr;
    // For example, version "1.2.3" gives 10203 and an offered "1.3.0" gives 10300, so the prompt
    // shows; an equal or older offer only informs when tellWhenCurrent is set.
    if (VersionNumber(TheAppInfo().fileVersion) < VersionNumber(offered)) {
        if (!MessageQuestionInfo(owner, &TheAppLog(), Ui(u"WN_INFO", u"Teade!"),
                                 Ui(u"MSG_NEW_VERSION",
                                    u"Võrgus on saadaval uuem versioon! Kas soovid kohe uuendada?")
                                     .View()))
            return;
        const QUrl page(QString::fromLatin1(kProgramSite) + QStringLiteral("download/"));
        if (QDesktopServices::openUrl(page)) {
            // The posted WM_CLOSE reaches FrameProc after this box returns and closes the frame,
            // whose close event stores the view and settings.
            if (owner)
                PostMessage(owner, WM_CLOSE, 0, 0);
        } else {
            MessageError(owner, &TheAppLog(), Ui(u"WN_ERROR", u"Viga!"),
                         Ui(u"ERR_OPEN_HOME", u"Tarkvara kodulehe avamisel tekkis viga!").View());
        }
    } else if (tellWhenCurrent) {
        const CStrW text =
            Ui(u"MSG_UP_TO_DATE", u"Kõige uuem versioon tarkvarast on juba installeeritud!");
        MessageInfo(owner, &TheAppLog(), CStrW(u"Tarnavel-Druin"), u"%s", text);
    }
}

void CQuesselApp::OnAppAbout()
{
    QDialog about(mainFrame.get());
    about.setObjectName(QStringLiteral("100"));
    about.setWindowTitle(QStringLiteral("About Tarnavel"));
    auto* layout = new QVBoxLayout(&about);
    layout->addWidget(new QLabel(QStringLiteral("Tarnavel-Druin"), &about));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &about);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &about, &QDialog::accept);
    layout->addWidget(buttons);
    RunModal(&about);
}

void CQuesselApp::OnHelp()
{
    // The help page in the current language when it exists, otherwise the general one.
    const CStrW page = HelpPagePath(TheAppInfo().programFolder, TheAppData().GetLanguage());
    // Opened as the other documents are: when no program can show the page, a box says so
    // (the key alone would otherwise seem to do nothing).
    HWND owner = mainFrame ? HwndFromWidget(mainFrame.get()) : nullptr;
    OpenWithShell(page, owner, &TheAppLog());
}
