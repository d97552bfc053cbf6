#include "connection/server_clock.h"

namespace zentavo {

namespace {

QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// The date-time as the terminal's regional settings show it: day/month/year and a 12-hour
// clock with "a.m."/"p.m." ("05/03/2026 01:30:00 p.m."), the marker in characters 10-13 of
// the time.
QString regionalText(const QDateTime& t) {
    const int hour = t.time().hour();
    const int hour12 = hour % 12 == 0 ? 12 : hour % 12;
    return twoDigits(t.date().day()) + QLatin1Char('/') + twoDigits(t.date().month()) + QLatin1Char('/') +
           QString::number(t.date().year()) + QLatin1Char(' ') + twoDigits(hour12) + QLatin1Char(':') +
           twoDigits(t.time().minute()) + QLatin1Char(':') + twoDigits(t.time().second()) + QLatin1Char(' ') +
           (hour < 12 ? QStringLiteral("a.m.") : QStringLiteral("p.m."));
}

} // namespace

void setServerClock(TerminalState& s, const QDateTime& fecha) {
    s.WFechaHoraServ = fecha;
    s.WHora = fecha.time().hour();
    s.WMinuto = fecha.time().minute();
    s.WSegundo = fecha.time().second();
    s.WDia = fecha.date().day();
    s.WMes = fecha.date().month();
    s.WAnio = fecha.date().year();

    const QString text = regionalText(fecha);
    s.WHoraServ = text.mid(text.indexOf(QLatin1Char(' '))).left(20).trimmed();
    s.WFechaServ = twoDigits(s.WDia) + QLatin1Char('/') + twoDigits(s.WMes) + QLatin1Char('/') +
                   QString::number(s.WAnio);
    s.WFechaServAMD = s.WFechaServ.mid(6, 4) + s.WFechaServ.mid(3, 2) + s.WFechaServ.left(2);

    s.WReloj = {QString::number(s.WHora), QString::number(s.WMinuto), QString::number(s.WSegundo),
                s.WHoraServ.mid(9, 4)};
    s.WHoraCorta = twoDigits(s.WHora) + QLatin1Char(':') + twoDigits(s.WMinuto);
    const int hhmm = s.WHoraCorta.left(5).remove(QLatin1Char(':')).toInt();
    s.WHoraNum = qint16(hhmm < 100 ? 600 : hhmm);
    s.WReloj[2] = QString::number(s.WReloj[2].toInt() + 1);
}

} // namespace zentavo
