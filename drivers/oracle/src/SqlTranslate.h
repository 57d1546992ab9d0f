// Turns a statement of the Oracle dialect that the library accepts into the statement SQLite
// runs. Values are never pasted into the text here: literals and bind parameters pass through
// unchanged, and only names and keywords are rewritten.
//
//  - Schema objects: a table, view or index owned by OWNER is the SQLite object named
//    "OWNER.NAME". A name in a table position (after FROM, JOIN, INTO, UPDATE, TABLE, INDEX,
//    ON of CREATE INDEX, and after the commas of a from-list) is rewritten: OWNER.NAME becomes
//    "OWNER.NAME"; an unqualified NAME becomes "USER.NAME" when the session user owns it (or
//    when it is being created), and stays as it is otherwise (the catalogue views).
//  - ROWNUM as a row limit ("where rownum = 1", "... and rownum <= n") becomes LIMIT.
//  - TABLE(collection) in a from-list reads the elements of an SDO_DIM_ARRAY.
//  - RETURNING ... INTO :binds becomes SQLite's RETURNING; the values become the current row.
//  - MINUS becomes EXCEPT; MDSYS. before a function name is dropped.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace oracle {

struct Token {
    enum Kind { Word, QuotedName, String, Number, Bind, Symbol } kind;
    std::string text;          // as written (quotes included for QuotedName and String)
    bool spaceBefore = false;  // white space or a comment stood before it

    bool Is(const char* upperWord) const;  // a Word equal to the keyword, case ignored
    bool IsSymbol(const char* symbol) const { return kind == Symbol && text == symbol; }
};

// Splits the text into tokens; false with an Oracle-style message for an unterminated quote.
bool Tokenize(const std::string& text, std::vector<Token>* tokens, std::string* error);
// Joins tokens into statement text.
std::string JoinTokens(const std::vector<Token>& tokens, size_t from = 0, size_t to = SIZE_MAX);

// The unquoted form of a name token: a Word upper-cased, a QuotedName without its quotes.
std::string NameOf(const Token& token);
// True for a plain Oracle identifier: a letter, then letters, digits, '_', '$' or '#',
// at most 128 characters.
bool IsPlainIdentifier(const std::string& name);

struct Translation {
    std::string sql;         // the SQLite statement
    bool returning = false;  // a DML statement whose RETURNING row becomes the current row
};

struct TranslateContext {
    std::string user;  // the session user, upper case
    // True when the SQLite database holds a table or view of this exact name (case ignored).
    std::function<bool(const std::string& sqliteName)> objectExists;
    std::string dimElementsFunction;  // the table function behind TABLE(diminfo)
};

// The deepest nesting of brackets a statement may have.
constexpr long kMaxBracketDepth = 255;

// False with an Oracle-style message when the statement uses a form the library cannot run
// (brackets nested deeper than kMaxBracketDepth among them). The work is linear in the number
// of tokens.
bool Translate(const std::vector<Token>& tokens, const TranslateContext& context, Translation* out,
               std::string* error);

// The SQLite name of an object: OWNER.NAME, both parts as given (names are compared without
// regard to case).
std::string ObjectName(const std::string& owner, const std::string& name);

}  // namespace oracle
