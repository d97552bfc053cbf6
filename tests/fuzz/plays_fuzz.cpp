// The server's reading of the play records a desk sends with a sale: arbitrary texts and play
// counts go to the validation procedure of a desk that logged in, on the demo databases. Every
// answer must be a result or a numbered refusal; an unexpected exception inside the procedure
// (error 50000) or a memory or undefined-behaviour fault is a failure.
//
// Input: the first byte is the play count (0: as many as the text has whole records), the rest
// is the play text. The ticket number is never issued, so nothing is ever recorded.

#include "banca/contract/contract.h"
#include "banca/engine/engine.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using namespace banca;

struct Desk {
    std::shared_ptr<Engine> engine;
    std::unique_ptr<Session> session;
};

Param text(const std::string& s) { return {"", SqlType::VarChar, s}; }
Param integer(std::int64_t n, SqlType type = SqlType::Int) { return {"", type, n}; }

// The demo databases' folder, removed when the run ends.
std::string& folder() {
    static std::string path;
    return path;
}

Desk& desk() {
    static Desk d = [] {
        namespace demo = contract::demo;
        char made[] = "/tmp/plays-fuzz-XXXXXX";
        if (!mkdtemp(made)) std::abort();
        folder() = made;
        std::atexit([] { std::filesystem::remove_all(folder()); });
        const DateTime today{2026, 12, 11, 10, 0, 0, 0};
        contract::createDemoDatabases(folder(), today);
        EngineConfig config;
        config.dataDir = folder();
        config.terminalLogin = demo::kTerminalLogin;
        config.terminalPassword = demo::kTerminalPassword;
        config.adminLogin = demo::kAdminLogin;
        config.adminPassword = demo::kAdminPassword;
        Desk desk{std::make_shared<Engine>(config, std::make_shared<Registry>()), nullptr};
        contract::installContract(*desk.engine, contract::demoSettings());
        desk.engine->clock().setFixed(today);
        contract::Admin admin(desk.engine->databasePath(demo::kDatabase));
        admin.execute(std::string("DELETE FROM REGISTROS_USUARIOS WHERE CODIGO_USUARIO = '") + demo::kUser1 + "'");
        admin.execute(std::string("INSERT INTO REGISTROS_USUARIOS VALUES ('") + demo::kDiskSerial1 + "', '" +
                      demo::kUser1 + "', '')");
        desk.session = desk.engine->open(demo::kTerminalLogin, demo::kTerminalPassword, demo::kDatabase, "fuzz", "fuzz");
        const Outcome login = desk.session->callProcedure(
            "RULET_CONTROL_LOGIN_TAQUILLA_250801", {integer(1, SqlType::SmallInt), text(demo::kUser1),
                                                    text(demo::kPassword1), text(demo::kDiskSerial1), text("1")});
        if (login.error) {
            std::fprintf(stderr, "the desk cannot log in: %s\n", login.error->what());
            std::abort();
        }
        return desk;
    }();
    return d;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    Desk& d = desk();
    const std::string plays(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::int64_t count = data[0] == 0 ? static_cast<std::int64_t>(plays.size() / 11) : data[0];
    const Outcome answer = d.session->callProcedure(
        "RULET_TAQ_VALIDA_JUGADAS_250801", {text(contract::demo::kUser1), integer(99999999), integer(1),
                                            integer(count, SqlType::SmallInt), {"", SqlType::Float, 50.0 * static_cast<double>(count)},
                                            text(plays)});
    if (answer.error && answer.error->number == 50000) {
        std::fprintf(stderr, "unexpected failure: %s\n", answer.error->what());
        std::abort();
    }
    return 0;
}
