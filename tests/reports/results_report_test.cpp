/*
 * Checks the cash results report. resultsStatement builds the SQL over accumulated totals for a
 * date range and vendor in one of three kinds, and readResults turns the rows into a table with
 * totals and a balance. resultsFooters formats those totals, and IMPRIME_CUADRE lays out the
 * printed cash balance.
 */
#include "reports/results_report.h"

#include "report_rows.h"

#include <gtest/gtest.h>

using namespace zentavo;
using namespace zentavo::reports;
using namespace zentavo::reports::testing;

namespace {

// Every case shares the date range, the agency and desk 2; only the kind, the desk scope and the
// product vary.
ResultsQuery query(ResultsKind kind, bool allDesks, int product = 0) {
    ResultsQuery q;
    q.firstDay = QStringLiteral("20260301");
    q.lastDay = QStringLiteral("20260310");
    q.WAgencia = QStringLiteral("000101");
    q.kind = kind;
    q.allDesks = allDesks;
    q.desk = 2;
    q.product = product;
    return q;
}

// Expected SQL pieces shared by the cases below, with their spacing kept, because the comparison
// is exact.
const QString sums = QStringLiteral("    SUM(MONTO_JUGADO) AS Tj,     SUM(monto_COMISION_vendedor) AS Tc ,     "
                                    "SUM(monto_premio) AS Tp  FROM acumULADOS WHERE fecha_ACUMULADO  >= '20260301'"
                                    "   and fecha_ACUMULADO  <= '20260310' AND codigo_vendedor = '000101'");
const QString byDate = QStringLiteral("SELECT FECHA_ACUMULADO,codigo_vendedor,substring(codigo_usuario,7,2)wcaja,");

} // namespace

TEST(ResultsStatement, KindsDesksAndProducts) {
    // One desk is matched as the agency code followed by the desk as two digits.
    const QString oneDesk = QStringLiteral(" and codigo_usuario  = '00010102'");
    const QString dateEnd = QStringLiteral(" GROUP BY FECHA_ACUMULADO,codigo_vendedor,substring(codigo_usuario,7,2)"
                                           " ORDER  BY substring(codigo_usuario,7,2),FECHA_ACUMULADo");
    // With every desk, the global kind drops the product filter and orders by position, while the
    // by-date-and-desk kind filters on the product; the by-product kind groups by product and
    // keeps the single desk.
    struct Case {
        const char* what;
        ResultsQuery q;
        QString expected;
    } cases[] = {
        {"global, every desk, product filter ignored", query(ResultsKind::FechaGlobal, true, 16),
         byDate + sums +
             " GROUP BY FECHA_ACUMULADO,codigo_vendedor,substring(codigo_usuario,7,2) ORDER  BY 1,2,3"},
        {"global, one desk", query(ResultsKind::FechaGlobal, false), byDate + sums + oneDesk + dateEnd},
        {"by date and desk, one desk", query(ResultsKind::FechaCaja, false), byDate + sums + oneDesk + dateEnd},
        {"by date and desk, every desk, one product", query(ResultsKind::FechaCaja, true, 16),
         byDate + sums + " and grupolot= 16" + dateEnd},
        {"by product", query(ResultsKind::Productos, false, 1),
         "SELECT grupolot,substring(codigo_usuario,7,2)wcaja," + sums + oneDesk + " and grupolot= 1" +
             " GROUP BY grupolot,substring(codigo_usuario,7,2) ORDER  BY grupolot"},
    };
    for (const Case& c : cases) EXPECT_EQ(resultsStatement(c.q), c.expected) << c.what;
}

TEST(ResultsTable, RowsTotalsAndNegativeBalance) {
    Recordset rs = recordset({table({"FECHA_ACUMULADO", "codigo_vendedor", "wcaja", "Tj", "Tc", "Tp"},
                                    {{text("20260301"), text("000101"), text("01"), num(1000), num(100), num(2000)},
                                     {text("20260302"), text("000101"), text("02"), num(500), num(50), num(0)}})});
    const Catalog catalog = sampleCatalog();
    // A row's balance is played minus commission minus prizes: 1000 - 100 - 2000 = -1100 and 500 -
    // 50 - 0 = 450, so the total balance is -650.
    const ResultsTable t = readResults(rs, query(ResultsKind::FechaCaja, true), catalog);
    ASSERT_EQ(t.rows.size(), 2u);
    EXPECT_EQ(t.rows[0][0], "01/03/2026");
    EXPECT_EQ(t.rows[0][1], "01");
    EXPECT_EQ(t.rows[0][9], "-1.100,00");
    EXPECT_EQ(t.rows[1][9], "450,00");
    EXPECT_DOUBLE_EQ(t.balance, -650);
    // Totals sit in the odd columns 3, 5, 7 and 9, written with '.' for thousands and ',' for
    // decimals.
    const QStringList footers = resultsFooters(t);
    EXPECT_EQ(footers[3], "1.500,00");
    EXPECT_EQ(footers[5], "150,00");
    EXPECT_EQ(footers[7], "2.000,00");
    EXPECT_EQ(footers[9], "-650,00");

    Recordset global = recordset({table({"FECHA_ACUMULADO", "codigo_vendedor", "wcaja", "Tj", "Tc", "Tp"},
                                        {{text("20260301"), text("000101"), text("01"), num(10), num(1), num(0)}})});
    // In the global kind the desk column is left empty.
    EXPECT_EQ(readResults(global, query(ResultsKind::FechaGlobal, true), catalog).rows[0][1], "");

    Recordset products = recordset({table({"grupolot", "wcaja", "Tj", "Tc", "Tp"},
                                          {{whole(16), text("01"), num(10), num(1), num(0)}})});
    const ResultsTable p = readResults(products, query(ResultsKind::Productos, false), catalog);
    // In the by-product kind the first column carries the catalog name for product code 16.
    EXPECT_EQ(p.rows[0][0], "GRANJITA");
    EXPECT_EQ(p.rows[0][1], "01");
}

TEST(ResultsPrint, CuadreWholeWithLargeTotalsInFull) {
    ResultsTable t;
    t.sold = 123456.5;
    t.commission = 1500;
    t.prizes = 0;
    t.balance = t.sold - t.commission;
    CuadrePrintFacts f;
    f.firstDay = QStringLiteral("01/03/2026");
    f.lastDay = QStringLiteral("10/03/2026");
    f.today = QStringLiteral("10/03/2026");
    f.WHoraServ = QStringLiteral("04:05:06 p.m.");
    f.WNombreVendedor = QStringLiteral("AGENCIA CENTRO");
    f.WCaja = 2;
    f.WMargen = 1;
    // Column n means n - 1 blanks in front of the text.
    const auto at = [](int column, const QString& text) { return QString(column - 1, QLatin1Char(' ')) + text; };
    const QStringList expected = {
        at(5, "Quimbo : Cuadre de Caja"),
        at(1, "Del: 01/03/2026  al: 10/03/2026"),
        at(4, "10/03/2026  04:05:06 p.m."),
        at(3, "AG. AGENCIA CENTRO  Caja:02"),
        at(1, "-------------------------------"),
        at(2, "TOTAL VENTA..... = 123.456,50 "),   // 10 characters: printed as it is
        at(2, "TOTAL COMISION.. =  1.500,00 "),    // 8 characters: one fill
        at(2, "TOTAL PREMIOS... =       0,00 "),   // 4 characters: six of fill
        at(2, "BALANCE......... = 121.956,50 "),
        at(1, "-------------------------------"),
    };
    // Lines are centred on 32 from margin 1. The 23-character title starts at 1 + (32 - 23) / 2 =
    // 5, the 30-character total lines start at column 2, and the desk is printed with two digits.
    EXPECT_EQ(IMPRIME_CUADRE(f, t), expected);
}
