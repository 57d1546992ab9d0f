// Small file systems of their own for the tests of writes the system refuses: read-only, full,
// or filling partway through a file.
#pragma once

#include <sys/mount.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

// A tmpfs of size (tmpfs's "size=" form) on folder (made when missing) for a test's time, where
// this user may mount one; why not in reason otherwise.
struct TestMount {
    std::string folder;
    bool mounted = false;
    std::string reason;
    TestMount(const std::string& f, unsigned long flags, const std::string& size = "2m") : folder(f)
    {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        mounted = ::mount("tv-test", folder.c_str(), "tmpfs", flags, ("size=" + size).c_str()) == 0;
        if (!mounted)
            reason =
                "no file system can be mounted here (" + std::string(std::strerror(errno)) + ")";
    }
    ~TestMount()
    {
        if (mounted)
            ::umount2(folder.c_str(), MNT_DETACH);
    }
    TestMount(const TestMount&) = delete;
    TestMount& operator=(const TestMount&) = delete;
};

// Fills the file system of folder to its last block with the file "filler", then gives back
// room bytes of it.
inline void FillUp(const std::string& folder, std::uintmax_t room)
{
    const std::string file = folder + "/filler";
    {
        std::ofstream filler(file, std::ios::binary);
        const std::string block(4096, '\0');
        while (filler.write(block.data(), block.size()) && filler.flush()) { }
    }
    std::filesystem::resize_file(file, std::filesystem::file_size(file) - room);
}

// The room a disk that fills partway through a map image leaves: one page of the tmpfs, less
// than the image.
constexpr std::uintmax_t kRoomForPart = 4 * 1024;
