/*
 * Reads well-known text into a feature record. Tokens splits the text, typeOfWord turns the first
 * word into a feature type, and ReadWebObjectWkt walks the coordinate tokens, collecting the kept
 * vertices and a vertex count for each part. It then copies both into blocks allocated on the
 * record and computes the record's box from the kept vertices.
 */
#include "WebObjectWkt.h"

#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "FeatureRecords.h"
#include "platform/numbers.h"

namespace ormidal {

namespace {

constexpr size_t kMaxToken = 255;

bool isWordChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '+' || c == '-';
}

// Tokens of the text: "(", ")" and "," alone, runs of letters, digits, '.', '+' and '-' (at
// most 255 characters; a longer run goes on as the next token). Spaces and tabs separate;
// any other character ends the text, and the token there is empty.
class Tokens {
public:
    explicit Tokens(const char* text) : at(text) { }

    const std::string& Next()
    {
        token.clear();
        while (*at == ' ' || *at == '\t')
            ++at;
        // Brackets and commas are always single-character tokens, even when they touch a number,
        // so "(1" yields "(" and then "1".
        if (*at == '(' || *at == ')' || *at == ',') {
            token.assign(1, *at++);
            return token;
        }
        // A run stops at kMaxToken characters; the rest of the run comes back as the next token.
        while (isWordChar(*at) && token.size() < kMaxToken)
            token.push_back(*at++);
        return token;
    }

private:
    const char* at;
    std::string token;
};

int typeOfWord(const std::string& word)
{
    const char* w = word.c_str();
    if (strcasecmp(w, "POINT") == 0)
        return FT_POINT;
    if (strcasecmp(w, "MULTIPOINT") == 0)
        return FT_MULTIPOINT;
    // Single and multi forms get the same type; only the part counts tell them apart.
    if (strcasecmp(w, "LINESTRING") == 0 || strcasecmp(w, "MULTILINESTRING") == 0)
        return FT_LINE;
    if (strcasecmp(w, "POLYGON") == 0 || strcasecmp(w, "MULTIPOLYGON") == 0)
        return FT_POLYGON;
    return FT_NONE;
}

double number(const std::string& token)
{
    return StrtodC(token.c_str(), nullptr);
}

}  // namespace

CFeature* ReadWebObjectWkt(const char* text)
{
    if (!text)
        return nullptr;
    Tokens tokens(text);
    int type = typeOfWord(tokens.Next());
    if (type == FT_NONE)
        return nullptr;
    std::string tok = tokens.Next();
    if (tok != "(")
        return nullptr;

    std::vector<CGeoPoint> points;
    std::vector<int32_t> parts;
    int inPart = 0;
    tok = tokens.Next();
    for (;;) {
        if (tok == "(") {
            tok = tokens.Next();
            continue;
        }
        // Each ")" closes a part with its count. The ")", "," and "(" tokens that follow are
        // skipped together, so in "((1 1,2 2),(3 3,4 4))" the parts become {2, 2}.
        if (tok == ")") {
            // The part ends, also when every vertex of it was dropped.
            parts.push_back(inPart);
            inPart = 0;
            do {
                tok = tokens.Next();
            } while (tok == ")" || tok == "," || tok == "(");
        }
        if (tok == ",")
            tok = tokens.Next();
        double x = number(tok);
        tok = tokens.Next();
        double y = number(tok);
        // A vertex is dropped when either of its coordinates is 0.
        if (x != 0.0 && y != 0.0) {
            points.push_back(CGeoPoint{x, y});
            ++inPart;
        }
        tok = tokens.Next();
        if (tok.empty())
            break;
    }

    CFeature* f = NewFeatureRecord();
    if (!f)
        return nullptr;
    f->type = type;
    // If allocation fails, the record is freed here so that no half-built record is returned.
    if (!AllocFeatureBlocks(f, static_cast<int>(points.size()), static_cast<int>(parts.size()))) {
        FreeFeatureRecord(f);
        return nullptr;
    }
    if (!points.empty())
        std::memcpy(f->points, points.data(), points.size() * sizeof(CGeoPoint));
    if (!parts.empty())
        std::memcpy(f->partCounts, parts.data(), parts.size() * sizeof(int32_t));
    // The box starts inverted so that the first vertex sets every side. Index 1 takes the largest
    // y and index 3 the smallest.
    f->bbox.Set(2147483647.0, 2147483647.0, -2147483648.0, -2147483648.0);
    for (const CGeoPoint& p : points) {
        if (p.x < f->bbox[0])
            f->bbox[0] = p.x;
        if (p.x > f->bbox[2])
            f->bbox[2] = p.x;
        if (p.y > f->bbox[1])
            f->bbox[1] = p.y;
        if (p.y < f->bbox[3])
            f->bbox[3] = p.y;
    }
    return f;
}

}  // namespace ormidal
