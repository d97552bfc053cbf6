/*
 * Reads the received and sent message lists through the terminal's gateway. Each query releases
 * the shared recordset, runs a stored procedure with the statement text, then readRows copies
 * every row and releases the recordset again.
 */
#include "messages/message_lists.h"

#include "connection/formats.h"
#include "connection/gateway.h"
#include "connection/terminal.h"
#include "messages/message_statements.h"

namespace zentavo::messages {

namespace {

std::vector<MessageRow> readRows(Gateway& gateway) {
    std::vector<MessageRow> rows;
    // The recordset is shared by the gateway; a closed one gives an empty list.
    for (Recordset& rs = gateway.rs(); rs.isOpen() && !rs.eof(); rs.moveNext())
        rows.push_back({rs.field(QStringLiteral("NUMERO_MENSAJE")).toLongLong(),
                        rs.field(QStringLiteral("FECHA_MENSAJE")).toString(),
                        rs.field(QStringLiteral("MENSAJE")).toString()});
    // Released at once so the next statement on the gateway can open its own.
    gateway.CIERRA_RS();
    return rows;
}

} // namespace

std::vector<MessageRow> receivedMessages(Terminal& terminal) {
    Gateway& gateway = *terminal.gateway;
    const QString agencia = terminal.state.WAgencia;
    // Releases whatever recordset an earlier call left open before the new call replaces it.
    gateway.CIERRA_RS();
    gateway.WSql = receivedMessagesStatement(agencia);
    gateway.callProcedure(QStringLiteral("RulTk02_Consultas"),
                          {Param::smallInt(3), Param::text(Trim(gateway.WSql)), Param::text(agencia)});
    return readRows(gateway);
}

std::vector<MessageRow> sentMessages(Terminal& terminal) {
    Gateway& gateway = *terminal.gateway;
    gateway.CIERRA_RS();
    gateway.WSql = sentMessagesStatement(terminal.state.WAgencia);
    gateway.callProcedure(QStringLiteral("RulTk02_Query_01"),
                          {Param::smallInt(1), Param::text(gateway.WSql)});
    return readRows(gateway);
}

} // namespace zentavo::messages
