/*
 * Maps the four stored ticket status codes to their display names. Any other code gives an empty
 * text.
 */
#include "connection/status_names.h"

namespace zentavo {

QString NOMBRE_STATUS(int code) {
    switch (code) {
    case StatusNormal: return QStringLiteral("NORMAL");
    case StatusAnulado: return QStringLiteral("ANULADO");
    case StatusNoPagado: return QStringLiteral("NO PAGADO");
    case StatusPagado: return QStringLiteral("PAGADO");
    default: return QString();
    }
}

} // namespace zentavo
