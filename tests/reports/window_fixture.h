#pragma once
// Report windows against the embedded central server with its demo data: agency 000101 with
// desks 01 and 02, tickets on the four days up to 11/12/2026, results and payments on the
// days before it, accounting rows for December 2026. The terminal's clock is on that day.

#include "support/terminal_fixture.h"

#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>

namespace zentavo::reports::testing {

class ReportWindowTest : public ::testing::Test {
protected:
    ReportWindowTest() : terminal(central) {
        const QDateTime start = terminal.fake.clock.now();
        terminal.fake.clock.advance(std::chrono::milliseconds(start.msecsTo(testsupport::EmbeddedCentral::demoToday())));
        terminal.loginAs();
        terminal.terminal.state.WAnchoVentana = 15000;
        terminal.terminal.state.WAltoVentana = 9000;
    }
    ~ReportWindowTest() override {
        for (const QPointer<QWidget>& w : windows_) delete w.data();
    }

    // Builds the window and shows it, which runs its first activation.
    template <typename Window>
    Window* open() {
        auto* window = new Window(terminal.terminal);
        windows_.push_back(window);
        window->show();
        return window;
    }

    // The statements received since `from` (an index into the server's log).
    QStringList statementsFrom(qsizetype from) const { return central.statementLog().mid(from); }
    qsizetype logSize() const { return central.statementLog().size(); }

    const std::vector<Message>& shown() const { return terminal.fake.messageBoxes.shown(); }
    Terminal& term() { return terminal.terminal; }

    testsupport::EmbeddedCentral central;
    testsupport::TerminalFixture terminal;

private:
    std::vector<QPointer<QWidget>> windows_;
};

} // namespace zentavo::reports::testing
