#pragma once
// A desk for the login window tests: a terminal over the fake platform with its main window,
// before the login, talking to the embedded central server of tests/support. The updater file
// exists, the machine serial is the demo's first one, and the remembered server address is
// the test server's.

#include "support/embedded_central.h"
#include "support/terminal_fixture.h"

#include "connection/login.h"
#include "connection/terminal.h"
#include "connection/windows/A00_LOGIN.h"
#include "connection/windows/MDIForm1.h"
#include "platform/fake_platform.h"

#include <QCoreApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace zentavo::testing_support {

namespace demo = banca::contract::demo;
using testsupport::EmbeddedCentral;

inline QString q(const char* text) {
    return QString::fromUtf8(text);
}

// The server address as the operator types it (the login appends the default port).
inline QString typedAddress(const EmbeddedCentral& central) {
    return QStringLiteral("127.0.0.1:%1").arg(central.port());
}

inline InstallationSettings deskSettings() {
    return testsupport::TerminalFixture::demoSettings();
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
