// The browser program: runs the engine's library given on its command line ("--library <file>")
// for the HTML view that started it, with the channel at kBrowserChannelFd. When the library
// does not load, the view is told why over the channel.
//
// The program's first process is the reaper of all it starts: the engine runs in a child of it,
// in the process group the view ends at once, while the reaper leaves that group. When the
// engine's process ends (by itself or with its group), or the view ends or asks the reaper to
// end (SIGTERM, and its parent-death signal), the reaper ends its group and every process left
// below it, those that made sessions of their own included, and ends itself. The engine ends
// with the reaper, and every process the engine's program forks with fork (its pthread_atfork
// handler; and they in turn until they run another program) with its parent. What is started
// otherwise (posix_spawn, a raw clone, the forks of a program it runs) has no such end: a reaper
// killed may leave it.
#include <dirent.h>
#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "BrowserChannel.h"
#include "BrowserView.h"

namespace {

// The process that forks, as the fork's child handler reads it: a child whose parent ended
// before it asked for the parent's death signal has missed it and ends itself.
thread_local pid_t forkingProcess = 0;

void TellLibraryFailed(const std::string& why)
{
    std::string message(5, '\0');
    const auto length = uint32_t(why.size() + 1);
    for (int i = 0; i < 4; ++i)
        message[size_t(i)] = char((length >> (8 * i)) & 0xff);
    message[4] = char(BrowserMessage::LibraryFailed);
    message += why;
    for (size_t at = 0; at < message.size();) {
        const ssize_t n = ::write(kBrowserChannelFd, message.data() + at, message.size() - at);
        if (n <= 0)
            return;  // the view is gone
        at += size_t(n);
    }
}

int RunEngine(int argc, char** argv)
{
    if (argc < 3 || std::strcmp(argv[1], "--library") != 0) {
        TellLibraryFailed("no library given");
        return 2;
    }
    void* library = ::dlopen(argv[2], RTLD_NOW | RTLD_LOCAL);
    const char* error = library ? nullptr : ::dlerror();
    auto run =
        library ? reinterpret_cast<RunBrowserHostFn>(::dlsym(library, kRunBrowserHost)) : nullptr;
    if (!run) {
        // The reason as far as the view takes it.
        TellLibraryFailed(std::string(error ? error : std::string("no ") + kRunBrowserHost)
                              .substr(0, kLongestLibraryFailure));
        return 3;
    }
    return run(argc, argv);
}

// Kills every child of this process (those of processes that ended before are its own too).
void KillChildren()
{
    const pid_t self = ::getpid();
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0')
            continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
        FILE* file = std::fopen(path, "re");
        if (!file)
            continue;
        char stat[512] = {};
        const size_t n = std::fread(stat, 1, sizeof stat - 1, file);
        std::fclose(file);
        // After the name in parentheses: the state, then the parent.
        const char* close = std::strrchr(stat, ')');
        long parent = 0;
        if (n > 0 && close && std::sscanf(close + 1, " %*c %ld", &parent) == 1 && parent == self)
            ::kill(pid_t(pid), SIGKILL);
    }
    ::closedir(proc);
}

// Ends the group and every process below this one, and waits for them.
void EndAll(pid_t group)
{
    ::kill(-group, SIGKILL);
    for (;;) {
        KillChildren();
        if (::waitpid(-1, nullptr, 0) < 0 && errno == ECHILD)
            return;
    }
}

// Waits for the engine's process to end, or for the view to ask for the end; then ends all.
int Reap(pid_t engine, pid_t group, const sigset_t& ending)
{
    int status = 0;
    for (bool ended = false; !ended;) {
        siginfo_t info;
        const int signal = ::sigwaitinfo(&ending, &info);
        if (signal < 0)
            continue;
        if (signal != SIGCHLD)
            break;
        for (pid_t child; (child = ::waitpid(-1, &status, WNOHANG)) > 0;)
            ended = ended || child == engine;
    }
    EndAll(group);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    sigset_t ending, before;
    sigemptyset(&ending);
    for (const int signal : {SIGCHLD, SIGTERM, SIGINT, SIGHUP})
        sigaddset(&ending, signal);
    ::sigprocmask(SIG_BLOCK, &ending, &before);
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // the view's end is the program's
    const pid_t view = ::getppid();
    const pid_t reaper = ::getpid();
    const pid_t group = ::getpgrp();
    const pid_t engine = ::fork();
    if (engine < 0)
        return RunEngine(argc, argv);  // without a reaper rather than not at all
    if (engine == 0) {
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != reaper)
            ::_exit(1);
        ::pthread_atfork([] { forkingProcess = ::getpid(); }, nullptr,
                         [] {
                             ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                             if (::getppid() != forkingProcess)
                                 ::_exit(1);
                         });
        return RunEngine(argc, argv);
    }
    ::close(kBrowserChannelFd);
    // Out of the group the view ends at once (into the view's own), to end what is left.
    if (view > 1)
        ::setpgid(0, ::getpgid(view));
    return Reap(engine, group, ending);
}
