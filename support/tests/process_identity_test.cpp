// Whether the writer a name holds still runs: a process tag names one process for good (its
// number, start, the machine's boot, the machine and the pid namespace); a process of another
// namespace or machine, and the earlier forms that cannot tell them apart, count as running.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/ProcessIdentity.h"
#include "testing/DeadAndLiveProcess.h"

namespace {

// The start of a process in clock ticks after the boot (field 22 of /proc/<pid>/stat).
unsigned long long StartOf(long pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    std::istringstream fields(line.substr(line.rfind(')') + 1));
    std::string field;
    for (int i = 3; i <= 22; ++i)
        fields >> field;
    return std::stoull(field);
}

std::string Other(const std::string& hex)
{
    return hex == "0123456789abcdef" ? "fedcba9876543210" : "0123456789abcdef";
}

// The parts of a tag between its dashes.
std::vector<std::string> Parts(const std::string& tag)
{
    std::vector<std::string> parts;
    std::istringstream in(tag);
    for (std::string part; std::getline(in, part, '-');)
        parts.push_back(part);
    return parts;
}

}  // namespace

TEST(ProcessTag, NamesTheWriterForGoodAndTakesWhatItCannotJudgeAsRunning)
{
    DeadAndLiveProcess p;
    const std::string own = OwnProcessTag();
    const std::vector<std::string> parts = Parts(own);
    ASSERT_EQ(parts.size(), 5u) << own;
    ASSERT_EQ(parts[0], std::to_string(getpid()));
    struct stat ns { };
    ASSERT_EQ(stat("/proc/self/ns/pid", &ns), 0);
    ASSERT_EQ(parts[4], std::to_string(ns.st_ino)) << own;
    const std::string boot = parts[2], machine = parts[3], space = parts[4];
    const std::string otherSpace = std::to_string(ns.st_ino + 1);
    const std::string live = std::to_string(p.live), dead = std::to_string(p.dead);
    const auto tag = [](const std::string& pid, unsigned long long start, const std::string& b,
                        const std::string& m, const std::string& s) {
        return pid + "-" + std::to_string(start) + "-" + b + "-" + m + "-" + s;
    };
    // The earlier form "<pid>-<start>-<boot>-<host>" has no namespace.
    const auto old = [](const std::string& pid, unsigned long long start, const std::string& b,
                        const std::string& h) {
        return pid + "-" + std::to_string(start) + "-" + b + "-" + h;
    };
    const std::string liveStart = std::to_string(p.liveStart);
    const struct {
        const char* what;
        std::string tag;
        bool ended;
    } cases[] = {
        {"this process", own, false},
        {"made for it", ProcessTagOf(getpid(), StartOf(getpid())), false},
        {"a running process", ProcessTagOf(p.live, p.liveStart), false},
        {"an ended process", ProcessTagOf(p.dead, p.deadStart), true},
        {"its number, another start", tag(live, p.liveStart + 1, boot, machine, space), true},
        {"the first process, another start", tag("1", StartOf(1) + 1, boot, machine, space), true},
        {"the first process", tag("1", StartOf(1), boot, machine, space), false},
        {"another namespace's first process", tag("1", StartOf(1) + 1, boot, machine, otherSpace),
         false},
        {"another namespace, no process of the number",
         tag(dead, p.deadStart, boot, machine, otherSpace), false},
        {"before the last boot", tag(live, p.liveStart, Other(boot), machine, space), true},
        {"another machine", tag(live, p.liveStart, Other(boot), Other(machine), space), false},
        {"a machine without id", tag(live, p.liveStart, Other(boot), std::string(16, '0'), space),
         false},
        // Earlier forms cannot tell another namespace or a machine of the same host name.
        {"earlier form, no process", old(dead, p.deadStart, boot, machine), false},
        {"earlier form, the first process, another start", old("1", StartOf(1) + 1, boot, machine),
         false},
        {"earlier form, another boot of the same host name",
         old(live, p.liveStart, Other(boot), machine), false},
        {"bare, no process", dead, false},
        {"bare, running", live, false},
        {"no tag: a word", "x" + live, false},
        {"no tag: number 0", "0", false},
        {"no tag: two parts", live + "-" + liveStart, false},
        {"no tag: six parts", tag(dead, 1, boot, machine, space) + "-1", false},
        {"no tag: capitals", tag(dead, 1, "0123456789ABCDEF", machine, space), false},
        {"no tag: a word as namespace", tag(dead, 1, boot, machine, "x"), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProcessTagEnded(c.tag), c.ended) << c.what << ": " << c.tag;
        EXPECT_EQ(IsProcessTag(c.tag), std::string(c.what).rfind("no tag", 0) != 0) << c.what;
    }
    EXPECT_TRUE(IsFullProcessTag(own));
    EXPECT_FALSE(IsFullProcessTag(old(live, p.liveStart, boot, machine)));
    EXPECT_FALSE(IsFullProcessTag(live));
}

namespace {

// A child in a pid namespace (and mount namespace) of its own, the first process there, with
// that namespace's /proc as `unshare --pid --fork --mount-proc` runs a program: it sends its
// tag and runs until the pipe to it closes. Empty tag (and reason set) where the system does
// not let this process make namespaces.
class ChildInOwnNamespace {
public:
    ChildInOwnNamespace()
    {
        int tags[2], hold[2];
        if (pipe(tags) != 0 || pipe(hold) != 0) {
            reason = "no pipe";
            return;
        }
        child = fork();
        if (child == 0) {
            ::close(tags[0]);
            ::close(hold[1]);
            alarm(60);
            if (unshare(CLONE_NEWPID | CLONE_NEWNS) != 0 ||
                mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                _exit(3);
            const pid_t first = fork();
            if (first == 0) {
                if (mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
                    _exit(4);
                const std::string tag = OwnProcessTag() + "\n";
                if (::write(tags[1], tag.data(), tag.size()) != ssize_t(tag.size()))
                    _exit(5);
                char c;
                while (::read(hold[0], &c, 1) > 0) { }
                _exit(0);
            }
            int status = 0;
            _exit(first > 0 && waitpid(first, &status, 0) == first ? 0 : 6);
        }
        ::close(tags[1]);
        ::close(hold[0]);
        holdFd = hold[1];
        char buffer[256];
        ssize_t n;
        while ((n = ::read(tags[0], buffer, sizeof buffer)) > 0)
            if (tag.append(buffer, size_t(n)).find('\n') != std::string::npos)
                break;
        ::close(tags[0]);
        if (tag.empty() || tag.back() != '\n') {
            tag.clear();
            reason = "no namespace of its own here (needs root)";
        } else {
            tag.pop_back();
        }
    }
    ~ChildInOwnNamespace()
    {
        if (holdFd >= 0)
            ::close(holdFd);
        if (child > 0)
            while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) { }
    }
    std::string tag, reason;

private:
    pid_t child = -1;
    int holdFd = -1;
};

}  // namespace

// A program run as the first process of a pid namespace of its own is judged running from
// outside while it runs, though this namespace's first process is another.
TEST(ProcessTag, AProcessOfAnotherPidNamespaceIsTakenAsRunning)
{
    ChildInOwnNamespace child;
    if (child.tag.empty())
        GTEST_SKIP() << child.reason;
    ASSERT_EQ(child.tag.substr(0, 2), "1-") << child.tag;
    ASSERT_TRUE(IsFullProcessTag(child.tag)) << child.tag;
    EXPECT_NE(Parts(child.tag).back(), Parts(OwnProcessTag()).back());
    EXPECT_FALSE(ProcessTagEnded(child.tag)) << child.tag;
}

namespace {

// Run as the program of a child (the environment variable set): prints the process's tag and
// ends, before the tests start, so that every part of the tag is the child's own, found afresh.
const bool g_printsItsTag = [] {
    if (!std::getenv("TV_PRINT_PROCESS_TAG"))
        return false;
    const std::string tag = OwnProcessTag() + "\n";
    (void)!::write(STDOUT_FILENO, tag.data(), tag.size());
    _exit(0);
}();

// Makes the namespaces of kinds for this process (new user namespace with them where it has no
// right to make them itself, mapping its user to root there); false when the system refuses.
bool OwnNamespaces(int kinds)
{
    if (unshare(kinds) == 0)
        return true;
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | kinds) != 0)
        return false;
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    return true;
}

// The tag a new run of this program prints under the host name (its own UTS namespace), with
// the machine's id files hidden (an empty file mounted over each, in a mount namespace of its
// own) when hideMachineId; empty where the system does not let it have them.
std::string TagOfChild(const char* hostName, bool hideMachineId)
{
    int out[2];
    if (pipe(out) != 0)
        return std::string();
    // The program by its path here: in a chroot, a new mount namespace's /proc/self/exe names
    // the file by its path outside, where its libraries are not found.
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
        return std::string();
    const pid_t child = fork();
    if (child == 0) {
        alarm(30);
        if (!OwnNamespaces(CLONE_NEWUTS | (hideMachineId ? CLONE_NEWNS : 0)) ||
            sethostname(hostName, std::strlen(hostName)) != 0)
            _exit(3);
        if (hideMachineId) {
            if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                _exit(5);
            for (const char* file : {"/etc/machine-id", "/var/lib/dbus/machine-id"})
                if (access(file, F_OK) == 0 && mount("/dev/null", file, nullptr, MS_BIND, nullptr))
                    _exit(6);
        }
        dup2(out[1], STDOUT_FILENO);
        setenv("TV_PRINT_PROCESS_TAG", "1", 1);
        char* const args[] = {self, nullptr};
        execv(self, args);
        _exit(4);
    }
    ::close(out[1]);
    std::string tag;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0)
        tag.append(buffer, size_t(n));
    ::close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || tag.empty() || tag.back() != '\n')
        return std::string();
    tag.pop_back();
    return tag;
}

// The machine part of a tag; empty for an empty tag.
std::string MachinePart(const std::string& tag)
{
    const std::vector<std::string> parts = Parts(tag);
    return parts.size() == 5 ? parts[3] : std::string();
}

std::string OwnHostName()
{
    char name[256] = {};
    return gethostname(name, sizeof name - 1) == 0 ? name : "";
}

}  // namespace

// The machine is known by its id alone: a run of the program under another host name (one a
// DHCP server gives after a reboot) names the same machine, so that the tags of the boot before
// the rename are taken for ended after the next boot.
TEST(ProcessTag, TheMachineIsTheSameUnderAnotherHostName)
{
    const std::string other = TagOfChild("tv-renamed-host", false);
    if (other.empty())
        GTEST_SKIP() << "no host name of its own here";
    const std::string own = OwnProcessTag();
    // With the id files hidden and the host name kept, a machine that has an id is another.
    const std::string withoutId = TagOfChild(OwnHostName().c_str(), true);
    if (withoutId.empty())
        GTEST_SKIP() << "no mount namespace here to tell whether the machine has an id";
    if (MachinePart(withoutId) == MachinePart(own))
        GTEST_SKIP() << "this machine has no id (/etc/machine-id): it is known by its host name";
    EXPECT_EQ(MachinePart(other), MachinePart(own));
    // Written under the other name before the last boot: its writer is gone.
    const std::vector<std::string> ownParts = Parts(own);
    DeadAndLiveProcess p;
    const std::string earlierBoot = std::to_string(p.live) + "-" + std::to_string(p.liveStart) +
                                    "-" + Other(ownParts[2]) + "-" + MachinePart(other) + "-" +
                                    ownParts[4];
    EXPECT_TRUE(ProcessTagEnded(earlierBoot)) << earlierBoot;
}

// A machine without an id is known by its host name, its only name then: the same name is the
// same machine, another name another machine (whose tags are never taken for ended).
TEST(ProcessTag, WithoutAnIdTheMachineIsKnownByItsHostName)
{
    const std::string a = TagOfChild("tv-host-a", true), b = TagOfChild("tv-host-b", true);
    const std::string again = TagOfChild("tv-host-a", true);
    if (a.empty() || b.empty() || again.empty())
        GTEST_SKIP() << "no host name and mount namespace of its own here";
    ASSERT_EQ(MachinePart(a).size(), 16u) << a;
    EXPECT_EQ(MachinePart(again), MachinePart(a));
    EXPECT_NE(MachinePart(b), MachinePart(a));
}

namespace {

// A child of a time namespace of its own whose boot time is 1000 s ahead (`unshare --time
// --boottime 1000 --fork`), in this pid namespace: it sends its tag and whether it judges the
// tag given ended ("e") or running ("r"), and runs until the pipe to it closes.
class ChildInOwnTimeNamespace {
public:
    explicit ChildInOwnTimeNamespace(const std::string& judged)
    {
        int out[2], hold[2];
        if (pipe(out) != 0 || pipe(hold) != 0)
            return;
        child = fork();
        if (child == 0) {
            ::close(out[0]);
            ::close(hold[1]);
            alarm(60);
            if (!OwnNamespaces(CLONE_NEWTIME))
                _exit(3);
            std::ofstream("/proc/self/timens_offsets") << "boottime 1000 0";
            const pid_t inside = fork();
            if (inside == 0) {
                const std::string said =
                    OwnProcessTag() + (ProcessTagEnded(judged) ? " e" : " r") + "\n";
                if (::write(out[1], said.data(), said.size()) != ssize_t(said.size()))
                    _exit(5);
                char c;
                while (::read(hold[0], &c, 1) > 0) { }
                _exit(0);
            }
            int status = 0;
            _exit(inside > 0 && waitpid(inside, &status, 0) == inside ? 0 : 6);
        }
        ::close(out[1]);
        ::close(hold[0]);
        holdFd = hold[1];
        std::string said;
        char buffer[256];
        ssize_t n;
        while (said.find('\n') == std::string::npos && (n = ::read(out[0], buffer, 256)) > 0)
            said.append(buffer, size_t(n));
        ::close(out[0]);
        const size_t blank = said.find(' ');
        if (blank != std::string::npos && said.size() == blank + 3) {
            tag = said.substr(0, blank);
            judgedEnded = said[blank + 1] == 'e';
        }
    }
    // Lets the child end and waits for it.
    void End()
    {
        if (holdFd >= 0)
            ::close(holdFd);
        holdFd = -1;
        if (child > 0)
            while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) { }
        child = -1;
    }
    ~ChildInOwnTimeNamespace() { End(); }
    std::string tag;
    bool judgedEnded = true;

private:
    pid_t child = -1;
    int holdFd = -1;
};

}  // namespace

// A process of another time namespace, whose start /proc tells shifted by that namespace's boot
// time, is taken as running while it runs, from outside; from inside, a process of the usual
// namespace is too. Once it has ended, its tag is taken for ended.
TEST(ProcessTag, AProcessOfAnotherTimeNamespaceIsTakenAsRunningWhileItRuns)
{
    ChildInOwnTimeNamespace child(OwnProcessTag());
    if (child.tag.empty())
        GTEST_SKIP() << "no time namespace of its own here";
    ASSERT_TRUE(IsFullProcessTag(child.tag)) << child.tag;
    EXPECT_EQ(Parts(child.tag).back(), Parts(OwnProcessTag()).back()) << "this pid namespace";
    EXPECT_FALSE(ProcessTagEnded(child.tag)) << child.tag;
    EXPECT_FALSE(child.judgedEnded) << "this process, judged from inside";
    child.End();
    EXPECT_TRUE(ProcessTagEnded(child.tag)) << child.tag;
}
