// CJsonReader: a small, lenient JSON reader that parses a wide text in place into a tree of
// CJsonValue nodes.
#pragma once

#include <cstdint>

#include "shell/StrW.h"

enum JsonType {
    JSON_NULL = 0,
    JSON_OBJECT = 1,
    JSON_ARRAY = 2,
    JSON_STRING = 3,
    JSON_INT = 4,
    JSON_FLOAT = 5,
    JSON_BOOL = 6
};

struct CJsonValue {
    CJsonValue* parent;
    CJsonValue* nextSibling;
    CJsonValue* firstChild;
    CJsonValue* lastChild;
    const char16_t* name;  // member name, null for array elements
    union {
        const char16_t* string;
        int32_t integer;
        double number;
        int32_t boolean;
    } value;
    int type;  // JsonType
};

// Most syntax errors are recorded (errorPos, errorText) while parsing goes on, so a slightly
// damaged text still gives a tree; errors that leave nothing to continue with give null.
// Names and strings point into the parsed text, which must outlive the tree.
class CJsonReader {
public:
    CJsonReader() = default;
    CJsonReader(const CJsonReader&) = delete;
    CJsonReader& operator=(const CJsonReader&) = delete;
    ~CJsonReader();

    // Parses the zero-terminated text, changing it in place; the root object or array, or null.
    CJsonValue* Parse(char16_t* text);
    // Frees every node and forgets the error.
    void Reset();

    int errorPos = 0;  // position (in characters) of the last error
    CStrW errorText;   // the last error, empty when none
    CStrList texts;    // copies of number texts kept as strings; kept until destruction

private:
    struct Block;
    CJsonValue* NewNode(int type, const char16_t* name);
    void Error(const char16_t* at, const char16_t* message);
    bool ReadScalar(char16_t*& p, CJsonValue* top, const char16_t*& pending);
    char16_t* ReadString(char16_t*& p);
    void ReadEscape(char16_t*& p, char16_t*& out);
    CJsonValue* ReadNumber(char16_t*& p, const char16_t* name);
    CJsonValue* ReadLiteral(char16_t*& p, const char16_t* name);

    Block* blocks = nullptr;
    const char16_t* start = nullptr;
};

// The first node, from first along its siblings, whose name (trimmed) equals name without
// regard to ASCII case; a node without a name matches an empty name. Null when none does.
const CJsonValue* JsonFindMember(const CJsonValue* first, const CStrW& name);
// The value as display text: "(null)", the string, the integer, the float with 5 decimals and a
// decimal comma, "TRUE"/"FALSE", "(array)" for objects and arrays; empty for a null node.
CStrW JsonValueToText(const CJsonValue* node);
// Reads a number from first up to end; stop receives where reading stopped.
double ParseJsonNumber(const char16_t* first, const char16_t* end, const char16_t** stop);
