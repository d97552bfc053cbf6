#pragma once
// Results and cash balance (a02_resultados): the statement over the daily totals, the result
// table with its totals and the printed cash balance ("Cuadre de Caja").

#include "catalog/catalog.h"
#include "connection/gateway_recordset.h"
#include "reports/report_lines.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace zentavo::reports {

enum class ResultsKind { FechaGlobal = 0, FechaCaja = 1, Productos = 2 };

struct ResultsQuery {
    QString firstDay; // yyyymmdd
    QString lastDay;
    QString WAgencia;
    ResultsKind kind = ResultsKind::FechaCaja;
    bool allDesks = false; // Check1 "Resumen por Cajas"
    int desk = 0;          // Text6(0), when not allDesks
    int product = 0;       // 0: "TODA LA JUGADA"
};

// Every desk of the agency in one statement by date: "Por Fecha Global" with Check1.
inline bool isGlobalAllDesks(const ResultsQuery& q) {
    return q.allDesks && q.kind == ResultsKind::FechaGlobal;
}

QString resultsStatement(const ResultsQuery& query);

inline constexpr int ResultsColumns = 13;

struct ResultsTable {
    std::vector<QStringList> rows; // 13 text columns
    double rowsRead = 0;
    double sold = 0;
    double commission = 0;
    double prizes = 0;
    double balance = 0;
};

// RESULTADOS' rows, read to the end of the current result set.
ResultsTable readResults(Recordset& rs, const ResultsQuery& query, const Catalog& catalog);

// The footers of columns 3, 5, 7 and 9.
QStringList resultsFooters(const ResultsTable& table);

// What the printed cash balance says besides its totals.
using CuadrePrintFacts = PeriodPrintFacts;

// IMPRIME_CUADRE: the totals of the last run.
QStringList IMPRIME_CUADRE(const CuadrePrintFacts& facts, const ResultsTable& table);

} // namespace zentavo::reports
