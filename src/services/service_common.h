#pragma once
// What the ticket-service windows (payment, cancellation, detail, query, duplication) share:
// the desk user code of a typed cash desk, the lottery description shown once per run of plays,
// catalog cells read safely, and the statement procedure they send their texts through.

#include "catalog/catalog.h"
#include "connection/odbc.h"
#include "platform/message_boxes.h"

#include <QString>

#include <optional>
#include <vector>

namespace zentavo {

// The statement procedure: parameter 1 = 1, parameter 2 = the statement text.
inline const QString kQueryProcedure = QStringLiteral("RulTk02_Query_01");
std::vector<odbc::Param> queryParams(const QString& statement);

// A message box of these windows: a text and an icon.
Message withIcon(const QString& text, MessageIcon icon);

// A database call that failed: what could not be done, then the error (critical icon).
Message callFailed(const QString& what, const QString& error);

// The integer part of a number typed in a field (regional form, blanks around allowed), when it
// fits a 32-bit integer, as ticket and serial numbers must.
std::optional<qint32> typedInteger(const QString& text);

// The agency of WUsuario (its first 6 characters) followed by the typed cash desk formatted "00".
// Empty when the typed desk is not a whole number from 0 to 99.
std::optional<QString> deskUserCode(const QString& WUsuario, const QString& typedDesk);

// A cell of WLoterias (draw code, column), "" outside the table.
QString lotteryCell(const Catalog& catalog, int drawCode, int column);

// The lottery column of a play grid: the description of the draw (NOMBRE_LOTERIA) on the first
// row of each run of rows with the same trimmed code, empty on the rows that follow.
class LotteryRuns {
public:
    explicit LotteryRuns(const Catalog& catalog) : catalog_(catalog) {}
    QString cell(const QString& codigoLoteria);

private:
    const Catalog& catalog_;
    QString previous_; // empty before the first row
};

} // namespace zentavo
