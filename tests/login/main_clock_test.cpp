// The main window's running clock and caption.

#include "connection/main_clock.h"

#include <gtest/gtest.h>

using namespace zentavo;

// Each case sets WReloj one second before a minute rollover and checks the strings after one tick.
// Only 12:59:59 wraps back to 01. 23:59:59 carries on to 24:00:00, and in that case the short form
// is the whole long string rather than hh:mm.
TEST(RunningClock, OnlyTwelveOClockWraps) {
    struct Case {
        int hour, minute, second; // WReloj before the tick
        // The hour of the terminal's own time handed to the tick. WHora must end up with this
        // value, not the clock's hour.
        int terminalHour;
        QString horaServ; // after the tick
        QString horaCorta;
    } cases[] = {
        {9, 15, 30, 9, QStringLiteral("09:15:31 a.m."), QStringLiteral("09:15")},
        {10, 59, 59, 10, QStringLiteral("11:00:00 a.m."), QStringLiteral("11:00")},
        {11, 59, 59, 11, QStringLiteral("12:00:00 p.m."), QStringLiteral("12:00")},
        {12, 59, 59, 12, QStringLiteral("01:00:00 p.m."), QStringLiteral("13:00")},
        {13, 59, 59, 13, QStringLiteral("14:00:00 p.m."), QStringLiteral("14:00")},
        {23, 59, 59, 23, QStringLiteral("24:00:00 p.m."), QStringLiteral("24:00:00 p.m.")},
    };
    for (const Case& c : cases) {
        TerminalState state;
        // WReloj holds hour, minute, second and marker as strings. Every case starts with a.m.,
        // yet the expected markers differ, so the marker is not simply carried over.
        state.WReloj = {QString::number(c.hour), QString::number(c.minute), QString::number(c.second),
                        QStringLiteral("a.m.")};
        // The date is fixed and the time is on the hour, so only the hour can affect the checks.
        advanceRunningClock(state, QDateTime(QDate(2026, 3, 5), QTime(c.terminalHour, 0)));
        EXPECT_EQ(state.WHoraServ, c.horaServ) << c.hour << ":" << c.minute << ":" << c.second;
        EXPECT_EQ(state.WHoraCorta, c.horaCorta) << c.hour << ":" << c.minute << ":" << c.second;
        EXPECT_EQ(state.WHora, c.terminalHour);
    }
}

TEST(RunningClock, MarkerFollowsTheTerminalHourBelowNoon) {
    // After 12:59:59 the clock reads 01:00:00; the marker comes from the terminal's own hour.
    TerminalState state;
    state.WReloj = {QStringLiteral("12"), QStringLiteral("59"), QStringLiteral("59"), QStringLiteral("p.m.")};
    advanceRunningClock(state, QDateTime(QDate(2026, 3, 5), QTime(0, 59, 59)));
    EXPECT_EQ(state.WHoraServ, QStringLiteral("01:00:00 a.m."));
    // The shown marker is a.m. while the stored WReloj[3] stays p.m., so the two are kept apart.
    EXPECT_EQ(state.WReloj[3], QStringLiteral("p.m."));
}

TEST(MainCaption, StatusLineOfTheDesk) {
    TerminalState state;
    // In the caption the user code 00010101 appears as 00-01-01-01, split into groups of two
    // digits.
    state.WUsuario = QStringLiteral("00010101");
    state.WBaseDatos = QStringLiteral("RULET");
    state.WCaja = 1;
    state.WVersion = QStringLiteral("25.08.03");
    // With the padding the caption matches the one expected for the unpadded name in
    // ClockAndCaptionOnlyAfterLogin, so the surrounding spaces are dropped.
    state.WNombreVendedor = QStringLiteral(" AGENCIA LA FORTUNA  ");
    EXPECT_EQ(
        mainCaption(state, QDateTime(QDate(2026, 3, 5), QTime(15, 4, 9))),
        QStringLiteral(
            "  RULET     Versión = 25.08.03      Agencia = 00-01-01-01  AGENCIA LA FORTUNA   CAJA : 01  "
            "JUEVES, 05 DE MARZO DE 2026      03:04:09 p.m."));
}
