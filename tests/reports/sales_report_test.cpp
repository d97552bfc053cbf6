/*
 * Checks the sales report. salesByDeskStatement and salesByProductStatement build SQL over plays
 * for a period, and readSalesByDesk and readSalesByProduct turn the rows into wide tables whose
 * footers hold formatted totals. IMPRIME_DETALLADA and IMPRIME_RESUMIDA print the detailed and
 * summary layouts from those tables.
 */
#include "reports/sales_report.h"

#include "report_rows.h"

#include <gtest/gtest.h>

using namespace zentavo;
using namespace zentavo::reports;
using namespace zentavo::reports::testing;

namespace {

// The first six characters of WUsuario become the agency condition; desk 5 is used unless every
// desk is asked for.
SalesQuery query() {
    SalesQuery q;
    q.firstDay = QStringLiteral("20260301");
    q.lastDay = QStringLiteral("20260307");
    q.WUsuario = QStringLiteral("00010101");
    q.desk = 5;
    return q;
}

} // namespace

TEST(SalesStatements, ByDeskVariants) {
    const QString start = QStringLiteral(" SELECT fecha_jugada, substring(codigo_usuario,7,2) caja "
                                         " ,sUM(MONTO_JUGADO) AS JUGADA  ,sUM(MONTO_premio) AS premio ");
    const QString where = QStringLiteral(" FROM jugadas      WHERE fecha_JUGADA  >= '20260301'  and fecha_JUGADA  <= "
                                         "'20260307' AND substring(codigo_usuario,1,6) = '000101'");
    const QString summaryEnd = QStringLiteral(" GROUP BY substring(codigo_usuario,7,2),fecha_jugada ORDER BY "
                                              "substring(codigo_usuario,7,2),fecha_jugada");
    const QString detailGroup = QStringLiteral(
        " GROUP BY  substring(codigo_usuario,7,2),fecha_jugada,NUMERO_TICKET,HORA_JUGADA,status_ticket");
    const QString detailOrder = QStringLiteral(" ORDER BY caja,fecha_jugada, NUMERO_TICKET,HORA_JUGADA");
    const QString detailColumns = QStringLiteral("  , NUMERO_TICKET, hora_jugada, status_ticket as st");

    SalesQuery ownDesk = query(); // "Resumida ", "Validos", one desk typed as 5
    SalesQuery allDetailed = query();
    allDetailed.allDesks = true;
    allDetailed.detailed = true;
    allDetailed.status = 5; // "Todos": no condition
    allDetailed.product = 16;
    SalesQuery summaryProduct = query();
    summaryProduct.product = 16;
    summaryProduct.status = 2;

    // The typed desk becomes two digits, and the default status leaves out status 1.
    EXPECT_EQ(salesByDeskStatement(ownDesk),
              start + where + QStringLiteral(" and substring(codigo_usuario,7,2) = '05'") +
                  QStringLiteral(" and status_ticket <> 1  ") + summaryEnd);
    // Asking for every desk drops the desk condition. The detailed form adds ticket, time and
    // status columns and groups and orders by them, and the product also joins the SELECT and the
    // GROUP BY.
    EXPECT_EQ(salesByDeskStatement(allDetailed), start + detailColumns + QStringLiteral(" , grupolot  ") + where +
                                                     QStringLiteral(" and grupolot= 16") + detailGroup +
                                                     QStringLiteral(" ,grupolot ") + detailOrder);
    // Status 2 takes status 2 or 3.
    EXPECT_EQ(salesByDeskStatement(summaryProduct),
              start + where + QStringLiteral(" and substring(codigo_usuario,7,2) = '05'") +
                  QStringLiteral(" and (status_ticket = 2  or status_ticket = 3)  ") +
                  QStringLiteral(" and grupolot= 16") + summaryEnd);
}

TEST(SalesStatements, ByProductIgnoresDeskAndProductFilters) {
    SalesQuery q = query();
    q.allDesks = true;
    q.desk = 7;
    q.product = 16;
    q.status = 3;
    // The by-product statement matches the full WUsuario and keeps the status condition, even with
    // every desk asked for.
    EXPECT_EQ(salesByProductStatement(q),
              QStringLiteral(" SELECT grupolot, sUM(MONTO_JUGADO) AS JUGADA  ,sUM(MONTO_premio) AS premio "
                             " ,substring(codigo_usuario,7,2) caja  FROM jugadas    "
                             "  WHERE fecha_JUGADA  >= '20260301'  and fecha_JUGADA  <= '20260307'"
                             " AND CODIGO_USUARIO  = '00010101' and status_ticket = 3  "
                             " GROUP BY substring(codigo_usuario,7,2) ,grupolot"
                             " ORDER BY substring(codigo_usuario,7,2) ,grupolot"));
}

TEST(SalesTable, EmptyPeriodFootersAreFormattedZeros) {
    Recordset rs = recordset({table({"fecha_jugada", "caja", "JUGADA", "premio"}, {})});
    // Even with no rows the totals are there, written as zero with two decimals.
    const SalesTable t = readSalesByDesk(rs, false);
    EXPECT_TRUE(t.rows.empty());
    const QStringList footers = salesByDeskFooters(t);
    EXPECT_EQ(footers[1], "0,00");
    EXPECT_EQ(footers[5], "0,00");
    EXPECT_EQ(footers[7], "0,00");
}

TEST(SalesTable, DetailedRowsAndProducts) {
    Recordset rs = recordset({table({"fecha_jugada", "caja", "JUGADA", "premio", "NUMERO_TICKET", "hora_jugada", "st"},
                                    {{text("20260302"), text("05"), num(1234.5), num(0), whole(42), text("1015"),
                                      whole(3)}})});
    const SalesTable t = readSalesByDesk(rs, true);
    ASSERT_EQ(t.rows.size(), 1u);
    const QStringList& r = t.rows[0];
    // The date is reordered to day/month/year, the ticket is padded to six digits and the time is
    // kept as given. Status 3 shows as PAGADO, and amounts are written with two decimals and '.'
    // thousands.
    EXPECT_EQ(r[0], "02/03/2026");
    EXPECT_EQ(r[1], "000042");
    EXPECT_EQ(r[2], "1015");
    EXPECT_EQ(r[3], "PAGADO");
    EXPECT_EQ(r[5], "1.234,50");
    EXPECT_EQ(r[7], "0,00");
    EXPECT_EQ(r[15], "05");

    const Catalog catalog = sampleCatalog();
    Recordset products = recordset({table({"grupolot", "JUGADA", "premio", "caja"},
                                          {{whole(16), num(100), num(50), text("01")},
                                           {whole(99), num(10), num(0), text("01")}})});
    const SalesTable p = readSalesByProduct(products, catalog);
    ASSERT_EQ(p.rows.size(), 2u);
    // Product 16 is named from the catalog; product 99 is not in it and gets an empty name. Its
    // amounts still count in the footer totals, 100 + 10 = 110 and 50 + 0 = 50.
    EXPECT_EQ(p.rows[0][12], "GRANJITA");
    EXPECT_EQ(p.rows[1][12], ""); // a product the catalog does not know
    EXPECT_EQ(salesByProductFooters(p)[13], "110,00");
    EXPECT_EQ(salesByProductFooters(p)[14], "50,00");
}

namespace {

// Margin 0 and two footer lines; the label is the first status filter's, printed below as 'Tickets
// Validos'.
SalesPrintFacts facts() {
    SalesPrintFacts f;
    f.label = statusFilters()[0].label;
    f.firstDay = QStringLiteral("01/03/2026");
    f.lastDay = QStringLiteral("07/03/2026");
    f.today = QStringLiteral("07/03/2026");
    f.WHoraServ = QStringLiteral("10:15:00 a.m.");
    f.WNombreVendedor = QStringLiteral(" AGENCIA CENTRO ");
    f.WCaja = 1;
    f.WMargen = 0;
    f.WFooter = 2;
    return f;
}

// Two desks, the same day under each: the day block starts again for the second desk.
SalesTable detailedTable() {
    // Statuses 0, 2 and 1 print as NORMAL, NO PAGA and ANULADO in the detailed listing.
    Recordset rs = recordset(
        {table({"fecha_jugada", "caja", "JUGADA", "premio", "NUMERO_TICKET", "hora_jugada", "st"},
               {{text("20260302"), text("01"), num(20), num(0), whole(1), text("0900"), whole(0)},
                {text("20260303"), text("01"), num(12345678), num(1500.75), whole(2), text("0910"), whole(2)},
                {text("20260302"), text("02"), num(5), num(0), whole(3), text("0920"), whole(1)}})});
    return readSalesByDesk(rs, true);
}

} // namespace

// A line printed at a column: the text after column - 1 blanks.
QString at(int column, const char* text) {
    return QString(column - 1, QLatin1Char(' ')) + QString::fromUtf8(text);
}

TEST(SalesPrint, DetailedReportWhole) {
    const QString rule = QStringLiteral("-------------------------------");
    const QStringList expected = {
        at(3, "Quimbo: Reporte de Ventas"),
        at(8, "Tickets Validos"),
        "Del: 01/03/2026  al: 07/03/2026",
        at(3, "07/03/2026  10:15:00 a.m."),
        at(2, "AG. AGENCIA CENTRO  Caja:01"),
        rule,
        "Ticket Status    Ventas Premios",
        rule,
        at(16, ""),
        "Día = 02/03/2026",
        rule,
        "000001 NORMAL        20       0",
        at(16, ""),
        "Día = 03/03/2026",
        rule,
        "000002 NO PAGA 12345678    1500",
        at(16, ""),
        "Día = 02/03/2026",
        rule,
        "000003 ANULADO        5       0",
        rule,
        "  Totales       12.345.703    1.500",
        rule,
        "",
        "",
    };
    // Each day block opens with a 15-blank line, the day and a rule, and it starts again for a new
    // desk. Rows print amounts without decimals or grouping, while the total 20 + 12345678 + 5 =
    // 12345703 is grouped. The two footer lines are empty under the default feed.
    EXPECT_EQ(IMPRIME_DETALLADA(facts(), detailedTable()), expected);
}

TEST(SalesPrint, SummaryReportWhole) {
    Recordset rs = recordset({table({"fecha_jugada", "caja", "JUGADA", "premio"},
                                    {{text("20260302"), text("01"), num(1500.9), num(0)},
                                     {text("20260303"), text("02"), num(123456789), num(25)}})});
    SalesPrintFacts f = facts();
    f.WMargen = 3;
    f.WFooter = 1;
    f.feed = ReportFeed::Blank;
    const QString rule = at(3, "-------------------------------");
    const QStringList expected = {
        at(5, "Reporte de Ventas Resumidas"),
        at(11, "Tickets Validos"),
        at(3, "Del: 01/03/2026  al: 07/03/2026"),
        at(6, "07/03/2026  10:15:00 a.m."),
        at(5, "AG. AGENCIA CENTRO  Caja:01"),
        rule,
        "Taq  Fecha     Ventas   Premios",
        rule,
        "01 02/03/26     1.500         0",
        "02 03/03/26 123.456.789        25",
        rule,
        "  Totales   123.458.289        25",
        rule,
        " ",
    };
    // Margin 3 shifts the heading block and the rules, so the 27-character title is centred to 3 +
    // (32 - 27) / 2 = 5, but the data rows are not shifted. Dates shorten to two-digit years,
    // amounts lose their decimals, and one Blank footer line is a single blank.
    EXPECT_EQ(IMPRIME_RESUMIDA(f, readSalesByDesk(rs, false)), expected);
}
