/*
 * Turns Oracle-dialect SQL text into SQL that SQLite accepts. Tokenize splits the text into tokens
 * and records whether whitespace or a comment came before each one. Translate then walks those
 * tokens with one Frame per bracket level. In positions that name a table, view or index, it
 * qualifies the name with its owner or the user. It also drops the MDSYS schema from function
 * calls, turns TABLE(...) in a from-list into the dimension-element function and MINUS into
 * EXCEPT. After that walk, limitRownum rewrites ROWNUM filters into LIMIT and dropReturningInto
 * removes a RETURNING ... INTO list. JoinTokens then rebuilds the text.
 */
#include "SqlTranslate.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>

#include "support/SqlName.h"

namespace oracle {

namespace {

// Bytes from 0x80 up count as letters, so every byte of a multi-byte UTF-8 character stays inside
// one word.
bool isWordStart(unsigned char c)
{
    return std::isalpha(c) || c == '_' || c >= 0x80;
}

// '$' and '#' may continue a word but cannot start one, because isWordStart does not accept them.
bool isWordChar(unsigned char c)
{
    return std::isalnum(c) || c == '_' || c == '$' || c == '#' || c >= 0x80;
}

// The argument is a copy, so the caller's text is unchanged. The cast to unsigned char keeps bytes
// from 0x80 up from reaching toupper as negative values.
std::string upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// spaceBefore is set separately because the brace initialiser fills only kind and text.
Token makeToken(Token::Kind kind, std::string text, bool space)
{
    Token t{kind, std::move(text)};
    t.spaceBefore = space;
    return t;
}

// Keywords that end a from-list or start a new clause of the current query level.
bool endsFromList(const std::string& w)
{
    // A linear search over a short list. SELECT is included, so a nested query's own clause also
    // ends the from-list state of the frame it appears in.
    static const char* const words[] = {"WHERE",     "GROUP",  "ORDER", "HAVING",    "UNION",
                                        "INTERSECT", "EXCEPT", "MINUS", "SET",       "VALUES",
                                        "CONNECT",   "START",  "USING", "RETURNING", "SELECT",
                                        "LIMIT",     "WINDOW", "FETCH"};
    for (const char* k : words)
        if (w == k)
            return true;
    return false;
}

// Words that can never be an object name where one is expected.
bool isReservedHere(const std::string& w)
{
    // Translate uses this so that a keyword does not use up an expected name. In "FROM LATERAL (",
    // for example, LATERAL is not qualified as a table.
    return endsFromList(w) || w == "ON" || w == "JOIN" || w == "LEFT" || w == "RIGHT" ||
           w == "INNER" || w == "OUTER" || w == "CROSS" || w == "NATURAL" || w == "FULL" ||
           w == "AS" || w == "AND" || w == "OR" || w == "NOT" || w == "IF" || w == "LATERAL";
}

// FromItem is a from-list or join item, where a name followed by '(' is a table function. Target
// is an existing object, qualified only when it exists. Creating is an object being made, always
// qualified by the user.
enum class Position { None, FromItem, Target, Creating };

// Translate keeps one frame per open bracket, so a subquery's clauses do not disturb the
// expectations of the level around it.
struct Frame {
    // While this is set, every comma at this level expects another from-list item.
    bool fromList = false;
    // Cleared as soon as a name uses it, or when a '(' follows instead.
    Position expect = Position::None;
};

bool isNameToken(const Token& t)
{
    return t.kind == Token::Word || t.kind == Token::QuotedName;
}

// Returns null past the end, so look-ahead checks need no separate size test.
const Token* at(const std::vector<Token>& v, size_t i)
{
    return i < v.size() ? &v[i] : nullptr;
}

// Only plain digit strings are accepted, so "1.5" and "1e3" are refused.
bool parseCount(const Token& t, long long* value)
{
    if (t.kind != Token::Number)
        return false;
    for (char c : t.text)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    // Fifteen digits are below 10^15, well inside long long, so strtoll cannot overflow here.
    if (t.text.size() > 15)
        return false;
    *value = std::strtoll(t.text.c_str(), nullptr, 10);
    return true;
}

const char* const kRownumUnsupported =
    "ORA-03001: unimplemented feature (ROWNUM is supported as a row limit of a WHERE clause: "
    "rownum = 1, rownum < n, rownum <= n, joined by AND)";

// One query level of a statement (the statement itself, or what a bracket pair holds) as the
// ROWNUM rewrite sees it: where its ROWNUM and WHERE stand, and what else it holds at its own
// depth.
struct QueryLevel {
    size_t open = SIZE_MAX;  // index of its '(' (SIZE_MAX: the statement)
    // Index of the level's first ROWNUM and of its last WHERE at its own depth. SIZE_MAX means
    // none was seen.
    size_t rownum = SIZE_MAX, where = SIZE_MAX;
    // hasOr counts only OR seen after this level's WHERE. hasOrdering marks clauses, such as ORDER
    // BY or a set operator, that a LIMIT placed at the end would interact with.
    bool twoRownums = false, hasOr = false, hasOrdering = false;
};

// Checks the level that ends before index end and, for "where ... rownum <op> n", marks the
// tokens to drop and the row limit to put before end. False when ROWNUM is used otherwise.
bool planRownumLimit(const std::vector<Token>& toks, const QueryLevel& level, size_t end,
                     std::vector<char>& erased, std::vector<long long>& limitAt)
{
    // A level without ROWNUM needs no change and is never an error.
    if (level.rownum == SIZE_MAX)
        return true;
    const size_t r = level.rownum;
    // The level's tokens run from first up to end, which excludes its brackets. The within lambda
    // keeps the look-ahead inside them.
    const size_t first = level.open == SIZE_MAX ? 0 : level.open + 1;
    auto within = [&](size_t i) { return i >= first && i < end ? &toks[i] : nullptr; };
    long long n = 0;
    const Token* prev = r > first ? &toks[r - 1] : nullptr;
    const Token* op = within(r + 1);
    const Token* num = within(r + 2);
    const Token* after = within(r + 3);
    // The accepted shape is a single ROWNUM, after this level's WHERE, preceded by WHERE or AND
    // and followed by a plain count. After it must come either the level's end or AND, and the
    // level must have no OR and no ordering or set clause.
    bool ok = !level.twoRownums && level.where != SIZE_MAX && level.where < r && !level.hasOr &&
              !level.hasOrdering && prev && (prev->Is("WHERE") || prev->Is("AND")) && op &&
              (op->IsSymbol("=") || op->IsSymbol("<") || op->IsSymbol("<=")) && num &&
              parseCount(*num, &n) && (!after || after->Is("AND"));
    if (!ok)
        return false;
    // The limit goes into the slot before end. For example, "rownum < 5" gives 4, "rownum <= 5"
    // gives 5, and "rownum = 1" gives 1. A count of 0 gives LIMIT 0.
    if (op->IsSymbol("="))
        limitAt[end] = n == 1 ? 1 : 0;  // rownum = 2 never holds: the first row would be row 1
    else if (op->IsSymbol("<"))
        limitAt[end] = n > 0 ? n - 1 : 0;
    else
        limitAt[end] = n > 0 ? n : 0;
    // "and rownum <op> n", "rownum <op> n and" after WHERE, or "where rownum <op> n"
    const size_t from = prev->Is("AND") || !after ? r - 1 : r;
    // Exactly four tokens are erased. For "where a = 1 and rownum < 5 and b = 2", from is the AND
    // before ROWNUM, which leaves "where a = 1 and b = 2".
    for (size_t i = from; i < from + 4; ++i)
        erased[i] = 1;
    return true;
}

// Rewrites "where ... rownum <op> n" of every query level into LIMIT, in one pass over the
// tokens. A statement whose brackets do not pair is left to SQLite to report.
bool limitRownum(std::vector<Token>& toks, std::string* error)
{
    {
        // Without this balance check, a stray ')' would pop the statement level, and levels.back()
        // would then refer to an empty vector.
        long depth = 0;
        for (const Token& t : toks) {
            if (t.IsSymbol("("))
                ++depth;
            else if (t.IsSymbol(")") && --depth < 0)
                return true;
        }
        if (depth != 0)
            return true;
    }
    std::vector<char> erased(toks.size(), 0);
    // Holds one slot per token plus one for the statement's end. -1 means no LIMIT goes in that
    // slot.
    std::vector<long long> limitAt(toks.size() + 1, -1);
    std::vector<QueryLevel> levels(1);
    bool planned = false;
    for (size_t i = 0; i < toks.size(); ++i) {
        const Token& t = toks[i];
        if (t.IsSymbol("(")) {
            levels.emplace_back();
            levels.back().open = i;
            continue;
        }
        if (t.IsSymbol(")")) {
            // A ')' closes the innermost level, so a ROWNUM inside a subquery is planned against
            // that subquery's WHERE, and its LIMIT goes before the ')'.
            if (!planRownumLimit(toks, levels.back(), i, erased, limitAt)) {
                *error = kRownumUnsupported;
                return false;
            }
            // Records whether any inner level held ROWNUM, because those levels are popped before
            // the rebuild check.
            planned = planned || levels.back().rownum != SIZE_MAX;
            levels.pop_back();
            continue;
        }
        if (t.kind != Token::Word)
            continue;
        QueryLevel& level = levels.back();
        if (t.Is("ROWNUM")) {
            // A second ROWNUM keeps the first one's index but makes planRownumLimit refuse the
            // level.
            level.twoRownums = level.rownum != SIZE_MAX;
            if (!level.twoRownums)
                level.rownum = i;
        } else if (t.Is("WHERE")) {
            level.where = i;
        } else if (t.Is("OR") && level.where != SIZE_MAX) {
            // An OR before WHERE, for instance in a join condition, does not block the rewrite.
            level.hasOr = true;
        } else if (t.Is("ORDER") || t.Is("GROUP") || t.Is("HAVING") || t.Is("UNION") ||
                   t.Is("INTERSECT") || t.Is("MINUS") || t.Is("EXCEPT") || t.Is("CONNECT")) {
            level.hasOrdering = true;
        }
    }
    if (!planRownumLimit(toks, levels.back(), toks.size(), erased, limitAt)) {
        *error = kRownumUnsupported;
        return false;
    }
    // With no ROWNUM anywhere, the tokens are left exactly as they were.
    if (!planned && levels.back().rownum == SIZE_MAX)
        return true;
    std::vector<Token> out;
    out.reserve(toks.size() + 8);
    // The loop runs one past the last token so that the end-of-statement slot can still emit its
    // LIMIT. For example, "select * from t where rownum <= 10" becomes "select * from t LIMIT 10".
    for (size_t i = 0; i <= toks.size(); ++i) {
        if (limitAt[i] >= 0) {
            out.push_back(makeToken(Token::Word, "LIMIT", true));
            out.push_back(makeToken(Token::Number, std::to_string(limitAt[i]), true));
        }
        if (i < toks.size() && !erased[i])
            out.push_back(std::move(toks[i]));
    }
    toks.swap(out);
    return true;
}

// "returning a, b into :x, :y" at the statement level: the INTO list is dropped.
bool dropReturningInto(std::vector<Token>& toks, bool* returning)
{
    // Depth keeps RETURNING and INTO that sit inside brackets out of the check. An INTO seen
    // before RETURNING, as in "insert into", is ignored because ret is still SIZE_MAX.
    int depth = 0;
    size_t ret = SIZE_MAX;
    for (size_t i = 0; i < toks.size(); ++i) {
        if (toks[i].IsSymbol("("))
            ++depth;
        else if (toks[i].IsSymbol(")"))
            --depth;
        else if (depth == 0 && toks[i].Is("RETURNING"))
            ret = i;
        else if (depth == 0 && ret != SIZE_MAX && toks[i].Is("INTO")) {
            // Everything after INTO must be bind variables and commas; anything else makes the
            // caller report an error.
            for (size_t j = i + 1; j < toks.size(); ++j)
                if (!(toks[j].kind == Token::Bind || toks[j].IsSymbol(",")))
                    return false;
            // INTO and its list are removed together, because they run to the end of the
            // statement.
            toks.erase(toks.begin() + static_cast<long>(i), toks.end());
            *returning = true;
            return true;
        }
    }
    // A RETURNING without INTO still marks the statement as returning. The flag is only ever set
    // here, never cleared.
    if (ret != SIZE_MAX)
        *returning = true;
    return true;
}

}  // namespace

// Compares a word case-insensitively against a word given in upper case, which must match it in
// length too. "rownum" matches "ROWNUM", but "rownums" does not. Tokens of any other kind never
// match.
bool Token::Is(const char* upperWord) const
{
    if (kind != Word)
        return false;
    size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        // Stopping at upperWord's terminator keeps a longer token text from reading past the end
        // of the literal.
        if (!upperWord[i] || std::toupper(static_cast<unsigned char>(text[i])) != upperWord[i])
            return false;
    }
    return upperWord[n] == 0;
}

bool Tokenize(const std::string& s, std::vector<Token>* tokens, std::string* error)
{
    tokens->clear();
    size_t i = 0, n = s.size();
    bool space = false;
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (std::isspace(c)) {
            space = true;
            ++i;
            continue;
        }
        // A line comment stops at the newline, which the next pass then reads as whitespace.
        if (c == '-' && i + 1 < n && s[i + 1] == '-') {
            while (i < n && s[i] != '\n')
                ++i;
            space = true;
            continue;
        }
        if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            size_t end = s.find("*/", i + 2);
            if (end == std::string::npos) {
                *error = "ORA-01742: comment not terminated properly";
                return false;
            }
            i = end + 2;
            space = true;
            continue;
        }
        size_t start = i;
        // The token keeps its quotes, and a doubled quote inside stays as two characters. NameOf
        // is what undoes that for names.
        if (c == '\'' || c == '"') {
            ++i;
            for (;;) {
                if (i >= n) {
                    *error = c == '\'' ? "ORA-01756: quoted string not properly terminated"
                                       : "ORA-01740: missing double quote in identifier";
                    return false;
                }
                if (static_cast<unsigned char>(s[i]) == c) {
                    // A doubled quote is an escaped quote, not the end of the literal.
                    if (i + 1 < n && static_cast<unsigned char>(s[i + 1]) == c) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            tokens->push_back(makeToken(c == '\'' ? Token::String : Token::QuotedName,
                                        s.substr(start, i - start), space));
        } else if (std::isdigit(c) ||
                   (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            while (i < n && std::isdigit(static_cast<unsigned char>(s[i])))
                ++i;
            if (i < n && s[i] == '.') {
                ++i;
                while (i < n && std::isdigit(static_cast<unsigned char>(s[i])))
                    ++i;
            }
            // The exponent is taken only when digits follow. In "1e", the "e" becomes a separate
            // word token.
            if (i < n && (s[i] == 'e' || s[i] == 'E')) {
                size_t j = i + 1;
                if (j < n && (s[j] == '+' || s[j] == '-'))
                    ++j;
                if (j < n && std::isdigit(static_cast<unsigned char>(s[j]))) {
                    i = j;
                    while (i < n && std::isdigit(static_cast<unsigned char>(s[i])))
                        ++i;
                }
            }
            tokens->push_back(makeToken(Token::Number, s.substr(start, i - start), space));
        } else if (c == ':' && i + 1 < n && isWordChar(static_cast<unsigned char>(s[i + 1]))) {
            ++i;
            while (i < n && isWordChar(static_cast<unsigned char>(s[i])))
                ++i;
            tokens->push_back(makeToken(Token::Bind, s.substr(start, i - start), space));
        } else if (isWordStart(c)) {
            while (i < n && isWordChar(static_cast<unsigned char>(s[i])))
                ++i;
            tokens->push_back(makeToken(Token::Word, s.substr(start, i - start), space));
        } else {
            // Any other character is a one-character symbol unless it starts one of these pairs,
            // so '.', ',', '(' and ')' each come out alone.
            static const char* const pairs[] = {"<=", ">=", "<>", "!=", "||", "^=", "=>"};
            size_t len = 1;
            for (const char* p : pairs)
                if (i + 1 < n && s[i] == p[0] && s[i + 1] == p[1])
                    len = 2;
            std::string sym = s.substr(i, len);
            // Oracle's "^=" is emitted as "!=", which SQLite understands.
            if (sym == "^=")
                sym = "!=";
            i += len;
            tokens->push_back(makeToken(Token::Symbol, sym, space));
        }
        space = false;
    }
    return true;
}

// Rebuilds the text from a token range; the upper bound is clamped to the token count.
std::string JoinTokens(const std::vector<Token>& tokens, size_t from, size_t to)
{
    std::string out;
    to = std::min(to, tokens.size());
    for (size_t i = from; i < to; ++i) {
        const Token& t = tokens[i];
        bool needSpace = false;
        if (!out.empty()) {
            char last = out.back();
            // A space goes in where the source had one, or where leaving it out would join a word
            // or quoted token to a following non-symbol. For example, 'x' followed by from becomes
            // "'x' from". Symbols never get a space unless the source had one.
            needSpace =
                t.spaceBefore ||
                ((isWordChar(static_cast<unsigned char>(last)) || last == '"' || last == '\'') &&
                 t.kind != Token::Symbol);
        }
        if (needSpace)
            out += ' ';
        out += t.text;
    }
    return out;
}

// Gives the name as Oracle resolves it. An unquoted word is upper-cased, so emp becomes EMP. A
// quoted name keeps its case and loses its outer quotes, and each doubled quote becomes one, so
// "a""b" becomes a"b.
std::string NameOf(const Token& token)
{
    if (token.kind == Token::QuotedName) {
        std::string inner = token.text.substr(1, token.text.size() - 2);
        std::string out;
        for (size_t i = 0; i < inner.size(); ++i) {
            out += inner[i];
            if (inner[i] == '"' && i + 1 < inner.size() && inner[i + 1] == '"')
                ++i;
        }
        return out;
    }
    return upper(token.text);
}

// Accepts only names that start with a letter, are at most 128 characters long, and contain
// nothing but letters, digits, '_', '$' and '#'. Bytes from 0x80 up are refused here, unlike in
// the tokenizer.
bool IsPlainIdentifier(const std::string& name)
{
    if (name.empty() || name.size() > 128 || !std::isalpha(static_cast<unsigned char>(name[0])))
        return false;
    for (char c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        if (!(std::isalnum(u) || u == '_' || u == '$' || u == '#'))
            return false;
    }
    return true;
}

// The owner and name are joined with a dot into one string, which translateName then quotes as a
// single identifier.
std::string ObjectName(const std::string& owner, const std::string& name)
{
    return owner + "." + name;
}

namespace {

// Oracle itself nests at most 255 subqueries; deeper brackets are refused before any work (and
// before SQLite's parser) spends stack or memory on them.
bool bracketsTooDeep(const std::vector<Token>& in, std::string* error)
{
    // Only '(' can exceed the limit. A surplus ')' just lowers the count; limitRownum deals with
    // unbalanced brackets later.
    long depth = 0;
    for (const Token& t : in) {
        if (t.IsSymbol("(") && ++depth > kMaxBracketDepth) {
            *error = "ORA-03001: unimplemented feature (brackets nested more than 255 deep)";
            return true;
        }
        if (t.IsSymbol(")"))
            --depth;
    }
    return false;
}

// A name (with its owner) in a position that names a table, view or index: qualified by its
// owner or the user as the stand-in's tables are named, or left as written (a table function,
// a name the user has no object of). i moves past the tokens used.
void translateName(const std::vector<Token>& in, size_t& i, Position pos,
                   const TranslateContext& context, std::vector<Token>& toks)
{
    // i points at the first name token. The caller's loop adds one afterwards, so i is moved to
    // the last token used, not past it.
    const Token& t = in[i];
    size_t used = 1;
    std::string owner, name = NameOf(t);
    // "owner.name" takes three tokens. Otherwise the single token is the whole name.
    if (at(in, i + 2) && in[i + 1].IsSymbol(".") && isNameToken(in[i + 2])) {
        owner = name;
        name = NameOf(in[i + 2]);
        used = 3;
    }
    const Token* next = at(in, i + used);
    if (pos == Position::FromItem && next && next->IsSymbol("(")) {
        // A table function: left as written.
        for (size_t k = 0; k < used; ++k)
            toks.push_back(in[i + k]);
        i += used - 1;
        return;
    }
    std::string sqliteName;
    // An explicit owner is always qualified, so "from scott.emp" becomes SCOTT.EMP. With user
    // SCOTT, a bare "emp" becomes SCOTT.EMP when created or when objectExists reports it. If
    // neither holds, it is kept as written. An empty objectExists callback is never called.
    if (!owner.empty())
        sqliteName = ObjectName(owner, name);
    else if (pos == Position::Creating ||
             (context.objectExists && context.objectExists(ObjectName(context.user, name))))
        sqliteName = ObjectName(context.user, name);
    if (sqliteName.empty()) {
        toks.push_back(t);
    } else {
        toks.push_back(makeToken(Token::QuotedName, QuoteSqlName(sqliteName), t.spaceBefore));
        i += used - 1;
    }
}

// The position the next name takes after the keyword w (the word before it prevWord).
void notePosition(Frame& f, const std::string& w, const std::string& prevWord, bool atStart,
                  bool createIndex, bool& indexOnSeen)
{
    // FROM is used by both SELECT and DELETE, so both get from-list handling.
    if (w == "FROM") {
        f.fromList = true;
        f.expect = Position::FromItem;
    } else if (w == "JOIN") {
        f.expect = Position::FromItem;
    } else if (w == "INTO") {
        f.expect = Position::Target;
    } else if (w == "UPDATE" && atStart) {
        f.expect = Position::Target;
    } else if (w == "TABLE" || w == "VIEW") {
        // CREATE OR REPLACE and GLOBAL TEMPORARY forms reach TABLE or VIEW through the word just
        // before them.
        if (prevWord == "CREATE" || prevWord == "REPLACE" || prevWord == "TEMPORARY")
            f.expect = Position::Creating;
        else if (prevWord == "DROP" || prevWord == "ALTER" || prevWord == "TRUNCATE")
            f.expect = Position::Target;
    } else if (w == "INDEX") {
        if (prevWord == "CREATE" || prevWord == "UNIQUE" || prevWord == "DROP" ||
            prevWord == "ALTER")
            f.expect = Position::Creating;  // an index name is qualified by the user
    } else if (w == "ON" && createIndex && !indexOnSeen) {
        // Only the first ON of CREATE INDEX names its table, which must already exist.
        indexOnSeen = true;
        f.expect = Position::Target;
    } else if (endsFromList(w)) {
        f.fromList = false;
        f.expect = Position::None;
    }
}

}  // namespace

bool Translate(const std::vector<Token>& in, const TranslateContext& context, Translation* out,
               std::string* error)
{
    if (bracketsTooDeep(in, error))
        return false;
    std::vector<Token> toks;
    toks.reserve(in.size() + 4);
    std::vector<Frame> frames(1);
    // Computed once from the leading words, so that notePosition can tell the ON of CREATE INDEX
    // from a join's ON.
    const bool createIndex = in.size() > 2 && in[0].Is("CREATE") &&
                             (in[1].Is("INDEX") || (in[1].Is("UNIQUE") && in[2].Is("INDEX")));
    bool indexOnSeen = false;
    std::string prevWord;

    for (size_t i = 0; i < in.size(); ++i) {
        const Token& t = in[i];
        Frame& f = frames.back();
        // The frame's expectation is cleared first, so the alias after "from (subquery) x" is not
        // taken as a table name once the bracket closes.
        if (t.IsSymbol("(")) {
            f.expect = Position::None;
            toks.push_back(t);
            frames.emplace_back();
            prevWord.clear();
            continue;
        }
        if (t.IsSymbol(")")) {
            toks.push_back(t);
            // A surplus ')' never pops the statement's own frame, so frames.back() always exists.
            if (frames.size() > 1)
                frames.pop_back();
            prevWord.clear();
            continue;
        }
        // Resetting prevWord here and on every non-name token means notePosition only sees the
        // word directly before.
        if (t.IsSymbol(",")) {
            toks.push_back(t);
            if (f.fromList)
                f.expect = Position::FromItem;
            prevWord.clear();
            continue;
        }
        if (!isNameToken(t)) {
            toks.push_back(t);
            prevWord.clear();
            continue;
        }
        // A quoted name gives an empty word, so it never matches a keyword below.
        const std::string w = t.kind == Token::Word ? upper(t.text) : std::string();

        // A function of the MDSYS schema: the schema is dropped.
        if (w == "MDSYS" && at(in, i + 1) && in[i + 1].IsSymbol(".") && at(in, i + 2) &&
            isNameToken(in[i + 2]) && at(in, i + 3) && in[i + 3].IsSymbol("(")) {
            // The function keeps MDSYS's spacing, so "x, mdsys.sdo_relate(" keeps its layout.
            Token fn = in[i + 2];
            fn.spaceBefore = t.spaceBefore;
            toks.push_back(fn);
            i += 2;
            prevWord.clear();
            continue;
        }

        // TABLE(collection) as a from-list item: the elements of a dimension array.
        if (w == "TABLE" && f.expect == Position::FromItem && at(in, i + 1) &&
            in[i + 1].IsSymbol("(")) {
            // Only the word TABLE is replaced; the following '(' and its argument are copied
            // unchanged on later passes.
            toks.push_back(makeToken(Token::Word, context.dimElementsFunction, t.spaceBefore));
            f.expect = Position::None;
            prevWord.clear();
            continue;
        }

        // A reserved word leaves the expectation in place for the name after it.
        if (f.expect != Position::None && !(t.kind == Token::Word && isReservedHere(w))) {
            const Position pos = f.expect;
            f.expect = Position::None;
            translateName(in, i, pos, context, toks);
            prevWord.clear();
            continue;
        }

        // toks.empty() is true only for the first token produced, which is how notePosition knows
        // a word starts the statement.
        notePosition(f, w, prevWord, toks.empty(), createIndex, indexOnSeen);
        // SQLite writes Oracle's MINUS as EXCEPT.
        if (w == "MINUS") {
            toks.push_back(makeToken(Token::Word, "EXCEPT", t.spaceBefore));
        } else {
            toks.push_back(t);
        }
        prevWord = w;
    }

    // The ROWNUM rewrite runs on the translated tokens, where MINUS already reads as EXCEPT and
    // still counts as a set operator.
    if (!limitRownum(toks, error))
        return false;
    bool returning = false;
    if (!dropReturningInto(toks, &returning)) {
        *error =
            "ORA-00933: SQL command not properly ended (RETURNING ... INTO takes bind variables)";
        return false;
    }
    // Joining after both rewrites means the erased tokens and the added LIMIT tokens never reach
    // the output text.
    out->sql = JoinTokens(toks);
    out->returning = returning;
    return true;
}

}  // namespace oracle
