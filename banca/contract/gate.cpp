// The statement gate of the terminals' login. Every terminal shares one database login, so
// the statements it may run are exactly the shapes the terminal sends, with their values in
// typed slots, and every slot that names a desk or an agency must name the session's own.
//
// Template notation: words and punctuation match case-insensitively, blanks do not matter;
//   :self    a quoted text equal to the session's user code
//   :user    a quoted user code of the session's agency (any desk)
//   :agency  a quoted text equal to the session's agency
//   :pending a quoted text equal to the user code waiting for its machine binding
//   :serial  a quoted text equal to the machine serial waiting to be bound
//   :text    any quoted text      :num  a number      :name  a plain name
//   [ ... ]  optional            { ... }  repeated zero or more times
#include "banca/contract/procedures.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>

namespace banca::contract {
namespace {

enum class Kind { Word, Number, Text, Punct, Slot, Optional, Repeat };

struct Token {
    Kind kind;
    std::string text;          // upper-cased for words, slots and punctuation
    std::vector<Token> inner;  // Optional, Repeat
};

bool wordStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '@' || c == '#'; }
bool wordChar(char c) { return wordStart(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '$'; }

// Splits a statement (or, with grammar on, a template) into tokens. Returns false on an
// unterminated quote or bracket.
bool tokenize(std::string_view s, bool grammar, std::vector<Token>& out) {
    std::vector<std::vector<Token>*> stack = {&out};
    std::vector<Kind> groups;
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        auto& dest = *stack.back();
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '\'' || ((c == 'N' || c == 'n') && i + 1 < s.size() && s[i + 1] == '\'' && !grammar)) {
            if (c != '\'') ++i;
            std::string text;
            ++i;
            for (;;) {
                if (i >= s.size()) return false;
                if (s[i] == '\'') {
                    if (i + 1 < s.size() && s[i + 1] == '\'') {
                        text += '\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                text += s[i++];
            }
            dest.push_back({Kind::Text, text, {}});
        } else if (grammar && (c == '[' || c == '{')) {
            const Kind k = c == '[' ? Kind::Optional : Kind::Repeat;
            dest.push_back({k, "", {}});
            stack.push_back(&dest.back().inner);
            groups.push_back(k);
            ++i;
        } else if (grammar && (c == ']' || c == '}')) {
            if (groups.empty()) return false;
            groups.pop_back();
            stack.pop_back();
            ++i;
        } else if (!grammar && c == '[') {
            const auto end = s.find(']', i);
            if (end == std::string_view::npos) return false;
            dest.push_back({Kind::Word, upper(s.substr(i + 1, end - i - 1)), {}});
            i = end + 1;
        } else if (grammar && c == ':') {
            std::size_t j = i + 1;
            while (j < s.size() && wordChar(s[j])) ++j;
            dest.push_back({Kind::Slot, std::string(s.substr(i + 1, j - i - 1)), {}});
            i = j;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            std::size_t j = i;
            while (j < s.size() && (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == '.')) ++j;
            dest.push_back({Kind::Number, std::string(s.substr(i, j - i)), {}});
            i = j;
        } else if (wordStart(c)) {
            std::size_t j = i;
            while (j < s.size() && wordChar(s[j])) ++j;
            dest.push_back({Kind::Word, upper(s.substr(i, j - i)), {}});
            i = j;
        } else {
            const std::string_view two = s.substr(i, 2);
            const bool pair = two == "<>" || two == ">=" || two == "<=" || two == "!=";
            dest.push_back({Kind::Punct, std::string(s.substr(i, pair ? 2 : 1)), {}});
            i += pair ? 2 : 1;
        }
    }
    while (!out.empty() && out.back().kind == Kind::Punct && out.back().text == ";") out.pop_back();
    return groups.empty();
}

const char* const kShapes[] = {
    // Login: machine binding (only after the login answered "not bound") and version.
    "DELETE REGISTROS_USUARIOS WHERE CODIGO_USUARIO = :pending",
    "INSERT INTO REGISTROS_USUARIOS VALUES ( :serial , :pending , :text )",
    "SELECT version_taquilla from parametros",
    "update usuarios_taquilla set new_version = 0 where codigo_usuario = :self",
    // Print and control parameters.
    "SELECT footer , puerto , controlefectivo , listaagotadas , comentario , dias_caducacion FROM usuarios_taquilla "
    "WHERE CODIGO_USUARIO = :self",
    "UPDATE usuarios_taquilla SET FOOTER = :num , PUERTO = :text , comentario = :text , dias_caducacion = :num , "
    "ControlEfectivo = :num , listaagotadas = :num where CODIGO_USUARIO = :self",
    // Payment lookup.
    "SELECT FECHA_JUGADA , HORA_JUGADA , NUMERO_TICKET , CODIGO_LOTERIA , NUMERO , SIGNO , MONTO_JUGADO , MONTO_PREMIO "
    ", FECHA_HORA_PAGO , SECUENCIA_JUGADA , STATUS_TICKET , GRUPOANIMAL , NUMERO_SERIAL , rif_cliente , "
    "dbo . NewNumAnimal ( GRUPOANIMAL , NUMERO ) NUM , dbo . NewNumAnimal ( GRUPOANIMAL , signo ) NUM2 FROM JUGADAS "
    "WHERE CODIGO_USUARIO = :user AND NUMERO_TICKET = :num",
    // Cancellation lookup and listing.
    "SELECT DISTINCT Numero_ticket , codigo_loteria , fecha_jugada , hora_jugada , status_ticket , codigo_USUARIO , "
    "dbo . CIERRE ( codigo_loteria ) CIERRE from jugadas WHERE FECHA_JUGADA = :text AND CODIGO_USUARIO = :self "
    "AND Numero_Ticket = :num",
    "SELECT CODIGO_LOTERIA , NUMERO , MONTO_JUGADO , GRUPOANIMAL , fecha_jugada , hora_jugada , "
    "dbo . NewNumAnimal ( GRUPOANIMAL , NUMERO ) NUM FROM JUGADAS where CODIGO_USUARIO = :self "
    "AND Numero_Ticket = :num order by GRUPO_LOTERIA , CODIGO_LOTERIA",
    // Ticket query.
    "SELECT CODIGO_LOTERIA , numero , SIGNO , GRUPOANIMAL , dbo . NewNumAnimal ( GRUPOANIMAL , NUMERO ) NUM , "
    "dbo . NewNumAnimal ( GRUPOANIMAL , SIGNO ) NUM2 , MONTO_JUGADO , MONTO_PREMIO , GRUPOLOT FROM JUGADAS "
    "WHERE FECHA_JUGADA = :text AND CODIGO_USUARIO = :self AND NUMERO_TICKET = :num order by secuencia_jugada",
    // Play duplication.
    "SELECT distinct ( DBO . FUNNUMLOT ( CODIGO_LOTERIA ) ) LOT , grupoanimal ga , GRUPOLOT PROD FROM JUGADAS "
    "WHERE CODIGO_USUARIO = :user AND NUMERO_TICKET = :num ORDER BY 1",
    "SELECT DBO . FUNNUMLOT ( CODIGO_LOTERIA ) LOT , NUMero num , MONTO_JUGADO monto , GRUPOANIMAL , "
    "dbo . NewNumAnimal ( GRUPOANIMAL , NUMERO ) NUM1 , GRUPOLOT , signo , dbo . NewNumAnimal ( GRUPOANIMAL , signo ) "
    "NUM2 FROM JUGADAS WHERE CODIGO_USUARIO = :user AND NUMERO_TICKET = :num ORDER BY SECUENCIA_JUGADA",
    // Sales reports: by desk (summarised or detailed) and by product.
    "SELECT fecha_jugada , substring ( codigo_usuario , 7 , 2 ) caja , sUM ( MONTO_JUGADO ) AS JUGADA , "
    "sUM ( MONTO_premio ) AS premio [ , NUMERO_TICKET , hora_jugada , status_ticket as st [ , grupolot ] ] "
    "FROM jugadas WHERE fecha_JUGADA >= :text and fecha_JUGADA <= :text AND substring ( codigo_usuario , 1 , 6 ) = "
    ":agency [ and substring ( codigo_usuario , 7 , 2 ) = :text ] { and status_ticket :op :num } "
    "[ and ( status_ticket = :num or status_ticket = :num ) ] [ and grupolot = :num ] "
    "GROUP BY substring ( codigo_usuario , 7 , 2 ) , fecha_jugada [ , NUMERO_TICKET , HORA_JUGADA , status_ticket "
    "[ , grupolot ] ] ORDER BY [ caja , ] [ substring ( codigo_usuario , 7 , 2 ) , ] fecha_jugada "
    "[ , NUMERO_TICKET , HORA_JUGADA ]",
    "SELECT grupolot , sUM ( MONTO_JUGADO ) AS JUGADA , sUM ( MONTO_premio ) AS premio , "
    "substring ( codigo_usuario , 7 , 2 ) caja FROM jugadas WHERE fecha_JUGADA >= :text and fecha_JUGADA <= :text "
    "AND CODIGO_USUARIO = :self { and status_ticket :op :num } [ and ( status_ticket = :num or status_ticket = :num ) ] "
    "GROUP BY substring ( codigo_usuario , 7 , 2 ) , grupolot ORDER BY substring ( codigo_usuario , 7 , 2 ) , grupolot",
    // Results and cash balance.
    "SELECT [ FECHA_ACUMULADO , codigo_vendedor , ] [ grupolot , ] substring ( codigo_usuario , 7 , 2 ) wcaja , "
    "SUM ( MONTO_JUGADO ) AS Tj , SUM ( monto_COMISION_vendedor ) AS Tc , SUM ( monto_premio ) AS Tp FROM acumULADOS "
    "WHERE fecha_ACUMULADO >= :text and fecha_ACUMULADO <= :text AND codigo_vendedor = :agency "
    "[ and codigo_usuario = :user ] [ and grupolot = :num ] GROUP BY [ FECHA_ACUMULADO , codigo_vendedor , ] "
    "[ grupolot , ] substring ( codigo_usuario , 7 , 2 ) ORDER BY [ 1 , 2 , 3 ] "
    "[ substring ( codigo_usuario , 7 , 2 ) , FECHA_ACUMULADO ] [ grupolot ]",
    // Account statements.
    "SELECT * FROM CONTABILIDAD_SALDO_VENDEDOR Where FECHA_SALDO = :text AND CODIGO_VENDEDOR = :agency",
    "SELECT dbo . FunDesactivar ( :agency ) swcona",
    "SELECT FECHA_ACUMULADO , SUM ( MONTO_JUGADO ) AS T_JUGADO , SUM ( MONTO_COMISION_vendedor ) AS T_COMISION , "
    "SUM ( MONTO_PREMIO ) AS T_PREMIO [ , SUM ( participacion_banca ) AS T_PARTICIPACION ] FROM ACUMULADOS "
    "WHERE SUBSTRING ( fecha_ACUMULADO , 1 , 6 ) = :text AND CODIGO_vendedor = :agency GROUP BY FECHA_ACUMULADO "
    "ORDER BY FECHA_ACUMULADO",
    "SELECT * FROM CONTABILIDAD_in_out Where SUBSTRING ( fecha_MOVIMIENTO , 1 , 6 ) = :text "
    "AND CODIGO_vendedor = :agency",
    "SELECT * FROM CONTABILIDAD_COMENTARIOS Where SUBSTRING ( fecha_comentario , 1 , 6 ) = :text "
    "AND CODIGO_vendedor = :agency",
    "use :name",
    // Lottery results (public).
    "SELECT fecha , LOTERIA , ANIMAL , NOMANIMAL , ANIMALB , NOMANIMALB , ANIMALC , NOMANIMALC from ANIMALESGANADORES "
    "where fecha = :text AND producto = :text order by loteria",
    // Bank messages.
    "SELECT * FROM MENSAJES_BANCA WHERE NUMERO_MENSAJE = :num { OR NUMERO_MENSAJE = :num }",
    "UPDATE MENSAJES_BANCA_CONTROL SET STATUS_MENSAJE = 1 WHERE NUMERO_MENSAJE = :num AND CODIGO_vendedor = :agency",
    "SELECT A . NUMERO_MENSAJE , B . FECHA_MENSAJE , B . MENSAJE FROM MENSAJES_BANCA_CONTROL A , MENSAJES_BANCA B "
    "WHERE A . NUMERO_MENSAJE = B . NUMERO_MENSAJE AND CODIGO_VENDEDOR = :agency",
    // Vendor messages.
    "SELECT MAX ( NUMERO_MENSAJE ) AS MAYOR FROM MENSAJES_VENDEDORES",
    "INSERT INTO MENSAJES_VENDEDORES ( NUMERO_MENSAJE , CODIGO_VENDEDOR , FECHA_MENSAJE , MENSAJE ) "
    "VALUES ( :num , :agency , :text , :text )",
    "SELECT NUMERO_MENSAJE , FECHA_MENSAJE , MENSAJE FROM MENSAJES_VENDEDORES WHERE CODIGO_VENDEDOR = :agency",
    // Deletion by number, with or without the agency: a trigger keeps it to the session's own.
    "DELETE MENSAJES_VENDEDORES WHERE NUMERO_MENSAJE = :num [ AND CODIGO_VENDEDOR = :agency ]",
    // Transactions (a message replaced: delete and insert together); BEGIN only after a full login.
    "BEGIN TRAN", "BEGIN TRANSACTION", "COMMIT [ TRANSACTION ]", "COMMIT TRAN", "ROLLBACK [ TRANSACTION ]",
    "ROLLBACK TRAN",
};

// A shape compiled for matching: a program of steps over the statement's tokens, run as a set
// of positions in the program that advances token by token (no backtracking, no recursion),
// so a statement of n tokens costs at most n times the program's length.
struct Step {
    enum Op { Match, Split, Jump, Accept } op;
    const Token* token = nullptr; // Match
    std::size_t a = 0, b = 0;     // Split: both; Jump: a
};
using Program = std::vector<Step>;

void compile(const std::vector<Token>& tokens, Program& out) {
    for (const Token& k : tokens) {
        if (k.kind == Kind::Optional) {
            // split(body, after) body
            const std::size_t split = out.size();
            out.push_back({Step::Split});
            out[split].a = out.size();
            compile(k.inner, out);
            out[split].b = out.size();
        } else if (k.kind == Kind::Repeat) {
            // loop: split(body, after) body jump(loop)
            const std::size_t loop = out.size();
            out.push_back({Step::Split});
            out[loop].a = out.size();
            compile(k.inner, out);
            out.push_back({Step::Jump, nullptr, loop});
            out[loop].b = out.size();
        } else {
            out.push_back({Step::Match, &k});
        }
    }
}

Program compile(const std::vector<Token>& shape) {
    Program p;
    compile(shape, p);
    p.push_back({Step::Accept});
    return p;
}

class Matcher {
public:
    Matcher(const std::vector<Token>& statement, const SessionInfo& session) : s_(statement), session_(session) {}

    bool matches(const Program& program) {
        // next[i]: program steps waiting before statement token i. A slot may take two tokens
        // (a negative number), so steps are handed to the index they resume at.
        const std::size_t n = s_.size();
        std::vector<std::vector<std::size_t>> next(n + 1);
        std::vector<std::size_t> seen(program.size(), SIZE_MAX); // the index a step was last reached at
        std::vector<std::size_t> alive, stack;
        next[0].push_back(0);
        std::size_t furthest = 0; // no step waits beyond this index: past it, the shape failed
        for (std::size_t i = 0; i <= n && i <= furthest; ++i) {
            // Every step reachable from the waiting ones without taking a token, once each.
            alive.clear();
            stack.swap(next[i]);
            while (!stack.empty()) {
                const std::size_t p = stack.back();
                stack.pop_back();
                if (seen[p] == i) continue;
                seen[p] = i;
                const Step& st = program[p];
                if (st.op == Step::Jump) {
                    stack.push_back(st.a);
                } else if (st.op == Step::Split) {
                    stack.push_back(st.b);
                    stack.push_back(st.a);
                } else {
                    alive.push_back(p);
                }
            }
            for (std::size_t p : alive) {
                const Step& st = program[p];
                if (st.op == Step::Accept) {
                    if (i == n) return true;
                    continue;
                }
                const std::size_t used = one(*st.token, i);
                if (used > 0 && i + used <= n) {
                    next[i + used].push_back(p + 1);
                    furthest = std::max(furthest, i + used);
                }
            }
        }
        return false;
    }
    const std::string& scopeError() const { return scopeError_; }

private:
    // How many statement tokens the template token takes at position at (0 = no match).
    std::size_t one(const Token& k, std::size_t at) {
        if (at >= s_.size()) return 0;
        const Token& s = s_[at];
        if (k.kind != Kind::Slot) return s.kind == k.kind && s.text == k.text ? 1 : 0;
        const std::string& slot = k.text;
        if (slot == "NUM") {
            const bool minus = s.kind == Kind::Punct && s.text == "-";
            const std::size_t n = minus ? at + 1 : at;
            return n < s_.size() && s_[n].kind == Kind::Number ? (minus ? 2 : 1) : 0;
        }
        if (slot == "NAME") return s.kind == Kind::Word ? 1 : 0;
        if (slot == "OP") return s.kind == Kind::Punct && (s.text == "=" || s.text == "<>") ? 1 : 0;
        if (s.kind != Kind::Text) return 0;
        if (slot == "TEXT") return 1;
        return scoped(slot, s.text) ? 1 : 0;
    }

    bool scoped(const std::string& slot, const std::string& value) {
        auto attribute = [&](const char* name) {
            const auto it = session_.attributes.find(name);
            return it == session_.attributes.end() ? std::string() : it->second;
        };
        std::string expected;
        std::string actual = trim(value);
        if (slot == "SELF") expected = attribute(kAttrUser);
        else if (slot == "AGENCY") expected = attribute(kAttrAgency);
        else if (slot == "PENDING") expected = attribute(kAttrPendingUser);
        else if (slot == "SERIAL") expected = attribute(kAttrPendingSerial);
        else if (slot == "USER") {
            expected = attribute(kAttrAgency);
            if (actual.size() != 8) return false;
            actual = actual.substr(0, 6);
        }
        const bool ok = !expected.empty() && sameText(expected, actual);
        if (!ok) scopeError_ = "'" + value + "' is not this session's own";
        return ok;
    }

    const std::vector<Token>& s_;
    const SessionInfo& session_;
    std::string scopeError_;
};

std::vector<std::vector<Token>> parseShapes() {
    std::vector<std::vector<Token>> shapes;
    for (const char* text : kShapes) {
        std::vector<Token> t;
        tokenize(text, true, t);
        std::function<void(std::vector<Token>&)> upperSlots = [&](std::vector<Token>& v) {
            for (auto& k : v) {
                if (k.kind == Kind::Slot) k.text = upper(k.text);
                upperSlots(k.inner);
            }
        };
        upperSlots(t);
        shapes.push_back(std::move(t));
    }
    return shapes;
}

std::string excerpt(std::string_view statement) {
    std::string s = trim(statement.substr(0, 80));
    return statement.size() > 80 ? s + "..." : s;
}

} // namespace

StatementGate statementGate() {
    struct Shape {
        std::vector<Token> tokens;
        Program program; // points into tokens
    };
    auto shapes = std::make_shared<std::vector<Shape>>();
    for (auto& t : parseShapes()) shapes->push_back({std::move(t), {}});
    for (auto& shape : *shapes) shape.program = compile(shape.tokens);
    return [shapes = std::shared_ptr<const std::vector<Shape>>(shapes)](std::string_view statement,
                                                                         SessionInfo& session) {
        // Refused before any work: the terminal's longest statement is far below this.
        if (statement.size() > kMaxStatementBytes)
            throw SqlError(229, "The statement is longer than " + std::to_string(kMaxStatementBytes) +
                                    " bytes, more than a terminal ever sends: " + excerpt(statement), 14);
        std::vector<Token> tokens;
        if (!tokenize(statement, false, tokens))
            throw SqlError(105, "Unclosed quotation mark or bracket in the statement: " + excerpt(statement), 15);
        if (tokens.empty()) return;
        if (!session.attributes.contains(kAttrUser) && !session.attributes.contains(kAttrPendingUser))
            throw SqlError(229, "The terminal has not logged in: no statement may run yet.", 14);
        if (tokens.front().kind == Kind::Word && tokens.front().text == "BEGIN" &&
            !session.attributes.contains(kAttrUser))
            throw SqlError(229, "Only a desk that has fully logged in may start a transaction.", 14);
        Matcher matcher(tokens, session);
        for (const auto& shape : *shapes)
            if (matcher.matches(shape.program)) return;
        if (!matcher.scopeError().empty())
            throw SqlError(229, "The statement names a desk or agency that is not this session's (" +
                                    matcher.scopeError() + "): " + excerpt(statement), 14);
        throw SqlError(229, "This statement is not permitted for the terminals' login: " + excerpt(statement), 14);
    };
}

} // namespace banca::contract
