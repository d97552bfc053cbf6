/*
 * Turns values into SQL literal text and binds client parameters into a statement by plain text
 * substitution. bindParameters gets the declared names from declaredNames and maps each
 * upper-cased name to the text sqlLiteral gives for its value. It then checks that every declared
 * name has a value. Last, it scans the statement once, copying quoted, bracketed and commented
 * spans whole and replacing each matching @name token with its literal. Names match without regard
 * to case, because map keys and looked-up tokens both pass through upper.
 */
#include "banca/tds/sql_text.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>

namespace banca::tds {

namespace {

// Each byte goes to toupper through unsigned char, so bytes above 0x7F do not cause undefined
// behavior; this is what makes parameter names match without regard to case.
std::string upper(std::string_view s) {
    std::string u(s);
    for (auto& c : u)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

// Bytes at or above 0x80 count as name characters, so a multi-byte UTF-8 letter stays inside one
// name.
bool identifierChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '#' || c == '$' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// Copies a quoted part (closing quote doubled inside) or comment from sql[i] on; returns the end.
std::size_t skipQuoted(std::string_view sql, std::size_t i, char close) {
    for (++i; i < sql.size(); ++i) {
        if (sql[i] == close) {
            // A doubled closing character is an escaped one, as in 'it''s': both are skipped and
            // the span goes on.
            if (i + 1 < sql.size() && sql[i + 1] == close) {
                ++i;
                continue;
            }
            return i + 1;
        }
    }
    // An unterminated quote or bracket runs to the end of the text.
    return sql.size();
}

std::size_t skipComment(std::string_view sql, std::size_t i) {
    if (sql[i + 1] == '-') {
        auto end = sql.find('\n', i);
        return end == std::string_view::npos ? sql.size() : end;
    }
    auto end = sql.find("*/", i + 2);
    return end == std::string_view::npos ? sql.size() : end + 2;
}

} // namespace

// With no format given, to_chars writes the shortest text that parses back to the same double, so
// 0.1 gives "0.1"; 32 characters fit any double.
std::string formatDouble(double d) {
    std::array<char, 32> buf{};
    auto r = std::to_chars(buf.data(), buf.data() + buf.size(), d);
    return std::string(buf.data(), r.ptr);
}

std::string formatDateTime(const DateTime& t) {
    std::array<char, 64> buf{};
    std::snprintf(buf.data(), buf.size(), "%04d-%02d-%02d %02d:%02d:%02d.%03d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second, t.millisecond);
    return buf.data();
}

std::string sqlLiteral(const Value& v) {
    if (isNull(v))
        return "NULL";
    if (auto i = std::get_if<std::int64_t>(&v))
        return std::to_string(*i);
    if (auto d = std::get_if<double>(&v)) {
        if (!std::isfinite(*d))
            throw SqlError(8114, "Error converting data type float: the value is not a finite number.");
        std::string s = formatDouble(*d);
        // Text with neither '.' nor 'e' gets ".0", so 3.0 becomes "3.0" and not the integer
        // literal 3.
        if (s.find_first_of(".e") == std::string::npos)
            s += ".0"; // stays a float in arithmetic
        return s;
    }
    // Dates and strings both become quoted text. Each single quote is doubled, so it's becomes
    // 'it''s'.
    std::string text = std::holds_alternative<DateTime>(v) ? formatDateTime(std::get<DateTime>(v))
                                                           : std::get<std::string>(v);
    std::string quoted = "'";
    for (char c : text) {
        quoted += c;
        if (c == '\'')
            quoted += '\'';
    }
    return quoted + "'";
}

// Takes the first @name of each top-level comma-separated item. depth counts parentheses, so the
// comma in DECIMAL(10,2) does not start a new item, and expectName keeps a later @ in the same
// item from counting.
std::vector<std::string> declaredNames(std::string_view declaration) {
    std::vector<std::string> names;
    int depth = 0;
    bool expectName = true;
    for (std::size_t i = 0; i < declaration.size(); ++i) {
        char c = declaration[i];
        if (c == '(')
            ++depth;
        else if (c == ')')
            --depth;
        else if (c == ',' && depth == 0)
            expectName = true;
        else if (c == '@' && expectName) {
            std::size_t end = i + 1;
            while (end < declaration.size() && identifierChar(declaration[end]))
                ++end;
            names.emplace_back(declaration.substr(i, end - i));
            expectName = false;
            // Resumes at the last name character; the loop's ++i then moves past it.
            i = end - 1;
        }
    }
    return names;
}

std::string bindParameters(std::string_view sql, std::string_view declaration, std::span<const Param> values) {
    auto names = declaredNames(declaration);
    std::map<std::string, std::string> literals; // upper-cased name -> literal
    for (std::size_t i = 0; i < values.size(); ++i) {
        // A value without its own name takes the declared name at its position. With three unnamed
        // values and two declared names, the third gets an empty name and raises error 8144.
        std::string name = values[i].name.empty() ? (i < names.size() ? names[i] : "") : values[i].name;
        if (name.empty())
            throw SqlError(8144, "Procedure or function has too many arguments specified.");
        // If the same name comes twice, the last value wins.
        literals[upper(name)] = sqlLiteral(values[i].value);
    }
    // Only declared names are checked here; a named value that is missing from the declaration is
    // still substituted wherever its token appears.
    for (const auto& n : names) {
        if (!literals.count(upper(n)))
            throw SqlError(8178, "The parameterized query expects the parameter '" + n + "', which was not supplied.");
    }
    std::string out;
    out.reserve(sql.size() + 16 * values.size());
    std::size_t i = 0;
    while (i < sql.size()) {
        char c = sql[i];
        std::size_t end = i + 1;
        if (c == '\'' || c == '"')
            end = skipQuoted(sql, i, c);
        else if (c == '[')
            end = skipQuoted(sql, i, ']');
        else if ((c == '-' || c == '/') && i + 1 < sql.size() && sql[i + 1] == (c == '-' ? '-' : '*'))
            end = skipComment(sql, i);
        else if (c == '@') {
            // An @@name is a system variable: the whole @@ word is copied unchanged and never
            // looked up.
            bool system = i + 1 < sql.size() && sql[i + 1] == '@';
            end = i + (system ? 2 : 1);
            while (end < sql.size() && identifierChar(sql[end]))
                ++end;
            // An @name with no value falls through and is copied as written.
            auto found = system ? literals.end() : literals.find(upper(sql.substr(i, end - i)));
            if (found != literals.end()) {
                out += found->second;
                i = end;
                continue;
            }
        } else if (identifierChar(c)) {
            while (end < sql.size() && identifierChar(sql[end]))
                ++end; // whole words at once
        }
        out.append(sql.substr(i, end - i));
        i = end;
    }
    return out;
}

} // namespace banca::tds
