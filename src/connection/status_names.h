#pragma once

#include <QString>

namespace zentavo {

// Ticket status codes as the central server stores them.
enum TicketStatus { StatusNormal = 0, StatusAnulado = 1, StatusNoPagado = 2, StatusPagado = 3 };

// NOMBRE_STATUS: "NORMAL", "ANULADO", "NO PAGADO", "PAGADO"; any other code gives "".
QString NOMBRE_STATUS(int code);

} // namespace zentavo
