/*
 * Builds the two sales statements over the plays table and reads their grouped rows into a table
 * of SalesColumns text cells with running totals. It then formats the footers and prints the
 * detailed or summary sales report. The by-desk reader puts the date in cell 0, ticket details in
 * 1 to 3, amounts in 5 and 7 and the desk in 15. The by-product reader uses 12 to 15. The footers
 * and both printers read those same positions, so they must change together.
 */
#include "reports/sales_report.h"

#include "connection/dates.h"
#include "connection/formats.h"
#include "connection/sql_text.h"
#include "connection/status_names.h"

#include <cmath>

namespace zentavo::reports {

namespace {

const QString Amount = QStringLiteral("###,##0.00");

QString amount(double value) {
    return Format(value, Amount);
}

// The integer part of an amount cell, written without separators.
QString wholeOfCell(const QString& cell) {
    // Text that does not parse counts as 0, and the fraction is cut toward zero, so -12.75 gives
    // -12.
    return QString::number(static_cast<qint64>(std::trunc(NumberFromText(cell).value_or(0))));
}

// Truncates toward zero before formatting, so the printed totals never round up.
QString wholeTotal(double total) {
    return Format(std::trunc(total), QStringLiteral("##,###,##0"));
}

QStringList emptyRow() {
    QStringList row;
    for (int i = 0; i < SalesColumns; ++i) row << QString();
    return row;
}

// Prints the title, then the status label from the facts, then the period lines.
void printHeader(ReportLines& out, const QString& title, const SalesPrintFacts& facts) {
    out.LISTA(title);
    out.LISTA(facts.label);
    printPeriodHeader(out, facts);
}

} // namespace

const std::array<StatusFilter, 6>& statusFilters() {
    static const std::array<StatusFilter, 6> filters = {{
        {QStringLiteral("Validos"), QStringLiteral(" Tickets Validos"), QStringLiteral(" and status_ticket <> 1  ")},
        {QStringLiteral("Anulados"), QStringLiteral(" Tickets Anulados"), QStringLiteral(" and status_ticket = 1  ")},
        {QStringLiteral("Premiados"), QStringLiteral(" Tickets Premiados"),
         QStringLiteral(" and (status_ticket = 2  or status_ticket = 3)  ")},
        {QStringLiteral("Pagados"), QStringLiteral(" Tickets Pagados"), QStringLiteral(" and status_ticket = 3  ")},
        {QStringLiteral("No Pagados"), QStringLiteral(" Tickets No Pagados"),
         QStringLiteral(" and status_ticket = 2  ")},
        {QStringLiteral("Todos"), QStringLiteral(" Todos los Tickets"), QString()},
    }};
    return filters;
}

// The detailed form adds ticket, hour and status, and groups per ticket. A chosen product adds its
// column to the select and the grouping only in the detailed form, but filters in both forms.
QString salesByDeskStatement(const SalesQuery& q) {
    const bool byProduct = q.product > 0;
    QString sql = QStringLiteral(" SELECT fecha_jugada, substring(codigo_usuario,7,2) caja ");
    sql += QStringLiteral(" ,sUM(MONTO_JUGADO) AS JUGADA  ,sUM(MONTO_premio) AS premio ");
    if (q.detailed) sql += QStringLiteral("  , NUMERO_TICKET, hora_jugada, status_ticket as st");
    if (q.detailed && byProduct) sql += QStringLiteral(" , grupolot  ");
    sql += QStringLiteral(" FROM jugadas    ");
    sql += QStringLiteral("  WHERE fecha_JUGADA  >= '") + SqlText(q.firstDay) + QStringLiteral("'");
    sql += QStringLiteral("  and fecha_JUGADA  <= '") + SqlText(q.lastDay) + QStringLiteral("'");
    // The first six characters of the user code pick the agency; characters 7 and 8 are the desk,
    // compared only when one desk is chosen.
    sql += QStringLiteral(" AND substring(codigo_usuario,1,6) = '") + SqlText(q.WUsuario.left(6)) + QStringLiteral("'");
    if (!q.allDesks)
        sql += QStringLiteral(" and substring(codigo_usuario,7,2) = '") + Format(q.desk, QStringLiteral("00")) +
               QStringLiteral("'");
    sql += statusFilters().at(static_cast<std::size_t>(q.status)).condition;
    if (byProduct) sql += QStringLiteral(" and grupolot= ") + QString::number(q.product);
    if (q.detailed) {
        sql += QStringLiteral(" GROUP BY  substring(codigo_usuario,7,2),fecha_jugada,NUMERO_TICKET,HORA_JUGADA,status_ticket");
        if (byProduct) sql += QStringLiteral(" ,grupolot ");
        // Ordering by desk, then date, keeps each desk's days together, which IMPRIME_DETALLADA
        // relies on when it starts a section at each date change.
        sql += QStringLiteral(" ORDER BY caja,fecha_jugada, NUMERO_TICKET,HORA_JUGADA");
    } else {
        sql += QStringLiteral(" GROUP BY substring(codigo_usuario,7,2),fecha_jugada");
        sql += QStringLiteral(" ORDER BY substring(codigo_usuario,7,2),fecha_jugada");
    }
    return sql;
}

// Filters on the whole user code, so only the user's own desk is read. It is grouped per desk and
// product, with no product filter.
QString salesByProductStatement(const SalesQuery& q) {
    QString sql = QStringLiteral(" SELECT grupolot, sUM(MONTO_JUGADO) AS JUGADA  ,sUM(MONTO_premio) AS premio ");
    sql += QStringLiteral(" ,substring(codigo_usuario,7,2) caja  FROM jugadas    ");
    sql += QStringLiteral("  WHERE fecha_JUGADA  >= '") + SqlText(q.firstDay) + QStringLiteral("'");
    sql += QStringLiteral("  and fecha_JUGADA  <= '") + SqlText(q.lastDay) + QStringLiteral("'");
    sql += QStringLiteral(" AND CODIGO_USUARIO  = '") + SqlText(q.WUsuario) + QStringLiteral("'");
    sql += statusFilters().at(static_cast<std::size_t>(q.status)).condition;
    sql += QStringLiteral(" GROUP BY substring(codigo_usuario,7,2) ,grupolot");
    sql += QStringLiteral(" ORDER BY substring(codigo_usuario,7,2) ,grupolot");
    return sql;
}

// The ticket number, hour and status name are filled only in the detailed form, and the desk
// always goes to cell 15.
SalesTable readSalesByDesk(Recordset& rs, bool detailed) {
    SalesTable table;
    for (; rs.isOpen() && !rs.eof(); rs.moveNext()) {
        QStringList row = emptyRow();
        const double sold = rs.field(QStringLiteral("JUGADA")).toDouble();
        const double prize = rs.field(QStringLiteral("premio")).toDouble();
        row[0] = FECHA_DMA(rs.field(QStringLiteral("FECHA_JUGADA")).toString());
        row[15] = Format(static_cast<double>(rs.field(QStringLiteral("CAJA")).toLongLong()), QStringLiteral("00"));
        if (detailed) {
            row[1] = Format(static_cast<double>(rs.field(QStringLiteral("NUMERO_TICKET")).toLongLong()),
                            QStringLiteral("000000"));
            row[2] = rs.field(QStringLiteral("HORA_JUGADA")).toString();
            row[3] = NOMBRE_STATUS(rs.field(QStringLiteral("st")).toInt());
        }
        row[5] = amount(sold);
        row[7] = amount(prize);
        table.rows.push_back(row);
        table.rowsRead += 1;
        table.sold += sold;
        table.prizes += prize;
    }
    return table;
}

// The product name is copied untrimmed, and an out-of-range product number leaves cell 12 empty.
SalesTable readSalesByProduct(Recordset& rs, const Catalog& catalog) {
    SalesTable table;
    for (; rs.isOpen() && !rs.eof(); rs.moveNext()) {
        QStringList row = emptyRow();
        const double sold = rs.field(QStringLiteral("JUGADA")).toDouble();
        const double prize = rs.field(QStringLiteral("premio")).toDouble();
        const qint64 product = rs.field(QStringLiteral("grupolot")).toLongLong();
        if (product >= 0 && product < static_cast<qint64>(catalog.WNombreProducto.size()))
            row[12] = catalog.WNombreProducto[static_cast<std::size_t>(product)];
        row[13] = amount(sold);
        row[14] = amount(prize);
        row[15] = Format(static_cast<double>(rs.field(QStringLiteral("CAJA")).toLongLong()), QStringLiteral("00"));
        table.rows.push_back(row);
        table.rowsRead += 1;
        table.sold += sold;
        table.prizes += prize;
    }
    return table;
}

QStringList salesByDeskFooters(const SalesTable& table) {
    QStringList footers = emptyRow();
    // The row count is written with the same amount pattern as the money columns.
    footers[1] = amount(table.rowsRead);
    footers[5] = amount(table.sold);
    footers[7] = amount(table.prizes);
    return footers;
}

QStringList salesByProductFooters(const SalesTable& table) {
    QStringList footers = emptyRow();
    footers[13] = amount(table.sold);
    footers[14] = amount(table.prizes);
    return footers;
}

// A new day section opens whenever the date cell changes from the previous row; the sentinel makes
// the first row open one.
QStringList IMPRIME_DETALLADA(const SalesPrintFacts& facts, const SalesTable& table) {
    ReportLines out(facts.WMargen, facts.feed);
    printHeader(out, QStringLiteral("Quimbo: Reporte de Ventas"), facts);
    out.LISTA(ReportRule);
    out.LISTA2(QStringLiteral("Ticket Status    Ventas Premios"));
    out.LISTA(ReportRule);
    QString lastDay = QStringLiteral("xxxxxxxxxx");
    for (const QStringList& row : table.rows) {
        if (row[0] != lastDay) {
            out.LISTA(QString());
            out.LISTA2(QStringLiteral("Día = ") + row[0]);
            out.LISTA(ReportRule);
            lastDay = row[0];
        }
        // Each row is the ticket cut to 6 characters, the status cut or padded to 7, then whole
        // sold and prize amounts right-aligned in 8 with "$" fill, which LISTA2 prints as blanks.
        const QString status = row[3].left(7).leftJustified(7, QLatin1Char(' '));
        out.LISTA2(row[1].left(6) + QLatin1Char(' ') + status + QLatin1Char(' ') +
                   rightAligned(wholeOfCell(row[5]), 8) + rightAligned(wholeOfCell(row[7]), 8));
    }
    out.LISTA(ReportRule);
    // The leading "$$" keeps two blanks that LISTA2's trim would otherwise remove.
    out.LISTA2(QStringLiteral("$$Totales       ") + rightAligned(wholeTotal(table.sold), 8) + QLatin1Char(' ') +
               rightAligned(wholeTotal(table.prizes), 8));
    out.LISTA(ReportRule);
    out.feed(facts.WFooter);
    return out.lines();
}

// Prints one line per desk and day: the desk cell, a shortened date cut from the date cell, then
// whole amounts right-aligned in 9.
QStringList IMPRIME_RESUMIDA(const SalesPrintFacts& facts, const SalesTable& table) {
    ReportLines out(facts.WMargen, facts.feed);
    printHeader(out, QStringLiteral("Reporte de Ventas Resumidas"), facts);
    out.LISTA(ReportRule);
    out.LISTA2(QStringLiteral("Taq  Fecha     Ventas   Premios"));
    out.LISTA(ReportRule);
    for (const QStringList& row : table.rows) {
        const QString day = Mid(row[0], 1, 6) + Mid(row[0], 9, 2);
        // The amounts are parsed back from the shown cell text, so a cell that does not parse
        // prints as 0.
        const auto cellTotal = [](const QString& cell) {
            return rightAligned(wholeTotal(NumberFromText(cell).value_or(0)), 9);
        };
        out.LISTA2(row[15] + QLatin1Char(' ') + day + QLatin1Char(' ') + cellTotal(row[5]) + QLatin1Char(' ') +
                   cellTotal(row[7]));
    }
    out.LISTA(ReportRule);
    // The totals come from the table's running sums, not from adding the printed cells, so they
    // keep the fractions that the row lines dropped.
    out.LISTA2(QStringLiteral("$$Totales   ") + rightAligned(wholeTotal(table.sold), 9) + QLatin1Char(' ') +
               rightAligned(wholeTotal(table.prizes), 9));
    out.LISTA(ReportRule);
    out.feed(facts.WFooter);
    return out.lines();
}

} // namespace zentavo::reports
