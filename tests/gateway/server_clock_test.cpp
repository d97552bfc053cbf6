/*
 * Tests setServerClock, which fills every clock and date field of a TerminalState from one server
 * date-time. The cases cover midnight, the noon boundary, the last minute of the day and the last
 * second before noon.
 */
#include "connection/server_clock.h"

#include <gtest/gtest.h>

using namespace zentavo;

TEST(ServerClock, FieldsFromThePingsDateTime) {
    struct Case {
        QTime time;
        const char* horaServ;
        const char* horaCorta;
        int horaNum;
        const char* marker;
    };
    // Each case gives the expected 12-hour text with its a.m./p.m. marker, the 24-hour short text
    // and the numeric hour. Hour 0 reads as 12 in the 12-hour form.
    const Case cases[] = {
        {QTime(0, 30, 0), "12:30:00 a.m.", "00:30", 600, "a.m."},
        {QTime(1, 0, 0), "01:00:00 a.m.", "01:00", 100, "a.m."},
        {QTime(12, 59, 0), "12:59:00 p.m.", "12:59", 1259, "p.m."},
        {QTime(13, 30, 0), "01:30:00 p.m.", "13:30", 1330, "p.m."},
        {QTime(23, 59, 0), "11:59:00 p.m.", "23:59", 2359, "p.m."},
        {QTime(0, 0, 0), "12:00:00 a.m.", "00:00", 600, "a.m."},
        {QTime(11, 59, 59), "11:59:59 a.m.", "11:59", 1159, "a.m."},
    };
    for (const Case& c : cases) {
        TerminalState s;
        setServerClock(s, QDateTime(QDate(2026, 3, 5), c.time));
        // The case's time is added to every failure message, so a failing case can be told apart.
        const std::string at = c.time.toString().toStdString();
        EXPECT_EQ(s.WHoraServ.toStdString(), c.horaServ) << at;
        EXPECT_EQ(s.WHoraCorta.toStdString(), c.horaCorta) << at;
        EXPECT_EQ(s.WHoraNum, c.horaNum) << at;
        EXPECT_EQ(s.WReloj[0].toInt(), c.time.hour()) << at;
        EXPECT_EQ(s.WReloj[1].toInt(), c.time.minute()) << at;
        EXPECT_EQ(s.WReloj[2].toInt(), c.time.second() + 1) << at; // the running clock moves on
        EXPECT_EQ(s.WReloj[3].toStdString(), c.marker) << at;
        EXPECT_EQ(s.WHora, c.time.hour()) << at;
        EXPECT_EQ(s.WSegundo, c.time.second()) << at;
    }
}

TEST(ServerClock, DateFields) {
    TerminalState s;
    setServerClock(s, QDateTime(QDate(2026, 3, 5), QTime(9, 7, 59)));
    EXPECT_EQ(s.WFechaServ, QStringLiteral("05/03/2026"));
    EXPECT_EQ(s.WFechaServAMD, QStringLiteral("20260305"));
    EXPECT_EQ(s.WFechaHoraServ, QDateTime(QDate(2026, 3, 5), QTime(9, 7, 59)));
    // Day, month, year and minute come out as plain numbers: 5, 3, 2026 and 7 for 2026-03-05
    // 09:07:59.
    EXPECT_EQ((std::array{s.WDia, s.WMes, s.WAnio, s.WMinuto}), (std::array{5, 3, 2026, 7}));
    EXPECT_EQ(s.WReloj[2], QStringLiteral("60")); // carried over by the main window's clock tick
}
