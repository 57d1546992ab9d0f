// Names of the unit codes (UnitCode, MapInfo numbering). Texts are UTF-8: "²" and "°" are the
// two-byte characters.
#include <cstring>

#include "map/CGisMap.h"
#include "Units.h"

namespace {

// One code paired with one name; the same pair type serves both the writing table and the lookup
// table.
struct UnitNameEntry {
    int code;
    const char* name;
};

// The name each code is written with.
constexpr UnitNameEntry kNames[] = {
    {0, "mi"},           {1, "km"},
    {2, "in"},           {3, "ft"},
    {4, "yd"},           {5, "mm"},
    {6, "cm"},           {7, "m"},
    {8, "ft"},           {9, "nmi"},
    {10, "twip"},        {11, "point"},
    {12, "pica"},        {13, "deg"},
    {14, "mi\xC2\xB2"},  {15, "km\xC2\xB2"},
    {16, "in\xC2\xB2"},  {17, "ft\xC2\xB2"},
    {18, "yd\xC2\xB2"},  {19, "mm\xC2\xB2"},
    {20, "cm\xC2\xB2"},  {21, "m\xC2\xB2"},
    {22, "sft\xC2\xB2"}, {23, "nmi\xC2\xB2"},
    {24, "square twip"}, {25, "square point"},
    {26, "square pica"}, {27, "deg\xC2\xB2"},
    {28, "a"},           {29, "ha"},
    {30, "li"},          {31, "ch"},
    {32, "rd"},          {33, "square link"},
    {34, "ch\xC2\xB2"},  {35, "rd\xC2\xB2"},
    {36, "perch"},       {37, "rood"},
    {41, "\xC2\xB0"},    {42, "mil"},
    {43, "mil"},         {44, "mil"},
};

// The order in which a name is looked up: the first match gives the code.
constexpr UnitNameEntry kLookup[] = {
    {0, "mi"},
    {1, "km"},
    {2, "in"},
    {3, "ft"},
    {4, "yd"},
    {5, "mm"},
    {6, "cm"},
    {7, "m"},
    {9, "nmi"},
    {9, "nm"},
    {9, "kn"},
    {10, "twip"},
    {11, "point"},
    {12, "pica"},
    {13, "deg"},
    {13, "\xC2\xB0"},
    {30, "li"},
    {31, "ch"},
    {32, "rd"},
    {14, "mi\xC2\xB2"},
    {15, "km\xC2\xB2"},
    {16, "in\xC2\xB2"},
    {17, "ft\xC2\xB2"},
    {18, "yd\xC2\xB2"},
    {19, "mm\xC2\xB2"},
    {20, "cm\xC2\xB2"},
    {21, "m\xC2\xB2"},
    {22, "sft\xC2\xB2"},
    {23, "nmi\xC2\xB2"},
    {24, "square twip"},
    {25, "square point"},
    {26, "square pica"},
    {27, "deg\xC2\xB2"},
    {28, "a"},
    {29, "ha"},
    {33, "square link"},
    {34, "ch\xC2\xB2"},
    {35, "rd\xC2\xB2"},
    {36, "perch"},
    {37, "rood"},
    {42, "mil"},
};

// Equal without regard to the case of ASCII letters; other bytes compare as they are.
bool EqualAsciiNoCase(const char* a, const char* b)
{
    // Steps both strings together. "m" against "mi" fails at the second byte, where the terminator
    // meets 'i'.
    for (;; ++a, ++b) {
        unsigned char ca = static_cast<unsigned char>(*a);
        unsigned char cb = static_cast<unsigned char>(*b);
        if (ca >= 'A' && ca <= 'Z')
            ca = static_cast<unsigned char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z')
            cb = static_cast<unsigned char>(cb - 'A' + 'a');
        if (ca != cb)
            return false;
        // Equal bytes have just been checked, so a zero here means both strings ended at the same
        // place.
        if (ca == 0)
            return true;
    }
}

}  // namespace

// Answers UNIT_NONE for a null or empty name, and for a name in no table entry.
int CGisMap::UnitFromName(const char* name)
{
    if (!name || !*name)
        return UNIT_NONE;
    // Scans kLookup in order, and the first match wins. "ft" gives 3, never 8, and "mil" gives 42.
    // "NM" matches "nm" and gives 9. "KM²" gives 15, because only the ASCII letters are folded and
    // the two bytes of "²" must match exactly.
    for (const UnitNameEntry& e : kLookup)
        if (EqualAsciiNoCase(name, e.name))
            return e.code;
    return UNIT_NONE;
}

// A negative unit answers false and leaves out untouched. Otherwise out must hold the longest
// name, "square point": 12 bytes plus the terminator.
bool CGisMap::UnitName(int unit, char* out)
{
    if (!out || unit < 0)
        return false;
    // Codes 38 to 40 have no entry here. Codes 3 and 8 are both written "ft", and 42 to 44 are all
    // written "mil".
    for (const UnitNameEntry& e : kNames) {
        if (e.code == unit) {
            std::strcpy(out, e.name);
            return true;
        }
    }
    // An unknown code leaves out as an empty string, not as whatever it held before.
    out[0] = '\0';
    return false;
}
