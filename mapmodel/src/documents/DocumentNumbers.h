// Whole numbers read from documents (geosets, SLD styles): the one reader that holds them to
// the range of the field that receives them, so that no value of a damaged document leaves it.
#pragma once

#include <cstdint>
#include <string>

// Sizes of text and symbols in points or pixels go no higher: a glyph of a larger size would
// need an image of gigabytes.
constexpr int32_t kMaxDocumentSize = 1000;

// The integer at the start of a text as atoi reads it (blanks, line ends, a sign, digits), kept
// in 64 bits: digits beyond ten billion no longer count.
long long ReadLeadingInteger(const std::string& text);

// The same integer held within [min, max]; a text that holds no number gives 0 (held too).
int32_t ReadBoundedInt(const std::string& text, int32_t min = INT32_MIN, int32_t max = INT32_MAX);
