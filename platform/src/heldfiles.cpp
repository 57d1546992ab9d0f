#include "platform/heldfiles.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace {

std::mutex g_mutex;
std::map<HeldKind, std::vector<HeldFile>> g_files;
unsigned long g_version = 0;

}  // namespace

void SetHeldFiles(HeldKind kind, const std::vector<HeldFile>& files)
{
    std::vector<HeldFile> kept;
    for (HeldFile file : files) {
        file.kind = kind;
        if (!file.file.empty())
            kept.push_back(std::move(file));
    }
    const auto same = [](const HeldFile& a, const HeldFile& b) {
        return a.holder == b.holder && a.file == b.file;
    };
    std::lock_guard<std::mutex> lock(g_mutex);
    std::vector<HeldFile>& held = g_files[kind];
    // The same list again (each redraw publishes the layers) keeps the version.
    if (std::equal(held.begin(), held.end(), kept.begin(), kept.end(), same))
        return;
    held = std::move(kept);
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
