// The NMEA 0183 parser of the GPS input (RMC, GGA, GLL, VTG and GSA sentences with the XOR
// checksum) and the joining of serial reads into whole lines.
#pragma once

#include <string>
#include <string_view>

#include "shell/StrW.h"
#include "workspace/gps/GpsFix.h"

class CNmeaParser {
public:
    CNmeaParser() { Clear(); }

    // Decodes every sentence of the text into the fix (one serial read's worth, or more).
    void Parse(CStrW text);
    // Clears the fix and both flags (the GPS starts or stops).
    void Clear();

    GpsFix fix;
    bool vtgSeen;       // a VTG sentence was accepted: RMC speed and course are no longer used
    bool checksumSeen;  // a sentence with a correct checksum was accepted: none without is taken
};

// The value truncated towards zero and held to the range of an int (NaN gives 0), so that a
// field too large for an int (a satellite count of 99999999999, a PDOP of 1e300) stays defined.
int TruncToInt(double value);

// The value of field index of a sentence (field 0 is the type): empty 0, "A" 1, "V" 0,
// otherwise its leading decimal number (0 when it has none).
double NmeaField(std::u16string_view sentence, int index);
// The text of field index ("" beyond the last field).
std::u16string_view NmeaFieldText(std::u16string_view sentence, int index);

// Joins serial reads into whole lines: a read may end inside a sentence, whose start is kept
// until its line end arrives, so that a sentence is never parsed in two halves.
class CNmeaLineBuffer {
public:
    // Adds the bytes read and answers the complete lines received so far (through the last line
    // end) as text, one code unit per byte. An unfinished rest longer than a sentence can be
    // is dropped.
    CStrW Take(const char* bytes, size_t count);
    void Clear() { pending.clear(); }
    size_t Pending() const { return pending.size(); }

private:
    std::string pending;
};
