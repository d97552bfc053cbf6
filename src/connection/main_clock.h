#pragma once
// The main window's running clock and status caption (Timer1, once a second after login).
//
// Between pings the terminal advances the server clock (WReloj) by itself. Only 12 o'clock
// wraps: 12:59:59 is followed by 01:00:00, while 23:59:59 becomes 24:00:00 and stays past
// midnight until the next ping puts the server's hour back.

#include "connection/formats.h"
#include "connection/terminal_state.h"

#include <QDateTime>

namespace zentavo {

// One tick: WHora takes the terminal's hour, WReloj moves one second on, and WHoraServ and
// WHoraCorta are rebuilt from it.
void advanceRunningClock(TerminalState& state, const QDateTime& terminalNow,
                         const Regional& regional = Regional::defaults());

// "  RULET     Versión = 25.08.03      Agencia = 00-01-01-01  AGENCIA   CAJA : 01  <LONG DATE>      <long
// time>"
QString mainCaption(const TerminalState& state, const QDateTime& terminalNow,
                    const Regional& regional = Regional::defaults());

} // namespace zentavo
