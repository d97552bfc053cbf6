#pragma once
// The terminal's copy of the server clock, set from the "fecha" column of a ping.

#include "connection/formats.h"
#include "connection/terminal_state.h"

#include <QDateTime>

namespace zentavo {

// Sets WFechaHoraServ, WHora..WAnio, WHoraServ ("hh:mm:ss a.m."/"p.m.", 12-hour), WFechaServ
// (dd/mm/yyyy), WFechaServAMD (yyyymmdd), WReloj, WHoraCorta (HH:MM, 24-hour) and WHoraNum
// (HHMM; 00:00 to 00:59 count as 600), then moves the running clock (WReloj) one second on.
void setServerClock(TerminalState& state, const QDateTime& fecha,
                    const Regional& regional = Regional::defaults());

} // namespace zentavo
