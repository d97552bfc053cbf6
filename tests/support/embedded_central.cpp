/*
 * Runs the central server inside this process over a private copy of the demo databases. The first
 * instance in a process builds those databases once into a temporary folder that lasts for the
 * process. Each constructor copies the .sqlite files into its own folder, builds an Engine with
 * the demo logins, installs the contract, opens Admin on the demo database, fixes the clock and
 * starts listening. stop drops only the Server, so Engine, Admin and the data remain, and start
 * builds a new Server on the recorded port.
 */
#include "embedded_central.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

#include <mutex>
#include <stdexcept>

namespace zentavo::testsupport {
namespace {

// Only the date and time fields, down to milliseconds, are passed on; no time zone goes with them.
banca::DateTime toServer(const QDateTime& t) {
    return {t.date().year(), t.date().month(), t.date().day(), t.time().hour(), t.time().minute(),
            t.time().second(), t.time().msec()};
}

// The demo databases, built once per process into a folder that lives as long as it.
const QString& demoTemplate() {
    static QTemporaryDir dir;
    static std::once_flag built;
    // If the build throws, std::call_once leaves the flag unset, so the next call tries the build
    // again.
    std::call_once(built, [] {
        if (!dir.isValid()) throw std::runtime_error("no temporary folder for the demo databases");
        banca::contract::createDemoDatabases(dir.path().toStdString(), toServer(EmbeddedCentral::demoToday()));
    });
    static const QString path = dir.path();
    return path;
}

void copyFolder(const QString& from, const QString& to) {
    const QDir source(from);
    for (const QString& name : source.entryList(QDir::Files)) {
        if (!name.endsWith(QLatin1String(".sqlite"))) continue; // no WAL leftovers: closed cleanly
        if (!QFile::copy(source.filePath(name), QDir(to).filePath(name)))
            throw std::runtime_error("cannot copy the demo database " + name.toStdString());
    }
}

} // namespace

EmbeddedCentral::EmbeddedCentral() {
    // dir_ is constructed before the body runs; the copy must come before the Engine is built so
    // that the Engine opens the copies.
    copyFolder(demoTemplate(), dir_.path());
    namespace demo = banca::contract::demo;
    banca::EngineConfig config;
    config.dataDir = dir_.path().toStdString();
    config.terminalLogin = demo::kTerminalLogin;
    config.terminalPassword = demo::kTerminalPassword;
    config.adminLogin = demo::kAdminLogin;
    config.adminPassword = demo::kAdminPassword;
    // Shared because each Server built by start holds the same Engine.
    engine_ = std::make_shared<banca::Engine>(config, std::make_shared<banca::Registry>());
    banca::contract::installContract(*engine_, banca::contract::demoSettings());
    admin_ = std::make_unique<banca::contract::Admin>(engine_->databasePath(demo::kDatabase));
    // The clock is fixed before start, so no session sees the unfixed clock.
    setClock(demoToday());
    start();
}

EmbeddedCentral::~EmbeddedCentral() { stop(); }

QString EmbeddedCentral::servidor() const { return QStringLiteral("127.0.0.1:%1,1433").arg(port_); }

void EmbeddedCentral::setClock(const QDateTime& t) { engine_->clock().setFixed(toServer(t)); }

QStringList EmbeddedCentral::statementLog() const {
    QFile file(QDir(dir_.path()).filePath(QStringLiteral("statements.log")));
    // No log yet, because nothing was received, gives an empty list.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    QStringList lines;
    QTextStream in(&file);
    while (!in.atEnd()) lines << in.readLine();
    return lines;
}

void EmbeddedCentral::stop() { server_.reset(); }

void EmbeddedCentral::start() {
    banca::ServerConfig config;
    // On the first start port_ is 0, and the port the server reports is read back afterwards;
    // later starts pass that same port again.
    config.port = port_;
    config.verbosity = 0;
    config.statementLogPath = QDir(dir_.path()).filePath(QStringLiteral("statements.log")).toStdString();
    server_ = std::make_unique<banca::Server>(config, engine_);
    server_->start();
    port_ = server_->port();
}

} // namespace zentavo::testsupport
