#include "reports/period_presets.h"

namespace zentavo::reports {

DateRange RANGO_FECHAS(Period period, QDate today) {
    // On a Sunday the week that ends today is "this week".
    const QDate monday = today.addDays(1 - today.dayOfWeek());
    switch (period) {
    case Period::Hoy: return {today, today};
    case Period::Ayer: return {today.addDays(-1), today.addDays(-1)};
    case Period::SemanaActual: return {monday, today};
    case Period::SemanaAnterior: return {monday.addDays(-7), monday.addDays(-1)};
    case Period::MesActual: return {QDate(today.year(), today.month(), 1), today};
    }
    return {today, today};
}

} // namespace zentavo::reports
