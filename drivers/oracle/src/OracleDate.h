// DATE values: stored in SQLite as ISO text "YYYY-MM-DD HH:MM:SS", read and written through
// Oracle date format models (DD, MM, MON, YYYY, YY, RR, RRRR, HH24, HH, HH12, MI, SS, AM/PM,
// punctuation and "quoted text"; FM and FX are accepted and ignored).
#pragma once

#include <string>

namespace oracle {

struct DateTime {
    int year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

constexpr const char* kDefaultDateFormat = "DD-MON-RR";

// True when the format model holds only known elements.
bool IsValidDateFormat(const std::string& format, std::string* error);

// Reads text by the format, as Oracle does: numbers may have fewer digits than their element,
// any punctuation matches any punctuation, and the text may end before the format (the missing
// time elements are 0, a missing day 1, a missing month or year the current one). False with
// an ORA- message for text that does not fit.
bool ParseDate(const std::string& text, const std::string& format, DateTime* out,
               std::string* error);
std::string FormatDate(const DateTime& d, const std::string& format);

std::string ToIsoText(const DateTime& d);
// Reads "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS" (or with 'T'); false for any other text.
bool FromIsoText(const std::string& text, DateTime* out);

}  // namespace oracle
