/*
 * Lists the agency's messages to the bank and drives their editing. Incluir and Modificar set
 * WMsgNuevo and open TAQ25 through openModal; Eliminar asks DB_08 and then deletes. Each action
 * reads the list again afterwards, except when the program has ended or a deletion is not
 * confirmed. showEvent fills the list when the window shows. The chosen message reaches the other
 * windows through the terminal state.
 */
#include "messages/windows/TAQ24.h"

#include "connection/terminal.h"
#include "messages/message_lists.h"
#include "messages/vendor_messages.h"
#include "messages/windows/message_window.h"

#include <QPushButton>
#include <QTableWidget>

namespace zentavo::messages {

TAQ24::TAQ24(Terminal& terminal, QWidget* parent)
    : QDialog(parent), GRID(makeMessageGrid(this)), NUEVO(new QPushButton(QStringLiteral("Incluir"), this)),
      Modificar(new QPushButton(QStringLiteral("Modificar"), this)),
      ELIMINAR(new QPushButton(QStringLiteral("Eliminar"), this)),
      SALIR(new QPushButton(QStringLiteral("Salir"), this)), terminal_(terminal) {
    setWindowTitle(QStringLiteral("TAQ24 : Mensajes a la Banca"));
    NUEVO->setObjectName(QStringLiteral("NUEVO"));
    Modificar->setObjectName(QStringLiteral("Modificar"));
    ELIMINAR->setObjectName(QStringLiteral("ELIMINAR"));
    SALIR->setObjectName(QStringLiteral("SALIR"));
    // No button takes Enter by becoming the default when focused.
    for (QPushButton* button : {NUEVO, Modificar, ELIMINAR, SALIR}) button->setAutoDefault(false);
    layOutMessageWindow(this, GRID, {NUEVO, Modificar, ELIMINAR, SALIR});
    connect(NUEVO, &QPushButton::clicked, this, &TAQ24::NUEVO_Click);
    connect(Modificar, &QPushButton::clicked, this, &TAQ24::Modificar_Click);
    connect(GRID, &QTableWidget::cellDoubleClicked, this, &TAQ24::Modificar_Click);
    connect(ELIMINAR, &QPushButton::clicked, this, &TAQ24::ELIMINAR_Click);
    connect(SALIR, &QPushButton::clicked, this, &TAQ24::SALIR_Click);
    placeOnOwner(this);
}

void TAQ24::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The list is read after the base class has shown the window.
    Form_Activate();
}

void TAQ24::Form_Activate() {
    listMessages(terminal_, GRID, sentMessages);
}

void TAQ24::openModal(const QString& code) {
    terminal_.openWindow(code);
    if (!terminal_.platform.programEnd.ended()) Form_Activate();
}

void TAQ24::NUEVO_Click() {
    terminal_.state.WMsgNuevo = true;
    openModal(QStringLiteral("TAQ25"));
}

void TAQ24::Modificar_Click() {
    MessageRow row;
    if (!currentMessage(GRID, row)) return;
    chooseMessage(terminal_.state, row);
    // False makes TAQ25 open on this message's text and replace it on sending.
    terminal_.state.WMsgNuevo = false;
    openModal(QStringLiteral("TAQ25"));
}

void TAQ24::ELIMINAR_Click() {
    MessageRow row;
    if (!currentMessage(GRID, row)) return;
    TerminalState& state = terminal_.state;
    // WMsgNumero is set to the chosen message, though the deletion below takes row.numero
    // directly.
    state.WMsgNumero = double(row.numero);
    // Reset first, so a confirmation window closed without pressing SI counts as no.
    state.WRespuesta = false;
    terminal_.openWindow(QStringLiteral("DB_08"));
    if (!state.WRespuesta) return;
    try {
        deleteSentMessage(terminal_, row.numero);
    } catch (const std::exception& failure) {
        reportFailure(terminal_, failure);
    }
    // Read again even after a failed deletion, so the grid shows what the server now holds.
    Form_Activate();
}

void TAQ24::SALIR_Click() {
    QDialog::reject();
}

void TAQ24::reject() {
    SALIR_Click();
}

} // namespace zentavo::messages
