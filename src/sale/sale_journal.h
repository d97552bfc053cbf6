#pragma once
// The tickets in doubt: a ticket number goes into this small local file before the validation
// call and leaves it as soon as the server answers. A number still there when the call failed
// (the link died, possibly after the server recorded the ticket), when the program stopped
// during the call, or when a ticket that could not be printed could not be cancelled either,
// is cancelled on the server (MA_TAQ_ANULAR_0904 answers quietly for a number never
// recorded) before anything more is sold, and at the next login.
//
// One line per ticket: "<WUsuario>;<WTicket>"; no file when no ticket is in doubt.

#include <QString>

#include <optional>
#include <vector>

namespace zentavo {

class Files;
struct Terminal;

inline const QString SaleJournalFile = QStringLiteral("C:/wwTKPEND.TXT");

struct JournalEntry {
    QString WUsuario;
    qint32 WTicket = 0;
    bool operator==(const JournalEntry&) const = default;
};

class SaleJournal {
public:
    explicit SaleJournal(Files& files, QString name = SaleJournalFile);

    // The tickets in doubt, oldest first; lines that are not "<user>;<number>" are skipped.
    std::vector<JournalEntry> entries() const;
    // add appends a line, remove rewrites the file (deleting it when it empties); false when it
    // could not be written.
    bool add(const JournalEntry& entry);
    bool remove(const JournalEntry& entry);

private:
    bool write(const std::vector<JournalEntry>& entries);

    Files& files_;
    QString name_;
};

// Cancels on the server every ticket in doubt of the logged-in user (WUsuario) and clears
// those that were answered. A cancellation the server refuses (the ticket's draw has closed
// since, say) is answered too: the ticket stands, and a message box tells the operator
// (ticketNotCancelledMessage). True when none of that user is left; false when a cancellation
// failed on the link (it is still down) or the journal cannot be written. Entries of other
// users wait for their own login. Runs while the caller holds the gateway's operation.
bool settleSaleJournal(Terminal& terminal);

// The message box of a ticket in doubt that the server refused to cancel, with its reason.
QString ticketNotCancelledMessage(qint32 WTicket, const QString& reason);

} // namespace zentavo
