// The program folder of the build under test: TV_BIN_DIR (set by each test's registration),
// else fallback; always with a trailing '/'.
#pragma once

#include <cstdlib>
#include <string>

inline std::string BinDir(const char* fallback = "../bin")
{
    const char* env = std::getenv("TV_BIN_DIR");
    std::string dir = env && *env ? env : fallback;
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    return dir;
}
