/*
 * Sets up the demo: starts a local demo server whose data lies under the application's local data
 * folder, then rewrites the installation settings so the terminal logs into it with the demo
 * credentials and master code, maps drive C to a demo folder, and clears the lookup address and
 * updater path, with setting the system clock turned off. Returns the server together with its
 * address and the print folder.
 */
#include "app/demo.h"

#include "banca/contract/contract.h"
#include "banca/contract/demo_server.h"
#include "connection/login.h"
#include "platform/path_map.h"
#include "platform/user_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace zentavo {

Demo::Demo() = default;
Demo::~Demo() = default;
Demo::Demo(Demo&&) noexcept = default;
Demo& Demo::operator=(Demo&&) noexcept = default;

namespace {

// Creates an empty file and its folders only when the path is non-empty and no file exists there,
// so an existing file is never truncated.
void createPlaceholder(const QString& path) {
    if (path.isEmpty() || QFileInfo::exists(path)) return;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
}

QString demoFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/demo");
}

} // namespace

QString demoDriveC() {
    return demoFolder() + QStringLiteral("/C");
}

Demo startDemo(InstallationSettings& settings) {
    namespace demo = banca::contract::demo;
    const QString folder = demoFolder();

    Demo started;
    started.server = banca::contract::startDemoServer((folder + QStringLiteral("/banca")).toStdString());
    const std::uint16_t port = started.server->port();
    started.address = port == 1433 ? QStringLiteral("127.0.0.1") : QStringLiteral("127.0.0.1:%1").arg(port);

    settings.databaseUser = QString::fromUtf8(demo::kTerminalLogin);
    settings.databasePassword = QString::fromUtf8(demo::kTerminalPassword);
    settings.defaultServerAddress = started.address;
    settings.lookupUrl.clear();
    settings.masterCode = QString::fromUtf8(demo::kMasterCode);
    settings.setSystemClock = false;
    // The drive mapping is inserted before the PathMap is built, so local() resolves C paths into
    // the demo folder.
    settings.paths.drives.insert(QStringLiteral("C"), demoDriveC());
    settings.paths.updater.clear();
    const PathMap paths(settings.paths);
    createPlaceholder(paths.local(login::kUpdater));
    started.printFolder = paths.local(kDemoPrintFolder);
    return started;
}

void rememberDemoAddress(UserSettings& store, const QString& executableName, const QString& address) {
    store.save(login::rememberedApplication(executableName), login::kRememberedSection,
               login::kRememberedAddress, address);
}

} // namespace zentavo
