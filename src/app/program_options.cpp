#include "app/program_options.h"

#include "connection/installation_settings.h"

#include <QCommandLineParser>
#include <QCoreApplication>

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
    parser.addOption(config);
    parser.addOption(demo);
    parser.process(application);
    return {parser.value(config), parser.isSet(demo)};
}

} // namespace zentavo
