#pragma once
// Result sets written inline for the report rules: columns, then rows of values.

#include "catalog/catalog.h"
#include "connection/gateway_recordset.h"

#include <initializer_list>

namespace zentavo::reports::testing {

inline odbc::ResultTable table(QStringList columns, std::vector<std::vector<DbValue>> rows) {
    return {std::move(columns), std::move(rows)};
}

inline Recordset recordset(std::vector<odbc::ResultTable> tables) {
    return Recordset(std::move(tables));
}

inline DbValue text(const char* s) {
    return DbValue(QString::fromUtf8(s));
}
inline DbValue num(double v) {
    return DbValue(v);
}
inline DbValue whole(qint64 v) {
    return DbValue(v);
}

// Two products (1 LOTTO ACTIVO, 16 GRANJITA) and two draws (LA10, GR11).
inline Catalog sampleCatalog() {
    CatalogSettings s;
    s.WMaxLot = 20;
    s.WTAni = 10;
    s.WTMaxAni = 80;
    s.WTGrupAni = 5;
    CatalogRows r;
    r.productos = {"1;;LOTTO ACTIVO;;1;;1855;;L", "16;;GRANJITA;;1;;1900;;G"};
    r.loterias = {"5;;1;;10:00;;1;;LA10;;LOTTO 10AM;;1;;L-D;;LOTTO DIEZ",
                  "6;;1;;11:00;;16;;GR11;;GRANJITA DE LAS ONCE DE LA MANANA;;1;;L-D;;GRANJITA 11"};
    r.grupo = 8;
    r.otros = {"PAR.ANI", "o2", "o3", "o4", "o5", "o6", "o7", "o8"};
    return Catalog::build(s, r);
}

} // namespace zentavo::reports::testing
