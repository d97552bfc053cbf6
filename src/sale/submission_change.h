#pragma once
// The change window D11 shown after a printed ticket when cash control is on, as plain rules:
// its read-only texts and what "Aceptar" does with the amount paid.

#include "connection/formats.h"

#include <QString>

namespace zentavo {

// Text1(0), "TOTAL TICKET": the ticket's total.
QString D11_total(double total, const Regional& regional = Regional::defaults());

// Text1(3), "TICKET-SERIAL".
QString D11_ticketSerial(qint32 WTicket, qint32 WSerial);

// "Aceptar": the first press with an amount paid shows the change and keeps the window; a
// press after that, or with an empty or non-numeric amount, closes it.
struct D11_Aceptar {
    bool closes = false;
    QString Text1_2; // the change, when shown
    int state = 0;   // 0 before the change was shown, 1 after
};
D11_Aceptar OKButton_Click(int state, const QString& paid, double total,
                           const Regional& regional = Regional::defaults());

} // namespace zentavo
