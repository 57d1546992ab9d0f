// CStrW and QString hold the same UTF-16 text: the conversions between the two.
#pragma once

#include <QString>

#include <string_view>

#include "shell/StrW.h"

inline QString ToQString(const CStrW& text)
{
    return QString::fromUtf16(text.GetText());
}

inline CStrW FromQString(const QString& text)
{
    return CStrW(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                     static_cast<size_t>(text.size())));
}
