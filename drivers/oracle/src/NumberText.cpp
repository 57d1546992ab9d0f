/*
 * Reads and writes numbers as text without the locale. The text is trimmed, wellFormed checks the
 * grammar by hand, and std::from_chars then converts it and must consume every remaining
 * character. FormatNumber uses std::to_chars for the shortest text that reads back to the same
 * double.
 */
#include "NumberText.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <system_error>

namespace oracle {

std::string TrimmedText(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a])))
        ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1])))
        --b;
    return s.substr(a, b - a);
}

namespace {

// digits counts both sides of '.', so ".5" and "5." pass while "." and "+" fail; a '.' or an
// exponent clears *integral, and an 'e' needs at least one exponent digit, so "1e" fails.
bool wellFormed(const std::string& s, bool* integral)
{
    size_t i = 0, n = s.size();
    if (i < n && (s[i] == '+' || s[i] == '-'))
        ++i;
    size_t digits = 0;
    while (i < n && std::isdigit(static_cast<unsigned char>(s[i])))
        ++i, ++digits;
    *integral = true;
    if (i < n && s[i] == '.') {
        *integral = false;
        ++i;
        while (i < n && std::isdigit(static_cast<unsigned char>(s[i])))
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        *integral = false;
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-'))
            ++i;
        size_t exp = 0;
        while (i < n && std::isdigit(static_cast<unsigned char>(s[i])))
            ++i, ++exp;
        if (exp == 0)
            return false;
    }
    return i == n;
}

}  // namespace

bool ParseNumberText(const std::string& text, double* out)
{
    std::string s = TrimmedText(text);
    bool integral;
    if (!wellFormed(s, &integral))
        return false;
    const char* first = s.c_str();
    // from_chars takes no leading '+', so a sign that wellFormed accepted is skipped here.
    if (*first == '+')
        ++first;
    double value = 0;
    auto [end, ec] = std::from_chars(first, s.c_str() + s.size(), value);
    if (ec != std::errc() || end != s.c_str() + s.size() || !std::isfinite(value))
        return false;
    *out = value;
    return true;
}

bool ParseIntegerText(const std::string& text, long long* out)
{
    std::string s = TrimmedText(text);
    bool integral;
    if (!wellFormed(s, &integral) || !integral)
        return false;
    const char* first = s.c_str();
    if (*first == '+')
        ++first;
    long long value = 0;
    // A value beyond 64 bits, such as 9223372036854775808, makes from_chars report out of range,
    // so the call fails.
    auto [end, ec] = std::from_chars(first, s.c_str() + s.size(), value);
    if (ec != std::errc() || end != s.c_str() + s.size())
        return false;
    *out = value;
    return true;
}

std::string FormatNumber(double value)
{
    if (value == 0)
        return "0";  // also -0
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    if (ec != std::errc())
        return "0";
    return std::string(buf, end);
}

}  // namespace oracle
