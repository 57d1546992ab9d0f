// Unit codes for lengths and areas (MapInfo numbering), used by the geometry toolkit's
// measures and the map's unit operations.
#pragma once

#include <cstdint>

// Lengths.
constexpr int32_t UNIT_MILE = 0;
constexpr int32_t UNIT_KILOMETRE = 1;
constexpr int32_t UNIT_INCH = 2;
constexpr int32_t UNIT_FOOT = 3;
constexpr int32_t UNIT_YARD = 4;
constexpr int32_t UNIT_MILLIMETRE = 5;
constexpr int32_t UNIT_CENTIMETRE = 6;
constexpr int32_t UNIT_METRE = 7;
constexpr int32_t UNIT_SURVEY_FOOT = 8;
constexpr int32_t UNIT_NAUTICAL_MILE = 9;
constexpr int32_t UNIT_TWIP = 10;
constexpr int32_t UNIT_POINT = 11;
constexpr int32_t UNIT_PICA = 12;
constexpr int32_t UNIT_DEGREE = 13;
constexpr int32_t UNIT_LINK = 30;
constexpr int32_t UNIT_CHAIN = 31;
constexpr int32_t UNIT_ROD = 32;

// Areas: 14-27 are the squares of the length units 0-13, in the same order.
constexpr int32_t UNIT_SQ_MILE = 14;
constexpr int32_t UNIT_SQ_KILOMETRE = 15;
constexpr int32_t UNIT_SQ_INCH = 16;
constexpr int32_t UNIT_SQ_FOOT = 17;
constexpr int32_t UNIT_SQ_YARD = 18;
constexpr int32_t UNIT_SQ_MILLIMETRE = 19;
constexpr int32_t UNIT_SQ_CENTIMETRE = 20;
constexpr int32_t UNIT_SQ_METRE = 21;
constexpr int32_t UNIT_SQ_SURVEY_FOOT = 22;
constexpr int32_t UNIT_SQ_NAUTICAL_MILE = 23;
constexpr int32_t UNIT_SQ_TWIP = 24;
constexpr int32_t UNIT_SQ_POINT = 25;
constexpr int32_t UNIT_SQ_PICA = 26;
constexpr int32_t UNIT_SQ_DEGREE = 27;
constexpr int32_t UNIT_ARE = 28;
constexpr int32_t UNIT_HECTARE = 29;
constexpr int32_t UNIT_SQ_LINK = 33;
constexpr int32_t UNIT_SQ_CHAIN = 34;
constexpr int32_t UNIT_SQ_ROD = 35;
constexpr int32_t UNIT_PERCH = 36;
constexpr int32_t UNIT_ROOD = 37;

// Named by the map's unit list only; no conversion knows them.
constexpr int32_t UNIT_DEGREE_SIGN = 41;  // "°"
constexpr int32_t UNIT_MIL = 42;          // "mil" (43 and 44 carry the same name)

constexpr int32_t UNIT_NONE = -1;  // UnitFromName of an unknown name

// Defaults: the toolkit starts in square metres and metres; the main program sets hectares.
constexpr int32_t UNIT_DEFAULT_AREA = UNIT_SQ_METRE;
constexpr int32_t UNIT_DEFAULT_LENGTH = UNIT_METRE;

// Buffer that UnitName writes into (the longest name is "square point").
constexpr int UNIT_NAME_BUFFER = 32;
