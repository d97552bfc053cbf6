/*
 * Connects the Terminal to the ping layer. It turns the installation's encryption choice into the
 * driver's own value and builds a PingContext whose callbacks forward to the platform and to Qt's
 * event loop. It also turns a refused reconnection login into message boxes, followed by the end
 * of the session or of the program. The context holds the terminal, its gateway and its platform
 * by reference, so it must not outlive the Terminal.
 */
#include "connection/terminal_links.h"

#include "connection/terminal.h"

#include <QCoreApplication>

#include <stdexcept>

namespace zentavo {

DriverSettings driverSettings(const InstallationSettings& settings) {
    DriverSettings driver;
    driver.driver = settings.odbcDriver;
    // The three values map one to one. Any other value leaves the encryption that DriverSettings
    // starts with.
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
    // The context keeps the gateway by reference, so it cannot be built before the login creates
    // one.
    if (!terminal.gateway) throw std::logic_error("pingContext: the terminal has no connection yet");
    Platform& platform = terminal.platform;
    return PingContext{
        .gateway = *terminal.gateway,
        .state = terminal.state,
        .driver = driverSettings(terminal.settings),
        .endProgram = [&platform] { platform.programEnd.end(); },
        .pausa = [&platform](int seconds) { platform.clock.PAUSA(seconds); },
        .processEvents = [] { QCoreApplication::processEvents(); },
        .loginRefused =
            [&terminal](const login::DeskLoginRefused& refused) {
                return endAfterRefusedLogin(terminal, refused.handling);
            },
        .journal = &terminal.journal,
    };
}

PingResult endAfterRefusedLogin(Terminal& terminal, const login::VerdictHandling& handling) {
    Platform& platform = terminal.platform;
    // Each notice becomes one message box, shown in the verdict's order, before the session or
    // program ends.
    for (const login::VerdictNotice& notice : handling.notices) {
        const bool line = notice.kind == login::VerdictNotice::Kind::MessageLine;
        platform.messageBoxes.show(
            {.text = notice.text, .title = {}, .icon = line ? MessageIcon::Warning : notice.icon});
    }
    // Only TryAgain keeps the program running. The session end is finished later from the event
    // loop, so the caller must stop touching windows once it sees SessionEnded.
    if (handling.end == login::VerdictEnd::TryAgain) {
        terminal.endSession();
        return PingResult::SessionEnded;
    }
    // A refusal that ends the program, and any verdict the login window would let pass (which
    // the replay never hands over).
    platform.programEnd.end();
    return PingResult::ProgramEnded;
}

} // namespace zentavo
