/*
 * Shows one bank message read-only and marks it read on each way out: Salir, Responder and Esc
 * call MARCA_LEIDO, and so does the destructor unless the program is ending. A failed marking is
 * reported in a message box, not thrown. Form_Load runs inside the constructor, so a message with
 * the stop mark is marked read and ends the program before showTAQ22 could show the window;
 * showTAQ22 checks for that right after construction. Responder also sets WMsgNuevo and opens
 * TAQ25 once this dialog is accepted.
 */
#include "messages/windows/TAQ22.h"

#include "connection/terminal.h"
#include "connection/windows/form_life_cycle.h"
#include "messages/message_polling.h"
#include "messages/message_statements.h"
#include "messages/windows/message_window.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zentavo::messages {

TAQ22::TAQ22(Terminal& terminal, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      RTB1(new QPlainTextEdit(this)), RESPONDER(new QPushButton(QStringLiteral("Responder"), this)),
      SALIR(new QPushButton(QStringLiteral("Salir"), this)), terminal_(terminal) {
    RTB1->setObjectName(QStringLiteral("RTB1"));
    RESPONDER->setObjectName(QStringLiteral("RESPONDER"));
    SALIR->setObjectName(QStringLiteral("SALIR"));
    RTB1->setReadOnly(true);
    RESPONDER->setAutoDefault(false);
    SALIR->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(RESPONDER);
    buttons->addWidget(SALIR);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(RTB1);
    layout->addLayout(buttons);
    resize(480, 260);
    connect(RESPONDER, &QPushButton::clicked, this, &TAQ22::RESPONDER_Click);
    connect(SALIR, &QPushButton::clicked, this, &TAQ22::SALIR_Click);
    Form_Load();
}

TAQ22::~TAQ22() {
    Form_Terminate();
}

void TAQ22::Form_Load() {
    placeOnOwner(this);
    const TerminalState& state = terminal_.state;
    setWindowTitle(QStringLiteral("TAQ22: MENSAJE BANCA  DEL: ") + state.WMsgFecha);
    RTB1->setPlainText(state.WMsgTexto);
    // The stop mark ends the terminal even when the marking failed: the bank wants it stopped.
    if (hasStopMark(state.WMsgTexto)) {
        marcaLeido();
        terminal_.platform.programEnd.end();
    }
}

// The window going away marks the message read once more (harmless), unless the program is
// ending.
void TAQ22::Form_Terminate() {
    if (!terminal_.platform.programEnd.ended()) marcaLeido();
}

void TAQ22::SALIR_Click() {
    marcaLeido();
    accept();
}

void TAQ22::RESPONDER_Click() {
    marcaLeido();
    accept();
    // WMsgNuevo makes TAQ25 start empty and insert a new message instead of replacing one.
    terminal_.state.WMsgNuevo = true;
    terminal_.openWindow(QStringLiteral("TAQ25"));
}

void TAQ22::reject() {
    // Esc closes as Salir does, so the message is marked read.
    SALIR_Click();
}

void TAQ22::marcaLeido() {
    try {
        MARCA_LEIDO(terminal_);
    } catch (const std::exception& failure) {
        reportFailure(terminal_, failure);
    }
}

void showTAQ22(Terminal& terminal, QWidget* parent) {
    TAQ22 window(terminal, parent);
    // The constructor's load may already have ended the program on a stop mark; the window is then
    // destroyed without being shown, and its destructor skips the marking.
    if (terminal.platform.programEnd.ended()) return;
    // No control box, no minimise or maximise button.
    decorateDialog(&window, {.controlBox = false, .minimizeButton = false, .maximizeButton = false, .fixedBorder = false});
    window.exec();
}

} // namespace zentavo::messages
