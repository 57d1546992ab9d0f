// The log folder of a test program: TV_LOG_DIR, which each test's registration sets. A test
// program started by hand (without CTest) gets "Log/<program name>" beside the program
// (build/tests/Log/<program>), set as TV_LOG_DIR, so that the code under test (LogFolderOf) and
// the programs it starts write their logs there too, never into a program folder's "Log".
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

inline std::string TestLogDir()
{
    const char* chosen = std::getenv("TV_LOG_DIR");
    if (chosen && *chosen)
        return chosen;
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return std::string();
    const std::string folder = (program.parent_path() / "Log" / program.filename()).string();
    ::setenv("TV_LOG_DIR", folder.c_str(), 1);
    return folder;
}
