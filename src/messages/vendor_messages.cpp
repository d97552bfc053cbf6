/*
 * Writes the agency's messages to the bank through the terminal's gateway. GRABA_MENSAJE reads the
 * highest number in use and inserts the text under the next one. sendVendorMessage either does
 * that alone or first deletes the replaced message, both inside one transaction. deleteSentMessage
 * hands a deletion to a stored procedure. WSql on the gateway carries each statement to the call
 * that runs it, and WMsgNumero in the terminal state holds the number being written.
 */
#include "messages/vendor_messages.h"

#include "connection/formats.h"
#include "connection/gateway.h"
#include "connection/terminal.h"
#include "messages/message_statements.h"

namespace zentavo::messages {

void GRABA_MENSAJE(Terminal& terminal, const QString& texto) {
    Gateway& gateway = *terminal.gateway;
    TerminalState& state = terminal.state;
    // Any open record set is closed before WSql is reused for the query.
    gateway.CIERRA_RS();
    state.WMsgNumero = 1;
    gateway.WSql = highestSentNumberStatement();
    gateway.ABRE_SQL();
    const DbValue& mayor = gateway.rs().field(QStringLiteral("Mayor"));
    // A null Mayor means no message is stored yet, so the number stays 1; a Mayor of 41 gives 42.
    if (!mayor.isNull()) state.WMsgNumero = double(mayor.toLongLong() + 1);
    gateway.CIERRA_RS();

    const QString ahora = Format(terminal.platform.clock.now(), QString(), terminal.settings.regional);
    gateway.WSql = insertSentMessageStatement(qRound64(state.WMsgNumero), state.WAgencia, ahora, texto);
    gateway.execute();
}

void sendVendorMessage(Terminal& terminal, const QString& texto) {
    if (terminal.state.WMsgNuevo) {
        GRABA_MENSAJE(terminal, texto);
        return;
    }
    Gateway& gateway = *terminal.gateway;
    // Kept so a failure can put back the number that GRABA_MENSAJE overwrites.
    const double replaced = terminal.state.WMsgNumero;
    try {
        auto transaction = gateway.transaction();
        gateway.WSql = replaceDeleteStatement(qRound64(replaced), terminal.state.WAgencia);
        gateway.execute();
        GRABA_MENSAJE(terminal, texto);
        transaction.commit();
    } catch (...) {
        // Nothing changed on the server: a second try replaces the same message.
        terminal.state.WMsgNumero = replaced;
        throw;
    }
}

void deleteSentMessage(Terminal& terminal, qint64 numero) {
    Gateway& gateway = *terminal.gateway;
    // The record set is closed on both sides of the procedure call, so no result stays open for
    // the next statement.
    gateway.CIERRA_RS();
    gateway.WSql = deleteSentMessageStatement(numero, terminal.state.WAgencia);
    gateway.callProcedure(QStringLiteral("RulTk02_Query_01"),
                          {Param::smallInt(1), Param::text(gateway.WSql)});
    gateway.CIERRA_RS();
}

} // namespace zentavo::messages
