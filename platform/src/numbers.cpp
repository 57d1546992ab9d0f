/*
 * Formats and parses numbers in the "C" locale whatever locale the process uses, so '.' stays the
 * decimal point. Formatting switches the calling thread's locale only for the vsnprintf call.
 * Parsing passes the C locale to strtod_l. DoubleToText uses std::to_chars, which ignores the
 * locale.
 */
#include "platform/numbers.h"

#include <locale.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
locale_t cLocale()
{
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

// Switches the calling thread to the "C" locale for the life of the object.
struct CLocaleScope {
    locale_t old;
    CLocaleScope() : old(uselocale(cLocale())) { }
    ~CLocaleScope() { uselocale(old); }
};
}  // namespace

int VsnprintfC(char* buffer, size_t size, const char* format, va_list args)
{
    CLocaleScope scope;
    return std::vsnprintf(buffer, size, format, args);
}

std::string FormatCV(const char* format, va_list args)
{
    if (!format)
        return std::string();
    char small[256];
    va_list copy;
    va_copy(copy, args);
    // The arguments are copied because vsnprintf consumes a va_list, and a second pass may need
    // them again.
    int n = VsnprintfC(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0)
        return std::string();
    if (static_cast<size_t>(n) < sizeof small)
        return std::string(small, static_cast<size_t>(n));
    // Example: a 300-character result makes the first pass return n = 300, so a 301-byte buffer,
    // with room for the terminator, takes the second pass.
    std::vector<char> big(static_cast<size_t>(n) + 1);
    va_copy(copy, args);
    VsnprintfC(big.data(), big.size(), format, copy);
    va_end(copy);
    return std::string(big.data(), static_cast<size_t>(n));
}

std::string FormatC(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string s = FormatCV(format, args);
    va_end(args);
    return s;
}

double StrtodC(const char* text, char** end)
{
    if (!text) {
        if (end)
            *end = nullptr;
        return 0.0;
    }
    return strtod_l(text, end, cLocale());
}

std::string DoubleToText(double value)
{
    char buf[64];
    auto result = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, result.ptr);
}
