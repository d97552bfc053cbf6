// The rewrite of one T-SQL statement into PostgreSQL's dialect (see tsql.h).
#include "banca/engine/tsql.h"

#include <algorithm>

namespace banca::tsql {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool isComparison(std::string_view s) {
    return s == "=" || s == "==" || s == "<>" || s == "!=" || s == "<" || s == ">" || s == "<=" || s == ">=";
}

bool sameLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto up = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
               return up(x) == up(y);
           });
}

bool isDbo(std::string_view sql, const Token& t) {
    return (t.kind == TokenKind::Word || t.kind == TokenKind::Name) && sameLetters(identifier(sql, t), "DBO");
}

std::string quoted(std::string_view value) {
    std::string out = "'";
    for (char c : value) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

} // namespace

PostgresText toPostgres(std::string_view sql, std::span<const Token> toks, StatementKind kind) {
    PostgresText out;
    if (toks.empty()) return out;
    std::string& text = out.sql;
    text.reserve(toks.back().end - toks.front().begin + 32);
    const bool dml = kind == StatementKind::Query || kind == StatementKind::Insert || kind == StatementKind::Update ||
                     kind == StatementKind::Delete;
    auto symbolAt = [&](std::size_t i, auto test) {
        return i < toks.size() && toks[i].kind == TokenKind::Symbol && test(tokenText(sql, toks[i]));
    };
    auto comparisonAt = [&](std::size_t i) { return symbolAt(i, isComparison); };
    auto likeAt = [&](std::size_t i) { return i < toks.size() && isWord(sql, toks[i], "LIKE"); };

    auto parameter = [&](std::string_view name) {
        auto known = std::find_if(out.parameters.begin(), out.parameters.end(),
                                  [&](const std::string& p) { return sameLetters(p, name); });
        if (known == out.parameters.end()) known = out.parameters.insert(out.parameters.end(), std::string(name));
        return "$" + std::to_string(known - out.parameters.begin() + 1);
    };
    auto callAt = [&](std::size_t i, std::string_view function) {
        return isWord(sql, toks[i], function) && i + 1 < toks.size() && isSymbol(sql, toks[i + 1], "(");
    };

    std::size_t previousEnd = toks.front().begin;
    for (std::size_t i = 0; i < toks.size(); ++i) {
        const Token& t = toks[i];
        const std::string_view gap = sql.substr(previousEnd, t.begin - previousEnd);
        if (std::all_of(gap.begin(), gap.end(), isBlank)) text += gap;
        else text += ' ';
        previousEnd = t.end;

        if (i == 1 && isWord(sql, toks[0], "DELETE") && !isWord(sql, t, "FROM")) text += "FROM ";
        if (isDbo(sql, t) && i + 2 < toks.size() && isSymbol(sql, toks[i + 1], ".") &&
            (toks[i + 2].kind == TokenKind::Word || toks[i + 2].kind == TokenKind::Name) &&
            (i == 0 || !isSymbol(sql, toks[i - 1], "."))) {
            ++i; // the dot; the name follows right after it
            previousEnd = toks[i].end;
            continue;
        }
        // The server clock is the front end's, not the database's.
        if (callAt(i, "GETDATE") && i + 2 < toks.size() && isSymbol(sql, toks[i + 2], ")")) {
            text += parameter(kNowParameter) + "::timestamp(3)";
            i += 2;
            previousEnd = toks[i].end;
            continue;
        }
        if (callAt(i, "CIERRE")) {
            text += "cierre_en(" + parameter(kNowParameter) + "::timestamp(3), ";
            ++i;
            previousEnd = toks[i].end;
            continue;
        }
        if (isWord(sql, t, "ISNULL") && i + 1 < toks.size() && isSymbol(sql, toks[i + 1], "(")) {
            text += "COALESCE";
            continue;
        }
        if (dml && isWord(sql, t, "LIKE")) {
            text += "ILIKE";
            continue;
        }
        if (t.kind == TokenKind::Variable) {
            text += parameter(tokenText(sql, t));
        } else if (t.kind == TokenKind::String) {
            std::string value = stringValue(sql, t);
            if (dml && (comparisonAt(i - 1) || comparisonAt(i + 1)))
                value.erase(value.find_last_not_of(' ') + 1);
            text += quoted(value);
        } else {
            text += tokenText(sql, t);
        }
        // The operand before LIKE takes a collation that LIKE accepts.
        if (dml && !(isWord(sql, t, "NOT") && likeAt(i + 1)) &&
            (likeAt(i + 1) || (i + 2 < toks.size() && isWord(sql, toks[i + 1], "NOT") && likeAt(i + 2))))
            text += " COLLATE \"und-x-icu\"";
    }
    return out;
}

} // namespace banca::tsql
