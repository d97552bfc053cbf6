/*
 * Helpers shared by the report windows: builders for their day, desk, year-month, print and exit
 * controls, a check of the typed year and month, a server lookup of the agency's deactivation
 * flag, and the message boxes for failures. The builders return widgets without a parent for the
 * caller to place in its layout; only the Esc shortcut is created with the window as its parent.
 */
#include "reports/windows/report_window.h"

#include "connection/gateway.h"
#include "connection/sql_text.h"
#include "connection/terminal.h"
#include "messages/message_statements.h"
#include "reports/windows/ReportGrid.h"

#include <QDateEdit>
#include <QEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>
#include <QWidget>

namespace zentavo::reports {

// The server's exception text is appended on a second line under the fixed message.
void showStatementFailure(Terminal& terminal, const std::exception& error) {
    terminal.platform.messageBoxes.show(
        {.text = QStringLiteral("No se pudo leer el reporte del servidor.\n") + QString::fromUtf8(error.what()),
         .title = {},
         .icon = MessageIcon::Critical});
}

void showPrintFailure(Terminal& terminal) {
    terminal.platform.messageBoxes.show({.text = PrintFailureText, .title = {}, .icon = MessageIcon::Critical});
}

void showInvalidNumber(Terminal& terminal, const QString& what) {
    terminal.platform.messageBoxes.show({.text = what, .title = {}, .icon = MessageIcon::Warning});
}

QDateEdit* makeDayBox() {
    auto* box = new QDateEdit;
    box->setDisplayFormat(DayFormat);
    box->setCalendarPopup(true);
    return box;
}

std::pair<QLineEdit*, QLineEdit*> makeYearMonthBoxes() {
    auto* year = new QLineEdit;
    year->setMaxLength(4);
    year->setFixedWidth(60);
    auto* month = new QLineEdit;
    month->setMaxLength(2);
    month->setFixedWidth(40);
    return {year, month};
}

// Both values are read before warning, so a single message covers either one being rejected by
// WholeNumber with its range (year 1900 to 9999, month 1 to 12); for example "2024" with "13"
// warns and returns nothing.
std::optional<YearMonth> typedYearMonth(Terminal& terminal, const QLineEdit* year, const QLineEdit* month) {
    const auto y = WholeNumber(year->text(), 1900, 9999);
    const auto m = WholeNumber(month->text(), 1, 12);
    if (!y || !m) {
        showInvalidNumber(terminal, QStringLiteral("Escriba el año (cuatro cifras) y el mes (1 a 12)."));
        return std::nullopt;
    }
    return YearMonth{static_cast<int>(*y), static_cast<int>(*m)};
}

// Closes any open recordset before running the statement and again after reading it, so the caller
// finds no recordset open. A closed or empty result counts as not deactivated; only a SwCona field
// equal to 1 returns true.
bool agencyDeactivated(Gateway& gateway, const QString& agency) {
    gateway.CIERRA_RS();
    gateway.WSql = messages::desactivarStatement(agency);
    gateway.ABRE_SQL();
    Recordset& rs = gateway.rs();
    const bool off = rs.isOpen() && !rs.eof() && rs.field(QStringLiteral("SwCona")).toInt() == 1;
    gateway.CIERRA_RS();
    return off;
}

DeskField makeDeskField() {
    // The label is a read-only line edit that takes no focus, so the tab order skips it and lands
    // on the two-character desk box.
    DeskField field{new QLineEdit(QStringLiteral(" Ver una Taquilla=")), new QLineEdit};
    field.label->setReadOnly(true);
    field.label->setFocusPolicy(Qt::NoFocus);
    field.desk->setMaxLength(2);
    field.desk->setFixedWidth(40);
    return field;
}

QToolButton* makePrintPicture(QWidget* window) {
    auto* picture = new QToolButton;
    picture->setIcon(window->style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    picture->setToolTip(QStringLiteral("Imprimir"));
    return picture;
}

std::pair<QPushButton*, QPushButton*> makeExitButtons(QWidget* window) {
    auto* sale = new QPushButton(QStringLiteral("Salir"));
    // Both buttons carry the same text and both close the window.
    auto* cancel = new QPushButton(QStringLiteral("Salir"));
    QObject::connect(sale, &QPushButton::clicked, window, &QWidget::close);
    QObject::connect(cancel, &QPushButton::clicked, window, &QWidget::close);
    // Esc clicks the first button rather than closing directly, so it runs every slot connected to
    // that button's clicked signal.
    QObject::connect(new QShortcut(QKeySequence(Qt::Key_Escape), window), &QShortcut::activated, sale,
                     &QPushButton::click);
    return {sale, cancel};
}

} // namespace zentavo::reports
