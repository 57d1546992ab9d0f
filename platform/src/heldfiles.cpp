#include "platform/heldfiles.h"

#include <map>
#include <mutex>

namespace {

std::mutex g_mutex;
std::map<HeldKind, std::vector<HeldFile>> g_files;
unsigned long g_version = 0;

}  // namespace

void SetHeldFiles(HeldKind kind, const std::vector<HeldFile>& files)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    std::vector<HeldFile>& held = g_files[kind];
    held.clear();
    for (HeldFile file : files) {
        file.kind = kind;
        if (!file.file.empty())
            held.push_back(std::move(file));
    }
    ++g_version;
}

std::vector<HeldFile> HeldFiles()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    std::vector<HeldFile> all;
    for (const auto& [kind, files] : g_files)
        all.insert(all.end(), files.begin(), files.end());
    return all;
}

unsigned long HeldFilesVersion()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_version;
}
