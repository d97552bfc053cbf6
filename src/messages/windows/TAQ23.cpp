/*
 * A non-modal window listing the messages the agency received, refilled by Form_Activate each time
 * it becomes active. The chosen row is copied into the terminal state by chooseMessage, and TAQ22
 * reads it from there. After TAQ22 returns, the list is read again unless the program has ended.
 */
#include "messages/windows/TAQ23.h"

#include "connection/terminal.h"
#include "connection/windows/form_life_cycle.h"
#include "messages/message_lists.h"
#include "messages/windows/message_window.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QTableWidget>

namespace zentavo::messages {

TAQ23::TAQ23(Terminal& terminal, QWidget* parent)
    : QWidget(parent), GRID(makeMessageGrid(this)),
      VER_MENSAJE(new QPushButton(QStringLiteral("Ver Mensaje"), this)),
      SALIR(new QPushButton(QStringLiteral("Salir"), this)), terminal_(terminal) {
    setWindowTitle(QStringLiteral("TAQ23: MENSAJE RECIBIDOS"));
    VER_MENSAJE->setObjectName(QStringLiteral("VER_MENSAJE"));
    SALIR->setObjectName(QStringLiteral("SALIR"));
    VER_MENSAJE->setDefault(true);
    layOutMessageWindow(this, GRID, {VER_MENSAJE, SALIR});
    connect(VER_MENSAJE, &QPushButton::clicked, this, &TAQ23::VER_MENSAJE_Click);
    connect(GRID, &QTableWidget::cellDoubleClicked, this, &TAQ23::VER_MENSAJE_Click);
    connect(SALIR, &QPushButton::clicked, this, &TAQ23::SALIR_Click);
    // The list is read again each time the window becomes active.
    new FormActivation(this, [this] { Form_Activate(); });
}

void TAQ23::Form_Activate() {
    listMessages(terminal_, GRID, receivedMessages);
}

void TAQ23::VER_MENSAJE_Click() {
    MessageRow row;
    // Nothing happens when no row is current, as right after a fill, which clears the current
    // cell.
    if (!currentMessage(GRID, row)) return;
    chooseMessage(terminal_.state, row);
    terminal_.openWindow(QStringLiteral("TAQ22"));
    // A stop-marked message ends the program inside TAQ22; the list is then not read.
    if (terminal_.platform.programEnd.ended()) return;
    Form_Activate(); // active again once the message window has closed
}

void TAQ23::SALIR_Click() {
    close();
}

void TAQ23::keyPressEvent(QKeyEvent* event) {
    // Esc closes the window as Salir does; other keys keep the default handling.
    if (event->key() == Qt::Key_Escape) {
        SALIR_Click();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace zentavo::messages
