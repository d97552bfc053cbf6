#pragma once
// The installation settings: one INI file per machine, read once at start. It holds the database
// login and the login's special codes, so it must be private to the account that runs the
// terminal (mode 0600): the terminal refuses to start otherwise. Every key is described in
// README.md; docs/zentavo.example.ini is a starting point.

#include "connection/formats.h"
#include "platform/path_map.h"

#include <QString>
#include <QStringList>
#include <stdexcept>

namespace zentavo {

// Encryption asked of the database connection (FreeTDS's Encryption= values).
enum class Encryption { Request, Require, Off };

// The ticket code on text channels (files and ports): none, so the text is as laid out, or as
// ESC/POS barcode commands for receipt printers that take them.
enum class TextTicketCode { Off, EscPos };

struct InstallationSettings {
    // Database login (never shown, never logged).
    QString databaseUser;
    QString databasePassword;
    QString odbcDriver = QStringLiteral("FreeTDS");
    Encryption encryption = Encryption::Request;

    // Server address: completion of a typed address, and the lookup of the current one.
    QString defaultServerAddress;
    QString lookupUrl; // folder URL that holds DirIP.txt; empty: no lookup

    // The login's special codes.
    QString masterCode;
    QString secondCode;
    QString secondCodePrefix;

    PathSettings paths;
    bool setSystemClock = true;
    TextTicketCode textTicketCode = TextTicketCode::Off; // printing/ticket_code
    // printing/folder_without_queue: where the machine has no printer queue, what goes to the
    // system printer becomes PDF files in this folder (a Windows-style name such as C:/IMPRESORA,
    // mapped like every other). Empty: a missing queue is a print failure.
    QString printFolderWithoutQueue;
    int journalKeepDays = 90; // days of desk journal kept (today included)
    Regional regional; // numbers, times and dates as shown and printed

    // The INI file of this machine when --config names none (Qt's system-wide INI location:
    // /etc/xdg/Zentavo/zentavo.ini on Linux).
    static QString standardPath();

    // Reads the file. A missing file gives the defaults unless `mustExist`. Throws
    // InstallationSettingsError for a file that cannot be read, a value out of range, or secrets
    // in a file other users can read or change.
    static InstallationSettings load(const QString& path, bool mustExist);
};

class InstallationSettingsError : public std::runtime_error {
public:
    explicit InstallationSettingsError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

} // namespace zentavo
