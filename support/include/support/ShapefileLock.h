// The lock of a shapefile set: an exclusive lock (flock) on its main file, held by whoever
// changes the set (an append's writes, GDAL's writer, the mend of a set left mixed, the
// decisions about its spatial index) and by whoever looks at the set to mend it, so that a look
// never takes another process's write under way (of any pid namespace: the lock is the file's)
// for one a kill stopped. Nothing is written to the set without it.
//
// The lock is taken on a descriptor of the main file open for writing where the user may write
// it: NFS grants an exclusive flock only on such a descriptor. The holder reads and writes the
// main file through Descriptor(): CIFS makes the lock a mandatory byte-range lock of that handle,
// which refuses the holder's own reads and writes through any other. Once taken, the name is
// looked at again: a lock taken on a file that a replacement renamed away meanwhile is let go and
// the file now at the name is locked instead.
//
// A file system that refuses flock altogether (no lock manager) gives no lock to anyone: the
// lock counts as taken (Held, Unsupported) and the program goes on as the set's single writer;
// TellUnsupported answers true once per file in the process, for the one log line that says so.
//
// Taken again by the thread that holds it (a write that decides about the index under the lock
// it took for the write), it is the same lock and descriptor, let go when its last holder ends.
#pragma once

#include <sys/types.h>

#include <string>

#include "support/WriteTarget.h"

class ShapefileLock {
public:
    // Never: tried once, so that a thread that must not wait (the UI thread at each GPS fix)
    // learns at once that another process holds it. Briefly: tried again for a short while
    // (once only, when this process found it held by another at its last try for the file),
    // for a decision that has a safe way without the lock.
    enum class Wait { Never, Briefly };
    // Look: the main file by its name, links followed. Append: opened as a write in place opens
    // a file (OpenForAppend: no link followed, no file held for the user but the set's own), for
    // a holder that writes the set through Descriptor().
    enum class Opening { Look, Append };

    explicit ShapefileLock(const std::string& shapePath, Wait wait = Wait::Briefly,
                           Opening opening = Opening::Look);
    ~ShapefileLock();
    ShapefileLock(const ShapefileLock&) = delete;
    ShapefileLock& operator=(const ShapefileLock&) = delete;

    // This thread may change the set: the lock is taken, or the file system has none.
    bool Held() const { return held; }
    bool HeldElsewhere() const { return heldElsewhere; }
    bool Unsupported() const { return unsupported; }
    // True the first time in the process that a lock of this file is Unsupported.
    bool TellUnsupported() const;
    // The main file while Held (open for writing where the user may); -1 otherwise.
    int Descriptor() const { return held ? fd : -1; }
    bool Writable() const { return writable; }
    // Why the main file was not opened: the system's error number (EPERM for a refusal, with
    // Refusal() telling which), 0 when it was.
    int OpenError() const { return openError; }
    const WriteRefusal& Refusal() const { return refusal; }
    const std::string& Path() const { return path; }

    // The descriptor of the lock this thread holds on the file at path (links followed), for a
    // reader that must read the main file through it; -1 when it holds none.
    static int HeldDescriptor(const std::string& path);

private:
    bool open(Opening opening);
    void take(Wait wait);
    void release();

    std::string path;
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
    bool writable = false;
    bool held = false;
    bool heldElsewhere = false;
    bool unsupported = false;
    int openError = 0;
    WriteRefusal refusal;
};
