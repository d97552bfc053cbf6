#pragma once
// What the report windows share: their placement, the Activate event, the day, desk and
// year-month controls, the agency's deactivation flag, and the message boxes of a failed
// statement, a failed print and a mistyped number.

#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <utility>

class QDateEdit;
class QWidget;
class QMdiSubWindow;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace zentavo {
struct Terminal;
class Gateway;
} // namespace zentavo

namespace zentavo::reports {

// Days as the report windows show and read them.
inline const QString DayFormat = QStringLiteral("dd/MM/yyyy");
// A day box in that form, with its calendar popup.
QDateEdit* makeDayBox();

// The controls the sales and results windows share: the desk field with its label box, the
// print picture, and the two "Salir" buttons (Esc clicks the first); both close the window.
struct DeskField {
    QLineEdit* label;
    QLineEdit* desk;
};
DeskField makeDeskField();
QToolButton* makePrintPicture(QWidget* window);
std::pair<QPushButton*, QPushButton*> makeExitButtons(QWidget* window);

// The year (four figures) and month (two) boxes of the account statements.
std::pair<QLineEdit*, QLineEdit*> makeYearMonthBoxes();
struct YearMonth {
    int year;
    int month;
};
// The year and month typed in those boxes; a warning and nothing when either is out of range.
std::optional<YearMonth> typedYearMonth(Terminal& terminal, const QLineEdit* year, const QLineEdit* month);

// FunDesactivar's flag for the agency: true when it is 1 (the agency's figures are not shown).
bool agencyDeactivated(Gateway& gateway, const QString& agency);

// "No se pudo ..." with the server's message, critical icon.
void showStatementFailure(Terminal& terminal, const std::exception& error);
// The print failure message, critical icon.
void showPrintFailure(Terminal& terminal);
// A typed value that is not a number in range, warning icon.
void showInvalidNumber(Terminal& terminal, const QString& what);

inline const QString PrintFailureText = QStringLiteral("...ERROR DE IMPRESION... PUEDE QUE LA IMPRESORA NO ESTE EN LINEA");

} // namespace zentavo::reports
