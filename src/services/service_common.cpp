/*
 * Small helpers the ticket-service windows share: parameters for the statement procedure, message
 * boxes, parsing of typed integers and cash desks, bounds-checked catalog cells, and the lottery
 * column that shows each name once per run.
 */
#include "services/service_common.h"

#include "connection/formats.h"
#include "connection/sql_text.h"

#include <cmath>
#include <limits>

namespace zentavo {

std::vector<odbc::Param> queryParams(const QString& statement) {
    return {odbc::Param::smallInt(1), odbc::Param::text(statement)};
}

Message withIcon(const QString& text, MessageIcon icon) {
    Message message;
    message.text = text;
    message.icon = icon;
    return message;
}

// The carriage return puts the error text on its own line, under what could not be done.
Message callFailed(const QString& what, const QString& error) {
    return withIcon(what + QChar(13) + error, MessageIcon::Critical);
}

// Truncates toward zero before the range test, so a value read as 1234.9 gives 1234 and -3.9 gives
// -3; anything past the qint32 limits gives no value.
std::optional<qint32> typedInteger(const QString& text) {
    const std::optional<double> value = NumberFromText(text);
    if (!value) return std::nullopt;
    const double whole = std::trunc(*value);
    if (whole < std::numeric_limits<qint32>::min() || whole > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return static_cast<qint32>(whole);
}

std::optional<QString> deskUserCode(const QString& WUsuario, const QString& typedDesk) {
    const std::optional<qint64> desk = WholeNumber(typedDesk, 0, 99);
    if (!desk) return std::nullopt;
    return WUsuario.left(6) + Format(static_cast<double>(*desk), QStringLiteral("00"));
}

QString lotteryCell(const Catalog& catalog, int drawCode, int column) {
    if (drawCode < 0 || static_cast<size_t>(drawCode) >= catalog.WLoterias.size()) return {};
    const TextRow& row = catalog.WLoterias[static_cast<size_t>(drawCode)];
    if (column < 0 || static_cast<size_t>(column) >= row.size()) return {};
    return row[static_cast<size_t>(column)];
}

// Only consecutive repeats are blanked: codes A, A, B, A give the name, empty, the name, the name.
// A first row whose trimmed code is empty also shows empty.
QString LotteryRuns::cell(const QString& codigoLoteria) {
    const QString code = codigoLoteria.trimmed();
    if (code == previous_) return {};
    previous_ = code;
    return catalog_.NOMBRE_LOTERIA(code).name;
}

} // namespace zentavo
