#pragma once
// The desk's daily cash control (A00_TAK_CUADRE): the tickets the desk sold in a period, who
// paid their prizes, the tickets of other desks whose prizes it paid, and its cash balance.

#include "connection/gateway_recordset.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace zentavo::reports {

inline constexpr int CashControlColumns = 12;

struct CashControl {
    std::vector<QStringList> rows; // 12 text columns; the first set's rows, then the second's
    int ticketsSold = 0;           // rows of the first result set
    double sold = 0;               // column 4
    double prizes = 0;             // column 5
    double paidHere = 0;           // column 6: own tickets paid by this desk
    double paidElsewhere = 0;      // column 7: own tickets paid by another desk
    double paidForOthers = 0;      // column 9: other desks' tickets paid here

    // What the desk keeps: sales less the prizes it paid out.
    double balance() const { return sold - paidHere - paidForOthers; }
};

// CUADRE_CAJA: reads both result sets of RULETAS_lista_cuadre from the current one on.
CashControl readCashControl(Recordset& rs, int WCaja);

// The footers (empty when no row was read).
QStringList cashControlFooters(const CashControl& control);

// Text1(2): "Cuadre de Caja: 1.500,00 - 200,00 - 50,00 = 1.250,00"; empty without rows.
QString cashBalanceLine(const CashControl& control);

} // namespace zentavo::reports
