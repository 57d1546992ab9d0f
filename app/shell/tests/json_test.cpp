/*
 * Tests the JSON reader by parsing texts, rendering each resulting tree compactly and comparing
 * it, along with errorText and errorPos, against tables. A parse that stops on an error still
 * returns the tree built up to that point, so the tables check both the tree and the error.
 * Further tests cover ParseJsonNumber on its own, member lookup and value-to-text, reuse of one
 * reader over several parses, inputs that end inside an escape, and every prefix of whole
 * documents, each of which must report an error or give no tree.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "shell/JsonReader.h"

namespace {

// Renders a tree compactly: names, types and values, to compare with a table.
std::string Render(const CJsonValue* n)
{
    std::string s;
    if (n->name)
        s += Utf16ToUtf8(n->name) + "=";
    // Objects and arrays recurse into their children; each child must point back to its container
    // through parent.
    switch (n->type) {
    case JSON_OBJECT:
    case JSON_ARRAY: {
        s += n->type == JSON_OBJECT ? "{" : "[";
        for (const CJsonValue* c = n->firstChild; c; c = c->nextSibling) {
            EXPECT_EQ(c->parent, n);
            s += Render(c);
            if (c->nextSibling)
                s += ",";
        }
        s += n->type == JSON_OBJECT ? "}" : "]";
        break;
    }
    case JSON_STRING:
        s += "s'" + Utf16ToUtf8(n->value.string) + "'";
        break;
    case JSON_INT:
        s += "i" + std::to_string(n->value.integer);
        break;
    case JSON_FLOAT: {
        char buf[64];
        // %.17g prints enough digits to pin the exact double the reader produced, so 1.5 shows as
        // 1.5000000074505806 in the tables.
        std::snprintf(buf, sizeof buf, "f%.17g", n->value.number);
        s += buf;
        break;
    }
    case JSON_BOOL:
        s += n->value.boolean ? "true" : "false";
        break;
    // Reached by JSON_NULL and by any type not listed above.
    default:
        s += "null";
    }
    return s;
}

// The buffer is declared first, so it is built before the parse and destroyed after the reader and
// its tree.
struct Parsed {
    std::u16string buffer;
    CJsonReader reader;
    CJsonValue* root = nullptr;
    explicit Parsed(const std::u16string& text) : buffer(text)
    {
        root = reader.Parse(buffer.data());
    }
    // "(none)" marks a parse that returned no root.
    std::string Tree() const { return root ? Render(root) : "(none)"; }
    std::string Error() const { return reader.errorText.Utf8(); }
};

}  // namespace

TEST(Json, GrammarTable)
{
    // errorPos is a code-unit index into the text: in "[1}" the mismatched brace is at 2, in
    // "{\"a\":1]" the bracket is at 6. It is checked only when an error is expected. Integers of
    // up to seven digits become JSON_INT, eight or more stay as text, "[+5]" is rejected at the
    // plus, and a root that is not an object or array gives no tree.
    struct Case {
        std::u16string text;
        std::string tree;
        std::string error;
        int errorPos;
    } cases[] = {
        {u"{\"a\": 1, \"b\": [true, false, null], \"c\": \"x\"}",
         "{a=i1,b=[true,false,null],c=s'x'}", "", 0},
        {u" \t\r\n[ ] ", "[]", "", 0},
        {u"[{\"id\":12345678,\"x\":1.5}]", "[{id=s'12345678',x=f1.5000000074505806}]", "", 0},
        {u"[1234567, -123456]", "[i1234567,i-123456]", "", 0},
        {u"[+5]", "(none)", "Unexpected character", 1},
        {u"[-12345678]", "[s'-12345678']", "", 0},
        {u"{\"a\" 1 \"b\" 2}", "{a=i1,b=i2}", "", 0},  // the colon is not required
        {u"{\"a\":{\"b\":[1,{\"c\":2}", "{a={b=[i1,{c=i2}]}}",
         "Not all objects/arrays have been properly closed", 20},
        {u"[1]]", "(none)", "Mismatch closing brace/bracket", 3},
        {u"[1}", "[i1]", "Mismatch closing brace/bracket", 2},
        {u"{\"a\":1]", "{a=i1}", "Mismatch closing brace/bracket", 6},
        {u"[1][2]", "[i1]", "Second root. Only one root allowed", 3},
        {u"42", "(none)", "Unexpected character", 0},
        {u"\"text\"", "(none)", "Unexpected character", 0},
        {u"true", "(none)", "Unexpected character", 0},
        {u"[nul]", "(none)", "Unknown identifier", 1},
        {u"[truex]", "(none)", "Unexpected character", 5},
        {u"[\"a\tb\"]", "(none)", "Control characters not allowed in strings", 3},
        {u"[\"\\\"\\/\\\\\\b\\f\\n\\r\\t\"]", "[s'\"/\\\b\f\n\r\t']", "", 0},
        {u"[\"\\u00f5\\u00D5\\u20ac\"]", "[s'õÕ€']", "", 0},
        {u"[\"\\u12xy\"]", "[s'\x12']", "Bad unicode codepoint", 2},
        // Six characters are consumed even when fewer digits follow: here the closing quote.
        {u"[\"\\u12\"]", "[s'\x12']", "Not all objects/arrays have been properly closed", 8},
        {u"[\"\\q\"]", "[s'q']", "Unrecognized escape sequence", 2},
        {u"[\"open", "[s'open']", "Not all objects/arrays have been properly closed", 6},
        {u"[12a]", "[s'12a']", "Bad integer number", 1},
        {u"[1.2.3]", "[s'1.2.3']", "Bad float number", 1},
        {u"[1e3, 25e-2, -5E+1, 2.5e-1]", "[f1000,f0.25,f-50,f0.25000000074505807]", "", 0},
        {u"[1,,2]", "[i1,i2]", "", 0},
        {u",[1]", "[i1]", "Unexpected character", 0},
        {u":[1]", "[i1]", "Unexpected character", 0},
        {u"[1:2]", "[s'1:2']", "Bad integer number", 1},
        {u"[1, :]", "[i1]", "Unexpected character", 4},
        {u"@", "(none)", "Unexpected character", 0},
        {u"[@]", "(none)", "Unexpected character", 1},
        {u"", "(none)", "", 0},
        {u"   ", "(none)", "", 0},
        {u"{\"k\":\"v\",\"n\":{}}", "{k=s'v',n={}}", "", 0},
    };
    // Each expectation prints the case's text, so a failing row can be identified.
    for (const Case& c : cases) {
        Parsed p(c.text);
        EXPECT_EQ(p.Tree(), c.tree) << Utf16ToUtf8(c.text);
        EXPECT_EQ(p.Error(), c.error) << Utf16ToUtf8(c.text);
        if (!c.error.empty()) {
            EXPECT_EQ(p.reader.errorPos, c.errorPos) << Utf16ToUtf8(c.text);
        }
    }
}

TEST(Json, EscapeAtTheEndOfTheText)
{
    // The text ends right after a backslash, or inside \u: nothing is read past its end.
    const std::u16string texts[] = {u"[\"ab\\", u"[\"\\u", u"[\"\\u1", u"[\"\\u12F", u"{\"\\"};
    for (const auto& t : texts) {
        std::u16string buffer = t;
        // The explicit terminator puts a quote and a bracket after the text, which would close the
        // string and array without an error if the reader ran past the end.
        buffer.push_back(0);
        buffer.push_back(u'"');  // would end the string if the reader ran past the terminator
        buffer.push_back(u']');
        CJsonReader r;
        CJsonValue* root = r.Parse(buffer.data());
        ASSERT_NE(root, nullptr) << Utf16ToUtf8(t);
        // A root is still returned, but an error must be set.
        EXPECT_FALSE(r.errorText.IsEmpty());
        // The quote after the terminator must be unchanged: the reader neither skipped past the
        // terminator nor wrote beyond it.
        EXPECT_EQ(buffer[buffer.size() - 2], u'"') << Utf16ToUtf8(t);
    }
    Parsed p(u"[\"ab\\");
    EXPECT_EQ(p.Tree(), "[s'ab']");
}

TEST(Json, EnormousExponents)
{
    // The one-second bound fails a reader whose time grows with the exponent's size.
    const auto t0 = std::chrono::steady_clock::now();
    Parsed p(
        u"[1e999999999999999999, 1e-999999999999999999, 0e99999999999, -2e308, 1e308, 4.9e-325]");
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
    // Too large for a double: kept as its text; too small: 0.
    EXPECT_EQ(p.Tree(), "[s'1e999999999999999999',f0,f0,s'-2e308',f9.9999999999999981e+307,f0]");
    EXPECT_EQ(p.Error(), "Bad float number");
    // ParseJsonNumber itself returns infinity and consumes every digit; the reader is what keeps
    // such a value as text.
    const char16_t* stop = nullptr;
    const std::u16string n = u"1e999999999999999999999999";
    EXPECT_TRUE(std::isinf(ParseJsonNumber(n.data(), n.data() + n.size(), &stop)));
    EXPECT_EQ(stop, n.data() + n.size());
}

TEST(Json, ParseJsonNumber)
{
    // stop is the number of code units consumed: "+3.5x" accepts the plus and stops at the x (4),
    // "abc" consumes nothing, and "1e" consumes the e without exponent digits, giving 1 and stop
    // 2.
    struct Case {
        std::u16string text;
        double want;
        size_t stop;
    } cases[] = {
        {u"12.34", 12.340000005662441, 5},
        {u"-7", -7, 2},
        {u"+3.5x", 3.5000000074505806, 4},
        {u"2e3", 2000, 3},
        {u"5E-2", 0.05, 4},
        {u"1.5", 1.5000000074505806, 3},
        {u"abc", 0, 0},
        {u"1e", 1, 2},
    };
    for (const Case& c : cases) {
        const char16_t* stop = nullptr;
        const double v = ParseJsonNumber(c.text.data(), c.text.data() + c.text.size(), &stop);
        EXPECT_DOUBLE_EQ(v, c.want) << Utf16ToUtf8(c.text);
        EXPECT_EQ(size_t(stop - c.text.data()), c.stop) << Utf16ToUtf8(c.text);
    }
}

TEST(Json, FindMemberAndValueTexts)
{
    // The first member's name has spaces and a capital letter around it, yet the table finds it as
    // "nimi" and "NIMI".
    Parsed p(u"[{\" Nimi "
             u"\":\"Kuusik\",\"id\":12345678,\"x\":1.5,\"n\":7,\"b\":true,\"f\":false,\"z\":null,"
             u"\"arr\":[1],\"o\":{}}]");
    ASSERT_NE(p.root, nullptr);
    // The root is the array, obj is its single object, and first is that object's first member;
    // JsonFindMember searches along the siblings from there.
    const CJsonValue* obj = p.root->firstChild;
    ASSERT_NE(obj, nullptr);
    const CJsonValue* first = obj->firstChild;
    struct Case {
        const char16_t* name;
        const char* text;
    } cases[] = {
        {u"nimi", "Kuusik"}, {u"NIMI", "Kuusik"}, {u"id", "12345678"}, {u"x", "1,50000"},
        {u"n", "7"},         {u"b", "TRUE"},      {u"f", "FALSE"},     {u"z", "(null)"},
        {u"arr", "(array)"}, {u"o", "(array)"},
    };
    for (const Case& c : cases) {
        const CJsonValue* m = JsonFindMember(first, CStrW(c.name));
        ASSERT_NE(m, nullptr) << Utf16ToUtf8(c.name);
        EXPECT_EQ(JsonValueToText(m).Utf8(), c.text);
    }
    EXPECT_EQ(JsonFindMember(first, CStrW(u"puudub")), nullptr);
    // A null start or a null value yields nothing rather than failing.
    EXPECT_EQ(JsonFindMember(nullptr, CStrW(u"x")), nullptr);
    EXPECT_EQ(JsonValueToText(nullptr).text, nullptr);
    // Array elements have no name: they match the empty name.
    const CJsonValue* arr = JsonFindMember(first, CStrW(u"arr"));
    EXPECT_EQ(JsonFindMember(arr->firstChild, CStrW()), arr->firstChild);
}

TEST(Json, ManyNodesAndReuse)
{
    // 1000 objects {"i":0} to {"i":999}; the sum of their values is 999*1000/2 = 499500.
    std::u16string text = u"[";
    for (int i = 0; i < 1000; ++i)
        text +=
            (i ? u"," : u"") + std::u16string(u"{\"i\":") + Utf8ToUtf16(std::to_string(i)) + u"}";
    text += u"]";
    CJsonReader r;
    for (int round = 0; round < 3; ++round) {
        // Each round gets a fresh copy of the text, and the same reader must give the whole tree
        // every time.
        std::u16string buffer = text;
        CJsonValue* root = r.Parse(buffer.data());
        ASSERT_NE(root, nullptr);
        int count = 0;
        int sum = 0;
        for (const CJsonValue* c = root->firstChild; c; c = c->nextSibling, ++count)
            sum += c->firstChild->value.integer;
        EXPECT_EQ(count, 1000);
        EXPECT_EQ(sum, 999 * 1000 / 2);
    }
    // Long-number copies stay until the reader is destroyed.
    std::u16string b = u"[123456789]";
    r.Parse(b.data());
    r.Reset();
    // Reset clears the error but leaves that copy in texts.
    EXPECT_EQ(r.texts.GetCount(), 1);
    EXPECT_TRUE(r.errorText.IsEmpty());
}

TEST(Json, EveryTextCutShortRecordsAnError)
{
    // Replies of the stand service and a document of every kind of value, each cut after every
    // one of its characters: none reads as whole.
    const std::u16string wholes[] = {
        u"[{\"id\": \"1\", \"geom\": \"POLYGON ((0 0, 10 0, 10 10, 0 0))\"}]",
        u"{\"ID\": 1234, \"Geom\": \"POINT (1 2)\", \"kataster\": \"1:2:3\"}",
        u"{\"a\": [true, false, null, -12, 1.5e-3, 12345678], \"b\": {\"c\": \"\\u00f5\\\"\"}}",
    };
    int cuts = 0;
    for (const std::u16string& whole : wholes) {
        Parsed all(whole);
        ASSERT_NE(all.root, nullptr);
        ASSERT_EQ(all.Error(), "") << Utf16ToUtf8(whole);
        // Prefixes run from one code unit up to one short of the whole, so the empty text, which
        // gives no tree and no error, is left out.
        for (size_t n = 1; n < whole.size(); ++n, ++cuts) {
            const std::u16string cut = whole.substr(0, n);
            Parsed p(cut);
            // Passes when there is no tree or an error is set; a prefix that parses cleanly fails
            // and prints the tree it gave.
            EXPECT_TRUE(!p.root || !p.reader.errorText.IsEmpty())
                << Utf16ToUtf8(cut) << " read as " << p.Tree();
        }
    }
    // The three texts together give more than 150 prefixes, which guards against the loop being
    // skipped.
    EXPECT_GT(cuts, 150);
    // The cut the stand service was seen to send: the tree read so far, and the error.
    Parsed p(u"[{\"id\": \"1\", \"geom\": \"POLYGON ((0 0");
    EXPECT_EQ(p.Tree(), "[{id=s'1',geom=s'POLYGON ((0 0'}]");
    EXPECT_EQ(p.Error(), "Not all objects/arrays have been properly closed");
}
