// What the drawing engine tells about one of the fonts it found (RenderEngine::GetFontInfo).
// Returned by value; all zeros for an index outside the font list.
#pragma once

#include <cstddef>

constexpr int FONT_TEXT_SIZE = 256;

struct CFontInfo {
    char family[FONT_TEXT_SIZE] = {};  // family name, at most 255 characters
    char path[FONT_TEXT_SIZE] = {};    // full path of the font file, at most 255 characters
    bool bold = false;                 // the face's own style flags include bold
    bool italic = false;               // ... include italic
    bool symbolCharmap = false;        // the face has a Microsoft symbol character map
    bool unicodeCharmap = false;       // the face has a Unicode character map
};

static_assert(offsetof(CFontInfo, path) == 256);
static_assert(offsetof(CFontInfo, bold) == 512);
static_assert(offsetof(CFontInfo, unicodeCharmap) == 515);
static_assert(sizeof(CFontInfo) == 516);
