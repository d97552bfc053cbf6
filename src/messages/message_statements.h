#pragma once
// Statement texts of the bank and vendor messages. The literal fragments, blanks included, are
// what the central server receives; every pasted text has its quotes doubled.

#include <QList>
#include <QString>

namespace zentavo::messages {

// "SELECT dbo.FunDesactivar ('<agency>') swcona ": 1 = the agency is not shown messages.
QString desactivarStatement(const QString& agencia);

// The pending messages by number: " SELECT * FROM MENSAJES_BANCA WHERE NUMERO_MENSAJE = 4 OR ...".
QString pendingMessagesStatement(const QList<qint64>& numbers);

// MARCA_LEIDO.
QString marcaLeidoStatement(qint64 numero, const QString& agencia);

// Every message received by the agency (window TAQ23, through RulTk02_Consultas).
QString receivedMessagesStatement(const QString& agencia);

// The agency's messages to the bank (window TAQ24, through RulTk02_Query_01).
QString sentMessagesStatement(const QString& agencia);

// Deleting a sent message by number, kept to the agency's own messages.
QString deleteSentMessageStatement(qint64 numero, const QString& agencia);

// Replacing a sent message: the old row goes, the text is inserted under a new number. The
// deletion carries the agency, as the deletion by number does, so that no server can let an
// agency delete another agency's message.
QString replaceDeleteStatement(qint64 numero, const QString& agencia);

// GRABA_MENSAJE: the highest number in use, then the insert of the new message.
QString highestSentNumberStatement();
QString insertSentMessageStatement(qint64 numero, const QString& agencia, const QString& fecha,
                                   const QString& texto);

// Characters 3 to 7 of a bank message are "*****": showing it ends the terminal.
bool hasStopMark(const QString& texto);

} // namespace zentavo::messages
