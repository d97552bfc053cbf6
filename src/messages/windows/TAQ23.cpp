#include "messages/windows/TAQ23.h"

#include "connection/terminal.h"
#include "messages/message_lists.h"
#include "messages/windows/message_window.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace zentavo::messages {

TAQ23::TAQ23(Terminal& terminal, QWidget* parent)
    : QWidget(parent), GRID(makeMessageGrid(this)),
      VER_MENSAJE(new QPushButton(QStringLiteral("Ver Mensaje"), this)),
      SALIR(new QPushButton(QStringLiteral("Salir"), this)), terminal_(terminal) {
    setWindowTitle(QStringLiteral("TAQ23: MENSAJE RECIBIDOS"));
    VER_MENSAJE->setObjectName(QStringLiteral("VER_MENSAJE"));
    SALIR->setObjectName(QStringLiteral("SALIR"));
    VER_MENSAJE->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(VER_MENSAJE);
    buttons->addWidget(SALIR);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GRID);
    layout->addLayout(buttons);
    resize(600, 360);
    connect(VER_MENSAJE, &QPushButton::clicked, this, &TAQ23::VER_MENSAJE_Click);
    connect(GRID, &QTableWidget::cellDoubleClicked, this, &TAQ23::VER_MENSAJE_Click);
    connect(SALIR, &QPushButton::clicked, this, &TAQ23::SALIR_Click);
}

void TAQ23::Form_Activate() {
    fillMessageGrid(GRID, {});
    try {
        const std::vector<MessageRow> rows = receivedMessages(terminal_);
        if (rows.empty()) return;
        fillMessageGrid(GRID, rows);
        TerminalState& state = terminal_.state;
        state.WMsgNumero = double(rows.front().numero);
        state.WMsgFecha = rows.front().fecha;
        state.WMsgTexto = rows.front().texto;
    } catch (const std::exception& failure) {
        reportFailure(terminal_, failure);
    }
}

void TAQ23::VER_MENSAJE_Click() {
    MessageRow row;
    if (!currentMessage(GRID, row)) return;
    TerminalState& state = terminal_.state;
    state.WMsgNumero = double(row.numero);
    state.WMsgFecha = row.fecha;
    state.WMsgTexto = row.texto;
    terminal_.openWindow(QStringLiteral("TAQ22"));
    if (terminal_.platform.programEnd.ended()) return;
    Form_Activate(); // active again once the message window has closed
}

void TAQ23::SALIR_Click() {
    // Inside the main window the frame around it closes with it.
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
        frame->close();
    else
        close();
}

void TAQ23::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        SALIR_Click();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace zentavo::messages
