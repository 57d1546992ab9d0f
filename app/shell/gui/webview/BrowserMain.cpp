// The browser program: runs the engine's library given on its command line ("--library <file>")
// for the HTML view that started it, with the channel at kBrowserChannelFd. When the library
// does not load, the view is told why over the channel.
#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "BrowserChannel.h"
#include "BrowserView.h"

namespace {

void TellLibraryFailed(const std::string& why)
{
    std::string message(5, '\0');
    const auto length = uint32_t(why.size() + 1);
    for (int i = 0; i < 4; ++i)
        message[size_t(i)] = char((length >> (8 * i)) & 0xff);
    message[4] = char(BrowserMessage::LibraryFailed);
    message += why;
    for (size_t at = 0; at < message.size();) {
        const ssize_t n = ::write(kBrowserChannelFd, message.data() + at, message.size() - at);
        if (n <= 0)
            return;  // the view is gone
        at += size_t(n);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || std::strcmp(argv[1], "--library") != 0) {
        TellLibraryFailed("no library given");
        return 2;
    }
    void* library = ::dlopen(argv[2], RTLD_NOW | RTLD_LOCAL);
    const char* error = library ? nullptr : ::dlerror();
    auto run =
        library ? reinterpret_cast<RunBrowserHostFn>(::dlsym(library, kRunBrowserHost)) : nullptr;
    if (!run) {
        TellLibraryFailed(error ? error : std::string("no ") + kRunBrowserHost);
        return 3;
    }
    return run(argc, argv);
}
