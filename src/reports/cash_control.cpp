/*
 * Turns the two result sets of the desk's cash-control listing into 12-column grid rows and
 * running totals. The first set holds the desk's own tickets, and the second holds other desks'
 * tickets whose prizes this desk paid. cashControlFooters and cashBalanceLine read only the
 * CashControl returned by readCashControl, and both give empty results when there are no rows.
 */
#include "reports/cash_control.h"

#include "connection/dates.h"
#include "connection/formats.h"
#include "connection/status_names.h"

namespace zentavo::reports {

namespace {

QString amount(double value) {
    return Format(value, QStringLiteral("###,##0.00"));
}

QString number(const DbValue& value, const char* pattern) {
    // The value is read as an integer before being formatted with the zero-filled pattern.
    return Format(static_cast<double>(value.toLongLong()), QString::fromLatin1(pattern));
}

QStringList emptyRow() {
    QStringList row;
    for (int i = 0; i < CashControlColumns; ++i) row << QString();
    return row;
}

} // namespace

CashControl readCashControl(Recordset& rs, int WCaja) {
    CashControl c;
    if (!rs.isOpen()) return c;
    for (; !rs.eof(); rs.moveNext()) {
        QStringList row = emptyRow();
        const double sold = rs.field(QStringLiteral("Jugada")).toDouble();
        const double prize = rs.field(QStringLiteral("premio")).toDouble();
        const int status = rs.field(QStringLiteral("STATUS")).toInt();
        // Column 2 is never filled by either result set.
        row[0] = FECHA_DMA(rs.field(QStringLiteral("fecha")).toString());
        row[1] = number(rs.field(QStringLiteral("TICKET")), "000000");
        row[3] = NOMBRE_STATUS(status);
        row[4] = amount(sold);
        row[5] = amount(prize);
        row[11] = rs.field(QStringLiteral("fpago")).toString();
        c.sold += sold;
        // Every prize adds to the prize total whatever its status. Only paid tickets are also
        // split by which desk paid them.
        c.prizes += prize;
        if (status == StatusPagado) {
            const DbValue& payingDesk = rs.field(QStringLiteral("cajapago"));
            // A paying desk different from WCaja puts the prize in column 7, with that desk in
            // column 8.
            if (payingDesk.toLongLong() != WCaja) {
                row[7] = amount(prize);
                row[8] = number(payingDesk, "00");
                c.paidElsewhere += prize;
            } else {
                row[6] = amount(prize);
                c.paidHere += prize;
            }
        }
        c.rows.push_back(row);
        ++c.ticketsSold;
    }
    // Without a second result set, only the desk's own tickets are returned.
    if (!rs.nextRecordset()) return c;
    for (; !rs.eof(); rs.moveNext()) {
        QStringList row = emptyRow();
        const double paid = rs.field(QStringLiteral("totpremios")).toDouble();
        row[0] = FECHA_DMA(rs.field(QStringLiteral("fechatk")).toString());
        row[1] = number(rs.field(QStringLiteral("TICKET")), "000000");
        // These rows always show "Pagado" and do not count toward ticketsSold.
        row[3] = QStringLiteral("Pagado");
        row[11] = rs.field(QStringLiteral("maquina")).toString();
        row[9] = amount(paid);
        row[10] = number(rs.field(QStringLiteral("cajaventa")), "00");
        c.paidForOthers += paid;
        c.rows.push_back(row);
    }
    return c;
}

QStringList cashControlFooters(const CashControl& c) {
    QStringList footers = emptyRow();
    if (c.rows.empty()) return footers;
    footers[0] = QStringLiteral("Tickets=");
    footers[1] = Format(c.ticketsSold, QStringLiteral("#####0"));
    footers[4] = amount(c.sold);
    footers[5] = amount(c.prizes);
    footers[6] = amount(c.paidHere);
    footers[7] = amount(c.paidElsewhere);
    footers[9] = amount(c.paidForOthers);
    return footers;
}

QString cashBalanceLine(const CashControl& c) {
    // Prizes of own tickets paid by other desks are not taken off. Sales of 800, 0 paid here and
    // 120 paid for others give 680.
    if (c.rows.empty()) return {};
    return QStringLiteral("Cuadre de Caja: ") + Trim(amount(c.sold)) + QStringLiteral(" - ") +
           Trim(amount(c.paidHere)) + QStringLiteral(" - ") + Trim(amount(c.paidForOthers)) + QStringLiteral(" = ") +
           Trim(Format(c.balance(), QStringLiteral("###,###,##0.00")));
}

} // namespace zentavo::reports
