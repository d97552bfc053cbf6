/*
 * Checks how a sale ticket is laid out as 32-column text and where it is sent. RutTicket turns
 * TicketFacts, a listing of grouped plays and a Catalog of draw titles and animal names into
 * lines. TicketLayout's IMPRIME_NUMEROS wraps a play's names or numbers with its amount, and
 * textChannelBytes frames the lines for a text channel. choosePrintChannel picks the destination
 * from WPuerto.
 */
#include "printing/print_channel.h"
#include "printing/ticket_layout.h"

#include <gtest/gtest.h>

using namespace zentavo;

namespace {

// Draws 5, 7 and 12; animal sets 0 to 4 of 39 animals, a few of them named.
Catalog ticketCatalog() {
    // Column 3 of a WLoterias row is the draw title and column 4 of a WAnimales entry the short
    // name; 13 draws and 39 animals per set make 13 and 39 the first indexes out of range.
    Catalog catalog;
    catalog.WLoterias.assign(13, TextRow(7));
    catalog.WLoterias[5][3] = "RULETA 10:00 AM";
    catalog.WLoterias[7][3] = "RULETA 11:00 AM";
    catalog.WLoterias[12][3] = "TRIPLE TARDE";
    catalog.WLoterias[4][3] = "ANIMALITOS 4";
    catalog.WAnimales.assign(5, std::vector<TextRow>(39, TextRow(5)));
    const auto name = [&](int set, int index, const char* shortName) {
        catalog.WAnimales[static_cast<size_t>(set)][static_cast<size_t>(index)][4] = shortName;
    };
    name(1, 1, "CARNE");
    name(1, 2, "TORO");
    name(1, 3, "CIEMP");
    name(1, 4, "ALACR");
    name(1, 5, "LEON");
    name(1, 6, "RANA");
    name(1, 37, "DELFI");
    name(1, 38, "BALLE");
    name(4, 10, "TIGRE");
    name(4, 11, "PUMA");
    name(4, 12, "LINCE");
    name(4, 13, "OCELO");
    name(4, 14, "JAGUA");
    return catalog;
}

TicketFacts ticketFacts(qint16 footer) {
    TicketFacts facts;
    facts.WNombreVendedor = "LOTERIAS EL GRAN CAIMAN DEL SUR"; // 31 characters, a blank at 24
    facts.WCaja = 2;
    facts.WTicket = 1234;
    facts.WSerial = 987;
    facts.WFechaServ = "05/03/2026";
    facts.WHoraServ = "10:15:30 a.m.";
    // The printed total comes from WTotal, 6950 shown as "6.950", not from the listing amounts.
    facts.WTotal = 6950;
    facts.WVersion = "25.08.03";
    facts.WDiasCaducacion = 3;
    // WFooter is the number of feed lines added after the last separator.
    facts.WFooter = footer;
    return facts;
}

// Two rows sharing a group, a change of draws only, a change of kind, a second triples row,
// and an animal set beyond 0 to 2 whose line is too long for the amount.
const std::vector<TicketListingRow> listing = {
    {"5*7*", "1,2,3,4,5,6,", 100, 1},
    {"5*7*", "37,", 250, 1},
    {"7*", "38,", 100, 1},
    {"12*", "7,", 500, 3},
    {"12*", "123,456,789,", 1500, 3},
    {"4*", "10,11,12,13,14,", 200, 4},
};

// The seller name is cut at its blank at 24, before CAJA:2. A new group of draws prints a
// separator and each draw's title centred, while a row sharing the previous group adds only its
// plays. Names wrap five to a line, and when ") X amount" would pass 32 columns the amount drops
// to its own centred line.
const QStringList printedBody = {
    " LOTERIAS EL GRAN CAIMAN CAJA:2",
    "    TICKET:1234  SERIAL:987",
    "   05/03/2026  10:15:30 a.m.",
    "--------------------------------",
    "        RULETA 10:00 AM",
    "        RULETA 11:00 AM",
    " (CARNE,TORO,CIEMP,ALACR,LEON,",
    "          RANA) X 100",
    "         (DELFI) X 250",
    "--------------------------------",
    "        RULETA 11:00 AM",
    "         (BALLE) X 100",
    "--------------------------------",
    "          TRIPLE TARDE",
    "           (7) X 500",
    "      (123,456,789) X 1500",
    "--------------------------------",
    "          ANIMALITOS 4",
    " (TIGRE,PUMA,LINCE,OCELO,JAGUA)",
    "             X 200",
    "     Total Digital = 6.950",
    "     25.08.03  VENCE:3 DIAS",
    "--------------------------------",
};

} // namespace

TEST(RutTicket, PrintsTheWholeTicketLineByLine) {
    const QStringList printed = RutTicket(ticketFacts(0), listing, ticketCatalog(), FeedLines::Empty);
    ASSERT_EQ(printed.size(), printedBody.size()) << printed.join('\n').toStdString();
    for (qsizetype i = 0; i < printed.size(); ++i)
        EXPECT_EQ(printed[i].toStdString(), printedBody[i].toStdString()) << "line " << i + 1;
}

// The two feed lines are empty strings for a file and single blanks for the printer.
TEST(RutTicket, FeedLinesFollowTheChannel) {
    QStringList onFile = printedBody;
    onFile << ""
           << "";
    EXPECT_EQ(RutTicket(ticketFacts(2), listing, ticketCatalog(), FeedLines::Empty), onFile);
    QStringList onPrinter = printedBody;
    onPrinter << " "
              << " ";
    EXPECT_EQ(RutTicket(ticketFacts(2), listing, ticketCatalog(), FeedLines::Blank), onPrinter);
}

TEST(RutTicket, FileChannelBytesStartWithCharacter15AndEndLinesWithCrLf) {
    // The channel adds a first line holding only character 15 and ends every line, the empty feed
    // line included, with CR LF.
    const QByteArray bytes = textChannelBytes(
        RutTicket(ticketFacts(1), {{"12*", "7,", 500, 3}}, ticketCatalog(), FeedLines::Empty));
    const QByteArray expected = "\x0f\r\n"
                                " LOTERIAS EL GRAN CAIMAN CAJA:2\r\n"
                                "    TICKET:1234  SERIAL:987\r\n"
                                "   05/03/2026  10:15:30 a.m.\r\n"
                                "--------------------------------\r\n"
                                "          TRIPLE TARDE\r\n"
                                "           (7) X 500\r\n"
                                "     Total Digital = 6.950\r\n"
                                "     25.08.03  VENCE:3 DIAS\r\n"
                                "--------------------------------\r\n"
                                "\r\n";
    EXPECT_EQ(bytes, expected);
}

TEST(IMPRIME_NUMEROS, NumbersLines) {
    struct Case {
        TicketListingRow row;
        QStringList lines;
    };
    const std::vector<Case> cases = {
        // Five names a line; the names after the fifth and the tenth start a new line.
        {{"5*", "1,2,3,4,5,6,1,2,3,4,37,", 10, 1},
         {" (CARNE,TORO,CIEMP,ALACR,LEON,", "  RANA,CARNE,TORO,CIEMP,ALACR,", "          DELFI) X 10"}},
        // Exactly five fit one line with the amount.
        {{"12*", "111,222,333,444,555,", 1500, 3}, {"  (111,222,333,444,555) X 1500"}},
        // The text after the last comma is never printed; the amount is a whole number.
        {{"12*", "7,99", 499.5, 3}, {"           (7) X 500"}},
        // No comma: nothing.
        {{"12*", "7", 500, 3}, {}},
        // A kind below 0 names nothing: the parentheses and the amount.
        {{"5*", "1,2,", 100, -1}, {"            () X 100"}},
    };
    const Catalog catalog = ticketCatalog();
    // A fresh TicketLayout per case keeps earlier lines out of lines(); the amount 499.5 prints as
    // 500.
    for (const Case& c : cases) {
        TicketLayout ticket(catalog, FeedLines::Empty);
        ticket.IMPRIME_NUMEROS(c.row);
        EXPECT_EQ(ticket.lines(), c.lines) << c.row.Numeros.toStdString();
    }
}

TEST(IMPRIME_NUMEROS, PlaysOutsideTheCatalogAreAPrintFailure) {
    const Catalog catalog = ticketCatalog();
    TicketLayout ticket(catalog, FeedLines::Empty);
    // Number 39, set 5 and draw 13 each index one past the catalog's 39 animals, 5 sets and 13
    // draws.
    EXPECT_THROW(ticket.IMPRIME_NUMEROS({"5*", "39,", 100, 1}), TicketLayoutError);
    EXPECT_THROW(ticket.IMPRIME_NUMEROS({"5*", "1,", 100, 5}), TicketLayoutError);
    EXPECT_THROW(ticket.IMPRIME_LOTERIAS({"13*", "1,", 100, 1}), TicketLayoutError);
}

TEST(TicketLayout, CentredColumn) {
    // The start column is (32 - length) / 2 + 1, never below 1: "RULETA 10:00 AM", 15 characters
    // long, gets column 9, after the 8 blanks seen in printedBody.
    EXPECT_EQ(centredColumn(32), 1);
    EXPECT_EQ(centredColumn(9), 12); // (32 - 9) / 2 = 11 blanks before
    EXPECT_EQ(centredColumn(31), 1);
    EXPECT_EQ(centredColumn(40), 1); // a longer line starts at column 1
}

TEST(PrintChannel, ChosenFromWPuerto) {
    struct Case {
        QString WPuerto;
        PrintChannel::Kind kind;
        QString target;
        QString after;
    };
    const std::vector<Case> cases = {
        {"WINDOW", PrintChannel::Kind::SystemPrinter, "", "WINDOW"},
        {"4321", PrintChannel::Kind::TextFile, "C:/wwTK.TXT", "C:/wwTK.TXT"},
        {"C:/wwTK.TXT", PrintChannel::Kind::TextFile, "C:/wwTK.TXT", "C:/wwTK.TXT"},
        {"COM2:", PrintChannel::Kind::TextFile, "COM2:", "COM2:"},
        {"MONITOR", PrintChannel::Kind::TextFile, "MONITOR", "MONITOR"},
    };
    for (const Case& c : cases) {
        // WINDOW selects the system printer with no target; a bare number is replaced by the text
        // file C:/wwTK.TXT, which also becomes the new WPuerto; any other text is itself the
        // target and stays.
        const PrintChannel channel = choosePrintChannel(c.WPuerto);
        EXPECT_EQ(channel.kind, c.kind) << c.WPuerto.toStdString();
        EXPECT_EQ(channel.target, c.target) << c.WPuerto.toStdString();
        EXPECT_EQ(channel.WPuerto, c.after) << c.WPuerto.toStdString();
    }
    const PrinterFont font = ticketPrinterFont();
    EXPECT_EQ(font.name, "courier NEW");
    EXPECT_EQ(font.points, 8);
    EXPECT_TRUE(font.bold);
}
