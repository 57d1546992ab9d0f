#include "shell/JsonReader.h"

#include <cmath>
#include <cstring>
#include <new>

// Nodes come from blocks of 25, linked newest first, freed all at once.
struct CJsonReader::Block {
    Block* previous;
    int used;
    CJsonValue nodes[25];
};

namespace {

bool isBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

bool endsNumber(char16_t c)
{
    return c == 0 || isBlank(c) || c == u',' || c == u']' || c == u'}';
}

int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

void append(CJsonValue* top, CJsonValue* node)
{
    node->parent = top;
    if (top->lastChild)
        top->lastChild->nextSibling = node;
    else
        top->firstChild = node;
    top->lastChild = node;
}

bool startsWith(const char16_t* p, const char16_t* word)
{
    for (; *word; ++p, ++word)
        if (*p != *word)  // stops at the text's terminator too
            return false;
    return true;
}

}  // namespace

CJsonReader::~CJsonReader()
{
    Reset();
}

void CJsonReader::Reset()
{
    while (blocks) {
        Block* b = blocks->previous;
        delete blocks;
        blocks = b;
    }
    errorPos = 0;
    errorText.Empty();
}

CJsonValue* CJsonReader::NewNode(int type, const char16_t* name)
{
    if (!blocks || blocks->used == 25) {
        Block* b = new Block;
        b->previous = blocks;
        b->used = 0;
        blocks = b;
    }
    CJsonValue* n = &blocks->nodes[blocks->used++];
    std::memset(n, 0, sizeof *n);
    n->type = type;
    n->name = name;
    return n;
}

void CJsonReader::Error(const char16_t* at, const char16_t* message)
{
    errorPos = static_cast<int>(at - start);
    errorText = CStrW(message);
}

double ParseJsonNumber(const char16_t* first, const char16_t* end, const char16_t** stop)
{
    const char16_t* p = first;
    double sign = 1;
    if (p < end && *p == u'-') {
        sign = -1;
        ++p;
    } else if (p < end && *p == u'+') {
        ++p;
    }
    double value = 0;
    while (p < end && *p >= u'0' && *p <= u'9')
        value = value * 10 + (*p++ - u'0');
    if (p < end && *p == u'.') {
        ++p;
        const float tenth = 0.1f;  // the weight steps by this single-precision constant
        double w = tenth;
        while (p < end && *p >= u'0' && *p <= u'9') {
            value += (*p++ - u'0') * w;
            w *= tenth;
        }
    }
    if (p < end && (*p == u'e' || *p == u'E')) {
        ++p;
        bool negative = false;
        if (p < end && (*p == u'-' || *p == u'+'))
            negative = *p++ == u'-';
        // The exponent saturates: beyond a few hundred every double is 0 or infinite anyway, and
        // the power below stops there too, so an enormous exponent costs nothing.
        long x = 0;
        while (p < end && *p >= u'0' && *p <= u'9') {
            if (x < 100000)
                x = x * 10 + (*p - u'0');
            ++p;
        }
        if (x != 0 && value != 0) {
            double power = 1;
            for (long i = 0; i < x && std::isfinite(power); ++i)
                power *= 10;
            value = negative ? value / power : value * power;
        }
    }
    if (stop)
        *stop = p;
    return sign * value;
}

// Reads the escape sequence at p (a backslash) into out; both move past what they used.
void CJsonReader::ReadEscape(char16_t*& p, char16_t*& out)
{
    const char16_t e = p[1];
    switch (e) {
    case 0:
        // A backslash that ends the text escapes nothing.
        Error(p, u"Unrecognized escape sequence");
        ++p;
        return;
    case u'"':
    case u'/':
    case u'\\':
        *out++ = e;
        break;
    case u'b':
        *out++ = 8;
        break;
    case u'f':
        *out++ = 12;
        break;
    case u'n':
        *out++ = 10;
        break;
    case u'r':
        *out++ = 13;
        break;
    case u't':
        *out++ = 9;
        break;
    case u'u': {
        int digits = 0;
        unsigned v = 0;
        while (digits < 4 && hexValue(p[2 + digits]) >= 0)
            v = v * 16 + unsigned(hexValue(p[2 + digits++]));
        if (digits < 4)
            Error(p, u"Bad unicode codepoint");
        // Six characters are consumed, but never beyond the end of the text.
        int consumed = 2 + digits;
        while (consumed < 6 && p[consumed])
            ++consumed;
        p += consumed;
        if (v == 0) {
            *out++ = 0xC0;
            *out++ = 0x80;
        } else {
            *out++ = static_cast<char16_t>(v);
        }
        return;
    }
    default:
        Error(p, u"Unrecognized escape sequence");
        *out++ = e;  // the escaped character stands for itself
        break;
    }
    p += 2;
}

// Unescapes the string after the opening quote at p in place (the text only moves left) and
// moves p past the closing quote. The string's first character, or null on a control character.
char16_t* CJsonReader::ReadString(char16_t*& p)
{
    ++p;
    char16_t* first = p;
    char16_t* out = p;
    for (;;) {
        const char16_t ch = *p;
        if (ch == 0) {
            *out = 0;  // a string that is not closed ends with the text
            return first;
        }
        if (ch == u'"') {
            *out = 0;
            ++p;
            return first;
        }
        if (ch < 0x20) {
            Error(p, u"Control characters not allowed in strings");
            return nullptr;
        }
        if (ch == u'\\') {
            ReadEscape(p, out);
        } else {
            *out++ = ch;
            ++p;
        }
    }
}

// The integer text [first, end): its value, or false when it holds a character that is no digit.
static bool readSmallInteger(const char16_t* first, const char16_t* end, int32_t& value)
{
    const char16_t* q = first;
    int sign = 1;
    if (*q == u'-' || *q == u'+')
        sign = *q++ == u'-' ? -1 : 1;
    int32_t v = 0;
    for (; q < end; ++q) {
        if (*q < u'0' || *q > u'9')
            return false;
        v = v * 10 + (*q - u'0');
    }
    value = sign * v;
    return true;
}

// Reads the number at p into a new node named name and moves p past it. Integers of more than
// seven characters, and numbers that do not read to their end, are kept as their text.
CJsonValue* CJsonReader::ReadNumber(char16_t*& p, const char16_t* name)
{
    char16_t* first = p;
    bool isFloat = false;
    while (!endsNumber(*p)) {
        if (*p == u'.' || *p == u'e' || *p == u'E')
            isFloat = true;
        ++p;
    }
    const int length = static_cast<int>(p - first);
    CJsonValue* node = NewNode(JSON_INT, name);
    auto keepAsString = [&] {
        const int index = texts.Add(CStrW(std::u16string_view(first, size_t(length))));
        node->type = JSON_STRING;
        node->value.string = texts.GetAt(index);
    };
    if (!isFloat) {
        if (length > 7) {
            keepAsString();
        } else if (!readSmallInteger(first, p, node->value.integer)) {
            Error(first, u"Bad integer number");
            keepAsString();
        }
        return node;
    }
    const char16_t* stop = nullptr;
    const double v = ParseJsonNumber(first, p, &stop);
    if (stop != p || !std::isfinite(v)) {
        // Not a number to the end, or too large for a double: kept as its text.
        Error(first, u"Bad float number");
        keepAsString();
    } else {
        node->type = JSON_FLOAT;
        node->value.number = v;
    }
    return node;
}

// Reads true, false or null at p into a new node named name; null for any other word.
CJsonValue* CJsonReader::ReadLiteral(char16_t*& p, const char16_t* name)
{
    CJsonValue* node = nullptr;
    if (startsWith(p, u"true")) {
        node = NewNode(JSON_BOOL, name);
        node->value.boolean = 1;
        p += 4;
    } else if (startsWith(p, u"false")) {
        node = NewNode(JSON_BOOL, name);
        node->value.boolean = 0;
        p += 5;
    } else if (startsWith(p, u"null")) {
        node = NewNode(JSON_NULL, name);
        p += 4;
    } else {
        Error(p, u"Unknown identifier");
    }
    return node;
}

// Reads the value at p that starts with c (a string, number or literal) into the open object or
// array top. A string read where an object expects a member's name becomes pending instead.
bool CJsonReader::ReadScalar(char16_t*& p, CJsonValue* top, const char16_t*& pending)
{
    const char16_t c = *p;
    if (c == u'"') {
        char16_t* text = ReadString(p);
        if (!text)
            return false;
        if (top->type == JSON_OBJECT && !pending) {
            pending = text;
            return true;
        }
        CJsonValue* node = NewNode(JSON_STRING, pending);
        node->value.string = text;
        append(top, node);
    } else {
        CJsonValue* node = (c == u'-' || (c >= u'0' && c <= u'9')) ? ReadNumber(p, pending)
                                                                   : ReadLiteral(p, pending);
        if (!node)
            return false;
        append(top, node);
    }
    pending = nullptr;
    return true;
}

CJsonValue* CJsonReader::Parse(char16_t* text)
{
    Reset();
    if (!text || !*text)
        return nullptr;
    start = text;
    CJsonValue* top = nullptr;
    CJsonValue* root = nullptr;
    const char16_t* pending = nullptr;
    char16_t* p = text;
    for (;;) {
        while (isBlank(*p))
            ++p;
        const char16_t c = *p;
        switch (c) {
        case 0:
            if (top)
                Error(p, u"Not all objects/arrays have been properly closed");
            return root;
        case u'{':
        case u'[': {
            CJsonValue* node = NewNode(c == u'{' ? JSON_OBJECT : JSON_ARRAY, pending);
            pending = nullptr;
            if (top)
                append(top, node);
            else if (root)
                Error(p, u"Second root. Only one root allowed");
            else
                root = node;
            top = node;
            ++p;
            break;
        }
        case u'}':
        case u']':
            if (!top) {
                Error(p, u"Mismatch closing brace/bracket");
                return nullptr;
            }
            if (top->type != (c == u'}' ? JSON_OBJECT : JSON_ARRAY))
                Error(p, u"Mismatch closing brace/bracket");
            top = top->parent;
            ++p;
            break;
        case u',':
            if (!top)
                Error(p, u"Unexpected character");
            ++p;
            break;
        case u':':
            if (!top || top->type != JSON_OBJECT)
                Error(p, u"Unexpected character");
            ++p;
            break;
        case u'"':
        case u'-':
        case u't':
        case u'f':
        case u'n':
        case u'0':
        case u'1':
        case u'2':
        case u'3':
        case u'4':
        case u'5':
        case u'6':
        case u'7':
        case u'8':
        case u'9':
            if (!top) {
                Error(p, u"Unexpected character");
                return nullptr;
            }
            if (!ReadScalar(p, top, pending))
                return nullptr;
            break;
        default:
            Error(p, u"Unexpected character");
            return nullptr;
        }
    }
}

const CJsonValue* JsonFindMember(const CJsonValue* first, const CStrW& name)
{
    for (const CJsonValue* n = first; n; n = n->nextSibling) {
        CStrW own(n->name ? n->name : u"");
        own.Trim();
        if (own.EqualsNoCase(name))
            return n;
    }
    return nullptr;
}

CStrW JsonValueToText(const CJsonValue* node)
{
    CStrW s;
    if (!node)
        return s;
    switch (node->type) {
    case JSON_NULL:
        s = CStrW(u"(null)");
        break;
    case JSON_STRING:
        s = CStrW(node->value.string);
        break;
    case JSON_INT:
        s.Format(u"%d", node->value.integer);
        break;
    case JSON_FLOAT:
        s.SetNumber(node->value.number, 5);
        break;
    case JSON_BOOL:
        s = CStrW(node->value.boolean ? u"TRUE" : u"FALSE");
        break;
    default:
        s = CStrW(u"(array)");
        break;
    }
    return s;
}
