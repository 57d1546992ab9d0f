/*
 * Turns NMEA text read from a GPS receiver into a position fix. CNmeaLineBuffer::Take collects raw
 * bytes and hands back only complete lines. CNmeaParser::Parse splits that text at '$' into
 * sentences, drops those whose checksum fails, and reads RMC, GGA, GLL, VTG and GSA sentences
 * field by field through NmeaField. Values accumulate in locals across all sentences of one call
 * and reach fix at the end, most of them only when nonzero, so fix keeps earlier values that a
 * later batch lacks. vtgSeen and checksumSeen persist across calls until Clear resets them along
 * with fix.
 */
#include "workspace/gps/NmeaParser.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "workspace/gps/Coords.h"

namespace {

bool isSeparator(char16_t c)
{
    // Both characters end a field, so the checksum after '*' is a field of its own and never
    // sticks to the last data field.
    return c == u',' || c == u'*';
}

char16_t upper(char16_t c)
{
    // ASCII letters only, and 32 is the distance from 'a' to 'A'; every other character passes
    // through unchanged.
    return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
}

// The sentence type (its first five characters) is one of the three talkers' forms of kind.
bool isType(std::u16string_view sentence, const char16_t* kind)
{
    // Five characters are needed, two of talker and three of kind; shorter sentences match
    // nothing, and the indexing below stays in range.
    if (sentence.size() < 5)
        return false;
    const char16_t* talkers[] = {u"GP", u"GN", u"GL"};
    for (const char16_t* t : talkers) {
        // Case is ignored in both halves, so "gprmc" matches just as "GPRMC" does.
        bool same = upper(sentence[0]) == t[0] && upper(sentence[1]) == t[1];
        for (int i = 0; same && i < 3; ++i)
            same = upper(sentence[2 + i]) == kind[i];
        if (same)
            return true;
    }
    return false;
}

int hexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    c = upper(c);
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    // -1 marks a non-hex character, which ends the run of checksum digits in Parse.
    return -1;
}

// -1 for the southern and western hemispheres.
double hemisphere(std::u16string_view sentence, int index)
{
    const std::u16string_view f = NmeaFieldText(sentence, index);
    // An empty or missing field counts as north or east.
    return (f == u"S" || f == u"s" || f == u"W" || f == u"w") ? -1.0 : 1.0;
}

// Degrees and minutes (ddmm.mmmm) as degrees, for values beyond the range of degrees.
double degreesOf(double v, double limit)
{
    const double a = std::fabs(v);
    // Values within the limit are taken as already in degrees. Otherwise the hundreds are degrees
    // and the rest minutes: 5923.4567 with limit 90 gives 59 + 23.4567 / 60 = 59.39094.
    if (a <= limit)
        return v;
    const double d = std::trunc(a / 100);
    const double deg = d + (a - 100 * d) / 60;
    return v < 0 ? -deg : deg;
}

}  // namespace

std::u16string_view NmeaFieldText(std::u16string_view s, int index)
{
    size_t pos = 0;
    // Skips index separators; index 0 is the sentence type before the first comma. A field past
    // the last separator yields an empty view, as does an empty field between two commas.
    for (int i = 0; i < index; ++i) {
        while (pos < s.size() && !isSeparator(s[pos]))
            ++pos;
        if (pos >= s.size())
            return {};
        ++pos;
    }
    size_t end = pos;
    while (end < s.size() && !isSeparator(s[end]))
        ++end;
    // The view points into s, so it is only usable while the caller's text lives.
    std::u16string_view f = s.substr(pos, end - pos);
    if (f.size() > 48)
        f = f.substr(0, 48);  // a field is read through a buffer of 49 characters
    return f;
}

double NmeaField(std::u16string_view s, int index)
{
    const std::u16string_view f = NmeaFieldText(s, index);
    if (f.empty())
        return 0;
    // The status letters A and V read as 1 and 0, which is how Parse tests validity.
    if (f == u"A")
        return 1;
    if (f == u"V")
        return 0;
    // The leading decimal number: sign, digits, fraction. Nothing else (no exponent, no
    // infinity) can come out of a field.
    size_t i = 0;
    double sign = 1;
    if (i < f.size() && (f[i] == u'-' || f[i] == u'+'))
        sign = f[i++] == u'-' ? -1 : 1;
    double v = 0;
    bool digits = false;
    // Example: "-12.5x" gives sign -1, 12 from the digits and 0.5 from the fraction, then stops at
    // 'x', returning -12.5.
    while (i < f.size() && f[i] >= u'0' && f[i] <= u'9') {
        v = v * 10 + (f[i++] - u'0');
        digits = true;
    }
    if (i < f.size() && f[i] == u'.') {
        ++i;
        double w = 0.1;
        while (i < f.size() && f[i] >= u'0' && f[i] <= u'9') {
            v += (f[i++] - u'0') * w;
            w /= 10;
            digits = true;
        }
    }
    // A field with no digits at all, such as "-" or "N", reads as 0.
    return digits ? sign * v : 0;
}

int TruncToInt(double value)
{
    // Saturates instead of casting out-of-range values, whose conversion would be undefined; NaN
    // becomes 0.
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return 2147483647;
    if (value <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int>(value);
}

void CNmeaParser::Clear()
{
    std::memset(&fix, 0, sizeof fix);
    vtgSeen = false;
    checksumSeen = false;
}

void CNmeaParser::Parse(CStrW input)
{
    const std::u16string_view text = input.View();
    // Collected over every sentence of this call; a later sentence of the same kind overwrites an
    // earlier one.
    double lat = 0, lon = 0, time = 0, speed = 0, course = 0, altitude = 0;
    int satellites = 0, accuracy = 0;
    bool valid = false;

    size_t pos = 0;
    for (;;) {
        const size_t dollar = text.find(u'$', pos);
        if (dollar == std::u16string_view::npos)
            break;
        const size_t start = dollar + 1;
        // An empty sentence, "$$" or a '$' at the very end ends the scan, and later sentences in
        // the text are not read.
        if (start >= text.size() || text[start] == u'$')
            break;
        size_t end = text.find(u'$', start);
        if (end == std::u16string_view::npos)
            end = text.size();
        pos = end;
        std::u16string_view sentence = text.substr(start, end - start);
        if (sentence.size() > 1023)
            sentence = sentence.substr(0, 1023);  // the sentence buffer holds 1024 characters

        // Checksum: XOR of everything before the '*', given as hexadecimal after it.
        const size_t star = sentence.find(u'*');
        if (star != std::u16string_view::npos) {
            unsigned sum = 0;
            for (size_t i = 0; i < star; ++i)
                sum ^= sentence[i];
            unsigned given = 0;
            size_t i = star + 1;
            bool any = false;
            // Digits stop once the value passes 0xFFFF. sum is the XOR of 16-bit characters, so
            // such a value can never match, and given cannot overflow.
            for (; i < sentence.size() && hexDigit(sentence[i]) >= 0 && given <= 0xFFFF;
                 ++i, any = true)
                given = given * 16 + unsigned(hexDigit(sentence[i]));
            // A '*' followed by no hex digits, or by a wrong sum, drops the sentence.
            if (!any || given != sum)
                continue;
            checksumSeen = true;
        } else if (checksumSeen) {
            continue;
        }

        if (isType(sentence, u"RMC")) {
            time = NmeaField(sentence, 1);
            // valid is sticky within a call: one valid sentence keeps it set for the rest, while a
            // void one before it leaves positions unread.
            valid |= NmeaField(sentence, 2) != 0;
            if (!valid)
                continue;
            lat = NmeaField(sentence, 3) * hemisphere(sentence, 4);
            lon = NmeaField(sentence, 5) * hemisphere(sentence, 6);
            // VTG gives speed and course directly, and once it has been seen RMC no longer
            // overrides them. 1.852 turns knots into km/h, so 10 knots becomes 18.52.
            if (!vtgSeen) {
                speed = NmeaField(sentence, 7) * 1.852;
                course = NmeaField(sentence, 8);
            }
        } else if (isType(sentence, u"GGA")) {
            time = NmeaField(sentence, 1);
            // Field 6 is the fix quality; any nonzero value counts as valid.
            valid |= NmeaField(sentence, 6) != 0;
            if (!valid)
                continue;
            lat = NmeaField(sentence, 2) * hemisphere(sentence, 3);
            lon = NmeaField(sentence, 4) * hemisphere(sentence, 5);
            satellites = TruncToInt(NmeaField(sentence, 7));
            altitude = NmeaField(sentence, 9);
        } else if (isType(sentence, u"GLL")) {
            time = NmeaField(sentence, 5);
            valid |= NmeaField(sentence, 6) != 0;
            if (!valid)
                continue;
            lat = NmeaField(sentence, 1) * hemisphere(sentence, 2);
            lon = NmeaField(sentence, 3) * hemisphere(sentence, 4);
        } else if (isType(sentence, u"VTG")) {
            vtgSeen = true;
            // Field 7 here is the speed in km/h and field 1 the true course, so no conversion is
            // needed.
            speed = NmeaField(sentence, 7);
            course = NmeaField(sentence, 1);
        } else if (isType(sentence, u"GSA")) {
            accuracy = TruncToInt(NmeaField(sentence, 15));
        }
    }

    // Only hhmmss(.ss) is read: 123519.00 gives h = 12, m = 35, s = 19 and "12:35:19". Zero, or a
    // value of a million and above, leaves the old time in place.
    if (time > 0 && time < 1e6) {
        const int h = static_cast<int>(std::trunc(time / 10000));
        const int m = static_cast<int>(std::trunc((time - h * 10000) / 100));
        const int s = static_cast<int>(std::trunc(time - h * 10000 - m * 100));
        const std::u16string t = FormatTextOf(u"%02d:%02d:%02d", h, m, s);
        std::memset(fix.time, 0, sizeof fix.time);
        // Cleared first so that nothing from an earlier, longer time remains after the copied
        // characters.
        std::memcpy(fix.time, t.data(), std::min<size_t>(t.size(), 9) * sizeof(char16_t));
    }
    fix.valid = valid;
    if (speed != 0)
        fix.speed = speed;
    if (course != 0)
        fix.course = course;
    if (altitude != 0)
        fix.altitude = altitude;
    if (satellites != 0)
        fix.satellites = satellites;
    if (accuracy != 0)
        fix.accuracy = accuracy;
    // The position is written only when both coordinates are nonzero; x and y come from
    // ConvertCoords applied to the converted degrees.
    if (lon != 0 && lat != 0) {
        fix.latitude = degreesOf(lat, 90);
        fix.longitude = degreesOf(lon, 180);
        double x = fix.longitude, y = fix.latitude;
        ConvertCoords(x, y, "WGS84", "EST97");
        fix.x = x;
        fix.y = y;
    }
}

CStrW CNmeaLineBuffer::Take(const char* bytes, size_t count)
{
    pending.append(bytes, count);
    // Only text up to the last line end is handed on; a partial sentence after it waits for the
    // next call.
    const size_t last = pending.find_last_of("\r\n");
    std::u16string text;
    if (last != std::string::npos) {
        text.reserve(last + 1);
        for (size_t i = 0; i <= last; ++i) {
            // Each byte becomes one UTF-16 unit of the same value, so bytes above 127 read as
            // Latin-1 characters.
            const unsigned char b = static_cast<unsigned char>(pending[i]);
            text.push_back(b ? char16_t(b) : char16_t(0xFFFD));  // a zero byte would end the text
        }
        pending.erase(0, last + 1);
    }
    if (pending.size() > 1020)
        pending.clear();  // no sentence is that long: noise
    return CStrW(std::u16string_view(text));
}
