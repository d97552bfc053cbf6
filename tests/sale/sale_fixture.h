#pragma once
// A small catalog for the sale rules: four groups, a few products and draws, three animal sets.

#include "catalog/catalog.h"

#include <QString>

namespace zentavo::saletest {

// Draws (code, shift, closing, product, short code, description, animal set):
//   product 1 "LOTTO ACTIVO" (group 1, key L): 1 09:00, 3 10:00, 7 14:00 (shift 2), 12 19:00 (shift 3), 9
//   11:00 product 2 "RULETA ACTIVA" (group 1, key A): 2 13:30 "Ruleta de la Suerte" product 6 "RULETA ANIMAL"
//   (group 1, key R): 4 12:00, 5 18:00 (shift 2) product 10 "SELVA JUMANJI" (group 2, key J): 20 16:00 (shift
//   2) product 18 "TRIPLE ZULIA" (group 3, key T): 25 19:00 (shift 3), 26 12:30 product 15 "SIGNOS" (group 5,
//   key S): 28 15:00 (shift 2)
inline CatalogRows saleRows() {
    CatalogRows rows;
    rows.grupos = {"1;;0;;x;;RULETAS;;1956;;R", "2;;0;;x;;SELVA;;1900;;J", "3;;0;;x;;TRIPLES;;1900;;T",
                   "5;;0;;x;;SIGNOS;;1800;;S"};
    rows.productos = {"1;;LOTTO ACTIVO;;1;;1900;;L",  "2;;RULETA ACTIVA;;1;;1900;;A",
                      "6;;RULETA ANIMAL;;1;;1900;;R", "10;;SELVA JUMANJI;;2;;1900;;J",
                      "18;;TRIPLE ZULIA;;3;;1900;;T", "15;;SIGNOS;;5;;1800;;S"};
    rows.loterias = {"3;;1;;10:00;;1;;LA10;;LOTTO ACTIVO 10AM;;1;;1;;",
                     "1;;1;;09:00;;1;;LA09;;LOTTO ACTIVO 9AM;;1;;1;;",
                     "12;;3;;19:00;;1;;LA19;;LOTTO ACTIVO 7PM;;1;;1;;",
                     "7;;2;;14:00;;1;;LA14;;LOTTO ACTIVO 2PM;;1;;1;;",
                     "9;;1;;11:00;;1;;LA11;;LOTTO ACTIVO 11AM;;1;;1;;",
                     "2;;1;;13:30;;2;;RA13;; Ruleta de la Suerte 1PM ;;1;;1;;",
                     "4;;1;;12:00;;6;;RN12;;RULETA ANIMAL 12M;;1;;1;;",
                     "5;;2;;18:00;;6;;RN18;;RULETA ANIMAL 6PM;;1;;1;;",
                     "20;;2;;16:00;;10;;SJ16;;SELVA 4PM;;2;;1;;",
                     "25;;3;;19:00;;18;;TZ19;;TRIPLE ZULIA 7PM;;3;;1;;",
                     "26;;1;;12:30;;18;;TZ12;;TRIPLE ZULIA 12PM;;3;;1;;",
                     "28;;2;;15:00;;15;;SG15;;SIGNOS 3PM;;5;;1;;"};
    const auto animal = [](int set, int number, const QString& name, const QString& code) {
        return QStringLiteral("%1;;%2;;%3;;%4").arg(set).arg(number).arg(name, code);
    };
    for (int n = 1; n <= 36; ++n) {
        const QString name = n == 5    ? QStringLiteral("LEON")
                             : n == 36 ? QStringLiteral("CULEBRA")
                                       : QStringLiteral("ANIMAL %1").arg(n);
        rows.animales << animal(1, n, name, QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')));
        rows.animales << animal(5, n, QStringLiteral("SIGNO %1").arg(n), QString::number(n));
    }
    rows.animales << animal(1, 37, QStringLiteral("DELFIN"), QStringLiteral("0"));
    rows.animales << animal(1, 38, QStringLiteral("BALLENA"), QStringLiteral("00"));
    for (int n = 1; n <= 74; ++n)
        rows.animales << animal(2, n, QStringLiteral("SELVA %1").arg(n),
                                QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')));
    return rows;
}

inline CatalogSettings saleSettings() {
    CatalogSettings s;
    s.WMaxLot = 30;
    s.WTAni = 200;
    s.WTGrupAni = 5;
    s.WTMaxAni = 80;
    s.WJugadaMinima = 100;
    s.WJugadaMaxima = 50000;
    return s;
}

inline Catalog saleCatalog() {
    return Catalog::build(saleSettings(), saleRows());
}

} // namespace zentavo::saletest
