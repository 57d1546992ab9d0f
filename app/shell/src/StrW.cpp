/*
 * Provides CStrW, a UTF-16 string whose only state is a text pointer that is either null or a
 * malloc'd, zero-terminated buffer. Alongside it are UTF-8/UTF-16 converters, a printf-like
 * formatter that reads typed TextArg values, and CStrList, a growable array of heap items each
 * holding a CStrW. The formatter walks the format text and parses each conversion into a
 * Conversion. Numbers go to FormatC through a rebuilt C format, while text and characters are
 * padded here. CStrW methods that build new text go through the converters or dup16, and an empty
 * result is mostly kept as a null pointer rather than an allocated terminator.
 */
#include "shell/StrW.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/numbers.h"

namespace {

// Counts units up to the terminator; a null pointer counts as 0, which is how the null text of an
// empty CStrW reads as length 0.
size_t length16(const char16_t* t)
{
    size_t n = 0;
    if (t)
        while (t[n])
            ++n;
    return n;
}

// A heap copy of n units with a terminator; null when n is 0 and allocateEmpty is false.
char16_t* dup16(const char16_t* t, size_t n, bool allocateEmpty = false)
{
    if (n == 0 && !allocateEmpty)
        return nullptr;
    // Allocation failure throws std::bad_alloc instead of returning null, so callers need no null
    // check on a non-empty copy.
    auto* p = static_cast<char16_t*>(std::malloc((n + 1) * sizeof(char16_t)));
    if (!p)
        throw std::bad_alloc();
    if (n)
        std::memcpy(p, t, n * sizeof(char16_t));
    p[n] = 0;
    return p;
}

// Only space, tab, CR and LF count as blank here; vertical tab and form feed are kept by Trim and
// by trimmedCopy.
bool isBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// Folds only ASCII A to Z by adding 32, e.g. 'Q' (81) becomes 'q' (113); accented letters and
// other scripts stay as they are, so comparisons built on it ignore case for ASCII only.
char16_t foldAscii(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

std::u16string trimmedCopy(std::u16string_view v)
{
    size_t b = 0, e = v.size();
    while (b < e && isBlank(v[b]))
        ++b;
    while (e > b && isBlank(v[e - 1]))
        --e;
    return std::u16string(v.substr(b, e - b));
}

bool equalsNullWord(std::u16string_view v)
{
    if (v.size() != 4)
        return false;
    return foldAscii(v[0]) == u'n' && foldAscii(v[1]) == u'u' && foldAscii(v[2]) == u'l' &&
           foldAscii(v[3]) == u'l';
}

// ---- the formatter ----

// One printf conversion of a format text: its flags, width, precision and letter.
struct Conversion {
    // Flags are kept in the order first seen, each at most once.
    std::string flags;
    // Width and precision of -1 mean not given in the format.
    int width = -1;
    int precision = -1;
    char conv = 0;
};

// Pads with spaces up to the width, on the right when the '-' flag is present and otherwise on the
// left; longer text is never cut, e.g. "ab" with width 5 becomes "   ab", or "ab   " with '-'.
std::u16string pad(std::u16string body, const Conversion& s)
{
    if (s.width > 0 && body.size() < size_t(s.width)) {
        const size_t fill = size_t(s.width) - body.size();
        if (s.flags.find('-') != std::string::npos)
            body.append(fill, u' ');
        else
            body.insert(0, fill, u' ');
    }
    return body;
}

// The C format of one number conversion, with the given length letters and conversion letter.
std::string numberFormat(const Conversion& s, const char* length, char conv)
{
    // Rebuilds the C format from the parsed parts, e.g. flags "-0", width 5, precision 2 and 'f'
    // give "%-05.2f"; passing "ll" makes FormatC read a 64-bit integer whatever length letters the
    // source format had.
    std::string f = "%";
    f += s.flags;
    if (s.width >= 0)
        f += std::to_string(s.width);
    if (s.precision >= 0)
        f += "." + std::to_string(s.precision);
    f += length;
    f += conv;
    return f;
}

std::u16string formatNumber(const Conversion& s, const TextArg& a)
{
    std::string out;
    switch (s.conv) {
    case 'd':
    case 'i': {
        // A double is truncated toward zero, e.g. 3.7 prints as 3; NaN, infinities and values
        // beyond about ±9.2e18, where the cast to long long has no defined result, print as 0.
        long long v =
            a.kind == TextArg::Int    ? a.i
            : a.kind == TextArg::UInt ? static_cast<long long>(a.u)
            : a.kind == TextArg::Double
                ? (std::isfinite(a.d) && std::fabs(a.d) < 9.2e18 ? static_cast<long long>(a.d) : 0)
                : 0;
        out = FormatC(numberFormat(s, "ll", 'd').c_str(), v);
        break;
    }
    case 'u':
    case 'o':
    case 'x':
    case 'X': {
        unsigned long long v;
        // Ints below INT_MIN keep their full 64-bit pattern; negative doubles, NaN and doubles
        // from 1.8e19 up become 0 instead of going through an undefined cast.
        if (a.kind == TextArg::UInt)
            v = a.u;
        else if (a.kind == TextArg::Int)
            // A negative int read by "%x" shows its 32-bit pattern, as C does for an int.
            v = (a.i < 0 && a.i >= INT_MIN)
                    ? static_cast<unsigned long long>(static_cast<unsigned>(a.i))
                    : static_cast<unsigned long long>(a.i);
        else
            v = (std::isfinite(a.d) && a.d >= 0 && a.d < 1.8e19)
                    ? static_cast<unsigned long long>(a.d)
                    : 0;
        out = FormatC(numberFormat(s, "ll", s.conv).c_str(), v);
        break;
    }
    default: {  // f F e E g G
        // Integer arguments are widened to double, so "%f" with Int 2 prints 2.000000.
        double v = a.kind == TextArg::Double ? a.d
                   : a.kind == TextArg::Int  ? static_cast<double>(a.i)
                                             : static_cast<double>(a.u);
        out = FormatC(numberFormat(s, "", s.conv).c_str(), v);
        break;
    }
    }
    return Utf8ToUtf16(out);
}

// Gives the plain text of an argument for %s and %c; doubles use "%g", so 0.5 gives "0.5" and 1e20
// gives "1e+20".
std::u16string argText(const TextArg& a)
{
    switch (a.kind) {
    case TextArg::Wide:
        return std::u16string(a.w);
    case TextArg::Narrow:
        return Utf8ToUtf16(a.n);
    case TextArg::Int:
        return Utf8ToUtf16(std::to_string(a.i));
    case TextArg::UInt:
        return Utf8ToUtf16(std::to_string(a.u));
    case TextArg::Double:
        return Utf8ToUtf16(FormatC("%g", a.d));
    }
    return {};
}

}  // namespace

// ---- UTF conversions ----

// Decodes UTF-8 into out, which has room for at least s.size() units (no sequence gives more
// units than it has bytes); answers the units written.
size_t Utf8ToUtf16Into(std::string_view s, char16_t* out)
{
    size_t w = 0;
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out[w++] = c;
            ++i;
            continue;
        }
        int extra;
        uint32_t cp;
        uint32_t min;
        // Lead bytes C0, C1 and F5 to FF, and stray continuation bytes, become U+FFFD at once; min
        // rejects overlong forms of the other leads, e.g. E0 80 80 decodes to 0, which is below
        // 0x800.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1, cp = c & 0x1F, min = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2, cp = c & 0x0F, min = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3, cp = c & 0x07, min = 0x10000;
        } else {
            out[w++] = 0xFFFD;
            ++i;
            continue;
        }
        int k = 1;
        // Gathers up to extra continuation bytes, each adding 6 bits: E2 82 AC gives 0x02, then
        // 0x82, then 0x20AC, one UTF-16 unit.
        for (; k <= extra && i + k < n; ++k) {
            const unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80)
                break;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // A short or broken sequence, an overlong form, a value past U+10FFFF or an encoded
        // surrogate each yield exactly one U+FFFD.
        if (k <= extra || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out[w++] = 0xFFFD;
            i += k;  // the bytes read so far; a non-continuation byte starts over
            continue;
        }
        i += extra + 1;
        // Code points above the BMP become a surrogate pair, e.g. 0x1F600 minus 0x10000 is 0xF600,
        // giving 0xD83D and 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out[w++] = static_cast<char16_t>(0xD800 + (cp >> 10));
            out[w++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out[w++] = static_cast<char16_t>(cp);
        }
    }
    return w;
}

std::u16string Utf8ToUtf16(std::string_view s)
{
    // Sized to the byte count, the upper bound on units, then shrunk to what was written.
    std::u16string out(s.size(), u'\0');
    out.resize(Utf8ToUtf16Into(s, out.data()));
    return out;
}

std::string Utf16ToUtf8(std::u16string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t cp = s[i];
        // A high surrogate followed by a low one combines into one code point; any other surrogate
        // unit becomes U+FFFD, written as EF BF BD, so every unit yields well-formed UTF-8.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        // UTF-8 widths: below 0x80 one byte, below 0x800 two, below 0x10000 three, otherwise four.
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// ---- the formatter ----

std::u16string FormatText(std::u16string_view f, const TextArg* args, size_t count)
{
    // Copies text unchanged and expands each printf-style conversion with the next TextArg in
    // turn; "%%" gives one '%'.
    std::u16string out;
    out.reserve(f.size() + 16);
    size_t next = 0;
    size_t i = 0;
    while (i < f.size()) {
        const char16_t c = f[i];
        if (c != u'%') {
            out.push_back(c);
            ++i;
            continue;
        }
        // start marks the '%' so that a conversion which cannot be expanded is copied back
        // verbatim.
        const size_t start = i++;
        if (i < f.size() && f[i] == u'%') {
            out.push_back(u'%');
            ++i;
            continue;
        }
        Conversion s;
        bool starMissing = false;
        while (i < f.size() &&
               (f[i] == u'-' || f[i] == u'+' || f[i] == u' ' || f[i] == u'#' || f[i] == u'0')) {
            // Repeated flags are stored once, e.g. "%--5d" keeps a single '-'.
            if (s.flags.find(char(f[i])) == std::string::npos)
                s.flags += char(f[i]);
            ++i;
        }
        // Reads a width or precision either from digits, capped at 4096, or from '*', which takes
        // the next argument only when it is Int or UInt; any other kind, or no argument left, sets
        // starMissing so the conversion is written out as it stands.
        auto readNumber = [&](int& target) {
            if (i < f.size() && f[i] == u'*') {
                ++i;
                if (next < count &&
                    (args[next].kind == TextArg::Int || args[next].kind == TextArg::UInt)) {
                    long long v = args[next].kind == TextArg::Int
                                      ? args[next].i
                                      : static_cast<long long>(args[next].u);
                    ++next;
                    // A negative '*' width means left-justify, as in C: -4 becomes the '-' flag
                    // with width 4; a negative '*' precision becomes -1, that is, not given.
                    if (v < 0 && &target == &s.width) {
                        s.flags += '-';
                        v = -v;
                    }
                    target = v < 0 ? -1 : static_cast<int>(v > 4096 ? 4096 : v);
                } else {
                    starMissing = true;
                }
                return;
            }
            long long v = -1;
            while (i < f.size() && f[i] >= u'0' && f[i] <= u'9') {
                v = (v < 0 ? 0 : v) * 10 + (f[i] - u'0');
                if (v > 4096)
                    v = 4096;  // widths beyond a page of text are not meant
                ++i;
            }
            if (v >= 0)
                target = static_cast<int>(v);
        };
        readNumber(s.width);
        if (i < f.size() && f[i] == u'.') {
            ++i;
            // A lone '.' means precision 0, e.g. "%.s" prints no characters of its string.
            s.precision = 0;
            readNumber(s.precision);
        }
        // Length letters carry no meaning here: the arguments know their type.
        while (i < f.size()) {
            const char16_t l = f[i];
            if (l == u'h' || l == u'l' || l == u'L' || l == u'z' || l == u'j' || l == u't' ||
                l == u'q') {
                ++i;
            } else if (l == u'I' && i + 2 < f.size() && f[i + 1] == u'6' && f[i + 2] == u'4') {
                i += 3;
            } else {
                break;
            }
        }
        const char16_t conv = i < f.size() ? f[i] : 0;
        const bool known =
            conv && std::u16string_view(u"diuoxXcsSfFeEgG").find(conv) != std::u16string_view::npos;
        if (!known || starMissing || next >= count) {
            // Not a conversion we know, or no argument for it: the text stays as written.
            const size_t end = known ? i + 1 : i;
            // An unknown letter is not consumed, so for "%k" only "%" is copied here and 'k' is
            // copied as plain text on the next pass; a trailing "%5" is copied whole.
            out.append(f.substr(start, end - start));
            i = end;
            continue;
        }
        ++i;
        s.conv = static_cast<char>(conv);
        const TextArg& a = args[next++];
        if (s.conv == 's' || s.conv == 'S') {
            std::u16string body = argText(a);
            // Precision cuts %s text before padding, e.g. "%.2s" of "abcd" gives "ab".
            if (s.precision >= 0 && body.size() > size_t(s.precision))
                body.resize(size_t(s.precision));
            out += pad(std::move(body), s);
        } else if (s.conv == 'c') {
            std::u16string body;
            // An integer for %c is taken as one UTF-16 unit, keeping only its low 16 bits; any
            // other argument gives the first unit of its text, or nothing if that text is empty.
            if (a.kind == TextArg::Int || a.kind == TextArg::UInt)
                body.push_back(static_cast<char16_t>(
                    a.kind == TextArg::Int ? a.i : static_cast<long long>(a.u)));
            else
                body = argText(a).substr(0, 1);
            out += pad(std::move(body), s);
        } else if (a.kind == TextArg::Wide || a.kind == TextArg::Narrow) {
            // A text given for a number conversion is written as text.
            out += pad(argText(a), s);
        } else {
            // For numbers, width and precision are applied by FormatC through the rebuilt format,
            // not by pad.
            out += formatNumber(s, a);
        }
    }
    return out;
}

// ---- CStrW ----

CStrW::CStrW(const char* t)
{
    // Null or empty input leaves the string null; otherwise the bytes are decoded as UTF-8.
    if (t && *t)
        *this = FromUtf8(t);
}

CStrW CStrW::FromUtf8(std::string_view bytes)
{
    CStrW r;
    if (bytes.empty())
        return r;
    // Decoded straight into the string's own buffer, which is then cut to what was written:
    // a long reply is held once as bytes and once as text, never in further copies.
    auto* p = static_cast<char16_t*>(std::malloc((bytes.size() + 1) * sizeof(char16_t)));
    if (!p)
        throw std::bad_alloc();
    const size_t n = Utf8ToUtf16Into(bytes, p);
    p[n] = 0;
    // The shrink happens only when decoding produced fewer units than bytes; if realloc fails, the
    // larger buffer is kept and stays usable.
    if (n < bytes.size())
        if (auto* shrunk = static_cast<char16_t*>(std::realloc(p, (n + 1) * sizeof(char16_t))))
            p = shrunk;
    r.text = p;
    if (p[0] == 0)
        r.Empty();  // an empty result is null
    return r;
}

// Copies up to the terminator; a null or empty source leaves the new string null.
CStrW::CStrW(const char16_t* t) : text(dup16(t, length16(t))) { }

CStrW::CStrW(std::u16string_view t) : text(dup16(t.data(), t.size())) { }

CStrW::CStrW(const CStrW& other) : text(dup16(other.text, length16(other.text))) { }

CStrW& CStrW::operator=(const CStrW& other)
{
    if (this != &other) {
        // The copy is made before the old buffer is freed, so a thrown bad_alloc leaves this
        // string unchanged.
        char16_t* copy = dup16(other.text, length16(other.text));
        Empty();
        text = copy;
    }
    return *this;
}

CStrW& CStrW::operator=(CStrW&& other) noexcept
{
    if (this != &other) {
        // Takes over the other buffer without copying and leaves the source null, which is its
        // empty state.
        Empty();
        text = other.text;
        other.text = nullptr;
    }
    return *this;
}

void CStrW::Empty()
{
    // Releases with free, matching the malloc and realloc that made the buffer; afterwards the
    // string is empty.
    std::free(text);
    text = nullptr;
}

int CStrW::GetLength() const
{
    // Counts units on each call, so this is linear in the length; a surrogate pair counts as two.
    return static_cast<int>(length16(text));
}

CStrW& CStrW::Append(const CStrW& other)
{
    return AppendText(other.text);
}

CStrW& CStrW::AppendText(const char16_t* t)
{
    const size_t add = length16(t);
    if (add == 0)
        return *this;
    const size_t have = length16(text);
    if (t >= text && t < text + have) {
        // Appending a piece of ourselves: copy it before the buffer moves.
        const std::u16string copy(t, add);
        return AppendText(copy.c_str());
    }
    // realloc may move the buffer, which is why a source inside it was copied first; with text
    // null, realloc allocates fresh.
    auto* p = static_cast<char16_t*>(std::realloc(text, (have + add + 1) * sizeof(char16_t)));
    if (!p)
        throw std::bad_alloc();
    std::memcpy(p + have, t, add * sizeof(char16_t));
    p[have + add] = 0;
    text = p;
    return *this;
}

CStrW CStrW::Mid(int start, int count) const
{
    CStrW r;
    const int len = GetLength();
    // A negative start or an empty source gives a null result.
    if (len == 0 || start < 0)
        return r;
    // count -1 means up to the end, e.g. Mid(2, -1) of "abcd" is "cd"; a start at or past the end
    // then gives null.
    if (count == -1) {
        if (start < len)
            r.text = dup16(text + start, size_t(len - start));
        return r;
    }
    // Otherwise count is clamped to what is left, and a request for nothing gives an allocated
    // empty string rather than null, e.g. Mid(3, 5) of "abcd" is "d" and Mid(9, 2) is an allocated
    // empty string.
    const int left = start < len ? len - start : 0;
    if (count > left)
        count = left;
    if (count <= 0) {
        r.text = dup16(nullptr, 0, true);
        return r;
    }
    r.text = dup16(text + start, size_t(count));
    return r;
}

CStrW CStrW::Left(int n) const
{
    CStrW r;
    const int len = GetLength();
    if (n < 0 || len == 0)
        return r;
    // n past the end is clamped to the length, and n of 0 gives null through dup16.
    r.text = dup16(text, size_t(n < len ? n : len));
    return r;
}

CStrW& CStrW::Trim()
{
    const size_t len = length16(text);
    // Nothing moves when neither end is blank; trimming works in place with memmove and keeps the
    // larger allocation.
    if (len == 0 || (!isBlank(text[0]) && !isBlank(text[len - 1])))
        return *this;
    size_t b = 0, e = len;
    while (b < e && isBlank(text[b]))
        ++b;
    while (e > b && isBlank(text[e - 1]))
        --e;
    // An all-blank string becomes null.
    if (b == e) {
        Empty();
        return *this;
    }
    std::memmove(text, text + b, (e - b) * sizeof(char16_t));
    text[e - b] = 0;
    return *this;
}

bool CStrW::EqualsNoCase(const CStrW& other) const
{
    // Two empty strings are equal; an empty and a non-empty one never are.
    const bool a = IsEmpty(), b = other.IsEmpty();
    if (a || b)
        return a && b;
    const char16_t* p = text;
    const char16_t* q = other.text;
    for (; *p && *q; ++p, ++q)
        if (foldAscii(*p) != foldAscii(*q))
            return false;
    // Equal only if both ran out together, so a prefix such as "ab" against "abc" is unequal.
    return *p == *q;
}

int CStrW::ToInt() const
{
    if (IsEmpty())
        return 0;
    // Blanks at either end and the word null are ignored before parsing, e.g. " 42 " gives 42 and
    // "Null" gives 0.
    const std::u16string t = trimmedCopy(View());
    if (t.empty() || equalsNullWord(t))
        return 0;
    const std::string s = Utf16ToUtf8(t);
    errno = 0;
    // strtol reads base-10 digits after an optional sign and stops at the first other character,
    // so "12abc" gives 12 and "abc" gives 0.
    const long v = std::strtol(s.c_str(), nullptr, 10);
    // Out-of-range texts give the nearest int instead of an undefined value.
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

double CStrW::ToDouble() const
{
    if (IsEmpty() || equalsNullWord(View()))
        return 0;
    std::u16string t = trimmedCopy(View());
    // A comma decimal separator is accepted by turning it into a dot, so "1,5" is read the same as
    // "1.5".
    for (auto& c : t)
        if (c == u',')
            c = u'.';
    const std::string s = Utf16ToUtf8(t);
    return StrtodC(s.c_str(), nullptr);
}

CStrW& CStrW::SetNumber(double v, int n)
{
    // Decimals are clamped to 0..30.
    if (n < 0)
        n = 0;
    if (n > 30)
        n = 30;
    const double f = std::pow(10.0, n);
    // Rounds half away from zero before printing: 2.345 with n 2 gives 234.5 + 0.5001 = 235.0001,
    // so k is 235 and the text is "2.35"; the 0.0001 beyond one half also rounds up products that
    // land just below .5 in binary.
    const double scaled = std::fabs(v) * f + 0.5001;
    std::string s;
    if (std::isfinite(scaled) && scaled < 1.8e19) {
        const unsigned long long k = static_cast<unsigned long long>(scaled);
        // A value that rounds to 0 keeps a positive sign, so -0.001 with n 2 prints "0.00" instead
        // of "-0.00".
        const double sign = (v < 0 && k != 0) ? -1.0 : 1.0;
        s = FormatC("%.*f", n, sign * static_cast<double>(k) / f);
    } else {
        // Beyond the range of the rounding: the value as it is (an infinity or not a number
        // included), never a cast that has no defined result.
        s = FormatC("%.*f", n, v);
    }
    for (auto& c : s)
        if (c == '.')
            c = ',';
    return *this = CStrW(s.c_str());
}

CStrW& CStrW::Replace(const char16_t* oldText, const char16_t* newText)
{
    // An empty string, a null argument or an empty search text leaves the string unchanged.
    if (IsEmpty() || !oldText || !newText || !oldText[0])
        return *this;
    const std::u16string_view from(oldText), to(newText), src = View();
    std::u16string out;
    size_t pos = 0;
    bool changed = false;
    for (;;) {
        // Matches are found left to right without overlap, and the search resumes after each
        // replaced piece, so replacement text is never rescanned; "aaa" with "aa" replaced by "b"
        // gives "ba".
        const size_t hit = src.find(from, pos);
        if (hit == std::u16string_view::npos)
            break;
        out.append(src.substr(pos, hit - pos));
        out.append(to);
        pos = hit + from.size();
        changed = true;
    }
    // With no match the buffer is not reallocated.
    if (!changed)
        return *this;
    out.append(src.substr(pos));
    // An empty result becomes null.
    return *this = CStrW(std::u16string_view(out));
}

std::string CStrW::Utf8() const
{
    return Utf16ToUtf8(View());
}

char* CStrW::ToUtf8() const
{
    // An empty string gives null rather than an allocated empty text.
    if (IsEmpty())
        return nullptr;
    const std::string s = Utf8();
    // The caller owns the returned malloc'd copy and releases it with free.
    char* p = static_cast<char*>(std::malloc(s.size() + 1));
    if (!p)
        throw std::bad_alloc();
    std::memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

char* CStrW::ToAnsi() const
{
    // Returns the same UTF-8 bytes as ToUtf8; no other code page is produced.
    return ToUtf8();
}

CStrW& CStrW::MakeFileName()
{
    if (IsEmpty())
        return *this;
    // Each listed character is overwritten in place by one fixed character, so the length never
    // changes; characters not listed, including other non-ASCII letters, are left as they are.
    for (char16_t* p = text; *p; ++p) {
        char16_t& c = *p;
        switch (c) {
        case u' ':
        case u'#':
        case u'&':
        case u'?':
        case u'@':
            c = u'_';
            break;
        case u'!':
        case u'%':
        case u'/':
        case u'<':
        case u'>':
        case u'\\':
        case u'{':
        case u'|':
        case u'}':
            c = u'I';
            break;
        case u'"':
        case u'\'':
        case u'*':
        case u'+':
        case u',':
        case u':':
        case u';':
        case u'=':
        case u'`':
        case u'~':
            c = u'-';
            break;
        case u'$':
            c = u'S';
            break;
        case u'\u00C4':
            c = u'A';
            break;
        case u'\u00E4':
            c = u'a';
            break;
        case u'\u00D6':
            c = u'O';
            break;
        case u'\u00F6':
            c = u'o';
            break;
        case u'\u00DC':
            c = u'Y';
            break;
        case u'\u00FC':
            c = u'y';
            break;
        case u'\u00D5':
        case u'\u00F5':
            c = u'6';
            break;
        default:
            break;
        }
    }
    return *this;
}

// ---- CStrList ----

int CStrList::Add(const char16_t* t)
{
    // The pointer array grows by 512 slots at a time; on allocation failure -1 is returned and the
    // list stays as it was.
    if (count >= capacity) {
        const int grown = capacity + 512;
        auto** p = static_cast<Item**>(std::realloc(items, sizeof(Item*) * size_t(grown)));
        if (!p)
            return -1;
        items = p;
        capacity = grown;
    }
    // Each entry is a separate Item from new, which RemoveAll deletes one by one before freeing
    // the array.
    Item* item = new (std::nothrow) Item;
    if (!item)
        return -1;
    // A null text is stored as empty, which leaves the entry's CStrW null.
    item->text = CStrW(t ? t : u"");
    items[count] = item;
    return count++;
}

int CStrList::InsertFirst(const CStrW& t)
{
    // Appended first, then every earlier pointer shifts up one place, which costs time linear in
    // the count; returns 0 on success.
    const int index = Add(t);
    if (index < 0)
        return -1;
    Item* item = items[index];
    for (int i = index; i > 0; --i)
        items[i] = items[i - 1];
    items[0] = item;
    return 0;
}

void CStrList::RemoveAll()
{
    for (int i = 0; i < count; ++i)
        delete items[i];
    std::free(items);
    items = nullptr;
    count = 0;
    capacity = 0;
}

const char16_t* CStrList::GetAt(int index) const
{
    // Out-of-range indexes give an empty literal rather than null.
    if (index < 0 || index >= count)
        return u"";
    return items[index]->text.GetText();
}

int CStrList::SplitLine(std::u16string_view text, char16_t separator)
{
    // Replaces any previous contents; the returned count includes empty fields, so an empty line
    // gives 1 and "a," gives 2.
    RemoveAll();
    std::u16string field;
    bool quoted = false;
    bool atStart = true;  // no character of the field read yet
    for (size_t i = 0; i <= text.size(); ++i) {
        // The pass one past the end flushes the last field; a separator inside quotes is kept as
        // text.
        if (i == text.size() || (text[i] == separator && !quoted)) {
            Add(field.c_str());
            field.clear();
            atStart = true;
            continue;
        }
        const char16_t c = text[i];
        const bool first = atStart;
        atStart = false;
        // Each quote toggles quoting; a quote at the very start or end of a field is dropped and
        // one inside is kept, so a,"b,c",d splits into a, b,c and d.
        if (c == u'"') {
            quoted = !quoted;
            const bool last = i + 1 == text.size() || text[i + 1] == separator;
            if (first || last)
                continue;
        }
        // Characters past SPLIT_FIELD_MAX are dropped, but quotes are still tracked.
        if (field.size() < size_t(SPLIT_FIELD_MAX))
            field.push_back(c);
    }
    return count;
}
