#include "sale/submission_change.h"

#include <cmath>

namespace zentavo {

QString D11_total(double total, const Regional& regional) {
    return Format(total, QStringLiteral("#####,##0"), regional);
}

QString D11_ticketSerial(qint32 WTicket, qint32 WSerial) {
    return QString::number(WTicket) + QLatin1Char('-') + QString::number(WSerial);
}

// The change is the whole part of the amount paid less the total.
D11_Aceptar OKButton_Click(int state, const QString& paid, double total, const Regional& regional) {
    const std::optional<double> amount = NumberFromText(paid, regional);
    if (state != 0 || !amount) return {true, {}, state};
    return {false, Format(std::floor(*amount) - total, QStringLiteral("###,##0"), regional), 1};
}

} // namespace zentavo
