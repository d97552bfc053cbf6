#pragma once
// The agency's messages to the bank (table MENSAJES_VENDEDORES): sending, replacing and
// deleting them. The window TAQ25 edits the text; TAQ24 lists, opens and deletes.

#include <QString>

namespace zentavo {
struct Terminal;
}

namespace zentavo::messages {

// The refusal of a blank text in TAQ25.
inline const QString kNoMessage = QStringLiteral("NO HAY MENSAJE PARA ENVIAR");

// GRABA_MENSAJE: inserts `texto` under the next free number (1 in an empty table), dated with
// the terminal's own date and time; WMsgNumero becomes that number.
void GRABA_MENSAJE(Terminal& terminal, const QString& texto);

// ENVIAR of TAQ25 with a text that is not blank. A new message (WMsgNuevo) is inserted; otherwise
// the message WMsgNumero is deleted and the text inserted under a new number and the current
// date, both in one transaction, so a failed insert leaves the old message in place.
void sendVendorMessage(Terminal& terminal, const QString& texto);

// ELIMINAR of TAQ24: deletes one of the agency's messages (RulTk02_Query_01).
void deleteSentMessage(Terminal& terminal, qint64 numero);

} // namespace zentavo::messages
