/*
 * Checks the cash control report of one desk. readCashControl reads the desk's sold tickets and
 * the other desks' tickets paid here into 12-column rows and totals, and cashBalanceLine and
 * cashControlFooters write those totals out.
 */
#include "reports/cash_control.h"

#include "report_rows.h"

#include <gtest/gtest.h>

using namespace zentavo;
using namespace zentavo::reports;
using namespace zentavo::reports::testing;

namespace {

const QStringList sold = {"fecha", "TICKET", "STATUS", "Jugada", "premio", "fpago", "cajapago"};
const QStringList others = {"fechatk", "TICKET", "maquina", "totpremios", "cajaventa"};

} // namespace

TEST(CashControl, WhoPaidDecidesTheColumns) {
    // Desk 5. Ticket 1 paid here ("05" is desk 5), ticket 2 paid by desk 3, ticket 3 sold and
    // unpaid; ticket 9 of desk 2 paid here.
    Recordset rs = recordset(
        {table(sold, {{text("20260310"), whole(1), whole(3), num(1000), num(200), text("2026-03-10 11:00"), text("05")},
                      {text("20260310"), whole(2), whole(3), num(300), num(100), text("2026-03-10 12:00"), text("3")},
                      {text("20260310"), whole(3), whole(0), num(200), num(0), text(""), text("")}}),
         table(others, {{text("20260309"), whole(9), text("PC-2"), num(50), text("02")}})});
    // The paying desk is compared as a number, so "05" matches desk 5. A prize paid here goes to
    // column 6; one paid elsewhere goes to column 7, with the desk in two digits in column 8.
    const CashControl c = readCashControl(rs, 5);
    ASSERT_EQ(c.rows.size(), 4u);
    const QStringList& paidHere = c.rows[0];
    EXPECT_EQ(paidHere[6], "200,00");
    EXPECT_EQ(paidHere[7], "");
    EXPECT_EQ(paidHere[8], "");
    const QStringList& paidElsewhere = c.rows[1];
    EXPECT_EQ(paidElsewhere[6], "");
    EXPECT_EQ(paidElsewhere[7], "100,00");
    EXPECT_EQ(paidElsewhere[8], "03");
    EXPECT_EQ(c.rows[2][3], "NORMAL");
    const QStringList& otherDesk = c.rows[3];
    // A ticket from another desk shows its date as dd/MM/yyyy, the ticket in six digits, Pagado,
    // the prize in column 9, the selling desk and the machine.
    EXPECT_EQ(otherDesk, QStringList({"09/03/2026", "000009", "", "Pagado", "", "", "", "", "", "50,00", "02", "PC-2"}));

    // Column 7 does not reduce the balance; columns 6 and 9 do; the second set adds no sales.
    EXPECT_DOUBLE_EQ(c.sold, 1500);
    // Prizes add both columns, 200 + 100, while sales and the ticket count come from the first
    // table only.
    EXPECT_DOUBLE_EQ(c.prizes, 300);
    EXPECT_EQ(c.ticketsSold, 3);
    EXPECT_EQ(cashBalanceLine(c), "Cuadre de Caja: 1.500,00 - 200,00 - 50,00 = 1.250,00");
    const QStringList footers = cashControlFooters(c);
    EXPECT_EQ(footers[0], "Tickets=");
    EXPECT_EQ(footers[1], "3");
    EXPECT_EQ(footers[4], "1.500,00");
    EXPECT_EQ(footers[7], "100,00");
    EXPECT_EQ(footers[9], "50,00");
}

TEST(CashControl, NoRowsLeavesFootersAndBalanceBlank) {
    // With no rows, every footer and the balance line are empty instead of zeros.
    Recordset rs = recordset({table(sold, {}), table(others, {})});
    const CashControl c = readCashControl(rs, 1);
    EXPECT_TRUE(c.rows.empty());
    EXPECT_EQ(cashBalanceLine(c), "");
    EXPECT_EQ(cashControlFooters(c).join(QString()), "");
}

TEST(CashControl, LargeBalanceKeepsItsSeparators) {
    Recordset rs = recordset({table(sold, {{text("20260310"), whole(1), whole(0), num(2500000), num(0), text(""),
                                            text("")}}),
                              table(others, {})});
    EXPECT_EQ(cashBalanceLine(readCashControl(rs, 1)), "Cuadre de Caja: 2.500.000,00 - 0,00 - 0,00 = 2.500.000,00");
}
