#pragma once
// A desk for the window tests: the demo central server in this process (its databases copied
// from one template made once per run, so every test starts from the same data), and a terminal
// over the fake platform with its main window. The updater file exists, the machine serial is
// the demo's first one, and the remembered server address is the test server's.

#include "banca/contract/contract.h"
#include "banca/contract/demo_server.h"
#include "connection/login.h"
#include "connection/terminal.h"
#include "connection/windows/A00_LOGIN.h"
#include "connection/windows/MDIForm1.h"
#include "platform/fake_platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace zentavo::testing_support {

namespace demo = banca::contract::demo;

inline QString q(const char* text) {
    return QString::fromUtf8(text);
}

// The demo databases, made once; each server works on its own copy.
inline QString demoTemplate() {
    static QTemporaryDir dir;
    static const QString path = [] {
        banca::Clock clock;
        banca::contract::createDemoDatabases(dir.path().toStdString(), clock.now());
        return dir.path();
    }();
    return path;
}

class DemoCentral {
public:
    DemoCentral() {
        const QDir from(demoTemplate());
        for (const QString& name : from.entryList(QDir::Files))
            QFile::copy(from.filePath(name), dir_.filePath(name));
        server_ = std::make_unique<banca::contract::DemoServer>(dir_.path().toStdString(), 0);
        admin_ = std::make_unique<banca::contract::Admin>(server_->salesDatabasePath());
    }
    std::uint16_t port() const { return server_->port(); }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }
    banca::contract::Admin& admin() { return *admin_; }
    void stop() { server_.reset(); }

private:
    QTemporaryDir dir_;
    std::unique_ptr<banca::contract::DemoServer> server_;
    std::unique_ptr<banca::contract::Admin> admin_;
};

inline InstallationSettings deskSettings() {
    InstallationSettings settings;
    settings.databaseUser = q(demo::kTerminalLogin);
    settings.databasePassword = q(demo::kTerminalPassword);
    settings.masterCode = q(demo::kMasterCode);
    settings.setSystemClock = false;
    return settings;
}

// A terminal with its main window, the login not yet open.
struct Desk {
    explicit Desk(const QString& rememberedAddress, InstallationSettings settings = deskSettings())
        : terminal(fake.platform, std::move(settings)), frame(terminal) {
        fake.files.add(login::kUpdater);
        fake.volumes.serial = 12345678; // "00012345678"
        fake.userSettings.save(login::rememberedApplication(QCoreApplication::applicationName()),
                               login::kRememberedSection, login::kRememberedAddress, rememberedAddress);
    }

    // Opens the login window (Load and Activate); null when the Load ended the program.
    A00_LOGIN* openLogin() {
        A00_LOGIN::open(terminal, frame);
        return frame.findChild<A00_LOGIN*>();
    }

    // Opens the login and presses "Conectar" with a user code and password.
    A00_LOGIN* connect(const QString& user, const QString& password) {
        A00_LOGIN* login = openLogin();
        if (!login) return nullptr;
        press(*login, user, password);
        return login;
    }
    static void press(A00_LOGIN& login, const QString& user, const QString& password) {
        login.USUARIO->setText(user);
        login.Password->setText(password);
        login.ENTER_Click();
    }

    bool loggedIn() const { return !terminal.state.WEnLogin && terminal.catalog != nullptr; }
    bool ended() const { return fake.programEnd.ended(); }
    QStringList messages() const {
        QStringList texts;
        for (const Message& m : fake.messageBoxes.shown())
            texts.append(m.text);
        return texts;
    }

    FakePlatform fake;
    Terminal terminal;
    MDIForm1 frame;
};

} // namespace zentavo::testing_support
