// For the serial port's tests: a pseudo-terminal pair, and the program log in a folder of the
// test's own at level 3.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "shell/AppLog.h"

// The test writes to the master what a receiver would send; the port under test opens the
// slave.
struct Pty {
    Pty()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0)
            slave = ::ptsname(master);
    }
    ~Pty() { HangUp(); }
    void Send(const std::string& bytes) const
    {
        ASSERT_EQ(::write(master, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    // What the port wrote, as far as it has arrived within about a second.
    std::string Receive(size_t expected) const
    {
        std::string got;
        char buffer[256];
        for (int i = 0; i < 100 && got.size() < expected; ++i) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0)
                got.append(buffer, size_t(n));
            else
                ::usleep(10000);
        }
        return got;
    }
    // Closes the master: the port's line hangs up.
    void HangUp()
    {
        if (master >= 0)
            ::close(master);
        master = -1;
    }
    int master = -1;
    std::string slave;
};

struct TempLog {
    TempLog()
    {
        std::string t = (std::filesystem::temp_directory_path() / "gps-test-XXXXXX").string();
        dir = ::mkdtemp(t.data());
        TheAppLog().SetFolder(CStrW(dir.c_str()));
        TheAppLog().SetLevel(3);
    }
    ~TempLog()
    {
        TheAppLog().SetLevel(0);
        std::filesystem::remove_all(dir);
    }
    std::string Text() const
    {
        std::string out;
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            FILE* f = std::fopen(e.path().c_str(), "rb");
            char buf[4096];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
                out.append(buf, n);
            std::fclose(f);
        }
        return out;
    }
    std::string dir;
};
