#pragma once
// --demo: the embedded central server with the demo databases, started inside the terminal on
// 127.0.0.1, and the installation settings that point the terminal at it.

#include "connection/installation_settings.h"

#include <QString>

#include <memory>

namespace banca::contract {
class DemoServer;
}

namespace zentavo {

class UserSettings;

struct Demo {
    Demo();
    ~Demo();
    Demo(Demo&&) noexcept;
    Demo& operator=(Demo&&) noexcept;

    std::unique_ptr<banca::contract::DemoServer> server;
    QString address; // the server's address as the operator types it: "127.0.0.1" or "127.0.0.1:<port>"
    // The folder of the demo's C: drive where the system printer's documents go as PDF files when
    // the machine has no printer queue.
    QString printFolder;
};

// The demo printer's folder, as the installation names it.
inline const QString kDemoPrintFolder = QStringLiteral("C:/IMPRESORA");

// The folder of the demo's C: drive (in the user's data folder).
QString demoDriveC();

// Starts the server (data in the user's data folder, under demo/) and rewrites the settings for
// it: database login, default address, no address lookup, the demo master code, the demo's own
// C: folder with an empty placeholder for the updater file the login requires, and the folder of
// its printer (C:/IMPRESORA). Throws
// std::exception when the server cannot start.
Demo startDemo(InstallationSettings& settings);

// The login window starts from the remembered address: the demo's, in the demo's own store.
void rememberDemoAddress(UserSettings& store, const QString& executableName, const QString& address);

// The per-user settings store of the demo, apart from the real one.
inline const QString kDemoOrganization = QStringLiteral("Zentavo-demo");

} // namespace zentavo
