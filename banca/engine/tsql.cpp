/*
 * Turns a T-SQL batch into tokens, cuts the tokens into statements, and rewrites one statement's
 * tokens as SQLite text. tokenize makes one pass over the text, skips blanks and comments, and
 * records each token only as offsets into the batch. split and toSqlite need that same batch text
 * with its token vector, and the Statement views point into it, so the text must outlive them.
 * split keeps the statement in progress in a Current value plus a parenthesis depth, and at each
 * start keyword decides whether a new statement begins. The exported helpers are shared with the
 * PostgreSQL rewrite.
 */
#include "banca/engine/tsql.h"

#include "banca/engine/engine.h"

#include <algorithm>
#include <array>

namespace banca::tsql {
namespace {

// Any byte of 0x80 or above counts as a letter, so the bytes of a multibyte UTF-8 character stay
// inside one word; '#' may also start a word.
bool isIdentStart(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '#' || c >= 0x80;
}
bool isIdentPart(unsigned char c) {
    return isIdentStart(c) || (c >= '0' && c <= '9') || c == '@' || c == '$';
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// ASCII only: other bytes pass unchanged, so every case-insensitive match here ignores non-ASCII
// case.
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

[[noreturn]] void unclosedQuote(std::string_view rest) {
    // The message quotes everything after the opening quote, up to the end of the batch.
    throw SqlError(105, "Unclosed quotation mark after the character string '" + std::string(rest) + "'.", 15);
}

// Index just past a quoted run that starts at `open` (the opening quote) and closes with
// `close`, a doubled `close` standing for itself.
std::size_t skipQuoted(std::string_view sql, std::size_t open, char close) {
    std::size_t i = open + 1;
    for (;;) {
        const std::size_t q = sql.find(close, i);
        // No closing character anywhere after i means the run is unclosed, and this throws.
        if (q == std::string_view::npos) unclosedQuote(sql.substr(open + 1));
        // A doubled close is an escape, so the search goes on past it. Example: "'it''s'" with
        // open 0 finds q=3, sees another quote at 4 and resumes at 5, then finds q=6 and returns
        // 7.
        if (q + 1 < sql.size() && sql[q + 1] == close) {
            i = q + 2;
            continue;
        }
        return q + 1;
    }
}

std::size_t skipNumber(std::string_view sql, std::size_t i) {
    const std::size_t n = sql.size();
    // "0x" with no hex digits after it still ends the number after the x.
    if (sql[i] == '0' && i + 1 < n && (sql[i + 1] == 'x' || sql[i + 1] == 'X')) {
        i += 2;
        while (i < n && isHexDigit(sql[i])) ++i;
        return i;
    }
    while (i < n && isDigit(sql[i])) ++i;
    // "1." is one number ending just after the dot.
    if (i < n && sql[i] == '.') {
        ++i;
        while (i < n && isDigit(sql[i])) ++i;
    }
    if (i < n && (sql[i] == 'e' || sql[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < n && (sql[j] == '+' || sql[j] == '-')) ++j;
        // The exponent is taken only when digits follow: "2e3" and "2e+3" are whole numbers, while
        // in "2e" the e starts a separate word.
        if (j < n && isDigit(sql[j])) {
            i = j;
            while (i < n && isDigit(sql[i])) ++i;
        }
    }
    return i;
}

// Pairs are tried before single characters; any other pair, such as "::", lexes as two
// one-character symbols.
constexpr std::array<std::string_view, 14> kTwoCharSymbols = {"<=", ">=", "<>", "!=", "!<", "!>", "==",
                                                              "||", "<<", ">>", "+=", "-=", "*=", "/="};

StatementKind kindOf(std::string_view sql, const Token& t) {
    // Only a Word can name a statement; CREATE, DROP, ALTER and unlisted words give Other.
    if (t.kind != TokenKind::Word) return StatementKind::Other;
    struct Entry {
        std::string_view word;
        StatementKind kind;
    };
    static constexpr std::array<Entry, 16> table = {{{"SELECT", StatementKind::Query},
                                                     {"WITH", StatementKind::Query},
                                                     {"PRAGMA", StatementKind::Query},
                                                     {"EXPLAIN", StatementKind::Query},
                                                     {"VALUES", StatementKind::Query},
                                                     {"INSERT", StatementKind::Insert},
                                                     {"REPLACE", StatementKind::Insert},
                                                     {"UPDATE", StatementKind::Update},
                                                     {"DELETE", StatementKind::Delete},
                                                     {"USE", StatementKind::Use},
                                                     {"SET", StatementKind::Set},
                                                     {"BEGIN", StatementKind::Begin},
                                                     {"COMMIT", StatementKind::Commit},
                                                     {"ROLLBACK", StatementKind::Rollback},
                                                     {"EXEC", StatementKind::Exec},
                                                     {"EXECUTE", StatementKind::Exec}}};
    for (const auto& e : table)
        if (isWord(sql, t, e.word)) return e.kind;
    return StatementKind::Other;
}

bool isStartKeyword(std::string_view sql, const Token& t) {
    // This list differs from kindOf's table: it adds CREATE, DROP and ALTER, and lacks WITH,
    // VALUES, EXPLAIN and REPLACE, which therefore open a statement only when none is open.
    static constexpr std::array<std::string_view, 15> words = {
        "SELECT", "INSERT",  "UPDATE", "DELETE", "USE",   "SET",   "BEGIN", "COMMIT",
        "ROLLBACK", "EXEC", "EXECUTE", "CREATE", "DROP", "ALTER", "PRAGMA"};
    if (t.kind != TokenKind::Word) return false;
    return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return isWord(sql, t, w); });
}

// Whether a statement keyword after `previous` continues the statement in progress: a set
// operation's next SELECT, and in DDL `ON DELETE`, `AFTER INSERT`, `AS SELECT` and the like.
bool continuesStatement(std::string_view sql, const Token& previous, StatementKind kind) {
    static constexpr std::array<std::string_view, 4> setOperations = {"UNION", "ALL", "EXCEPT", "INTERSECT"};
    static constexpr std::array<std::string_view, 8> ddlWords = {"ON",     "OR",  "OF",      "AFTER",
                                                                 "BEFORE", "FOR", "INSTEAD", "AS"};
    // A SET statement is never continued, whatever word comes before the keyword.
    if (previous.kind != TokenKind::Word || kind == StatementKind::Set) return false;
    auto any = [&](const auto& words) {
        return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return isWord(sql, previous, w); });
    };
    // The DDL words count only for Other statements, so "CREATE TRIGGER t AFTER INSERT" stays
    // whole, while in DML a preceding ON or AS does not hold back a new statement.
    return any(setOperations) || (kind == StatementKind::Other && any(ddlWords));
}

// The splitter's view of the statement in progress.
struct Current {
    // Whether a statement has started and not yet been closed.
    bool open = false;
    // Token index of the statement's first token.
    std::size_t first = 0;
    StatementKind kind = StatementKind::Other;
    bool awaitingBody = false;  // WITH ...: its SELECT/INSERT/UPDATE/DELETE is still to come
    bool awaitingSource = false; // INSERT ...: its VALUES or SELECT is still to come
    bool awaitingSet = false;    // UPDATE ...: its SET is still to come
    // isTrigger is set once TRIGGER follows CREATE; only then do BEGIN blocks nest.
    bool isCreate = false, isAlter = false, isTrigger = false;
    int block = 0;               // BEGIN/CASE ... END nesting of a trigger body
};

} // namespace

// Only these six ASCII characters count as blanks.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool isComparison(std::string_view s) {
    return s == "=" || s == "==" || s == "<>" || s == "!=" || s == "<" || s == ">" || s == "<=" || s == ">=" ||
           s == "!<" || s == "!>";
}

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return upper(x) == upper(y); });
}

bool isDboPrefix(std::string_view sql, std::span<const Token> toks, std::size_t i) {
    auto isName = [&](std::size_t k) { return toks[k].kind == TokenKind::Word || toks[k].kind == TokenKind::Name; };
    // The bounds check comes before toks[i+1] is read; i itself must already be in range.
    // "x.dbo.T" is not a prefix because a dot precedes dbo, and "[dbo]" matches because
    // identifier() unquotes it.
    return isName(i) && i + 2 < toks.size() && isSymbol(sql, toks[i + 1], ".") && isName(i + 2) &&
           (i == 0 || !isSymbol(sql, toks[i - 1], ".")) && sameName(identifier(sql, toks[i]), "DBO");
}

void appendGap(std::string& out, std::string_view sql, std::size_t previousEnd, const Token& next) {
    const std::string_view gap = sql.substr(previousEnd, next.begin - previousEnd);
    if (std::all_of(gap.begin(), gap.end(), isBlank)) out += gap;
    else out += ' ';
}

std::string_view tokenText(std::string_view sql, const Token& t) { return sql.substr(t.begin, t.end - t.begin); }

bool isWord(std::string_view sql, const Token& t, std::string_view upperKeyword) {
    // The length check makes "SELECTX" differ from "SELECT"; only the token side is upper-cased,
    // so the keyword must already be upper case.
    if (t.kind != TokenKind::Word || t.end - t.begin != upperKeyword.size()) return false;
    for (std::size_t i = 0; i < upperKeyword.size(); ++i)
        if (upper(sql[t.begin + i]) != upperKeyword[i]) return false;
    return true;
}

bool isSymbol(std::string_view sql, const Token& t, std::string_view symbol) {
    return t.kind == TokenKind::Symbol && tokenText(sql, t) == symbol;
}

std::string identifier(std::string_view sql, const Token& t) {
    const std::string_view text = tokenText(sql, t);
    if (t.kind != TokenKind::Name) return std::string(text);
    // A Name begins with '[' or '"'; the loop skips the first and last characters. Example:
    // "[a]]b]" yields a, then ], skipping the doubled one, then b, giving "a]b".
    const char close = text.front() == '[' ? ']' : '"';
    std::string out;
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        out += text[i];
        if (text[i] == close) ++i; // doubled closing quote
    }
    return out;
}

std::string stringValue(std::string_view sql, const Token& t) {
    std::string_view text = tokenText(sql, t);
    // The N is dropped so the text starts at the quote; N'it''s' gives it's.
    if (text.front() != '\'') text.remove_prefix(1); // N'...'
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        out += text[i];
        if (text[i] == '\'') ++i;
    }
    return out;
}

std::vector<Token> tokenize(std::string_view sql) {
    std::vector<Token> tokens;
    // Reserves a rough guess of one token per four bytes of text.
    tokens.reserve(sql.size() / 4 + 4);
    const std::size_t n = sql.size();
    std::size_t i = 0;
    while (i < n) {
        const char c = sql[i];
        const auto uc = static_cast<unsigned char>(c);
        if (isBlank(c)) {
            ++i;
            continue;
        }
        if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            const std::size_t eol = sql.find('\n', i);
            // A line comment runs to its newline, or to the end of the batch when there is none.
            i = eol == std::string_view::npos ? n : eol + 1;
            continue;
        }
        if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            int depth = 0;
            std::size_t j = i;
            do {
                if (j + 1 >= n) throw SqlError(113, "Missing end comment mark '*/'.", 15);
                if (sql[j] == '/' && sql[j + 1] == '*') {
                    ++depth;
                    j += 2;
                } else if (sql[j] == '*' && sql[j + 1] == '/') {
                    --depth;
                    j += 2;
                } else {
                    ++j;
                }
            } while (depth > 0);
            i = j;
            continue;
        }
        const std::size_t begin = i;
        TokenKind kind;
        if (c == '\'') {
            kind = TokenKind::String;
            i = skipQuoted(sql, i, '\'');
        } else if ((c == 'N' || c == 'n') && i + 1 < n && sql[i + 1] == '\'') {
            kind = TokenKind::String;
            i = skipQuoted(sql, i + 1, '\'');
        } else if (c == '"') {
            kind = TokenKind::Name;
            i = skipQuoted(sql, i, '"');
        } else if (c == '[') {
            kind = TokenKind::Name;
            i = skipQuoted(sql, i, ']');
        } else if (isDigit(c) || (c == '.' && i + 1 < n && isDigit(sql[i + 1]))) {
            kind = TokenKind::Number;
            i = skipNumber(sql, i);
        } else if (c == '@') {
            kind = TokenKind::Variable;
            ++i;
            while (i < n && isIdentPart(static_cast<unsigned char>(sql[i]))) ++i;
        } else if (isIdentStart(uc)) {
            kind = TokenKind::Word;
            ++i;
            while (i < n && isIdentPart(static_cast<unsigned char>(sql[i]))) ++i;
        } else {
            // Everything else is a symbol, one or two bytes long, including ';' and parentheses.
            kind = TokenKind::Symbol;
            const std::string_view two = sql.substr(i, 2);
            const bool pair = std::find(kTwoCharSymbols.begin(), kTwoCharSymbols.end(), two) != kTwoCharSymbols.end();
            i += pair ? 2 : 1;
        }
        // Offsets are into the batch text, with end exclusive.
        tokens.push_back(Token{kind, begin, i});
    }
    return tokens;
}

std::vector<Statement> split(std::string_view sql, const std::vector<Token>& tokens) {
    std::vector<Statement> out;
    Current cur;
    int depth = 0;
    // end is an exclusive token index. The text runs from the first token to the last, so inner
    // comments stay as written and a closing semicolon is left out. Resetting cur clears every
    // flag and the block count, and startAt relies on that.
    auto close = [&](std::size_t end) {
        if (cur.open && end > cur.first) {
            const std::size_t b = tokens[cur.first].begin;
            out.push_back(Statement{cur.kind, cur.first, end, sql.substr(b, tokens[end - 1].end - b)});
        }
        cur = Current{};
    };
    auto startAt = [&](std::size_t i) {
        cur.open = true;
        cur.first = i;
        cur.kind = kindOf(sql, tokens[i]);
        cur.awaitingBody = isWord(sql, tokens[i], "WITH");
        cur.awaitingSource = cur.kind == StatementKind::Insert;
        cur.awaitingSet = cur.kind == StatementKind::Update;
        cur.isCreate = isWord(sql, tokens[i], "CREATE");
        cur.isAlter = isWord(sql, tokens[i], "ALTER");
    };

    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        // A semicolon ends a statement only outside parentheses and outside a trigger's BEGIN
        // blocks.
        if (depth == 0 && cur.block == 0 && isSymbol(sql, t, ";")) {
            close(i);
            continue;
        }
        if (!cur.open) {
            startAt(i);
        } else if (cur.isTrigger && (isWord(sql, t, "BEGIN") || (cur.block > 0 && isWord(sql, t, "CASE")))) {
            ++cur.block;
        } else if (cur.block > 0) {
            if (isWord(sql, t, "END")) --cur.block;
        } else if (depth == 0 && isStartKeyword(sql, t)) {
            const bool dml = isWord(sql, t, "SELECT") || isWord(sql, t, "INSERT") || isWord(sql, t, "UPDATE") ||
                             isWord(sql, t, "DELETE");
            // The WITH's first DML statement supplies the kind, and an INSERT or UPDATE then waits
            // for its source or its SET.
            if (cur.awaitingBody && dml) {
                cur.awaitingBody = false;
                cur.kind = kindOf(sql, t);
                cur.awaitingSource = cur.kind == StatementKind::Insert;
                cur.awaitingSet = cur.kind == StatementKind::Update;
            } else if (cur.awaitingSource && isWord(sql, t, "SELECT")) {
                cur.awaitingSource = false;
            } else if (cur.awaitingSet && isWord(sql, t, "SET")) {
                cur.awaitingSet = false;
            } else if (cur.isAlter && isWord(sql, t, "DROP")) {
                // ALTER TABLE ... DROP COLUMN
            } else if (!continuesStatement(sql, tokens[i - 1], cur.kind)) {
                close(i);
                startAt(i);
            }
        } else if (cur.awaitingSource && (isWord(sql, t, "VALUES") || isWord(sql, t, "DEFAULT"))) {
            cur.awaitingSource = false;
        } else if (cur.isCreate && isWord(sql, t, "TRIGGER")) {
            cur.isTrigger = true;
        }
        // Depth is tracked for every token, including one that just started a statement, and a
        // stray ")" never takes it below zero.
        if (isSymbol(sql, t, "(")) ++depth;
        else if (isSymbol(sql, t, ")") && depth > 0) --depth;
    }
    // Closes a last statement that has no semicolon.
    close(tokens.size());
    return out;
}

std::string toSqlite(std::string_view sql, std::span<const Token> toks, StatementKind kind) {
    std::string out;
    if (toks.empty()) return out;
    // The extra 32 bytes leave room for inserted FROM, IFNULL and COLLATE text.
    out.reserve(toks.back().end - toks.front().begin + 32);
    // Other statements, such as DDL, never get COLLATE added.
    const bool comparisons = kind == StatementKind::Query || kind == StatementKind::Insert ||
                             kind == StatementKind::Update || kind == StatementKind::Delete;
    auto comparisonAt = [&](std::size_t i) {
        return i < toks.size() && toks[i].kind == TokenKind::Symbol && isComparison(tokenText(sql, toks[i]));
    };
    std::size_t previousEnd = toks.front().begin;
    for (std::size_t i = 0; i < toks.size(); ++i) {
        const Token& t = toks[i];
        appendGap(out, sql, previousEnd, t);
        previousEnd = t.end;

        // The gap has already been written, so "DELETE T WHERE" becomes "DELETE FROM T WHERE".
        if (i == 1 && isWord(sql, toks[0], "DELETE") && !isWord(sql, t, "FROM")) out += "FROM ";

        if (isDboPrefix(sql, toks, i)) {
            // Both dbo and its dot are dropped, along with the gap between them; the next
            // iteration writes only the gap after the dot.
            ++i; // the dot; the name follows right after it
            previousEnd = toks[i].end;
            continue;
        }
        // The rewrite applies only before "(", so a column named ISNULL stays as it is.
        if (isWord(sql, t, "ISNULL") && i + 1 < toks.size() && isSymbol(sql, toks[i + 1], "(")) {
            out += "IFNULL";
            continue;
        }
        std::string_view text = tokenText(sql, t);
        if (t.kind == TokenKind::String && text.front() != '\'') text.remove_prefix(1);
        out += text;
        // At i=0, i-1 wraps around and fails the bounds check in comparisonAt. "name = 'x'" gives
        // "'x' COLLATE SQLSERVER", and "@p = col" does the same for @p; a literal already followed
        // by COLLATE is left alone.
        if (comparisons && (t.kind == TokenKind::String || t.kind == TokenKind::Variable) &&
            (comparisonAt(i - 1) || comparisonAt(i + 1)) &&
            !(i + 1 < toks.size() && isWord(sql, toks[i + 1], "COLLATE"))) {
            out += " COLLATE ";
            out += kCollation;
        }
    }
    return out;
}

} // namespace banca::tsql
