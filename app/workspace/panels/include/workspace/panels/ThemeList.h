// The theme list: named groups of layers read from "themelist.conf" in the program folder,
// each layer marked ON (shown by the theme) or OFF (hidden by it).
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "shell/StrW.h"

struct CThemeItem {
    CStrW layerName;  // empty when the line named none
    bool on = false;  // "ON": shown by the theme; "OFF": hidden by it
};

struct CTheme {
    CStrW name;
    std::vector<std::unique_ptr<CThemeItem>> items;
};

class CThemeList {
public:
    // Reads the file at path; true when at least one theme was read. A missing file gives no
    // themes. The text is UTF-8; a file that is not valid UTF-8 is read as Latin-1.
    bool Load(const CStrW& path);
    // The same over the file's bytes.
    bool Parse(std::string_view bytes);
    void Clear();

    int GetCount() const { return static_cast<int>(themes.size()); }
    const CTheme* GetAt(int index) const;

    // Lines longer than this many characters arrive in pieces, each read as a line.
    static constexpr int kLinePiece = 2046;

private:
    void ReadLine(const CStrW& line);

    std::vector<std::unique_ptr<CTheme>> themes;
};
