/*
 * Compiles an Oracle date format model into a list of items, then either walks the items over
 * input text, filling a DateTime through a DateParse cursor, or writes each item out for a given
 * DateTime. Parsing begins from the current local year and month and skips spaces before each
 * item. Each numeric element's range is checked as it is stored, while the meridian, the year
 * range and the day of month are left to finishDate. ISO text conversion is separate and uses no
 * format.
 */
#include "OracleDate.h"

#include <cctype>
#include <cstdio>
#include <ctime>
#include <vector>

namespace oracle {

namespace {

// Ignore marks FM and FX in the table only; compile drops them, so items never holds it.
enum class Element {
    Literal,
    Year4,
    Year2,
    RoundYear2,
    RoundYear4,
    Month,
    MonthName,
    Day,
    Hour24,
    Hour12,
    Minute,
    Second,
    Meridian,
    Ignore
};

struct Item {
    Element element;
    std::string text;  // the literal, or the element as written (its letter case)
};

// Upper case, because startsWithNoCase raises only the text it searches, never the word.
const char* const kMonths[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                 "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// word must be upper case; each text character is raised and compared, and text that ends before
// word does gives false.
bool startsWithNoCase(const std::string& s, size_t at, const char* word)
{
    for (size_t i = 0; word[i]; ++i) {
        if (at + i >= s.size() || std::toupper(static_cast<unsigned char>(s[at + i])) != word[i])
            return false;
    }
    return true;
}

bool compile(const std::string& format, std::vector<Item>* items, std::string* error)
{
    struct Known {
        const char* word;
        Element element;
    };
    // The first entry that matches wins, so longer words precede their prefixes: "YYYY" before
    // "YY", "RRRR" before "RR", "HH24" and "HH12" before "HH". Otherwise "HH24" would compile as
    // HH followed by "24", which no entry matches.
    static const Known known[] = {
        {"YYYY", Element::Year4},    {"RRRR", Element::RoundYear4}, {"HH24", Element::Hour24},
        {"HH12", Element::Hour12},   {"A.M.", Element::Meridian},   {"P.M.", Element::Meridian},
        {"MON", Element::MonthName}, {"YY", Element::Year2},        {"RR", Element::RoundYear2},
        {"MM", Element::Month},      {"DD", Element::Day},          {"HH", Element::Hour12},
        {"MI", Element::Minute},     {"SS", Element::Second},       {"AM", Element::Meridian},
        {"PM", Element::Meridian},   {"FM", Element::Ignore},       {"FX", Element::Ignore},
    };
    items->clear();
    size_t i = 0;
    while (i < format.size()) {
        unsigned char c = static_cast<unsigned char>(format[i]);
        if (c == '"') {
            // Quoted text becomes one literal without its quotes; an unclosed quote fails the
            // whole format.
            size_t end = format.find('"', i + 1);
            if (end == std::string::npos) {
                *error = "ORA-01821: date format not recognized";
                return false;
            }
            items->push_back({Element::Literal, format.substr(i + 1, end - i - 1)});
            i = end + 1;
            continue;
        }
        if (!std::isalnum(c)) {
            items->push_back({Element::Literal, std::string(1, static_cast<char>(c))});
            ++i;
            continue;
        }
        bool found = false;
        for (const Known& k : known) {
            if (startsWithNoCase(format, i, k.word)) {
                size_t len = std::char_traits<char>::length(k.word);
                if (k.element != Element::Ignore)
                    items->push_back({k.element, format.substr(i, len)});
                i += len;
                found = true;
                break;
            }
        }
        // A run of letters or digits that starts no known word, such as "Q", rejects the format.
        if (!found) {
            *error = "ORA-01821: date format not recognized";
            return false;
        }
    }
    return true;
}

int daysInMonth(int year, int month)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian leap rule: 2000 is leap (divisible by 400), 1900 is not (divisible by 100 only);
    // month indexes the table and must be 1 to 12.
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

void currentYearMonth(int* year, int* month)
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r is the reentrant POSIX call, so concurrent parses do not share a tm buffer; the
    // local time zone decides the defaults.
    localtime_r(&now, &local);
    *year = local.tm_year + 1900;
    *month = local.tm_mon + 1;
}

// Letter case of a name element by how it was written: "MON" upper, "Mon" capitalised,
// "mon" lower.
std::string caseLike(const std::string& pattern, const std::string& upperText)
{
    std::string out = upperText;
    // Only the second character of the pattern decides: "Mon" gives "Jan", "mon" gives "jan" and
    // "MON" keeps "JAN"; a one-character pattern, or one like "a.m." whose second character is not
    // a letter, keeps upper case.
    if (pattern.size() >= 2 && std::islower(static_cast<unsigned char>(pattern[1]))) {
        for (size_t i = 1; i < out.size(); ++i)
            out[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(out[i])));
        if (std::islower(static_cast<unsigned char>(pattern[0])))
            out[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(out[0])));
    }
    return out;
}

// One parse of a text against a compiled format: the position in the text and the date so far.
struct DateParse {
    explicit DateParse(const std::string& t) : text(t) { }

    const std::string& text;
    size_t i = 0;
    DateTime d;
    int curYear = 0;
    // twelveHour is set by an HH or HH12 element and hasMeridian by AM or PM; finishDate converts
    // the hour only when both are set.
    bool pm = false, hasMeridian = false, twelveHour = false;

    void skipSpaces()
    {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
    }
};

// A literal of the format: a single punctuation mark matches any, a space nothing; other text
// matches without regard to case.
bool parseLiteral(DateParse& p, const Item& item, std::string* error)
{
    const std::string& text = p.text;
    std::string lit = item.text;
    bool punct = lit.size() == 1 && !std::isalnum(static_cast<unsigned char>(lit[0]));
    // A space literal matches nothing here, since ParseDate has already skipped the spaces before
    // each item.
    if (punct && lit[0] == ' ')
        return true;
    // text[p.i] exists because ParseDate stops before any item once the text is used up; with
    // format "DD-MM" the text "7/3" reads, since any punctuation matches.
    if (punct && std::ispunct(static_cast<unsigned char>(text[p.i]))) {
        ++p.i;
        return true;
    }
    // Anything else, for example a quoted "T", is compared after raising it to upper case, so a
    // "t" in the text matches.
    if (!startsWithNoCase(text, p.i,
                          [&] {
                              std::string u = lit;
                              for (char& ch : u)
                                  ch = static_cast<char>(
                                      std::toupper(static_cast<unsigned char>(ch)));
                              return u;
                          }()
                              .c_str())) {
        *error = "ORA-01861: literal does not match format string";
        return false;
    }
    p.i += lit.size();
    return true;
}

// A month's three-letter name.
bool parseMonthName(DateParse& p, std::string* error)
{
    int found = 0;
    // No two names share their three letters, so at most one matches; only three letters are
    // consumed, so "JANUARY" leaves "UARY" for the next item.
    for (int m = 0; m < 12; ++m)
        if (startsWithNoCase(p.text, p.i, kMonths[m]))
            found = m + 1;
    if (!found) {
        *error = "ORA-01843: not a valid month";
        return false;
    }
    p.d.month = found;
    p.i += 3;
    return true;
}

// AM, PM, A.M. or P.M.
bool parseMeridian(DateParse& p, std::string* error)
{
    const std::string& text = p.text;
    if (startsWithNoCase(text, p.i, "A.M.") || startsWithNoCase(text, p.i, "P.M.")) {
        p.pm = std::toupper(static_cast<unsigned char>(text[p.i])) == 'P';
        p.i += 4;
    } else if (startsWithNoCase(text, p.i, "AM") || startsWithNoCase(text, p.i, "PM")) {
        p.pm = std::toupper(static_cast<unsigned char>(text[p.i])) == 'P';
        p.i += 2;
    } else {
        *error = "ORA-01855: AM/A.M. or PM/P.M. required";
        return false;
    }
    p.hasMeridian = true;
    return true;
}

// Stores the value of a numeric element read with so many digits, checked against its range.
bool storeNumber(DateParse& p, Element element, int value, size_t digits, std::string* error)
{
    switch (element) {
    case Element::Year4:
        p.d.year = value;
        break;
    case Element::RoundYear4:
    case Element::RoundYear2:
        // With at most two digits, 0 to 49 map to 2000 to 2049 and 50 to 99 to 1950 to 1999; RRRR
        // reading "1999" keeps it, "99" gives 1999 and "07" gives 2007.
        if (digits <= 2)
            p.d.year = value < 50 ? 2000 + value : 1900 + value;
        else
            p.d.year = value;
        break;
    case Element::Year2:
        // Takes the century of the current year: with a current year of 2150, "07" gives 2107.
        p.d.year = p.curYear / 100 * 100 + value;
        break;
    case Element::Month:
        if (value < 1 || value > 12) {
            *error = "ORA-01843: not a valid month";
            return false;
        }
        p.d.month = value;
        break;
    case Element::Day:
        // The day is only stored here; finishDate checks it once year and month are both final.
        p.d.day = value;
        break;
    case Element::Hour24:
        if (value > 23) {
            *error = "ORA-01850: hour must be between 0 and 23";
            return false;
        }
        p.d.hour = value;
        break;
    case Element::Hour12:
        if (value < 1 || value > 12) {
            *error = "ORA-01849: hour must be between 1 and 12";
            return false;
        }
        // Kept as 1 to 12 here; it stays so without a meridian, and finishDate turns it into 0 to
        // 23 otherwise.
        p.d.hour = value;
        p.twelveHour = true;
        break;
    case Element::Minute:
        if (value > 59) {
            *error = "ORA-01851: minutes must be between 0 and 59";
            return false;
        }
        p.d.minute = value;
        break;
    case Element::Second:
        if (value > 59) {
            *error = "ORA-01852: seconds must be between 0 and 59";
            return false;
        }
        p.d.second = value;
        break;
    default:
        break;
    }
    return true;
}

// A numeric element: up to 4 digits for a four-digit year, else up to 2.
bool parseNumber(DateParse& p, const Item& item, std::string* error)
{
    const std::string& text = p.text;
    size_t maxDigits = 2;
    if (item.element == Element::Year4 || item.element == Element::RoundYear4)
        maxDigits = 4;
    size_t start = p.i;
    int value = 0;
    // Each element stops at its width, so format "DDMM" reads "0712" as day 7 and month 12, while
    // "DD-MM" reads "7-3" one digit each; with four digits at most, value cannot overflow an int.
    while (p.i < text.size() && p.i - start < maxDigits &&
           std::isdigit(static_cast<unsigned char>(text[p.i])))
        value = value * 10 + (text[p.i++] - '0');
    if (p.i == start) {
        *error = "ORA-01858: a non-numeric character was found where a numeric was expected";
        return false;
    }
    return storeNumber(p, item.element, value, p.i - start, error);
}

// After the last element: nothing but spaces may be left; the hour takes the meridian, and the
// year and day must be valid.
bool finishDate(DateParse& p, std::string* error)
{
    p.skipSpaces();
    if (p.i < p.text.size()) {
        *error = "ORA-01830: date format picture ends before converting entire input string";
        return false;
    }
    DateTime& d = p.d;
    // 12 AM gives 12 % 12 + 0 = 0, 12 PM gives 0 + 12 = 12, and 3 PM gives 15.
    if (p.twelveHour && p.hasMeridian)
        d.hour = d.hour % 12 + (p.pm ? 12 : 0);
    if (d.year < 1 || d.year > 9999) {
        *error = "ORA-01841: (full) year must be between -4713 and +9999, and not be 0";
        return false;
    }
    // Checked last so the month and year are final: "29" in February passes only in a leap year.
    if (d.day < 1 || d.day > daysInMonth(d.year, d.month)) {
        *error = "ORA-01847: day of month must be between 1 and last day of month";
        return false;
    }
    return true;
}

}  // namespace

bool IsValidDateFormat(const std::string& format, std::string* error)
{
    std::vector<Item> items;
    return compile(format, &items, error);
}

bool ParseDate(const std::string& text, const std::string& format, DateTime* out,
               std::string* error)
{
    std::vector<Item> items;
    if (!compile(format, &items, error))
        return false;
    int curMonth;
    DateParse p(text);
    // The current year is also kept in curYear, because YY still needs it after a YYYY element has
    // replaced p.d.year.
    currentYearMonth(&p.curYear, &curMonth);
    p.d.year = p.curYear;
    p.d.month = curMonth;
    for (const Item& item : items) {
        p.skipSpaces();
        // Once the text is used up, the remaining items are skipped and their fields keep the
        // defaults; finishDate still validates the result.
        if (p.i >= text.size())
            break;  // the text may end before the format
        bool ok;
        if (item.element == Element::Literal)
            ok = parseLiteral(p, item, error);
        else if (item.element == Element::MonthName)
            ok = parseMonthName(p, error);
        else if (item.element == Element::Meridian)
            ok = parseMeridian(p, error);
        else
            ok = parseNumber(p, item, error);
        if (!ok)
            return false;
    }
    if (!finishDate(p, error))
        return false;
    *out = p.d;
    return true;
}

std::string FormatDate(const DateTime& d, const std::string& format)
{
    std::vector<Item> items;
    std::string error;
    // An unknown format does not fail here; the value falls back to ISO text.
    if (!compile(format, &items, &error))
        return ToIsoText(d);
    std::string out;
    char buf[16];
    for (const Item& item : items) {
        switch (item.element) {
        case Element::Literal:
            out += item.text;
            break;
        case Element::Year4:
        case Element::RoundYear4:
            std::snprintf(buf, sizeof buf, "%04d", d.year);
            out += buf;
            break;
        case Element::Year2:
        case Element::RoundYear2:
            std::snprintf(buf, sizeof buf, "%02d", d.year % 100);
            out += buf;
            break;
        case Element::Month:
            std::snprintf(buf, sizeof buf, "%02d", d.month);
            out += buf;
            break;
        case Element::MonthName:
            out += caseLike(item.text, kMonths[(d.month - 1) % 12]);
            break;
        case Element::Day:
            std::snprintf(buf, sizeof buf, "%02d", d.day);
            out += buf;
            break;
        case Element::Hour24:
            std::snprintf(buf, sizeof buf, "%02d", d.hour);
            out += buf;
            break;
        case Element::Hour12:
            // Hours 0 and 12 both print 12, and hour 15 prints 03.
            std::snprintf(buf, sizeof buf, "%02d", d.hour % 12 == 0 ? 12 : d.hour % 12);
            out += buf;
            break;
        case Element::Minute:
            std::snprintf(buf, sizeof buf, "%02d", d.minute);
            out += buf;
            break;
        case Element::Second:
            std::snprintf(buf, sizeof buf, "%02d", d.second);
            out += buf;
            break;
        case Element::Meridian: {
            // A dot anywhere in the element selects the dotted form; whether AM or PM is printed
            // depends only on the hour, not on which of them the format wrote.
            bool dots = item.text.find('.') != std::string::npos;
            std::string m = d.hour >= 12 ? (dots ? "P.M." : "PM") : (dots ? "A.M." : "AM");
            out += caseLike(item.text, m);
            break;
        }
        case Element::Ignore:
            break;
        }
    }
    return out;
}

std::string ToIsoText(const DateTime& d)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, d.hour,
                  d.minute, d.second);
    return buf;
}

bool FromIsoText(const std::string& text, DateTime* out)
{
    DateTime d;
    char sep = 0;
    int consumed = 0;
    // %n records how many characters the date took; requiring exactly 10 rejects short fields such
    // as "999-1-1", which would otherwise scan.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &d.year, &d.month, &d.day, &consumed) != 3 ||
        consumed != 10)
        return false;
    // Any further text must be one separator and a time that ends exactly at the end of the text,
    // so trailing characters fail.
    if (text.size() > 10) {
        int more = 0;
        if (std::sscanf(text.c_str() + 10, "%c%2d:%2d:%2d%n", &sep, &d.hour, &d.minute, &d.second,
                        &more) != 4 ||
            (sep != ' ' && sep != 'T') || 10 + static_cast<size_t>(more) != text.size())
            return false;
    }
    // The month is checked first, so by short-circuit daysInMonth only ever sees 1 to 12.
    if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > daysInMonth(d.year, d.month) ||
        d.hour > 23 || d.minute > 59 || d.second > 59)
        return false;
    *out = d;
    return true;
}

}  // namespace oracle
