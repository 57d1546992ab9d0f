// Pages built to hold an HTML view long: the builders the view's tests and its benchmark share.
#pragma once

#include <string>

// s written n times.
inline std::string Repeat(const std::string& s, int n)
{
    std::string out;
    out.reserve(s.size() * size_t(n));
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// Tables nested n deep, each with a cell before the next table; the innermost holds "kuusk".
inline std::string NestedTables(int n)
{
    return Repeat("<table border=1><tr><td>x</td><td>", n) + "kuusk" +
           Repeat("</td></tr></table>", n);
}

// A table of rows x columns cells holding their column numbers.
inline std::string Grid(int rows, int columns)
{
    std::string page = "<table>";
    for (int r = 0; r < rows; ++r) {
        page += "<tr>";
        for (int c = 0; c < columns; ++c)
            page += "<td>" + std::to_string(c) + "</td>";
        page += "</tr>";
    }
    return page + "</table>";
}

// A style sheet of n rules, each matched against each of the 6 000 elements after it.
inline std::string StyleSheet(int n)
{
    std::string css = "<style>";
    for (int i = 0; i < n; ++i)
        css += ".k" + std::to_string(i) + " i { color: red }\n";
    return css + "</style>" + Repeat("<i>x</i> ", 6000);
}
