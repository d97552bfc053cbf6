#include "connection/server_clock.h"

#include "connection/dates.h"

namespace zentavo {

void setServerClock(TerminalState& s, const QDateTime& fecha, const Regional& regional) {
    s.WFechaHoraServ = fecha;
    s.WHora = fecha.time().hour();
    s.WMinuto = fecha.time().minute();
    s.WSegundo = fecha.time().second();
    s.WDia = fecha.date().day();
    s.WMes = fecha.date().month();
    s.WAnio = fecha.date().year();

    // The date-time as the regional settings write it, "05/03/2026 01:30:00 p.m.", always
    // with its time (also at midnight), so the time starts at the first blank and its marker
    // sits in characters 10-13.
    const QString text = Format(fecha.date(), QStringLiteral("short date"), regional) + QLatin1Char(' ') +
                         Format(fecha.time(), QStringLiteral("long time"), regional);
    s.WHoraServ = text.mid(text.indexOf(QLatin1Char(' '))).left(20).trimmed();
    s.WFechaServ = Format(s.WDia, QStringLiteral("00")) + QLatin1Char('/') + Format(s.WMes, QStringLiteral("00")) +
                   QLatin1Char('/') + QString::number(s.WAnio);
    s.WFechaServAMD = FECHA_AMD(s.WFechaServ);

    s.WReloj = {QString::number(s.WHora), QString::number(s.WMinuto), QString::number(s.WSegundo),
                s.WHoraServ.mid(9, 4)};
    s.WHoraCorta = Format(s.WHoraServ, QStringLiteral("SHORT TIME"), regional);
    const int hhmm = s.WHoraCorta.left(5).remove(QLatin1Char(':')).toInt();
    s.WHoraNum = qint16(hhmm < 100 ? 600 : hhmm);
    s.WReloj[2] = QString::number(s.WReloj[2].toInt() + 1);
}

} // namespace zentavo
