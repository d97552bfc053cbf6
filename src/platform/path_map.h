#pragma once
// The Windows file names, ports and programs the terminal uses ("C:/wwTK.TXT", "LPT1:",
// "C:\Quimbo\UPdate_Zentavo.exe", the calculator, "notepad.exe") and where they are here.
//
// - A drive path ("C:/x", "c:\x\y", "C:x") lies under the folder the installation gives that
//   drive; a rooted path without a drive ("\x") under the folder of C:.
// - A bare name ("wwTICKET.TXT") lies in the working folder.
// - A port or device (LPT1..LPT9, COM1..COM9, PRN, AUX, NUL, with or without ":") is the device
//   file the installation names for it.
// - The updater "C:\Quimbo\UPdate_Zentavo.exe" is the installation's updater file when one is set.
// Names are never let out of their folder: ".." that climbs above it, an unmapped drive or an
// unmapped port has no place here (empty text), so opening it fails as a missing file would.

#include <QMap>
#include <QString>
#include <QStringList>

namespace zentavo {

struct PathSettings {
    QMap<QString, QString> drives;  // "C" -> the folder standing for C:
    QMap<QString, QString> devices; // "LPT1" -> the device file standing for LPT1:
    QString updater;                // the file standing for the updater (empty: under C:)
    QString calculator;             // command line started for the system calculator
    QString viewer;                 // command line started for the text viewer

    bool operator==(const PathSettings&) const = default;
};

class PathMap {
public:
    explicit PathMap(PathSettings settings);

    // The local path of a Windows file or device name; empty when it has none.
    QString local(const QString& name) const;

    // The program and arguments to start for a Windows program and its arguments; empty when
    // the program has no counterpart here. "C:\WINDOWS\SYSTEM32\CALC.EXE" is the calculator and
    // "notepad.exe" the viewer (their command lines come from the installation); any other
    // program is a file mapped like local(). Arguments with a drive are mapped like local().
    QStringList command(const QString& program, const QStringList& arguments = {}) const;

    const PathSettings& settings() const { return settings_; }

private:
    QString underFolder(const QString& folder, QString rest) const;

    PathSettings settings_;
};

} // namespace zentavo
