// The date-time value of the main program (a day count with a status) and the date routines
// that the grid sort uses.
#pragma once

#include "shell/StrW.h"

// Days since 30 December 1899 as a double, the time of day as its fraction (before that day the
// whole part counts back and the fraction still counts forward), with a status.
class COleDateTime {
public:
    enum DateTimeStatus { error = -1, valid = 0, invalid = 1, null = 2 };

    COleDateTime() = default;
    COleDateTime(double value, int status) : m_dt(value), m_status(status) { }
    // From calendar parts; parts out of range carry over into the next larger part (as a
    // calendar library normalises them), and the status says whether they were in range.
    static COleDateTime FromParts(int year, int month, int day, int hour, int minute, int second);
    // The calendar parts of the value; false when the status is not valid.
    bool GetParts(int& year, int& month, int& day, int& hour, int& minute, int& second) const;

    int GetStatus() const { return m_status; }

    double m_dt = 0;
    int m_status = valid;
};

// A date text "d.m.yyyy", "d.m.yyyy h:m" or "d.m.yyyy h:m:s" ('-' and ',' may stand for '.',
// the year may come first, a trailing year abbreviation is dropped).
COleDateTime ParseDateText(const CStrW& text);
// "yyyymmdd" or "yyyymmddhhmmss".
COleDateTime ParseCompactDate(const CStrW& text);
// "yyyymmddhhmmss"; empty when the value is not valid.
CStrW FormatCompactDate(const COleDateTime& value);
