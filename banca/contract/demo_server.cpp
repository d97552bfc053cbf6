#include "banca/contract/demo_server.h"

#include "banca/contract/contract.h"
#include "banca/server.h"

#include <filesystem>

namespace banca::contract {

DemoServer::DemoServer(const std::string& dataDir, std::uint16_t port)
    : salesPath_((std::filesystem::path(dataDir) / (std::string(demo::kDatabase) + ".sqlite")).string()) {
    std::filesystem::create_directories(dataDir);
    EngineConfig config;
    config.dataDir = dataDir;
    config.terminalLogin = demo::kTerminalLogin;
    config.terminalPassword = demo::kTerminalPassword;
    config.adminLogin = demo::kAdminLogin;
    config.adminPassword = demo::kAdminPassword;
    config.defaultDatabase = demo::kDatabase;
    engine_ = std::make_shared<Engine>(config, std::make_shared<Registry>());
    installContract(*engine_, demoSettings());
    createDemoDatabases(dataDir, engine_->clock().now());
    applyClockSetting(engine_->clock(), Admin(salesPath_).clockSetting());

    ServerConfig listener;
    listener.port = port;
    listener.verbosity = 0;
    listener.tls = tds::demoTlsSettings(dataDir); // a self-signed pair, made on the first start
    server_ = std::make_unique<Server>(listener, engine_);
    server_->start();
}

DemoServer::~DemoServer() {
    if (server_) server_->stop();
}

std::uint16_t DemoServer::port() const { return server_->port(); }

Engine& DemoServer::engine() { return *engine_; }

std::unique_ptr<DemoServer> startDemoServer(const std::string& dataDir) {
    try {
        return std::make_unique<DemoServer>(dataDir, 1433);
    } catch (const std::exception&) {
        return std::make_unique<DemoServer>(dataDir, 0);
    }
}

} // namespace banca::contract
