// What the tests and benchmarks read of a process from /proc/<pid>/stat, and the processes there
// are: a process's name, state, parent, group and processor time.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

struct ProcessStat {
    std::string name;  // the command's name, as the kernel keeps it (15 characters at most)
    char state = 0;    // 'R', 'S', 'Z'...
    long long parent = 0;
    long long group = 0;
    double cpuMs = 0;  // user and system time
};

// Null when the process is gone.
inline std::optional<ProcessStat> ReadProcessStat(long long pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(file, line))
        return std::nullopt;
    // The name stands in parentheses and may hold spaces and parentheses itself.
    const size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return std::nullopt;
    ProcessStat stat;
    stat.name = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 1));
    std::string skip;
    long long user = 0, system = 0;
    rest >> stat.state >> stat.parent >> stat.group;
    for (int i = 0; i < 8; ++i)  // session ... cmajflt
        rest >> skip;
    rest >> user >> system;
    if (!rest)
        return std::nullopt;
    stat.cpuMs = double(user + system) * 1000.0 / double(::sysconf(_SC_CLK_TCK));
    return stat;
}

// Whether the process has ended: gone, or a zombie its parent has not reaped yet.
inline bool ProcessEnded(long long pid)
{
    const auto stat = ReadProcessStat(pid);
    return !stat || stat->state == 'Z';
}

// The ids of the processes running now.
inline std::vector<long long> RunningPids()
{
    std::vector<long long> pids;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos)
            pids.push_back(std::stoll(name));
    }
    return pids;
}
