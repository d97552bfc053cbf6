#pragma once
// The sales report (A01_ventas): statement texts, the result table read from the server and
// the two printed reports. Ticket sales by cash desk and day ("Resumida "), by ticket
// ("Detallada") and by product ("Productos").

#include "catalog/catalog.h"
#include "connection/gateway_recordset.h"
#include "reports/report_lines.h"

#include <QString>
#include <QStringList>

#include <array>
#include <vector>

namespace zentavo::reports {

// The status filter: the option's caption, the label of the grid caption and printed header,
// and the condition appended to the statement.
struct StatusFilter {
    QString caption;
    QString label;
    QString condition;
};
const std::array<StatusFilter, 6>& statusFilters();

struct SalesQuery {
    QString firstDay; // yyyymmdd
    QString lastDay;  // yyyymmdd
    QString WUsuario;
    bool allDesks = false; // Check1
    int desk = 0;          // Text6(0), when not allDesks
    int status = 0;        // index into statusFilters()
    int product = 0;       // 0: every product
    bool detailed = false;
};

// VENTAS_TAQUILLA's statement.
QString salesByDeskStatement(const SalesQuery& query);
// VENTAS_PRODUCTO's statement: the terminal's own desk, every product.
QString salesByProductStatement(const SalesQuery& query);

inline constexpr int SalesColumns = 16;

// The result table (16 text columns) and its running totals.
struct SalesTable {
    std::vector<QStringList> rows;
    double rowsRead = 0;
    double sold = 0;
    double prizes = 0;
};

// The rows of VENTAS_TAQUILLA's statement, read to the end of the current result set.
SalesTable readSalesByDesk(Recordset& rs, bool detailed);
// The rows of VENTAS_PRODUCTO's statement.
SalesTable readSalesByProduct(Recordset& rs, const Catalog& catalog);

// The footers under the table: by desk columns 1, 5, 7; by product columns 13, 14.
QStringList salesByDeskFooters(const SalesTable& table);
QStringList salesByProductFooters(const SalesTable& table);

// What the printed reports say besides the table: the period facts and the status label.
struct SalesPrintFacts : PeriodPrintFacts {
    QString label;
};

QStringList IMPRIME_DETALLADA(const SalesPrintFacts& facts, const SalesTable& table);
QStringList IMPRIME_RESUMIDA(const SalesPrintFacts& facts, const SalesTable& table);

} // namespace zentavo::reports
