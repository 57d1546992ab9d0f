// The map lock: one process-wide mutex shared by every map object, recursive for the thread
// that holds it, waited for without time-out. A lock left by a thread that ended while
// holding it is obtained with the abandoned status; an unlock by a thread that does not hold
// it fails and answers 0.
#include <pthread.h>

#include <cerrno>

#include "map/CGisMap.h"

namespace {

constexpr int kWaitObject0 = 0x00000000;    // the lock was obtained
constexpr int kWaitAbandoned = 0x00000080;  // obtained; its last holder ended without unlocking
constexpr int kWaitFailed = -1;

// Created once, on first use, whatever thread gets there first.
pthread_mutex_t* MapMutex()
{
    // A static object (never destroyed), not a heap block: nothing to free at exit.
    static pthread_mutex_t storage;
    static pthread_mutex_t* mutex = [] {
        pthread_mutex_t* m = &storage;
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
        pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
        pthread_mutex_init(m, &attr);
        pthread_mutexattr_destroy(&attr);
        return m;
    }();
    return mutex;
}

}  // namespace

int CGisMap::Lock()
{
    int rc = pthread_mutex_lock(MapMutex());
    if (rc == 0)
        return kWaitObject0;
    if (rc == EOWNERDEAD) {
        pthread_mutex_consistent(MapMutex());
        return kWaitAbandoned;
    }
    return kWaitFailed;
}

int CGisMap::Unlock()
{
    return pthread_mutex_unlock(MapMutex()) == 0 ? 1 : 0;
}
