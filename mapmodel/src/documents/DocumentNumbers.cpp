/*
 * Reads a text's leading integer the way atoi does, capped so it cannot overflow, and clamps it to
 * a field's range.
 */
#include "documents/DocumentNumbers.h"

#include <algorithm>

long long ReadLeadingInteger(const std::string& text)
{
    const char* p = text.c_str();
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    long long v = 0;
    while (*p >= '0' && *p <= '9') {
        // Digits stop counting once v reaches 10^10, so v * 10 stays far below the long long
        // limit.
        if (v < 10000000000LL)
            v = v * 10 + (*p - '0');
        ++p;
    }
    return negative ? -v : v;
}

int32_t ReadBoundedInt(const std::string& text, int32_t min, int32_t max)
{
    return static_cast<int32_t>(std::clamp<long long>(ReadLeadingInteger(text), min, max));
}
