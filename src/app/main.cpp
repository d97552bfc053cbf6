// The terminal: read the options and the installation settings, build the Terminal context and
// show the main window.

#include "app/program_options.h"
#include "app/window_list.h"
#include "connection/installation_settings.h"
#include "connection/terminal.h"
#include "connection/windows/MDIForm1.h"
#include "platform/windows/real_platform.h"
#include "zentavo_version.h"

#include <QApplication>
#include <QDir>
#include <cstdio>
#include <optional>

namespace {

using namespace zentavo;

ProgramOptions readOptions(int argc, char** argv) {
    // --help and --version work without a display, before the window system starts.
    const QCoreApplication commandLine(argc, argv);
    return parseProgramOptions(commandLine);
}

std::optional<InstallationSettings> readSettings(const ProgramOptions& options) {
    const bool named = !options.configFile.isEmpty();
    const QString path = named ? options.configFile : InstallationSettings::standardPath();
    try {
        return InstallationSettings::load(path, named);
    } catch (const InstallationSettingsError& error) {
        const QString message = QStringLiteral("Zentavo cannot start: %1.").arg(error.message());
        std::fprintf(stderr, "%s\n", qPrintable(message));
        QtMessageBoxes().show({.text = message, .title = {}, .icon = MessageIcon::Critical});
        return std::nullopt;
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication::setOrganizationName(QStringLiteral("Zentavo"));
    QCoreApplication::setApplicationName(QStringLiteral("zentavo"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZENTAVO_VERSION_TEXT));
    const ProgramOptions options = readOptions(argc, argv);

    QApplication application(argc, argv);
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Zentavo"));
    std::optional<InstallationSettings> settings = readSettings(options);
    if (!settings) return 2;
    if (options.demo)
        std::fprintf(stderr, "zentavo: the embedded demo server is not wired in yet; "
                             "opening the main window alone.\n");
    QDir().mkpath(settings->paths.drives.value(QStringLiteral("C")));

    RealPlatform platform({.paths = settings->paths,
                           .setSystemClock = settings->setSystemClock && !options.demo,
                           .organization = QCoreApplication::organizationName(),
                           .singleCopyLock = RealPlatform::defaultSingleCopyLock()});
    Terminal terminal(platform.services(), std::move(*settings));
    MDIForm1 window(terminal);
    registerWindows(window);
    window.show();
    if (terminal.platform.programEnd.ended()) return terminal.platform.programEnd.exitCode();
    return QApplication::exec();
}
