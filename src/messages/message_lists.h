#pragma once
// The message lists of windows TAQ23 (received from the bank) and TAQ24 (sent to the bank):
// one row per message in the order the server gives them.

#include <QString>

#include <vector>

namespace zentavo {
struct Terminal;
}

namespace zentavo::messages {

struct MessageRow {
    qint64 numero = 0;
    QString fecha;
    QString texto;
};

// Every message the agency received, read or not (RulTk02_Consultas, operation 3).
std::vector<MessageRow> receivedMessages(Terminal& terminal);

// The agency's messages to the bank (RulTk02_Query_01).
std::vector<MessageRow> sentMessages(Terminal& terminal);

} // namespace zentavo::messages
