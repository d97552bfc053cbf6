/*
 * Edits one message to the bank and sends it with sendVendorMessage. WMsgNuevo in the terminal
 * state decides whether the editor starts empty and a new message is inserted, or starts on
 * WMsgTexto and replaces message WMsgNumero. A blank text is refused with a message box, and a
 * failed send is reported and keeps the window open. Only a successful send accepts the dialog.
 */
#include "messages/windows/TAQ25.h"

#include "connection/terminal.h"
#include "messages/vendor_messages.h"
#include "messages/windows/message_window.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zentavo::messages {

namespace {

// The hourglass pointer for the span of a call.
struct WaitCursor {
    // Construction pushes the wait cursor and destruction pops it, so the pointer comes back even
    // when the call throws.
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    // Copying is deleted so that no copy can restore the cursor a second time.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace

TAQ25::TAQ25(Terminal& terminal, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      RTB1(new QPlainTextEdit(this)), ENVIAR(new QPushButton(QStringLiteral("Enviar"), this)),
      SALIR(new QPushButton(QStringLiteral("Salir"), this)), terminal_(terminal) {
    setWindowTitle(QStringLiteral("TAQ25 : Mensajes Vendedor"));
    RTB1->setObjectName(QStringLiteral("RTB1"));
    ENVIAR->setObjectName(QStringLiteral("ENVIAR"));
    SALIR->setObjectName(QStringLiteral("SALIR"));
    ENVIAR->setAutoDefault(false);
    SALIR->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ENVIAR);
    buttons->addWidget(SALIR);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(RTB1);
    layout->addLayout(buttons);
    resize(480, 260);
    connect(ENVIAR, &QPushButton::clicked, this, &TAQ25::ENVIAR_Click);
    connect(SALIR, &QPushButton::clicked, this, &TAQ25::SALIR_Click);
    Form_Load();
}

void TAQ25::Form_Load() {
    placeOnOwner(this);
    const TerminalState& state = terminal_.state;
    setWindowTitle(QStringLiteral("TAQ25: MENSAJE DEL: ") + state.WMsgFecha);
    // For a new message the editor stays empty; Form_Activate clears it again on each show.
    if (!state.WMsgNuevo) RTB1->setPlainText(state.WMsgTexto);
}

void TAQ25::Form_Activate() {
    // Runs on every show, so a new message always starts empty and the caret is in the editor.
    if (terminal_.state.WMsgNuevo) RTB1->clear();
    RTB1->setFocus();
}

void TAQ25::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    Form_Activate();
}

void TAQ25::ENVIAR_Click() {
    const QString texto = RTB1->toPlainText();
    // Blanks and line breaks alone count as empty, so "  \n" is refused.
    if (texto.trimmed().isEmpty()) {
        terminal_.platform.messageBoxes.show(
            {.text = kNoMessage, .title = {}, .icon = MessageIcon::Question});
        return;
    }
    try {
        // The hourglass lasts only for the send and is gone before any failure box appears.
        const WaitCursor hourglass;
        sendVendorMessage(terminal_, texto);
    } catch (const std::exception& failure) {
        // The window stays open with the text, so the operator can send it again.
        reportFailure(terminal_, failure);
        return;
    }
    accept();
}

void TAQ25::SALIR_Click() {
    QDialog::reject();
}

void TAQ25::reject() {
    SALIR_Click();
}

} // namespace zentavo::messages
