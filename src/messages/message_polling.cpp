#include "messages/message_polling.h"

#include "connection/gateway.h"
#include "connection/terminal.h"
#include "messages/message_statements.h"

#include <vector>

namespace zentavo::messages {

namespace {

struct PendingMessage {
    qint64 numero;
    QString fecha;
    QString texto;
};

// The journal line of a bank message marked read: shown to the operator, or hidden from an
// agency that is not shown messages.
void journalMessageRead(Terminal& terminal, bool shown) {
    const TerminalState& state = terminal.state;
    terminal.journal.write(QStringLiteral("message_read"),
                           {{QStringLiteral("number"), QString::number(qRound64(state.WMsgNumero))},
                            {QStringLiteral("date"), state.WMsgFecha},
                            {QStringLiteral("shown"), journalYesNo(shown)},
                            {QStringLiteral("text"), state.WMsgTexto}});
}

// The numbers of the agency's pending messages (AS_CONSULTAR_MENSAJES_BANCA), in order.
QList<qint64> pendingNumbers(Gateway& gateway, const QString& usuario) {
    gateway.CIERRA_RS();
    gateway.callProcedure(QStringLiteral("AS_CONSULTAR_MENSAJES_BANCA"), {Param::text(usuario.left(6))},
                          timeouts::unlimited);
    QList<qint64> numbers;
    for (Recordset& rs = gateway.rs(); rs.isOpen() && !rs.eof(); rs.moveNext())
        numbers << rs.field(QStringLiteral("NUMERO_MENSAJE")).toLongLong();
    gateway.CIERRA_RS();
    return numbers;
}

// FunDesactivar: 1 = the agency is not shown messages, 0 = it is.
int hidingOf(Gateway& gateway, const QString& agencia) {
    gateway.WSql = desactivarStatement(agencia);
    gateway.ABRE_SQL();
    const int hiding = gateway.rs().field(QStringLiteral("SwCona")).toInt();
    gateway.CIERRA_RS();
    return hiding;
}

std::vector<PendingMessage> messagesNumbered(Gateway& gateway, const QList<qint64>& numbers) {
    gateway.WSql = pendingMessagesStatement(numbers);
    gateway.ABRE_SQL();
    std::vector<PendingMessage> out;
    for (Recordset& rs = gateway.rs(); rs.isOpen() && !rs.eof(); rs.moveNext())
        out.push_back({rs.field(QStringLiteral("NUMERO_MENSAJE")).toLongLong(),
                       rs.field(QStringLiteral("FECHA_MENSAJE")).toString(),
                       rs.field(QStringLiteral("MENSAJE")).toString()});
    gateway.CIERRA_RS();
    return out;
}

} // namespace

void CONSULTA_MENSAJES(Terminal& terminal, const std::function<void()>& showTAQ22) {
    if (!terminal.gateway) return;
    Gateway& gateway = *terminal.gateway;
    TerminalState& state = terminal.state;
    // Timer work waits while a message window is open in the middle of the poll.
    auto busy = gateway.operation();
    try {
        const QList<qint64> numbers = pendingNumbers(gateway, state.WUsuario);
        if (numbers.isEmpty()) return;
        const int hiding = hidingOf(gateway, state.WAgencia);
        for (const PendingMessage& message : messagesNumbered(gateway, numbers)) {
            state.WMsgFecha = message.fecha;
            state.WMsgTexto = message.texto;
            state.WMsgNumero = double(message.numero);
            if (hiding == 1) {
                MARCA_LEIDO(terminal);
                journalMessageRead(terminal, false);
            } else if (hiding == 0) {
                const quint64 before = gateway.recordsetsOpened();
                showTAQ22();
                journalMessageRead(terminal, true);
                if (terminal.platform.programEnd.ended()) return;
                // A reply sent from the message replaced the shared recordset the poll walks:
                // the poll ends there, and the messages left come at the next poll.
                if (gateway.recordsetsOpened() != before) return;
            }
        }
    } catch (const std::exception&) {
        gateway.CIERRA_RS();
    }
}

void MARCA_LEIDO(Terminal& terminal) {
    Gateway& gateway = *terminal.gateway;
    gateway.WSql = marcaLeidoStatement(qRound64(terminal.state.WMsgNumero), terminal.state.WAgencia);
    gateway.execute();
}

} // namespace zentavo::messages
