// NMEA 0183 sentences as a GPS receiver sends them, for the tests of the GPS input.
#pragma once

#include <cstdio>
#include <string>

// A sentence with its checksum and line end: "$" body "*hh\r\n".
inline std::string Nmea(const std::string& body)
{
    unsigned sum = 0;
    for (char c : body)
        sum ^= static_cast<unsigned char>(c);
    char hex[8];
    std::snprintf(hex, sizeof hex, "*%02X", sum);
    return "$" + body + hex + "\r\n";
}

// The same without its line end (sentences glued together).
inline std::string NmeaGlued(const std::string& body)
{
    const std::string s = Nmea(body);
    return s.substr(0, s.size() - 2);
}
