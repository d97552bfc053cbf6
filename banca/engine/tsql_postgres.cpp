// The rewrite of one T-SQL statement into PostgreSQL's dialect (see tsql.h).
#include "banca/engine/tsql.h"

#include <algorithm>

namespace banca::tsql {
namespace {

std::string quoted(std::string_view value) {
    std::string out = "'";
    for (char c : value) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

bool isName(const Token& t) { return t.kind == TokenKind::Word || t.kind == TokenKind::Name; }

std::string quotedName(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"') out += '"';
    }
    return out + "\"";
}

// Whether a select-list item names its column itself: `x AS n`, `x n`, `n = x`.
bool hasAlias(std::string_view sql, std::span<const Token> item) {
    if (item.size() >= 2 && isName(item[0]) && isSymbol(sql, item[1], "=")) return true;
    if (item.size() < 2) return false;
    const Token& last = item.back();
    const Token& before = item[item.size() - 2];
    if (isWord(sql, before, "AS")) return isName(last) || last.kind == TokenKind::String;
    if (!isName(last) || isWord(sql, last, "END") || isWord(sql, last, "NULL")) return false;
    if (before.kind == TokenKind::Symbol) return isSymbol(sql, before, ")");
    if (before.kind != TokenKind::Word) return true; // a name, number, text or @variable
    for (const char* keyword : {"AND", "OR", "NOT", "IS", "LIKE", "COLLATE", "CASE", "WHEN", "THEN", "ELSE", "IN",
                                "BETWEEN", "ESCAPE", "DISTINCT", "ALL"})
        if (isWord(sql, before, keyword)) return false;
    return true;
}

// Whether an item is a column of a table (`x`, `t.x`, `(x)`, `*`, `t.*`): both engines name it
// by the column.
bool isColumn(std::string_view sql, std::span<const Token> item) {
    while (item.size() >= 3 && isSymbol(sql, item.front(), "(") && isSymbol(sql, item.back(), ")"))
        item = item.subspan(1, item.size() - 2);
    if (item.size() == 1 && isWord(sql, item[0], "NULL")) return false;
    for (std::size_t k = 0; k < item.size(); ++k) {
        const bool even = k % 2 == 0;
        const bool star = isSymbol(sql, item[k], "*") && k + 1 == item.size();
        if (even ? !(isName(item[k]) || star) : !isSymbol(sql, item[k], ".")) return false;
    }
    return item.size() % 2 == 1;
}

// The names SQLite gives the unnamed computed columns of a query's select list: the item's
// text as SQLite reads it (toSqlite), e.g. `count(*)`, `max(NUMERO_TICKET)`. PostgreSQL would
// name them after the function (`count`) or `?column?`. Each entry: the item's last token and
// its name.
std::vector<std::pair<std::size_t, std::string>> unnamedColumns(std::string_view sql, std::span<const Token> toks,
                                                               StatementKind kind) {
    std::vector<std::pair<std::size_t, std::string>> out;
    if (kind != StatementKind::Query) return out;
    // The main query's select list: after a WITH's parenthesised queries, the first SELECT.
    std::size_t i = 0;
    for (int level = 0; i < toks.size() && !(level == 0 && isWord(sql, toks[i], "SELECT")); ++i) {
        if (isSymbol(sql, toks[i], "(")) ++level;
        else if (isSymbol(sql, toks[i], ")")) --level;
    }
    if (i == toks.size()) return out;
    ++i;
    if (i < toks.size() && (isWord(sql, toks[i], "DISTINCT") || isWord(sql, toks[i], "ALL"))) ++i;
    std::size_t start = i;
    int depth = 0;
    auto item = [&](std::size_t end) {
        if (end <= start) return;
        const auto span = toks.subspan(start, end - start);
        if (!hasAlias(sql, span) && !isColumn(sql, span)) out.emplace_back(end - 1, toSqlite(sql, span, kind));
    };
    for (; i < toks.size(); ++i) {
        const Token& t = toks[i];
        if (isSymbol(sql, t, "(")) ++depth;
        else if (isSymbol(sql, t, ")")) --depth;
        if (depth > 0) continue;
        if (isSymbol(sql, t, ",")) {
            item(i);
            start = i + 1;
            continue;
        }
        bool stop = isSymbol(sql, t, ";");
        for (const char* keyword :
             {"FROM", "INTO", "WHERE", "GROUP", "HAVING", "ORDER", "UNION", "EXCEPT", "INTERSECT"})
            stop = stop || isWord(sql, t, keyword);
        if (stop) break;
    }
    item(i);
    return out;
}

// The text literals compared without a comparison operator beside them: the items of
// `x [NOT] IN ('a', 'b')`, the bounds of `x [NOT] BETWEEN 'a' AND 'b'` and the values of
// `CASE x WHEN 'a' ...`.
std::vector<bool> comparedTexts(std::string_view sql, std::span<const Token> toks) {
    std::vector<bool> out(toks.size(), false);
    std::vector<bool> inList;      // per open parenthesis: whether it holds an IN list
    std::vector<bool> caseOperand; // per open CASE: whether it has an operand (CASE x WHEN ...)
    for (std::size_t i = 0; i < toks.size(); ++i) {
        const Token& t = toks[i];
        if (isWord(sql, t, "CASE")) {
            caseOperand.push_back(i + 1 < toks.size() && !isWord(sql, toks[i + 1], "WHEN"));
        } else if (isWord(sql, t, "END")) {
            if (!caseOperand.empty()) caseOperand.pop_back();
        } else if (isSymbol(sql, t, "(")) {
            inList.push_back(i > 0 && isWord(sql, toks[i - 1], "IN"));
        } else if (isSymbol(sql, t, ")")) {
            if (!inList.empty()) inList.pop_back();
        } else if (t.kind == TokenKind::String) {
            auto symbol = [&](std::size_t k, std::string_view s) {
                return k < toks.size() && isSymbol(sql, toks[k], s);
            };
            auto word = [&](std::size_t k, std::string_view w) { return k < toks.size() && isWord(sql, toks[k], w); };
            const bool item = !inList.empty() && inList.back() && (symbol(i - 1, "(") || symbol(i - 1, ",")) &&
                              (symbol(i + 1, ")") || symbol(i + 1, ","));
            const bool bound = word(i - 1, "BETWEEN") || (word(i - 1, "AND") && word(i - 3, "BETWEEN"));
            const bool when = word(i - 1, "WHEN") && !caseOperand.empty() && caseOperand.back();
            out[i] = item || bound || when;
        }
    }
    return out;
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
                                  [&](const std::string& p) { return sameName(p, name); });
        if (known == out.parameters.end()) known = out.parameters.insert(out.parameters.end(), std::string(name));
        return "$" + std::to_string(known - out.parameters.begin() + 1);
    };
    auto callAt = [&](std::size_t i, std::string_view function) {
        return isWord(sql, toks[i], function) && i + 1 < toks.size() && isSymbol(sql, toks[i + 1], "(");
    };

    const std::vector<bool> compared = comparedTexts(sql, toks);
    const auto names = unnamedColumns(sql, toks, kind);
    auto nextName = names.begin();
    // Names the items that ended before token i (a rewrite may take an item's last tokens).
    auto nameItemsBefore = [&](std::size_t i) {
        for (; nextName != names.end() && nextName->first < i; ++nextName)
            text += " AS " + quotedName(nextName->second);
    };

    std::size_t previousEnd = toks.front().begin;
    for (std::size_t i = 0; i < toks.size(); ++i) {
        nameItemsBefore(i);
        const Token& t = toks[i];
        appendGap(text, sql, previousEnd, t);
        previousEnd = t.end;

        if (i == 1 && isWord(sql, toks[0], "DELETE") && !isWord(sql, t, "FROM")) text += "FROM ";
        if (isDboPrefix(sql, toks, i)) {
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
        } else if (t.kind == TokenKind::Name) {
            // [x] and "x" name what x names unquoted, in any case; another name keeps its quotes.
            const std::string name = identifier(sql, t);
            const bool plain = !name.empty() && !(name[0] >= '0' && name[0] <= '9') &&
                               std::all_of(name.begin(), name.end(), [](char c) {
                                   return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                          c == '_';
                               });
            text += plain ? name : quotedName(name);
        } else if (t.kind == TokenKind::String && i > 0 && isWord(sql, toks[i - 1], "AS")) {
            text += quotedName(stringValue(sql, t)); // a column named by a text: AS 'Total'
        } else if (t.kind == TokenKind::String) {
            std::string value = stringValue(sql, t);
            if (dml && (comparisonAt(i - 1) || comparisonAt(i + 1) || compared[i]))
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
    nameItemsBefore(toks.size());
    return out;
}

} // namespace banca::tsql
