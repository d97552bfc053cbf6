// The terminal: read the options and the installation settings, build the Terminal context,
// show the main window and open the login in it. With --demo the embedded central server runs
// inside the terminal and the settings point at it.

#include "app/demo.h"
#include "app/program_options.h"
#include "app/window_list.h"
#include "banca/contract/contract.h"
#include "connection/installation_settings.h"
#include "connection/terminal.h"
#include "connection/windows/MDIForm1.h"
#include "connection/windows/form_life_cycle.h"
#include "platform/windows/real_platform.h"
#include "platform/windows/spanish_texts.h"
#include "zentavo_version.h"

#include <QApplication>
#include <QDir>
#include <cstdio>
#include <optional>

namespace {

using namespace zentavo;

// The QCoreApplication here is destroyed when this returns. Qt allows only one application object
// at a time, so main can build the QApplication afterwards.
ProgramOptions readOptions(int argc, char** argv) {
    // --help and --version work without a display, before the window system starts.
    const QCoreApplication commandLine(argc, argv);
    return parseProgramOptions(commandLine);
}

// If --config names a file, it is loaded with the named flag set; otherwise the standard path is
// used. A load error is shown on stderr and in a critical message box, and nullopt makes main exit
// with 2.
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

// --journal [DATE]: the day's desk journal on standard output, without a window or a connection.
int printDeskJournal(const ProgramOptions& options) {
    // This repeats the settings load of readSettings. Errors go only to stderr, because this mode
    // never creates a QApplication that a message box would need.
    const bool named = !options.configFile.isEmpty();
    InstallationSettings settings;
    try {
        settings = InstallationSettings::load(
            named ? options.configFile : InstallationSettings::standardPath(), named);
    } catch (const InstallationSettingsError& error) {
        std::fprintf(stderr, "zentavo: %s\n", qPrintable(error.message()));
        return 2;
    }
    // With --demo, the journal is read from the demo's own C: folder rather than the
    // installation's.
    if (options.demo) settings.paths.drives.insert(QStringLiteral("C"), demoDriveC());
    const PathMap paths(settings.paths);
    const LocalFiles files(paths);
    const SystemClock clock;
    const JournalPrint printed = printJournal(files, clock, options.journalDate);
    // The output is written as raw bytes with fwrite and flushed before any error text is printed.
    // printJournal's exit code becomes the process exit code.
    std::fwrite(printed.output.constData(), 1, static_cast<std::size_t>(printed.output.size()), stdout);
    std::fflush(stdout);
    if (!printed.error.isEmpty()) std::fprintf(stderr, "zentavo: %s\n", qPrintable(printed.error));
    return printed.exitCode;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication::setOrganizationName(QStringLiteral("Zentavo"));
    QCoreApplication::setApplicationName(QStringLiteral("zentavo"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZENTAVO_VERSION_TEXT));
    const ProgramOptions options = readOptions(argc, argv);
    // --journal returns before the QApplication is built, so it needs no display.
    if (options.journal) return printDeskJournal(options);

    QApplication application(argc, argv);
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Zentavo"));
    useSpanishTexts(application);
    std::optional<InstallationSettings> settings = readSettings(options);
    if (!settings) return 2;
    // The Demo is declared before the Terminal, so it is destroyed after it. The embedded server
    // stays up for the whole session.
    Demo demo;
    if (options.demo) {
        try {
            // startDemo rewrites *settings. It must therefore run before the C: folder is created
            // and before the settings are moved into the Terminal.
            demo = startDemo(*settings);
        } catch (const std::exception& error) {
            const QString message =
                QStringLiteral("The demo central server cannot start: %1").arg(error.what());
            std::fprintf(stderr, "zentavo: %s\n", qPrintable(message));
            QtMessageBoxes().show({.text = message, .title = {}, .icon = MessageIcon::Critical});
            return 2;
        }
        std::fprintf(stderr, "zentavo: demo central server on %s, database %s\n", qPrintable(demo.address),
                     banca::contract::demo::kDatabase);
    }
    QDir().mkpath(settings->paths.drives.value(QStringLiteral("C")));
    // In the demo, its own print folder is used. Otherwise printFolderWithoutQueue is mapped to a
    // local path through PathMap, or left empty when it is not set.
    const QString printFolder = options.demo ? demo.printFolder
                                : settings->printFolderWithoutQueue.isEmpty()
                                    ? QString()
                                    : PathMap(settings->paths).local(settings->printFolderWithoutQueue);

    // In the demo, the system clock is never set, and the user settings use the demo organization
    // so the real store stays untouched.
    RealPlatform platform(
        {.paths = settings->paths,
         .setSystemClock = settings->setSystemClock && !options.demo,
         .organization = options.demo ? kDemoOrganization : QCoreApplication::organizationName(),
         .singleCopyLock = RealPlatform::defaultSingleCopyLock(),
         .printFolderWithoutQueue = printFolder});
    // This needs the platform's user settings store, and it must run before the login window opens
    // so that the login starts from the demo address.
    if (options.demo)
        rememberDemoAddress(platform.services().userSettings, QCoreApplication::applicationName(),
                            demo.address);
    Terminal terminal(platform.services(), std::move(*settings));
    terminal.journal.removeOldDays();
    MDIForm1 window(terminal);
    registerWindows(window);
    keepKeyboardFocus(&window);
    window.showOnWholeScreen();
    window.openWindow(QStringLiteral("A00_LOGIN"));
    // If opening the login has already ended the program, its exit code is returned without
    // entering the event loop.
    if (terminal.platform.programEnd.ended()) return terminal.platform.programEnd.exitCode();
    const int exitCode = QApplication::exec();
    // The logout is recorded once the event loop has returned.
    terminal.journal.logout(QStringLiteral("program_end"));
    return exitCode;
}
