// Numbers as text, without the locale: strict reading (what TO_NUMBER and the metadata take)
// and the shortest text that reads back to the same double (what GetData hands out).
#pragma once

#include <string>

namespace oracle {

// Optional sign, digits with an optional '.' (digits on at least one side), optional exponent;
// spaces around are allowed. False for anything else (a ',' decimal separator included).
bool ParseNumberText(const std::string& text, double* out);
// The same for a whole number without '.' or exponent that fits 64 bits.
bool ParseIntegerText(const std::string& text, long long* out);
std::string FormatNumber(double value);
// The text without the white space around it, as numbers and declared types are read.
std::string TrimmedText(const std::string& text);

}  // namespace oracle
