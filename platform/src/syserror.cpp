#include "platform/syserror.h"

#include <cerrno>
#include <cstring>

int GetLastSystemError()
{
    return errno;
}

void SetLastSystemError(int code)
{
    errno = code;
}

std::string SystemErrorText(int code)
{
    char buf[256];
    // GNU strerror_r returns the text, which may or may not be in buf.
    const char* text = strerror_r(code, buf, sizeof buf);
    return std::string(text ? text : "") + "\r\n";
}
