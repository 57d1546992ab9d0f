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

// A stand page of 100 bytes whose table carries a huge number: cellpadding="2147483647" and
// the like, each holding the layout for good before lengths were held.
inline std::string HugeLengthPage(const std::string& tableAttributes, const std::string& cell = "")
{
    return "<html><body>Stand<table " + tableAttributes + "><tr><td " + cell +
           ">x</td></tr></table></body></html>";
}

// n paragraphs each with a margin of px pixels: lengths within any single bound that add up
// past the layout's number range.
inline std::string ManyMargins(int n, int px)
{
    return Repeat("<p style=\"margin-top:" + std::to_string(px) + "px\">x</p>", n);
}

// n elements without text (such as "<br>" or "<p>") inside six nested tables.
inline std::string EmptyElementsInTables(const std::string& element, int n)
{
    return Repeat("<table><tr><td>", 6) + Repeat(element, n) + "kask";
}

// A rule matching everything written 680 times over 17 000 elements.
inline std::string UniversalRules()
{
    return "<style>" + Repeat("*{color:red}", 680) + "</style>" + Repeat("<i></i>", 17000);
}

// 120 rules of 31 descendant steps over 60 nested <b> around 15 000 <i>x</i>.
inline std::string DeepSelectors()
{
    std::string css = "<style>";
    for (int r = 0; r < 120; ++r)
        css += Repeat("b ", 30) + "i.k" + std::to_string(r) + "{color:red}";
    return css + "</style>" + Repeat("<b>", 60) + Repeat("<i>x</i>", 15000) + Repeat("</b>", 60);
}

// A random page of a few kilobytes from the seed: tags of every kind the view knows, nested
// and unclosed, with numbers in attributes and styles from 0 up to 2^31, style sheets and
// entities. The same seed gives the same page.
inline std::string RandomPage(unsigned seed)
{
    unsigned long long state = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    auto next = [&](unsigned n) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return unsigned((state >> 33) % n);
    };
    static const char* const tags[] = {"table", "tr",   "td",   "th",  "p",          "div", "b",
                                       "i",     "font", "span", "ul",  "li",         "ol",  "img",
                                       "hr",    "br",   "h1",   "pre", "blockquote", "a"};
    static const char* const attributes[] = {"cellpadding", "cellspacing", "border",  "width",
                                             "height",      "size",        "colspan", "rowspan"};
    static const char* const properties[] = {
        "margin",       "margin-top",     "margin-left",  "padding",          "padding-bottom",
        "border-width", "width",          "height",       "font-size",        "line-height",
        "text-indent",  "letter-spacing", "word-spacing", "-qt-block-indent", "-qt-list-indent"};
    static const char* const units[] = {"px", "pt", "em", "%", "", "cm", "in"};
    auto number = [&] {
        static const char* const huge[] = {"2147483647", "100000000", "99999", "1e9", "4000"};
        return next(4) == 0 ? std::string(huge[next(5)]) : std::to_string(next(200));
    };
    auto declarations = [&] {
        std::string d;
        for (unsigned k = next(4) + 1; k > 0; --k)
            d += std::string(properties[next(15)]) + ":" + number() + units[next(7)] + ";";
        return d;
    };
    std::string page = "<html><body>";
    if (next(3) == 0) {
        page += "<style>";
        for (unsigned r = next(40); r > 0; --r)
            page += std::string(next(2) ? "* " : "") + tags[next(20)] + " " + tags[next(20)] + "{" +
                    declarations() + "}";
        page += "</style>";
    }
    for (unsigned k = next(200) + 20; k > 0; --k) {
        switch (next(5)) {
        case 0:
            page += "</" + std::string(tags[next(20)]) + ">";
            break;
        case 1:
            page += next(2) ? "kuusk &amp; mänd " : "45 ";
            break;
        default: {
            page += "<" + std::string(tags[next(20)]);
            for (unsigned a = next(3); a > 0; --a)
                page += " " + std::string(attributes[next(8)]) + "=\"" + number() + "\"";
            if (next(2))
                page += " style=\"" + declarations() + "\"";
            page += ">";
        }
        }
    }
    return page + "</body></html>";
}
