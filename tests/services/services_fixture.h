#pragma once
// A small catalog for the ticket services: five draws of three products and three animal sets.
//
// Draws (code, shift, product, short code, name shown by the services, animal set):
//   1 a.m. product 1 "LA09" "LOTTO 9AM" set 1       3 a.m. product 1 "LA10" "LOTTO 10AM" set 1
//   7 p.m. product 1 "LA19" "LOTTO 7PM" set 1       20 afternoon product 10 "SJ16" "SELVA 4PM" set 2
//   28 afternoon product 15 "SG15" "SIGNOS 3PM" set 5
// Animals: set 1 numbered 1..38 ("ANIMAL n", 37 "DELFIN", 38 "BALLENA"), set 2 1..10, set 5 1..38
// ("SIGNO n", 37 "SIGNO CERO", 38 "SIGNO DOBLE CERO").

#include "catalog/catalog.h"

namespace zentavo::servicestest {

inline Catalog servicesCatalog() {
    CatalogRows rows;
    rows.loterias = {"1;;1;;09:00;;1;;LA09;;LOTTO ACTIVO 9AM;;1;;1;;LOTTO 9AM",
                     "3;;1;;10:00;;1;;LA10;;LOTTO ACTIVO 10AM;;1;;1;;LOTTO 10AM",
                     "7;;3;;19:00;;1;;LA19;;LOTTO ACTIVO 7PM;;1;;1;;LOTTO 7PM",
                     "20;;2;;16:00;;10;;SJ16;;SELVA JUMANJI 4PM;;2;;1;;SELVA 4PM",
                     "28;;2;;15:00;;15;;SG15;;SIGNOS ZODIACALES 3PM;;5;;1;;SIGNOS 3PM"};
    const auto animal = [](int set, int number, const QString& name) {
        return QStringLiteral("%1;;%2;;%3;;%4")
            .arg(set)
            .arg(number)
            .arg(name)
            .arg(number, 2, 10, QLatin1Char('0'));
    };
    for (int n = 1; n <= 36; ++n) {
        rows.animales << animal(1, n, QStringLiteral("ANIMAL %1").arg(n));
        rows.animales << animal(5, n, QStringLiteral("SIGNO %1").arg(n));
    }
    rows.animales << animal(1, 37, QStringLiteral("DELFIN")) << animal(1, 38, QStringLiteral("BALLENA"));
    rows.animales << animal(5, 37, QStringLiteral("SIGNO CERO"))
                  << animal(5, 38, QStringLiteral("SIGNO DOBLE CERO"));
    for (int n = 1; n <= 10; ++n)
        rows.animales << animal(2, n, QStringLiteral("SELVA %1").arg(n));

    CatalogSettings settings;
    settings.WMaxLot = 30;
    settings.WTAni = 200;
    settings.WTGrupAni = 5;
    settings.WTMaxAni = 80;
    return Catalog::build(settings, rows);
}

} // namespace zentavo::servicestest
