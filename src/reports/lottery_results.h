#pragma once
// The lottery results (A06_GANADORES): the winning animals of every draw of one product on
// one day, and their short printout.

#include "catalog/catalog.h"
#include "connection/gateway_recordset.h"
#include "reports/report_lines.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace zentavo::reports {

// The product whose draws give two animals each.
inline constexpr int TwoAnimalProduct = 16;

QString winnersStatement(const QString& yyyymmdd, int product);

// The grid rows (4 columns: code, lottery name, number, description) of the current result set.
std::vector<QStringList> readWinners(Recordset& rs, int product, const Catalog& catalog);

// The products of the list boxes: every catalog product in its order, as name & " ", with its number.
struct ProductItem {
    QString text;
    int number = 0;
};
std::vector<ProductItem> productItems(const Catalog& catalog);

struct WinnersPrintFacts {
    QString WNombreVendedor;
    QString day; // Text1, dd/mm/yyyy
    int WMargen = 0;
    int WFooter = 0;
    ReportFeed feed = ReportFeed::Empty;
};

// IMPRIME_RESULTADOS.
QStringList IMPRIME_RESULTADOS(const WinnersPrintFacts& facts, const std::vector<QStringList>& rows);

} // namespace zentavo::reports
