#include "LabelExpression.h"

#include <strings.h>

#include <cpl_string.h>

namespace ormidal {

std::vector<LabelToken> ParseLabelExpression(const char* expression)
{
    std::vector<LabelToken> tokens;
    if (!expression || !*expression)
        return tokens;
    // OGR's list tokenizer: a double-quoted string is one token (quotes kept), spaces at both
    // ends of every token go, empty tokens are dropped.
    char** parts = CSLTokenizeString2(expression, "+",
                                      CSLT_HONOURSTRINGS | CSLT_PRESERVEQUOTES |
                                          CSLT_PRESERVEESCAPES | CSLT_STRIPLEADSPACES |
                                          CSLT_STRIPENDSPACES);
    for (int i = 0; parts && parts[i]; ++i) {
        std::string t = parts[i];
        if (t.empty())
            continue;
        if (t[0] == '"') {
            t.erase(0, 1);
            if (!t.empty() && t.back() == '"')
                t.pop_back();
            tokens.push_back({LabelToken::Literal, t});
        } else if (strcasecmp(t.c_str(), "\\n") == 0) {
            tokens.push_back({LabelToken::LineFeed, {}});
        } else {
            tokens.push_back({LabelToken::Field, t});
        }
    }
    CSLDestroy(parts);
    return tokens;
}

std::string EvaluateLabel(const std::vector<LabelToken>& tokens,
                          const std::function<const char*(const std::string& field)>& lookup)
{
    std::string out;
    for (const auto& t : tokens) {
        switch (t.kind) {
        case LabelToken::Literal:
            out += t.text;
            break;
        case LabelToken::LineFeed:
            out += '\n';
            break;
        case LabelToken::Field:
            if (lookup) {
                const char* v = lookup(t.text);
                if (v)
                    out += v;
            }
            break;
        }
    }
    return out;
}

}  // namespace ormidal
