#pragma once
// The period presets of the report windows (RANGO_FECHAS), from the terminal's own date.
// Weeks run Monday to Sunday.

#include <QDate>

namespace zentavo::reports {

enum class Period {
    Hoy,            // today
    Ayer,           // yesterday
    SemanaActual,   // this week's Monday to today
    SemanaAnterior, // last week, Monday to Sunday
    MesActual,      // the first of this month to today
};

struct DateRange {
    QDate first;
    QDate last;
    bool operator==(const DateRange&) const = default;
};

DateRange RANGO_FECHAS(Period period, QDate today);

} // namespace zentavo::reports
