#include "support/ProcessIdentity.h"

#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <vector>

namespace {

// A process started no more than this many seconds after the entry changed may have made it:
// the boot time the system tells is whole seconds, and the clock may have been set meanwhile.
constexpr long kStartSlackSeconds = 2;

std::string ReadFirstLine(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

bool AllOf(const std::string& text, const char* chars, size_t least, size_t most)
{
    return text.size() >= least && text.size() <= most &&
           text.find_first_not_of(chars) == std::string::npos;
}

// The number in decimal digits (made without the standard library's number texts, whose
// tables a library linking this code would export).
std::string Decimal(unsigned long long n)
{
    char text[24];
    std::snprintf(text, sizeof text, "%llu", n);
    return text;
}

// The process's start in clock ticks after the boot (field 22 of /proc/<pid>/stat, counted
// after the name in parentheses, which may hold blanks and parentheses itself); false when
// the system does not tell it.
bool StartOf(long pid, unsigned long long* start)
{
    std::ifstream in("/proc/" + Decimal(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return false;
    const size_t close = line.rfind(')');
    if (close == std::string::npos)
        return false;
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    for (int i = 3; i <= 22; ++i)
        if (!(fields >> field))
            return false;
    if (!AllOf(field, "0123456789", 1, 20))
        return false;
    *start = std::strtoull(field.c_str(), nullptr, 10);
    return true;
}

// 16 hex digits of the boot id; empty when the system does not tell it.
std::string BootOfThisSystem()
{
    std::string boot;
    for (char c : ReadFirstLine("/proc/sys/kernel/random/boot_id"))
        if (std::isxdigit(static_cast<unsigned char>(c)) && boot.size() < 16)
            boot += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return boot.size() == 16 ? boot : std::string();
}

// 16 hex digits of the host name's hash (FNV-1a, 64 bits).
std::string HostOfThisSystem()
{
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        name[0] = '\0';
    uint64_t hash = 14695981039346656037ull;
    for (const char* p = name; *p; ++p) {
        hash ^= static_cast<unsigned char>(*p);
        hash *= 1099511628211ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

const std::string& ThisBoot()
{
    static const std::string boot = BootOfThisSystem();
    return boot;
}

const std::string& ThisHost()
{
    static const std::string host = HostOfThisSystem();
    return host;
}

// The wall-clock second the system started (btime of /proc/stat); -1 when not told.
long long BootSecond()
{
    std::ifstream in("/proc/stat");
    std::string key;
    long long value = 0;
    while (in >> key) {
        if (key == "btime" && (in >> value))
            return value;
        in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return -1;
}

// The parts of a tag; pid 0 for text that is none.
struct Tag {
    long pid = 0;
    bool bare = true;
    unsigned long long start = 0;
    std::string boot;
    std::string host;
};

Tag ParseTag(const std::string& text)
{
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t dash; (dash = text.find('-', from)) != std::string::npos; from = dash + 1)
        parts.push_back(text.substr(from, dash - from));
    parts.push_back(text.substr(from));
    Tag tag;
    if ((parts.size() != 1 && parts.size() != 4) || !AllOf(parts[0], "0123456789", 1, 10))
        return tag;
    const long long pid = std::strtoll(parts[0].c_str(), nullptr, 10);
    if (pid <= 0 || pid > INT_MAX)
        return tag;
    if (parts.size() == 4) {
        const char* hex = "0123456789abcdef";
        if (!AllOf(parts[1], "0123456789", 1, 20) || !AllOf(parts[2], hex, 16, 16) ||
            !AllOf(parts[3], hex, 16, 16))
            return tag;
        tag.bare = false;
        tag.start = std::strtoull(parts[1].c_str(), nullptr, 10);
        tag.boot = parts[2];
        tag.host = parts[3];
    }
    tag.pid = static_cast<long>(pid);
    return tag;
}

// True when no process of that number runs here (one of another user counts as running).
bool NoSuchProcess(long pid)
{
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

const std::string& OwnProcessTag()
{
    // Made again in a child forked after it was made: the child is another process.
    thread_local long madeFor = 0;
    thread_local std::string tag;
    const long pid = static_cast<long>(getpid());
    if (madeFor != pid) {
        unsigned long long start = 0;
        if (ThisBoot().empty() || !StartOf(pid, &start))
            tag = Decimal(pid);
        else
            tag = Decimal(pid) + "-" + Decimal(start) + "-" + ThisBoot() + "-" + ThisHost();
        madeFor = pid;
    }
    return tag;
}

bool IsProcessTag(const std::string& tag)
{
    return ParseTag(tag).pid != 0;
}

bool ProcessTagEnded(const std::string& text, const timespec& changed)
{
    const Tag tag = ParseTag(text);
    if (tag.pid == 0)
        return false;
    if (!tag.bare && tag.boot != ThisBoot())
        return tag.host == ThisHost() && !ThisBoot().empty();
    if (NoSuchProcess(tag.pid))
        return true;
    unsigned long long start = 0;
    if (!StartOf(tag.pid, &start))
        return false;
    if (!tag.bare)
        return start != tag.start;
    static const long long bootSecond = BootSecond();
    const long ticks = sysconf(_SC_CLK_TCK);
    if (bootSecond < 0 || ticks <= 0)
        return false;
    const long long started = bootSecond + static_cast<long long>(start / ticks);
    return started > static_cast<long long>(changed.tv_sec) + kStartSlackSeconds;
}
