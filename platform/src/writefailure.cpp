#include "platform/writefailure.h"

#include <mutex>
#include <set>
#include <utility>

namespace {

thread_local WriteFailure t_failure;

}  // namespace

void NoteWriteFailure(const WriteFailure& failure)
{
    if (t_failure.file.empty())
        t_failure = failure;
}

void ClearWriteFailure()
{
    t_failure = WriteFailure();
}

WriteFailure TakeWriteFailure()
{
    WriteFailure taken = std::move(t_failure);
    t_failure = WriteFailure();
    return taken;
}

bool FirstTellingOfRefusal(const std::string& file)
{
    static std::mutex mutex;
    static std::set<std::string>* told = new std::set<std::string>;  // lives until the end
    std::lock_guard<std::mutex> lock(mutex);
    return told->insert(file).second;
}
