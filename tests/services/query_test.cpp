/*
 * Tests the ticket-query rules. listDay turns a day's TicketRead rows into one line per ticket and
 * counts and sums the tickets by status. showPlays formats the plays of one ticket with their
 * totals, and IMPRIME_LINEA centres a text on 38 columns after a margin. ticketReport builds the
 * printed day report from a Day and ReportFacts, and reportChannel chooses between the printer and
 * a port.
 */
#include "services/ticket_query.h"
#include "services_fixture.h"

#include <gtest/gtest.h>

using namespace zentavo;
using namespace zentavo::query;

namespace {

const Regional& regional() {
    return Regional::defaults();
}

// Ticket 12 comes in two rows; the server's order is not the ticket order.
std::vector<TicketRead> dayRows() {
    // Fields: ticket, time, status, amount played, prize. Status 0 shows NORMAL, 1 ANULADO and 2
    // NO PAGADO.
    return {{12, QStringLiteral("0905"), 0, 1500, 0},
            {12, QStringLiteral("0905"), 0, 1500, 0},
            {15, QStringLiteral("1010"), 1, 200, 0},
            {14, QStringLiteral("0930"), 2, 300, 4500}};
}

TEST(QueryRules, EachTicketListedAndCountedOnce) {
    const Day day = listDay(dayRows(), regional());
    ASSERT_EQ(day.tickets.size(), 3u);
    // Ticket 12's repeated row is merged, and the tickets keep the server's order. The amount is
    // repeated as seven zero-padded integer digits with two decimals.
    EXPECT_EQ(day.tickets[0], (QStringList{"12", "09:05", "NORMAL", "1.500", "", "0001500,00"}));
    EXPECT_EQ(day.tickets[1], (QStringList{"15", "10:10", "ANULADO", "200", "", "0000200,00"}));
    EXPECT_EQ(day.tickets[2], (QStringList{"14", "09:30", "NO PAGADO", "300", "4.500", "0000300,00"}));
    // Three tickets were played, two are in play (statuses 0 and 2) and one is cancelled.
    EXPECT_EQ(day.counts, (std::array<int, 4>{0, 3, 2, 1}));
    // 2000 = 1500 + 200 + 300 for all tickets, 1800 = 1500 + 300 in play, and 200 cancelled.
    EXPECT_EQ(day.amounts, (std::array<double, 4>{0, 2000, 1800, 200}));
    EXPECT_EQ(ticketOfRow(day.tickets[2]), 14);
    // The ticket number is zero-padded to six digits for the field.
    EXPECT_EQ(ticketField(14, regional()), QStringLiteral("000014"));
}

TEST(QueryRules, PlaysOfTheTicketPicked) {
    EXPECT_EQ(playsStatement(QStringLiteral("20260305"), QStringLiteral("00010101"), 14),
              QStringLiteral("SELECT CODIGO_LOTERIA,numero, SIGNO, GRUPOANIMAL,"
                             " dbo.NewNumAnimal(GRUPOANIMAL, NUMERO)NUM, "
                             " dbo.NewNumAnimal(GRUPOANIMAL, SIGNO)NUM2, "
                             "   MONTO_JUGADO,MONTO_PREMIO,GRUPOLOT FROM JUGADAS "
                             " WHERE FECHA_JUGADA = '20260305' AND   CODIGO_USUARIO  = '00010101'"
                             " AND   NUMERO_TICKET  = 14  order by secuencia_jugada"));
    const Catalog catalog = servicestest::servicesCatalog();
    const Plays plays = showPlays({{QStringLiteral("LA09"), QStringLiteral("05"), 1, 5, 1000, 30000},
                                   {QStringLiteral("LA09"), QStringLiteral("06"), 1, 6, 500, 0},
                                   {QStringLiteral("SG15"), QStringLiteral("3"), 5, 3, 250, 0}},
                                  catalog, regional());
    ASSERT_EQ(plays.grid.size(), 3u);
    // Amounts are shown without decimals here.
    EXPECT_EQ(plays.grid[0], (QStringList{"LOTTO ACTIVO 9AM", "05", "ANIMAL 5", "1.000", "30.000"}));
    // The lottery description is blank when it repeats the row above.
    EXPECT_EQ(plays.grid[1], (QStringList{"", "06", "ANIMAL 6", "500", "0"}));
    // A group-5 play gets no animal name in this grid.
    EXPECT_EQ(plays.grid[2], (QStringList{"SIGNOS ZODIACALES 3PM", "3", "", "250", "0"}));
    // Played total 1000 + 500 + 250 = 1.750; the prize total is the single prize of 30.000.
    EXPECT_EQ(plays.Text3, QStringLiteral("1.750"));
    EXPECT_EQ(plays.Text4, QStringLiteral("30.000"));
}

TEST(QueryRules, LinesAreCentredOn38ColumnsAfterTheMargin) {
    struct Case {
        QString text;
        int margin;
        ReportLine line;
    };
    // (38 - 27) / 2 rounds down to 5, and a margin of 3 moves that to 8. "  $A$  " loses its outer
    // blanks and each $ becomes a space, giving " A ", which is 3 wide and sits at 17. A text
    // wider than 38 still gets column 1.
    const std::vector<Case> cases = {
        {"Reporte de Tickets Emitidos", 0, {"Reporte de Tickets Emitidos", 5}},
        {"Reporte de Tickets Emitidos", 3, {"Reporte de Tickets Emitidos", 8}},
        {"  $A$  ", 0, {" A ", 17}},
        {QString(45, 'x'), 2, {QString(45, 'x'), 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IMPRIME_LINEA(c.text, c.margin), c.line) << c.text.toStdString();
}

TEST(QueryRules, PrintedReportWhole) {
    const Day day = listDay(dayRows(), regional());
    // The print time 14:07:09 comes out in 12-hour form as "02:07:09 p.m.", and desk 1 prints as
    // "01".
    const ReportFacts facts{QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9)), 1, QStringLiteral("05/03/2026"),
                            0};
    // Unlike day.tickets, the printed lines are sorted by ticket number (12, 14, 15). The status
    // prints as NOPAGADO with no space, and counts are padded to four digits.
    const QStringList expected = {
        "      05/03/2026 02:07:09 p.m.",
        "         CENTRO DE APUESTAS",
        "                  ",
        "             CAJA =  01",
        "-----------------------------------",
        "    Reporte de Tickets Emitidos",
        "          DEL: 05/03/2026",
        "-----------------------------------",
        " TICKET  HORA     STATUS     JUGADA",
        "-----------------------------------",
        "  12  09:05     NORMAL   1.500,00",
        "  14  09:30   NOPAGADO     300,00",
        "  15  10:10    ANULADO     200,00",
        "-----------------------------------",
        " Tickets Jugados  = 0003      2.000",
        " Tickets en Juego = 0002      1.800",
        " Tickets Anulados = 0001        200",
        "-----------------------------------",
        "",
        "",
    };
    EXPECT_EQ(fileLines(ticketReport(day, facts, regional()), 2), expected);
}

} // namespace

namespace {

TEST(QueryRules, ReportChannels) {
    const std::vector<ReportLine> report = {{"A", 19}};
    // "WINDOW" selects the printer.
    const ReportChannel printer = reportChannel(QStringLiteral("WINDOW"), report, 1);
    EXPECT_TRUE(printer.printer);
    // Any other target, such as "LPT1:", is written as text: a leading control byte, then each
    // line ended by CR LF, then one blank line.
    const ReportChannel port = reportChannel(QStringLiteral("LPT1:"), report, 1);
    EXPECT_FALSE(port.printer);
    EXPECT_EQ(port.target, QStringLiteral("LPT1:"));
    EXPECT_EQ(port.content, QString::fromLatin1("\x0f\r\n                  A\r\n\r\n"));
}

} // namespace
