/*
 * Builds the results statement over the daily totals table and reads its grouped rows into a
 * 13-column table with running totals. It also formats the footers from those totals and prints
 * the cash balance from them. resultsStatement and readResults must get the same ResultsQuery,
 * because readResults picks the first column and whether to fill the desk column from the kind and
 * isGlobalAllDesks, matching what the statement selected and grouped.
 */
#include "reports/results_report.h"

#include "connection/dates.h"
#include "connection/formats.h"
#include "connection/sql_text.h"

namespace zentavo::reports {

namespace {

QString amount(double value) {
    return Format(value, QStringLiteral("###,##0.00"));
}

// RELLENA_MONTO gives an empty text for amounts longer than 9 characters, so larger totals print
// without fill instead of disappearing.
QString filled(double total) {
    const QString text = Format(total, QStringLiteral("##,###,##0.00"));
    const QString withFill = RELLENA_MONTO(text);
    return withFill.isEmpty() ? text : withFill;
}

} // namespace

// The product kind groups by product and desk; the other kinds group by date, agency and desk.
// Agency and period always filter.
QString resultsStatement(const ResultsQuery& q) {
    const bool byProduct = q.kind == ResultsKind::Productos;
    QString sql = byProduct ? QStringLiteral("SELECT grupolot,substring(codigo_usuario,7,2)wcaja,")
                            : QStringLiteral("SELECT FECHA_ACUMULADO,codigo_vendedor,substring(codigo_usuario,7,2)wcaja,");
    sql += QStringLiteral("    SUM(MONTO_JUGADO) AS Tj, ");
    sql += QStringLiteral("    SUM(monto_COMISION_vendedor) AS Tc , ");
    sql += QStringLiteral("    SUM(monto_premio) AS Tp ");
    sql += QStringLiteral(" FROM acumULADOS");
    sql += QStringLiteral(" WHERE fecha_ACUMULADO  >= '") + SqlText(q.firstDay) + QStringLiteral("'");
    sql += QStringLiteral("   and fecha_ACUMULADO  <= '") + SqlText(q.lastDay) + QStringLiteral("'");
    sql += QStringLiteral(" AND codigo_vendedor = '") + SqlText(q.WAgencia) + QStringLiteral("'");
    // This case returns before the desk and product filters, so a chosen product is ignored here.
    if (isGlobalAllDesks(q)) {
        sql += QStringLiteral(" GROUP BY FECHA_ACUMULADO,codigo_vendedor,substring(codigo_usuario,7,2)");
        sql += QStringLiteral(" ORDER  BY 1,2,3");
        return sql;
    }
    if (!q.allDesks)
        sql += QStringLiteral(" and codigo_usuario  = '") + SqlText(q.WAgencia) + Format(q.desk, QStringLiteral("00")) +
               QStringLiteral("'");
    if (q.product > 0) sql += QStringLiteral(" and grupolot= ") + QString::number(q.product);
    if (byProduct) {
        sql += QStringLiteral(" GROUP BY grupolot,substring(codigo_usuario,7,2)");
        sql += QStringLiteral(" ORDER  BY grupolot");
    } else {
        sql += QStringLiteral(" GROUP BY FECHA_ACUMULADO,codigo_vendedor,substring(codigo_usuario,7,2)");
        sql += QStringLiteral(" ORDER  BY substring(codigo_usuario,7,2),FECHA_ACUMULADo");
    }
    return sql;
}

// Reads until end of set, or nothing if the recordset is closed. Each row starts as 13 empty
// cells, and only 0, 1, 3, 5, 7 and 9 are filled. The balance is sold minus commission minus
// prizes; e.g. 1000, 100 and 300 give 600.
ResultsTable readResults(Recordset& rs, const ResultsQuery& query, const Catalog& catalog) {
    ResultsTable table;
    const bool byProduct = query.kind == ResultsKind::Productos;
    for (; rs.isOpen() && !rs.eof(); rs.moveNext()) {
        QStringList row;
        for (int i = 0; i < ResultsColumns; ++i) row << QString();
        const double sold = rs.field(QStringLiteral("Tj")).toDouble();
        const double commission = rs.field(QStringLiteral("TC")).toDouble();
        const double prizes = rs.field(QStringLiteral("Tp")).toDouble();
        if (byProduct) {
            const qint64 product = rs.field(QStringLiteral("grupolot")).toLongLong();
            // A product number outside the catalog's name list leaves the name cell empty.
            if (product >= 0 && product < static_cast<qint64>(catalog.WNombreProducto.size()))
                row[0] = Trim(catalog.WNombreProducto[static_cast<std::size_t>(product)]);
        } else {
            row[0] = FECHA_DMA(rs.field(QStringLiteral("FECHA_ACUMULADO")).toString());
        }
        // The desk cell stays empty for the global all-desks statement.
        if (!isGlobalAllDesks(query))
            row[1] = Format(static_cast<double>(rs.field(QStringLiteral("wcaja")).toLongLong()), QStringLiteral("00"));
        row[3] = amount(sold);
        row[5] = amount(commission);
        row[7] = amount(prizes);
        row[9] = amount(sold - commission - prizes);
        table.rows.push_back(row);
        // Each total, balance included, accumulates the unrounded values, not the formatted cells.
        table.rowsRead += 1;
        table.sold += sold;
        table.commission += commission;
        table.prizes += prizes;
        table.balance += sold - commission - prizes;
    }
    return table;
}

// Footers use a wider pattern than the row cells so that large totals keep their grouping.
QStringList resultsFooters(const ResultsTable& table) {
    QStringList footers;
    for (int i = 0; i < ResultsColumns; ++i) footers << QString();
    const QString pattern = QStringLiteral("###,###,##0.00");
    footers[3] = Format(table.sold, pattern);
    footers[5] = Format(table.commission, pattern);
    footers[7] = Format(table.prizes, pattern);
    footers[9] = Format(table.balance, pattern);
    return footers;
}

// Prints the title, period header, a rule, the four totals, a rule and the feed lines. The "$"
// after each amount survives LISTA's trim and prints as a trailing blank that counts in the
// centring.
QStringList IMPRIME_CUADRE(const CuadrePrintFacts& facts, const ResultsTable& table) {
    ReportLines out(facts.WMargen, facts.feed);
    out.LISTA(QStringLiteral("Quimbo : Cuadre de Caja"));
    printPeriodHeader(out, facts);
    out.LISTA(ReportRule);
    out.LISTA(QStringLiteral("TOTAL VENTA..... = ") + filled(table.sold) + QStringLiteral("$"));
    out.LISTA(QStringLiteral("TOTAL COMISION.. = ") + filled(table.commission) + QStringLiteral("$"));
    out.LISTA(QStringLiteral("TOTAL PREMIOS... = ") + filled(table.prizes) + QStringLiteral("$"));
    out.LISTA(QStringLiteral("BALANCE......... = ") + filled(table.balance) + QStringLiteral("$"));
    out.LISTA(ReportRule);
    out.feed(facts.WFooter);
    return out.lines();
}

} // namespace zentavo::reports
