// The lock of a shapefile set: an exclusive lock (flock) on its main file, held for the moment
// of a change made in place by whoever makes it (an append's writes, the decisions about the
// set's spatial index) and by whoever looks at the set to mend it, so that a look never takes
// another process's write under way (of any pid namespace: the lock is the file's) for one
// a kill stopped.
#pragma once

#include <string>

// The lock, released when this ends (or the process does). Any process that can read the file
// can take it, so it is never waited for long: tried again for a short while (at once only,
// when this process found it held by another at its last try for the file), then
// HeldElsewhere and the caller takes the way that is safe without it. None is taken where the
// file cannot be opened or locked otherwise.
class ShapefileLock {
public:
    explicit ShapefileLock(const std::string& shapePath);
    ~ShapefileLock();
    ShapefileLock(const ShapefileLock&) = delete;
    ShapefileLock& operator=(const ShapefileLock&) = delete;
    bool HeldElsewhere() const { return heldElsewhere; }

private:
    int fd = -1;
    bool heldElsewhere = false;
};
