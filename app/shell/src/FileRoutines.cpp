/*
 * Provides the shell's file and process helpers: temporary and unique file names, existence
 * checks, running a program with a timeout, writing a text file by whole replacement and handing a
 * document to the desktop to open. A wait-cursor callback and a document opener are process-wide
 * hooks guarded by one mutex; users copy a hook under the lock and call the copy outside it.
 * RunCommand and OpenWithShell hold a CWaitCursor while they block, and failed writes and opens
 * end in a message box.
 */
#include "shell/FileRoutines.h"

#include "shell/FileRefusal.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "shell/AppLog.h"
#include "support/FileReplacement.h"

extern char** environ;

namespace {

// The mutex is not recursive, so hooks are called only on copies taken after unlocking; a hook
// that sets a hook therefore cannot deadlock.
std::mutex g_hookMutex;
// Never destroyed, so the hook stays usable during static destruction at exit.
std::function<void(bool)>& waitCursorHook()
{
    static auto* h = new std::function<void(bool)>;
    return *h;
}
DocumentOpener& openerSlot()
{
    static auto* o = new DocumentOpener;
    return *o;
}

bool endsWithSeparator(std::u16string_view v)
{
    return !v.empty() && (v.back() == u'/' || v.back() == u'\\');
}

// Creates the file exclusively; true when it now exists, empty, and is ours.
bool createExclusive(const std::string& path)
{
    // O_EXCL fails when the name already exists, so true means this call made the file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

int desktopOpen(const CStrW& path)
{
    const std::string p = path.Utf8();
    struct stat st;
    if (::stat(p.c_str(), &st) != 0)
        return errno == EACCES ? 5 : errno == ENOMEM ? 0 : 2;
    if (::access(p.c_str(), R_OK) != 0)
        return 5;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return 31;  // no desktop session to hand the document to
    // OpenWithShell counts anything above 32 as success, so an accepted open answers 42 and a
    // refused one answers 31.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(p))) ? 42 : 31;
}

}  // namespace

void SetWaitCursorHook(std::function<void(bool)> hook)
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    waitCursorHook() = std::move(hook);
}

CWaitCursor::CWaitCursor()
{
    std::function<void(bool)> h;
    {
        std::lock_guard<std::mutex> lock(g_hookMutex);
        h = waitCursorHook();
    }
    if (h)
        h(true);
}

CWaitCursor::~CWaitCursor()
{
    std::function<void(bool)> h;
    {
        std::lock_guard<std::mutex> lock(g_hookMutex);
        h = waitCursorHook();
    }
    if (h)
        h(false);
}

DocumentOpener SetDocumentOpener(DocumentOpener opener)
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    DocumentOpener old = std::move(openerSlot());
    openerSlot() = std::move(opener);
    return old;
}

// Keeps the text through the last slash or backslash: "a/b\c.txt" gives "a/b\", and "c.txt" gives
// an empty text.
CStrW GetFileFolder(const CStrW& path)
{
    const std::u16string_view v = path.View();
    const size_t cut = v.find_last_of(u"/\\");
    if (cut == std::u16string_view::npos)
        return CStrW();
    return CStrW(v.substr(0, cut + 1));
}

// Always ends in a slash: TMPDIR "/var/t" gives "/var/t/", and an unset or empty TMPDIR gives
// "/tmp/".
CStrW GetTempFolder()
{
    const char* env = std::getenv("TMPDIR");
    std::string t = (env && *env) ? env : "/tmp";
    if (t.back() != '/')
        t += '/';
    return CStrW(t.c_str());
}

// The returned name already exists as an empty file made here, which reserves it.
CStrW MakeUniqueFileName(const CStrW& name, const CStrW& folder)
{
    CStrW dir = folder.IsEmpty() ? GetTempFolder() : folder;
    if (!endsWithSeparator(dir.View()))
        dir.AppendText(u"/");
    CStrW candidate = dir;
    candidate.Append(name);
    if (createExclusive(candidate.Utf8()))
        return candidate;
    // Numbers go before the last dot: "map.txt" tries "map_1.txt" to "map_1000.txt", and ".cfg"
    // tries "_1.cfg".
    const std::u16string_view n = name.View();
    const size_t dot = n.rfind(u'.');
    const std::u16string_view title = dot == std::u16string_view::npos ? n : n.substr(0, dot);
    const std::u16string_view ext =
        dot == std::u16string_view::npos ? std::u16string_view() : n.substr(dot);
    for (int i = 1; i <= 1000; ++i) {
        CStrW c;
        c.Format(u"%s%s_%d%s", dir, title, i, ext);
        if (createExclusive(c.Utf8()))
            return c;
    }
    // Any failure to create counts, so an unwritable folder also ends here after 1001 tries.
    return CStrW();
}

bool FileExists(const CStrW& path)
{
    if (path.IsEmpty())
        return false;
    struct stat st;
    return ::stat(path.Utf8().c_str(), &st) == 0;
}

// Answers the exit status, 128 plus the signal number after a fatal signal, RUN_NOT_STARTED or
// RUN_TIMED_OUT; a negative timeoutMs waits without limit.
int RunCommand(const CStrW& program, const std::vector<CStrW>& arguments, int timeoutMs)
{
    CWaitCursor wait;
    if (program.IsEmpty())
        return RUN_NOT_STARTED;
    std::vector<std::string> strings;
    strings.push_back(program.Utf8());
    for (const CStrW& a : arguments)
        strings.push_back(a.Utf8());
    std::vector<char*> argv;
    for (auto& s : strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The program gets no input and none of our open files.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = -1;
    // Only a name without a slash is searched along PATH.
    const bool search = strings[0].find('/') == std::string::npos;
    const int rc =
        search ? posix_spawnp(&pid, strings[0].c_str(), &actions, nullptr, argv.data(), environ)
               : posix_spawn(&pid, strings[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return RUN_NOT_STARTED;

    auto finish = [](int status) {
        if (WIFEXITED(status))
            return WEXITSTATUS(status);
        if (WIFSIGNALED(status))
            return 128 + WTERMSIG(status);
        return static_cast<int>(RUN_NOT_STARTED);
    };
    int status = 0;
    if (timeoutMs < 0) {
        pid_t r;
        // A wait interrupted by a signal is simply retried.
        while ((r = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) { }
        return r == pid ? finish(status) : RUN_NOT_STARTED;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    auto nap = std::chrono::microseconds(500);
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return finish(status);
        if (r < 0 && errno != EINTR)
            return RUN_NOT_STARTED;
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(nap);
        // Pauses grow through 0.5, 1, 2, 4, 8 and 16 ms, then stay at 32 ms.
        if (nap < std::chrono::milliseconds(20))
            nap *= 2;
    }
    ::kill(pid, SIGKILL);
    // Reaping the killed child keeps it from lingering as a zombie.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    return RUN_TIMED_OUT;
}

bool WriteTextFile(const CStrW& path, const CStrW& text, bool ansi)
{
    std::string bytes;
    // With ansi set the bytes are UTF-8; otherwise they are UTF-16 little-endian without a
    // byte-order mark, so 'A' becomes 41 00.
    if (ansi) {
        bytes = text.Utf8();
    } else {
        for (char16_t c : text.View()) {
            bytes.push_back(static_cast<char>(c & 0xFF));
            bytes.push_back(static_cast<char>(c >> 8));
        }
    }
    // The old file stays whole until the new one is complete (support/FileReplacement.h).
    const std::string p = path.Utf8();
    FileReplacementError error;
    if (ReplaceFileContents(p, bytes, &error))
        return true;
    // The box names the file with the system's reason; the step and the temporary it acted on
    // are for the log.
    WriteAppLog(&TheAppLog(), 0, u"%s: %s", path, CStrW(error.Detail().c_str()));
    // A code of 0 has no reason to name, so a plain failure text stands in.
    std::string msg =
        (p.empty() ? std::string("An unnamed file") : p) + ": " +
        (error.code != 0 ? ReplacementReasonText(error).Utf8() : std::string("write failed"));
    if (msg.size() > 255)
        msg.resize(255);
    MessageWarning(nullptr, &TheAppLog(), CStrW(u"Tarnavel-Druin"), u"%s", msg);
    return false;
}

bool OpenWithShell(const CStrW& path, HWND owner, CAppLog* log)
{
    if (path.IsEmpty())
        return false;
    int result;
    {
        // The cursor is restored when this block ends, before any error box opens.
        CWaitCursor wait;
        DocumentOpener opener;
        {
            std::lock_guard<std::mutex> lock(g_hookMutex);
            opener = openerSlot();
        }
        // A registered opener takes the place of desktopOpen.
        result = opener ? opener(path) : desktopOpen(path);
    }
    if (result > 32)
        return true;
    const char16_t* text;
    switch (result) {
    case 0:
        text = u"Faili %s avamine ei õnnestunud, kuna pole piisavalt mälu!";
        break;
    case 2:
    case 3:
        text = u"Faili %s ei leitud ja avamine ei õnnestunud!";
        break;
    case 5:
    case 26:
        text = u"Faili %s avamine ei õnnestunud, kuna pole piisavalt õiguseid!";
        break;
    case 27:
    case 31:
        text = u"Faili %s avamine ei õnnestunud, kuna pole avamiseks vajalikku programmi!";
        break;
    default:
        text = u"Faili %s avamine ei õnnestunud!";
        break;
    }
    MessageError(owner, log, CStrW(u"Viga"), text, path);
    return false;
}
