/*
 * Runs an in-process server over a SQLite file in a temporary folder, with three test procedures,
 * and gives GatewayTest a Gateway already connected to it through odbcConnectionString. Central's
 * constructor creates the file, builds the Engine, then calls start, which records the port the
 * server bound. GatewayTest declares central first, so the server runs before the gateway connects
 * and is destroyed after it.
 */
#pragma once
// The embedded central server started in this process on a free port, with the procedures the
// gateway tests call, and a gateway connected to it through the real ODBC path.

#include "connection/connection_strings.h"
#include "connection/gateway.h"

#include "banca/engine/engine.h"
#include "banca/server.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>

namespace zentavo::testing_support {

// Lets PRUEBA_TIPOS report the type each parameter arrived as; any unlisted type comes out as
// "other".
inline const char* typeName(banca::SqlType t) {
    switch (t) {
    case banca::SqlType::SmallInt: return "SmallInt";
    case banca::SqlType::Int: return "Int";
    case banca::SqlType::Float: return "Float";
    case banca::SqlType::NVarChar: return "NVarChar";
    default: return "other";
    }
}

inline banca::ResultSet oneColumn(std::string name, banca::SqlType type, std::vector<banca::Value> values) {
    banca::ResultSet rs;
    rs.columns = {{std::move(name), type}};
    for (auto& v : values)
        rs.rows.push_back({std::move(v)});
    return rs;
}

// The test's server: the procedures below, the terminal login and one database.
class Central {
public:
    // requireTls: a self-signed certificate in the server's folder, and every client must encrypt.
    explicit Central(bool requireTls = false) : requireTls_(requireTls) {
        const std::string path = dir_.path().toStdString() + "/LOTERIA.sqlite";
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        sqlite3_exec(db, "CREATE TABLE notas (id INTEGER, texto TEXT)", nullptr, nullptr, nullptr);
        sqlite3_close(db);

        auto registry = std::make_shared<banca::Registry>();
        // Emits three result sets in order: Int and NVarChar with a non-ASCII name and a null,
        // three Float amounts, and one DateTime.
        registry->addProcedure("PRUEBA_TRES", [](banca::CallContext& ctx, std::span<const banca::Param>) {
            banca::ResultSet first;
            first.columns = {{"CAJA", banca::SqlType::Int}, {"Nombre", banca::SqlType::NVarChar}};
            first.rows = {{std::int64_t(1), std::string("Caja ñ uno")}, {std::int64_t(2), banca::Value()}};
            ctx.emit(first);
            ctx.emit(oneColumn("monto", banca::SqlType::Float, {1.5, 2.25, 3.0}));
            ctx.emit(oneColumn("Fecha", banca::SqlType::DateTime, {banca::DateTime{2026, 3, 5, 13, 30, 15, 0}}));
            return 0;
        });
        // Echoes each parameter as its type name and value text; a value that is not an integer,
        // double or string gives an empty text.
        registry->addProcedure("PRUEBA_TIPOS", [](banca::CallContext& ctx, std::span<const banca::Param> params) {
            banca::ResultSet rs;
            rs.columns = {{"tipo", banca::SqlType::NVarChar}, {"valor", banca::SqlType::NVarChar}};
            for (const banca::Param& p : params) {
                std::string value;
                if (const auto* i = std::get_if<std::int64_t>(&p.value))
                    value = std::to_string(*i);
                else if (const auto* d = std::get_if<double>(&p.value))
                    value = std::to_string(*d);
                else if (const auto* s = std::get_if<std::string>(&p.value))
                    value = *s;
                rs.rows.push_back({std::string(typeName(p.type)), value});
            }
            ctx.emit(rs);
            return 0;
        });
        // Reads swend and the engine clock on every call, so a test can change either between
        // calls and see the answer follow.
        registry->addProcedure("RUL_PING_TIEMPO", [this](banca::CallContext& ctx, std::span<const banca::Param>) {
            banca::ResultSet rs;
            rs.columns = {{"SWEND", banca::SqlType::Int}, {"fecha", banca::SqlType::DateTime}};
            rs.rows = {{std::int64_t(swend.load()), ctx.clock().now()}};
            ctx.emit(rs);
            return 0;
        });
        banca::EngineConfig config;
        config.dataDir = dir_.path().toStdString();
        config.terminalLogin = "taquilla";
        config.terminalPassword = kPassword;
        config.adminLogin = "admin";
        config.adminPassword = "admin-clave";
        engine_ = std::make_shared<banca::Engine>(config, registry);
        start();
    }

    // port_ is 0 on the first call, so the server picks a free port; storing the bound port makes
    // start after stop listen on the same one.
    void start() {
        banca::ServerConfig config;
        config.port = port_;
        config.verbosity = 0;
        if (requireTls_) {
            config.tls = banca::tds::demoTlsSettings(dir_.path().toStdString());
            config.tls.required = true;
        }
        server_ = std::make_unique<banca::Server>(config, engine_);
        server_->start();
        port_ = server_->port();
    }
    // Only the server is destroyed; engine_ and the database folder remain for a later start.
    void stop() { server_.reset(); }
    banca::Clock& clock() { return engine_->clock(); }
    std::uint16_t port() const { return port_; }

    // Holds ';', '=' and '{', so logging in proves the ODBC path braces it correctly.
    static constexpr const char* kPassword = "cl4ve;x={y"; // quoting is part of the test
    std::atomic<int> swend{0};

private:
    bool requireTls_;
    QTemporaryDir dir_;
    std::shared_ptr<banca::Engine> engine_;
    std::unique_ptr<banca::Server> server_;
    std::uint16_t port_ = 0;
};

class GatewayTest : public ::testing::Test {
protected:
    // The ':' port form comes before the ",1433" the login appends, so the real port wins over
    // 1433.
    GatewayTest() {
        state.WServidor = QStringLiteral("127.0.0.1:%1,1433").arg(central.port());
        state.WBaseDatos = QStringLiteral("LOTERIA");
        state.WDbUsuario = QStringLiteral("taquilla");
        state.WDbClave = QString::fromUtf8(Central::kPassword);
        gateway.connect(odbcConnectionString(state, driver));
    }

    Central central;
    TerminalState state;
    DriverSettings driver;
    Gateway gateway;
};

} // namespace zentavo::testing_support

using zentavo::testing_support::Central;
using zentavo::testing_support::GatewayTest;
