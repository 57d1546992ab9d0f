/*
 * Converts between calendar parts and COleDateTime's value, a day count from the epoch in
 * kEpochOffset with the time of day as a fraction. FromParts normalises the parts through day
 * counts, then rejects values out of range or parts that do not read back unchanged; GetParts is
 * the inverse. ParseDateText picks a "d.m.y[ h:m[:s]]" pattern by the text's length, and
 * ParseCompactDate rewrites a "yyyymmdd[hhmmss]" text into that form first.
 */
#include "shell/DateTime.h"

#include <cmath>
#include <cstdio>

namespace {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian), for any year.
long long daysFromCivil(long long y, long long m, long long d)
{
    // The year starts in March, so a leap day falls at the end of its year.
    y -= m <= 2;
    // Floor division keeps negative years in the right 400-year era.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    // Day of the March-based year. For example, 1 March gives 0 and 1 January gives (153*10+2)/5 =
    // 306.
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(long long z, long long& y, int& m, int& d)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    // Removes the leap days inside the era before dividing by 365.
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = yoe + era * 400;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the next civil year.
    y += m <= 2;
}

const long long kEpochOffset = 25569;   // days from 1899-12-30 to 1970-01-01
const double kMinDate = -657434.0;      // 1 January 100
const double kMaxDate = 2958465.99999;  // 31 December 9999

double toValue(long long days, long long secondsOfDay)
{
    const double fraction = static_cast<double>(secondsOfDay) / 86400.0;
    // For negative days the fraction is subtracted. For example, day -1 at 12:00 gives -1.5,
    // matching GetParts' use of fabs.
    return days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
}

}  // namespace

COleDateTime COleDateTime::FromParts(int year, int month, int day, int hour, int minute, int second)
{
    // Normalise as a calendar library does: months carry into years, the rest into days.
    long long y = year;
    long long m = static_cast<long long>(month) - 1;
    // Floor division carries months into years. For example, month 13 gives the next year's
    // January, and month 0 gives the previous December.
    y += m >= 0 ? m / 12 : (m - 11) / 12;
    m -= (m >= 0 ? m / 12 : (m - 11) / 12) * 12;
    long long secs =
        static_cast<long long>(hour) * 3600 + static_cast<long long>(minute) * 60 + second;
    long long days = daysFromCivil(y, m + 1, 1) + (static_cast<long long>(day) - 1);
    // Seconds are floored into days. For example, -1 second gives the previous day at 86399 s.
    days += secs >= 0 ? secs / 86400 : (secs - 86399) / 86400;
    secs -= (secs >= 0 ? secs / 86400 : (secs - 86399) / 86400) * 86400;
    const long long oleDays = days + kEpochOffset;
    COleDateTime r(toValue(oleDays, secs), valid);
    if (r.m_dt < kMinDate || r.m_dt > kMaxDate) {
        r.m_status = invalid;
        return r;
    }
    int yy, mm, dd, h, mi, s;
    // Any part normalised away makes the value invalid. For example, 31 February becomes a March
    // date, and hour 25 moves to the next day.
    if (!r.GetParts(yy, mm, dd, h, mi, s) || yy != year || mm != month || dd != day || h != hour ||
        mi != minute || s != second)
        r.m_status = invalid;
    return r;
}

bool COleDateTime::GetParts(int& year, int& month, int& day, int& hour, int& minute,
                            int& second) const
{
    if (m_status != valid || !std::isfinite(m_dt) || m_dt < kMinDate || m_dt > kMaxDate + 1)
        return false;
    const double whole = std::trunc(m_dt);
    long long days = static_cast<long long>(whole);
    // The time is rounded to whole seconds; rounding up to 86400 carries into the next day, away
    // from zero for negative values.
    long long secs = std::llround(std::fabs(m_dt - whole) * 86400.0);
    if (secs >= 86400) {
        secs -= 86400;
        days += m_dt >= 0 ? 1 : -1;
    }
    long long y;
    civilFromDays(days - kEpochOffset, y, month, day);
    year = static_cast<int>(y);
    hour = static_cast<int>(secs / 3600);
    minute = static_cast<int>((secs / 60) % 60);
    second = static_cast<int>(secs % 60);
    return true;
}

COleDateTime ParseDateText(const CStrW& text)
{
    if (text.IsEmpty())
        return COleDateTime(0, COleDateTime::null);
    std::u16string t(text.View());
    // Lower-cases A-Z and the four Latin-1 capitals listed here, by adding 32.
    for (auto& c : t)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c + 32);
        else if (c == u'\u00C4' || c == u'\u00D5' || c == u'\u00D6' || c == u'\u00DC')
            c = static_cast<char16_t>(c + 32);
    // The text is cut before its first 'a' that is not at position 0.
    const size_t a = t.find(u'a', 1);
    if (a != std::u16string::npos)
        t.resize(a);
    CStrW copy{std::u16string_view(t)};
    copy.Trim();
    std::u16string s(copy.View());
    // '-' and ',' read as '.', so "dd-mm-yyyy" parses like "dd.mm.yyyy".
    for (auto& c : s)
        if (c == u'-' || c == u',')
            c = u'.';
    const std::string narrow = Utf16ToUtf8(s);
    int p[6] = {0, 0, 0, 0, 0, 0};
    // Lengths 9 and 10 read a date only, 16 adds hour and minute, and 19 adds seconds; any other
    // length gives a null value.
    switch (s.size()) {
    case 9:
    case 10:
        std::sscanf(narrow.c_str(), "%d.%d.%d", &p[0], &p[1], &p[2]);
        break;
    case 16:
        std::sscanf(narrow.c_str(), "%d.%d.%d %d:%d", &p[0], &p[1], &p[2], &p[3], &p[4]);
        break;
    case 19:
        std::sscanf(narrow.c_str(), "%d.%d.%d %d:%d:%d", &p[0], &p[1], &p[2], &p[3], &p[4], &p[5]);
        break;
    default:
        return COleDateTime(0, COleDateTime::null);
    }
    // Year-first text is turned around. For example, p = {2020, 5, 12} becomes {12, 5, 2020}.
    if (p[0] > 31 && p[2] < 32)
        std::swap(p[0], p[2]);
    // A field sscanf did not fill stays 0; month 0 normalises to December and fails the read-back
    // check in FromParts.
    return COleDateTime::FromParts(p[2], p[1], p[0], p[3], p[4], p[5]);
}

COleDateTime ParseCompactDate(const CStrW& text)
{
    const std::u16string_view v = text.View();
    // A text shorter than 8 units gives error status rather than null.
    if (v.size() < 8)
        return COleDateTime(0, COleDateTime::error);
    std::u16string s;
    s += v.substr(6, 2);
    s += u'.';
    s += v.substr(4, 2);
    s += u'.';
    s += v.substr(0, 4);
    s += u' ';
    // Only a full 14-digit text gives the 19-unit form. For example, 12 digits give "hh:mi:" and
    // an 18-unit text, which ParseDateText turns into null.
    if (v.size() > 8) {
        auto part = [&](size_t at) {
            return at < v.size() ? v.substr(at, 2) : std::u16string_view();
        };
        s += part(8);
        s += u':';
        s += part(10);
        s += u':';
        s += part(12);
    } else {
        s += u"00:00:00";
    }
    return ParseDateText(CStrW(std::u16string_view(s)));
}

CStrW FormatCompactDate(const COleDateTime& value)
{
    int y, m, d, h, mi, s;
    // Invalid values and values GetParts cannot split give the empty string.
    if (value.GetStatus() != COleDateTime::valid || !value.GetParts(y, m, d, h, mi, s))
        return CStrW();
    CStrW r;
    r.Format(u"%04d%02d%02d%02d%02d%02d", y, m, d, h, mi, s);
    return r;
}
