#include "connection/terminal_links.h"

#include "connection/terminal.h"

#include <QCoreApplication>

#include <stdexcept>

namespace zentavo {

DriverSettings driverSettings(const InstallationSettings& settings) {
    DriverSettings driver;
    driver.driver = settings.odbcDriver;
    switch (settings.encryption) {
    case Encryption::Request:
        driver.encryption = DriverSettings::Encryption::Request;
        break;
    case Encryption::Require:
        driver.encryption = DriverSettings::Encryption::Require;
        break;
    case Encryption::Off:
        driver.encryption = DriverSettings::Encryption::Off;
        break;
    }
    return driver;
}

PingContext pingContext(Terminal& terminal) {
    if (!terminal.gateway) throw std::logic_error("pingContext: the terminal has no connection yet");
    Platform& platform = terminal.platform;
    return PingContext{
        .gateway = *terminal.gateway,
        .state = terminal.state,
        .driver = driverSettings(terminal.settings),
        .endProgram = [&platform] { platform.programEnd.end(); },
        .pausa = [&platform](int seconds) { platform.clock.PAUSA(seconds); },
        .processEvents = [] { QCoreApplication::processEvents(); },
    };
}

} // namespace zentavo
