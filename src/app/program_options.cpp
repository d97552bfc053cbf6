/*
 * Sets up the terminal's command line with QCommandLineParser and returns it as ProgramOptions.
 * The parser handles --help, --version and unknown options itself, printing their text and ending
 * the process. The code then rejects any extra positional arguments.
 */
#include "app/program_options.h"

#include "connection/installation_settings.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

namespace zentavo {

ProgramOptions parseProgramOptions(const QCoreApplication& application) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Zentavo, the sales terminal of a lottery agency."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption config(
        QStringLiteral("config"),
        QStringLiteral("Installation settings file (default: %1).").arg(InstallationSettings::standardPath()),
        QStringLiteral("FILE"));
    const QCommandLineOption demo(
        QStringLiteral("demo"), QStringLiteral("Run against the embedded demo central server on 127.0.0.1."));
    const QCommandLineOption journal(
        QStringLiteral("journal"),
        QStringLiteral("Print the desk journal of DATE (YYYY-MM-DD; default: today) and exit."));
    parser.addOption(config);
    parser.addOption(demo);
    parser.addOption(journal);
    parser.addPositionalArgument(QStringLiteral("DATE"), QStringLiteral("The day of --journal."),
                                 QStringLiteral("[DATE]"));
    parser.process(application);
    const QStringList arguments = parser.positionalArguments();
    // A DATE argument is allowed only with --journal, and at most one. For example, "zentavo
    // extra" gives 1 > 0, so the last argument and the help text go to stderr and the process
    // exits with 2.
    if (arguments.size() > (parser.isSet(journal) ? 1 : 0)) {
        std::fprintf(stderr, "%s: unexpected argument \"%s\"\n%s",
                     qPrintable(QCoreApplication::applicationName()), qPrintable(arguments.last()),
                     qPrintable(parser.helpText()));
        std::exit(2);
    }
    // If --config is not set, configFile is empty. If no DATE is given, value(0) returns an empty
    // journalDate.
    return {.configFile = parser.value(config),
            .demo = parser.isSet(demo),
            .journal = parser.isSet(journal),
            .journalDate = arguments.value(0)};
}

} // namespace zentavo
