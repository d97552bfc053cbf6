#include "banca/contract/procedures.h"

#include <sqlite3.h>

#include <cstdio>

namespace banca::contract {

void SessionScopes::attach(sqlite3* db, const SessionInfo& session) {
    std::lock_guard lock(mutex_);
    sessions_[db] = &session;
}

void SessionScopes::clear(sqlite3* db) {
    std::lock_guard lock(mutex_);
    sessions_.erase(db);
}

// The scope of a client session: NULL (nullopt) for an admin session, the agency of a desk
// whose login was fully accepted, "" (no agency's data) for a terminals' session before that.
std::optional<std::string> sessionAgency(const SessionInfo& session) {
    if (session.admin) return std::nullopt;
    const auto& attributes = session.attributes;
    const auto user = attributes.find(kAttrUser);
    const auto agency = attributes.find(kAttrAgency);
    if (user == attributes.end() || agency == attributes.end()) return std::string();
    return agency->second;
}

// Unambiguous whatever the agency's code: an unset or empty value is the house's own session.
std::string sessionAgencyValue(const std::optional<std::string>& agency) {
    if (!agency) return "";
    if (agency->empty()) return "-";
    return "=" + *agency;
}

// Runs on the session's own thread (inside its statements), the only one that changes its
// attributes.
std::optional<std::string> SessionScopes::agency(sqlite3* db) const {
    std::lock_guard lock(mutex_);
    const auto it = sessions_.find(db);
    if (it == sessions_.end()) return std::nullopt;
    return sessionAgency(*it->second);
}

namespace {
void sessionAgency(sqlite3_context* c, int, sqlite3_value**) {
    const auto* scopes = static_cast<const SessionScopes*>(sqlite3_user_data(c));
    const auto agency = scopes ? scopes->agency(sqlite3_context_db_handle(c)) : std::nullopt;
    if (agency) sqlite3_result_text(c, agency->c_str(), static_cast<int>(agency->size()), SQLITE_TRANSIENT);
    else sqlite3_result_null(c);
}
} // namespace

void registerSessionAgency(sqlite3* db, const SessionScopes* scopes) {
    sqlite3_create_function(db, "agencia_sesion", 0, SQLITE_UTF8, const_cast<SessionScopes*>(scopes), sessionAgency,
                            nullptr, nullptr);
}

ContractSettings demoSettings() {
    ContractSettings s;
    s.masterCode = demo::kMasterCode;
    s.masterUsers = {demo::kUser1};
    return s;
}

void installContract(Engine& engine, const ContractSettings& settings) {
    installContract(engine.registry(), engine.clock(), settings);
}

namespace {

// The bank's messages as a desk reads them by number: only those sent to its own agency (a
// message for every agency has a row for each), whatever numbers it asks for; a session not
// fully logged in sees none. The house sees them all. A view of the connection, in front of
// the table.
void scopeBankMessages(sqlite3* db) {
    if (!scalarInt(db, 0, "SELECT 1 FROM main.sqlite_master WHERE type = 'table' AND name = 'MENSAJES_BANCA'")) return;
    Stmt(db, "CREATE TEMP VIEW IF NOT EXISTS MENSAJES_BANCA AS SELECT b.NUMERO_MENSAJE, b.FECHA_MENSAJE, b.MENSAJE "
             "FROM main.MENSAJES_BANCA b WHERE agencia_sesion() IS NULL OR EXISTS (SELECT 1 FROM "
             "main.MENSAJES_BANCA_CONTROL c WHERE c.NUMERO_MENSAJE = b.NUMERO_MENSAJE AND c.CODIGO_VENDEDOR = "
             "agencia_sesion())")
        .run();
}

} // namespace

void installContract(Registry& registry, Clock& clock, const ContractSettings& settings) {
    auto scopes = std::make_shared<SessionScopes>();
    // A new connection may reuse the address of a closed one: it starts without a scope.
    registry.addConnectionSetup([scopes](sqlite3* db, const std::string&) {
        scopes->clear(db);
        registerSessionAgency(db, scopes.get());
        scopeBankMessages(db);
    });
    registry.addSessionSetup([scopes](sqlite3* db, SessionInfo& session) { scopes->attach(db, session); });
    // PostgreSQL: agencia_sesion() reads the same scope from the session's value.
    registry.setSessionValues([](const SessionInfo& session) {
        return std::vector<std::pair<std::string, std::string>>{
            {"zentavo.agencia", sessionAgencyValue(sessionAgency(session))}};
    });
    addScalarFunctions(registry, clock);
    addLoginProcedures(registry, settings);
    addSaleProcedures(registry);
    addServiceProcedures(registry);
    addAccountingProcedures(registry, settings);
    registry.setStatementGate(statementGate());
}

void applyClockSetting(Clock& clock, const std::string& setting) {
    const std::string s = trim(setting);
    if (s.empty() || s == "machine") {
        clock.useMachineTime();
    } else if (s.starts_with("fixed ")) {
        DateTime t;
        if (!parseIso(s.substr(6), t)) throw SqlError(50070, "Clock setting: expected fixed yyyy-mm-dd hh:mm:ss.");
        clock.setFixed(t);
    } else if (s.starts_with("offset ")) {
        long long seconds = 0;
        if (std::sscanf(s.c_str() + 7, "%lld", &seconds) != 1) throw SqlError(50071, "Clock setting: expected offset <seconds>.");
        clock.setOffset(std::chrono::seconds(seconds));
    } else {
        throw SqlError(50072, "Clock setting: machine, fixed yyyy-mm-dd hh:mm:ss or offset <seconds>.");
    }
}

bool followClockSetting(Admin& house, Clock& clock, std::string& applied) {
    const std::string stored = house.clockSetting();
    if (stored == applied) return false;
    applyClockSetting(clock, stored);
    applied = stored;
    return true;
}

} // namespace banca::contract
