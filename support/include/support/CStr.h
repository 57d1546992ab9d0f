// The libraries' heap string: one pointer to a zero-terminated 8-bit text, or null.
// Null (no text) and a zero-length text are told apart; "empty" means either.
#pragma once

#include <cstdarg>

class CStr {
public:
    CStr() = default;
    CStr(const char* text);
    CStr(const CStr& other);
    CStr(CStr&& other) noexcept : text(other.text) { other.text = nullptr; }
    ~CStr() { Empty(); }

    CStr& operator=(const CStr& other) { return Assign(other); }
    CStr& operator=(const char* t) { return Assign(t); }
    CStr& operator=(CStr&& other) noexcept;

    CStr& Assign(const char* t);
    CStr& Assign(const CStr& other);
    CStr& Empty();

    const char* GetText() const;  // never null: "" for a null string
    char* CopyText() const;       // heap copy the caller frees; null when empty
    int GetLength() const;
    bool IsEmpty() const;
    bool NotEmpty() const { return !IsEmpty(); }
    bool IsNull() const { return text == nullptr; }
    char GetAt(int index) const;

    int Find(const char* what, int start = 0) const;
    int FindChar(char c, int start = 0) const;
    int ReverseFind(char c) const;
    int Compare(const char* other) const;
    int Compare(const CStr& other) const;
    int CompareNoCase(const char* other) const;
    int CompareNoCaseN(const CStr& other, int n) const;

    CStr Left(int n) const;
    CStr Right(int n) const;
    CStr Mid(int start, int count = -1) const;
    CStr Concat(const CStr& other) const;
    CStr operator+(const CStr& other) const { return Concat(other); }

    CStr& Append(const char* t);
    CStr& Append(const CStr& other);
    CStr& AppendChar(char c);
    CStr& Replace(char from, char to);
    CStr& ReplaceAll(const char* find, const char* with);
    CStr& Trim();
    CStr& MakeUpper();
    CStr& SetInt(int value);
    CStr& Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    CStr& FormatV(const char* format, va_list args);

    int ToInt() const;
    double ToDouble() const;
    static CStr FromInt(int value);

    operator const char*() const { return GetText(); }

    char* text = nullptr;
};
