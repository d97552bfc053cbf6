/*
 * Loads the reference catalog with two stored procedure calls on one gateway and builds it from
 * their result sets. Carga_UT reads the first row of each of three sets into column-name maps and
 * turns them into settings. CargaTablas reads four one-column lists, an optional group number and
 * eight captions, moving from set to set with nextSet, which throws CatalogLoadError when a set is
 * missing. Both share the gateway's single recordset, so each must finish reading before the next
 * call. Carga_Tablas runs them in that order and hands both results to Catalog::build.
 */
#include "catalog/catalog_load.h"

#include "connection/gateway.h"

namespace zentavo {

namespace {

// Maps each alternative of the DbValue variant to a QVariant: the empty monostate gives a null
// QVariant, qint64 goes through qlonglong, and any other alternative is passed to the QVariant
// constructor directly.
QVariant variantOf(const DbValue& value) {
    return std::visit(
        [](const auto& v) -> QVariant {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return QVariant();
            else if constexpr (std::is_same_v<T, qint64>)
                return QVariant(static_cast<qlonglong>(v));
            else
                return QVariant(v);
        },
        value.data());
}

// The current row of the current result set, by column name; empty when the set has no rows.
QVariantMap currentRow(const Recordset& rs) {
    QVariantMap row;
    // Only the row under the cursor is read and the cursor is not moved, so a set with several
    // rows contributes just that row.
    if (rs.eof()) return row;
    for (const QString& column : rs.columns())
        row.insert(column, variantOf(rs.field(column)));
    return row;
}

// Every row's text of a one-column list, then on to the next result set.
QStringList listRows(Recordset& rs, const QString& column) {
    QStringList rows;
    if (rs.eof()) return rows;
    const int index = rs.columnIndex(column); // looked up once, not per row
    if (index < 0) rs.field(column);          // throws, naming the column
    // The reported record count is only a size hint; the loop below stops on eof, not on that
    // count.
    rows.reserve(rs.recordCount());
    for (; !rs.eof(); rs.moveNext())
        rows.append(rs.field(index).toString());
    return rows;
}

void nextSet(Recordset& rs, const char* what) {
    if (!rs.nextRecordset())
        throw CatalogLoadError(
            QStringLiteral("La carga de tablas no trajo %1.").arg(QLatin1String(what)).toStdString());
}

} // namespace

CatalogSettings Carga_UT(Gateway& gateway, const QString& user, const QString& version) {
    gateway.CIERRA_RS();
    gateway.callProcedure(QStringLiteral("RULET_TAQ_CARGA_TABLAS01_250801"),
                          {Param::text(user), Param::text(version)}, timeouts::standard);
    Recordset& rs = gateway.rs();
    const QVariantMap first = currentRow(rs);
    nextSet(rs, "los límites de jugada");
    const QVariantMap second = currentRow(rs);
    nextSet(rs, "los tamaños de las tablas");
    const QVariantMap third = currentRow(rs);
    gateway.CIERRA_RS();
    return settingsFromRows(first, second, third);
}

CatalogRows CargaTablas(Gateway& gateway, const QString& user) {
    gateway.CIERRA_RS();
    gateway.callProcedure(QStringLiteral("RULET_TAQ_CARGA_TABLAS02_250801"), {Param::text(user)},
                          timeouts::standard);
    Recordset& rs = gateway.rs();
    CatalogRows rows;
    rows.productos = listRows(rs, QStringLiteral("productos"));
    nextSet(rs, "los sorteos");
    rows.loterias = listRows(rs, QStringLiteral("Loterias"));
    nextSet(rs, "los animales");
    rows.animales = listRows(rs, QStringLiteral("Animales"));
    nextSet(rs, "los grupos");
    rows.grupos = listRows(rs, QStringLiteral("grupos"));
    nextSet(rs, "el grupo del vendedor");
    // An empty set leaves grupo as CatalogRows initialises it.
    if (!rs.eof()) rows.grupo = static_cast<qint16>(rs.field(QStringLiteral("grupo")).toInt());
    nextSet(rs, "los conceptos del estado de cuenta");
    // Columns otr1 to otr8 fill otros[0] to otros[7]; an empty set leaves all eight untouched.
    if (!rs.eof())
        for (int i = 0; i < 8; ++i)
            rows.otros[static_cast<size_t>(i)] = rs.field(QStringLiteral("otr%1").arg(i + 1)).toString();
    gateway.CIERRA_RS();
    return rows;
}

// A CatalogLoadError from either load propagates, so no catalog is built from a partial answer.
std::unique_ptr<Catalog> Carga_Tablas(Gateway& gateway, const QString& user, const QString& version) {
    const CatalogSettings settings = Carga_UT(gateway, user, version);
    const CatalogRows rows = CargaTablas(gateway, user);
    return std::make_unique<Catalog>(Catalog::build(settings, rows));
}

} // namespace zentavo
