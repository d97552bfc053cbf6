#pragma once
// T-SQL text as the engine reads it: tokens, the statements of a batch (T-SQL needs no
// semicolons between them), and the rewrite of one statement into SQLite's dialect.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace banca::tsql {

enum class TokenKind {
    Word,     // keyword or bare identifier
    Name,     // "quoted" or [bracketed] identifier
    String,   // 'text' with '' escapes, optionally N'text'
    Number,   // 12, 1.5, 2e3, 0x1F
    Variable, // @name
    Symbol    // operators and punctuation: ( ) , ; . = <> != <= >= ...
};

struct Token {
    TokenKind kind;
    std::size_t begin; // offsets into the batch text
    std::size_t end;
};

// Comments and blanks are skipped. Throws SqlError 105 (unclosed quotation mark) or 113
// (missing end comment mark); block comments nest as in T-SQL.
std::vector<Token> tokenize(std::string_view sql);

enum class StatementKind { Query, Insert, Update, Delete, Use, Set, Begin, Commit, Rollback, Exec, Other };

struct Statement {
    StatementKind kind;
    std::size_t firstToken; // [firstToken, endToken) of the batch's tokens
    std::size_t endToken;
    std::string_view text;  // from the first token to the last, as written
};

// A statement starts at SELECT, INSERT, UPDATE, DELETE, USE, SET, BEGIN, COMMIT, ROLLBACK,
// EXEC[UTE], CREATE, DROP, ALTER or PRAGMA at parenthesis depth 0, unless the statement in
// progress takes the keyword (INSERT ... SELECT, UPDATE ... SET, UNION SELECT, ON DELETE, a
// WITH's main statement, a trigger body); a semicolon always ends a statement.
std::vector<Statement> split(std::string_view sql, const std::vector<Token>& tokens);

std::string_view tokenText(std::string_view sql, const Token& t);
// Case-insensitive comparison of a Word token with an upper-case keyword.
bool isWord(std::string_view sql, const Token& t, std::string_view upperKeyword);
bool isSymbol(std::string_view sql, const Token& t, std::string_view symbol);
// The identifier a Word or Name token stands for ([a b] -> a b, "x""y" -> x"y).
std::string identifier(std::string_view sql, const Token& t);
// The text a String token stands for (N'it''s' -> it's).
std::string stringValue(std::string_view sql, const Token& t);

// Pieces both rewrites (SQLite, PostgreSQL) share.
bool isBlank(char c);
bool isComparison(std::string_view symbol); // = == <> != < > <= >= !< !>
bool sameName(std::string_view a, std::string_view b); // without regard to ASCII case
// True when toks[i] is `dbo` (any case, bracketed too) followed by `.` and a name, and not
// itself after a dot: the prefix the rewrites drop.
bool isDboPrefix(std::string_view sql, std::span<const Token> toks, std::size_t i);
// Appends what lay between the previous token (ending at previousEnd) and `next`: the blanks
// as written, a comment as one blank.
void appendGap(std::string& out, std::string_view sql, std::size_t previousEnd, const Token& next);

// The collation text columns and ad-hoc comparisons use.
inline constexpr std::string_view kCollation = "SQLSERVER";

// The SQLite text of a Query, Insert, Update, Delete or Other statement:
//   - `dbo.` / `DBO.` / `[dbo].` before a table or function name is dropped;
//   - `DELETE X WHERE ...` gets its FROM;
//   - `ISNULL(` becomes `IFNULL(` (ISNULL is a postfix operator in SQLite);
//   - N'text' loses its N;
//   - in DML and queries, a text literal or @parameter compared with = <> != < > <= >= gets
//     COLLATE SQLSERVER, so that comparisons with computed values (substring(...) = '01')
//     follow the server's text comparison too;
//   - comments become a blank.
std::string toSqlite(std::string_view sql, std::span<const Token> statementTokens, StatementKind kind);

// The PostgreSQL text of the same statements (the store's schema and search path in place):
//   - `dbo.` dropped, `DELETE X WHERE` given its FROM, N'text' without its N, comments a blank;
//   - `ISNULL(` becomes `COALESCE(`;
//   - `[name]` and `"name"` become `name` (PostgreSQL folds it as it folds the schema's names),
//     or `"name"` when name is not a plain identifier; a column named by a text (`AS 'Total'`)
//     gets that name quoted (`AS "Total"`);
//   - a text literal compared with = <> != < > <= >=, an item of an IN list, a bound of
//     BETWEEN or a value of `CASE x WHEN` loses its trailing blanks (stored texts have none);
//   - `x [NOT] LIKE p` becomes `x COLLATE "und-x-icu" [NOT] ILIKE p` (case-insensitive; the
//     columns' own collation takes no LIKE);
//   - each @parameter becomes $n, the same n for the same name (any case);
//   - `getdate()` becomes `$n::timestamp(3)` and `CIERRE(x)` becomes `cierre_en($n::timestamp(3), x)`,
//     $n the parameter kNowParameter: the server clock's now, bound by the session (the clock
//     is the front end's, fixed or shifted by the house, not the database's);
//   - a computed column of the (main) query without a name of its own (`count(*)`, `dbo.F(x)`)
//     is named as SQLite names it: its text as toSqlite writes it (`AS "count(*)"`, `AS "F(x)"`;
//     PostgreSQL cuts a name at 63 bytes).
inline constexpr std::string_view kNowParameter = "@@NOW";
struct PostgresText {
    std::string sql;
    std::vector<std::string> parameters; // the @name of $1, $2, ... as first written
};
PostgresText toPostgres(std::string_view sql, std::span<const Token> statementTokens, StatementKind kind);

} // namespace banca::tsql
