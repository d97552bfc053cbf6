// The submission from the print key to the printed ticket, against the embedded central
// server: closed draws, the three answers, the printed file, the print failure.

#include "sale_fixture.h"

#include "printing/print_channel.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace zentavo;
using namespace zentavo::testing;

namespace {

// Draws of the demo catalog: at the server's 10:00 the 10 a.m. draws are closed.
constexpr int LA10 = 1, LA12 = 2, RA12 = 7;
// The demo server's day as stored in FECHA_JUGADA, the same day the printed ticket shows as
// 11/12/2026.
const std::string Today = "20261211";

// Tail of every database check here: the rows of desk seller '000101' on Today for one ticket
// number, so each caller only prepends the aggregate it wants, such as SELECT COUNT(*).
std::string ticketWhere(qint32 ticket) {
    return " FROM JUGADAS WHERE CODIGO_VENDEDOR = '000101' AND FECHA_JUGADA = '" + Today +
           "' AND NUMERO_TICKET = " + std::to_string(ticket);
}

// The room already sold on a number of a draw, so that the server accepts less.
void sold(SaleFixture& f, const std::string& draw, const std::string& number, double amount) {
    // Upserts on (FECHA, CODIGO_LOTERIA, NUMERO), so a second call replaces the sold amount
    // instead of adding to it; the tests below expect 1400 sold to leave room for 100 of a 200
    // play and 1500 to leave none.
    f.central.admin().execute(
        "INSERT INTO cupos (FECHA, CODIGO_LOTERIA, NUMERO, VENDIDO) VALUES ('" + Today + "', '" + draw +
        "', '" + number + "', " + std::to_string(amount) +
        ") ON CONFLICT (FECHA, CODIGO_LOTERIA, NUMERO) DO UPDATE SET VENDIDO = excluded.VENDIDO");
}

// With no plays the flow only shows the empty-ticket notice for one second and never calls the
// ticket procedure.
TEST(Submission, EmptyTicketSendsNothing) {
    SaleFixture f;
    f.flow.IMPRIME_TICKET();
    EXPECT_EQ(f.screen.Text99, QStringList{avisos_envio::TicketVacio});
    EXPECT_EQ(f.screen.noticeSeconds, std::vector<int>{1});
    EXPECT_EQ(f.callsOf("SP_TAQ01_TICKET_DIGITAL"), 0);
    EXPECT_EQ(f.callsOf("RUL_PING_TIEMPO"), 1); // the login's
}

// WControlEfectivo is switched on here, and the sale is reported once to the fixture's
// change-window callback with total 300 = 200 + 100.
TEST(Submission, EverythingAcceptedIsRecordedOncePrintedAndEmptied) {
    SaleFixture f;
    f.settings().WControlEfectivo = true;
    f.screen.addPlay(1, RA12, "07", "07", 200);
    f.screen.addPlay(1, LA12, "05", "05", 100);
    f.flow.IMPRIME_TICKET();

    const qint32 ticket = f.terminal.state.WTicket;
    EXPECT_GT(ticket, 0);
    // 4321 is RecordingRandom's fixed answer, and the terminal asked it for a serial between 1 and
    // 9999.
    EXPECT_EQ(f.terminal.state.WSerial, 4321);
    EXPECT_EQ(f.random.asked, std::make_pair(1, 9999));
    // Every row of the ticket carries the same serial, so the distinct count is 1.
    EXPECT_EQ(f.number("SELECT COUNT(DISTINCT NUMERO_SERIAL)" + ticketWhere(ticket)), 1);
    EXPECT_EQ(f.number("SELECT SUM(MONTO_JUGADO)" + ticketWhere(ticket)), 300);
    EXPECT_EQ(f.number("SELECT MAX(NUMERO_SERIAL)" + ticketWhere(ticket)), 4321);
    EXPECT_EQ(f.callsOf("RULET_TAQ_VALIDA_JUGADAS_250801"), 1);

    EXPECT_TRUE(f.screen.Text99.contains(avisos_envio::VentaCompletaAviso(ticket)));
    EXPECT_EQ(f.screen.Text22, QStringList{avisos_envio::VentaCompletaEstado(ticket)});
    EXPECT_EQ(f.screen.emptied, 1);
    EXPECT_TRUE(f.shown().empty());
    ASSERT_EQ(f.changeWindows.size(), 1u);
    EXPECT_EQ(f.changeWindows[0].total, 300);
    EXPECT_EQ(f.changeWindows[0].WTicket, ticket);
    EXPECT_EQ(f.changeWindows[0].WSerial, 4321);

    const std::optional<QByteArray> printed = f.fileOnC("TICKET.TXT");
    ASSERT_TRUE(printed);
    // Compared byte for byte: plays print in the order they were added (RA12 first), each line
    // ends in CRLF, and the ticket number is filled in with arg.
    EXPECT_EQ(printed->toStdString(), QStringLiteral("\x0f\r\n"
                                                     "   AGENCIA LA FORTUNA CAJA:1\r\n"
                                                     "     TICKET:%1  SERIAL:4321\r\n"
                                                     "   11/12/2026  10:00:00 a.m.\r\n"
                                                     "--------------------------------\r\n"
                                                     "      RULETA ACTIVA 12 PM\r\n"
                                                     "         (PERIC) X 200\r\n"
                                                     "--------------------------------\r\n"
                                                     "       LOTTO ACTIVO 12 PM\r\n"
                                                     "          (LEON) X 100\r\n"
                                                     "      Total Digital = 300\r\n"
                                                     "     25.08.03  VENCE:3 DIAS\r\n"
                                                     "--------------------------------\r\n")
                                          .arg(ticket)
                                          .toStdString());
}

// At the server's 10:00 the LA10 draw is closed: its play is zeroed but the ticket is still sent,
// so only LA12's 200 is recorded, in one row.
TEST(Submission, ClosedDrawsAreZeroedAndStillSent) {
    SaleFixture f;
    f.screen.addPlay(1, LA10, "05", "05", 100);
    f.screen.addPlay(1, LA12, "05", "05", 200);
    f.flow.IMPRIME_TICKET();

    ASSERT_GE(f.screen.Text99.size(), 1);
    EXPECT_EQ(f.screen.Text99[0], avisos_envio::AlgunasCerradas);
    EXPECT_EQ(f.screen.noticeSeconds[0], 1);
    EXPECT_EQ(f.fileOnC("DATOS_venta.TXT").value_or("").toStdString(),
              " 2 \r\n 300 \r\n00105 0000000205 00200\r\n 22 \r\n");
    const qint32 ticket = f.terminal.state.WTicket;
    EXPECT_EQ(f.number("SELECT SUM(MONTO_JUGADO)" + ticketWhere(ticket)), 200);
    EXPECT_EQ(f.number("SELECT COUNT(*)" + ticketWhere(ticket)), 1);
    EXPECT_EQ(f.screen.emptied, 1);
}

// When every play is closed both notices show, the ticket is emptied, the ticket procedure is
// never called and WTicket stays 0.
TEST(Submission, AllDrawsClosedEmptiesTheTicketWithoutATicketNumber) {
    SaleFixture f;
    f.screen.addPlay(1, LA10, "05", "05", 100);
    f.screen.addPlay(1, LA10, "07", "07", 100);
    f.flow.IMPRIME_TICKET();
    EXPECT_EQ(f.screen.Text99, QStringList({avisos_envio::AlgunasCerradas, avisos_envio::TodasCerradas}));
    EXPECT_EQ(f.screen.emptied, 1);
    EXPECT_EQ(f.callsOf("SP_TAQ01_TICKET_DIGITAL"), 0);
    EXPECT_EQ(f.terminal.state.WTicket, 0);
}

TEST(Submission, NothingAcceptedMarksEveryRowAndDropsTheTicket) {
    SaleFixture f;
    sold(f, "LA12", "05", 1500);
    f.screen.addPlay(1, LA12, "05", "05", 100);
    // The screen is emptied after the message box: look at the rows when it shows.
    std::vector<MarkedRow> rowsAtMessage;
    // LIMPIA_TICKET runs onEmpty before clearTicket, so this copy keeps the rows as the server
    // marked them: red, with accepted amount "0".
    f.screen.onEmpty = [&] { rowsAtMessage = f.screen.rows; };
    f.flow.IMPRIME_TICKET();

    ASSERT_EQ(rowsAtMessage.size(), 1u);
    EXPECT_TRUE(rowsAtMessage[0].red);
    EXPECT_EQ(rowsAtMessage[0].columns[8], "0");
    EXPECT_EQ(f.screen.Text22, QStringList{avisos_envio::SinCupoEstado});
    ASSERT_EQ(f.shown().size(), 1u);
    EXPECT_EQ(f.shown()[0].text, avisos_envio::SinCupoMensaje);
    EXPECT_EQ(f.screen.emptied, 1);
    // The rejected ticket leaves no rows on the server under the number it was given.
    EXPECT_EQ(f.number("SELECT COUNT(*)" + ticketWhere(f.terminal.state.WTicket)), 0);
}

// On the first send nothing is recorded: the screen shows each play's accepted amount, the total
// becomes 300 = 100 + 200, and the ticket blinks unemptied until the operator resends it.
TEST(Submission, PartAcceptedShowsTheShortPlaysAndTheResendRecordsTheAcceptedTotal) {
    SaleFixture f;
    sold(f, "LA12", "05", 1400);
    f.screen.addPlay(1, RA12, "07", "07", 200);
    f.screen.addPlay(1, LA12, "05", "05", 200);
    f.flow.IMPRIME_TICKET();

    const qint32 first = f.terminal.state.WTicket;
    ASSERT_EQ(f.screen.rows.size(), 2u);
    // Sorted by draw: LA12 (2) before RA12 (7).
    EXPECT_EQ(f.screen.rows[0].columns[2], "02");
    // Column 8 holds the accepted amount with a comma decimal: 100 of the 200 asked, since 1400 of
    // the number was already sold.
    EXPECT_EQ(f.screen.rows[0].columns[8], "100,00");
    EXPECT_TRUE(f.screen.rows[0].red);
    EXPECT_EQ(f.screen.rows[1].columns[8], "200,00");
    EXPECT_FALSE(f.screen.rows[1].red);
    EXPECT_EQ(f.screen.TEXT3, "300");
    EXPECT_EQ(f.screen.Text22.last(), avisos_envio::Agotadas);
    EXPECT_TRUE(f.screen.Text99.contains(avisos_envio::AgotadasAviso));
    EXPECT_TRUE(f.screen.blinking);
    EXPECT_EQ(f.screen.emptied, 0);
    EXPECT_EQ(f.number("SELECT COUNT(*)" + ticketWhere(first)), 0);

    // The resend goes out under a new ticket number and records the accepted 300.
    f.flow.IMPRIME_TICKET();
    const qint32 second = f.terminal.state.WTicket;
    EXPECT_NE(second, first);
    EXPECT_EQ(f.number("SELECT SUM(MONTO_JUGADO)" + ticketWhere(second)), 300);
    EXPECT_EQ(f.screen.emptied, 1);
    EXPECT_TRUE(f.fileOnC("TICKET.TXT").value_or("").contains("Total Digital = 300"));
}

TEST(Submission, ATicketThatCannotBePrintedIsCancelledOnTheServer) {
    struct Case {
        const char* WPuerto;
        bool printerAvailable;
    };
    // Two ways to fail printing: a file path on a drive with no mapping, and the system printer
    // reporting itself unavailable; both must end with the ticket cancelled on the server.
    for (const Case& c : {Case{"Z:/NOWHERE.TXT", true}, Case{"WINDOW", false}}) {
        SCOPED_TRACE(c.WPuerto);
        SaleFixture f;
        f.settings().WPuerto = QString::fromLatin1(c.WPuerto);
        f.fakePrinter.available = c.printerAvailable;
        f.screen.addPlay(1, LA12, "05", "05", 100);
        f.flow.IMPRIME_TICKET();

        const qint32 ticket = f.terminal.state.WTicket;
        EXPECT_TRUE(f.screen.Text99.contains(avisos_envio::ErrorImpresion(ticket)));
        ASSERT_EQ(f.shown().size(), 1u);
        EXPECT_EQ(f.shown()[0].text, avisos_impresion::TicketAnulado(ticket));
        // STATUS_TICKET 1 marks a cancelled ticket and 0 a standing one, as the journal tests also
        // read it.
        EXPECT_EQ(f.number("SELECT MIN(STATUS_TICKET)" + ticketWhere(ticket)), 1);
        EXPECT_EQ(f.screen.emptied, 1);
    }
}

TEST(Submission, AFailedCancellationSaysTheTicketStands) {
    SaleFixture f;
    // The printer's end-of-document hook stops the central server, so the cancellation that
    // follows cannot reach it and the ticket keeps status 0.
    f.printerFailsAndLinkDrops();
    f.screen.addPlay(1, LA12, "05", "05", 100);
    f.flow.IMPRIME_TICKET();

    const qint32 ticket = f.terminal.state.WTicket;
    ASSERT_EQ(f.shown().size(), 1u);
    EXPECT_EQ(f.shown()[0].text, avisos_impresion::TicketNoAnulado(ticket));
    EXPECT_TRUE(f.screen.Text99.contains(avisos_impresion::TicketNoAnulado(ticket)));
    EXPECT_EQ(f.number("SELECT MIN(STATUS_TICKET)" + ticketWhere(ticket)), 0);
}

TEST(Submission, PrintChannels) {
    struct Case {
        const char* WPuerto;
        const char* file; // under C:, or the mapped port
        const char* after;
    };
    // A bare number in WPuerto is turned into a file under C: and rewritten to that path; "COM2:"
    // is kept and written to the file the fixture mapped for COM2.
    for (const Case& c : {Case{"4321", "wwTK.TXT", "C:/wwTK.TXT"}, Case{"COM2:", "COM2.dev", "COM2:"}}) {
        SCOPED_TRACE(c.WPuerto);
        SaleFixture f;
        f.settings().WPuerto = QString::fromLatin1(c.WPuerto);
        f.screen.addPlay(1, LA12, "05", "05", 100);
        f.flow.IMPRIME_TICKET();
        // Every text channel receives the same leading bytes the TICKET.TXT file starts with.
        EXPECT_TRUE(f.fileOnC(QString::fromLatin1(c.file)).value_or("").startsWith("\x0f\r\n"));
        EXPECT_EQ(f.settings().WPuerto, c.after);
    }

    SaleFixture f;
    // WINDOW sends the ticket to the fixture's fake printer as one document of lines instead of a
    // file.
    f.settings().WPuerto = QStringLiteral("WINDOW");
    f.screen.addPlay(1, LA12, "05", "05", 100);
    f.flow.IMPRIME_TICKET();
    ASSERT_EQ(f.fakePrinter.documents().size(), 1u);
    const std::vector<PrintedLine>& page = f.fakePrinter.documents()[0];
    ASSERT_FALSE(page.empty());
    EXPECT_EQ(page[0].font, ticketPrinterFont());
    // The printer page carries no leading control byte: its first line is the agency header, in
    // the ticket font.
    EXPECT_EQ(page[0].text, "   AGENCIA LA FORTUNA CAJA:1");
}

} // namespace
