// Label expressions: parts joined by "+": "quoted literal text", \n for a line feed, or a field
// name whose value is inserted. Shared by every source that makes labels.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ormidal {

struct LabelToken {
    enum Kind { Literal, LineFeed, Field } kind;
    std::string text;  // the literal text or the field name
};

// Splits at '+' outside double quotes; spaces at both ends of each token are removed and
// empty tokens dropped. A token beginning with '"' is literal text without its quotes; "\n"
// (either case) is a line feed; anything else names a field.
std::vector<LabelToken> ParseLabelExpression(const char* expression);

// Joins the tokens: literals as they are, line feeds as character 10, fields as the value the
// lookup gives (null inserts nothing).
std::string EvaluateLabel(const std::vector<LabelToken>& tokens,
                          const std::function<const char*(const std::string& field)>& lookup);

// The same, the fields looked up by the position of their token in tokens (for a source that
// resolves the field names once, not for every feature).
std::string EvaluateLabelByToken(const std::vector<LabelToken>& tokens,
                                 const std::function<const char*(size_t token)>& lookup);

}  // namespace ormidal
