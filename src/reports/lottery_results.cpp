/*
 * Lists and prints the winning animals of one product on one day. winnersStatement builds the
 * query, and readWinners turns its rows into four text columns, using the catalog for lottery
 * names. IMPRIME_RESULTADOS prints columns 1 to 3 of those rows under a fixed header. productItems
 * lists the catalog's products for choosing which one to query.
 */
#include "reports/lottery_results.h"

#include "connection/formats.h"
#include "connection/sql_text.h"

namespace zentavo::reports {

QString winnersStatement(const QString& yyyymmdd, int product) {
    return QStringLiteral("SELECT  fecha, LOTERIA, ANIMAL,NOMANIMAL,ANIMALB,NOMANIMALB,ANIMALC,NOMANIMALC ") +
           QStringLiteral("  from ANIMALESGANADORES ") + QStringLiteral("  where  fecha = '") + SqlText(yyyymmdd) +
           QStringLiteral("'") + QStringLiteral("  AND producto = '") + QString::number(product) +
           QStringLiteral("'") + QStringLiteral("  order by loteria");
}

std::vector<QStringList> readWinners(Recordset& rs, int product, const Catalog& catalog) {
    std::vector<QStringList> rows;
    // A closed recordset gives no rows.
    for (; rs.isOpen() && !rs.eof(); rs.moveNext()) {
        const QString code = rs.field(QStringLiteral("LOTERIA")).toString();
        const QString animal = rs.field(QStringLiteral("ANIMAL")).toString();
        const QString name = rs.field(QStringLiteral("NomAnimal")).toString();
        QStringList row{code, catalog.NOMBRE_LOTERIA(Trim(code)).name};
        // The two-animal product joins both animals and both names with "-". Other products show
        // the first animal after one leading blank.
        if (product == TwoAnimalProduct) {
            row << animal + QLatin1Char('-') + rs.field(QStringLiteral("animalb")).toString()
                << Trim(name) + QLatin1Char('-') + rs.field(QStringLiteral("NomAnimalb")).toString();
        } else {
            row << QLatin1Char(' ') + animal << name;
        }
        rows.push_back(row);
    }
    return rows;
}

std::vector<ProductItem> productItems(const Catalog& catalog) {
    std::vector<ProductItem> items;
    // Entry 0 of WProductos is skipped. The loop stops at WNumProductos or at the end of the
    // table, whichever comes first.
    for (int i = 1; i <= catalog.WNumProductos && i < static_cast<int>(catalog.WProductos.size()); ++i) {
        const TextRow& p = catalog.WProductos[static_cast<std::size_t>(i)];
        // The shown text is column 1 with a trailing blank, and the number is column 0 read with
        // Val.
        items.push_back({p[1] + QLatin1Char(' '), static_cast<int>(Val(p[0]))});
    }
    return items;
}

QStringList IMPRIME_RESULTADOS(const WinnersPrintFacts& facts, const std::vector<QStringList>& rows) {
    ReportLines out(facts.WMargen, facts.feed);
    const QString rule(ReportWidth, QLatin1Char('-'));
    out.centred(QStringLiteral("CENTRO DE APUESTAS"));
    out.centred(Trim(facts.WNombreVendedor));
    out.centred(QStringLiteral("Resultados del: ") + facts.day);
    out.plain(rule);
    out.plain(QStringLiteral("LOTERIA                NUM SIGNO  "));
    out.plain(rule);
    // Each row needs at least four entries. The code in column 0 is not printed, the name is cut
    // to 22 characters and the description to 5.
    for (const QStringList& row : rows)
        out.plain(row[1].left(22) + QLatin1Char(' ') + row[2] + QLatin1Char(' ') + row[3].left(5));
    out.plain(rule);
    out.feed(facts.WFooter);
    return out.lines();
}

} // namespace zentavo::reports
