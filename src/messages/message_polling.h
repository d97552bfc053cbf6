#pragma once
// The bank's messages to the agency: CONSULTA_MENSAJES fetches the ones still pending and
// shows each in window TAQ22, MARCA_LEIDO records on the server that the agency has read one.
//
//   CONSULTA_MENSAJES(terminal, [&] { terminal.openWindow("TAQ22"); });
//
// The sale screen calls it when it loads and after each ticket; the main window's Timer2
// when it runs.

#include <functional>

namespace zentavo {
struct Terminal;
}

namespace zentavo::messages {

// Fetches the agency's pending messages and, one after the other, sets WMsgNumero, WMsgFecha
// and WMsgTexto and calls showTAQ22 (which shows the window modally; closing it marks the
// message read). An agency that must not be shown messages (FunDesactivar = 1) has them
// marked read unseen. Never reports a failure: it stops and releases the shared recordset.
// Returns at once when the program has ended (the stop mark of a message).
//
// The rows are read into a list before the first window opens: TAQ22 runs its own
// statements on the connection, so the shared recordset is released before any of them. A
// reply sent from TAQ22 ("Responder", then "Enviar") opens recordsets of its own, which
// replaces the one the poll walks: the poll ends after that message, and the messages still
// pending come at the next poll.
void CONSULTA_MENSAJES(Terminal& terminal, const std::function<void()>& showTAQ22);

// Marks WMsgNumero read for WAgencia.
void MARCA_LEIDO(Terminal& terminal);

} // namespace zentavo::messages
