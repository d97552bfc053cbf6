/*
 * Covers the cash-control, monthly account statement, lottery results and two-product statement
 * windows against the same demo-server fixture. Opening a window runs its first activation, which
 * already fills its grid. The tests then call the form routines CUADRE_CAJA, ESTADO_CUENTA,
 * ATRAS_Click and Form_Activate directly. The account-statement tests also read the server log
 * from a logSize() mark, to see which balance month and which database each run asked for.
 */
#include "reports/windows/A00_TAK_CUADRE.h"
#include "reports/windows/A06_GANADORES.h"
#include "reports/windows/BANCA20.h"
#include "reports/windows/BANCA20_rul.h"
#include "reports/windows/ReportGrid.h"

#include "catalog/catalog.h"
#include "window_fixture.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

using namespace zentavo;
using namespace zentavo::reports;
using namespace zentavo::reports::testing;

namespace {

// True when any logged statement contains fragment, false on an empty log.
bool logHas(const QStringList& log, const QString& fragment) {
    for (const QString& line : log)
        if (line.contains(fragment)) return true;
    return false;
}

} // namespace

using StatementWindows = ReportWindowTest;

// Both date edits are moved back one day before CUADRE_CAJA runs. Row 0 is the ticket paid at this
// desk, with an amount in column 6 and none in column 7. Row 2 is desk 02's ticket paid here, with
// '02' in column 10 and its amount in column 9. The two kinds of payment differ only in the case
// of column 3. The footer shows 2 tickets even though three rows are listed.
TEST_F(StatementWindows, CashControlSplitsWhoPaid) {
    A00_TAK_CUADRE* w = open<A00_TAK_CUADRE>();
    EXPECT_EQ(w->text3->date(), QDate(2026, 12, 11));
    w->text3->setDate(QDate(2026, 12, 10));
    w->TEXT2->setDate(QDate(2026, 12, 10));
    w->CUADRE_CAJA();
    // Desk 01 sold two tickets (one paid here, one cancelled) and paid desk 02's triple.
    ASSERT_EQ(w->grid->rows().size(), 3u);
    EXPECT_EQ(w->grid->cell(0, 3), "PAGADO");
    EXPECT_FALSE(w->grid->cell(0, 6).isEmpty());
    EXPECT_TRUE(w->grid->cell(0, 7).isEmpty());
    EXPECT_EQ(w->grid->cell(2, 3), "Pagado");
    EXPECT_EQ(w->grid->cell(2, 10), "02");
    EXPECT_FALSE(w->grid->cell(2, 9).isEmpty());
    EXPECT_EQ(w->grid->footer(0), "Tickets=");
    EXPECT_EQ(w->grid->footer(1), "2");
    EXPECT_TRUE(w->Text1[2]->text().startsWith(QStringLiteral("Cuadre de Caja: ")));
    EXPECT_FALSE(w->Text1[0]->text().isEmpty());
}

// Opening the window loads the terminal's month: Text3 holds the two-digit month, Text5 the
// previous month's closing balance, and GridDet one row per day. Days with no movement show empty
// cells. Sundays are labelled with '-DOM' and get their own background colour.
TEST_F(StatementWindows, AccountStatementOfTheMonth) {
    BANCA20* w = open<BANCA20>();
    EXPECT_EQ(w->Text3->text(), "12");
    EXPECT_EQ(w->Text5->text(), "1.250,00"); // November's closing balance; amounts with two decimals
    ASSERT_EQ(w->GridDet->rows().size(), 31u);
    EXPECT_EQ(w->GridDet->cell(0, 7), "500,00"); // Entradas of the 1st
    EXPECT_EQ(w->GridDet->cell(0, 9), "20,00");
    EXPECT_EQ(w->GridDet->cell(0, SaldoColumn), "770,00");
    EXPECT_EQ(w->GridDet->cell(0, CommentColumn), "DEPOSITO BANCO");
    EXPECT_EQ(w->GridDet->cell(2, SaldoColumn), ""); // nothing on the 3rd
    EXPECT_EQ(w->GridDet->cell(5, 0), "06-DOM");
    const QModelIndex sunday = w->GridDet->model().index(5, 0);
    EXPECT_EQ(w->GridDet->model().data(sunday, Qt::BackgroundRole).value<QColor>(), vbColor(0xF0C90B));

    // For month 1 the previous balance is read from month 12 of the year before, so 2027/1 asks
    // for '202612'. Text3 is rewritten zero-padded.
    const auto from = logSize();
    w->Text2->setText(QStringLiteral("2027"));
    w->Text3->setText(QStringLiteral("1"));
    w->ESTADO_CUENTA();
    EXPECT_EQ(w->Text3->text(), "01");
    EXPECT_TRUE(logHas(statementsFrom(from), QStringLiteral("FECHA_SALDO  = '202612'")));
    EXPECT_TRUE(logHas(statementsFrom(from), QStringLiteral("= '202701'")));

    // A leap-year February gives 29 rows. Month 13 is refused with a Warning box.
    w->Text2->setText(QStringLiteral("2028"));
    w->Text3->setText(QStringLiteral("2"));
    w->ESTADO_CUENTA();
    EXPECT_EQ(w->GridDet->rows().size(), 29u);
    w->Text3->setText(QStringLiteral("13"));
    w->ESTADO_CUENTA();
    EXPECT_EQ(shown().back().icon, MessageIcon::Warning);
}

// The window starts on the terminal's day, written dd/MM/yyyy, with the product list filled and no
// results yet. ATRAS_Click steps back one day and shows results. A second Form_Activate resets the
// day but does not add the products again, so the list count is unchanged.
TEST_F(StatementWindows, LotteryResultsStepDays) {
    A06_GANADORES* w = open<A06_GANADORES>();
    EXPECT_EQ(w->Text1->text(), "11/12/2026");
    const int products = w->List9->count();
    EXPECT_GT(products, 0);
    EXPECT_TRUE(w->Grid->rows().empty()); // today's draws are still to come
    w->ATRAS_Click();
    EXPECT_EQ(w->Text1->text(), "10/12/2026");
    ASSERT_FALSE(w->Grid->rows().empty());
    EXPECT_EQ(w->Grid->cell(0, 0).trimmed().left(2), "LA");
    w->Form_Activate(); // again: back to today, the list not repeated
    EXPECT_EQ(w->Text1->text(), "11/12/2026");
    EXPECT_EQ(w->List9->count(), products);
}

// With the vendor marked deactivated on the central server, deactivated() reports it. Stepping
// back then shows no results and the product list stays empty.
TEST_F(StatementWindows, DeactivatedVendorSeesNoResults) {
    central.admin().setVendorDeactivated("000101", true);
    A06_GANADORES* w = open<A06_GANADORES>();
    EXPECT_TRUE(w->deactivated());
    w->ATRAS_Click();
    EXPECT_TRUE(w->Grid->rows().empty());
    EXPECT_EQ(w->List9->count(), 0);
}

// Opening BANCA20_rul switches to the accounting database for the main grid, then back to the
// terminal's own database for the roulette figures, so both use statements appear in the log. The
// main grid has a row per day plus a TOTALES row, 32 for a 31-day month, and column 16 holds the
// day's comment.
TEST_F(StatementWindows, TwoProductStatementSwitchesBack) {
    const auto from = logSize();
    BANCA20_rul* w = open<BANCA20_rul>();
    const QStringList log = statementsFrom(from);
    EXPECT_TRUE(logHas(log, QStringLiteral("use castaluz")));
    EXPECT_TRUE(logHas(log, QStringLiteral("use RULET")));
    EXPECT_EQ(w->Text1->text(), "1.250,00");
    ASSERT_EQ(w->grid->rows().size(), 32u);
    EXPECT_EQ(w->grid->cell(31, 0), "TOTALES");
    EXPECT_FALSE(w->grid->cell(0, 1).isEmpty());
    EXPECT_EQ(w->grid->cell(0, 16), "TRAMAL");
    // The roulette sales come from the terminal's own database again.
    EXPECT_FALSE(w->GRID2->cell(9, 1).isEmpty());
    EXPECT_FALSE(w->GRID2->cell(31, 1).isEmpty());
}
