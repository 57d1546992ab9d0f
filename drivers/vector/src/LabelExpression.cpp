/*
 * Parses a label expression once into tokens, then builds label text from them for each feature.
 * ParseLabelExpression sorts the parts split at '+' into literals, line feeds and field names.
 * EvaluateLabel resolves field tokens by name and hands over to EvaluateLabelByToken, which joins
 * the literals, the line feeds and the values that a caller's lookup gives.
 */
#include "LabelExpression.h"

#include <strings.h>

#include <cpl_string.h>

namespace ormidal {

std::vector<LabelToken> ParseLabelExpression(const char* expression)
{
    std::vector<LabelToken> tokens;
    // Null or empty text gives no tokens, so the label built from it is empty.
    if (!expression || !*expression)
        return tokens;
    // OGR's list tokenizer: a double-quoted string is one token (quotes kept), spaces at both
    // ends of every token go, empty tokens are dropped.
    char** parts =
        CSLTokenizeString2(expression, "+",
                           CSLT_HONOURSTRINGS | CSLT_PRESERVEQUOTES | CSLT_PRESERVEESCAPES |
                               CSLT_STRIPLEADSPACES | CSLT_STRIPENDSPACES);
    // For example, "Alt" + ELEV + \n + NAME gives Literal Alt, Field ELEV, LineFeed, Field NAME.
    for (int i = 0; parts && parts[i]; ++i) {
        std::string t = parts[i];
        if (t.empty())
            continue;
        if (t[0] == '"') {
            // Only the opening quote is required; a literal without its closing quote keeps all
            // the text after the opening one.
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

std::string EvaluateLabelByToken(const std::vector<LabelToken>& tokens,
                                 const std::function<const char*(size_t token)>& lookup)
{
    std::string out;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const LabelToken& t = tokens[i];
        switch (t.kind) {
        case LabelToken::Literal:
            out += t.text;
            break;
        case LabelToken::LineFeed:
            out += '\n';
            break;
        case LabelToken::Field:
            // With no lookup a field inserts nothing, so the label holds only literals and line
            // feeds.
            if (lookup) {
                const char* v = lookup(i);
                if (v)
                    out += v;
            }
            break;
        }
    }
    return out;
}

std::string EvaluateLabel(const std::vector<LabelToken>& tokens,
                          const std::function<const char*(const std::string& field)>& lookup)
{
    if (!lookup)
        return EvaluateLabelByToken(tokens, nullptr);
    // Maps each token position back to its field name, so both forms share one joining loop.
    return EvaluateLabelByToken(tokens, [&](size_t token) { return lookup(tokens[token].text); });
}

}  // namespace ormidal
