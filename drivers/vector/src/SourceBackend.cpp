/*
 * Keeps the process-wide lists that the static registration objects fill and the driver object
 * reads, one list for backends and one for loaders, each with at most one entry per driver name
 * compared without regard to case.
 */
#include "SourceBackend.h"

#include <strings.h>

#include <vector>

namespace ormidal {

namespace {

// Function-local, so that registrations made by static objects of other files find them
// whatever the order in which the library's files are initialised.
std::vector<BackendRegistration>& backends()
{
    static std::vector<BackendRegistration> list;
    return list;
}

std::vector<LoaderRegistration>& loaders()
{
    static std::vector<LoaderRegistration> list;
    return list;
}

}  // namespace

bool RegisterBackend(const char* driverName, int kind, BackendFactory create)
{
    if (!driverName || !create)
        return false;
    for (auto& r : backends()) {
        // A name already registered, in any case, is overwritten in place, so the entry keeps the
        // position of its first registration.
        if (strcasecmp(r.driverName, driverName) == 0) {
            r = {driverName, kind, create};
            return true;
        }
    }
    backends().push_back({driverName, kind, create});
    return true;
}

bool RegisterLoader(const char* driverName, int kind, const char* srsText, LoaderFactory create)
{
    if (!driverName || !create)
        return false;
    for (auto& r : loaders()) {
        if (strcasecmp(r.driverName, driverName) == 0) {
            r = {driverName, kind, srsText, create};
            return true;
        }
    }
    loaders().push_back({driverName, kind, srsText, create});
    return true;
}

const BackendRegistration* RegisteredBackends(int* count)
{
    *count = static_cast<int>(backends().size());
    // The pointer reaches into the vector, so a later registration may move the entries it points
    // to.
    return backends().data();
}

const LoaderRegistration* FindLoader(const char* driverName)
{
    if (!driverName)
        return nullptr;
    for (auto& r : loaders())
        if (strcasecmp(r.driverName, driverName) == 0)
            return &r;
    return nullptr;
}

}  // namespace ormidal
