/*
 * Tests the UTF-16 string CStrW and the list CStrList. CStrW keeps an empty value as a null text
 * and gives a null result for some empty results of Mid, Left and Trim, while others are an
 * allocated empty text. Copies own separate buffers, and appending a piece of its own buffer
 * works. The tests also cover slicing and trimming, ASCII-only case folding, number parsing and
 * formatting that ignore the C locale, a typed Format that tolerates bad format strings, Replace,
 * mapping to a file name, and UTF-8 conversion. For the list they cover growth in steps of 512,
 * insertion at the front and splitting lines with quoted fields.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "shell/StrW.h"

namespace {
// Copies through View, so a null text compares equal to u"".
std::u16string S(const CStrW& s)
{
    return std::u16string(s.View());
}
}  // namespace

TEST(CStrW, EmptyIsNullAndCopiesDuplicate)
{
    CStrW a;
    EXPECT_EQ(a.text, nullptr);
    EXPECT_EQ(std::u16string(a.GetText()), u"");
    CStrW b(u"");
    EXPECT_EQ(b.text, nullptr);  // an empty result is stored as null
    CStrW c(static_cast<const char*>(nullptr));
    EXPECT_EQ(c.text, nullptr);
    CStrW d(u"Kiht");
    CStrW e(d);
    // A copy gets its own buffer, not the source's pointer.
    EXPECT_NE(d.text, e.text);
    EXPECT_EQ(S(e), u"Kiht");
    e = a;
    EXPECT_EQ(e.text, nullptr);
    CStrW f("Tõnismägi");  // 8-bit text is UTF-8
    EXPECT_EQ(S(f), u"Tõnismägi");
    // The length counts UTF-16 units: nine letters, although the UTF-8 input has eleven bytes.
    EXPECT_EQ(f.GetLength(), 9);
}

TEST(CStrW, AppendIncludingItself)
{
    CStrW s(u"ab");
    s.AppendText(nullptr);
    s.Append(CStrW());
    EXPECT_EQ(S(s), u"ab");
    // The source points into the buffer being grown, so it must be read before that buffer is
    // replaced.
    s.AppendText(s.text);  // a piece of its own buffer
    EXPECT_EQ(S(s), u"abab");
    CStrW t;
    t.AppendText(u"x");
    EXPECT_EQ(S(t), u"x");
}

TEST(CStrW, MidLeftAndTrim)
{
    const CStrW s(u"Tarnavel");
    struct Case {
        int start, count;
        const char16_t* want;
        bool allocated;  // an allocated empty text rather than null
    } cases[] = {
        {0, 3, u"Tar", true}, {3, -1, u"navel", true}, {8, -1, u"", false},
        {20, -1, u"", false}, {-1, 2, u"", false},     {6, 10, u"el", true},
        {8, 2, u"", true},    {2, 0, u"", true},       {2, -5, u"", true},
    };
    for (const Case& c : cases) {
        const CStrW m = s.Mid(c.start, c.count);
        EXPECT_EQ(S(m), c.want) << c.start << "," << c.count;
        EXPECT_EQ(m.text != nullptr, c.allocated) << c.start << "," << c.count;
    }
    EXPECT_EQ(CStrW().Mid(0, 2).text, nullptr);
    EXPECT_EQ(S(s.Left(3)), u"Tar");
    EXPECT_EQ(S(s.Left(30)), u"Tarnavel");
    EXPECT_EQ(s.Left(-1).text, nullptr);

    CStrW t(u" \t\r\nkiht \n");
    t.Trim();
    EXPECT_EQ(S(t), u"kiht");
    CStrW only(u" \t \r\n");
    only.Trim();
    // Trimming everything leaves null rather than an allocated empty text.
    EXPECT_EQ(only.text, nullptr);
    CStrW inner(u"a b");
    inner.Trim();
    EXPECT_EQ(S(inner), u"a b");
}

TEST(CStrW, EqualsNoCaseFoldsAsciiOnly)
{
    struct Case {
        const char16_t* a;
        const char16_t* b;
        bool equal;
    } cases[] = {
        {u"Kiht", u"KIHT", true}, {u"Ääre", u"ääre", false}, {u"", nullptr, true},
        {u"a", u"", false},       {u"ab", u"abc", false},    {u"x[1]", u"X[1]", true},
        {u"@", u"`", false},  // characters next to the letters are not folded
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CStrW(c.a).EqualsNoCase(CStrW(c.b)), c.equal);
        EXPECT_EQ(CStrW(c.a).DiffersNoCase(CStrW(c.b)), !c.equal);
    }
}

TEST(CStrW, NumberTexts)
{
    struct D {
        const char16_t* text;
        double want;
    } doubles[] = {
        {u" 12,5 ", 12.5},  {u"NULL", 0},  {u"1,234,5", 1.234}, {u"", 0},       {u"abc", 0},
        {u"-3.25x", -3.25}, {u"\t7\n", 7}, {u"null ", 0},       {u"1e3", 1000},
    };
    for (const D& d : doubles)
        EXPECT_DOUBLE_EQ(CStrW(d.text).ToDouble(), d.want) << std::string(CStrW(d.text).Utf8());
    struct I {
        const char16_t* text;
        int want;
    } ints[] = {
        {u" 42 ", 42},
        {u"Null", 0},
        {u"-17abc", -17},
        {u"x1", 0},
        {u"+5", 5},
        {u"", 0},
        {u"99999999999", 2147483647},
        {u"-99999999999", -2147483647 - 1},
    };
    for (const I& i : ints)
        EXPECT_EQ(CStrW(i.text).ToInt(), i.want) << std::string(CStrW(i.text).Utf8());
}

TEST(CStrW, NumberTextsIgnoreTheLocale)
{
    const char* had = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = had ? had : "C";
    // The test runs only where a comma-decimal locale exists; the locale is restored only on the
    // path that changed it.
    if (!std::setlocale(LC_NUMERIC, "et_EE.UTF-8"))
        GTEST_SKIP() << "no Estonian locale";
    // Format still writes a point and SetNumber a comma, whatever LC_NUMERIC says.
    EXPECT_DOUBLE_EQ(CStrW(u"12,5").ToDouble(), 12.5);
    CStrW s;
    s.Format(u"%.2f", 2.5);
    EXPECT_EQ(S(s), u"2.50");
    s.SetNumber(2.5, 1);
    EXPECT_EQ(S(s), u"2,5");
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(CStrW, SetNumberRoundsWithItsBias)
{
    struct Case {
        double v;
        int decimals;
        const char16_t* want;
    } cases[] = {
        {2.345, 2, u"2,35"}, {-0.004, 2, u"0,00"},  {1234.5, 0, u"1235"},
        {0.125, 2, u"0,13"}, {0.12449, 2, u"0,12"}, {-1.5, 0, u"-2"},
        {0.0, 3, u"0,000"},  {-2.5, 1, u"-2,5"},    {1.5000000074505806, 5, u"1,50000"},
    };
    for (const Case& c : cases) {
        CStrW s;
        s.SetNumber(c.v, c.decimals);
        EXPECT_EQ(S(s), c.want) << c.v << " " << c.decimals;
    }
    // Values beyond the rounding's integer range and non-finite values are written, not cast.
    CStrW big;
    big.SetNumber(1e300, 2);
    // 1e300 with two decimals is 301 digits, the comma and two zeros: 304 units.
    EXPECT_EQ(big.GetLength(), 304);
    CStrW inf;
    inf.SetNumber(std::numeric_limits<double>::infinity(), 5);
    EXPECT_EQ(S(inf), u"inf");
}

TEST(CStrW, FormatIsTypedAndSafe)
{
    CStrW s;
    // Arguments carry their types, so %s takes a CStrW, a UTF-16 pointer or an 8-bit pointer
    // alike.
    s.Format(u"%s:%d%s", CStrW(u"host"), 8080, u"/tee?x=1");
    EXPECT_EQ(S(s), u"host:8080/tee?x=1");
    struct Case {
        std::u16string got;
        const char16_t* want;
    } cases[] = {
        {FormatTextOf(u"%02d:%02d:%02d", 5, 7, 9), u"05:07:09"},
        {FormatTextOf(u"%04d%02d", 2015, 3), u"201503"},
        {FormatTextOf(u"%.3f|%8.2f|%-5d|%5s|%-3s|", 1.23456, 2.5, 42, u"ab", "c"),
         u"1.235|    2.50|42   |   ab|c  |"},
        {FormatTextOf(u"%x %X %u %o %c", 255, 255u, 7u, 8, u'õ'), u"ff FF 7 10 õ"},
        {FormatTextOf(u"%ls %hs %S", u"wide", "narrow", u"S"), u"wide narrow S"},
        {FormatTextOf(u"100%% %d%%", 5), u"100% 5%"},
        {FormatTextOf(u"%.2s", u"abcdef"), u"ab"},
        {FormatTextOf(u"%*d|%-*d|%.*f", 4, 7, 3, 1, 2, 3.14159), u"   7|1  |3.14"},
        {FormatTextOf(u"%I64d %lld %zu", 1LL << 40, -5LL, size_t(9)), u"1099511627776 -5 9"},
        {FormatTextOf(u"%g %e", 0.5, 1500.0), u"0.5 1.500000e+03"},
        {FormatTextOf(u"%d", -2147483647 - 1), u"-2147483648"},
        {FormatTextOf(u"%x", -1), u"ffffffff"},
        // A format from outside: missing arguments stay as written, extra ones are ignored,
        // a number for "%s" and a text for "%d" are written as they are.
        {FormatTextOf(u"Faili %s ei leitud %s %n %d"), u"Faili %s ei leitud %s %n %d"},
        {FormatTextOf(u"%s %s %s", u"a"), u"a %s %s"},
        {FormatTextOf(u"%s", 12, 13), u"12"},
        {FormatTextOf(u"%d|%f", u"kaks", "kolm"), u"kaks|kolm"},
        {FormatTextOf(u"%n%p%q", 1), u"%n%p%q"},
        {FormatTextOf(u"%99999999999d", 3).size() == 4096 ? u"wide" : u"bad", u"wide"},
        {FormatTextOf(u"lõpp %"), u"lõpp %"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want) << Utf16ToUtf8(c.want);
}

TEST(CStrW, Replace)
{
    struct Case {
        const char16_t* text;
        const char16_t* from;
        const char16_t* to;
        const char16_t* want;
    } cases[] = {
        {u"a.b.c", u".", u",", u"a,b,c"}, {u"aaaa", u"aa", u"b", u"bb"},
        {u"aXa", u"x", u"y", u"aXa"},     {u"abc", u"", u"y", u"abc"},
        {u"abc", u"b", u"", u"ac"},       {u"abab", u"ab", u"abab", u"abababab"},
        {u"", u"a", u"b", u""},
    };
    for (const Case& c : cases) {
        CStrW s(c.text);
        s.Replace(c.from, c.to);
        EXPECT_EQ(S(s), c.want);
    }
    CStrW n(u"abc");
    // A null search text or replacement leaves the text as it is.
    n.Replace(nullptr, u"x");
    n.Replace(u"a", nullptr);
    EXPECT_EQ(S(n), u"abc");
}

TEST(CStrW, MakeFileName)
{
    struct Case {
        const char16_t* text;
        const char16_t* want;
    } cases[] = {
        {u"Töö ala #1 (Ülo)", u"Too_ala__1_(Ylo)"},
        {u"a/b:c", u"aIb-c"},
        {u"!%/<>\\{|}", u"IIIIIIIII"},
        {u"\"'*+,:;=`~", u"----------"},
        {u" #&?@$", u"_____S"},
        {u"ÄäÖöÜüÕõ", u"AaOoYy66"},
        {u"kiht_1.2-[x]", u"kiht_1.2-[x]"},
        {u"Šš", u"Šš"},
    };
    for (const Case& c : cases) {
        CStrW s(c.text);
        s.MakeFileName();
        EXPECT_EQ(S(s), c.want);
    }
    CStrW e;
    e.MakeFileName();
    EXPECT_EQ(e.text, nullptr);
}

TEST(CStrW, Utf8Conversions)
{
    const CStrW s(u"Šõ€\U0001F600");
    // ToUtf8 and ToAnsi return buffers freed with std::free; the character outside the BMP, stored
    // as a surrogate pair, becomes one four-byte sequence.
    char* u = s.ToUtf8();
    ASSERT_NE(u, nullptr);
    EXPECT_STREQ(u, "Šõ€\xF0\x9F\x98\x80");
    std::free(u);
    char* a = s.ToAnsi();
    EXPECT_STREQ(a, "Šõ€\xF0\x9F\x98\x80");
    std::free(a);
    EXPECT_EQ(CStrW().ToUtf8(), nullptr);
    EXPECT_EQ(CStrW().ToAnsi(), nullptr);
    // Bytes that are not UTF-8 become U+FFFD, one per bad piece; nothing is read past the end.
    EXPECT_EQ(Utf8ToUtf16("a\xC3"), u"a\uFFFD");
    // The two-byte form of '/' is rejected byte by byte, giving two replacements, while a
    // truncated three-byte sequence gives one replacement and keeps the x.
    EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD");
    EXPECT_EQ(Utf8ToUtf16("\xE2\x82x"), u"\uFFFDx");
    EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80"), u"\uFFFD");    // an encoded surrogate
    EXPECT_EQ(Utf16ToUtf8(u"\xD800x"), "\xEF\xBF\xBDx");  // an unpaired surrogate
}

TEST(CStrList, GrowsBy512)
{
    CStrList list;
    // Nothing is allocated until the first Add, which reserves 512 slots; the 514th Add raises the
    // capacity to 1024.
    EXPECT_EQ(list.GetCapacity(), 0);
    EXPECT_EQ(list.Add(u"a"), 0);
    EXPECT_EQ(list.GetCapacity(), 512);
    // Add returns the new item's index; a null text is stored and reads back as empty.
    EXPECT_EQ(list.Add(static_cast<const char16_t*>(nullptr)), 1);
    EXPECT_EQ(std::u16string(list.GetAt(1)), u"");
    for (int i = 2; i < 513; ++i)
        EXPECT_EQ(list.Add(CStrW(u"x")), i);
    EXPECT_EQ(list.GetCount(), 513);
    EXPECT_EQ(list.GetCapacity(), 1024);
    EXPECT_EQ(std::u16string(list.GetAt(0)), u"a");
    EXPECT_EQ(std::u16string(list.GetAt(513)), u"");
    // GetAt outside the list returns an empty text, not null.
    EXPECT_EQ(std::u16string(list.GetAt(-1)), u"");
    list.RemoveAll();
    // RemoveAll frees the storage, so the capacity returns to 0.
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetCapacity(), 0);
    EXPECT_EQ(list.items, nullptr);
}

TEST(CStrList, SplitLineFieldsAndQuotes)
{
    struct Case {
        std::u16string text;
        char16_t separator;
        std::vector<std::u16string> fields;
    };
    const Case cases[] = {
        {u"", u';', {u""}},
        {u"a;b;c;d", u';', {u"a", u"b", u"c", u"d"}},
        {u"a;b;", u';', {u"a", u"b", u""}},
        {u";", u';', {u"", u""}},
        // the quotes around a field are left out, a separator between them is kept
        {u"küla;\"Suur;Küla\";1;2", u';', {u"küla", u"Suur;Küla", u"1", u"2"}},
        {u"a;b;\"678100,5\";6457500", u';', {u"a", u"b", u"678100,5", u"6457500"}},
        {u"\"x\"", u';', {u"x"}},
        // quotes inside a field stay
        {u"Kalda \"Pärna\" talu;2", u';', {u"Kalda \"Pärna\" talu", u"2"}},
        {u"ab\"cd;e", u';', {u"ab\"cd;e"}},
        // lines
        {u"one\ntwo\n", u'\n', {u"one", u"two", u""}},
        {u"\"a\nb\"\nc", u'\n', {u"a\nb", u"c"}},
    };
    // One list is reused for every case, which shows SplitLine replaces the previous fields
    // instead of appending to them.
    CStrList list;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(Utf16ToUtf8(c.text)));
        const int n = list.SplitLine(c.text, c.separator);
        ASSERT_EQ(n, int(c.fields.size()));
        ASSERT_EQ(list.GetCount(), n);
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(std::u16string(list.GetAt(i)), c.fields[size_t(i)]) << i;
    }
}

TEST(CStrList, SplitLineEmptiesTheListAndCutsLongFields)
{
    CStrList list;
    list.Add(u"vana");
    const std::u16string longField(70000, u'x');
    // The old item is dropped, and the 70000-unit field is cut to SPLIT_FIELD_MAX units while the
    // next field is read whole.
    EXPECT_EQ(list.SplitLine(longField + u";y", u';'), 2);
    EXPECT_EQ(std::u16string(list.GetAt(0)).size(), size_t(CStrList::SPLIT_FIELD_MAX));
    EXPECT_EQ(std::u16string(list.GetAt(1)), u"y");
}

TEST(CStrList, InsertFirstPutsTheTextBeforeTheOthers)
{
    CStrList list;
    // InsertFirst always returns index 0, and the existing items each move up one place.
    EXPECT_EQ(list.InsertFirst(CStrW(u"b")), 0);  // into the empty list
    EXPECT_EQ(list.Add(u"c"), 1);
    EXPECT_EQ(list.InsertFirst(CStrW(u"a")), 0);
    EXPECT_EQ(list.InsertFirst(CStrW()), 0);
    ASSERT_EQ(list.GetCount(), 4);
    EXPECT_EQ(std::u16string(list.GetAt(0)), u"");
    EXPECT_EQ(std::u16string(list.GetAt(1)), u"a");
    EXPECT_EQ(std::u16string(list.GetAt(2)), u"b");
    EXPECT_EQ(std::u16string(list.GetAt(3)), u"c");
}
