#include "banca/contract/demo_server.h"

#include "banca/contract/contract.h"
#include "banca/server.h"

#include <chrono>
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
    const std::string clockSetting = Admin(salesPath_).clockSetting();
    applyClockSetting(engine_->clock(), clockSetting);

    ServerConfig listener;
    listener.port = port;
    listener.verbosity = 0;
    listener.tls = tds::demoTlsSettings(dataDir); // a self-signed pair, made on the first start
    server_ = std::make_unique<Server>(listener, engine_);
    server_->start();
    clockWatch_ = std::thread([this, clockSetting] { watchClockSetting(clockSetting); });
}

DemoServer::~DemoServer() {
    {
        std::lock_guard lock(stopMutex_);
        stopping_ = true;
    }
    stopSignal_.notify_all();
    if (clockWatch_.joinable()) clockWatch_.join();
    if (server_) server_->stop();
}

// Once a second, the stored setting; a changed one is applied (a setting made directly on the
// engine's clock stays until the stored one changes). A setting that cannot be read or applied
// is tried again at the next second.
void DemoServer::watchClockSetting(std::string applied) {
    std::unique_ptr<Admin> house;
    for (;;) {
        {
            std::unique_lock lock(stopMutex_);
            if (stopSignal_.wait_for(lock, std::chrono::seconds(1), [this] { return stopping_; })) return;
        }
        try {
            if (!house) house = std::make_unique<Admin>(salesPath_);
            followClockSetting(*house, engine_->clock(), applied);
        } catch (const std::exception&) {
            house.reset();
        }
    }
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
