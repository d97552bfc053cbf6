/*
 * Writes server log lines to standard error and the statement log to a file, and hides secret
 * values on the way. SecretMasker is built from procedure and position pairs and normalises each
 * procedure to its upper-cased last name part. Its sql() tokenizes a batch, finds EXEC statements
 * of a masked procedure and replaces secret argument values with '***'. It also reads string
 * arguments as nested SQL and collects the bound variables that carry secrets.
 * StatementLog::rpcText uses these results to mask RPC parameters, and line() stamps, flattens and
 * appends each entry under the log's own mutex.
 */
#include "banca/tds/log.h"

#include "banca/engine/tsql.h"
#include "banca/tds/sql_text.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <stdexcept>

namespace banca::tds {

namespace {

std::string timestamp() {
    auto now = std::chrono::system_clock::now();
    auto t = std::chrono::system_clock::to_time_t(now);
    // The milliseconds within the current second come from the epoch count modulo 1000.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    // The local date and time are worked out once a second by each thread (every line of a busy
    // statement log would otherwise convert the time, under the C library's time-zone lock).
    thread_local std::time_t second = -1;
    thread_local char buf[40];
    // Within the same second the cached strftime text is reused; only the milliseconds are
    // formatted again.
    if (t != second) {
        std::tm local{};
        localtime_r(&t, &local);
        std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
        second = t;
    }
    char out[48];
    // Milliseconds are zero-padded to three digits, so 7 ms gives ".007".
    std::snprintf(out, sizeof out, "%s.%03d", buf, static_cast<int>(ms));
    return out;
}

// One line: newlines and backslashes escaped.
std::string oneLine(std::string_view text) {
    // Backslashes are doubled as well, so an escaped newline cannot be mistaken for a literal
    // backslash followed by n in the text.
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\\')
            out += "\\\\";
        else
            out += c;
    }
    return out;
}

std::string literalForLog(const Value& v) {
    // If sqlLiteral throws SqlError, the value is read as a double and formatted with
    // formatDouble.
    try {
        return sqlLiteral(v);
    } catch (const SqlError&) {
        return formatDouble(std::get<double>(v));
    }
}

const std::string masked = "'***'";

} // namespace

void Logger::write(int level, std::string_view text) {
    if (!enabled(level))
        return;
    // The lock keeps lines from different threads from interleaving; the level check happens
    // before the lock is taken.
    std::lock_guard lock(mutex_);
    std::cerr << timestamp() << " zentavo-banca: " << text << '\n';
}

std::string maskLiterals(std::string_view sql) {
    std::string out;
    // Every quoted literal becomes '***' and the text outside quotes is kept, so "x = 'it''s'"
    // gives "x = '***'".
    for (std::size_t i = 0; i < sql.size(); ++i) {
        if (sql[i] != '\'') {
            out += sql[i];
            continue;
        }
        // Skip to the closing quote; a doubled quote stays inside the literal.
        std::size_t j = i + 1;
        // The scan stops at a quote that is not followed by another one, and it steps over a
        // doubled quote by two. An unterminated literal masks the rest of the text, and after i =
        // j the loop's ++i moves past the closing quote.
        while (j < sql.size() && !(sql[j] == '\'' && (j + 1 == sql.size() || sql[j + 1] != '\'')))
            j += sql[j] == '\'' ? 2 : 1;
        out += masked;
        i = j;
    }
    return out;
}

// ---------------------------------------------------------------- masking

namespace {

std::string upperAscii(std::string_view s) {
    std::string u(s);
    for (char& c : u)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

// A procedure's identity as the engine resolves it: the last part of [db.][owner.]name, quotes,
// brackets and blanks gone, upper-cased. "" when the text is not a name.
std::string procedureIdentity(std::string_view name) {
    // A dot starts a new part and clears the last one, so "db..[Proc]" gives "PROC" and a trailing
    // dot gives "". Two names in a row, any other token or a tokenizer error also give "".
    try {
        const auto tokens = tsql::tokenize(name);
        std::string last;
        bool expectPart = true;
        for (const auto& t : tokens) {
            if (tsql::isSymbol(name, t, ".")) {
                expectPart = true;
                last.clear();
            } else if ((t.kind == tsql::TokenKind::Word || t.kind == tsql::TokenKind::Name) && expectPart) {
                last = tsql::identifier(name, t);
                expectPart = false;
            } else {
                return {};
            }
        }
        return upperAscii(last);
    } catch (const SqlError&) {
        return {};
    }
}

// The text without quote and bracket characters, upper-cased: a name still shows through.
std::string looseText(std::string_view text) {
    // The result is used only for a substring test: with the quotes gone, "[dbo].[Proc]" still
    // contains "PROC".
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '"' && c != '[' && c != ']' && c != '\'')
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string quoted(std::string_view text) {
    // Each quote is doubled, so it's becomes 'it''s'.
    std::string out = "'";
    for (char c : text) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out + "'";
}

// How deep texts inside texts are read (RulTk02_Query_01 'EXEC ...', sp_executesql N'...').
constexpr int maxNesting = 4;

} // namespace

// Entries whose name does not resolve, or whose position is not positive, are dropped without
// notice; positions count from 1.
SecretMasker::SecretMasker(std::vector<MaskedParameter> masks) {
    for (auto& m : masks) {
        std::string identity = procedureIdentity(m.procedure);
        if (!identity.empty() && m.position > 0)
            masks_.push_back({std::move(identity), m.position});
    }
}

bool SecretMasker::secret(std::string_view procedure, std::size_t position) const {
    const std::vector<std::size_t> positions = secretPositions(procedure);
    return std::find(positions.begin(), positions.end(), position) != positions.end();
}

// Every configured position for the procedure is returned, including any listed twice.
std::vector<std::size_t> SecretMasker::secretPositions(std::string_view procedure) const {
    std::vector<std::size_t> positions;
    if (masks_.empty())
        return positions;
    const std::string identity = procedureIdentity(procedure);
    for (const MaskedParameter& m : masks_)
        if (m.procedure == identity)
            positions.push_back(static_cast<std::size_t>(m.position));
    return positions;
}

bool SecretMasker::mentioned(std::string_view text) const {
    if (masks_.empty())
        return false;
    // The substring test can also match a longer name that contains a masked one. It only decides
    // whether the full parse runs, so a false match costs time but does not change the masking.
    const std::string loose = looseText(text);
    return std::any_of(masks_.begin(), masks_.end(),
                       [&](const MaskedParameter& m) { return loose.find(m.procedure) != std::string::npos; });
}

SecretMasker::Masked SecretMasker::sql(std::string_view text) const { return sql(text, 0); }

SecretMasker::Masked SecretMasker::sql(std::string_view text, int depth) const {
    Masked out{std::string(text), {}};
    if (masks_.empty() || !mentioned(text))
        return out; // nothing secret can be in it: no masked procedure is named
    std::vector<tsql::Token> tokens;
    std::vector<tsql::Statement> statements;
    try {
        tokens = tsql::tokenize(text);
        statements = tsql::split(text, tokens);
    } catch (const SqlError&) {
        // Text that cannot be tokenized is replaced as a whole, so none of it reaches the log.
        out.text = "(a text naming a procedure with secret parameters, unreadable: not shown)";
        return out;
    }
    struct Replacement {
        std::size_t begin, end;
        std::string with;
    };
    std::vector<Replacement> replacements;
    using tsql::TokenKind;
    for (const auto& st : statements) {
        if (st.kind != tsql::StatementKind::Exec)
            continue;
        const std::span<const tsql::Token> toks(tokens.data() + st.firstToken, st.endToken - st.firstToken);
        auto namePart = [&](std::size_t k) {
            return k < toks.size() && (toks[k].kind == TokenKind::Word || toks[k].kind == TokenKind::Name);
        };
        // A statement whose second token is not a name part is skipped.
        if (!namePart(1))
            continue;
        std::size_t i = 2;
        // Dotted parts are taken with an optional name after each dot, so an empty owner part in
        // "db..proc" is accepted.
        while (i < toks.size() && tsql::isSymbol(text, toks[i], ".")) {
            ++i;
            if (namePart(i))
                ++i;
        }
        // The procedure text runs from the first name part to the last token consumed.
        const std::string_view procedure = text.substr(toks[1].begin, toks[i - 1].end - toks[1].begin);
        // The arguments: [@name =] value [OUTPUT], separated by commas.
        struct Argument {
            std::string name;
            std::size_t begin, end; // the value's text
            bool text;
        };
        std::vector<Argument> arguments;
        // A value is every token up to the next comma, so "@P3 OUTPUT" is one value. It counts as
        // text only when it is a single string token.
        while (i < toks.size()) {
            Argument a{{}, 0, 0, false};
            if (toks[i].kind == TokenKind::Variable && i + 1 < toks.size() && tsql::isSymbol(text, toks[i + 1], "=")) {
                a.name = upperAscii(tsql::tokenText(text, toks[i]));
                i += 2;
            }
            if (i >= toks.size())
                break;
            const std::size_t first = i;
            while (i < toks.size() && !tsql::isSymbol(text, toks[i], ","))
                ++i;
            a.begin = toks[first].begin;
            a.end = toks[i - 1].end;
            a.text = i - first == 1 && toks[first].kind == TokenKind::String;
            arguments.push_back(std::move(a));
            if (i < toks.size())
                ++i; // the comma
        }
        std::vector<std::string> innerSecrets;
        for (std::size_t k = 0; k < arguments.size(); ++k) {
            const Argument& a = arguments[k];
            const std::string_view value = text.substr(a.begin, a.end - a.begin);
            // The position is the argument's place in the call, counted from 1, whether or not the
            // argument is named.
            if (secret(procedure, k + 1)) {
                // A bound parameter stands for the secret: its value is hidden wherever it is sent.
                if (value.starts_with('@')) {
                    std::string variable(value);
                    if (auto blank = variable.find_first_of(" \t\r\n"); blank != std::string::npos)
                        variable.erase(blank); // "@P3 OUTPUT"
                    out.secretVariables.push_back(upperAscii(variable));
                } else {
                    replacements.push_back({a.begin, a.end, "'***'"});
                }
            } else if (a.text && depth < maxNesting) {
                const std::string inner = tsql::stringValue(text, tsql::Token{TokenKind::String, a.begin, a.end});
                Masked m = sql(inner, depth + 1);
                if (m.text != inner)
                    replacements.push_back({a.begin, a.end, quoted(m.text)});
                innerSecrets.insert(innerSecrets.end(), m.secretVariables.begin(), m.secretVariables.end());
            }
        }
        // sp_executesql N'EXEC proc @a, @b, @c', N'...', @c = 'x': the named value is the secret.
        for (const Argument& a : arguments)
            if (!a.name.empty() && std::find(innerSecrets.begin(), innerSecrets.end(), a.name) != innerSecrets.end())
                replacements.push_back({a.begin, a.end, "'***'"});
    }
    // After sorting, a replacement that starts inside a span already replaced is dropped, so each
    // span of text is substituted at most once.
    std::sort(replacements.begin(), replacements.end(),
              [](const Replacement& x, const Replacement& y) { return x.begin < y.begin; });
    std::string masked;
    std::size_t at = 0;
    for (const auto& r : replacements) {
        if (r.begin < at)
            continue;
        masked.append(text.substr(at, r.begin - at));
        masked += r.with;
        at = r.end;
    }
    masked.append(text.substr(at));
    out.text = std::move(masked);
    return out;
}

// An empty path means no statement log, and batch() and rpc() then return at once; a file that
// fails to open throws.
StatementLog::StatementLog(const std::string& path, std::vector<MaskedParameter> masks) : masker_(std::move(masks)) {
    if (path.empty())
        return;
    file_.open(path, std::ios::app);
    if (!file_)
        throw std::runtime_error("cannot open the statement log " + path);
}

void StatementLog::batch(std::uint32_t session, std::string_view sql) {
    if (!file_.is_open())
        return;
    line(session, "BATCH " + masker_.sql(sql).text);
}

std::string StatementLog::rpcText(std::string_view procedure, std::span<const Param> params,
                                  std::string_view statement) const {
    // The SQL a system procedure runs may pass a secret through one of its parameters.
    std::vector<std::string> secretVariables = masker_.sql(statement).secretVariables;
    std::vector<std::string> texts(params.size());
    std::vector<bool> changed(params.size(), false);
    for (std::size_t i = 0; i < params.size(); ++i) {
        // Each string parameter is also masked as SQL; `changed` records whether that altered it.
        if (auto sql = std::get_if<std::string>(&params[i].value)) {
            auto m = masker_.sql(*sql);
            changed[i] = m.text != *sql;
            texts[i] = std::move(m.text);
            secretVariables.insert(secretVariables.end(), m.secretVariables.begin(), m.secretVariables.end());
        }
    }
    // Unnamed values bind to the declared parameters in order (sp_executesql, sp_prepexec);
    // for sp_execute the declaration is not at hand, so every unnamed value is hidden then.
    const std::string system = upperAscii(procedure);
    std::size_t firstValue = params.size();
    std::vector<std::string> declared;
    auto declaration = [&](std::size_t i) {
        if (i < params.size())
            if (auto d = std::get_if<std::string>(&params[i].value))
                for (auto& n : declaredNames(*d))
                    declared.push_back(upperAscii(n));
    };
    // The values start at index 2 for SP_EXECUTESQL, at index 3 for SP_PREPEXEC and at index 1 for
    // SP_EXECUTE, and both of the first two read their declaration at index 1. For other
    // procedures firstValue stays at params.size(), so secretValue never applies.
    if (system == "SP_EXECUTESQL") {
        firstValue = 2;
        declaration(1);
    } else if (system == "SP_PREPEXEC") {
        firstValue = 3;
        declaration(1);
    } else if (system == "SP_EXECUTE") {
        firstValue = 1;
    }
    // A named value is matched by its name, and an unnamed one by its place among the declared
    // names. Example: with declaration "@a int, @b varchar" and secret "@B", the unnamed value at
    // index 3 of sp_executesql maps to declared[1], which is "@B", and is hidden.
    auto secretValue = [&](std::size_t i) {
        if (secretVariables.empty() || i < firstValue)
            return false;
        std::string name = upperAscii(params[i].name);
        if (name.empty()) {
            if (declared.empty())
                return true;
            // An unnamed value beyond the declared names gets an empty name, which matches no
            // secret.
            name = i - firstValue < declared.size() ? declared[i - firstValue] : "";
        }
        return std::find(secretVariables.begin(), secretVariables.end(), name) != secretVariables.end();
    };
    const std::vector<std::size_t> secretPositions = masker_.secretPositions(procedure);
    auto secretPosition = [&](std::size_t position) {
        return std::find(secretPositions.begin(), secretPositions.end(), position) != secretPositions.end();
    };
    std::string text = "RPC " + std::string(procedure);
    for (std::size_t i = 0; i < params.size(); ++i) {
        text += i == 0 ? " " : ", ";
        if (!params[i].name.empty())
            text += params[i].name + "=";
        // Masking comes first, then the SQL text as masked and re-quoted, and otherwise the plain
        // literal.
        if (secretPosition(i + 1) || secretValue(i))
            text += masked;
        else if (changed[i])
            text += sqlLiteral(texts[i]);
        else
            text += literalForLog(params[i].value);
    }
    return text;
}

void StatementLog::rpc(std::uint32_t session, std::string_view procedure, std::span<const Param> params,
                       std::string_view statement) {
    if (!file_.is_open())
        return;
    line(session, rpcText(procedure, params, statement));
}

void StatementLog::line(std::uint32_t session, std::string_view text) {
    // The line is built before the lock is taken, so only the write and the flush, done for each
    // line, are serialized.
    std::string out = timestamp() + " #" + std::to_string(session) + " " + oneLine(text) + "\n";
    std::lock_guard lock(mutex_);
    file_ << out;
    file_.flush();
}

} // namespace banca::tds
