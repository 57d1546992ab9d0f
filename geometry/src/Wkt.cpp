// Well-known text: writing records as WKT and reading them back.
//
// The dialect: polygons are always written as POLYGON with all rings, a vertex with a coordinate
// equal to 0 is dropped when reading, and CIRCULARSTRING / CURVEPOLYGON of three or five vertices
// are read as full circles or ellipses. Numbers are written and read without the locale, so a
// desktop with a decimal comma still writes and reads '.'.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "Internal.h"
#include "geometry/GeoToolkit.h"
#include "platform/numbers.h"

using namespace geo;

namespace {

bool IsRunChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '+' || c == '-';
}

const char* SkipBlanks(const char* p)
{
    while (*p == ' ' || *p == '\t')
        ++p;
    return p;
}

// "%f" of the C locale: fixed notation, six decimals.
void AppendFixed(std::string& out, double v)
{
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    if (r.ec == std::errc())
        out.append(buf, r.ptr);
    else
        out += FormatC("%f", v);
}

}  // namespace

const char* NextToken(const char* position, char token[256])
{
    if (!position) {
        if (token)
            token[0] = '\0';
        return nullptr;
    }
    const char* p = SkipBlanks(position);
    int n = 0;
    if (*p == '(' || *p == ')' || *p == ',') {
        token[n++] = *p++;
    } else {
        while (n < 255 && IsRunChar(*p))
            token[n++] = *p++;
    }
    token[n] = '\0';
    return SkipBlanks(p);
}

const char* CGeoToolkit::FeatureToWkt(CFeature* ft)
{
    std::free(wktBuffer);
    wktBuffer = nullptr;
    if (!ft)
        return nullptr;
    const char* word = nullptr;
    switch (ft->type) {
    case FT_POINT:
        word = "POINT";
        break;
    case FT_LINE:
        word = ft->partCount < 2 ? "LINESTRING" : "MULTILINESTRING";
        break;
    case FT_POLYGON:
        word = "POLYGON";
        break;
    case FT_MULTIPOINT:
        word = "MULTIPOINT";
        break;
    default:
        return nullptr;
    }
    return Guard<const char*>(nullptr, [&]() -> const char* {
        std::string out;
        if (ft->pointCount <= 0 || !ft->points) {
            out = std::string(word) + " EMPTY";
        } else {
            const bool wrap = ft->partCount > 1 || ft->type == FT_POLYGON;
            out.reserve(static_cast<size_t>(ft->pointCount) * 24 + 32);
            out += word;
            out += wrap ? " (" : " ";
            bool firstPart = true;
            for (const Span& s : Spans(ft)) {
                out += firstPart ? "(" : ",(";
                firstPart = false;
                for (int k = 0; k < s.count; ++k) {
                    if (k)
                        out += ',';
                    const CGeoPoint& p = ft->points[s.start + k];
                    AppendFixed(out, p.x);
                    out += ' ';
                    AppendFixed(out, p.y);
                }
                out += ')';
            }
            if (wrap)
                out += ')';
        }
        wktBuffer = static_cast<char*>(std::malloc(out.size() + 1));
        if (!wktBuffer)
            return nullptr;
        std::memcpy(wktBuffer, out.c_str(), out.size() + 1);
        return wktBuffer;
    });
}

CFeature* CGeoToolkit::FeatureFromWkt(const char* wkt)
{
    if (!wkt)
        return nullptr;
    return Guard<CFeature*>(nullptr, [&]() -> CFeature* {
        char word[256], tok[256];
        const char* pos = NextToken(wkt, word);
        pos = NextToken(pos, tok);
        if (std::strcmp(tok, "(") != 0)
            return nullptr;
        pos = NextToken(pos, tok);
        if (strcasecmp(tok, "EMPTY") == 0)
            return nullptr;

        int type = 0;
        bool curve = false;
        if (strcasecmp(word, "POINT") == 0)
            type = FT_POINT;
        else if (strcasecmp(word, "MULTIPOINT") == 0)
            type = FT_MULTIPOINT;
        else if (strcasecmp(word, "LINESTRING") == 0 || strcasecmp(word, "MULTILINESTRING") == 0)
            type = FT_LINE;
        else if (strcasecmp(word, "POLYGON") == 0 || strcasecmp(word, "MULTIPOLYGON") == 0)
            type = FT_POLYGON;
        else if (strcasecmp(word, "CIRCULARSTRING") == 0) {
            type = FT_LINE;
            curve = true;
        } else if (strcasecmp(word, "CURVEPOLYGON") == 0) {
            type = FT_POLYGON;
            curve = true;
        } else
            return nullptr;

        Builder b;
        int current = 0;  // vertices stored in the part being read
        int open = 1;     // parentheses opened and not yet closed
        auto number = [](const char* t) { return StrtodC(t, nullptr); };
        for (;;) {
            for (; std::strcmp(tok, "(") == 0; ++open)
                pos = NextToken(pos, tok);
            if (std::strcmp(tok, ")") == 0) {
                b.EndPart(current);  // a part whose vertices were all dropped stays, with 0
                current = 0;
                for (;;) {
                    if (std::strcmp(tok, ")") == 0)
                        --open;
                    else if (std::strcmp(tok, "(") == 0)
                        ++open;
                    else if (std::strcmp(tok, ",") != 0)
                        break;
                    pos = NextToken(pos, tok);
                }
            }
            if (std::strcmp(tok, ",") == 0)
                pos = NextToken(pos, tok);
            const double x = number(tok);
            pos = NextToken(pos, tok);
            const double y = number(tok);
            if (x != 0.0 && y != 0.0) {
                b.AddPoint({x, y});
                ++current;
            }
            pos = NextToken(pos, tok);
            if (tok[0] == '\0')
                break;
        }
        // A text that ends before its parentheses close (a truncated text, or a third
        // coordinate that swallowed a closing parenthesis) would give part of a geometry, or
        // vertices outside every part.
        if (current > 0 || open > 0)
            return nullptr;

        CFeature* ft = nullptr;
        const size_t n = b.points.size();
        if (curve && n == 3) {
            const CGeoPoint* p = b.points.data();
            ft = CircleThroughPoints(p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
            if (!ft)
                return nullptr;  // no circle passes through collinear or coincident points
        } else if (curve && n == 5) {
            const CGeoPoint* p = b.points.data();
            const double a = Dist(p[0], p[1]) / 2, bb = Dist(p[1], p[2]) / 2;
            if (!(a > 0.0) || !(bb > 0.0))
                return nullptr;  // a side of length 0 gives no ellipse
            const CGeoPoint centre{(p[0].x + p[2].x) / 2, (p[0].y + p[2].y) / 2};
            // The ellipse inscribed in the quadrilateral P0-P1-P2-P3 has its semi-axis a along
            // the side P0-P1 (and b along P1-P2).
            auto direction = [](const CGeoPoint& u, const CGeoPoint& v) {
                const double dx = v.x - u.x, dy = v.y - u.y;
                return dx == 0.0 ? 90.0 : std::atan(dy / dx) * 180.0 / M_PI;
            };
            const double rotation = a > bb ? direction(p[0], p[1]) : direction(p[1], p[2]) + 90.0;
            ft = CreateEllipse(a, bb, rotation, 1.0, centre.x, centre.y);
            if (!ft)
                return nullptr;
            ft->type = type;
        } else {
            ft = b.Make(type);
            if (!ft)
                return nullptr;
        }
        ft->id = -1;
        ComputeFeatureBounds(ft);
        return ft;
    });
}
