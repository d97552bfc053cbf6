/*
 * Tests the payment rules. These cover the ticket and serial field checks, the user code of
 * another desk, the SQL text and call parameters, and evaluate(). evaluate() turns a ticket's
 * PlayRead rows into a Lookup, using the typed serial, today's date, the days a ticket stays
 * valid, the catalog and the regional format. A Lookup holds a verdict, an optional message with
 * its icon, the screen texts and a grid of prized plays only. ChecksRefuseInTheirOrder fixes which
 * refusal wins when several apply.
 */
#include "services/service_common.h"
#include "services/ticket_payment.h"
#include "services_fixture.h"

#include <gtest/gtest.h>

using namespace zentavo;
using namespace zentavo::payment;

namespace {

struct PaymentRules : ::testing::Test {
    Catalog catalog = servicestest::servicesCatalog();

    // A ticket of 01/03/2026 at 09:30, serial 4321.
    static PlayRead play(const QString& code, const QString& numero, double monto, double premio,
                         int status = 0, const QString& paid = {}) {
        return {.FECHA_JUGADA = QStringLiteral("20260301"),
                .numero_serial = 4321,
                .HORA_JUGADA = QStringLiteral("0930"),
                .MONTO_PREMIO = premio,
                .CODIGO_LOTERIA = code,
                .numero = numero,
                .grupoanimal = 1,
                .num = numero.toInt(),
                .signo = {},
                .NUM2 = 0,
                .MONTO_jugado = monto,
                .SECUENCIA_JUGADA = QStringLiteral("1"),
                .FECHA_HORA_PAGO = paid,
                .STATUS_TICKET = status};
    }

    // Defaults give a ticket one day old with three days of validity and the matching serial, so
    // nothing refuses it unless a test changes the arguments.
    Lookup check(const std::vector<PlayRead>& plays, const QString& today = QStringLiteral("02/03/2026"),
                 qint16 days = 3, const QString& serial = QStringLiteral("4321")) {
        return evaluate(plays, {serial, today, days, catalog, Regional::defaults()});
    }
};

TEST_F(PaymentRules, FieldChecksAndTheTicketOfAConfirmedSerial) {
    EXPECT_EQ(checkTicketField(QString()), QStringLiteral("INDIQUE NUMERO DE TICKET"));
    EXPECT_EQ(checkTicketField(QStringLiteral("12a")), QStringLiteral("NUMERO DE TICKET NO ES VALIDO"));
    // Eleven digits are refused as well as letters.
    EXPECT_EQ(checkTicketField(QStringLiteral("99999999999")),
              QStringLiteral("NUMERO DE TICKET NO ES VALIDO"));
    EXPECT_EQ(checkTicketField(QStringLiteral("125")), std::nullopt);
    EXPECT_EQ(checkSerialField(QString()), QStringLiteral("INDIQUE NUMERO DE SERIAL"));
    EXPECT_EQ(checkSerialField(QStringLiteral("x")), QStringLiteral("NUMERO DE SERIAL NO ES VALIDO"));

    // Unlike the duplication ticketNumber, a blank field gives 0, not nullopt. Text after a comma
    // is dropped, so "125,7" gives 125.
    EXPECT_EQ(ticketNumber(QStringLiteral("   ")), 0);
    EXPECT_EQ(ticketNumber(QStringLiteral(" 125 ")), 125);
    EXPECT_EQ(ticketNumber(QStringLiteral("125,7")), 125); // the integer part
    EXPECT_EQ(ticketNumber(QStringLiteral("abc")), std::nullopt);
}

TEST_F(PaymentRules, DeskUserCodeTakesTheTypedDeskOfTheSameAgency) {
    const QString user = QStringLiteral("00010101");
    EXPECT_EQ(deskUserCode(user, QStringLiteral("01")), user);
    // The agency part of the user code is kept and the typed desk is padded to two digits: "7"
    // becomes "00010107".
    EXPECT_EQ(deskUserCode(user, QStringLiteral("7")), QStringLiteral("00010107"));
    // Empty, three digits, a minus sign, a quote and a letter are all refused.
    for (const char* refused : {"", "100", "-1", "1'", "a"})
        EXPECT_EQ(deskUserCode(user, QString::fromLatin1(refused)), std::nullopt) << refused;
}

TEST_F(PaymentRules, StatementAndCallsAsTheServerReceivesThem) {
    EXPECT_EQ(lookupStatement(QStringLiteral("00010107"), 125),
              QStringLiteral(" SELECT FECHA_JUGADA, HORA_JUGADA,NUMERO_TICKET,CODIGO_LOTERIA, "
                             "        NUMERO, SIGNO, MONTO_JUGADO, MONTO_PREMIO,  FECHA_HORA_PAGO       "
                             "      ,SECUENCIA_JUGADA, STATUS_TICKET, GRUPOANIMAL,"
                             "      NUMERO_SERIAL, rif_cliente ,dbo.NewNumAnimal(GRUPOANIMAL, NUMERO)NUM"
                             "      ,dbo.NewNumAnimal(GRUPOANIMAL, signo)NUM2"
                             " FROM JUGADAS   "
                             " WHERE CODIGO_USUARIO  = '00010107'"
                             " AND   NUMERO_TICKET  = 125"));
    // Five parameters: user code, ticket, date, sequence, and the paying desk.
    const auto pay =
        payParams(QStringLiteral("00010107"), 125, QStringLiteral("20260301"), 1, QStringLiteral("07"));
    ASSERT_EQ(pay.size(), 5u);
    // The sequence 1 goes out padded to "01".
    EXPECT_EQ(pay[3].textValue(), QStringLiteral("01"));
    EXPECT_EQ(pay[4].textValue(), QStringLiteral("07"));
    // Blanks around the user code and the date are trimmed before they are passed.
    const auto unprized = unprizedParams(QStringLiteral(" 00010101 "), 125, QStringLiteral("20260301 "));
    EXPECT_EQ(unprized[0].textValue(), QStringLiteral("00010101"));
    EXPECT_EQ(unprized[2].textValue(), QStringLiteral("20260301"));
    EXPECT_EQ(paidStatusLine(125), QStringLiteral("  Ticket  125  Pagado"));
    EXPECT_EQ(unprizedRefusal(0), std::nullopt);
    // Any count other than zero gives this refusal, with a carriage return between its two lines.
    EXPECT_EQ(unprizedRefusal(1)->text,
              QStringLiteral("ATENCION : TICKET NO PUEDE SER PAGADO POR EL SISTEMA\r"
                             " -TIENE LOTERIAS SIN PREMIAR----------------"));
}

TEST_F(PaymentRules, OnlyPrizedPlaysAreListedAndPaid) {
    // The second play has no prize, so it stays out of the grid and out of the totals.
    std::vector<PlayRead> plays = {play(QStringLiteral("LA09"), QStringLiteral("05"), 100, 3000),
                                   play(QStringLiteral("LA10"), QStringLiteral("07"), 200, 0),
                                   play(QStringLiteral("SG15"), QStringLiteral("3"), 50, 1250.5)};
    // Group 5 turns the third play into a two-number play with sign "0 " and second number 37.
    plays[2].grupoanimal = 5;
    plays[2].num = 3;
    plays[2].signo = QStringLiteral("0 ");
    plays[2].NUM2 = 37;
    const Lookup lookup = check(plays);
    // CheckUnprized with no message means the ticket passed every check and goes on to the
    // unprized-lottery call.
    EXPECT_EQ(lookup.verdict, Verdict::CheckUnprized);
    EXPECT_FALSE(lookup.message);
    EXPECT_EQ(lookup.ticketDate, QStringLiteral("20260301"));
    EXPECT_EQ(lookup.Text2, QStringLiteral("01/03/2026"));
    // "0930" is shown without its leading zero as "9:30".
    EXPECT_EQ(lookup.Text3, QStringLiteral("9:30"));
    // The prize total is 3000 + 1250.5 = 4.250,50, with a dot for thousands and a comma for
    // decimals.
    EXPECT_EQ(lookup.Text4, QStringLiteral("4.250,50"));
    EXPECT_EQ(lookup.Text9, QStringLiteral("0,00"));
    EXPECT_EQ(lookup.Text10, QStringLiteral("4.250,50"));
    ASSERT_EQ(lookup.grid.size(), 2u);
    EXPECT_EQ(lookup.grid[0], (QStringList{"LOTTO ACTIVO 9AM", "05", "ANIMAL 5", "100,00", "3.000,00", "1"}));
    EXPECT_EQ(lookup.grid[1],
              (QStringList{"SIGNOS ZODIACALES 3PM", "3-0 ", "SIGNO 3-SIGNO CERO", "50,00", "1.250,50", "1"}));
}

TEST_F(PaymentRules, ChecksRefuseInTheirOrder) {
    const QString stamp1 = QStringLiteral("02/03/2026 10:00:00"),
                  stamp2 = QStringLiteral("02/03/2026 10:05:00");
    const PlayRead prized = play(QStringLiteral("LA09"), QStringLiteral("05"), 100, 3000);
    // Takes the play by value, so the shared prized row is not changed.
    const auto with = [](PlayRead p, int status, const QString& paid = {}) {
        p.STATUS_TICKET = status;
        p.FECHA_HORA_PAGO = paid;
        return p;
    };
    PlayRead unprized = prized;
    unprized.MONTO_PREMIO = 0;
    struct Case {
        const char* name;
        std::vector<PlayRead> plays;
        QString today;
        QString serial;
        Verdict verdict;
        QString message;
        MessageIcon icon;
    };
    const QString day1 = QStringLiteral("02/03/2026");
    // Cases are listed in check order. A missing row comes first, then a serial mismatch, then
    // cancellation (status 1), which wins even over a ticket with no prizes. No prizes comes next,
    // then expiry: with three days of validity, 04/03 passes and 05/03 is refused for a ticket of
    // 01/03. Expiry wins over a paid status, and status 2, like the default 0, passes.
    const std::vector<Case> cases = {
        {"no row", {}, day1, "4321", Verdict::NotFound, "ERROR: TICKET NO EXISTE ", MessageIcon::Critical},
        {"other serial",
         {prized},
         day1,
         "4322",
         Verdict::SerialMismatch,
         "ERROR: SERIAL NO CORRESPONDE CON EL NUMERO DEL TICKET ",
         MessageIcon::Critical},
        {"cancelled with prizes",
         {with(prized, 1)},
         day1,
         "4321",
         Verdict::Cancelled,
         "ATENCION : EL TICKET ESTA ANULADO",
         MessageIcon::Warning},
        {"cancelled without prizes",
         {with(unprized, 1)},
         day1,
         "4321",
         Verdict::Cancelled,
         "ATENCION : EL TICKET ESTA ANULADO",
         MessageIcon::Warning},
        {"no prize",
         {unprized},
         day1,
         "4321",
         Verdict::NoPrizes,
         "ATENCION : EL TICKET NO TIENE JUGADAS PREMIADAS",
         MessageIcon::Question},
        {"3 days old", {prized}, "04/03/2026", "4321", Verdict::CheckUnprized, "", MessageIcon::None},
        {"4 days old",
         {prized},
         "05/03/2026",
         "4321",
         Verdict::Expired,
         "ATENCION : EL TICKET ESTA VENCIDO",
         MessageIcon::Critical},
        {"expired and paid",
         {with(prized, 3, stamp1)},
         "05/03/2026",
         "4321",
         Verdict::Expired,
         "ATENCION : EL TICKET ESTA VENCIDO",
         MessageIcon::Critical},
        {"paid: the last stamp",
         {with(prized, 3, stamp1), with(unprized, 3), with(prized, 3, stamp2), with(prized, 3)},
         day1,
         "4321",
         Verdict::AlreadyPaid,
         "ATENCION : EL TICKET FUE PAGADO EL = " + stamp2,
         MessageIcon::Warning},
        {"not paid yet", {with(prized, 2)}, day1, "4321", Verdict::CheckUnprized, "", MessageIcon::None},
    };
    for (const Case& c : cases) {
        const Lookup lookup = check(c.plays, c.today, 3, c.serial);
        EXPECT_EQ(lookup.verdict, c.verdict) << c.name;
        // A missing message compares as empty text with no icon.
        EXPECT_EQ(lookup.message ? lookup.message->text : QString(), c.message) << c.name;
        EXPECT_EQ(lookup.message ? lookup.message->icon : MessageIcon::None, c.icon) << c.name;
    }
}

} // namespace
