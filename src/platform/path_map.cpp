/*
 * local() tries the rules in a fixed order: device, updater, drive letter, rooted path, then bare
 * name. underFolder() joins a folder with the rest of a name and refuses any rest that climbs out
 * of it. command() resolves the program first, then maps each argument that carries a drive.
 */
#include "platform/path_map.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>

namespace zentavo {

namespace {

const QRegularExpression& devicePattern() {
    static const QRegularExpression pattern(QStringLiteral("^(LPT[1-9]|COM[1-9]|PRN|AUX|NUL):?$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression& drivePattern() {
    static const QRegularExpression pattern(QStringLiteral("^([A-Za-z]):(.*)$"));
    return pattern;
}

// Windows compares names without regard to case or slash direction.
QString windowsKey(const QString& name) {
    // Example: " c:/quimbo/update_zentavo.exe " becomes "C:\QUIMBO\UPDATE_ZENTAVO.EXE".
    return name.trimmed().toUpper().replace('/', '\\');
}

const QString updaterName = QStringLiteral("C:\\QUIMBO\\UPDATE_ZENTAVO.EXE");
const QString calculatorName = QStringLiteral("C:\\WINDOWS\\SYSTEM32\\CALC.EXE");
const QStringList viewerNames = {QStringLiteral("NOTEPAD.EXE"), QStringLiteral("NOTEPAD")};

} // namespace

PathMap::PathMap(PathSettings settings) : settings_(std::move(settings)) {}

QString PathMap::local(const QString& name) const {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return {};
    if (const auto device = devicePattern().match(trimmed); device.hasMatch())
        return settings_.devices.value(device.captured(1).toUpper());
    // Checked before drives, since the updater's name would otherwise map under C:.
    if (!settings_.updater.isEmpty() && windowsKey(trimmed) == updaterName) return settings_.updater;
    if (const auto drive = drivePattern().match(trimmed); drive.hasMatch())
        return underFolder(settings_.drives.value(drive.captured(1).toUpper()), drive.captured(2));
    if (trimmed.startsWith('/') || trimmed.startsWith('\\'))
        return underFolder(settings_.drives.value(QStringLiteral("C")), trimmed);
    // Resolved against the working folder at the time of the call.
    return underFolder(QDir::currentPath(), trimmed);
}

QString PathMap::underFolder(const QString& folder, QString rest) const {
    if (folder.isEmpty()) return {};
    rest.replace('\\', '/');
    // The "./" prefix makes a leading slash relative. Example: "\x\..\y" becomes ".//x/../y",
    // which cleans to "y"; "..\.." cleans to "../.." and is refused.
    const QString relative = QDir::cleanPath(QStringLiteral("./") + rest);
    if (relative == QLatin1String("..") || relative.startsWith(QLatin1String("../"))) return {};
    const QString root = QDir::cleanPath(folder);
    return relative == QLatin1String(".") ? root : root + '/' + relative;
}

QStringList PathMap::command(const QString& program, const QStringList& arguments) const {
    const QString key = windowsKey(program);
    QStringList result;
    if (key == calculatorName)
        result = QProcess::splitCommand(settings_.calculator);
    else if (viewerNames.contains(key))
        result = QProcess::splitCommand(settings_.viewer);
    else if (const QString file = local(program); !file.isEmpty())
        result = {file};
    // An unknown program, or an empty command line in the settings, gives no command at all.
    if (result.isEmpty()) return {};
    for (const QString& argument : arguments) {
        // Arguments without a drive pass as they are. One drive argument that cannot be mapped
        // empties the whole command.
        if (!drivePattern().match(argument.trimmed()).hasMatch()) {
            result << argument;
            continue;
        }
        const QString file = local(argument);
        if (file.isEmpty()) return {};
        result << file;
    }
    return result;
}

} // namespace zentavo
