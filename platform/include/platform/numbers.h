// Locale-free number texts: whatever LC_NUMERIC says, '.' is the decimal separator, so
// files, URLs and SQL never receive a decimal comma.
#pragma once

#include <cstdarg>
#include <string>

#include "platform/export.h"

// printf-style formatting in the "C" locale.
TV_EXPORT std::string FormatC(const char* format, ...) __attribute__((format(printf, 1, 2)));
TV_EXPORT std::string FormatCV(const char* format, va_list args);
// vsnprintf in the "C" locale; the same result and return value as vsnprintf.
TV_EXPORT int VsnprintfC(char* buffer, size_t size, const char* format, va_list args);
// strtod in the "C" locale (leading space, sign, exponent; trailing text ends the number).
TV_EXPORT double StrtodC(const char* text, char** end);
// The shortest text that reads back as exactly the same double.
TV_EXPORT std::string DoubleToText(double value);
