/*
 * Advances the terminal's copy of the server clock by one second per call and derives its display
 * strings, and builds the main window's caption. advanceRunningClock reads and rewrites the WReloj
 * text fields of the shared TerminalState, so each tick continues from whatever the previous tick
 * or a ping left there.
 */
#include "connection/main_clock.h"

namespace zentavo {

namespace {

// Casts what Val reads to int, so any fractional part of a clock field is dropped.
int whole(const QString& text) {
    return static_cast<int>(Val(text));
}

QString twoDigits(int value, const Regional& regional) {
    return Format(value, QStringLiteral("00"), regional);
}

// Format(WHoraServ, "SHORT TIME"): the clock's time in 24-hour HH:MM. The clock keeps the
// server's 24-hour hour with the marker ("14:00:00 p.m."), and the marker only counts for an
// hour below 13 ("01:00:00 p.m." is 13:00). Past 23 it is no time of day; the text stays.
QString shortTime(int hour, int minute, const QString& marker, const QString& horaServ,
                  const Regional& regional) {
    if (hour > 23) return horaServ;
    int hour24 = hour;
    if (marker == regional.pmMarker && hour < 12) hour24 += 12;
    // An a.m. hour of 12 becomes 00, e.g. 12:30 a.m. shows as "00:30"; a p.m. hour of 14 is left
    // as 14.
    if (marker == regional.amMarker && hour == 12) hour24 = 0;
    return twoDigits(hour24, regional) + QStringLiteral(":") + twoDigits(minute, regional);
}

} // namespace

void advanceRunningClock(TerminalState& state, const QDateTime& terminalNow, const Regional& regional) {
    state.WHora = terminalNow.time().hour();
    // The marker starts from the terminal's own hour, not the server clock's; it is replaced below
    // only when the advanced server hour is 12 or more.
    QString marker = state.WHora > 11 ? regional.pmMarker : regional.amMarker;

    int hour = whole(state.WReloj[0]);
    int minute = whole(state.WReloj[1]);
    // Carry: second 60 becomes 0 and bumps the minute; a minute past 59 resets minute and second
    // and bumps the hour.
    int second = whole(state.WReloj[2]) + 1;
    if (second > 59) {
        second = 0;
        ++minute;
    }
    if (minute > 59) {
        // Only 12 wraps: 12:59:59 gives hour 0, then the increment makes it 1; 23:59:59 gives 24,
        // which shortTime leaves as the full WHoraServ text.
        if (hour == 12) hour = 0;
        minute = 0;
        second = 0;
        ++hour;
    }
    // WReloj[3] is only ever set to the p.m. marker here; below 12 it keeps what it held.
    if (hour > 11) {
        marker = regional.pmMarker;
        state.WReloj[3] = regional.pmMarker;
    }
    // Stored unpadded, e.g. "7"; the two-digit padding exists only in the display strings.
    state.WReloj[0] = QString::number(hour);
    state.WReloj[1] = QString::number(minute);
    state.WReloj[2] = QString::number(second);

    // E.g. hour 9, minute 5, second 0 gives "09:05:00 " followed by the marker.
    state.WHoraServ = twoDigits(hour, regional) + QStringLiteral(":") + twoDigits(minute, regional) +
                      QStringLiteral(":") + twoDigits(second, regional) + QStringLiteral(" ") + marker;
    state.WHoraCorta = shortTime(hour, minute, marker, state.WHoraServ, regional);
}

QString mainCaption(const TerminalState& state, const QDateTime& terminalNow, const Regional& regional) {
    // Date and time in the caption come from the terminal's clock, not from the server clock kept
    // in WReloj.
    return QStringLiteral("  ") + state.WBaseDatos + QStringLiteral("     Versión = ") + state.WVersion +
           QStringLiteral("      Agencia = ") +
           Format(state.WUsuario, QStringLiteral("00-00-00-00"), regional) + QStringLiteral("  ") +
           Trim(state.WNombreVendedor) + QStringLiteral("   CAJA : ") +
           Format(state.WCaja, QStringLiteral("00"), regional) + QStringLiteral("  ") +
           Format(terminalNow.date(), QStringLiteral("long date"), regional).toUpper() +
           QStringLiteral("      ") + Format(terminalNow, QStringLiteral("long time"), regional);
}

} // namespace zentavo
