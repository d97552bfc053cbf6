/*
 * Checks the cancellation rules on their own, with no window or server involved. It covers the
 * ticket field check and the order in which evaluate tests the read rows against the day, the
 * status, the lottery closing and the minutes allowed. It also checks the exact statement texts
 * sent to the server and how a list of plays becomes header fields and grid rows. Every input is
 * built by hand and compared with literal strings, so any change in wording, spacing or number
 * format shows up here.
 */
#include "services/ticket_cancellation.h"
#include "services_fixture.h"

#include <gtest/gtest.h>

using namespace zentavo;
using namespace zentavo::cancellation;

namespace {

// Day in yyyyMMdd form, used both as today and as the default sale date, so rows built with the
// default count as sold today.
const QString kToday = QStringLiteral("20260305");

// Builds one looked-up row sold at 10:00. In the cases below, status 1 means already cancelled and
// cierre 1 means a closed lottery, so the zero defaults mean neither.
LotteryRead lottery(int cierre = 0, int status = 0, const QString& fecha = kToday) {
    return {.FECHA_JUGADA = fecha,
            .STATUS_TICKET = status,
            .HORA_JUGADA = QStringLiteral("1000"),
            .CIERRE = cierre};
}

TEST(CancellationRules, FieldCheck) {
    // A blank field and a field holding a non-digit get different messages. The third check and
    // ticketNumber show that spaces around the number are trimmed before it is read.
    EXPECT_EQ(checkTicketField(QStringLiteral("  ")), QStringLiteral("INDIQUE NUMERO DE TICKET"));
    EXPECT_EQ(checkTicketField(QStringLiteral("12-")), QStringLiteral("NUMERO DE TICKET ERRADO"));
    EXPECT_EQ(checkTicketField(QStringLiteral(" 12 ")), std::nullopt);
    EXPECT_EQ(ticketNumber(QStringLiteral(" 12 ")), 12);
}

TEST(CancellationRules, ChecksInTheirOrder) {
    struct Case {
        const char* name;
        std::vector<LotteryRead> rows;
        int activation; // HHMM of the activation
        Verdict verdict;
        QString message;
    };
    // The cases also show precedence. An empty read is NotFound before anything else. A cancelled
    // status wins even at 12:00, long past the limit, so the status is checked before the time.
    const std::vector<Case> cases = {
        {"no row", {}, 1000, Verdict::NotFound, "ERROR : TICKET NO EXISTE... "},
        {"9 minutes", {lottery(), lottery()}, 1009, Verdict::List, ""},
        {"10 minutes",
         {lottery()},
         1010,
         Verdict::TimeOver,
         "ERROR : EL TICKET NO SE PUEDE ANULAR ... VENCIO EL TIEMPO DE ANULACION"},
        {"another day",
         {lottery(0, 0, "20260304")},
         1001,
         Verdict::NotToday,
         "ERROR : EL TICKET NO SE PUEDE ANULAR ... NO ES DE HOY"},
        {"cancelled, checked before the time",
         {lottery(0, 1)},
         1200,
         Verdict::AlreadyCancelled,
         "ATENCION : EL TICKET YA ESTA ANULADO"},
        {"one closed lottery among open ones",
         {lottery(), lottery(1), lottery()},
         1001,
         Verdict::LotteryClosed,
         "...TICKET NO ANULABLE....LOTERIAS CERRADAS ROLO,E,VIVO"},
    };
    for (const Case& c : cases) {
        // The HHMM activation is split into hours and minutes, so 1009 gives minuteOfDay(10, 9).
        // The last argument is the limit in minutes. A List verdict carries no message, so an
        // absent one is compared as an empty string.
        const Check check = evaluate(c.rows, kToday, minuteOfDay(c.activation / 100, c.activation % 100), 10);
        EXPECT_EQ(check.verdict, c.verdict) << c.name;
        EXPECT_EQ(check.message ? check.message->text : QString(), c.message) << c.name;
    }
}

// The expected texts keep every doubled space. The user code goes in quoted and the ticket number
// unquoted.
TEST(CancellationRules, StatementsAsTheServerReceivesThem) {
    EXPECT_EQ(lookupStatement(kToday, QStringLiteral("00010101"), 77),
              QStringLiteral("SELECT DISTINCT  Numero_ticket, codigo_loteria, fecha_jugada, "
                             " hora_jugada, status_ticket, codigo_USUARIO,dbo.CIERRE(codigo_loteria) CIERRE"
                             "  from jugadas  WHERE FECHA_JUGADA = '20260305'"
                             "  AND CODIGO_USUARIO =  '00010101' AND   Numero_Ticket = 77"));
    EXPECT_EQ(listingStatement(QStringLiteral("00010101"), 77),
              QStringLiteral("SELECT CODIGO_LOTERIA, NUMERO, MONTO_JUGADO,GRUPOANIMAL,"
                             "  fecha_jugada, hora_jugada,dbo.NewNumAnimal(GRUPOANIMAL, NUMERO)NUM"
                             "   FROM JUGADAS  where CODIGO_USUARIO =  '00010101' AND   Numero_Ticket = 77"
                             "  order by GRUPO_LOTERIA, CODIGO_LOTERIA"));
    EXPECT_EQ(cancelledStatusLine(77), QStringLiteral("  Ticket 77  Anulado"));
}

// LA09 and "LA09 " differ only by a trailing space yet form one run. The name therefore shows on
// the first row of the run and is blank on the next.
TEST(CancellationRules, ListingNamesEachLotteryOnceAtTheStartOfItsRun) {
    const Catalog catalog = servicestest::servicesCatalog();
    const auto play = [](const QString& code, int num, double monto) {
        return PlayRead{kToday, QStringLiteral("0905"), code, 1, num, monto};
    };
    const Listing listing =
        list({play(QStringLiteral("LA09"), 5, 100), play(QStringLiteral("LA09 "), 6, 50.5),
              play(QStringLiteral("LA10"), 37, 1000)},
             catalog, Regional::defaults());
    // The yyyyMMdd date and HHMM time are reshaped to dd/MM/yyyy and HH:mm. Text4 is 100 + 50.5 +
    // 1000 = 1150.5, written with the default regional separators.
    EXPECT_EQ(listing.Text2, QStringLiteral("05/03/2026"));
    EXPECT_EQ(listing.Text3, QStringLiteral("09:05"));
    EXPECT_EQ(listing.Text4, QStringLiteral("1.150,50"));
    ASSERT_EQ(listing.grid.size(), 3u);
    // Numbers are shown through the catalog's names, so 5 and 6 appear as ANIMAL 5 and ANIMAL 6
    // while 37 appears as DELFIN. The third column stays empty in every row.
    EXPECT_EQ(listing.grid[0], (QStringList{"LOTTO ACTIVO 9AM", "ANIMAL 5", "", "100,00"}));
    EXPECT_EQ(listing.grid[1], (QStringList{"", "ANIMAL 6", "", "50,50"}));
    EXPECT_EQ(listing.grid[2], (QStringList{"LOTTO ACTIVO 10AM", "DELFIN", "", "1.000,00"}));
}

} // namespace
