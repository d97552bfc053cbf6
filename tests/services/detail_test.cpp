/*
 * Tests the rules behind the ticket detail view, with no window involved. It covers how sign codes
 * map to indexes, the fields built from a read ticket, the stamp title chosen by status, and the
 * call parameters and fixed-width fields taken from the selection and user code. The catalog comes
 * from the shared services fixture, so the lottery and number names in the expectations depend on
 * it.
 */
#include "services/ticket_detail.h"
#include "services_fixture.h"

#include <gtest/gtest.h>

using namespace zentavo;
using namespace zentavo::detail;

namespace {

// Builds one play of number 5 in group 1, sold at 14:05. Tests override group, number and sign
// where they need to.
PlayRead play(const QString& code, int status, double monto = 100, double premio = 0) {
    return {.CODIGO_LOTERIA = code,
            .grupoanimal = 1,
            .numero = QStringLiteral("05"),
            .num = 5,
            .signo = QString(),
            .MONTO_jugado = monto,
            .MONTO_PREMIO = premio,
            .STATUS_TICKET = status,
            .HORA_JUGADA = QStringLiteral("1405")};
}

TEST(DetailRules, SignIndexes) {
    // A two-character sign code maps to an index: "0 " gives 37, "00" gives 38, and a plain number
    // gives itself.
    EXPECT_EQ(signIndex(QStringLiteral("0 ")), 37);
    EXPECT_EQ(signIndex(QStringLiteral("00")), 38);
    EXPECT_EQ(signIndex(QStringLiteral("12")), 12);
}

TEST(DetailRules, RunsGroupFiveNamesTotalsAndOperatorLine) {
    const Catalog catalog = servicestest::servicesCatalog();
    TicketRead ticket{.WRows = 3,
                      .FHP = {},
                      .hS = QStringLiteral(" 10:01 "),
                      .USUARIO = QStringLiteral("ana "),
                      .maquina = QStringLiteral(" PC1"),
                      .plays = {}};
    ticket.plays = {play(QStringLiteral("LA09"), 2, 100, 3000), play(QStringLiteral("LA09"), 2, 50),
                    play(QStringLiteral("SG15"), 2, 20), play(QStringLiteral("SG15"), 2, 20)};
    ticket.plays[2].grupoanimal = ticket.plays[3].grupoanimal = 5;
    ticket.plays[2].numero = QStringLiteral("3");
    ticket.plays[2].num = 3;
    ticket.plays[2].signo = QStringLiteral("0 ");
    ticket.plays[3].signo = QStringLiteral("00");
    const Shown shown = show(ticket, catalog, Regional::defaults());
    // HHMM 1405 shows as 14:05, and status 2 as NO PAGADO.
    EXPECT_EQ(shown.Text1_2, QStringLiteral("14:05"));
    EXPECT_EQ(shown.Text1_5, QStringLiteral("NO PAGADO"));
    // Bets sum over every play, 100 + 50 + 20 + 20 = 190; the only prize is 3000.
    EXPECT_EQ(shown.Text1_3, QStringLiteral("190,00"));
    EXPECT_EQ(shown.Text1_4, QStringLiteral("3.000,00"));
    // Hour, user and machine are trimmed and joined with three spaces each.
    EXPECT_EQ(shown.Label2_10, QStringLiteral("10:01   ana   PC1"));
    // With FHP empty, both the stamp and its title stay empty even for status 2, which does get a
    // title once a stamp is present.
    EXPECT_EQ(shown.Label2_8, QString());
    EXPECT_EQ(shown.Label2_9, QString());
    ASSERT_EQ(shown.grid.size(), 4u);
    EXPECT_EQ(shown.grid[0], (QStringList{"LOTTO ACTIVO 9AM", "05", "ANIMAL 5", "100,00", "3.000,00", ""}));
    EXPECT_EQ(shown.grid[1][0], QString());
    // Group 5 plays show the number and sign joined by a dash, keeping the sign's space. Their
    // name joins the number's name with the sign's name.
    EXPECT_EQ(shown.grid[2],
              (QStringList{"SIGNOS ZODIACALES 3PM", "3-0 ", "SIGNO 3-SIGNO CERO", "20,00", "0,00", ""}));
    EXPECT_EQ(shown.grid[3][2], QStringLiteral("SIGNO 5-SIGNO DOBLE CERO"));
}

TEST(DetailRules, StampTitles) {
    const Catalog catalog = servicestest::servicesCatalog();
    struct Case {
        int status;
        QString title;
    };
    // Statuses 2 and 3 share the payment title, 1 gets the cancellation title and 0 a warning. In
    // every case the stamp is shown as given.
    for (const Case& c : {Case{3, "Fecha y Hora de pago"}, Case{1, "Fecha/Hora Anulación"},
                          Case{0, "----ATENCION-----"}, Case{2, "Fecha y Hora de pago"}}) {
        TicketRead ticket{.WRows = 1,
                          .FHP = QStringLiteral("05/03/2026 10:00"),
                          .hS = {},
                          .USUARIO = {},
                          .maquina = {},
                          .plays = {play(QStringLiteral("LA09"), c.status)}};
        const Shown shown = show(ticket, catalog, Regional::defaults());
        EXPECT_EQ(shown.Label2_8, QStringLiteral("05/03/2026 10:00")) << c.status;
        EXPECT_EQ(shown.Label2_9, c.title) << c.status;
    }
}

TEST(DetailRules, CallParametersAndFixedFields) {
    const auto params = detailParams({.fecha = QStringLiteral("20260305"), .ticket = 88, .caja = 2},
                                     QStringLiteral("00010101"));
    ASSERT_EQ(params.size(), 4u);
    EXPECT_EQ(params[0].textValue(), QStringLiteral("20260305"));
    // The desk becomes two digits, 2 giving 02. The user code splits into its first six characters
    // as the agency and its last two as the desk, and the ticket is padded to eight digits.
    EXPECT_EQ(params[2].textValue(), QStringLiteral("02"));
    EXPECT_EQ(params[3].intValue(), 88);
    EXPECT_EQ(agencyField(QStringLiteral("00010103")), QStringLiteral("000101"));
    EXPECT_EQ(deskField(QStringLiteral("00010103")), QStringLiteral("03"));
    EXPECT_EQ(ticketField(88, Regional::defaults()), QStringLiteral("00000088"));
}

} // namespace
