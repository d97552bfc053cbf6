#include "banca/tds/log.h"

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
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&t, &local);
    char buf[40];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
    char out[48];
    std::snprintf(out, sizeof out, "%s.%03d", buf, static_cast<int>(ms));
    return out;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

bool containsNoCase(std::string_view text, std::string_view word) {
    auto it = std::search(text.begin(), text.end(), word.begin(), word.end(), [](char x, char y) {
        return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
    });
    return it != text.end();
}

// "dbo.[Name]" -> "Name"
std::string_view bareName(std::string_view name) {
    if (auto dot = name.rfind('.'); dot != std::string_view::npos)
        name.remove_prefix(dot + 1);
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']')
        name = name.substr(1, name.size() - 2);
    return name;
}

// One line: newlines and backslashes escaped.
std::string oneLine(std::string_view text) {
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
    std::lock_guard lock(mutex_);
    std::cerr << timestamp() << " zentavo-banca: " << text << '\n';
}

std::string maskLiterals(std::string_view sql) {
    std::string out;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        if (sql[i] != '\'') {
            out += sql[i];
            continue;
        }
        // Skip to the closing quote; a doubled quote stays inside the literal.
        std::size_t j = i + 1;
        while (j < sql.size() && !(sql[j] == '\'' && (j + 1 == sql.size() || sql[j + 1] != '\'')))
            j += sql[j] == '\'' ? 2 : 1;
        out += masked;
        i = j;
    }
    return out;
}

StatementLog::StatementLog(const std::string& path, std::vector<MaskedParameter> masks) : masks_(std::move(masks)) {
    if (path.empty())
        return;
    file_.open(path, std::ios::app);
    if (!file_)
        throw std::runtime_error("cannot open the statement log " + path);
}

bool StatementLog::maskedPosition(std::string_view procedure, std::size_t position) const {
    return std::any_of(masks_.begin(), masks_.end(), [&](const MaskedParameter& m) {
        return m.position == static_cast<int>(position) && equalsNoCase(bareName(procedure), m.procedure);
    });
}

bool StatementLog::mentionsMaskedProcedure(std::string_view sql) const {
    return std::any_of(masks_.begin(), masks_.end(),
                       [&](const MaskedParameter& m) { return containsNoCase(sql, m.procedure); });
}

void StatementLog::batch(std::uint32_t session, std::string_view sql) {
    if (!file_.is_open())
        return;
    line(session, "BATCH " + (mentionsMaskedProcedure(sql) ? maskLiterals(sql) : std::string(sql)));
}

void StatementLog::rpc(std::uint32_t session, std::string_view procedure, std::span<const Param> params,
                       std::string_view statement) {
    if (!file_.is_open())
        return;
    // A statement that calls a masked procedure hides every value it carries.
    bool hideAll = mentionsMaskedProcedure(statement) ||
                   std::any_of(params.begin(), params.end(), [&](const Param& p) {
                       auto text = std::get_if<std::string>(&p.value);
                       return text && mentionsMaskedProcedure(*text);
                   });
    std::string text = "RPC " + std::string(procedure);
    for (std::size_t i = 0; i < params.size(); ++i) {
        text += i == 0 ? " " : ", ";
        if (!params[i].name.empty())
            text += params[i].name + "=";
        auto sql = std::get_if<std::string>(&params[i].value);
        if (maskedPosition(procedure, i + 1))
            text += masked;
        else if (hideAll && sql && mentionsMaskedProcedure(*sql))
            text += sqlLiteral(maskLiterals(*sql));
        else if (hideAll && !isNull(params[i].value) && !(sql && sql->starts_with('@')))
            text += masked; // the values; declarations like "@P1 INT" stay readable
        else
            text += literalForLog(params[i].value);
    }
    line(session, text);
}

void StatementLog::line(std::uint32_t session, std::string_view text) {
    std::string out = timestamp() + " #" + std::to_string(session) + " " + oneLine(text) + "\n";
    std::lock_guard lock(mutex_);
    file_ << out;
    file_.flush();
}

} // namespace banca::tds
