/*
 * Tests CStr, CPtrArray and CGeoRect against the results their callers depend on. CStr keeps a
 * null string apart from zero-length text: copies, assignments and pieces that would be empty come
 * out null, yet GetText still gives a readable empty text. Out-of-range positions and null
 * arguments are taken without failing, and numbers are read and formatted under a locale with a
 * decimal comma.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

#include "GeoRect.h"
#include "support/CPtrArray.h"
#include "support/CStr.h"

TEST(CStr, NullAndZeroLengthAreToldApart)
{
    CStr null;
    CStr zero("");
    EXPECT_TRUE(null.IsNull());
    EXPECT_FALSE(zero.IsNull());
    EXPECT_TRUE(zero.IsEmpty());
    EXPECT_TRUE(null.IsEmpty());
    EXPECT_EQ(zero.Compare(""), 0);
    // Null sorts below even the empty text, so Compare tells apart the two states that IsEmpty
    // does not.
    EXPECT_EQ(null.Compare(""), -1);
    EXPECT_STREQ(null.GetText(), "");
    EXPECT_NE(null.GetText(), nullptr);
    CStr copy(zero);
    EXPECT_TRUE(copy.IsNull());  // copying an empty string gives null
    CStr assigned("x");
    assigned.Assign(zero);
    EXPECT_TRUE(assigned.IsNull());
    EXPECT_EQ(zero.CopyText(), nullptr);
    CStr fromNull(static_cast<const char*>(nullptr));
    EXPECT_TRUE(fromNull.IsNull());
    // GetAt gives 0 for a null string and for any index outside the text, the terminator's place 3
    // and -1 alike.
    EXPECT_EQ(null.GetAt(0), 0);
    EXPECT_EQ(CStr("abc").GetAt(3), 0);
    EXPECT_EQ(CStr("abc").GetAt(-1), 0);
}

TEST(CStr, Pieces)
{
    // A null want demands a null result: Left(0) of "abc" is null while Right(0) is an empty,
    // non-null text, and a piece of the empty text is null.
    struct Case {
        const char* what;
        CStr got;
        const char* want;  // null: the result must be null
    } cases[] = {
        {"Left 0", CStr("abc").Left(0), nullptr},
        {"Left -1", CStr("abc").Left(-1), nullptr},
        {"Left 2", CStr("abc").Left(2), "ab"},
        {"Left 10", CStr("abc").Left(10), "abc"},
        {"Left of null", CStr().Left(2), nullptr},
        {"Right 0", CStr("abc").Right(0), ""},
        {"Right 2", CStr("abc").Right(2), "bc"},
        {"Right 9", CStr("abc").Right(9), "abc"},
        {"Right of empty", CStr("").Right(1), nullptr},
        {"Mid count 0", CStr("abc").Mid(1, 0), nullptr},
        {"Mid 1,10", CStr("abc").Mid(1, 10), "bc"},
        {"Mid 3,-1", CStr("abc").Mid(3, -1), nullptr},
        {"Mid 0,-1", CStr("abc").Mid(0, -1), "abc"},
        {"Mid 1,1", CStr("abc").Mid(1, 1), "b"},
        {"Mid of null", CStr().Mid(0, -1), nullptr},
        {"Concat", CStr("ab").Concat(CStr("cd")), "abcd"},
        {"Concat empties", CStr("").Concat(CStr()), nullptr},
        {"Concat one empty", CStr().Concat(CStr("x")), "x"},
    };
    for (const Case& c : cases) {
        if (!c.want)
            EXPECT_TRUE(c.got.IsNull()) << c.what << ": " << c.got.GetText();
        else {
            ASSERT_FALSE(c.got.IsNull()) << c.what;
            EXPECT_STREQ(c.got.text, c.want) << c.what;
        }
    }
}

TEST(CStr, SearchAndCompare)
{
    CStr s("abcabc");
    // Find starts at its index: "b" from 2 in "abcabc" skips the first one and is found at 4.
    EXPECT_EQ(CStr("abc").Find("b", 3), -1);
    EXPECT_EQ(s.Find("ca", 0), 2);
    EXPECT_EQ(s.Find("b", 2), 4);
    EXPECT_EQ(s.Find("zz", 0), -1);
    EXPECT_EQ(CStr().Find("a", 0), -1);
    EXPECT_EQ(s.ReverseFind('c'), 5);
    EXPECT_EQ(s.ReverseFind('z'), -1);
    EXPECT_EQ(s.FindChar('c', 3), 5);
    EXPECT_EQ(s.FindChar('a', 6), -1);
    // Either side null gives -1; CompareNoCaseN looks at the first n characters only, so the two
    // EPSG codes match on "EPSG:".
    EXPECT_EQ(CStr("Pindala").CompareNoCase("PINDALA"), 0);
    EXPECT_EQ(CStr().CompareNoCase("x"), -1);
    EXPECT_EQ(CStr("x").CompareNoCase(nullptr), -1);
    EXPECT_EQ(CStr("EPSG:3301").CompareNoCaseN(CStr("epsg:4326"), 5), 0);
    EXPECT_EQ(CStr("abc").CompareNoCaseN(CStr(), 2), -1);
    EXPECT_LT(CStr("a").Compare("b"), 0);
    EXPECT_EQ(CStr("a").Compare(CStr("")), -1);
}

TEST(CStr, ChangesInPlace)
{
    struct Case {
        const char* in;
        const char* find;
        const char* with;
        const char* want;
    } replaceCases[] = {
        {"aXa", "a", "aa", "aaXaa"}, {"aaa", "aa", "b", "ba"}, {"abc", "x", "y", "abc"},
        {"abcabc", "bc", "", "aa"},  {"ab", "", "y", "ab"},
    };
    // ReplaceAll does not rescan what it inserted: "a" to "aa" in "aXa" gives "aaXaa", "aa" in
    // "aaa" matches once to give "ba", and an empty find leaves the text alone.
    for (const auto& c : replaceCases) {
        CStr s(c.in);
        s.ReplaceAll(c.find, c.with);
        EXPECT_STREQ(s.GetText(), c.want) << c.in;
    }
    struct TrimCase {
        const char* in;
        const char* want;
    } trimCases[] = {{"  a b  ", "a b"}, {"\ta ", "\ta"},    {"   ", ""},
                     {"x", "x"},         {"\r\nx\r\n", "x"}, {"", ""}};
    // Trim drops spaces and CR/LF at both ends but keeps a leading tab, and blank or empty input
    // ends as empty, non-null text.
    for (const auto& c : trimCases) {
        CStr s(c.in);
        s.Trim();
        ASSERT_FALSE(s.IsNull()) << c.in;
        EXPECT_STREQ(s.text, c.want) << "[" << c.in << "]";
    }
    CStr n;
    // Each edit on a null string returns the string itself, so the chain runs and leaves it null.
    n.Trim().ReplaceAll("a", "b").Replace('a', 'b').MakeUpper();
    EXPECT_TRUE(n.IsNull());
    CStr a("ab");
    a.Append(static_cast<const char*>(nullptr))
        .Append(CStr())
        .AppendChar(0)
        .AppendChar('c')
        .Append("de");
    EXPECT_STREQ(a.text, "abcde");
    a.Append(a.text + 3);  // appending a piece of itself
    EXPECT_STREQ(a.text, "abcdede");
    a.Replace('d', 'x');
    EXPECT_STREQ(a.text, "abcxexe");
    a.MakeUpper();
    EXPECT_STREQ(a.text, "ABCXEXE");
    a.SetInt(-42);
    EXPECT_STREQ(a.text, "-42");
    EXPECT_STREQ(CStr::FromInt(7).text, "7");
}

TEST(CStr, NumbersIgnoreLocaleAndNull)
{
    // The setting is copied because the next setlocale call may overwrite the returned text; if
    // et_EE.UTF-8 is not installed, the cases run under the old locale.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    std::string saved = old ? old : "C";
    std::setlocale(LC_NUMERIC, "et_EE.UTF-8");
    struct IntCase {
        const char* in;
        int want;
    } ints[] = {{"NULL", 0}, {"null", 0}, {"", 0}, {"12abc", 12}, {"-7", -7}, {"x", 0}};
    for (const auto& c : ints)
        EXPECT_EQ(CStr(c.in).ToInt(), c.want) << c.in;
    EXPECT_EQ(CStr().ToInt(), 0);
    struct DoubleCase {
        const char* in;
        double want;
    } doubles[] = {
        {"3,5", 3.5}, {"1,234.5", 1.234}, {"2.25", 2.25}, {"Null", 0.0}, {"6543210.5m", 6543210.5}};
    for (const auto& c : doubles)
        EXPECT_DOUBLE_EQ(CStr(c.in).ToDouble(), c.want) << c.in;
    CStr f;
    f.Format("%.2f", 1.5);
    EXPECT_STREQ(f.text, "1.50");
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(CStr, FormatKeepsLongTextsAndOwnArguments)
{
    // The 5000 characters plus two brackets make length 5002, all of it kept.
    std::string big(5000, 'q');
    CStr s;
    s.Format("<%s>", big.c_str());
    EXPECT_EQ(s.GetLength(), 5002);
    EXPECT_EQ(std::string(s.text), "<" + big + ">");
    // An argument pointing into the string's own text must not be read after it is freed.
    CStr self("kataster");
    self.Format("%s/%s", self.text, self.text + 4);
    EXPECT_STREQ(self.text, "kataster/ster");
    CStr g;
    g.Format("%f|%10.3f|%e", 123456789.125, -1.0, 1e300);
    EXPECT_STREQ(g.text, "123456789.125000|    -1.000|1.000000e+300");
}

TEST(CPtrArray, GrowthAndInsertion)
{
    CPtrArray a;
    EXPECT_EQ(a.capacity, 512);
    EXPECT_EQ(a.count, 0);
    int dummy[600];
    // 511 appends fit the starting block of 512 with no growth; the next one doubles it to 1024.
    for (int i = 0; i < 511; ++i)
        EXPECT_EQ(a.Add(&dummy[i]), i);
    EXPECT_EQ(a.capacity, 512);
    EXPECT_EQ(a.Add(&dummy[511]), 511);  // the 512th append keeps a free slot
    EXPECT_EQ(a.capacity, 1024);
    // InsertAt clamps its index: -5 inserts at 0 and 10000 at the end, index 513 of 514; RemoveAt
    // ignores indexes outside 0..count-1.
    EXPECT_EQ(a.InsertAt(-5, &dummy[599]), 0);
    EXPECT_EQ(a.GetItem(0), &dummy[599]);
    EXPECT_EQ(a.GetItem(1), &dummy[0]);
    EXPECT_EQ(a.InsertAt(10000, &dummy[598]), 513);
    EXPECT_EQ(a.GetItem(513), &dummy[598]);
    EXPECT_EQ(a.GetItem(514), nullptr);
    EXPECT_EQ(a.GetItem(-1), nullptr);
    a.RemoveAt(0);
    a.RemoveAt(10000);
    a.RemoveAt(-1);
    EXPECT_EQ(a.count, 513);
    EXPECT_EQ(a.GetItem(0), &dummy[0]);
    a.GetAt(0) = &dummy[5];
    EXPECT_EQ(a.GetItem(0), &dummy[5]);
    // RemoveAll and a smaller Reserve keep the block; Free releases it, and the next Add starts
    // again at 512.
    a.RemoveAll();
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(a.capacity, 1024);
    a.Reserve(100);
    EXPECT_EQ(a.capacity, 1024);
    a.Free();
    EXPECT_EQ(a.items, nullptr);
    EXPECT_EQ(a.Add(&dummy[1]), 0);  // a freed array takes a new block
    EXPECT_EQ(a.capacity, 512);
}

TEST(CGeoRect, OrdersAndContainment)
{
    CGeoRect r;
    // Set's four numbers read back as 1, 4, 3, 2, while the constructor given 3, 4, 1, 2 stores 1,
    // 2, 3, 4.
    r.Set(1, 2, 3, 4);
    EXPECT_EQ(r[0], 1);
    EXPECT_EQ(r[1], 4);
    EXPECT_EQ(r[2], 3);
    EXPECT_EQ(r[3], 2);
    CGeoRect c(3, 4, 1, 2);
    EXPECT_EQ(c[0], 1);
    EXPECT_EQ(c[1], 2);
    EXPECT_EQ(c[2], 3);
    EXPECT_EQ(c[3], 4);
    CGeoRect same = r;
    EXPECT_TRUE(CGeoRect::Contains(r, same));
    CGeoRect inner;
    inner.Set(1.5, 2.5, 2.5, 3.5);
    EXPECT_TRUE(CGeoRect::Contains(r, inner));
    EXPECT_FALSE(CGeoRect::Contains(inner, r));
    // Here Normalize swaps index 0 with 2 and 1 with 3, giving the order Set(1, 2, 3, 4) stores.
    CGeoRect flipped;
    flipped.r[0] = 3, flipped.r[1] = 2, flipped.r[2] = 1,
    flipped.r[3] = 4;  // left > right, top < bottom
    flipped.Normalize();
    EXPECT_EQ(flipped[0], 1);
    EXPECT_EQ(flipped[1], 4);
    EXPECT_EQ(flipped[2], 3);
    EXPECT_EQ(flipped[3], 2);
    CGeoRect none;
    EXPECT_TRUE(none.IsNull());
    CGeoPoint p{1, 2}, q;
    q.Assign(p);
    EXPECT_EQ(q.x, 1);
    EXPECT_EQ(q.y, 2);
}
