// The ticket code on a printed ticket: drawn under the ticket on the system printer and read
// back from the PDF page by a barcode reader; on a text channel only with the installation's
// `printing/ticket_code = escpos`, otherwise the text ticket exactly as laid out.

#include "sale_fixture.h"

#include "printing/print_channel.h"
#include "printing/ticket_code.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace zentavo;
using namespace zentavo::testing;

namespace {

constexpr int LA12 = 2;

// The code of a ticket of desk 00010101 sold on the fixture's day with the fixture's serial.
QString codeOf(qint32 ticket) {
    return encodeTicketCode(*ticketCodeOf("00010101", "11/12/2026", ticket, 4321)).value_or("");
}

void sell(SaleFixture& f, const QString& WPuerto) {
    f.settings().WPuerto = WPuerto;
    f.settings().WFooter = 2;
    f.screen.addPlay(1, LA12, "05", "05", 100);
    f.flow.IMPRIME_TICKET();
}

TEST(TicketCodePrinted, OnATextChannelOnlyAsEscPosCommandsWhenSet) {
    SaleFixture plain;
    sell(plain, "C:/TICKET.TXT");
    const QByteArray text = plain.fileOnC("TICKET.TXT").value_or("");
    const qint32 ticket = plain.terminal.state.WTicket;
    ASSERT_TRUE(text.contains(QStringLiteral("TICKET:%1  SERIAL:4321").arg(ticket).toLatin1()));
    EXPECT_FALSE(text.contains('\x1b'));
    EXPECT_FALSE(text.contains('\x1d'));

    SaleFixture escpos(nullptr, TextTicketCode::EscPos);
    sell(escpos, "C:/TICKET.TXT");
    ASSERT_EQ(escpos.terminal.state.WTicket, ticket); // the same first sale of a fresh server
    // The same ticket with the code's commands after its last line, before the two feed lines.
    QByteArray expected = text;
    ASSERT_TRUE(expected.endsWith("--------------------------------\r\n\r\n\r\n"));
    expected.insert(expected.size() - 4, escposTicketCode(codeOf(ticket)));
    EXPECT_EQ(escpos.fileOnC("TICKET.TXT").value_or(""), expected);
}

TEST(TicketCodePrinted, OnThePrinterUnderTheTicketBeforeTheFeedLines) {
    SaleFixture f;
    sell(f, "WINDOW");
    ASSERT_EQ(f.fakePrinter.documents().size(), 1u);
    const std::vector<PrintedLine>& page = f.fakePrinter.documents()[0];
    ASSERT_GE(page.size(), 4u);
    const PrintedLine& code = page[page.size() - 3];
    EXPECT_TRUE(code.ticketCode);
    EXPECT_EQ(code.text, codeOf(f.terminal.state.WTicket));
    EXPECT_EQ(page[page.size() - 4].text, QString(32, '-'));
    EXPECT_EQ(page.back().text, " ");
    for (size_t i = 0; i + 3 < page.size(); ++i)
        EXPECT_FALSE(page[i].ticketCode) << i;
}

// The PDF page rendered as a picture (pdftoppm) and its barcode read (zbarimg): the digits read
// are the ticket's code. With ZENTAVO_TICKET_PICTURE set, the top of the page is kept there as a
// PNG (the README's picture of a ticket with its code).
TEST(TicketCodePrinted, ReadBackFromThePrintedPage) {
    for (const char* tool : {"pdftoppm", "zbarimg"})
        if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " is not installed";
    QTemporaryDir folder;
    const QString pdf = folder.filePath("ticket.pdf");
    QtPrinter printer(pdf);
    SaleFixture f(&printer);
    sell(f, "WINDOW");
    ASSERT_TRUE(f.shown().empty()) << f.shown()[0].text.toStdString();

    // The ticket sits at the top left of the page: 2.6 by 2.2 inches hold it.
    const QString picture = folder.filePath("ticket");
    QProcess render;
    render.start("pdftoppm", {"-png", "-r", "200", "-singlefile", "-x", "0", "-y", "0", "-W", "520", "-H",
                              "440", pdf, picture});
    ASSERT_TRUE(render.waitForFinished(60000));
    ASSERT_EQ(render.exitCode(), 0) << render.readAllStandardError().toStdString();

    QProcess reader;
    reader.start("zbarimg", {"--raw", "-q", "-Sdisable", "-Scode128.enable", picture + ".png"});
    ASSERT_TRUE(reader.waitForFinished(60000));
    const QString read = QString::fromLatin1(reader.readAllStandardOutput()).trimmed();
    EXPECT_EQ(read, codeOf(f.terminal.state.WTicket)) << reader.readAllStandardError().toStdString();
    const std::optional<TicketCode> code = decodeTicketCode(read);
    ASSERT_TRUE(code);
    EXPECT_EQ(code->deskUser(), "00010101");
    EXPECT_EQ(code->ticket, f.terminal.state.WTicket);
    EXPECT_EQ(code->serial, 4321);
    EXPECT_EQ(code->date, QDate(2026, 12, 11));

    if (const QString keep = qEnvironmentVariable("ZENTAVO_TICKET_PICTURE"); !keep.isEmpty()) {
        QFile::remove(keep);
        EXPECT_TRUE(QFile::copy(picture + ".png", keep));
    }
}

} // namespace
