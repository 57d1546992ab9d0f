/*
 * Owns one malloc'd, NUL-terminated text, or null. Null and "" both count as empty: a copy of an
 * empty string holds null, and GetText returns a static "" for null. Editing methods change the
 * text in place and return the object for chaining; extraction methods return new strings. Assign,
 * Append and FormatV handle an argument that points into the text itself, and the methods that
 * allocate keep the old text when allocation fails.
 */
#include "support/CStr.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/numbers.h"

namespace {
char* dup(const char* t)
{
    return t ? strdup(t) : nullptr;
}

bool isTrimChar(char c)
{
    return c == ' ' || c == '\r' || c == '\n';
}

// When malloc fails, the result is an empty string rather than an error.
CStr fromRange(const char* begin, size_t n)
{
    CStr s;
    s.text = static_cast<char*>(std::malloc(n + 1));
    if (s.text) {
        std::memcpy(s.text, begin, n);
        s.text[n] = 0;
    }
    return s;
}
}  // namespace

CStr::CStr(const char* t) : text(dup(t)) { }

CStr::CStr(const CStr& other) : text(other.IsEmpty() ? nullptr : dup(other.text)) { }

CStr& CStr::operator=(CStr&& other) noexcept
{
    if (this != &other) {
        Empty();
        text = other.text;
        other.text = nullptr;
    }
    return *this;
}

CStr& CStr::Assign(const char* t)
{
    if (t == text)
        return *this;
    char* copy = dup(t);  // copy first: t may point into our own text
    Empty();
    text = copy;
    return *this;
}

CStr& CStr::Assign(const CStr& other)
{
    if (&other == this)
        return *this;
    return Assign(other.IsEmpty() ? nullptr : other.text);
}

CStr& CStr::Empty()
{
    std::free(text);
    text = nullptr;
    return *this;
}

const char* CStr::GetText() const
{
    static const char empty[] = "";
    return text ? text : empty;
}

char* CStr::CopyText() const
{
    return IsEmpty() ? nullptr : strdup(text);
}

int CStr::GetLength() const
{
    return text ? static_cast<int>(std::strlen(text)) : 0;
}

bool CStr::IsEmpty() const
{
    return !text || !*text;
}

char CStr::GetAt(int index) const
{
    if (index < 0 || index >= GetLength())
        return 0;
    return text[index];
}

int CStr::Find(const char* what, int start) const
{
    // start must lie inside the text: a search may begin at the last character, but a start at the
    // length gives -1.
    if (!text || !what || start < 0 || start >= GetLength())
        return -1;
    const char* p = std::strstr(text + start, what);
    return p ? static_cast<int>(p - text) : -1;
}

int CStr::FindChar(char c, int start) const
{
    if (!text || start < 0 || start >= GetLength())
        return -1;
    const char* p = std::strchr(text + start, c);
    // A search for the NUL character would find the terminator, so c equal to 0 is answered with
    // -1.
    return p && c ? static_cast<int>(p - text) : -1;
}

int CStr::ReverseFind(char c) const
{
    if (!text)
        return -1;
    const char* p = std::strrchr(text, c);
    return p && c ? static_cast<int>(p - text) : -1;
}

int CStr::Compare(const char* other) const
{
    if (!text || !other)
        return -1;
    return std::strcmp(text, other);
}

int CStr::Compare(const CStr& other) const
{
    // An empty side on either end gives -1, so two empty strings never compare as 0 here.
    if (!text || other.IsEmpty())
        return -1;
    return std::strcmp(text, other.text);
}

int CStr::CompareNoCase(const char* other) const
{
    if (!text || !other)
        return -1;
    return strcasecmp(text, other);
}

int CStr::CompareNoCaseN(const CStr& other, int n) const
{
    if (!text || other.IsEmpty())
        return -1;
    // A count of zero or less compares nothing and answers equal.
    return n <= 0 ? 0 : strncasecmp(text, other.text, static_cast<size_t>(n));
}

CStr CStr::Left(int n) const
{
    int len = GetLength();
    // A negative n gives an empty string, and n beyond the length is clipped, so Left(10) of "abc"
    // is "abc".
    if (IsEmpty() || n < 0)
        return CStr();
    if (n > len)
        n = len;
    if (n == 0)
        return CStr();
    return fromRange(text, static_cast<size_t>(n));
}

CStr CStr::Right(int n) const
{
    if (IsEmpty())
        return CStr();
    int len = GetLength();
    if (n < 0)
        n = 0;
    if (n > len)
        n = len;
    return fromRange(text + len - n, static_cast<size_t>(n));
}

CStr CStr::Mid(int start, int count) const
{
    if (!text)
        return CStr();
    int len = GetLength();
    if (start < 0)
        start = 0;
    if (start >= len)
        return CStr();
    int n = len - start;
    // A count of -1 means to the end, and other negative counts give an empty string; Mid(1, -1)
    // of "abcd" is "bcd", and Mid(1, 2) is "bc".
    if (count >= 0 && count < n)
        n = count;
    if (count < -1)
        n = 0;
    if (n <= 0)
        return CStr();
    return fromRange(text + start, static_cast<size_t>(n));
}

CStr CStr::Concat(const CStr& other) const
{
    if (IsEmpty() && other.IsEmpty())
        return CStr();
    CStr s(*this);
    s.Append(other);
    return s;
}

CStr& CStr::Append(const char* t)
{
    if (!t)
        return *this;
    size_t add = std::strlen(t);
    size_t len = text ? std::strlen(text) : 0;
    // t may point into our own text: remember its offset across the reallocation.
    bool inside = text && t >= text && t <= text + len;
    size_t offset = inside ? static_cast<size_t>(t - text) : 0;
    // When realloc fails, the old text stays as it was and nothing is appended.
    char* block = static_cast<char*>(std::realloc(text, len + add + 1));
    if (!block)
        return *this;
    text = block;
    std::memmove(text + len, inside ? text + offset : t, add);
    text[len + add] = 0;
    return *this;
}

CStr& CStr::Append(const CStr& other)
{
    if (other.IsEmpty())
        return *this;
    return Append(other.text);
}

CStr& CStr::AppendChar(char c)
{
    if (!c)
        return *this;
    char t[2] = {c, 0};
    return Append(t);
}

CStr& CStr::Replace(char from, char to)
{
    if (!text)
        return *this;
    for (char* p = text; *p; ++p)
        if (*p == from)
            *p = to;
    return *this;
}

CStr& CStr::ReplaceAll(const char* find, const char* with)
{
    if (!text || !find || !with || !*find)
        return *this;
    size_t findLen = std::strlen(find), withLen = std::strlen(with);
    size_t occurrences = 0;
    // The first pass counts non-overlapping matches, stepping past each one, so the second pass
    // writes exactly newLen bytes; "aaa" searched for "aa" counts one match.
    for (const char* p = std::strstr(text, find); p; p = std::strstr(p + findLen, find))
        ++occurrences;
    if (!occurrences)
        return *this;
    size_t len = std::strlen(text);
    // The addition comes before the subtraction, so the unsigned size never drops below zero;
    // "a-b-c" with "-" replaced by "" gives 5 + 0 - 2 = 3.
    size_t newLen = len + occurrences * withLen - occurrences * findLen;
    char* out = static_cast<char*>(std::malloc(newLen + 1));
    if (!out)
        return *this;
    char* o = out;
    const char* src = text;
    for (const char* p = std::strstr(src, find); p; p = std::strstr(src, find)) {
        std::memcpy(o, src, static_cast<size_t>(p - src));
        o += p - src;
        std::memcpy(o, with, withLen);
        o += withLen;
        src = p + findLen;
    }
    std::strcpy(o, src);
    std::free(text);
    text = out;
    return *this;
}

CStr& CStr::Trim()
{
    if (!text)
        return *this;
    int len = GetLength();
    // Nothing happens when neither end is a space, CR or LF. Only these three are trimmed; tabs
    // are kept.
    if (len == 0 || (!isTrimChar(text[0]) && !isTrimChar(text[len - 1])))
        return *this;
    int start = 0, end = len - 1;
    while (start < len && isTrimChar(text[start]))
        ++start;
    while (end >= start && isTrimChar(text[end]))
        --end;
    int n = end - start + 1;
    // When the text is all trim characters, start reaches len and n is 0. The result is "" kept in
    // the same block, not null.
    std::memmove(text, text + start, static_cast<size_t>(n));
    text[n] = 0;
    return *this;
}

CStr& CStr::MakeUpper()
{
    if (!text)
        return *this;
    for (char* p = text; *p; ++p)
        *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    return *this;
}

CStr& CStr::SetInt(int value)
{
    return Format("%d", value);
}

CStr& CStr::FormatV(const char* format, va_list args)
{
    if (!format) {
        Empty();
        return *this;
    }
    // Format into a new block first: an argument may point into our own text.
    va_list copy;
    va_copy(copy, args);
    // The first call, with no buffer, measures the length; the second writes into a block of
    // exactly n + 1 bytes. Each pass needs its own va_copy because one pass uses up a va_list.
    int n = VsnprintfC(nullptr, 0, format, copy);
    va_end(copy);
    if (n < 0) {
        Empty();
        return *this;
    }
    char* out = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
    if (!out)
        return *this;
    va_copy(copy, args);
    VsnprintfC(out, static_cast<size_t>(n) + 1, format, copy);
    va_end(copy);
    std::free(text);
    text = out;
    return *this;
}

CStr& CStr::Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
    return *this;
}

int CStr::ToInt() const
{
    // "null" in any letter case counts as 0, the same as an empty text.
    if (IsEmpty() || strcasecmp(text, "null") == 0)
        return 0;
    return std::atoi(text);
}

double CStr::ToDouble() const
{
    if (IsEmpty() || strcasecmp(text, "null") == 0)
        return 0.0;
    CStr copy(*this);
    // A comma is read as a decimal separator, so "3,5" gives 3.5. The replacement works on a copy,
    // so the stored text keeps its comma.
    copy.Replace(',', '.');
    return StrtodC(copy.text, nullptr);
}

CStr CStr::FromInt(int value)
{
    CStr s;
    s.SetInt(value);
    return s;
}
