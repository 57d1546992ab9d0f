/*
 * Lets shapelib read a shapefile through the descriptor that ShapefileLock holds for this thread,
 * and falls back to ordinary files otherwise. Open decides this for each file. An access mode that
 * only reads, whose descriptor the lock holds, gets a HookFile that reads with pread at an offset
 * of its own, so the descriptor's file position and lifetime stay with the lock. Any other file
 * gets a stdio stream. Every other hook branches on whether the HookFile has a stream.
 */
#include "LockedShapes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "support/RegularFile.h"
#include "support/ShapefileLock.h"

namespace ormidal {

namespace {

// A file shapelib reads: a stream of its own, or the lock's descriptor, read at a place of its
// own and never closed here.
struct HookFile {
    FILE* stream = nullptr;
    int fd = -1;
    SAOffset at = 0;
};

HookFile* Of(SAFile file)
{
    return reinterpret_cast<HookFile*>(file);
}

SAFile Open(const char* name, const char* access)
{
    // Any of 'w', '+' or 'a' means the file may change, so only a purely reading mode may use the
    // lock's descriptor.
    const bool reading = std::strchr(access, 'w') == nullptr &&
                         std::strchr(access, '+') == nullptr && std::strchr(access, 'a') == nullptr;
    const int fd = reading ? ShapefileLock::HeldDescriptor(name) : -1;
    FILE* stream = nullptr;
    if (fd < 0) {
        stream = reading ? OpenRegularFile(name) : std::fopen(name, access);
        if (!stream)
            return nullptr;
    }
    // The offset starts at 0 whatever the descriptor's own position is, because pread never moves
    // or uses that position.
    return reinterpret_cast<SAFile>(new HookFile{stream, fd, 0});
}

SAOffset Read(void* p, SAOffset size, SAOffset count, SAFile file)
{
    HookFile* f = Of(file);
    if (f->stream)
        return std::fread(p, size, count, f->stream);
    if (size == 0)
        return 0;
    auto* out = static_cast<char*>(p);
    // Example: size 4 and count 3 with 10 bytes left reads 10 bytes, moves the offset by 10 and
    // reports 2 whole items.
    SAOffset want = size * count, got = 0;
    while (got < want) {
        const ssize_t n = ::pread(f->fd, out + got, want - got, static_cast<off_t>(f->at + got));
        // An interrupted read is retried. End of file (0) or any other error stops the loop with
        // what has been read so far.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<SAOffset>(n);
    }
    f->at += got;
    return got / size;
}

SAOffset Write(void* p, SAOffset size, SAOffset count, SAFile file)
{
    HookFile* f = Of(file);
    // With no stream the file is the lock's descriptor, which is only read through here, so a
    // write reports no items.
    return f->stream ? std::fwrite(p, size, count, f->stream) : 0;
}

SAOffset Seek(SAFile file, SAOffset offset, int whence)
{
    HookFile* f = Of(file);
    if (f->stream)
        return static_cast<SAOffset>(std::fseek(f->stream, static_cast<long>(offset), whence));
    struct stat st { };
    if (whence == SEEK_SET)
        f->at = offset;
    else if (whence == SEEK_CUR)
        f->at += offset;
    else if (::fstat(f->fd, &st) == 0)
        f->at = static_cast<SAOffset>(st.st_size) + offset;
    else
        return static_cast<SAOffset>(-1);
    return 0;
}

SAOffset Tell(SAFile file)
{
    HookFile* f = Of(file);
    return f->stream ? static_cast<SAOffset>(std::ftell(f->stream)) : f->at;
}

int Flush(SAFile file)
{
    HookFile* f = Of(file);
    return f->stream ? std::fflush(f->stream) : 0;
}

int Close(SAFile file)
{
    HookFile* f = Of(file);
    // Only a stream is closed; the lock's descriptor stays open for its owner.
    const int closed = f->stream ? std::fclose(f->stream) : 0;
    delete f;
    return closed;
}

const SAHooks& Hooks()
{
    // Built once, on first use; initialising a function-local static is thread-safe in C++.
    static const SAHooks hooks = [] {
        SAHooks h;
        SASetupDefaultHooks(&h);
        h.FOpen = Open;
        h.FRead = Read;
        h.FWrite = Write;
        h.FSeek = Seek;
        h.FTell = Tell;
        h.FFlush = Flush;
        h.FClose = Close;
        return h;
    }();
    return hooks;
}

}  // namespace

SHPHandle OpenShapesForReading(const std::string& path)
{
    // Copied because SHPOpenLL takes a non-const pointer.
    SAHooks hooks = Hooks();
    return SHPOpenLL(path.c_str(), "rb", &hooks);
}

}  // namespace ormidal
