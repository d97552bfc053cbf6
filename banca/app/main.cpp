// zentavo-banca: serves the central database over SQL Server's protocol, or runs a house command.
//
// House commands work on the database files directly (SQLite, write transactions), so they
// are safe while a server runs. The server clock is one of them: the setting is stored in the
// sales database and the running server applies it within a second.
#include "banca/contract/contract.h"
#include "banca/server.h"
#include "dirip.h"
#include "options.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using namespace banca;

std::string salesPath(const app::Options& o, const std::string& database) {
    return (std::filesystem::path(o.dataDir) / (database + ".sqlite")).string();
}

void printTable(const ResultSet& rs) {
    for (const auto& c : rs.columns) std::printf("%-16s", c.name.c_str());
    std::printf("\n");
    for (const auto& row : rs.rows) {
        for (const auto& v : row) {
            if (auto s = std::get_if<std::string>(&v)) std::printf("%-16s", s->c_str());
            else if (auto i = std::get_if<std::int64_t>(&v)) std::printf("%-16lld", static_cast<long long>(*i));
            else if (auto d = std::get_if<double>(&v)) std::printf("%-16.2f", *d);
            else std::printf("%-16s", "");
        }
        std::printf("\n");
    }
}

int houseCommand(const app::Options& o, const std::string& database) {
    const auto& c = o.command;
    auto need = [&](std::size_t n) {
        if (c.size() < n) throw std::runtime_error(c[0] + ": missing arguments (see --help)");
    };
    contract::Admin admin(salesPath(o, database));
    const std::string& what = c[0];
    if (what == "result") {
        need(4);
        admin.postResult(c[1], c[2], std::vector<std::string>(c.begin() + 3, c.end()));
    } else if (what == "message") {
        need(2);
        std::string agency, text;
        for (std::size_t i = 1; i < c.size(); ++i) {
            if (c[i] == "--agency" && i + 1 < c.size()) agency = c[++i];
            else text += (text.empty() ? "" : " ") + c[i];
        }
        Clock clock;
        contract::applyClockSetting(clock, admin.clockSetting());
        std::printf("message %lld sent\n", static_cast<long long>(admin.sendMessage(text, agency, clock.now())));
    } else if (what == "stop") {
        need(2);
        admin.setStopFlag(c[1] == "on");
    } else if (what == "vendor") {
        need(3);
        const std::string& state = c[2];
        if (state == "normal") admin.setVendorStatus(c[1], 1);
        else if (state == "suspended") admin.setVendorStatus(c[1], 2);
        else if (state == "inactive") admin.setVendorStatus(c[1], 3);
        else if (state == "deactivate" || state == "activate") admin.setVendorDeactivated(c[1], state == "deactivate");
        else throw std::runtime_error("vendor: normal, suspended, inactive, deactivate or activate");
    } else if (what == "clock") {
        need(2);
        std::string setting;
        for (std::size_t i = 1; i < c.size(); ++i) setting += (i > 1 ? " " : "") + c[i];
        admin.setClockSetting(setting == "machine" ? "" : setting);
    } else if (what == "unbind") {
        need(2);
        admin.resetMachineBinding(c[1]);
    } else if (what == "password") {
        need(3);
        admin.setUserPassword(c[1], c[2]);
    } else if (what == "tickets") {
        need(2);
        printTable(admin.listTickets(c[1], c.size() > 2 ? c[2] : ""));
    } else {
        throw std::runtime_error("unknown command " + what + " (see --help)");
    }
    return 0;
}

int serve(const app::Options& o, const app::Settings& settings) {
    const std::string database = settings.contract.salesDatabase;
    if (o.demo) {
        Clock clock;
        if (contract::createDemoDatabases(o.dataDir, clock.now()))
            std::printf("demo databases created in %s\n", o.dataDir.c_str());
    } else {
        std::filesystem::create_directories(o.dataDir);
        contract::createSalesDatabase(salesPath(o, database));
        contract::createAccountingDatabase(salesPath(o, contract::kAccountingDatabase));
    }
    contract::Admin house(salesPath(o, database));
    for (const auto& [key, value] : settings.house) house.applyHouseSetting(key, value);

    auto engine = std::make_shared<Engine>(settings.engine, std::make_shared<Registry>());
    contract::installContract(*engine, settings.contract);
    std::string clockSetting = house.clockSetting();
    contract::applyClockSetting(engine->clock(), clockSetting);

    ServerConfig config;
    config.tls = settings.tls;
    if (o.demo && !config.tls.enabled()) {
        const auto demo = tds::demoTlsSettings(o.dataDir);
        config.tls.certificateFile = demo.certificateFile;
        config.tls.keyFile = demo.keyFile;
    }
    config.listenAddress = o.listen;
    config.port = static_cast<std::uint16_t>(o.port);
    config.verbosity = o.verbosity;
    config.statementLogPath = o.statementLog;
    Server server(config, engine);
    server.start();
    std::printf("zentavo-banca listening on %s port %u, database %s\n", o.listen.c_str(), server.port(),
                database.c_str());
    if (config.tls.enabled())
        std::printf("TLS certificate %s%s\n", config.tls.certificateFile.c_str(),
                    config.tls.required ? " (every client must encrypt)" : "");
    std::fflush(stdout);

    std::unique_ptr<app::DirIpEndpoint> dirIp;
    if (o.httpPort) {
        const std::string advertised = o.listen == "0.0.0.0" || o.listen == "::" ? "127.0.0.1" : o.listen;
        dirIp = std::make_unique<app::DirIpEndpoint>(static_cast<std::uint16_t>(*o.httpPort), advertised);
        std::printf("DirIP.txt served on http://127.0.0.1:%d/DirIP.txt\n", *o.httpPort);
        std::fflush(stdout);
    }

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    const timespec second{1, 0};
    while (sigtimedwait(&signals, nullptr, &second) < 0) {
        // The house's clock command writes the setting; apply it when it changes.
        try {
            const std::string now = house.clockSetting();
            if (now != clockSetting) {
                contract::applyClockSetting(engine->clock(), now);
                clockSetting = now;
                if (o.verbosity > 0) std::printf("server clock: %s\n", now.empty() ? "machine" : now.c_str());
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "zentavo-banca: clock setting: %s\n", e.what());
        }
    }
    dirIp.reset();
    server.stop();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        const app::Options options = app::parseOptions(argc, argv);
        if (options.help) {
            app::printHelp();
            return 0;
        }
        if (!options.command.empty()) {
            std::string database = contract::demo::kDatabase;
            if (!options.configPath.empty()) {
                const auto ini = app::readIni(options.configPath);
                if (auto s = ini.find("server"); s != ini.end() && s->second.contains("database"))
                    database = s->second.at("database");
            }
            return houseCommand(options, database);
        }
        return serve(options, app::loadSettings(options));
    } catch (const banca::SqlError& e) {
        std::fprintf(stderr, "zentavo-banca: %s (error %d)\n", e.what(), e.number);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zentavo-banca: %s\n", e.what());
    }
    return 1;
}
