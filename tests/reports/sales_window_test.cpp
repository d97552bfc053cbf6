/*
 * Drives the sales report window and the results window through the ReportWindowTest fixture,
 * which logs in on the embedded demo server with the clock set to the demo day. Each test opens a
 * window with open<>(), which shows it and so runs its first query. The test then sets controls
 * directly and calls the click handlers the way the form would. Queries are checked by taking a
 * logSize() mark and reading the server's statement log from it, and popups through shown(), whose
 * last entry is the latest message box. Results are read back from the grid cell by cell, with
 * footers, caption and colours.
 */
#include "reports/windows/A01_ventas.h"
#include "reports/windows/ReportGrid.h"
#include "reports/windows/a02_resultados.h"
#include "reports/windows/report_window.h"

#include "catalog/catalog.h"
#include "window_fixture.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

using namespace zentavo;
using namespace zentavo::reports;
using namespace zentavo::reports::testing;

namespace {

const QDate Yesterday(2026, 12, 10);

// True as soon as one logged statement contains fragment; an empty log gives false.
bool logHas(const QStringList& log, const QString& fragment) {
    for (const QString& line : log)
        if (line.contains(fragment)) return true;
    return false;
}

} // namespace

using SalesWindow = ReportWindowTest;

// With WVerCaja off the desk field is read-only and holds the terminal's own desk, so the first
// query covers that desk alone on the demo day. The desk shows as '1' in the field but as '01' in
// grid column 15, and footers use a decimal comma.
TEST_F(SalesWindow, OpensOnTheServerDaySummaryOfTheOwnDesk) {
    term().catalog->settings.WVerCaja = false;
    A01_ventas* w = open<A01_ventas>();
    EXPECT_TRUE(w->Option2[2]->isChecked());
    EXPECT_TRUE(w->Option10[0]->isChecked());
    EXPECT_FALSE(w->Check1->isEnabled());
    EXPECT_TRUE(w->Text6[0]->isReadOnly());
    EXPECT_EQ(w->Text6[0]->text(), "1");
    ASSERT_EQ(w->grid->rows().size(), 1u); // desk 01 today; its cancelled ticket is not valid
    EXPECT_EQ(w->grid->cell(0, 0), "11/12/2026");
    EXPECT_EQ(w->grid->cell(0, 15), "01");
    EXPECT_EQ(w->grid->footer(1), "1,00");
    EXPECT_EQ(w->grid->caption(), " Tickets Validos  del: 11/12/2026  al. 11/12/2026");
}

// A typed desk number is padded to two digits and placed in a substring filter on codigo_usuario.
// A value that is not a number is refused with a warning before any statement reaches the server.
TEST_F(SalesWindow, DeskFiltersAndTypedDeskChecked) {
    A01_ventas* w = open<A01_ventas>();
    ASSERT_TRUE(w->Check1->isEnabled());
    w->Text6[0]->setText(QStringLiteral("5"));
    auto from = logSize();
    w->Command1_Click();
    // The typed '5' reaches the server as '05', inside doubled single quotes.
    EXPECT_TRUE(logHas(statementsFrom(from), QStringLiteral("substring(codigo_usuario,7,2) = ''05''")));
    EXPECT_TRUE(w->grid->rows().empty());

    // Text with a letter and a quote sends nothing to the server, so the log slice stays empty and
    // a Warning box is the only effect.
    w->Text6[0]->setText(QStringLiteral("x'"));
    from = logSize();
    w->Command1_Click();
    EXPECT_TRUE(statementsFrom(from).isEmpty());
    ASSERT_FALSE(shown().empty());
    EXPECT_EQ(shown().back().icon, MessageIcon::Warning);

    w->Check1->setChecked(true);
    w->Option10_Click(5); // "Todos": every desk, cancelled tickets included
    // Two rows here, against the single valid row the opening test finds for one desk.
    EXPECT_EQ(w->grid->rows().size(), 2u);

    // "Productos" ignores the desk controls and the product filter.
    w->List1->setCurrentRow(2);
    // The row is selected and its handler then called directly, because these tests fire handlers
    // by hand.
    w->List1_Click(w->List1->item(2));
    from = logSize();
    w->Option2[0]->setChecked(true);
    w->Option2_Click(0);
    // The product report filters on the whole CODIGO_USUARIO value instead of the desk substring,
    // and no grupolot condition appears.
    EXPECT_TRUE(logHas(statementsFrom(from), QStringLiteral("AND CODIGO_USUARIO  = ''00010101''")));
    EXPECT_FALSE(logHas(statementsFrom(from), QStringLiteral("grupolot= ")));
    EXPECT_FALSE(w->grid->cell(0, 12).isEmpty());
}

// The period option is selected and its handler run before the dates are set, so Command1_Click
// queries the explicit range. A range with no demo sales yields no rows but still writes '0,00' in
// footers 1, 5 and 7 instead of leaving them blank.
TEST_F(SalesWindow, EmptyPeriodShowsZeroFooters) {
    A01_ventas* w = open<A01_ventas>();
    w->Option1[54]->setChecked(true);
    w->Option1_Click(54);
    w->TEXT1->setDate(QDate(2026, 1, 5));
    w->TEXT2->setDate(QDate(2026, 1, 6));
    w->Command1_Click();
    EXPECT_TRUE(w->grid->rows().empty());
    // The streamed column index shows which footer failed.
    for (int c : {1, 5, 7}) EXPECT_EQ(w->grid->footer(c), "0,00") << c;
}

// openWindow is replaced with a recorder that reports success, so a row activation can be seen
// without a real window opening.
TEST_F(SalesWindow, DetailedRowOpensTheTicketDetail) {
    QStringList opened;
    term().openWindow = [&opened](const QString& code) {
        opened << code;
        return true;
    };
    A01_ventas* w = open<A01_ventas>();
    w->grid_RowActivated(0); // the summary opens nothing
    EXPECT_TRUE(opened.isEmpty());
    // Option2[1] switches to the per-ticket listing. Only there does activation ask for A31_TICKET
    // and record fecha as yyyymmdd, the ticket number from column 1 and the desk as an integer.
    w->Option2[1]->setChecked(true);
    w->Option2_Click(1);
    ASSERT_FALSE(w->grid->rows().empty());
    w->grid_RowActivated(0);
    EXPECT_EQ(opened, QStringList{"A31_TICKET"});
    EXPECT_EQ(w->lastDetail().fecha, "20261211");
    EXPECT_EQ(w->lastDetail().ticket, w->grid->cell(0, 1).toInt());
    EXPECT_EQ(w->lastDetail().caja, 1);
}

// A WPuerto value that names no usable port is replaced by the file path, and the summary is
// written there. The file is read back as Latin-1. QPointer lets the last check accept a window
// that printing either deleted or hid.
TEST_F(SalesWindow, PrintsTheSummaryOnTheFileChannel) {
    term().catalog->settings.WPuerto = QStringLiteral("XXX");
    A01_ventas* w = open<A01_ventas>();
    QPointer<QWidget> alive(w);
    w->Picture1_Click();
    EXPECT_EQ(term().catalog->settings.WPuerto, "C:/WWTICKET.TXT");
    const QString printed = QString::fromLatin1(terminal.fake.files.content(QStringLiteral("C:/WWTICKET.TXT")));
    EXPECT_TRUE(printed.startsWith(QStringLiteral("\x0f\r\n")));
    EXPECT_TRUE(printed.contains(QStringLiteral("Reporte de Ventas Resumidas")));
    EXPECT_TRUE(printed.contains(QStringLiteral("Taq  Fecha     Ventas   Premios")));
    EXPECT_TRUE(alive.isNull() || !alive->isVisible());
}

// With the fake printer unavailable, Picture1_Click ends with PrintFailureText shown as a Critical
// box.
TEST_F(SalesWindow, PrintFailureIsReported) {
    terminal.fake.printer.available = false;
    A01_ventas* w = open<A01_ventas>();
    w->Picture1_Click();
    ASSERT_FALSE(shown().empty());
    EXPECT_EQ(shown().back().text, PrintFailureText);
    EXPECT_EQ(shown().back().icon, MessageIcon::Critical);
}

using ResultsWindow = ReportWindowTest;

// RUN_Click checks the date order before querying: a start later than the end sends no statement
// and shows a Critical message.
TEST_F(ResultsWindow, RefusesAReversedPeriod) {
    a02_resultados* w = open<a02_resultados>();
    w->TEXT1->setDate(QDate(2026, 12, 11));
    w->TEXT2->setDate(QDate(2026, 12, 10));
    const auto from = logSize();
    w->RUN_Click();
    EXPECT_TRUE(statementsFrom(from).isEmpty());
    ASSERT_FALSE(shown().empty());
    EXPECT_EQ(shown().back().text, "ERROR : FECHA DESDE MAYOR QUE FECHA HASTA");
    EXPECT_EQ(shown().back().icon, MessageIcon::Critical);
}

// Column 9 holds the balance. A negative figure is painted red both in its cell, through the
// model's ForegroundRole, and in the footer. The second half queries every desk in one statement
// grouped by date, where column 1 stays empty, and then prints the cuadre.
TEST_F(ResultsWindow, NegativeBalanceInRedAndPrintedCuadre) {
    a02_resultados* w = open<a02_resultados>();
    EXPECT_TRUE(w->Option2[1]->isChecked());
    w->Option1[51]->setChecked(true);
    w->Option1_Click(51); // yesterday: desk 01's winner paid more than it sold
    ASSERT_EQ(w->grid->rows().size(), 1u);
    EXPECT_EQ(w->grid->cell(0, 0), "10/12/2026");
    EXPECT_TRUE(w->grid->cell(0, 9).startsWith(QLatin1Char('-')));
    const QModelIndex balance = w->grid->model().index(0, 9);
    EXPECT_EQ(w->grid->model().data(balance, Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
    EXPECT_EQ(w->grid->footerColor(9), QColor(255, 0, 0));

    // Every desk in one statement by date: the desk column stays empty.
    w->Check1->setChecked(true);
    w->Option2[0]->setChecked(true);
    w->Option2_Click(0);
    ASSERT_FALSE(w->grid->rows().empty());
    EXPECT_EQ(w->grid->cell(0, 1), "");

    // With WPuerto set to a file path, Picture1_Click writes there, so the printed text can be
    // read back from the fake file system.
    term().catalog->settings.WPuerto = QStringLiteral("C:/CUADRE.TXT");
    w->Picture1_Click();
    const QString printed = QString::fromLatin1(terminal.fake.files.content(QStringLiteral("C:/CUADRE.TXT")));
    EXPECT_TRUE(printed.contains(QStringLiteral("Quimbo : Cuadre de Caja")));
    EXPECT_TRUE(printed.contains(QStringLiteral("Del: 10/12/2026  al: 10/12/2026")));
    EXPECT_TRUE(printed.contains(QStringLiteral("BALANCE......... = ")));
}
