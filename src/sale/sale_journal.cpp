/*
 * Keeps the tickets in doubt as "<user>;<ticket>" lines in a local file through Files, and settles
 * them with the server. entries reads and parses the whole file, add appends one line, remove
 * rewrites it without the entry, and settleSaleJournal walks a snapshot of the entries, cancelling
 * each of the current user's tickets and removing it only once the server has answered.
 */
#include "sale/sale_journal.h"

#include "connection/gateway.h"
#include "connection/terminal.h"
#include "platform/files.h"

#include <QStringList>

#include <algorithm>
#include <exception>

namespace zentavo {

SaleJournal::SaleJournal(Files& files, QString name) : files_(files), name_(std::move(name)) {}

std::vector<JournalEntry> SaleJournal::entries() const {
    std::vector<JournalEntry> found;
    const std::optional<QByteArray> content = files_.readAll(name_);
    if (!content) return found;
    // Read as Latin-1; trimming each line also drops a trailing carriage return.
    for (const QString& line : QString::fromLatin1(*content).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList fields = line.trimmed().split(QLatin1Char(';'));
        bool number = false;
        const qint32 ticket = fields.size() == 2 ? fields[1].toInt(&number) : 0;
        // Example: "U;55" gives {"U", 55}; "U;abc", "U;5;6" and ";55" are skipped.
        if (number && !fields[0].isEmpty()) found.push_back({fields[0], ticket});
    }
    return found;
}

namespace {

QString journalLine(const JournalEntry& entry) {
    return entry.WUsuario + QLatin1Char(';') + QString::number(entry.WTicket) + QLatin1Char('\n');
}

} // namespace

bool SaleJournal::add(const JournalEntry& entry) { return files_.appendText(name_, journalLine(entry)); }

bool SaleJournal::remove(const JournalEntry& entry) {
    std::vector<JournalEntry> all = entries();
    // Drops every line equal to the entry, duplicates included.
    std::erase(all, entry);
    return write(all);
}

bool SaleJournal::write(const std::vector<JournalEntry>& entries) {
    // An empty journal is no file: deleting the file costs a small part of truncating it, and
    // the journal empties after every sale.
    if (entries.empty()) return files_.remove(name_);
    QString text;
    for (const JournalEntry& entry : entries)
        text += journalLine(entry);
    return files_.writeText(name_, text);
}

QString ticketNotCancelledMessage(qint32 WTicket, const QString& reason) {
    return QStringLiteral("El ticket = %1 QUEDO GRABADO SIN RESPUESTA Y NO SE PUDO ANULAR: %2")
        .arg(WTicket)
        .arg(reason);
}

bool settleSaleJournal(Terminal& terminal) {
    SaleJournal journal(terminal.platform.files);
    const QString& user = terminal.state.WUsuario;
    // Iterates a copy read once; remove reads the file again for each settled entry.
    for (const JournalEntry& entry : journal.entries()) {
        if (entry.WUsuario != user) continue;
        Gateway& gateway = *terminal.gateway;
        try {
            // Any open result set is closed before the call and again after it.
            gateway.CIERRA_RS();
            gateway.callProcedure(QStringLiteral("MA_TAQ_ANULAR_0904"),
                                  {Param::text(entry.WUsuario), Param::integer(entry.WTicket)});
            gateway.CIERRA_RS();
            terminal.journal.write(QStringLiteral("doubt_settled"),
                                   {{QStringLiteral("ticket"), QString::number(entry.WTicket)},
                                    {QStringLiteral("outcome"), QStringLiteral("cancelled")}});
        } catch (const DbError& error) {
            gateway.CIERRA_RS();
            // The link failed: try again later. Otherwise the server refused (the ticket's draw
            // closed meanwhile, say): the ticket stands and asking again changes nothing, so the
            // operator is told and the desk sells on instead of asking before every sale.
            if (error.linkFailed() || gateway.isDead()) return false;
            terminal.journal.write(QStringLiteral("doubt_settled"),
                                   {{QStringLiteral("ticket"), QString::number(entry.WTicket)},
                                    {QStringLiteral("outcome"), QStringLiteral("stands")},
                                    {QStringLiteral("reason"), error.message()}});
            // After the message box the catch ends and the entry is removed below like a cancelled
            // one.
            terminal.platform.messageBoxes.show({.text = ticketNotCancelledMessage(entry.WTicket, error.message()),
                                                 .title = {},
                                                 .icon = MessageIcon::Critical});
        } catch (const std::exception&) {
            gateway.CIERRA_RS();
            // Any other exception also leaves the entry and stops the walk.
            return false;
        }
        // If the file cannot be rewritten the walk stops and the entry is settled again on the
        // next call.
        if (!journal.remove(entry)) return false;
    }
    return true;
}

} // namespace zentavo
