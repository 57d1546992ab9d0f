#include "support/ProcessIdentity.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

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

// A process's start in clock ticks after the boot (field 22 of its /proc stat file, counted
// after the name in parentheses, which may hold blanks and parentheses itself); false when
// the system does not tell it.
bool StartOf(const std::string& statFile, unsigned long long* start)
{
    std::ifstream in(statFile);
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

// 16 hex digits of a hash (FNV-1a, 64 bits) of the text.
std::string Hash16(const std::string& text)
{
    uint64_t hash = 14695981039346656037ull;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return hex;
}

// The machine's id (/etc/machine-id, set when the system is installed and kept over boots, or
// the D-Bus copy of it); empty when the system tells none.
std::string MachineId()
{
    for (const char* file : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        const std::string id = ReadFirstLine(file);
        if (AllOf(id, "0123456789abcdef", 32, 32))
            return id;
    }
    return std::string();
}

std::string HostName()
{
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        name[0] = '\0';
    return name;
}

// 16 hex digits of a hash of the machine's id alone: the same at every boot of the machine,
// whatever host name it has then (one a DHCP server gives may change), and another machine's
// even where both have the same host name. Without an id, of the host name (the machine's only
// name then); empty when it has neither, and such a machine cannot tell its own earlier boots.
std::string MachineOfThisSystem()
{
    const std::string id = MachineId();
    if (!id.empty())
        return Hash16(id);
    const std::string host = HostName();
    return host.empty() ? std::string() : Hash16("host\n" + host);
}

// The machine part of the tags of an earlier version, which hashed the id with the host name:
// its marks are this machine's while the host name is the same.
std::string MachineWithHostName()
{
    const std::string id = MachineId();
    return id.empty() ? std::string() : Hash16(id + "\n" + HostName());
}

const std::string& ThisBoot()
{
    static const std::string boot = BootOfThisSystem();
    return boot;
}

const std::string& ThisMachine()
{
    static const std::string machine = MachineOfThisSystem();
    return machine;
}

// The boot-time offset of this process's time namespace in clock ticks: /proc tells every
// process's start shifted by the reader's offset, and the start in a tag is written without it,
// so that a start read in one time namespace compares with one written in another. 0 on a
// system without time namespaces. Not known when this process is not in the namespace its
// offsets file tells of (it made a time namespace for its children and stayed outside it).
struct TimeOffset {
    long long ticks = 0;
    bool known = true;
};

TimeOffset OffsetOfThisNamespace()
{
    TimeOffset offset;
    struct stat own {
    }, children{};
    if (::stat("/proc/self/ns/time", &own) != 0)
        return offset;  // no time namespaces
    if (::stat("/proc/self/ns/time_for_children", &children) != 0 ||
        own.st_ino != children.st_ino || own.st_dev != children.st_dev) {
        offset.known = false;
        return offset;
    }
    std::ifstream in("/proc/self/timens_offsets");
    std::string clock;
    long long seconds = 0, nanoseconds = 0;
    while (in >> clock >> seconds >> nanoseconds)
        if (clock == "boottime") {
            const long long perTick = 1000000000LL / sysconf(_SC_CLK_TCK);
            offset.ticks = (seconds * 1000000000LL + nanoseconds) / perTick;
            return offset;
        }
    return offset;
}

// Found again in a child forked after it was found: the child may be in a time namespace its
// parent made for it.
const TimeOffset& ThisOffset()
{
    thread_local long foundFor = 0;
    thread_local TimeOffset offset;
    if (foundFor != static_cast<long>(getpid())) {
        offset = OffsetOfThisNamespace();
        foundFor = static_cast<long>(getpid());
    }
    return offset;
}

// A start as this process reads it in /proc, without this namespace's offset.
unsigned long long WithoutOffset(unsigned long long start)
{
    const long long ticks = ThisOffset().ticks;
    if (ticks >= 0)
        return start >= static_cast<unsigned long long>(ticks)
                   ? start - static_cast<unsigned long long>(ticks)
                   : 0;
    return start + static_cast<unsigned long long>(-ticks);
}

// The identity of this process's pid namespace (the inode of /proc/self/ns/pid, unique among
// the namespaces of a boot while one of its processes runs); 0 when the system does not tell it.
unsigned long long ThisNamespace()
{
    struct stat st { };
    return ::stat("/proc/self/ns/pid", &st) == 0 ? static_cast<unsigned long long>(st.st_ino) : 0;
}

// True when /proc shows the processes of this process's pid namespace (a process unshared into
// a namespace of its own may still see the /proc of the one it came from, where its numbers
// name other processes).
bool ProcShowsThisNamespace()
{
    char text[32] = {};
    const ssize_t n = ::readlink("/proc/self", text, sizeof text - 1);
    return n > 0 && std::string(text, static_cast<size_t>(n)) == Decimal(getpid());
}

// The parts of a tag; pid 0 for text that is none.
struct Tag {
    enum class Form { None, Bare, Old, Full };
    Form form = Form::None;
    long pid = 0;
    unsigned long long start = 0;
    std::string boot;
    std::string machine;           // Full: the machine's; Old: the host name's hash
    unsigned long long space = 0;  // Full: the pid namespace's identity
};

Tag ParseTag(const std::string& text)
{
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t dash; (dash = text.find('-', from)) != std::string::npos; from = dash + 1)
        parts.push_back(text.substr(from, dash - from));
    parts.push_back(text.substr(from));
    Tag tag;
    if (parts.size() < 1 || parts.size() == 2 || parts.size() == 3 || parts.size() > 5 ||
        !AllOf(parts[0], "0123456789", 1, 10))
        return tag;
    const long long pid = std::strtoll(parts[0].c_str(), nullptr, 10);
    if (pid <= 0 || pid > INT_MAX)
        return tag;
    tag.form = Tag::Form::Bare;
    if (parts.size() >= 4) {
        const char* hex = "0123456789abcdef";
        if (!AllOf(parts[1], "0123456789", 1, 20) || !AllOf(parts[2], hex, 16, 16) ||
            !AllOf(parts[3], hex, 16, 16))
            return Tag();
        tag.form = Tag::Form::Old;
        tag.start = std::strtoull(parts[1].c_str(), nullptr, 10);
        tag.boot = parts[2];
        tag.machine = parts[3];
    }
    if (parts.size() == 5) {
        if (!AllOf(parts[4], "0123456789", 1, 20))
            return Tag();
        tag.form = Tag::Form::Full;
        tag.space = std::strtoull(parts[4].c_str(), nullptr, 10);
    }
    tag.pid = static_cast<long>(pid);
    return tag;
}

// True when no process of that number runs here (one of another user counts as running).
bool NoSuchProcess(long pid)
{
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Whether the process a full tag of this boot names has ended: only one of this pid namespace,
// seen through a /proc of this namespace, can be looked at; any other is taken as running.
bool EndedOnThisBoot(const Tag& tag)
{
    const unsigned long long space = ThisNamespace();
    if (space == 0 || tag.space != space || !ProcShowsThisNamespace())
        return false;
    if (NoSuchProcess(tag.pid))
        return true;
    // A start that cannot be made comparable judges nothing.
    unsigned long long start = 0;
    if (!ThisOffset().known || !StartOf("/proc/" + Decimal(tag.pid) + "/stat", &start))
        return false;
    return WithoutOffset(start) != tag.start;
}

}  // namespace

std::string ProcessTagOf(long pid, unsigned long long start)
{
    const unsigned long long space = ThisNamespace();
    if (ThisBoot().empty() || space == 0)
        return Decimal(static_cast<unsigned long long>(pid));
    const std::string machine = ThisMachine().empty() ? std::string(16, '0') : ThisMachine();
    return Decimal(static_cast<unsigned long long>(pid)) + "-" + Decimal(WithoutOffset(start)) +
           "-" + ThisBoot() + "-" + machine + "-" + Decimal(space);
}

const std::string& OwnProcessTag()
{
    // Made again in a child forked after it was made: the child is another process.
    thread_local long madeFor = 0;
    thread_local std::string tag;
    const long pid = static_cast<long>(getpid());
    if (madeFor != pid) {
        // /proc/self is this process also where /proc shows another namespace.
        unsigned long long start = 0;
        tag = StartOf("/proc/self/stat", &start) ? ProcessTagOf(pid, start)
                                                 : Decimal(static_cast<unsigned long long>(pid));
        madeFor = pid;
    }
    return tag;
}

bool IsProcessTag(const std::string& tag)
{
    return ParseTag(tag).pid != 0;
}

bool IsFullProcessTag(const std::string& tag)
{
    return ParseTag(tag).form == Tag::Form::Full;
}

bool ProcessTagEnded(const std::string& text)
{
    const Tag tag = ParseTag(text);
    // A bare number or a tag without its namespace may name a process of another namespace or
    // machine: never taken for ended.
    if (tag.form != Tag::Form::Full)
        return false;
    if (tag.boot == ThisBoot())
        return EndedOnThisBoot(tag);
    // Another boot: this machine's earlier one when the machine is known and the same (as an
    // earlier version named it too, while the host name is the same).
    if (ThisBoot().empty() || ThisMachine().empty())
        return false;
    static const std::string earlier = MachineWithHostName();
    return tag.machine == ThisMachine() || (!earlier.empty() && tag.machine == earlier);
}
