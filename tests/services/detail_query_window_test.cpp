/*
 * Exercises two ticket windows over a fake server. A31_TICKET shows one ticket selected through
 * the terminal's WDetalle state. A03_TICKETS lists a desk's tickets for a chosen date, shows the
 * plays of the selected ticket, and prints or exports them. Each test writes plays, opens a
 * window, then compares grid rows, totals, messages, the server's statement log, and the files or
 * printer documents produced. The text report is compared byte for byte, so any layout change must
 * be matched here.
 */
#include "connection/formats.h"
#include "services/windows/A03_TICKETS.h"
#include "services/windows/A31_TICKET.h"
#include "reports/windows/report_export_menu.h"
#include "support/export_files.h"
#include "windows_fixture.h"

#include <QAction>
#include <QDateEdit>
#include <QLabel>
#include <QTableWidget>

using namespace zentavo;
using namespace zentavo::servicestest;

namespace {

using DetailWindow = ServicesWindows;

TEST_F(DetailWindow, ShowsTheSelectedTicketOfTheSelectedDesk) {
    auto p1 = play(9201, "20261210", "ZD16", "3", 20, 0, 3, "00010102", 1);
    // The two sign values keep their exact spacing. The first appears in the grid as 3-0 with its
    // trailing space.
    p1.signo = "0 ";
    p1.fechaHoraPago = "10/12/2026 20:30";
    auto p2 = play(9201, "20261210", "ZD16", "4", 30, 600, 3, "00010102", 2);
    p2.signo = "00";
    p2.fechaHoraPago = p1.fechaHoraPago;
    write(p1);
    write(p2);

    // WDetalle selects date, ticket and desk. Desk 2 matches the user code ending in 02 that the
    // plays were written with.
    t.terminal.state.WDetalle = {.fecha = "20261210", .ticket = 9201, .caja = 2};
    A31_TICKET w(t.terminal);
    w.show();
    // The ticket number is padded to eight digits, and status 3 shows as PAGADO.
    EXPECT_EQ(w.Text1[0]->text(), "00009201");
    EXPECT_EQ(w.Text1[5]->text(), "PAGADO");
    ASSERT_EQ(w.GRID->rowCount(), 2) << messages().join('|').toStdString();
    const QStringList first = gridRow(w.GRID, 0);
    EXPECT_EQ(first[1], "3-0 ");
    EXPECT_TRUE(first[2].endsWith("-DELFIN")) << first[2].toStdString();
    EXPECT_TRUE(gridRow(w.GRID, 1)[2].endsWith("-BALLENA"));
    // The lottery name appears only on the first row of a run of plays from the same lottery.
    EXPECT_EQ(gridRow(w.GRID, 1)[0], "");
    // Bets add to 20 + 30 = 50 and prizes to 0 + 600 = 600.
    EXPECT_EQ(w.Text1[3]->text(), "50,00");
    EXPECT_EQ(w.Text1[4]->text(), "600,00");
    EXPECT_EQ(w.Label2[8]->text(), "10/12/2026 20:30");
    EXPECT_EQ(w.Label2[9]->text(), "Fecha y Hora de pago");

    // A ticket that is not there clears the window: nothing of the previous one stays.
    enter(w.Text1[0], "9299");
    EXPECT_EQ(messages().last(), "ERROR: TICKET NO EXISTE ");
    EXPECT_EQ(w.GRID->rowCount(), 0);
    EXPECT_EQ(w.Text1[5]->text(), "");
    EXPECT_EQ(w.Label2[8]->text(), "");
}

// Enter with a text that is no ticket number looks it up as the Part's ticket that does not
// exist: the window cleared, the same message, and nothing of the text sent to the server.
TEST_F(DetailWindow, ATextThatIsNoNumberIsATicketThatDoesNotExist) {
    write(play(9202, "20261210", "LA12", "05", 100));
    t.terminal.state.WDetalle = {.fecha = "20261210", .ticket = 9202, .caja = 1};
    A31_TICKET w(t.terminal);
    w.show();
    ASSERT_EQ(w.GRID->rowCount(), 1);
    // The texts cover letters, one containing quotes, a number beyond the range of an int, and an
    // empty field. For each, the typed text stays in the field, no statement is logged and
    // WDetalle.ticket is reset to 0.
    for (const QString text : {"ABC", "9202' OR '1'='1", "99999999999", ""}) {
        SCOPED_TRACE(text.toStdString());
        const qsizetype shown = messages().size();
        const QStringList before = central.statementLog();
        enter(w.Text1[0], text);
        ASSERT_EQ(messages().size(), shown + 1);
        EXPECT_EQ(messages().last(), "ERROR: TICKET NO EXISTE ");
        EXPECT_EQ(t.fake.messageBoxes.shown().back().icon, MessageIcon::Critical);
        EXPECT_EQ(w.GRID->rowCount(), 0);
        EXPECT_EQ(w.Text1[5]->text(), "");
        EXPECT_EQ(w.Text1[0]->text(), text);
        EXPECT_EQ(central.statementLog().size(), before.size()) << "nothing reaches the server";
        EXPECT_EQ(t.terminal.state.WDetalle.ticket, 0);

        enter(w.Text1[0], "9202"); // a number is looked up again
        EXPECT_EQ(w.GRID->rowCount(), 1);
    }
}

// An empty selection opens the window without querying the server or showing any message.
TEST_F(DetailWindow, NoSelectionRunsNothing) {
    t.terminal.state.WDetalle = {};
    const int before = central.statementLog().size();
    A31_TICKET w(t.terminal);
    w.show();
    EXPECT_EQ(central.statementLog().size(), before);
    EXPECT_TRUE(messages().isEmpty());
}

struct QueryWindow : ServicesWindows {
    void SetUp() override {
        ServicesWindows::SetUp();
        // 01/12/2026: a prized ticket in two rows, a cancelled one and one in play.
        auto a = play(9301, "20261201", "LA12", "05", 100, 3000, 2, "00010101", 1);
        a.hora = "0915";
        auto b = play(9301, "20261201", "LA16", "07", 50, 0, 2, "00010101", 2);
        b.hora = "0915";
        write(a);
        write(b);
        write(play(9302, "20261201", "LA12", "08", 200, 0, 1));
        write(play(9303, "20261201", "TZ12", "123", 20, 0, 0));
    }
};

TEST_F(QueryWindow, ListsTheDayAndPrintsItsReport) {
    CatalogSettings& settings = t.terminal.catalog->settings;
    // A path in WPuerto sends the report to that file. The next test shows "WINDOW" sending it to
    // the printer instead.
    settings.WPuerto = "C:/REPORTE.TXT";
    settings.WMargen = 0;
    settings.WFooter = 1;
    t.terminal.state.WCaja = 1;
    A03_TICKETS w(t.terminal);
    w.show();
    w.TEXT2->setDate(QDate(2026, 12, 1));
    // The upper grid has one row more than the three tickets. Row 1 holds 9301 with its two plays
    // summed, 100 + 50 = 150, its prize, and status 2 shown as NO PAGADO.
    ASSERT_EQ(w.GRID1->rowCount(), 4) << messages().join('|').toStdString();
    EXPECT_EQ(gridRow(w.GRID1, 1).mid(0, 5), (QStringList{"9301", "09:15", "NO PAGADO", "150", "3.000"}));
    // A ticket without a prize shows an empty cell rather than 0.
    EXPECT_EQ(gridRow(w.GRID1, 2)[4], "");
    // The first ticket is selected on load. Here the number is padded to six digits, not eight,
    // and its plays fill the lower grid.
    EXPECT_EQ(w.Text1->text(), "009301");
    EXPECT_EQ(w.grid->rowCount(), 3);
    EXPECT_EQ(w.Text3->text(), "150");
    EXPECT_EQ(w.Text4->text(), "3.000");

    w.GRID1->setCurrentCell(3, 0);
    // Enter on a row of the upper grid selects that ticket.
    QTest::keyClick(w.GRID1, Qt::Key_Return);
    EXPECT_EQ(w.Text1->text(), "009303");
    EXPECT_EQ(gridRow(w.grid, 1)[2], ""); // triples show no name

    w.IMPRIMIR_Click();
    const QString now = Format(t.fake.clock.now(), QString());
    // The stamp is centered as (38 - length) / 2 - 1 spaces; a 19-character stamp gets 9 - 1 = 8.
    // The totals are 3 tickets worth 370, 9301 and 9303 in play worth 150 + 20 = 170, and 9302
    // cancelled worth 200.
    const QString expected = QString("\x0f\r\n") + QString((38 - now.size()) / 2 - 1, ' ') + now + "\r\n" +
                             "         CENTRO DE APUESTAS\r\n"
                             "                  \r\n"
                             "             CAJA =  01\r\n"
                             "-----------------------------------\r\n"
                             "    Reporte de Tickets Emitidos\r\n"
                             "          DEL: 01/12/2026\r\n"
                             "-----------------------------------\r\n"
                             " TICKET  HORA     STATUS     JUGADA\r\n"
                             "-----------------------------------\r\n"
                             " 9301  09:15   NOPAGADO     150,00\r\n"
                             " 9302  10:00    ANULADO     200,00\r\n"
                             " 9303  10:00     NORMAL      20,00\r\n"
                             "-----------------------------------\r\n"
                             " Tickets Jugados  = 0003        370\r\n"
                             " Tickets en Juego = 0002        170\r\n"
                             " Tickets Anulados = 0001        200\r\n"
                             "-----------------------------------\r\n"
                             "\r\n";
    EXPECT_EQ(QString::fromLatin1(t.fake.files.content("C:/REPORTE.TXT")), expected);
    // Printing closes the window.
    EXPECT_FALSE(w.isVisible());
}

TEST_F(QueryWindow, PrinterChannelAndADayWithoutTickets) {
    t.terminal.catalog->settings.WPuerto = "WINDOW";
    A03_TICKETS w(t.terminal);
    w.show();
    w.TEXT2->setDate(QDate(2026, 12, 1));
    // Moving to a day without tickets leaves one row in the upper grid and empties the lower grid
    // and the totals.
    w.TEXT2->setDate(QDate(2026, 11, 30));
    EXPECT_EQ(w.GRID1->rowCount(), 1);
    EXPECT_EQ(w.grid->rowCount(), 0);
    EXPECT_EQ(w.Text4->text(), "");
    w.IMPRIMIR_Click();
    ASSERT_EQ(t.fake.printer.documents().size(), 1u);
    const auto& lines = t.fake.printer.documents()[0];
    EXPECT_EQ(lines[1].text, "CENTRO DE APUESTAS");
    EXPECT_EQ(lines[1].font, (PrinterFont{"courier NEW", 8, true}));
    // The counts are those of the day listed last: none.
    EXPECT_EQ(lines[lines.size() - 4 - t.terminal.catalog->settings.WFooter].text,
              "Tickets Jugados  = 0000          0");
}

TEST_F(QueryWindow, SavesEachGridAsShownAndThePrintedReportAsPdf) {
    t.terminal.catalog->settings.WPuerto = "WINDOW";
    A03_TICKETS w(t.terminal);
    w.show();
    w.TEXT2->setDate(QDate(2026, 12, 1));
    ASSERT_EQ(w.GRID1->rowCount(), 4);
    // Exports are reached through the grid's own actions, matched by their text.
    const auto save = [](QTableWidget* grid, const QString& text) {
        for (QAction* action : grid->actions())
            if (action->text() == text) action->trigger();
    };

    // Each grid from its own menu: its header row, then its rows, hidden columns left out.
    for (QTableWidget* grid : {w.GRID1, w.grid}) {
        const QString path = grid == w.GRID1 ? "/informes/tickets.csv" : "/informes/jugadas.csv";
        t.fake.fileDialogs.script(path);
        save(grid, "Guardar como CSV...");
        const auto records = testsupport::csvRecords(t.fake.files.content(path));
        ASSERT_EQ(static_cast<int>(records.size()), grid->rowCount()) << path.toStdString();
        for (int r = 0; r < grid->rowCount(); ++r) {
            QStringList shown;
            const QStringList cells = gridRow(grid, r);
            for (int c = 0; c < cells.size(); ++c)
                if (!grid->isColumnHidden(c)) shown << cells[c].trimmed();
            EXPECT_EQ(records[static_cast<std::size_t>(r)], shown) << path.toStdString() << " row " << r;
        }
    }
    // The proposed name carries the listed date in ISO form.
    EXPECT_EQ(t.fake.fileDialogs.asked().front().proposedName, "tickets_2026-12-01.csv");

    t.fake.fileDialogs.script(QString("/informes/tickets.pdf"));
    save(w.grid, "Guardar como PDF...");
    const QByteArray pdf = t.fake.files.content("/informes/tickets.pdf");
    ASSERT_TRUE(pdf.startsWith("%PDF-"));
    w.IMPRIMIR_Click();
    ASSERT_EQ(t.fake.printer.documents().size(), 1u);
    const QStringList printed = testsupport::simplifiedLines(t.fake.printer.documents()[0]);
    ASSERT_TRUE(printed.contains("Reporte de Tickets Emitidos"));
    // The PDF text is compared only when pdftotext can extract it. Without it the test is skipped,
    // and the check that no message appeared is skipped as well.
    const std::optional<QStringList> text = testsupport::pdfTextLines(pdf);
    if (!text) GTEST_SKIP() << "pdftotext is not installed";
    EXPECT_EQ(*text, printed);
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
}

} // namespace
