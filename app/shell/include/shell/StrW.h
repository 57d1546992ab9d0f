// The main program's wide string CStrW (UTF-16), the text list CStrList and the typed
// printf-style formatter that every text of the program goes through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class CStrW;

// One argument of the formatter. Arguments carry their type, so a format text can never read
// an argument as something it is not: "%s" with a number prints the number, "%d" with a text
// prints the text, and a conversion without an argument stays in the output as written.
// This makes it safe to use texts from language files as formats.
class TextArg {
public:
    enum Kind { Int, UInt, Double, Wide, Narrow };

    TextArg(int v) : kind(Int), i(v) { }
    TextArg(long v) : kind(Int), i(v) { }
    TextArg(long long v) : kind(Int), i(v) { }
    TextArg(unsigned v) : kind(UInt), u(v) { }
    TextArg(unsigned long v) : kind(UInt), u(v) { }
    TextArg(unsigned long long v) : kind(UInt), u(v) { }
    TextArg(double v) : kind(Double), d(v) { }
    TextArg(const char16_t* t) : kind(Wide), w(t ? std::u16string_view(t) : std::u16string_view())
    {
    }
    TextArg(std::u16string_view t) : kind(Wide), w(t) { }
    TextArg(const std::u16string& t) : kind(Wide), w(t) { }
    TextArg(const CStrW& t);
    // 8-bit texts are UTF-8.
    TextArg(const char* t) : kind(Narrow), n(t ? std::string_view(t) : std::string_view()) { }
    TextArg(const std::string& t) : kind(Narrow), n(t) { }

    Kind kind;
    union {
        long long i;
        unsigned long long u;
        double d;
    };
    std::u16string_view w;
    std::string_view n;
};

// Formats by the printf rules: flags "-+ #0", width, precision ('*' takes an argument),
// length letters (h, l, ll, L, z, j, t, I64, accepted and ignored because arguments carry their
// type) and the conversions d i u o x X c s S f F e E g G; "%%" gives '%'. Numbers are written
// without the locale ('.' as decimal point). "%s" takes any text, wide or UTF-8.
std::u16string FormatText(std::u16string_view format, const TextArg* args, size_t count);

template <class... A> std::u16string FormatTextOf(std::u16string_view format, const A&... args)
{
    const TextArg list[sizeof...(A) + 1] = {TextArg(args)..., TextArg(0)};
    return FormatText(format, list, sizeof...(A));
}

// UTF-8 <-> UTF-16. Bytes that are not UTF-8 and unpaired surrogates become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
// Decodes UTF-8 into out, which has room for at least text.size() units; the units written.
size_t Utf8ToUtf16Into(std::string_view text, char16_t* out);
std::string Utf16ToUtf8(std::u16string_view text);

// Heap wide string: exactly one pointer to a zero-terminated UTF-16 text, null when empty.
// A null pointer and an empty text are the same string; operations that produce an empty
// result store null. Copies duplicate the text.
class CStrW {
public:
    CStrW() = default;
    // From 8-bit text (UTF-8, the program's "ANSI" text); null gives the empty string.
    CStrW(const char* text);
    // From UTF-8 bytes, decoded into the string's own buffer without an intermediate copy.
    static CStrW FromUtf8(std::string_view bytes);
    CStrW(const char16_t* text);
    CStrW(std::u16string_view text);
    CStrW(const std::u16string& text) : CStrW(std::u16string_view(text)) { }
    CStrW(const CStrW& other);
    CStrW(CStrW&& other) noexcept : text(other.text) { other.text = nullptr; }
    ~CStrW() { Empty(); }

    CStrW& operator=(const CStrW& other);
    CStrW& operator=(CStrW&& other) noexcept;
    CStrW& operator=(const char16_t* t) { return *this = CStrW(t); }

    // Frees the text and leaves null.
    void Empty();

    const char16_t* GetText() const { return text ? text : u""; }
    std::u16string_view View() const
    {
        return text ? std::u16string_view(text) : std::u16string_view();
    }
    int GetLength() const;
    bool IsEmpty() const { return !text || !text[0]; }

    CStrW& Append(const CStrW& other);
    CStrW& AppendText(const char16_t* t);

    // Substring: negative start or empty string give empty; count -1 takes the rest when start
    // lies inside the text; otherwise count is cut to what is left, and nothing left gives an
    // allocated empty text.
    CStrW Mid(int start, int count) const;
    // The first n characters (all when n is larger); empty for a negative n.
    CStrW Left(int n) const;
    // Removes spaces, tabs, CRs and LFs at both ends; nothing left gives null.
    CStrW& Trim();

    // Equal without regard to the case of A-Z and a-z; every other character must match.
    bool EqualsNoCase(const CStrW& other) const;
    bool DiffersNoCase(const CStrW& other) const { return !EqualsNoCase(other); }

    // Number value of the leading part; empty, "null" or no number give 0.
    int ToInt() const;
    // As ToInt, with ',' read as the decimal point.
    double ToDouble() const;
    // The value rounded to the given decimals (a bias of 0.5001), written with a decimal comma.
    CStrW& SetNumber(double value, int decimals);

    // Replaces the text by the formatted result (see FormatText).
    template <class... A> CStrW& Format(std::u16string_view format, const A&... args)
    {
        return *this = CStrW(FormatTextOf(format, args...));
    }

    // Replaces every occurrence of oldText by newText, left to right, non-overlapping.
    CStrW& Replace(const char16_t* oldText, const char16_t* newText);

    // New zero-terminated 8-bit copies the caller frees with free(); null for an empty string.
    // The program's 8-bit text is UTF-8, so both give the same bytes.
    char* ToAnsi() const;
    char* ToUtf8() const;
    // The same as a std::string (empty for an empty string).
    std::string Utf8() const;

    // Makes the text safe as a file name, in place.
    CStrW& MakeFileName();

    bool operator==(const CStrW& other) const { return View() == other.View(); }
    bool operator==(const char16_t* other) const
    {
        return View() == (other ? std::u16string_view(other) : std::u16string_view());
    }

    char16_t* text = nullptr;
};

inline TextArg::TextArg(const CStrW& t) : kind(Wide), w(t.View()) { }

// Growable list of heap texts, grown 512 entries at a time.
class CStrList {
public:
    CStrList() = default;
    CStrList(const CStrList&) = delete;
    CStrList& operator=(const CStrList&) = delete;
    ~CStrList() { RemoveAll(); }

    // Index of the new entry, or -1 when no array could be obtained; null is stored as "".
    int Add(const char16_t* text);
    int Add(const CStrW& text) { return Add(text.GetText()); }
    // Puts a copy of the text before every other entry; answers 0, or -1 when no storage could
    // be had (the list is then unchanged).
    int InsertFirst(const CStrW& text);
    // Frees every text, every record and the array; count and capacity become 0.
    void RemoveAll();

    int GetCount() const { return count; }
    int GetCapacity() const { return capacity; }
    // The text at index, "" out of range.
    const char16_t* GetAt(int index) const;
    // Empties the list and fills it with the fields of text split at separator; answers the
    // number of fields. A separator between double quotes belongs to the field; a quote that
    // opens a field or stands right before the separator ending it (or the text's end) is left
    // out, other quotes are kept. An empty text gives one empty field, a text ending in the
    // separator a last empty field. A field keeps at most SPLIT_FIELD_MAX characters.
    int SplitLine(std::u16string_view text, char16_t separator);
    static constexpr int SPLIT_FIELD_MAX = 63999;

    struct Item {
        CStrW text;
    };
    int count = 0;
    Item** items = nullptr;
    int capacity = 0;
};
