// Whether the writer a name holds still runs: a process tag names one process for good (its
// number, start, the machine's boot and host), and a bare number of an earlier version is the
// writer's while a process of that number runs that started before the entry was changed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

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

timespec SecondsFromNow(long seconds)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    now.tv_sec += seconds;
    return now;
}

std::string Other(const std::string& hex)
{
    return hex == "0123456789abcdef" ? "fedcba9876543210" : "0123456789abcdef";
}

}  // namespace

TEST(ProcessTag, NamesTheWriterForGoodAndABareNumberByTheEntrysTime)
{
    DeadAndLiveProcess p;
    const std::string own = OwnProcessTag();
    ASSERT_EQ(own.substr(0, own.find('-')), std::to_string(getpid()));
    ASSERT_EQ(own.size() - own.find('-', own.find('-') + 1), 34u) << own;
    const std::string boot = own.substr(own.size() - 33, 16), host = own.substr(own.size() - 16);
    const std::string live = std::to_string(p.live), dead = std::to_string(p.dead);
    const std::string liveStart = std::to_string(StartOf(p.live));
    const auto tag = [](const std::string& pid, unsigned long long start, const std::string& b,
                        const std::string& h) {
        return pid + "-" + std::to_string(start) + "-" + b + "-" + h;
    };
    const timespec now = SecondsFromNow(0), hourAgo = SecondsFromNow(-3600);
    const struct {
        const char* what;
        std::string tag;
        timespec changed;
        bool ended;
    } cases[] = {
        {"this process", own, now, false},
        {"a running process", tag(live, StartOf(p.live), boot, host), now, false},
        {"its number, another start", tag(live, StartOf(p.live) + 1, boot, host), now, true},
        {"the first process, another start", tag("1", StartOf(1) + 1, boot, host), now, true},
        {"the first process", tag("1", StartOf(1), boot, host), now, false},
        {"no process of the number", tag(dead, StartOf(p.live), boot, host), now, true},
        {"before the last boot", tag(live, StartOf(p.live), Other(boot), host), now, true},
        {"another machine", tag(live, StartOf(p.live), Other(boot), Other(host)), now, false},
        {"bare, no process", dead, now, true},
        {"bare, started before the entry", live, now, false},
        {"bare, started after the entry", live, hourAgo, true},
        {"bare, this process after the entry", std::to_string(getpid()), hourAgo, true},
        {"bare, the first process", "1", now, false},
        {"no tag: a word", "x" + live, hourAgo, false},
        {"no tag: number 0", "0", hourAgo, false},
        {"no tag: two parts", live + "-" + liveStart, hourAgo, false},
        {"no tag: capitals", tag(dead, 1, "0123456789ABCDEF", host), hourAgo, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProcessTagEnded(c.tag, c.changed), c.ended) << c.what << ": " << c.tag;
}
